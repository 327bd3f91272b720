// The query executor: runs a compiled, rewritten query on an operand stack.
// Every comparison of a column with a constant becomes a search condition;
// alternatives become a group of one-condition cards, and the groups of a
// table are evaluated by the search engine one after the other, each within
// the documents the previous one left. The executable subset is one table,
// a WHERE condition of column-constant comparisons and a select list;
// everything else is refused with Error 600.
//
// One thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PackedDate.h"
#include "database/documents/Doc.h"
#include "sql/SQLQuery.h"

class ConditionField;
class DataBase;
class DefFields;
class DocArray;
class TavrixField;
class TemplatesCondition;
class VirtualText;
class SQLResult;

// One operand. A value owns what its kind says (an owned text, a condition,
// a group, a result, a made text) and frees it when destroyed.
class StackResult {
public:
    enum Kind : int32_t {
        kNull = 0,       // the document has no such field
        kBoolean = 1,    // value 0 or 1
        kString = 2,     // text, owned when owned is set
        kDate = 3,       // date
        kNumber = 4,     // number
        kColumn = 5,     // value: column number (WHERE)
        kCondition = 6,  // condition (owned), area, value: table number
        kGroup = 7,      // group (owned), value: table number
        kResult = 8,     // result (owned)
        kPending = 9,    // value: operation code
        kField = 10,     // field of the current row without a plain value
        kText = 11,      // text made by ASCII or RTF (owned)
    };

    StackResult() = default;
    StackResult(StackResult&& other) noexcept;
    StackResult& operator=(StackResult&& other) noexcept;
    StackResult(const StackResult&) = delete;
    StackResult& operator=(const StackResult&) = delete;
    ~StackResult() { Free(); }

    static StackResult Boolean(int32_t value);
    // Copies text when owned, else points at it.
    static StackResult String(const char* text, bool owned);
    static StackResult Date(PackedDate date);
    static StackResult Number(double value);
    static StackResult Column(int32_t column);
    static StackResult Pending(int32_t operation);
    static StackResult Condition(ConditionField* condition, uint16_t area, int32_t table);  // takes it
    static StackResult Group(TemplatesCondition* group, int32_t table);                   // takes it
    static StackResult Result(SQLResult* result);                                         // takes it
    static StackResult Field(TavrixField* field);
    static StackResult Text(VirtualText* text);  // takes it

    // Hands the owned pointer over (null for another kind).
    SQLResult* TakeResult();
    // The result held, still held; null for another kind.
    SQLResult* PeekResult() const { return kind == kResult ? static_cast<SQLResult*>(pointer) : nullptr; }
    VirtualText* TakeText();
    TemplatesCondition* TakeGroup();
    ConditionField* TakeCondition();

    int32_t kind = kNull;
    int32_t value = 0;         // boolean, column, table number, operation code
    double number = 0;
    PackedDate date = 0;
    const char* text = nullptr;
    uint16_t area = 0;         // kCondition
    TavrixField* field = nullptr;

private:
    void Free();

    bool owned = false;         // text is ours
    void* pointer = nullptr;    // condition, group, result or made text
};

// The operand stack (values own what they hold, so not the byte-moved
// core Stack); popping an empty one raises 604.
class OperandStack {
public:
    void Push(StackResult value) { items.push_back(std::move(value)); }
    StackResult Pop();
    uint32_t Count() const { return uint32_t(items.size()); }
    void Clear() { items.clear(); }
    // Requires: Count() > 0.
    StackResult& Top() { return items.back(); }

private:
    std::vector<StackResult> items;
};

// The parameter values of a prepared statement, by parameter number.
struct ParamValue {
    int32_t number;
    StackResult value;  // boolean, owned string, date or number
};

class ParamSet {
public:
    // Replaces a value of the same number.
    void Set(int32_t number, StackResult value);
    // A copy whose text is not owned; false when no value is stored.
    bool Get(int32_t number, StackResult& out) const;
    void Clear() { values.clear(); }

private:
    std::vector<ParamValue> values;  // ascending number
};

// The documents that passed the condition, per table, and the select list.
class SQLResult {
public:
    struct TableDescriptor {
        uint16_t area = 0;
        int32_t table = 0;
        std::unique_ptr<DocArray> documents;  // none until a condition was evaluated
    };

    SQLResult(DataBase* database, uint16_t area, int32_t table);
    ~SQLResult();
    SQLResult(const SQLResult&) = delete;
    SQLResult& operator=(const SQLResult&) = delete;

    DataBase* Database() const { return database; }
    uint32_t Count() const { return uint32_t(tables.size()); }
    TableDescriptor& operator[](uint32_t i) { return tables[i]; }
    const SelectList* List() const { return list.get(); }
    void SetList(std::unique_ptr<SelectList> value) { list = std::move(value); }
    // A list shared with the compiled statement.
    void SetList(SharedSelectList value) { list = std::move(value); }
    // The descriptor of table, null when none.
    TableDescriptor* Find(int32_t table);

    // The first rows' short reads, made under the lock that found the
    // documents, with when they were read and the main keys' change counts
    // then (MainKeyChangeStamp): a scanner takes them while fresh.
    Doc::ShortBatch ahead;
    std::chrono::steady_clock::time_point aheadRead;
    std::vector<uint16_t> aheadStamp;

private:
    std::vector<TableDescriptor> tables;
    DataBase* database;  // not owned
    SharedSelectList list;
};

// Evaluates group into table's documents, within those it has. Errors: 600
// for no such table; the search engine's.
void EvaluateSQLTemplates(SQLResult& result, int32_t table, TemplatesCondition& group);

// One item per attribute of area in attribute order, named by the
// attribute, then "OID". Errors: 600 for an unknown area; 617, 652.
std::unique_ptr<SelectList> MakeDefaultSelectList(DataBase* database, uint16_t area);

class SQLExecuter {
public:
    // database, query and parameters (may be null) are not owned.
    SQLExecuter(DataBase* database, const SQLQuery* query, const ParamSet* parameters)
        : database(database), query(query), parameters(parameters) {}
    virtual ~SQLExecuter() = default;
    SQLExecuter(const SQLExecuter&) = delete;
    SQLExecuter& operator=(const SQLExecuter&) = delete;

    // Evaluates the operations from the first up to the first of code 0 (or
    // the end). The stack is emptied first. Errors: 600, 604, the search's.
    virtual void Run();
    // Pops the table result, finishes it (default select list, every
    // document of the area without a condition) and hands it over.
    // Errors: 600 for another kind, 604 for an empty stack.
    std::unique_ptr<SQLResult> TakeResult();

    OperandStack& Operands() { return stack; }

protected:
    virtual void Evaluate(const CompiledOperation& operation);
    // The base knows no functions: 600.
    virtual void CallFunction(int32_t function, int32_t count);

    DataBase* database;
    const SQLQuery* query;
    const ParamSet* parameters;
    OperandStack stack;
    uint32_t next = 0;  // index of the next operation
};

// WHERE conditions and tables.
class SQLOperatorExecuter : public SQLExecuter {
public:
    using SQLExecuter::SQLExecuter;
    // The run under one read lock of the main keys, which then also reads
    // the first rows of the result ahead (SQLResult::ahead) when short
    // reads serve its select list.
    void Run() override;

protected:
    void Evaluate(const CompiledOperation& operation) override;

    void Compare(int32_t operation);
    void MakeCondition();
    void MakeTemplates(int32_t count);
    void CombineGroups(int32_t count);
};

// Whether an item reads a field that only the full read brings (a text, a
// link list, bytes) of the area fields.
bool NeedsFullRead(const SQLQuery& item, DefFields* fields);
// The change counts of database's main keys as this process knows them (a
// save or delete here moves one) into stamp.
void MainKeyChangeStamp(DataBase* database, std::vector<uint16_t>& stamp);

// Raises Error 600 "Internal error %u %s" with the operation code.
[[noreturn]] void RaiseSQLInternal(int32_t code);
