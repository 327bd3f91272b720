// SQLQuery: a compiled query as CompiledOperation items in postfix order, with its tables, columns and select list.
#include "sql/SQLQuery.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "SQLErrors.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"

namespace {

// Null matches nothing, not even another null. Tables without an alias and nameless entries
// therefore never match by accident.
bool Same(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

// Growth checks shared by the lists: steps of 10 under the 64 KB guard.
void CheckGrowth(uint32_t total, uint32_t itemSize) {
    // Checks the rounded size, the one Reserve asks for: a total of 11 is checked as 20, a total
    // of 10 stays 10.
    CheckArraySize((total + 9) / 10 * 10, itemSize);
}

}  // namespace

// --- CompiledOperation ---

void* CompiledOperation::Owned() const {
    // The pointer lies in the bytes that start at a1. With 8-byte pointers it reaches into a2, so
    // a2 can't carry a value of its own in such an item. memcpy avoids trouble with alignment and
    // type aliasing.
    void* p;
    memcpy(&p, &a1, sizeof p);
    return p;
}

void CompiledOperation::SetOwned(void* pointer) { memcpy(&a1, &pointer, sizeof pointer); }

// The code decides whether the bytes at a1 are an owned pointer. Text comes from StrDup and is
// freed; a list item deletes its handle, which gives up one share of the list. Plain numbers must
// be left alone.
void CompiledOperation::Release() {
    if (code == kOpText) {
        free(Owned());
    } else if (code == kOpList) {
        delete static_cast<SharedSelectList*>(Owned());
    } else {
        return;
    }
    // Cleared so that a second Release does nothing.
    SetOwned(nullptr);
}

CompiledOperation CompiledOperation::Text(const char* text) {
    CompiledOperation op(kOpText);
    // Null is stored as an empty text, so a text item built here starts with a string to point to.
    op.SetOwned(StrDup(text ? text : ""));
    return op;
}

CompiledOperation CompiledOperation::Number(double value) {
    CompiledOperation op(kOpNumber);
    // The double's bytes run over a1 and a2; NumberValue reads them back the same way, so nothing
    // is rounded.
    memcpy(&op.a1, &value, sizeof value);
    return op;
}

CompiledOperation CompiledOperation::List(SelectList* list) {
    // Taken over at once, so the list is freed even if an allocation below throws.
    std::unique_ptr<SelectList> taken(list);
    CompiledOperation op(kOpList);
    if (taken) op.SetOwned(new SharedSelectList(std::move(taken)));
    return op;
}

// The members are first copied byte for byte, which for owned items would leave two owners of one
// pointer. Text is therefore duplicated, and a list gets a new handle to the same SelectList, not
// a copy of its items.
CompiledOperation::CompiledOperation(const CompiledOperation& other)
    : code(other.code), a1(other.a1), a2(other.a2), a3(other.a3) {
    if (code == kOpText) {
        SetOwned(StrDup(static_cast<const char*>(other.Owned())));
    } else if (code == kOpList) {
        SetOwned(nullptr);
        if (other.Owned()) SetOwned(new SharedSelectList(*static_cast<const SharedSelectList*>(other.Owned())));
    }
}

CompiledOperation::CompiledOperation(CompiledOperation&& other) noexcept
    : code(other.code), a1(other.a1), a2(other.a2), a3(other.a3) {
    // The source gives up its pointer, or both destructors would free it. Other codes hold plain
    // values that may stay.
    if (other.code == kOpText || other.code == kOpList) other.SetOwned(nullptr);
}

// The parameter is already a copy or a moved value, so assigning an item to itself works, and a
// failed copy leaves the old content in place.
CompiledOperation& CompiledOperation::operator=(CompiledOperation other) noexcept {
    Release();
    code = other.code;
    a1 = other.a1;
    a2 = other.a2;
    a3 = other.a3;
    // Without this the parameter's destructor would free what this item now owns.
    if (other.code == kOpText || other.code == kOpList) other.SetOwned(nullptr);
    return *this;
}

CompiledOperation::~CompiledOperation() { Release(); }

const char* CompiledOperation::TextValue() const {
    // The result points into this item and is valid only while the item keeps its text.
    return code == kOpText && Owned() ? static_cast<const char*>(Owned()) : "";
}

double CompiledOperation::NumberValue() const {
    double value;
    // The code isn't checked; callers must know that this is a number item.
    memcpy(&value, &a1, sizeof value);
    return value;
}

const SelectList* CompiledOperation::ListValue() const {
    return code == kOpList && Owned() ? static_cast<const SharedSelectList*>(Owned())->get() : nullptr;
}

SharedSelectList CompiledOperation::SharedList() const {
    // The returned handle holds a share, so the list stays alive after the operation is gone,
    // unlike the pointer from ListValue.
    return code == kOpList && Owned() ? *static_cast<const SharedSelectList*>(Owned()) : nullptr;
}

// Tells how many preceding results an operation takes, which is what allows postfix code to be
// read back as a tree. Operands such as columns, texts and numbers take none.
int32_t CompiledOperation::Arity() const {
    switch (code) {
        case kOpOr: case kOpAnd: case kOpEqual: case kOpNotEqual: case kOpGreater: case kOpLess:
        case kOpGreaterEqual: case kOpLessEqual: case kOpLike: case kOpAdd: case kOpSubtract:
        case kOpMultiply: case kOpDivide: case kOpCrossJoin: case kOpInnerJoin: case kOpLeftJoin:
        case kOpRightJoin: case kOpFullJoin: case kOpUnionJoin:
            return 2;
        case kOpBetween: case kOpNotBetween:
            return 3;
        case kOpNot: case kOpAsc: case kOpDesc: case kOpCond: case kOpJoinCond:
            return 1;
        case kOpFunction:
            // These counts come from the statement. ParsePrimary passes the number of arguments,
            // while ParseFromList and ParseOrderBy store theirs in a1 for the cases below.
            return a2;
        case kOpJoinTables: case kOpOrderBy: case kOpCnf: case kOpDnf:
            return a1;
        case kOpRuleMeta:
            return a3;
        default:
            return 0;
    }
}

void CompiledOperation::Describe(const CompiledOperation& op, char* buffer) {
    // The buffer is passed without its size, so each caller must provide at least 256 bytes.
    const size_t size = 256;
    const char* fixed = nullptr;
    switch (op.code) {
        case kOpStop: fixed = "STOP"; break;
        case kOpDate: PackedDateToText(PackedDate(op.a1), buffer, size); return;
        case kOpOr: fixed = "OR"; break;
        case kOpAnd: fixed = "AND"; break;
        case kOpEqual: fixed = "="; break;
        case kOpNotEqual: fixed = "!="; break;
        case kOpGreater: fixed = ">"; break;
        case kOpLess: fixed = "<"; break;
        case kOpGreaterEqual: fixed = ">="; break;
        case kOpLessEqual: fixed = "<="; break;
        case kOpLike: fixed = "Like"; break;
        case kOpBetween: fixed = "Between"; break;
        case kOpNotBetween: fixed = "Not Between"; break;
        case kOpAdd: fixed = "+"; break;
        case kOpSubtract: fixed = "-"; break;
        case kOpMultiply: fixed = "*"; break;
        case kOpDivide: fixed = "/"; break;
        case kOpColumn: snprintf(buffer, size, "Operand  # %d", op.a1); return;
        case kOpParameter: snprintf(buffer, size, "param # %d", op.a1); return;
        // 253 characters, two quotes and the terminator make exactly 256; longer text is cut and
        // still gets its closing quote.
        case kOpText: snprintf(buffer, size, "\"%.253s\"", op.TextValue()); return;
        case kOpNot: fixed = "!"; break;
        case kOpTable: snprintf(buffer, size, "Table # %d", op.a1); return;
        case kOpJoinTables: snprintf(buffer, size, "Join %d tables", op.a1); return;
        case kOpDistinct: fixed = "DISTINCT"; break;
        case kOpOrderBy: snprintf(buffer, size, "Order by %d params", op.a1); return;
        case kOpAsc: fixed = "ASC"; break;
        case kOpDesc: fixed = "DESC"; break;
        case kOpCrossJoin: fixed = "Cross join"; break;
        case kOpInnerJoin: fixed = "Inner join"; break;
        case kOpLeftJoin: fixed = "Left join"; break;
        case kOpRightJoin: fixed = "Rigth join"; break;
        case kOpFullJoin: fixed = "Full join"; break;
        case kOpUnionJoin: fixed = "Union join"; break;
        case kOpCond: fixed = "COND"; break;
        case kOpCnf: snprintf(buffer, size, "CNF(%d)", op.a1); return;
        case kOpDnf: snprintf(buffer, size, "DNF(%d)", op.a1); return;
        case kOpJoinCond: fixed = "COND for JOIN"; break;
        case kOpRuleVariable: snprintf(buffer, size, "Rule parameter # %d", op.a1); return;
        case kOpRuleMeta:
            // A meta item never names itself, so this recursion is one level deep.
            if (op.a2 == kOpRuleMeta) break;
            Describe(CompiledOperation(op.a2), buffer);
            return;
        case kOpBoolean: fixed = op.a1 ? "TRUE" : "FALSE"; break;
        case kOpNumber: snprintf(buffer, size, "%f", op.NumberValue()); return;
        case kOpList: fixed = "LIST"; break;
        default: break;
    }
    // The backslashes keep the question marks from forming a trigraph with the bracket. Codes
    // without a text end up here.
    snprintf(buffer, size, "%s", fixed ? fixed : "<?\?\?>");
}

// --- CompiledExpression ---

CompiledExpression::CompiledExpression(const CompiledOperation* source) {
    // The source must end with kOpStop, as that is the only limit of the search. The Stop itself
    // isn't copied.
    uint32_t n = 0;
    while (source[n].code != kOpStop) n++;
    Insert(0, source, n);
}

void CompiledExpression::Reserve(uint32_t total) {
    // Callers add to Count() in 32 bits; a sum that wrapped around is smaller than Count() and is
    // caught here.
    if (total < Count()) ThrowError(kErrArray64K);
    CheckGrowth(total, sizeof(CompiledOperation));
    try {
        // Capacity grows in steps of ten, so the eleventh item reserves 20 places and the next
        // nine need no new memory.
        if (operations.capacity() < total) operations.reserve((total + 9) / 10 * 10);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

// The operation arrives by value, so even an item of this same code can be passed: it is copied
// before the vector may move.
void CompiledExpression::Append(CompiledOperation operation) {
    Reserve(Count() + 1);
    operations.push_back(std::move(operation));
}

void CompiledExpression::Insert(uint32_t index, const CompiledOperation* source, uint32_t count) {
    // An index equal to Count() is allowed and appends.
    if (index > Count()) ThrowError(kErrInternal, int32_t(index));
    Reserve(Count() + count);
    // Copies first: source may lie inside this code.
    std::vector<CompiledOperation> copies;
    try {
        copies.assign(source, source + count);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    // The copies are moved in, so texts aren't duplicated a second time.
    operations.insert(operations.begin() + index, std::make_move_iterator(copies.begin()),
                      std::make_move_iterator(copies.end()));
}

void CompiledExpression::Remove(uint32_t index, uint32_t count) {
    // Written as a subtraction because index + count could wrap around. The first test keeps the
    // subtraction from going below zero.
    if (index > Count() || count > Count() - index) ThrowError(kErrInternal, int32_t(index));
    operations.erase(operations.begin() + index, operations.begin() + index + count);
}

// --- Tables and columns ---

TableDescrList::TableDescrList(const TableDescrList& other) { *this = other; }

TableDescrList& TableDescrList::operator=(const TableDescrList& other) {
    if (this == &other) return *this;
    // The new list is built aside and put in place last, so an exception on the way leaves the old
    // entries as they were. Names have a single owner and must be duplicated.
    std::vector<TableDescr> copy;
    copy.reserve(other.items.size());
    for (const TableDescr& t : other.items) {
        TableDescr d;
        d.name.reset(StrDup(t.name.get()));
        d.alias.reset(StrDup(t.alias.get()));
        d.area = t.area;
        copy.push_back(std::move(d));
    }
    items = std::move(copy);
    return *this;
}

uint32_t TableDescrList::Append(const char* name, const char* alias, uint16_t area) {
    // The size limit is checked before anything is allocated or added.
    CheckGrowth(Count() + 1, 2 * sizeof(char*) + sizeof(uint32_t));
    TableDescr d;
    d.name.reset(StrDup(name));
    d.alias.reset(StrDup(alias));
    d.area = area;
    items.push_back(std::move(d));
    // The index of the new entry; ParseTableReference stores it in the kOpTable item.
    return Count() - 1;
}

FieldsDescrList::FieldsDescrList(const FieldsDescrList& other) { *this = other; }

FieldsDescrList& FieldsDescrList::operator=(const FieldsDescrList& other) {
    if (this == &other) return *this;
    // Built aside as for the tables, so a failure keeps the old columns.
    std::vector<FieldDescr> copy;
    copy.reserve(other.items.size());
    for (const FieldDescr& f : other.items) {
        FieldDescr d;
        d.name.reset(StrDup(f.name.get()));
        d.table = f.table;
        d.attribute = f.attribute;
        copy.push_back(std::move(d));
    }
    items = std::move(copy);
    return *this;
}

uint32_t FieldsDescrList::Append(const char* name, int32_t table, uint16_t attribute) {
    CheckGrowth(Count() + 1, sizeof(char*) + 2 * sizeof(uint32_t));
    FieldDescr d;
    d.name.reset(StrDup(name));
    d.table = table;
    d.attribute = attribute;
    items.push_back(std::move(d));
    // The index that kOpColumn items carry. It stays valid because entries are only added at the
    // end.
    return Count() - 1;
}

// --- SelectList ---

SelectList::SelectList(const SelectList& other) {
    // A deep copy: each expression is cloned with its query. Copying a kOpList operation, by
    // contrast, only shares the list.
    items.reserve(other.items.size());
    for (const SelectListElement& e : other.items) {
        SelectListElement copy;
        copy.name.reset(StrDup(e.name.get()));
        if (e.expression) copy.expression = std::make_unique<SQLQuery>(*e.expression);
        items.push_back(std::move(copy));
    }
}

// Defined here, where SQLQuery is a complete type, which unique_ptr needs to delete the
// expressions.
SelectList::~SelectList() = default;

void SelectList::Append(const char* name, std::unique_ptr<SQLQuery> expression) {
    CheckGrowth(Count() + 1, 2 * sizeof(void*));
    SelectListElement e;
    e.name.reset(StrDup(name));
    // The list takes over the expression, and the caller's pointer is empty afterwards.
    e.expression = std::move(expression);
    items.push_back(std::move(e));
}

// --- SQLQuery ---

SQLQuery::SQLQuery(DataBase* db) : database(db) {}

// Builds the code for a single attribute without parsing: table 0, column 0 and Stop. Both entries
// are nameless, so no search by name finds them.
SQLQuery::SQLQuery(DataBase* db, uint16_t area, uint16_t attribute) : database(db) {
    tables.Append(nullptr, nullptr, area);
    columns.Append(nullptr, 0, attribute);
    Emit(kOpColumn, 0);
    Emit(kOpStop);
}

int32_t SQLQuery::FindTable(const char* qualifier) const {
    for (uint32_t i = 0; i < tables.Count(); i++) {
        // A table with an alias can still be addressed by its own name; the first match wins.
        if (Same(tables[i].name.get(), qualifier) || Same(tables[i].alias.get(), qualifier)) return int32_t(i);
    }
    return -1;
}

int32_t SQLQuery::FindColumn(const char* name, int32_t table) const {
    for (uint32_t i = 0; i < columns.Count(); i++) {
        // The table is part of the key, so columns of the same name in two tables get separate
        // entries.
        if (columns[i].table == table && Same(columns[i].name.get(), name)) return int32_t(i);
    }
    return -1;
}

uint32_t SQLQuery::ResolveTable(const char* name, const char* alias, int32_t offset) {
    for (uint32_t i = 0; i < tables.Count(); i++) {
        const char* entryName = tables[i].name.get();
        const char* entryAlias = tables[i].alias.get();
        // A new alias must differ from all earlier aliases and names, or a qualifier could mean
        // two tables.
        if (alias && (Same(alias, entryAlias) || Same(alias, entryName))) throw SQLSyntaxError(7, offset);
        if (Same(entryAlias, name)) throw SQLSyntaxError(7, offset);
        // The same table may appear twice only if both entries have an alias: T AS A, T AS B
        // passes, while T, T AS B fails.
        if (Same(entryName, name) && !(entryAlias && alias)) throw SQLSyntaxError(7, offset);
    }
    DefAreasRef structure(database ? database->Structure() : nullptr);
    // Without a database or structure the area stays -1 and the table counts as not found.
    int32_t area = structure.Get() ? structure->FindByName(name) : -1;
    if (area < 0) throw SQLErrorExeption("42S02", 14);
    return tables.Append(name, alias, uint16_t(area));
}

uint32_t SQLQuery::ResolveColumn(const char* name, const char* qualifier, int32_t offset) {
    DefAreasRef structure(database ? database->Structure() : nullptr);
    auto attributeOf = [&](int32_t table) -> uint16_t {
        DefFields* area = structure.Get() ? structure->FindByNumber(tables[uint32_t(table)].area) : nullptr;
        // Tables were looked up when they were added, so a missing area here is an internal error
        // and not a mistake in the statement.
        if (!area) ThrowError(kErrInternal, tables[uint32_t(table)].area, "SQL table");
        return area->FindByName(name);
    };
    if (qualifier) {
        int32_t table = FindTable(qualifier);
        if (table < 0) throw SQLSyntaxError(8, offset);
        // A column used twice keeps one entry; ParseSelectList relies on this when it names an
        // item by its only column.
        int32_t existing = FindColumn(name, table);
        if (existing >= 0) return uint32_t(existing);
        uint16_t attribute = attributeOf(table);
        if (attribute == kEndOfList) throw SQLErrorExeption("42S22", 15);
        return columns.Append(name, table, attribute);
    }
    // Without a qualifier the tables are tried in FROM order and the first that has the column
    // wins; a name found in several tables is no error.
    for (uint32_t t = 0; t < tables.Count(); t++) {
        uint16_t attribute = attributeOf(int32_t(t));
        // Must come before FindColumn: a table without this attribute is passed over and the
        // search goes on.
        if (attribute == kEndOfList) continue;
        int32_t existing = FindColumn(name, int32_t(t));
        if (existing >= 0) return uint32_t(existing);
        return columns.Append(name, int32_t(t), attribute);
    }
    throw SQLErrorExeption("42S22", 15);
}

uint32_t SQLQuery::ResolveOID(const char* qualifier) {
    int32_t table;
    if (qualifier) {
        table = FindTable(qualifier);
        if (table < 0) throw SQLErrorExeption("42S22", 15);
    } else {
        // With several tables an unqualified OID could belong to any of them, so it is refused.
        if (tables.Count() > 1) throw SQLErrorExeption("42S22", 15);
        table = 0;
    }
    for (uint32_t i = 0; i < columns.Count(); i++) {
        // Searched by attribute and not by name, so an entry added under another name, or none, is
        // reused.
        if (columns[i].table == table && columns[i].attribute == kOidAttribute) return i;
    }
    return columns.Append("OID", table, kOidAttribute);
}

void WriteQueryPlan(const CompiledExpression& code, KString& out) {
    out.Clear();
    // As large as Describe expects.
    char line[256];
    for (uint32_t i = 0; i < code.Count(); i++) {
        // One line per operation in postfix order. A condition comparing column 0 with 5 is
        // written as "Operand  # 0", "5.000000" and "=", one below the other.
        CompiledOperation::Describe(code[i], line);
        out.Append(line);
        out.Append(" \n");
    }
}
