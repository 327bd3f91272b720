// Compiled queries: a flat list of operations in postfix order (operands
// before their operator), the tables and columns they refer to by number,
// and the query plan text.
//
// A statement compiles to its WHERE condition and FROM list as operations,
// then the select list (one operation owning a `SelectList`), ORDER BY,
// DISTINCT and a final 0. Names are resolved while parsing, byte for byte
// against the database's structure, so operations carry table and column
// numbers only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Arrays.h"
#include "core/FreeDeleter.h"

class DataBase;
class SQLQuery;
class SelectList;
using SharedSelectList = std::shared_ptr<const SelectList>;

// Operation codes; the plan text of each is what Describe writes.
enum SQLOperation : int32_t {
    kOpStop = 0, kOpDate = 1, kOpOr = 2, kOpAnd = 3, kOpEqual = 4, kOpNotEqual = 5, kOpGreater = 6,
    kOpLess = 7, kOpGreaterEqual = 8, kOpLessEqual = 9, kOpLike = 10, kOpBetween = 11,
    kOpNotBetween = 12, kOpAdd = 13, kOpSubtract = 14, kOpMultiply = 15, kOpDivide = 16,
    kOpColumn = 17, kOpParameter = 18, kOpText = 19, kOpNot = 20, kOpFunction = 21, kOpTable = 22,
    kOpJoinTables = 23, kOpDistinct = 24, kOpOrderBy = 25, kOpAsc = 26, kOpDesc = 27,
    kOpCrossJoin = 28, kOpInnerJoin = 29, kOpLeftJoin = 30, kOpRightJoin = 31, kOpFullJoin = 32,
    kOpUnionJoin = 33, kOpCond = 34, kOpCnf = 35, kOpDnf = 36, kOpJoinCond = 37,
    kOpRuleVariable = 38, kOpRuleMeta = 39, kOpBoolean = 40, kOpNumber = 41, kOpList = 42,
};

constexpr uint16_t kOidAttribute = 1024;  // attribute number standing for the document number

// {code, a1, a2, a3}, 16 bytes. Code 19 owns its text and code 42 its select
// list, kept in the a1 and a2 words; copies duplicate the text and share the
// list, which nothing changes once compiled (each result of a statement holds
// it so, without a copy per run).
class CompiledOperation {
public:
    CompiledOperation(int32_t code = 0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0)
        : code(code), a1(a1), a2(a2), a3(a3) {}
    // Code 19 with a copy of text. Errors: 652.
    static CompiledOperation Text(const char* text);
    // Code 41 with value.
    static CompiledOperation Number(double value);
    // Code 42 owning list.
    static CompiledOperation List(SelectList* list);
    CompiledOperation(const CompiledOperation& other);
    CompiledOperation(CompiledOperation&& other) noexcept;
    CompiledOperation& operator=(CompiledOperation other) noexcept;
    ~CompiledOperation();

    const char* TextValue() const;    // code 19
    double NumberValue() const;       // code 41
    const SelectList* ListValue() const;  // code 42
    SharedSelectList SharedList() const;  // code 42; null for another code
    // Operand subexpressions the operation consumes.
    int32_t Arity() const;

    // The plan text into buffer (256 bytes; a longer text is cut).
    static void Describe(const CompiledOperation& operation, char* buffer);

    int32_t code;
    int32_t a1;
    int32_t a2;
    int32_t a3;

private:
    void* Owned() const;
    void SetOwned(void* pointer);
    void Release();
};
static_assert(sizeof(CompiledOperation) == 16);

// A growable array of operations (steps of 10). The code may not pass 64 KB:
// growth beyond raises 617, which bounds what rewriting can make of a long
// condition.
class CompiledExpression {
public:
    CompiledExpression() = default;
    // Copies operations up to, not including, the first of code 0.
    explicit CompiledExpression(const CompiledOperation* operations);
    CompiledExpression(const CompiledExpression&) = default;
    CompiledExpression& operator=(const CompiledExpression&) = default;
    virtual ~CompiledExpression() = default;

    uint32_t Count() const { return uint32_t(operations.size()); }
    CompiledOperation& operator[](uint32_t i) { return operations[i]; }
    const CompiledOperation& operator[](uint32_t i) const { return operations[i]; }

    // Errors: 617, 652.
    void Append(CompiledOperation operation);
    // Inserts copies of count operations at index (<= Count()). Errors: 617, 652.
    void Insert(uint32_t index, const CompiledOperation* source, uint32_t count);
    void Insert(uint32_t index, const CompiledExpression& source) { Insert(index, source.operations.data(), source.Count()); }
    // Removes count operations at index. Errors: 600 outside the code.
    void Remove(uint32_t index, uint32_t count);
    void Clear() { operations.clear(); }

private:
    void Reserve(uint32_t total);

    std::vector<CompiledOperation> operations;
};

// A table of the FROM list; its number is its index.
struct TableDescr {
    std::unique_ptr<char, FreeDeleter> name;   // null for internally built queries
    std::unique_ptr<char, FreeDeleter> alias;  // or null
    uint16_t area = 0;                          // area number
};

// A column; its number is its index. One entry per distinct (name, table).
struct FieldDescr {
    std::unique_ptr<char, FreeDeleter> name;  // without qualifier; null for internally built queries
    int32_t table = 0;                         // number in the table list
    uint16_t attribute = 0;                    // attribute number, 1024 for OID
};

class TableDescrList {
public:
    TableDescrList() = default;
    TableDescrList(const TableDescrList& other);
    TableDescrList& operator=(const TableDescrList& other);
    uint32_t Count() const { return uint32_t(items.size()); }
    const TableDescr& operator[](uint32_t i) const { return items[i]; }
    // Copies name and alias (either may be null). Errors: 617, 652.
    uint32_t Append(const char* name, const char* alias, uint16_t area);

private:
    std::vector<TableDescr> items;
};

class FieldsDescrList {
public:
    FieldsDescrList() = default;
    FieldsDescrList(const FieldsDescrList& other);
    FieldsDescrList& operator=(const FieldsDescrList& other);
    uint32_t Count() const { return uint32_t(items.size()); }
    const FieldDescr& operator[](uint32_t i) const { return items[i]; }
    // Copies name (null allowed). Errors: 617, 652.
    uint32_t Append(const char* name, int32_t table, uint16_t attribute);

private:
    std::vector<FieldDescr> items;
};

struct SelectListElement {
    std::unique_ptr<char, FreeDeleter> name;  // the column's name in the result
    std::unique_ptr<SQLQuery> expression;     // the item's own compiled expression
};

// The explicit select list; a copy copies every name and expression.
class SelectList {
public:
    SelectList() = default;
    SelectList(const SelectList& other);
    SelectList& operator=(const SelectList&) = delete;
    ~SelectList();

    uint32_t Count() const { return uint32_t(items.size()); }
    const SelectListElement& operator[](uint32_t i) const { return items[i]; }
    // Takes expression; copies name. Errors: 617, 652.
    void Append(const char* name, std::unique_ptr<SQLQuery> expression);

private:
    std::vector<SelectListElement> items;
};

// The compiled statement.
class SQLQuery : public CompiledExpression {
public:
    // Empty, over database (not owned; must outlive the query; may be null,
    // then no name resolves).
    explicit SQLQuery(DataBase* database);
    // One nameless table of area, one nameless column of it with attribute,
    // and the operations 17 (column 0) and 0.
    SQLQuery(DataBase* database, uint16_t area, uint16_t attribute);
    SQLQuery(const SQLQuery& other) = default;
    SQLQuery& operator=(const SQLQuery&) = delete;

    // Emitters: one operation each. Errors: 617, 652.
    void Emit(int32_t code, int32_t a1 = 0) { Append(CompiledOperation(code, a1)); }
    void EmitText(const char* text) { Append(CompiledOperation::Text(text)); }
    void EmitNumber(double value) { Append(CompiledOperation::Number(value)); }
    void EmitFunction(int32_t function, int32_t arguments) { Append(CompiledOperation(kOpFunction, function, arguments)); }
    // Takes list.
    void EmitList(SelectList* list) { Append(CompiledOperation::List(list)); }

    // A FROM entry: its number. Errors: SQLSyntaxError 7 at offset for a name
    // or alias given twice (one area may appear twice under two aliases);
    // SQLErrorExeption "42S02" 14 for no such area.
    uint32_t ResolveTable(const char* name, const char* alias, int32_t offset);
    // A column: its number, an existing entry reused. With a qualifier, the
    // first table named or aliased so (SQLSyntaxError 8 at offset when none);
    // without, the first table in FROM order whose area has the attribute.
    // Errors: "42S22" 15 no such attribute; 600 for a table whose area the
    // structure lacks.
    uint32_t ResolveColumn(const char* name, const char* qualifier, int32_t offset);
    // The OID column of the table qualifier names, or of the only table.
    // Errors: "42S22" 15 for no such table, or no qualifier over several.
    uint32_t ResolveOID(const char* qualifier);

    DataBase* Database() const { return database; }
    const FieldsDescrList& Columns() const { return columns; }
    const TableDescrList& Tables() const { return tables; }
    void SetTables(const TableDescrList& list) { tables = list; }
    int32_t parameterCount = 0;  // "?" read so far

private:
    int32_t FindTable(const char* qualifier) const;
    int32_t FindColumn(const char* name, int32_t table) const;

    DataBase* database;       // not owned
    FieldsDescrList columns;  // referred to by code 17
    TableDescrList tables;    // FROM order
};

// The plan: every operation described, each followed by " \n".
void WriteQueryPlan(const CompiledExpression& code, KString& out);
