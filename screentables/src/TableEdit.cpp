// The table's structural edits: cells, rows, blocks, cell objects split and
// joined inside a cell, the table split in two and joined with the next,
// deleting what is selected, and the undo records that name cells.
#include <algorithm>
#include <memory>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "screentables/ScrObjTable.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"

namespace {

// Adds up the object counts of the cells from `from` up to but not including `to`; an end past the
// row is cut to the row.
int ObjectCountOf(const TableRow& row, uint32_t from, uint32_t to) {
    int n = 0;
    for (uint32_t k = from; k < to && k < row.cells.Count(); k++) n += row.cells[k].objects;
    return n;
}

}  // namespace

// The row is preset to RowCount(), which no real row has, so a lookup that finds nothing shows as
// a row still out of range. After false, the cell must not be used.
bool ScrObjTable::CellOfIndex(int at, TableCellPos& cell) {
    if (at < 0 || uint32_t(at) >= Count()) return false;
    cell = TableCellPos{RowCount(), 0};
    CellOfObject(at, cell);
    return cell.row < RowCount();
}

// ---- Cells and rows ----

void ScrObjTable::InsertCells(uint32_t row, uint32_t at, uint32_t n) {
    EnsureLayout(false);
    if (row >= RowCount() || at > CellCount(row) || !n) return;
    // The first object index of the new cells: everything in the rows above plus the cells to the
    // left. If the row starts at object 10 and its cells hold 1, 2 and 1 objects, inserting at
    // cell 2 gives 13.
    const int b = int(CellObjectIndex(0, row)) + ObjectCountOf(Row(row), 0, at);
    Row(row).InsertCells(at, n);
    InvalidateLayout();
    for (uint32_t k = at; k < at + n; k++) {
        TableCellPos cell{row, k};
        // The cell is named explicitly because cells without objects share one object index, so
        // the index alone cannot tell which of them gets the text.
        InsertEmptyText(b, false, false, &cell);
    }
    InvalidateLayout();
}

// Removes the cell's objects and then its entry in the row. A row that loses its last cell stays
// behind empty; DeleteBlock removes such rows itself.
void ScrObjTable::DeleteCell(uint32_t row, uint32_t cell) {
    if (row >= RowCount() || cell >= CellCount(row)) return;
    // Both numbers are read before anything changes, since they depend on the counts in the rows.
    const int b = int(CellObjectIndex(cell, row)), n = Cell(row, cell)->objects;
    InvalidateLayout();
    // The current index follows the objects: with b = 4 and n = 2, a current object 5 goes with
    // the cell and becomes -1, while 7 becomes 5.
    if (ScrObjOwner::current >= b) {
        if (ScrObjOwner::current < b + n) SetCurrent(-1);
        else ScrObjOwner::current -= n;
    }
    // Always the same index, because the following objects move down after each deletion.
    for (int i = 0; i < n && uint32_t(b) < Count(); i++) DeleteObjects(uint32_t(b), 1u);
    Row(row).cells.Remove(cell, 1);
    InvalidateLayout();
}

void ScrObjTable::DivideCell(uint32_t row, uint32_t cell, uint32_t n) {
    EnsureLayout(false);
    if (!n || row >= RowCount() || cell >= CellCount(row)) return;
    // For n = 1 this inserts nothing, as InsertCells returns on a count of 0.
    InsertCells(row, cell + 1, n - 1);
    // A cell 100 wide divided in 3 gives d = 33: the first cell is changed by -67 and each new
    // cell gets 33.
    const int w = Cell(row, cell)->width, d = w / int(n);
    AdjustCellWidth(row, cell, d - w);
    for (uint32_t k = cell + 1; k < cell + n; k++) {
        Cell(row, k)->width = uint16_t(d);
        Cell(row, k)->borders = Cell(row, cell)->borders;
    }
    InvalidateLayout();
}

void ScrObjTable::InsertRows(int row, uint32_t n, bool before, bool noTexts) {
    if (!n || !RowCount()) return;
    // A negative row stands for the last one.
    const uint32_t r = row < 0 ? RowCount() - 1 : uint32_t(row);
    if (r >= RowCount()) return;
    const uint32_t a = before ? r : r + 1;
    // Taken before the new rows go in, while the index still belongs to the old rows.
    const int firstObject = int(CellObjectIndex(0, a));
    for (uint32_t i = 0; i < n; i++) {
        auto made = std::make_unique<TableRow>();
        // The model is always the original row. Inserting before it pushes it down one place per
        // copy: with r = 2 and one copy made, it stands at 3, which is r + i. Inserting after
        // leaves it at r.
        made->Assign(Row(r + (before ? i : 0)));
        // The copied counts describe the model's objects, not new ones. They start at 0 and the
        // empty texts follow below; with noTexts the caller has to supply the objects.
        for (TableCell& c : made->cells) c.objects = 0;
        made->height = 0;
        Rows().InsertRow(made.release(), int32_t(a + i));
    }
    InvalidateLayout();
    if (noTexts) return;
    int at = firstObject;
    for (uint32_t rr = a; rr < a + n; rr++)
        for (uint32_t k = 0; k < CellCount(rr); k++) {
            TableCellPos cell{rr, k};
            InsertEmptyText(at++, false, false, &cell);
        }
    InvalidateLayout();
}

// Removes only the row entry, not the objects its cells count, so the cells must be emptied first,
// as DeleteBlock does.
void ScrObjTable::DeleteRow(uint32_t row) {
    Rows().EraseRows(row, 1);
    InvalidateLayout();
}

void ScrObjTable::DeleteBlock(const TableBlock& block) {
    {
        // The block is taken out of the selection while its cell positions still mean the same
        // cells.
        TableSelection cut;
        cut.Bind(this);
        cut.SetBlock(block);
        selection.Subtract(cut);
    }
    TableBlock b;
    // Worked on as a copy, since SetRow moves the block's cursor to the columns covered in one
    // row.
    b.CopyBlock(block);
    b.table = this;
    // The cells to go, marked by their place before anything moves.
    const uint32_t endRow = std::min<uint32_t>(uint32_t(std::max(0, b.endRow)), RowCount());
    std::vector<std::vector<bool>> marked;
    for (uint32_t r = uint32_t(std::max(0, b.firstRow)); r < endRow; r++) {
        b.SetRow(int(r));
        std::vector<bool> m(CellCount(r), false);
        for (int k = b.cursorFirst; k < b.cursorEnd; k++) m[size_t(k)] = true;
        marked.push_back(std::move(m));
    }
    // When a row is emptied and removed, the next one slides into its place, so r stays. If row 3
    // goes, the marks of old row 4 are applied to row 3.
    uint32_t r = uint32_t(std::max(0, b.firstRow));
    for (const std::vector<bool>& m : marked) {
        // From right to left, so that a deletion does not shift the cells still to be visited.
        for (size_t k = m.size(); k-- > 0;)
            if (m[k]) DeleteCell(r, uint32_t(k));
        if (!CellCount(r)) DeleteRow(r);
        else r++;
    }
    // What is left of the selection names cells that are still there.
    if (selection.Mode() == TableSelection::kBlock) {
        const TableCellPos& s = selection.Second();
        if (s.row >= RowCount() || !selection.HasCells()) selection.Clear();
    }
}

// Splits an object of the cell and adds the new pieces to the cell's count. Returns what SplitAt
// returned; through atStart the caller learns whether there was nothing to split.
ScreenObj* ScrObjTable::InsertIntoCell(ScreenObj* object, TableCellPos cell, int position, int* atStart, int bothSides,
                                       int* seamFlags) {
    const uint32_t n = Count();
    int nothing = 0;
    // While this is set, PlaceUndoRecord takes the cell from here instead of looking it up by
    // object index. It points at a parameter of this call, so it must be cleared on the throwing
    // path too.
    placingCell = &cell;
    ScreenObj* piece = nullptr;
    try {
        piece = object->SplitAt(position, atStart ? atStart : &nothing, bothSides, seamFlags);
    } catch (...) {
        placingCell = nullptr;
        throw;
    }
    placingCell = nullptr;
    // The growth is measured on the table itself, so the cell's count stays right whether the
    // split added no object, one or several.
    if (Count() > n && cell.row < RowCount() && cell.column < CellCount(cell.row))
        Cell(cell.row, cell.column)->objects = uint16_t(Cell(cell.row, cell.column)->objects + (Count() - n));
    InvalidateLayout();
    return piece;
}

// The counterpart of InsertIntoCell: joins the object with the next one and takes the objects that
// vanished off the cell's count, never below 0. Returns the seam position that MergeNext gave.
int ScrObjTable::DeleteFromCell(ScreenObj* object, TableCellPos cell, int mode, int* seamFlags) {
    const uint32_t n = Count();
    const int seam = object->MergeNext(mode, seamFlags);
    if (Count() < n && cell.row < RowCount() && cell.column < CellCount(cell.row)) {
        TableCell* c = Cell(cell.row, cell.column);
        c->objects = uint16_t(std::max<int>(0, int(c->objects) - int(n - Count())));
    }
    InvalidateLayout();
    return seam;
}

// ---- Copies of rows and objects ----

void ScrObjTable::CopyRows(uint32_t first, uint32_t n, ScrObjTable& target) {
    for (uint32_t r = first; r < first + n && r < RowCount(); r++) {
        auto made = std::make_unique<TableRow>();
        // The copied cells keep their object counts, so the matching objects have to follow in the
        // same order through CopyObjects before the target is used.
        made->Assign(Row(r));
        target.Rows().InsertRow(made.release(), -1);
    }
    target.InvalidateLayout();
}

// Appends copies of the objects to the target. Without `move`, an object that yields no copy is
// replaced by an empty text, so that the object counts of copied rows still fit.
void ScrObjTable::CopyObjects(int first, int count, ScrObjTable& target, bool move) {
    for (int i = first; i < first + count && uint32_t(i) < Count(); i++) {
        ScreenObj* o = Face(uint32_t(i));
        const uint32_t before = target.Count();
        DocObject* copy = o ? o->CopyRange(0, kEndPosition, &target, -1, 1) : nullptr;
        // A copy counts as made if a pointer came back or the target grew; in the second case the
        // target's last object is taken below.
        if (!copy && target.Count() == before) {
            // A move must not lose what it cannot copy.
            if (move) ThrowError(kErrInternal, i);
            auto* empty = new ScrObjText(static_cast<DocObjTable*>(&target), int32_t(target.Count()));
            // Owns the text until the target has taken it, so a failed insertion does not leak it.
            std::unique_ptr<DocObject> guard(static_cast<DocObjText*>(empty));
            target.DocObjOwner::InsertObject(guard.get(), -1);
            guard.release();
            copy = static_cast<DocObjText*>(empty);
        }
        if (ScreenObj* c = ScreenFace(copy ? copy : target.DocObjOwner::ObjectAt(target.Count() - 1))) c->SetOwner(&target);
    }
}

// In an enclosing table the cell holding this table counts its neighbours.
void ScrObjTable::InsertBeside(DocObject* object, int at) {
    auto* outer = dynamic_cast<ScrObjTable*>(owner);
    TableCellPos cell{0, 0};
    // If this table lies in a cell of another table, the new neighbour belongs to that same cell.
    // Naming the cell matters at its edge, where the index alone could point to the next cell.
    const bool inCell = outer && outer->CellOfIndex(outer->IndexOf(this), cell);
    if (outer) outer->placingCell = inCell ? &cell : nullptr;
    try {
        owner->InsertObject(object, at);
    } catch (...) {
        if (outer) outer->placingCell = nullptr;
        throw;
    }
    if (!outer) return;
    outer->placingCell = nullptr;
    // Counted only after the insertion succeeded.
    if (inCell) outer->Cell(cell.row, cell.column)->objects++;
    outer->InvalidateLayout();
}

void ScrObjTable::RemoveBeside(int at) {
    auto* outer = dynamic_cast<ScrObjTable*>(owner);
    TableCellPos cell{0, 0};
    // Looked up before the deletion; afterwards the index would name a different object.
    const bool inCell = outer && outer->CellOfIndex(at, cell);
    owner->DeleteObjects(at, 1);
    if (!inCell) return;
    TableCell* c = outer->Cell(cell.row, cell.column);
    if (c->objects) c->objects--;
    outer->InvalidateLayout();
}

// Returns the table that begins with the given row. That is the new one if the tail moved out, or
// this one if the head moved into a new table in front. Row 0 needs no split, and null means that
// none was possible.
ScrObjTable* ScrObjTable::SplitTable(uint32_t row) {
    const uint32_t n = RowCount();
    if (row >= n || !owner || !owner->List()) return nullptr;
    if (row == 0) return this;
    DocObjOwner* list = owner->List();
    const int at = list->IndexOf(AsDocObject());
    if (at < 0) return nullptr;
    // The shorter half moves. It is copied before anything is recorded or
    // changed: an object without a copy fails the split here.
    const bool tail = row > n / 2;
    const uint32_t first = tail ? row : 0, rows = tail ? n - row : row;
    const int firstObject = int(CellObjectIndex(0, first));
    const int objects = (tail ? int(Count()) : int(CellObjectIndex(0, row))) - firstObject;
    std::unique_ptr<DocObject> made(CreateScrObjTable(list));
    auto* half = static_cast<ScrObjTable*>(static_cast<DocObjTable*>(made.get()));
    if (!half) ThrowError(kErrNoMemory);
    half->wordA = wordA;
    CopyRows(first, rows, *half);
    CopyObjects(firstObject, objects, *half, true);

    // Undone by deleting the new table (its insertion is recorded) and the
    // shortened one, and putting the saved table back.
    Viewer* viewer = InViewer();
    EditUndo::RecordObjectsMerged(viewer, this, nullptr);
    // `made` gives up ownership only after this returns, so a throwing insertion still frees the
    // new table.
    InsertBeside(made.get(), tail ? at + 1 : at);
    made.release();
    half->SetOwner(owner);
    // From here the moved objects are removed without records of their own; the record made above
    // already covers them.
    UndoSuspend suspend(viewer ? static_cast<ScrObjOwner*>(viewer) : owner);
    selection.Clear();
    cachedSelection.Free();
    // Deleted at one index over and over, as the rest moves down each time. The selection was
    // cleared before, since it may name cells that leave.
    for (int k = 0; k < objects; k++) DeleteObjects(uint32_t(firstObject), 1u);
    Rows().EraseRows(first, rows);
    half->selection.Clear();
    half->InvalidateLayout();
    InvalidateLayout();
    return tail ? half : this;
}

// ---- The ScreenObj face's edits ----

ScreenObj* ScrObjTable::SplitAt(int position, int* nothingSplit, int, int*) {
    if (nothingSplit) *nothingSplit = 0;
    EnsureLayout(false);
    if (position > int(DocObjTable::PositionCount()) - 1) return nullptr;
    // Positions count from 1, so at 1 or less there is nothing in front to split off.
    if (position <= 1) {
        if (nothingSplit) *nothingSplit = 1;
        return this;
    }
    int at = 0, offset = 0;
    // The object just before the position decides the row, and the cut falls below that row: rows
    // are never cut through. If it is the last row, SplitTable gets a row past the end and returns
    // null.
    if (!ObjectAtOffset(position - 1, &at, &offset, false)) return nullptr;
    TableCellPos cell{0, 0};
    if (!CellOfIndex(at, cell)) return nullptr;
    ScrObjTable* rest = SplitTable(cell.row + 1);
    return rest;
}

int ScrObjTable::MergeNext(int, int*) {
    DocObjOwner* list = owner ? owner->List() : nullptr;
    if (!list) return 0;
    const int at = list->IndexOf(AsDocObject());
    if (at < 0) return 0;
    auto* next = dynamic_cast<ScrObjTable*>(list->ObjectAt(uint32_t(at) + 1));
    if (!next) return 0;
    try {
        CheckArraySize(Count() + next->Count(), sizeof(DocObject*));
        CheckArraySize(RowCount() + next->RowCount(), sizeof(TableRow*));
    } catch (const Error& e) {
        // Joined tables too large for the arrays are reported as not joined, with 0; other errors
        // go on to the caller.
        if (e.Code() == kErrArray64K) return 0;
        throw;
    }
    // Every object of the following table must copy: tried on a scratch
    // table first, so that one without a copy fails the join before
    // anything is recorded or changed.
    next->EnsureLayout(false);
    {
        std::unique_ptr<DocObject> scratch(CreateScrObjTable(list));
        auto* trial = static_cast<ScrObjTable*>(static_cast<DocObjTable*>(scratch.get()));
        if (!trial) ThrowError(kErrNoMemory);
        next->CopyObjects(0, int(next->Count()), *trial, true);
    }
    Viewer* viewer = InViewer();
    EditUndo::RecordObjectReplaced(viewer, this, next, nullptr);
    UndoSuspend suspend(viewer ? static_cast<ScrObjOwner*>(viewer) : owner);
    // The seam is this table's position count before the join, so it must be read before the rows
    // and objects arrive.
    const int seam = int(DocObjTable::PositionCount());
    const uint32_t rowsBefore = RowCount(), objectsBefore = Count();
    try {
        next->CopyRows(0, next->RowCount(), *this);
        next->CopyObjects(0, int(next->Count()), *this, true);
    } catch (...) {
        // Nothing of either table changes.
        if (Count() > objectsBefore) DocObjOwner::DeleteObjects(objectsBefore, Count() - objectsBefore);
        if (RowCount() > rowsBefore) Rows().EraseRows(rowsBefore, RowCount() - rowsBefore);
        InvalidateLayout();
        throw;
    }
    // The next table is removed only once its content has been copied, and `next` must not be used
    // after this.
    RemoveBeside(at + 1);
    InvalidateLayout();
    return seam;
}

int ScrObjTable::DeleteSelectedPart(int, int) {
    EnsureLayout(false);
    UpdateCellSelection();
    Viewer* viewer = InViewer();
    if (selection.Mode() == TableSelection::kText) {
        if (SelectionIsEmpty()) return 1;
        EditUndo::RecordTableRows(viewer, this);
        TableCellPos cell{0, 0};
        // The row height and cell width are kept to compare after the deletion. If both are
        // unchanged, repainting the cell is enough; otherwise the owner lays the table out again.
        const bool known = CellOfIndex(selection.Ranges()[0].startObject, cell);
        const int height = known ? Row(cell.row).height : -1;
        const int width = known ? Cell(cell.row, cell.column)->width : -1;
        DeleteTextInCell(2);
        InvalidateLayout();
        EnsureLayout(false);
        if (known && cell.row < RowCount() && cell.column < CellCount(cell.row) && Row(cell.row).height == height &&
            Cell(cell.row, cell.column)->width == width)
            RepaintCell(cell.row, cell.column);
        else if (owner)
            owner->RelayoutObject(this);
        return 1;
    }
    // Whole rows are turned into a block, so both kinds of selection are deleted by the same path.
    if (selection.Mode() == TableSelection::kRows) selection.ToBlock();
    if (selection.Mode() == TableSelection::kBlock) {
        EditUndo::RecordObjectChanged(viewer, this, nullptr);
        UndoSuspend suspend(viewer ? static_cast<ScrObjOwner*>(viewer) : owner);
        TableBlock b;
        // A copy, because DeleteBlock changes the selection while it still reads the block.
        b.CopyBlock(selection.Block());
        if (!b.IsEmpty()) DeleteBlock(b);
        if (owner) owner->RelayoutObject(this);
    }
    return 1;
}

int ScrObjTable::DeleteSelection(int flags) {
    DeleteTextInCell(flags);
    return 0;
}

// Deletes the first text range, whose ends are taken to lie in one cell. It keeps the cell's
// object count in step and leaves at least one object in the cell. One object and several are
// handled apart, and the result is 0 either way.
int ScrObjTable::DeleteTextInCell(int) {
    EnsureLayout(false);
    if (selection.Mode() != TableSelection::kText || !selection.Ranges().Count()) return 0;
    SelectionEl range = selection.Ranges()[0];
    int s = range.startObject, so = int(range.startOffset), e = range.endObject, eo = int(range.endOffset);
    // A selection made backwards is turned round, so that s and so come first from here on.
    if (s > e || (s == e && so > eo)) {
        std::swap(s, e);
        std::swap(so, eo);
    }
    TableCellPos h{0, 0};
    if (!CellOfIndex(s, h)) return 0;
    // These are asked anew at each use, because objects and counts change between the steps.
    auto firstOf = [&] { return int(CellObjectIndex(h.column, h.row)); };
    auto countOf = [&] { return int(Cell(h.row, h.column)->objects); };
    auto lose = [&] { Cell(h.row, h.column)->objects = uint16_t(std::max(0, countOf() - 1)); };
    auto removeAt = [&](int i) {
        DeleteObjects(uint32_t(i), 1u);
        lose();
        InvalidateLayout();
    };
    auto refill = [&] {
        if (!countOf()) InsertEmptyText(firstOf(), true, true, &h);
    };
    auto caretAt = [&](int i, int t) {
        SetCurrent(i);
        if (ScreenObj* o = Face(uint32_t(i))) o->SetCaret(t, 1);
    };
    auto endOf = [&](int i) { return int(DocObjOwner::ObjectAt(uint32_t(i))->PositionCount()); };

    if (s == e) {
        ScreenObj* o = Face(uint32_t(s));
        if (!o) return 0;
        // Pictures and headers are never cut; a selection inside one removes all of it.
        bool whole = dynamic_cast<ScrObjPict*>(o) || o->AsDocObject()->TypeCode() == kDocObjHeader;
        if (!whole) {
            const int done = o->DeleteSelectedPart(so, eo);
            // The object deleted the part itself and still has lines, so only the caret has to be
            // placed. If no lines are left, the object is removed whole below.
            if (done && o->LineCount()) {
                caretAt(s, std::min(so, endOf(s)));
                ClearCellSelection();
                return 0;
            }
            if (done) {
                whole = true;
            } else {
                // The object cannot delete inside itself: the piece goes.
                if (eo < endOf(s)) InsertIntoCell(o, h, eo, nullptr, 0, nullptr);
                int atStart = 0;
                ScreenObj* piece = so > 1 ? InsertIntoCell(o, h, so, &atStart, 0, nullptr) : o;
                if (!piece) piece = o;
                const bool cut = piece != o;
                int k = IndexOf(piece);
                removeAt(k);
                refill();
                k = std::min(k, int(Count()));
                const int f = firstOf();
                if (k - 1 >= f) {
                    ScreenObj* before = Face(uint32_t(k - 1));
                    SetCurrent(k - 1);
                    int p = endOf(k - 1);
                    // The front part and what follows are joined again only if a cut was made and
                    // the follower is still in this cell.
                    if (cut && k < f + countOf()) {
                        const int seam = DeleteFromCell(before, h, 2, nullptr);
                        if (seam > 0) p = seam;
                    }
                    before->SetCaret(p, 1);
                } else {
                    caretAt(k == 0 ? 0 : f, 1);
                }
                ClearCellSelection();
                return 0;
            }
        }
        // The object goes whole.
        SetCurrent(-1);
        removeAt(s);
        // The caret goes to the new empty text if the cell ran empty, else to the start of the
        // object that moved up, else to the end of the one before.
        int target = -1, t = 1;
        if (!countOf()) {
            InsertEmptyText(firstOf(), false, true, &h);
            target = firstOf();
        } else if (s < firstOf() + countOf()) {
            target = s;
        } else {
            target = s - 1;
            t = endOf(target);
        }
        caretAt(target, t);
        ClearCellSelection();
        return 0;
    }

    // Across several objects of one cell.
    int start = s;
    bool join = false;
    if (so > 1) {
        int nothing = 0;
        ScreenObj* piece = InsertIntoCell(Face(uint32_t(s)), h, so, &nothing, 0, nullptr);
        if (piece && !nothing) {
            // The split puts one more object in front of the end. With s = 4, e = 6 and so = 3,
            // the tail becomes object 5 and e becomes 7. The loop then removes two objects, and
            // the last selected one stands at 5.
            e++;
            start = s + 1;
            join = true;
        }
    }
    InvalidateLayout();
    for (int i = start; i < e; i++) removeAt(start);
    const int n = start;
    if (n < firstOf() + countOf()) {
        // The last object goes whole if the selection reaches its end. Otherwise its front part is
        // split off and removed; with an end offset of 1 or less nothing of it is selected.
        if (eo >= endOf(n)) {
            removeAt(n);
        } else if (eo > 1) {
            int nothing = 0;
            ScreenObj* rest = InsertIntoCell(Face(uint32_t(n)), h, eo, &nothing, 0, nullptr);
            if (rest && !nothing) removeAt(n);
        }
    }
    refill();
    const int f = firstOf();
    // Nothing of the cell is left before the deleted part, so the caret goes to the start of the
    // cell's first object.
    if (n == 0 || n - 1 < f) {
        caretAt(f, 1);
        StartSelection(1, 1, Face(uint32_t(f)), 0);
    } else {
        ScreenObj* o = Face(uint32_t(n - 1));
        SetCurrent(n - 1);
        int p = endOf(n - 1);
        // Only a start object that was cut is joined with what follows; one selected from its
        // beginning has been removed.
        if (join && n < f + countOf()) {
            const int seam = DeleteFromCell(o, h, 2, nullptr);
            if (seam > 0) p = seam;
        }
        o->SetCaret(p, 1);
        StartSelection(p, p, o, 0);
    }
    return 0;
}

void ScrObjTable::StoreToFields(TavrixFields* fields) {
    for (uint32_t i = 0; i < Count(); i++)
        if (ScreenObj* o = Face(i)) o->StoreToFields(fields);
}

int ScrObjTable::WriteText(Stream& stream, int from, int to, int flags) {
    int a = 0, oa = 0, b = 0, ob = 0;
    ScreenObj* o = ObjectAtOffset(from, &a, &oa, false);
    if (!dynamic_cast<ScrObjText*>(o)) return 0;
    // Only one text object is written: if `to` lies in another object or is not found, the output
    // ends at the end of the first.
    if (!ObjectAtOffset(to, &b, &ob, false) || b != a) ob = int(DocObjOwner::ObjectAt(uint32_t(a))->PositionCount());
    return o->WriteText(stream, oa, ob, flags);
}

// ---- Undo ----

int ScrObjTable::PlaceUndoRecord(UndoRecord* r) {
    // path[6] holds the depth, and each level before it is an object index in two bytes, low byte
    // first. At depth 2 the index is in bytes 2 and 3; 0x2C and 0x01 give 300.
    const int depth = r->path[6];
    if (depth < 1 || depth > int(ObjectPath::kDepth)) return 0;
    const int at = r->path[2 * (depth - 1)] | r->path[2 * (depth - 1) + 1] << 8;
    TableCellPos cell{0, 0};
    // The cell set by a running insertion wins over the index, which can be ambiguous at a cell's
    // edge.
    if (placingCell) cell = *placingCell;
    else CellOfObject(at, cell);
    r->value = cell.row;
    r->data = cell.column;
    return 1;
}

int ScrObjTable::UndoApply(UndoRecord* r, Stream*) {
    switch (r->type) {
    case 17: {
        const std::vector<uint8_t>& bytes = EditUndo::ReplayedRows();
        if (bytes.empty()) return 1;
        VirtualText text;
        text.Write(bytes.data(), uint32_t(bytes.size()));
        text.Seek(0);
        TableRows saved;
        saved.Read(text);
        // Rows that no longer fit the objects would send lookups past them.
        uint64_t sum = 0;
        for (TableRow* row : saved)
            for (const TableCell& c : row->cells) sum += c.objects;
        // The saved rows are taken over only if their counts add up to the objects present.
        if (sum == Count()) Rows().Assign(saved);
        InvalidateLayout();
        return 1;
    }
    case 10: case 11: case 12: case 13: {
        const int copies = r->extra[0] | r->extra[1] << 8;
        // What the replay took out of the cell or put back into it.
        const int delta = r->type == 10 ? copies : r->type == 11 ? -1 : copies - 1;
        if (r->value < RowCount() && r->data < CellCount(r->value)) {
            TableCell* c = Cell(r->value, r->data);
            c->objects = uint16_t(std::max(0, int(c->objects) + delta));
        }
        InvalidateLayout();
        return 1;
    }
    case 14: {
        // The table's own placement, else a cell object's record.
        uint8_t path[7] = {};
        EditUndo::PathOf(this, path);
        // The value is applied only if the record's path is this table's own.
        if (std::equal(path, path + 7, r->path)) {
            wordA = uint16_t(r->data);
            SetModified(1);
            if (owner) owner->RelayoutObject(this);
        }
        InvalidateLayout();
        return 1;
    }
    case 8: case 9: case 28: case 30: case 31: InvalidateLayout(); return 1;
    default: return 0;
    }
}
