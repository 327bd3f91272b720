// STblCell, the script "TableCell": a cell's borders and width, and the parts it holds as an owner scripts insert
// into.
#include <algorithm>

#include "STableObj.h"
#include "ScriptValues.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjTable.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/STextField.h"
#include "viewer/ViewerHooks.h"
#include "viewer/ViewerSelection.h"

// Shows one table cell to scripts and lets them insert into it as if it were a small text field.
// The table keeps the objects of its cells in one sequence and a cell record holds how many are
// its own, so a cell-relative index becomes a table index by adding First(). Methods that put in
// or take out parts get table and record from NeedTable, change the table's objects and then
// adjust the record's count by the same number. If the two ever differ, cells no longer line up
// with their objects.
ClassPtr TableCellClass("TableCell", nullptr);

namespace {

enum : int32_t {
    // The ids follow the order of kCellNames: "length" at position 1 gets 0xF000000A and "Union"
    // at 7 gets 0xF0000010. They start above the insertion ids, 0xF0000001 to 0xF0000008, which
    // this class answers as well.
    kIdCellLength = int32_t(0xF000000Au),
    kIdWidth,
    kIdBorderTop,
    kIdBorderBottom,
    kIdBorderLeft,
    kIdBorderRight,
    kIdUnion,
};

const char kCellNames[] = "length\0Width\0BorderTop\0BorderBottom\0BorderLeft\0BorderRight\0Union\0";

// The border bit of a member id, 0 for other members.
uint8_t BorderBit(int32_t id) {
    switch (id) {
    case kIdBorderTop:
        return kBorderTop;
    case kIdBorderBottom:
        return kBorderBottom;
    case kIdBorderLeft:
        return kBorderLeft;
    case kIdBorderRight:
        return kBorderRight;
    default:
        return 0;
    }
}

}  // namespace

STblCell::STblCell(STableObj& table, uint32_t row, uint32_t cell)
    : ValObj(TableCellClass.GetClass()), table(&table), row(row), cell(cell) {
    table.AddRef();
}

STblCell::~STblCell() { table->Release(); }

TableCell* STblCell::Cell() const {
    TableRow* r = table->Row(row);
    // Points into the row's cell array, so the result holds only until that array changes.
    return r && cell < r->cells.Count() ? &r->cells[cell] : nullptr;
}

DocObjTable& STblCell::NeedTable(TableCell*& record) const {
    record = Cell();
    if (!record) ThrowError(kErrUnknownMethod);
    // A record can be found only in a living table, so Table() needs no test after the check
    // above.
    return *table->Table();
}

// The cell must exist, as Table() is not tested; callers go through Count() or NeedTable() first.
uint32_t STblCell::First() const { return table->Table()->CellObjectIndex(cell, row); }

int32_t STblCell::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kCellNames, name)) return int32_t(0xF0000009u + uint32_t(pos));
    if (int32_t id = STextField::FindInsertMember(name)) return id;
    return ValObj::FindMember(name, create);
}

void STblCell::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id >= 0) {
        if (DocObject* part = At(uint32_t(id)))
            if (ValObj* obj = ScriptObject(*part)) TakeObject(out, obj);
        return;
    }
    const TableCell* record = Cell();
    // The bit is zero for ids that are no border, so this one test both picks the branch and gives
    // the mask.
    if (const uint8_t bit = BorderBit(id)) {
        if (record) out.SetBool((record->borders & bit) != 0);
    } else if (id == kIdCellLength) {
        if (record) out.SetInt(record->objects);
    } else if (id == kIdWidth) {
        if (record) out.SetInt(record->width);
    } else {
        ValObj::GetMember(id, out);
    }
}

void STblCell::SetMember(int32_t id, const Val& value, Executor&) {
    TableCell* record = nullptr;
    // Comes before the value is looked at, so a write to a cell that is gone raises 7010 whatever
    // the value.
    DocObjTable& t = NeedTable(record);
    int32_t v = 0;
    if (const uint8_t bit = BorderBit(id)) {
        if (!value.GetInt(v)) ThrowError(kErrCannotCast);
        // Any nonzero integer sets the border and 0 clears it; the other three borders keep their
        // bits.
        record->borders = v ? uint8_t(record->borders | bit) : uint8_t(record->borders & ~bit);
    } else if (id == kIdWidth) {
        if (!value.GetInt(v) && !value.GetBool(v)) ThrowError(kErrCannotCast);
        // The width keeps the low 16 bits: 65537 is stored as 1.
        record->width = uint16_t(v);
    } else {
        ThrowError(kErrUnknownMethod);
    }
    t.SetModified(1);
}

void STblCell::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdUnion) {
        NativeArgs args(ex);
        TableRow* r = table->Row(row);
        // The test for an empty row comes first because Count() - 1 would wrap round. The last
        // cell has no neighbour to join: in a row of 3, cell 2 fails 2 < 2 and the answer is
        // false.
        const bool joined = r && r->cells.Count() > 0 && cell < r->cells.Count() - 1;
        if (joined) {
            TableCell& mine = r->cells[cell];
            const TableCell& next = r->cells[cell + 1];
            // The objects of both cells already stand side by side in the table, so adding the
            // counts hands them over and nothing is moved. Both sums must be made before Remove,
            // since next refers to the record it takes out.
            mine.objects = uint16_t(mine.objects + next.objects);
            mine.width = uint16_t(mine.width + next.width);
            r->cells.Remove(cell + 1, 1);
            table->Table()->SetModified(1);
        }
        ReturnBool(ex, joined);
        return;
    }
    // The insertion ids are one unbroken range. Its ends are looked up by name, as the constants
    // are local to the text field's source.
    if (id >= STextField::FindInsertMember("InsertText") && id <= STextField::FindInsertMember("Remove")) {
        if (!Cell()) ThrowError(kErrUnknownMethod);
        STextField::CallInsertMember(*this, id, ex);
        return;
    }
    ValObj::CallMethod(id, ex);
}

bool STblCell::Enumerate(uint32_t& cursor, Val& out) {
    // At() answers null past the cell's last object and for a cell that is gone; either ends the
    // loop.
    if (!At(cursor)) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

// ---- the owner interface

uint32_t STblCell::Count() {
    const TableCell* record = Cell();
    return record ? record->objects : 0;
}

DocObject* STblCell::At(uint32_t index) {
    if (index >= Count()) return nullptr;
    DocObjTable& t = *table->Table();
    const uint32_t i = First() + index;
    return i < t.Count() ? t.ObjectAt(i) : nullptr;
}

void STblCell::Insert(DocObject* part, uint32_t index) {
    TableCell* record = nullptr;
    DocObjTable& t = NeedTable(record);
    // The index is cut to the cell's own count here because InsertPart stops only at the end of
    // the table, and the part would land among a later cell's objects. With First() at 5 and 2
    // objects, index 9 goes to 7.
    STextField::InsertPart(t, part, First() + std::min<uint32_t>(index, record->objects));
    ++record->objects;
    t.SetModified(1);
}

DocObject* STblCell::InsertCopy(DocObject& part, uint32_t index) {
    TableCell* record = nullptr;
    DocObjTable& t = NeedTable(record);
    const uint32_t at = First() + std::min<uint32_t>(index, record->objects);
    DocObject* copy = part.CopyTo(t, int32_t(at));
    // A part that gives no copy leaves the count as it was.
    if (copy) {
        ++record->objects;
        t.SetModified(1);
    }
    return copy;
}

void STblCell::Remove(uint32_t index) {
    TableCell* record = nullptr;
    DocObjTable& t = NeedTable(record);
    // Without this check, an index past the cell would delete an object of a later cell.
    if (index >= record->objects) ThrowError(kErrInternal, index);
    t.DeleteObjects(First() + index, 1);
    --record->objects;
    t.SetModified(1);
}

DocObject* STblCell::Create(uint16_t code) {
    TableCell* record = nullptr;
    // The part is only made here and counts for no cell until Insert puts it in.
    return NeedTable(record).CreateObject(code);
}

ValObj* STblCell::ScriptObject(DocObject& part) { return table->ObjectOf(part); }

int STblCell::ImportText(VMapText& text, int32_t index, int flag) {
    AutoFormatHook format = GetAutoFormatHook();
    if (!format) ThrowError(kErrInternal, 0);
    TableCell* record = nullptr;
    DocObjTable& t = NeedTable(record);
    const uint32_t count = record->objects;
    const uint32_t at = First() + (index < 0 || uint32_t(index) > count ? count : uint32_t(index));
    // The cell's growth is measured on the whole table: 10 objects before and 13 after add 3 to
    // the record.
    const uint32_t before = t.Count();
    int answer = 0;
    try {
        answer = format(text, t, int32_t(at), flag, 1);
    } catch (...) {
        // What the formatter put in before it failed belongs to the cell.
        if (TableCell* again = Cell()) again->objects = uint16_t(again->objects + (t.Count() - before));
        throw;
    }
    // The record is looked up again, since the formatter works on the table and the earlier
    // pointer may no longer hold.
    if (TableCell* again = Cell()) again->objects = uint16_t(again->objects + (t.Count() - before));
    t.SetModified(1);
    return answer;
}

int STblCell::WriteRtf(Stream& target, const ViewerSelection* selection) {
    ScreenDocRtfWriter writer = CurrentScreenDocRtfWriter();
    if (!writer) ThrowError(kErrInternal, 0);
    TableCell* record = nullptr;
    DocObjTable& t = NeedTable(record);
    const uint32_t first = First();
    const uint32_t count = record->objects;
    ViewerSelection absolute;
    // The writer gets the whole table, so ranges are moved up by the cell's first index: with
    // first at 5, objects 0 to 2 become 5 to 7.
    auto add = [&](uint32_t startObject, uint32_t startOffset, uint32_t endObject, uint32_t endOffset) {
        absolute.Grow(1);
        SelectionEl& e = absolute[absolute.Count() - 1];
        e.startObject = uint16_t(first + startObject);
        e.startOffset = startOffset;
        e.endObject = uint16_t(first + endObject);
        e.endOffset = endOffset;
    };
    if (!selection) {
        if (count) add(0, 0, count - 1, SelectionEl::kOpenOffset);
    } else {
        for (uint32_t i = 0; i < selection->Count(); ++i) {
            const SelectionEl& e = (*selection)[i];
            // Ranges that start past the cell are dropped. For those that stay count is at least
            // 1, so count - 1 below can't wrap.
            if (e.startObject >= count) continue;
            if (e.endObject == SelectionEl::kOpenObject || e.endObject >= count)
                add(e.startObject, e.startOffset, count - 1, SelectionEl::kOpenOffset);
            else
                add(e.startObject, e.startOffset, e.endObject, e.endOffset);
        }
    }
    // Stays null when the field has no "Document" object or that has no document.
    DataBase* database = nullptr;
    if (DocVal* document = table->TextField().Document())
        if (Doc* doc = document->Document()) database = doc->Database();
    return writer(t, target, &absolute, database, nullptr, 0, nullptr);
}
