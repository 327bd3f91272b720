// The table's selection seen from its owner and from its cell objects.
#include <algorithm>
#include <climits>

#include "screentables/ScrObjTable.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

namespace {

// Translates between the selection kept by the table's owner, in positions along the whole table,
// and the table's own selection of text, a block of cells or rows. User actions go outwards:
// positions inside an object or cell are turned into table positions and handed to the owner.
// UpdateCellSelection brings the result back, reading the owner's ranges and rebuilding selection
// when they differ from cachedSelection. Methods that need current state call it before reading
// selection, several after EnsureLayout, while CellSelected and RowSelected read what is already
// there. Freeing cachedSelection forces the next rebuild.
bool SameRanges(const SortSelection& a, const SortSelection& b) {
    if (a.Count() != b.Count()) return false;
    for (uint32_t i = 0; i < a.Count(); i++)
        if (a[i].startObject != b[i].startObject || a[i].startOffset != b[i].startOffset ||
            a[i].endObject != b[i].endObject || a[i].endOffset != b[i].endOffset)
            return false;
    return true;
}

}  // namespace

void ScrObjTable::UpdateCellSelection() {
    // The owner's questions may come back here (a caret at the table).
    if (updatingSelection) return;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(updatingSelection);
    // Both go together: a cache left filled would match the owner's ranges if they came back, and
    // the cleared selection would not be rebuilt.
    auto drop = [this] {
        selection.Clear();
        cachedSelection.Free();
    };
    if (!owner || owner->SelectionIsEmpty()) {
        drop();
        return;
    }
    std::vector<SelectionEl> found;
    int value = 0;
    owner->SelectionRanges(found, &value, owner->IndexOf(this));
    // Sorting makes l[0] the front range and the last element the rear one, which the choice of
    // kind below relies on, and gives SameRanges a fixed order to compare.
    SortSelection l;
    for (const SelectionEl& e : found) l.InsertSorted(&e, e);
    if (!l.Count()) {
        drop();
        return;
    }
    // Unchanged ranges leave selection as it is, including its mode and its current range.
    if (SameRanges(l, cachedSelection)) return;
    cachedSelection.Free();
    for (const SelectionEl& e : l) cachedSelection.InsertSorted(&e, e);

    const SelectionEl& f = l[0];
    const SelectionEl& z = l[l.Count() - 1];
    // 1 keeps text ranges inside cells, 2 makes a block and 3 whole rows. A range from the table's
    // very start or to an open end reaches past the cells, so it becomes rows. Otherwise one range
    // with its ends in two different cells is enough for a block.
    int kind = 1;
    if (f.startOffset == 0 || z.endOffset == uint32_t(INT_MAX)) {
        kind = 3;
    } else {
        for (const SelectionEl& e : l) {
            if (e.startOffset == e.endOffset) continue;
            int a = 0, ao = 0, b = 0, bo = 0;
            if (!ObjectAtOffset(int(e.startOffset), &a, &ao, false) || !ObjectAtOffset(int(e.endOffset), &b, &bo, true))
                continue;
            TableCellPos ca{0, 0}, cb{0, 0};
            CellOfObject(a, ca);
            CellOfObject(b, cb);
            if (!TableCellPos::Equal(ca, cb)) {
                kind = 2;
                break;
            }
        }
    }
    selection.Clear();
    const bool caret = l.Count() == 1 && f.startOffset == f.endOffset;
    // For a caret the end is looked up with the same arguments as the start, so both ends land on
    // the same object and offset.
    const bool x = !caret;
    int index = 0, offset = 0;
    if (kind == 1) {
        bool placed = false;
        for (const SelectionEl& e : l) {
            if (ObjectAtOffset(int(e.startOffset), &index, &offset, false)) {
                // The first range placed replaces what was there; the later ones pass true and are
                // added to it.
                selection.Set(index, offset, value, placed);
                placed = true;
            }
            if (ObjectAtOffset(int(e.endOffset), &index, &offset, x)) selection.Extend(index, offset);
        }
        return;
    }
    if (!ObjectAtOffset(int(f.startOffset), &index, &offset, false)) return;
    // Blocks and rows need only the outer ends: Set begins a text selection at the front, and
    // Extend turns it into a block once the rear end lies in another cell.
    selection.Set(index, offset, 0, false);
    if (ObjectAtOffset(int(z.endOffset), &index, &offset, x)) {
        selection.Extend(index, offset);
        // Rows are made last because ToRows takes the row span from the block that Extend has
        // built.
        if (kind == 3) selection.ToRows();
    }
}

bool ScrObjTable::CellSelected(uint32_t row, uint32_t cell) const {
    // False for a cell that holds only a caret or a text range, since ContainsCell knows just
    // blocks, rows and the whole table.
    return selection.ContainsCell(TableCellPos{row, cell});
}

bool ScrObjTable::RowSelected(uint32_t row) const {
    // A block does not count, even one as wide as the row.
    return (selection.Mode() == TableSelection::kRows || selection.Mode() == TableSelection::kWhole) &&
           selection.ContainsCell(TableCellPos{row, 0});
}

// ---- What a cell object asks ----

int ScrObjTable::SelectionIsEmpty() {
    UpdateCellSelection();
    return SelectionIsEmptyAsIs();
}

int ScrObjTable::SelectionIsEmptyAsIs() {
    switch (selection.Mode()) {
    case TableSelection::kText: {
        ViewerSelection& r = selection.Ranges();
        if (!r.Count()) return 1;
        if (r.Count() > 1) return 0;
        const SelectionEl& e = r[0];
        // A range whose object index is past the table's objects counts as empty.
        if (e.startObject >= Count()) return 1;
        if (e.startObject != e.endObject || e.startOffset != e.endOffset) return 0;
        // A caret in the current object is left to that object, which may hold something selected
        // at a single offset.
        if (e.startObject == ScrObjOwner::current && e.startOffset != SelectionEl::kOpenOffset)
            if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) return o->IsCollapsed(&e);
        return 1;
    }
    case TableSelection::kBlock:
    case TableSelection::kRows: {
        // ToBlock changes the mode and drops the row ranges, so it works on a copy.
        TableSelection copy(selection);
        copy.ToBlock();
        return copy.HasCells() ? 0 : 1;
    }
    default: return 1;
    }
}

int ScrObjTable::SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int at) {
    ranges.clear();
    EnsureLayout(false);
    UpdateCellSelection();
    // The row starts out of range, so an object for which CellOfObject sets nothing matches no
    // cell of a block or of the whole table.
    TableCellPos cell{RowCount(), 0};
    CellOfObject(at, cell);
    SortSelection list, mine;
    int value = 0;
    selection.RangesForCell(list, &value, cell);
    if (mode) *mode = value;
    // The list may run over several objects, so each range is cut down to the one asked about. A
    // range from object 3, offset 5, to object 5, offset 2, gives object 3 the part from 5 to
    // INT_MAX, object 4 from 0 to INT_MAX and object 5 from 0 to 2.
    for (const SelectionEl& e : list) {
        if (e.startObject > at || e.endObject < at) continue;
        const SelectionEl part{uint16_t(at), e.startObject == at ? e.startOffset : 0, uint16_t(at),
                               e.endObject == at ? e.endOffset : uint32_t(INT_MAX)};
        mine.InsertSorted(&part, part);
    }
    ranges.assign(mine.begin(), mine.end());
    return int(ranges.size());
}

int ScrObjTable::SelectionBounds(int* from, int* to, int* mode, int at) {
    *from = *to = kEndPosition;
    std::vector<SelectionEl> ranges;
    // Only the first range is reported. With none, both bounds stay at kEndPosition, though mode
    // has been written.
    if (!SelectionRanges(ranges, mode, at)) return 0;
    *from = int(ranges[0].startOffset);
    *to = int(ranges[0].endOffset);
    return 1;
}

void ScrObjTable::StartSelection(int from, int to, ScreenObj* object, int mode) {
    // Offsets in the object become offsets in the table: with the object at position 40, 3 to 7 is
    // passed on as 43 to 47. The owner sees the table as the selected object.
    const int p = PositionOf(IndexOf(object));
    if (owner) owner->StartSelection(from + p, to + p, this, mode);
    cachedSelection.Free();
}

void ScrObjTable::ExtendSelection(int position, ScreenObj* object, int startAnew) {
    const int p = PositionOf(IndexOf(object));
    if (owner) owner->ExtendSelection(position + p, this, startAnew);
    cachedSelection.Free();
}

ViewerSelection* ScrObjTable::Selection() {
    // Gives out the live ranges, not a copy, and null in the other modes, whose ranges are empty
    // or hold row numbers.
    return selection.Mode() == TableSelection::kText ? &selection.Ranges() : nullptr;
}

void ScrObjTable::ForSelectedTexts(intptr_t argument) {
    EnsureLayout(false);
    UpdateCellSelection();
    // Works on the current range alone; an open one has no usable end.
    SelectionEl* e = selection.Mode() == TableSelection::kText ? selection.Ranges().Current() : nullptr;
    if (!e || IsOpen(*e)) return;
    for (int i = e->startObject; i <= e->endObject && i < int(Count()); i++) {
        auto* text = dynamic_cast<ScrObjText*>(Face(uint32_t(i)));
        if (!text) continue;
        // Objects after the first are taken from offset 1, and those before the last up to
        // INT_MAX. The first text that returns nonzero ends the walk.
        const int from = i == e->startObject ? int(e->startOffset) : 1;
        const int to = i == e->endObject ? int(e->endOffset) : INT_MAX;
        if (text->RemoveLinksInRange(from, to, int(argument))) break;
    }
}

int ScrObjTable::ContributeSelection(ViewerSelection& list) {
    EnsureLayout(false);
    UpdateCellSelection();
    if (selection.Mode() == TableSelection::kNone) return 0;
    const int a = owner ? owner->IndexOf(this) : 0;
    // The ranges through the table's own slot keep only what lies beside
    // it; the table's selection in the viewer's terms follows them.
    std::vector<SelectionEl> kept, after;
    for (const SelectionEl& e : list) {
        if (IsOpen(e) || e.endObject < a || e.startObject > a) {
            kept.push_back(e);
            continue;
        }
        // Built before the cases are known, but used only where the range starts ahead of the
        // table, so a is at least 1 there and a - 1 does not wrap. With the table at 4, a range
        // from object 2 to object 8 leaves 2 to 3 and 5 to 8.
        const SelectionEl before{e.startObject, e.startOffset, uint16_t(a - 1), uint32_t(INT_MAX)};
        const SelectionEl behind{uint16_t(a + 1), 0, e.endObject, e.endOffset};
        if (e.startObject < a && e.endObject > a) {
            kept.push_back(before);
            after.push_back(behind);
        } else if (e.startObject < a) {
            after.push_back(before);
        } else if (e.endObject > a) {
            after.push_back(behind);
        }
    }
    // kept and after are copies, so the list can be emptied and filled again in the new order.
    list.Clear();
    for (const SelectionEl& e : kept) list.At(list.Count()) = e;
    for (const SelectionEl& e : after) list.At(list.Count()) = e;
    selection.AppendToViewerSelection(list);
    return 1;
}

// ---- The table's own selection operations ----

bool ScrObjTable::PointInSelection(int x, int y) {
    EnsureLayout(false);
    // This call also refreshes the selection, so the mode tested below is current.
    if (SelectionIsEmpty()) return false;
    int tx = x, ty = y;
    if (!ToObjectCoords(&tx, &ty)) return false;
    TableCellPos cell;
    if (!CellAtPoint(tx, ty, 0, cell)) return false;
    if (selection.Mode() != TableSelection::kText) return selection.ContainsCell(cell);
    // The object of the cell under the point and the caret position there.
    const int first = int(CellObjectIndex(cell.column, cell.row));
    const int tableTop = owner ? owner->ObjectTop(this, 0) : 0;
    for (int i = first; i < first + Cell(cell.row, cell.column)->objects && i < int(Count()); i++) {
        ScreenObj* o = Face(uint32_t(i));
        if (!o) continue;
        // Both tops are measured in the owner, so their difference is the object's top inside the
        // table, comparable with ty.
        const int oy = ObjectTop(o, 0) - tableTop, h = o->LinesHeight(0, -1, -1, nullptr, 1);
        if (ty < oy || ty >= oy + h) continue;
        const int p = o->PositionAt(x - OriginX(o), ty - oy, 0, 0);
        return selection.Ranges().Contains(i, p) != 0;
    }
    return false;
}

void ScrObjTable::ClearCellSelection() {
    // The viewer is told first, while the table's selection still exists.
    if (Viewer* viewer = InViewer()) viewer->AnchorSelectionAtCaret();
    selection.Clear();
    cachedSelection.Free();
}

void ScrObjTable::SelectRows(uint32_t row, uint32_t n) {
    if (row >= RowCount() || !n) return;
    // Added in 64 bits so that a huge n cannot wrap, then clipped: in a table of 10 rows, row 8
    // with n 5 ends at row 9.
    const uint32_t last = std::min<uint64_t>(uint64_t(row) + n - 1, RowCount() - 1);
    const int firstObject = int(CellObjectIndex(0, row));
    const uint32_t cells = CellCount(last);
    if (!cells) return;
    const int lastObject = int(CellObjectIndex(cells - 1, last)) + Cell(last, cells - 1)->objects - 1;
    if (lastObject < firstObject || uint32_t(lastObject) >= Count() || !owner) return;
    // Starting one past the object's position avoids offset 0, which UpdateCellSelection would
    // read as whole rows.
    owner->StartSelection(PositionOf(firstObject) + 1,
                          PositionOf(lastObject) + int(DocObjOwner::ObjectAt(uint32_t(lastObject))->PositionCount()),
                          this, 0);
}

void ScrObjTable::SelectColumns(uint32_t cell, uint32_t n) {
    if (!RowCount() || !n) return;
    uint32_t r0 = 0;
    while (r0 < RowCount() && CellCount(r0) <= cell) r0++;
    if (r0 >= RowCount()) return;
    // The width is clipped to the first row that has the starting cell, and the block ends at the
    // last row that reaches lastCell. With rows of 1, 3, 3 and 2 cells, cell 1 and n 2 run from
    // row 1 to row 2.
    const uint32_t lastCell = std::min<uint64_t>(uint64_t(cell) + n - 1, CellCount(r0) - 1);
    uint32_t r1 = RowCount();
    for (uint32_t r = r0; r < RowCount(); r++)
        if (CellCount(r) > lastCell) r1 = r;
    if (r1 >= RowCount() || !owner) return;
    const int firstObject = int(CellObjectIndex(cell, r0));
    const int lastObject = int(CellObjectIndex(lastCell, r1)) + Cell(r1, lastCell)->objects - 1;
    if (lastObject < firstObject || uint32_t(lastObject) >= Count()) return;
    owner->StartSelection(PositionOf(firstObject) + 1,
                          PositionOf(lastObject) + int(DocObjOwner::ObjectAt(uint32_t(lastObject))->PositionCount()),
                          this, 0);
}

void ScrObjTable::SelectAll() {
    if (owner) owner->StartSelection(0, kEndPosition, this, 0);
}

void ScrObjTable::SnapToWords(int* start, int* end, int keep) {
    UpdateCellSelection();
    if (*start == *end || keep || selection.Mode() != TableSelection::kText) return;
    int a = 0, oa = 0, b = 0, ob = 0;
    ScreenObj* first = ObjectAtOffset(*start, &a, &oa, false);
    ScreenObj* last = ObjectAtOffset(*end, &b, &ob, true);
    if (!first || !last) return;
    if (a == b) {
        if (oa == ob) return;
        first->SnapToWords(&oa, &ob, 0);
        *start = PositionOf(a) + oa;
        *end = PositionOf(a) + ob;
        return;
    }
    // With the ends in two objects each object snaps its own end; open and zero stand for the far
    // side, and what comes back in them is dropped.
    int open = kEndPosition, zero = 0;
    first->SnapToWords(&oa, &open, 0);
    last->SnapToWords(&zero, &ob, 0);
    *start = PositionOf(a) + oa;
    *end = PositionOf(b) + ob;
}

void ScrObjTable::ApplySelection(SelectionEl* e) {
    if (!e || !owner) return;
    const int t = owner->IndexOf(this);
    // Only the start offset survives: the range collapses to a caret in the table's slot. It is
    // read before SetCurrent, so a change to *e there would not matter.
    const uint32_t s = e->startOffset;
    owner->SetCurrent(t);
    *e = SelectionEl{uint16_t(t), s, uint16_t(t), s};
}
