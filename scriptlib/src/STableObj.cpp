// Tables for scripts: "TableObject" (STableObj) and its "TableRows" and "TableRow" objects.
#include "STableObj.h"

#include <memory>

#include "ScriptValues.h"
#include "docmodel/DocObjTable.h"
#include "scriptlib/STextField.h"

// Gives scripts a table, its rows and the cells of a row as nested objects, each made when it is
// asked for. A name is first turned into an id by FindMember, and the get, set and call methods
// then branch on that id. For rows and cells, ids from zero up are indexes, and the named members
// are negative. The rows object and the row objects keep a counted reference to the table object
// and go through its Table() and Row() for every access, so they hold no pointer into the table.
ClassPtr TableObjectClass("TableObject", nullptr);
ClassPtr TableRowsClass("TableRows", nullptr);
ClassPtr TableRowClass("TableRow", nullptr);

namespace {

// The high bits make these ids negative as int32_t, so they never meet an index: RowId(1) is
// 0xF0000001, while row 1 is plain 1.
constexpr int32_t RowId(uint32_t n) { return int32_t(0xF0000000u | n); }
constexpr int32_t kIdRowsLength = RowId(1);
// Has the same value as kIdMargin. They don't clash, as this one is used by STblRows and the other
// by STblCells.
constexpr int32_t kIdAdd = RowId(2);
constexpr int32_t kIdMargin = RowId(2);
constexpr int32_t kIdGap = RowId(3);

// The order of the names fixes the ids. FindMemberName answers a position from 1, so "Format" at 1
// gives kIdFirstOwn and "GetObject" at 4 gives kIdGetObject; a new name needs its id at the same
// place in the enum.
const char kTableNames[] = "Format\0Rows\0Shake\0GetObject\0";
const char kRowsNames[] = "length\0Add\0";
const char kRowNames[] = "length\0Margin\0Gap\0";

// An id that is an index below count.
bool IsIndex(int32_t id, uint32_t count) { return id >= 0 && uint32_t(id) < count; }

// The integer a property takes. Errors: 7002 for anything else.
int32_t IntValue(const Val& value) {
    int32_t v = 0;
    if (!value.GetInt(v)) ThrowError(kErrCannotCast);
    return v;
}

}  // namespace

// ---- "TableObject"

STableObj::STableObj(STextField& field, DocObject& part, DocObjOwner& owner)
    : SObj(field, part, owner, TableObjectClass.GetClass()) {}

// Null both when the part is gone and when it is no table, so callers have one test to make.
DocObjTable* STableObj::Table() const { return dynamic_cast<DocObjTable*>(Part()); }

TableRow* STableObj::Row(uint32_t index) const {
    DocObjTable* table = Table();
    return table && index < table->Rows().Count() ? table->Rows()[index] : nullptr;
}

// The table must be alive: Table() is dereferenced here without a test.
ValObj* STableObj::ObjectOf(DocObject& part) { return MakeScriptPartObject(*this, part, *Table()); }

int32_t STableObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kTableNames, name)) return kIdFirstOwn - 1 + pos;
    return SObj::FindMember(name, create);
}

void STableObj::GetMember(int32_t id, Val& out) {
    DocObjTable* table = Table();
    if (id < kIdFirstOwn || id > kIdGetObject) {
        SObj::GetMember(id, out);
        return;
    }
    out.Clear();
    if (!table) return;
    if (id == kIdFormat) {
        // The low two bits hold a number one above what scripts see: 0 and 1 both read as 0, 2
        // reads as 1 and 3 as 2.
        const uint16_t code = table->wordA & 3;
        out.SetInt(code ? code - 1 : 0);
    } else if (id == kIdRows) {
        TakeObject(out, new STblRows(*this));
    }
}

void STableObj::SetMember(int32_t id, const Val& value, Executor&) {
    DocObjTable* table = Table();
    if (id != kIdFormat || !table) ThrowError(kErrUnknownMethod);
    // IntValue throws before Set runs, so a refused value changes neither the word nor the
    // modified mark.
    ObjectAlign::Set(table->wordA, uint32_t(IntValue(value)));
    table->SetModified(1);
}

void STableObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdShake && id != kIdGetObject) {
        SObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val result;
    DocObjTable* table = Table();
    if (id == kIdGetObject && table) {
        const int32_t i = args.GetInt(0);
        // A negative index, or one at or past the count, leaves the result undefined and raises no
        // error.
        if (IsIndex(i, table->Count()))
            if (ValObj* obj = ObjectOf(*table->ObjectAt(uint32_t(i)))) TakeObject(result, obj);
    }
    ReturnValue(ex, result);
}

// ---- "TableRows"

STblRows::STblRows(STableObj& table) : ValObj(TableRowsClass.GetClass()), table(&table) { table.AddRef(); }

STblRows::~STblRows() { table->Release(); }

int32_t STblRows::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kRowsNames, name)) return RowId(uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void STblRows::GetMember(int32_t id, Val& out) {
    out.Clear();
    DocObjTable* t = table->Table();
    if (id == kIdRowsLength) {
        if (t) out.SetInt(int32_t(t->Rows().Count()));
    } else if (id >= 0) {
        // The row is fetched just to see that it exists. The new object gets the index, so after a
        // row is inserted above it, it shows whichever row then has that index.
        if (table->Row(uint32_t(id))) TakeObject(out, new STblCells(*table, uint32_t(id)));
    } else {
        ValObj::GetMember(id, out);
    }
}

void STblRows::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void STblRows::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdAdd) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    DocObjTable* t = table->Table();
    if (!t) ThrowError(kErrUnknownMethod);
    TableRows& rows = t->Rows();
    const uint32_t cells = args.Count() > 0 && !args.Get(0).IsUndefined() ? uint32_t(args.GetInt(0)) : 0;
    // Without a position the row is appended. A negative one becomes a huge unsigned number and is
    // cut to the end below: with 3 rows, -1 turns into 0xFFFFFFFF and then 3.
    uint32_t position = args.Count() > 1 && !args.Get(1).IsUndefined() ? uint32_t(args.GetInt(1)) : rows.Count();
    if (position > rows.Count()) position = rows.Count();
    // A negative count is a huge one, which the cell array refuses.
    CheckArraySize(cells, sizeof(TableCell));
    // Held by a unique_ptr so that the row is freed if InsertCells throws.
    auto row = std::make_unique<TableRow>();
    if (cells) row->InsertCells(0, cells);
    rows.InsertRow(row.release(), int32_t(position));
    t->SetModified(1);
    ReturnObject(ex, new STblCells(*table, position));
}

bool STblRows::Enumerate(uint32_t& cursor, Val& out) {
    DocObjTable* t = table->Table();
    // The count is read again at each step, so a loop over a table that shrinks or goes away
    // simply ends.
    if (!t || cursor >= t->Rows().Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

// ---- "TableRow"

STblCells::STblCells(STableObj& table, uint32_t row) : ValObj(TableRowClass.GetClass()), table(&table), row(row) {
    table.AddRef();
}

STblCells::~STblCells() { table->Release(); }

int32_t STblCells::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kRowNames, name)) return RowId(uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void STblCells::GetMember(int32_t id, Val& out) {
    out.Clear();
    TableRow* r = table->Row(row);
    switch (id) {
    case kIdRowsLength:
        if (r) out.SetInt(int32_t(r->cells.Count()));
        return;
    case kIdMargin:
        if (r) out.SetInt(r->leftIndent);
        return;
    case kIdGap:
        if (r) out.SetInt(r->gap);
        return;
    default:
        // Negative ids not handled above belong to the base class; an index past the last cell
        // leaves out undefined.
        if (id < 0) ValObj::GetMember(id, out);
        else if (r && IsIndex(id, r->cells.Count())) TakeObject(out, new STblCell(*table, row, uint32_t(id)));
    }
}

void STblCells::SetMember(int32_t id, const Val& value, Executor&) {
    TableRow* r = table->Row(row);
    if (!r || (id != kIdMargin && id != kIdGap)) ThrowError(kErrUnknownMethod);
    // Only the low 16 bits are kept, and the margin takes them as signed: 65535 is stored as -1.
    const uint16_t word = uint16_t(IntValue(value));
    if (id == kIdMargin) r->leftIndent = int16_t(word);
    else r->gap = word;
    // A row was found above, so the table exists here.
    table->Table()->SetModified(1);
}

bool STblCells::Enumerate(uint32_t& cursor, Val& out) {
    TableRow* r = table->Row(row);
    if (!r || cursor >= r->cells.Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}
