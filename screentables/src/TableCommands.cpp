// The table's commands and their states: selecting rows, columns and the
// table, inserting rows, columns and cells, dividing and uniting cells, the
// grid and the space between columns, and "Insert table" for the viewer.
//
// A structural command is undone as one step: a copy of the whole table is
// recorded first and the edit itself runs with recording suspended.
#include <algorithm>
#include <memory>

#include "TableDialogs.h"
#include "core/Error.h"
#include "gui/DocWindowServices.h"
#include "gui/MessageLoop.h"
#include "screentables/ScrObjTable.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"
#include "gui/CommandIds.h"

namespace {

// Command tests ids as one numeric range from kCmdInsertRows to kCmdUnionCells, so the values
// behind the structural commands have to stay together. An id that falls inside the range is
// recorded for undo and counts as handled.
enum : int {
    kCmdInsertTable = cmd::kInsertTable,
    kCmdSelectRow = cmd::kSelectRow,
    kCmdSelectColumn = cmd::kSelectColumn,
    kCmdSelectTable = cmd::kSelectTable,
    kCmdInsertRows = cmd::kInsertRows,
    kCmdInsertColumns = cmd::kInsertColumns,
    kCmdInsertCells = cmd::kInsertCells,
    kCmdDivideCells = cmd::kDivideCells,
    kCmdDivideRow = cmd::kDivideColumns,
    kCmdUnionCells = cmd::kUnionCells,
    kCmdGrid = cmd::kGrid,
    kCmdColumnSpace = cmd::kColumnSpacing,
    kCmdInsertHyperlink = cmd::kInsertHyperlink,
    kCmdPutInFolder = cmd::kPutInFolder,
    kCmdSetBookmark = cmd::kSetBookmark,
};

// Marks a row or column that is not set. A handler that leaves its target at this value tells
// Command that there is no cell to end at.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr int kNewColumnWidth = 30;
constexpr int kNewTableMargin = 10;

bool IsNone(const TableCellPos& p) { return p.row == kNone && p.column == kNone; }

// The cells of a block's row, cut to the row's own cells.
void BlockRow(TableBlock& b, ScrObjTable& t, uint32_t row, int* first, int* end) {
    // SetRow moves the cursor inside b, so the block passed in changes. In a row shorter than the
    // block the end can fall below the first cell: cells 3 to 5 asked of a row of 2 give first 3
    // and end 2. Callers therefore test for end <= first.
    b.SetRow(int(row));
    *first = std::max(0, b.cursorFirst);
    *end = std::min(b.cursorEnd, int(t.CellCount(row)));
}

}  // namespace

bool ScrObjTable::EditMode() { return owner && owner->IsEditMode(0); }

// Cells hold only counts over the table's one flat list of objects. The first object's index plus
// the cell's count is thus the place just behind its last object.
ScrObjText* ScrObjTable::AppendEmptyTextToCell(TableCellPos cell) {
    const int at = int(CellObjectIndex(cell.column, cell.row)) + Cell(cell.row, cell.column)->objects;
    return InsertEmptyText(at, false, false, &cell);
}

// Moves a run of objects between cells by way of a temporary table: copied out, deleted here, then
// copied back to the front of the destination cell. Answers true when a moved object took part in
// the window's palette, which the caller then realizes once after all its moves.
bool ScrObjTable::MoveObjectsToCell(int first, int count, TableCellPos from, TableCellPos to) {
    if (count <= 0) return false;
    // Copied whole before anything goes: an object without a copy stops
    // the move with the table as it was.
    std::unique_ptr<DocObject> made(CreateScrObjTable(List()));
    if (!made) ThrowError(kErrNoMemory);
    auto* holder = static_cast<ScrObjTable*>(static_cast<DocObjTable*>(made.get()));
    CopyObjects(first, count, *holder, true);
    // The current index must follow the deletion. With first 4 and count 2, a current object 5 is
    // among those moved and becomes -1, while a current object 7 becomes 5.
    if (ScrObjOwner::current >= first) {
        if (ScrObjOwner::current < first + count) SetCurrent(-1);
        else ScrObjOwner::current -= count;
    }
    // The list closes up after each deletion, so the same index names the next object to go.
    for (int k = 0; k < count; k++) DeleteObjects(uint32_t(first), 1u);
    TableCell* source = Cell(from.row, from.column);
    // Lowered before the destination's index is asked for: that index follows from the counts of
    // the cells in front, and a count still including the moved objects would put it too far on.
    source->objects = uint16_t(std::max(0, int(source->objects) - count));
    const int at = int(CellObjectIndex(to.column, to.row));
    PaletteHandler* palette = WindowPalette();
    bool tookPalette = false;
    for (int i = 0; i < int(holder->Count()); i++) {
        ScreenObj* o = holder->Face(uint32_t(i));
        // The holder's objects are copied again rather than handed over, since they belong to the
        // temporary table and go with it when the function is left.
        DocObject* copy = o ? o->CopyRange(0, kEndPosition, static_cast<DocObjTable*>(this), at + i, 1) : nullptr;
        if (!copy) ThrowError(kErrInternal, at + i);
        ScreenObj* c = ScreenFace(copy);
        if (c) c->SetOwner(this);
        copy->SetModified(1);
        // A moved picture's colours join the window's palette.
        if (c && palette && c->Request(kRequestPalette, reinterpret_cast<intptr_t>(palette), 0)) tookPalette = true;
        // Raised object by object, so the count matches the list even if a later copy throws.
        Cell(to.row, to.column)->objects++;
    }
    InvalidateLayout();
    return tookPalette;
}

// Null when the table is in no viewer or the viewer's owner is not a PaletteHandler.
PaletteHandler* ScrObjTable::WindowPalette() {
    Viewer* viewer = InViewer();
    return viewer ? dynamic_cast<PaletteHandler*>(viewer->owner) : nullptr;
}

// ---- The dispatch ----

int ScrObjTable::Command(int id) {
    // Answers 1 for a command dealt with here and 0 for one nobody took. The handlers write the
    // cell where the caret should end into target, and EndAtCell then does the common finishing
    // work.
    Viewer* viewer = InViewer();
    if (!viewer) return 0;
    // The group closes before the suspension below begins. In the other order the copy of the
    // table would itself fall under the suspended recording.
    if (id >= kCmdInsertRows && id <= kCmdUnionCells) {
        UndoGroup group(viewer, 0);
        EditUndo::RecordObjectChanged(viewer, this, nullptr);
    }
    TableCellPos target{kNone, kNone};
    {
        // Lives only to the end of these braces, also when a handler throws, so recording is on
        // again by the time EndAtCell runs.
        std::unique_ptr<UndoSuspend> quiet;
        if (id >= kCmdInsertRows && id <= kCmdUnionCells) quiet = std::make_unique<UndoSuspend>(viewer);
        switch (id) {
        case kCmdSelectRow:
        case kCmdSelectColumn:
        case kCmdSelectTable: {
            // Without a current object there is no cell to start from, and the command counts as
            // handled without selecting anything.
            if (!ObjectAt(ScrObjOwner::current)) return 1;
            TableCellPos cell;
            CellOfObject(ScrObjOwner::current, cell);
            if (id == kCmdSelectRow) SelectRows(cell.row, 1);
            else if (id == kCmdSelectColumn) SelectColumns(cell.column, 1);
            else SelectAll();
            return 1;
        }
        case kCmdInsertRows: InsertRowsCommand(target); break;
        case kCmdInsertColumns:
            if (InsertColumnsCommand(target)) SetModified(1);
            break;
        case kCmdInsertCells: InsertCellsCommand(target); break;
        case kCmdDivideCells: DivideCellsCommand(target); break;
        case kCmdDivideRow: DivideRowCommand(target); break;
        case kCmdUnionCells: UnionCellsCommand(target); break;
        case kCmdGrid: GridCommand(*viewer); return 1;
        case kCmdColumnSpace: ColumnSpaceCommand(); return 1;
        case kCmdInsertHyperlink:
        // A null state asks LinkCommand to carry the command out; CommandState calls the same
        // function with a state to fill in. PutInFolderCommand follows the same pattern.
        case kCmdSetBookmark: return LinkCommand(id, nullptr);
        case kCmdPutInFolder: return PutInFolderCommand(nullptr);
        default: break;
        }
    }
    if (!IsNone(target)) {
        EndAtCell(target);
        return 1;
    }
    // A structural command that named no cell, for example after a cancelled rows dialog, is still
    // handled and must not go on to the current object.
    if (id >= kCmdInsertRows && id <= kCmdUnionCells) return 1;
    if (EditMode())
        if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) return o->Command(id);
    return 0;
}

// Finishes a structural command: new layout, no selection, and the caret in the first object of
// the target cell. The layout comes first, because placing the caret and computing the final view
// need the changed cells.
void ScrObjTable::EndAtCell(TableCellPos target) {
    SetModified(1);
    InvalidateLayout();
    EnsureLayout(false);
    // The selection's rows and cells were counted before the edit and may now name other cells or
    // none.
    selection.Clear();
    cachedSelection.Free();
    // A target may lie outside the table or its row. Column 5 in a row of 3 cells becomes column
    // 2, and in a table without rows the object index below becomes -1.
    if (target.row >= RowCount()) target.row = RowCount() ? RowCount() - 1 : 0;
    if (RowCount() && target.column >= CellCount(target.row))
        target.column = CellCount(target.row) ? CellCount(target.row) - 1 : 0;
    const int n = RowCount() ? int(CellObjectIndex(target.column, target.row)) : -1;
    // The table has to be its owner's current object before one of its own objects can usefully be
    // current.
    if (owner && owner->current != owner->IndexOf(this)) owner->SetCurrent(owner->IndexOf(this));
    SetCurrent(n);
    if (ScreenObj* o = ObjectAt(n)) o->SetCaret(1, 1);
    ClearCellSelection();
    Relayout();
}

// Answers 1 when the state was decided here and 0 when the id is unknown to the table. Bit 1 of
// state makes the command available, bit 2 shows it as the setting in force.
int ScrObjTable::CommandState(int id, int* state) {
    try {
        const bool edit = EditMode();
        switch (id) {
        case kCmdSelectRow: case kCmdSelectColumn: case kCmdSelectTable: case kCmdInsertRows:
        case kCmdInsertColumns: case kCmdInsertCells: case kCmdDivideCells: case kCmdDivideRow:
        case kCmdColumnSpace:
            if (!edit) return 0;
            if (ObjectAt(ScrObjOwner::current)) *state |= 1;
            return 1;
        case kCmdUnionCells: {
            if (!edit) return 0;
            if (!ObjectAt(ScrObjOwner::current)) return 1;
            // Uniting is offered as soon as one row has two covered cells. Rows covering fewer do
            // not prevent it, as UnionCellsCommand passes over them.
            UpdateCellSelection();
            TableBlock& b = selection.Block();
            if (b.IsEmpty()) return 1;
            for (int r = b.FirstRow(); r < b.EndRow() && uint32_t(r) < RowCount(); r++) {
                int a = 0, e = 0;
                BlockRow(b, *this, uint32_t(r), &a, &e);
                if (e - a >= 2) {
                    *state |= 1;
                    break;
                }
            }
            return 1;
        }
        case kCmdGrid:
            if (!edit) return 0;
            *state |= 1;
            return 1;
        case kCmdInsertHyperlink:
        case kCmdSetBookmark: return LinkCommand(id, state);
        case kCmdPutInFolder: return PutInFolderCommand(state);
        default: break;
        }
        if (id >= kCmdAlignLeft && id <= kCmdTitle) {
            // With nothing or everything selected these commands concern the table's own
            // placement. With a part selected, further down, they are merely available and show no
            // setting.
            if (SelectionIsEmptyOrWhole()) {
                if (id == kCmdTitle) return 1;
                *state |= 1;
                // The low two bits of wordA hold the placement: 1 for left, also shown for
                // justify, 2 for right and 3 for centre. Unformatted needs the whole word to be 0,
                // not just these bits.
                const int placement = wordA & 3;
                if (((id == kCmdAlignLeft || id == kCmdJustify) && placement == 1) ||
                    (id == kCmdAlignRight && placement == 2) || (id == kCmdAlignCentre && placement == 3) ||
                    (id == kCmdUnformatted && wordA == 0))
                    *state |= 2;
                return 1;
            }
            if (!SelectionIsEmpty()) *state |= 1;
            return 1;
        }
        if (edit)
            if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) return o->CommandState(id, state);
        return 0;
    } catch (const Error&) {
        // States are asked on idle: a question never fails.
        *state &= ~1;
        return 1;
    }
}

// ---- Inserting rows, columns and cells ----

// Whole rows selected: the block's rows when every row of it is covered
// from its first to its last cell.
bool ScrObjTable::SelectedRows(uint32_t* first, uint32_t* last) {
    // Brings the selection up to date before its mode is read. Rows and whole-table modes are
    // taken as they are; a block has to pass the check of each row below.
    UpdateCellSelection();
    const int mode = selection.Mode();
    if (mode != TableSelection::kRows && mode != TableSelection::kBlock && mode != TableSelection::kWhole) return false;
    TableBlock& b = selection.Block();
    if (b.IsEmpty() || !RowCount()) return false;
    if (mode == TableSelection::kBlock)
        for (int r = b.FirstRow(); r < b.EndRow() && uint32_t(r) < RowCount(); r++) {
            int a = 0, e = 0;
            BlockRow(b, *this, uint32_t(r), &a, &e);
            if (a != 0 || e != int(CellCount(uint32_t(r)))) return false;
        }
    *first = uint32_t(b.FirstRow());
    *last = std::min(uint32_t(b.EndRow() - 1), RowCount() - 1);
    // EndRow is exclusive, so rows 2 to 4 have EndRow 5 and give last 4. A block lying wholly
    // behind the last row ends with first above last and is refused.
    return *first <= *last;
}

// Offers as many new rows as are selected, or one. The target stays unset when the dialog is
// cancelled, which tells Command that nothing changed.
void ScrObjTable::InsertRowsCommand(TableCellPos& target) {
    uint32_t first = kNone, last = kNone;
    int count = 1;
    if (SelectedRows(&first, &last)) {
        count = int(last - first + 1);
    } else {
        last = kNone;
        if (ObjectAt(ScrObjOwner::current)) {
            TableCellPos cell;
            CellOfObject(ScrObjOwner::current, cell);
            first = cell.row;
        }
    }
    InsRowsDlg dialog(count);
    dialog.Execute();
    if (!dialog.confirmed || dialog.count <= 0 || !RowCount()) return;
    BusyCursor busy;
    // Without selected rows the current object's row serves as both ends, and row 0 when there is
    // no current object.
    if (first == kNone) first = 0;
    if (last == kNone) last = first;
    const bool before = dialog.placement == 3;
    // New rows go before the first selected row or behind the last. With rows 2 to 4 selected,
    // placement 3 anchors at row 2 and any other placement at row 4.
    const uint32_t anchor = std::min(before ? first : last, RowCount() - 1);
    InsertRows(int(anchor), uint32_t(dialog.count), before, false);
    SetModified(1);
    target = TableCellPos{anchor, 0};
}

// Inserts the same number of cells into each row at one column position and answers 1 if it did, 0
// if the dialog was cancelled. The column comes from the current cell unless the block covers all
// rows.
int ScrObjTable::InsertColumnsCommand(TableCellPos& target) {
    UpdateCellSelection();
    TableBlock& b = selection.Block();
    const uint32_t covered = b.IsEmpty() ? 0 : uint32_t(std::max(0, b.RowCount()));
    int count = 1;
    uint32_t base = kNone;
    if (covered < RowCount()) {
        if (ObjectAt(ScrObjOwner::current)) {
            TableCellPos cell;
            CellOfObject(ScrObjOwner::current, cell);
            base = cell.column;
            target = cell;
        }
    } else {
        // Every row covered: the block's columns, the new ones beside its
        // first column.
        count = std::max(0, b.endCell - b.firstCell);
        base = uint32_t(std::max(0, b.firstCell));
    }
    InsColsDlg dialog(count);
    dialog.Execute();
    if (!dialog.confirmed || dialog.count <= 0) return 0;
    BusyCursor busy;
    if (base == kNone) base = 0;
    // Placement 0 puts the new columns behind the base column, any other value in front of it.
    const uint32_t position = dialog.placement == 0 ? base + 1 : base;
    const uint32_t n = uint32_t(dialog.count);
    for (uint32_t r = 0; r < RowCount(); r++) {
        const uint32_t cells = CellCount(r);
        uint32_t at = position;
        // Rows may be shorter than the position. For position 4 in a row of 3 cells, placement 1
        // inserts at 2, in front of the last cell, and other placements insert at 3, behind it.
        if (at > cells) at = dialog.placement == 1 ? (cells ? cells - 1 : 0) : cells;
        // Reached with no target only when the block covered all rows. The position may lie past
        // this row's end; EndAtCell cuts it back.
        if (IsNone(target)) target = TableCellPos{r, position};
        // Read before the insertion shifts the cells. A row shorter than the base column lends the
        // borders of its last cell, an empty row lends none.
        const uint8_t borders = cells ? Cell(r, std::min(base, cells - 1))->borders : uint8_t(0);
        InsertCells(r, at, n);
        for (uint32_t k = at; k < at + n && k < CellCount(r); k++) {
            Cell(r, k)->width = kNewColumnWidth;
            Cell(r, k)->borders = borders;
        }
    }
    InvalidateLayout();
    return 1;
}

// Choice 1 makes room within the rows, 3 pushes contents down, and 4 and 5 go on to the commands
// for whole rows and columns, which ask with dialogs of their own.
void ScrObjTable::InsertCellsCommand(TableCellPos& target) {
    if (!ObjectAt(ScrObjOwner::current)) return;
    InsCellsDlg dialog;
    dialog.Execute();
    if (!dialog.confirmed) return;
    TableCellPos cell;
    CellOfObject(ScrObjOwner::current, cell);
    target = cell;
    UpdateCellSelection();
    TableBlock block;
    // A copy is walked below, so that SetRow moves the copy's cursor and leaves the selection's
    // alone.
    block.CopyBlock(selection.Block());
    block.table = this;
    switch (dialog.choice) {
    case 1: {
        BusyCursor busy;
        if (block.IsEmpty()) {
            InsertCells(cell.row, cell.column, 1);
            // The old cell now stands one to the right. The new one takes its width and borders
            // but keeps its own object count, which must go on matching the list.
            if (cell.column + 1 < CellCount(cell.row)) {
                *Cell(cell.row, cell.column) = TableCell{Cell(cell.row, cell.column + 1)->width,
                                                         Cell(cell.row, cell.column)->objects,
                                                         Cell(cell.row, cell.column + 1)->borders};
            }
            break;
        }
        bool firstRow = true;
        for (int r = block.FirstRow(); r < block.EndRow() && uint32_t(r) < RowCount(); r++) {
            int a = 0, e = 0;
            BlockRow(block, *this, uint32_t(r), &a, &e);
            if (e <= a) continue;
            const uint32_t n = uint32_t(e - a);
            InsertCells(uint32_t(r), uint32_t(a), n);
            // The covered cells have moved right by n and serve as models. With cells 1 and 2
            // covered, n is 2, and the new cells 1 and 2 take after cells 3 and 4.
            for (uint32_t i = 0; i < n; i++) {
                TableCell* made = Cell(uint32_t(r), uint32_t(a) + i);
                const TableCell* moved = Cell(uint32_t(r), uint32_t(a) + i + n);
                made->width = moved->width;
                made->borders = moved->borders;
            }
            if (firstRow) target = TableCellPos{uint32_t(r), uint32_t(a)};
            firstRow = false;
        }
        break;
    }
    case 3: ShiftCellsDown(block, cell); break;
    case 4: {
        // InsertRowsCommand reads the selection afresh through SelectedRows, so a partial block is
        // widened to rows before the call.
        if (selection.Mode() != TableSelection::kNone) selection.ToRows();
        InsertRowsCommand(target);
        break;
    }
    case 5: InsertColumnsCommand(target); break;
    default: break;
    }
    SetModified(1);
}

// Adds as many rows at the table's end as the block has, then moves the contents of the block's
// columns down by that number. Without a block the current cell alone counts as one.
void ScrObjTable::ShiftCellsDown(const TableBlock& selected, TableCellPos cell) {
    BusyCursor busy;
    struct Quiet {
        int& flag;
        // The destructor clears the flag on every way out, an error from a move included.
        explicit Quiet(int& f) : flag(f) { flag = 1; }
        ~Quiet() { flag = 0; }
    } quiet(repaintSuppressed);
    TableBlock b;
    b.CopyBlock(selected);
    b.table = this;
    if (b.IsEmpty()) {
        b.firstRow = int(cell.row);
        b.endRow = int(cell.row) + 1;
        b.firstCell = int(cell.column);
        b.endCell = int(cell.column) + 1;
    }
    const uint32_t n = uint32_t(b.RowCount());
    int a = 0, e = 0;
    // The cell range of the block's first row is used for all rows below it, so the contents stay
    // in their columns.
    BlockRow(b, *this, uint32_t(b.FirstRow()), &a, &e);
    if (!n || e <= a) return;
    const uint32_t lastRow = RowCount() - 1;
    InsertRows(int(lastRow), n, false, true);
    bool tookPalette = false;
    // Goes from the bottom up, so a row's contents have left before others arrive. In a table of 5
    // rows with rows 1 and 2 selected, 4 goes to 6, 3 to 5, 2 to 4 and 1 to 3.
    for (int r = int(lastRow); r >= b.FirstRow(); r--) {
        const uint32_t to = uint32_t(r) + n;
        // A shorter destination row gets empty cells at its front.
        while (CellCount(to) < uint32_t(e)) Row(to).InsertCells(0, 1);
        for (int k = a; k < e && uint32_t(k) < CellCount(uint32_t(r)); k++) {
            // Asked anew for each cell, since the move before it changed the counts in the list.
            const int first = int(CellObjectIndex(uint32_t(k), uint32_t(r)));
            tookPalette |= MoveObjectsToCell(first, Cell(uint32_t(r), uint32_t(k))->objects,
                                             TableCellPos{uint32_t(r), uint32_t(k)}, TableCellPos{to, uint32_t(k)});
        }
    }
    InvalidateLayout();
    // tookPalette can be true only if a palette was found during a move, which is why the pointer
    // is used without a test.
    if (tookPalette) WindowPalette()->Realize();
}

// ---- Dividing and uniting ----

void ScrObjTable::DivideCellsCommand(TableCellPos& target) {
    // With no block the current cell is divided at the caret; with one, each covered cell is
    // divided in two by DivideCell.
    BusyCursor busy;
    ScreenObj* o = ObjectAt(ScrObjOwner::current);
    if (!o) return;
    UpdateCellSelection();
    TableBlock b;
    b.CopyBlock(selection.Block());
    b.table = this;
    if (b.IsEmpty()) {
        const int at = ScrObjOwner::current;
        TableCellPos cell;
        CellOfObject(at, cell);
        const uint32_t r = cell.row, c = cell.column;
        if (c + 1 > CellCount(r)) ThrowError(kErrInternal, int32_t(c));
        const uint16_t oldWidth = Cell(r, c)->width;
        const uint8_t borders = Cell(r, c)->borders;
        const int caret = o->CaretPosition();
        // A caret inside the object splits it first, so that the part behind the caret can go to
        // the new cell. The object count is read after this, not before.
        if (caret < o->PositionCount()) InsertIntoCell(o, cell, caret, nullptr, 0, nullptr);
        Row(r).InsertCells(c + 1, 1);
        // Counts the objects behind the current one. If the cell starts at object 10, holds 3 and
        // the current is 11, k is 10 + 3 - 11 - 1 = 1: the left cell keeps 2. No object moves in
        // the list, only the counts are shared out.
        const int k = int(CellObjectIndex(c, r)) + Cell(r, c)->objects - at - 1;
        Cell(r, c + 1)->objects = uint16_t(k);
        Cell(r, c)->objects = uint16_t(Cell(r, c)->objects - k);
        Cell(r, c + 1)->borders = borders;
        // The caret stood at the end of the cell's last object, so the new cell would otherwise
        // hold no object.
        if (k == 0) AppendEmptyTextToCell(TableCellPos{r, c + 1});
        InvalidateLayout();
        // Both halves are asked for with the same width; an old width of 101 gives 50 for each.
        const int w = oldWidth >> 1;
        Cell(r, c)->width = 0;
        Cell(r, c + 1)->width = 0;
        AdjustCellWidth(r, c, w);
        AdjustCellWidth(r, c + 1, w);
        target = cell;
        return;
    }
    bool firstDivided = true;
    for (int r = b.FirstRow(); r < b.EndRow() && uint32_t(r) < RowCount(); r++) {
        int a = 0, e = 0;
        BlockRow(b, *this, uint32_t(r), &a, &e);
        int last = -1;
        for (int k = a; k < e; k++) {
            // Each division shifts the cells behind it by one, so the next original cell lies two
            // after the last divided one. Covered cells 1 and 2 are divided at indexes 1 and 3.
            const int index = last < 0 ? k : last + 2;
            DivideCell(uint32_t(r), uint32_t(index), 2);
            if (firstDivided) target = TableCellPos{uint32_t(r), uint32_t(index)};
            firstDivided = false;
            last = index;
        }
    }
}

// Cuts the whole row at the height of the caret: in each cell, what lies below that height moves
// to a new row underneath.
void ScrObjTable::DivideRowCommand(TableCellPos& target) {
    BusyCursor busy;
    const int at = ScrObjOwner::current;
    ScreenObj* o = ObjectAt(at);
    if (!o) return;
    EnsureLayout(false);
    TableCellPos cell;
    CellOfObject(at, cell);
    const uint32_t r = cell.row;
    // The height is measured from the top of the cell: the caret's place in its own object plus
    // the full heights of the objects before it.
    int y = o->YOfPosition(o->CaretPosition(), 0, 0);
    for (int i = int(CellObjectIndex(cell.column, r)); i < at; i++)
        if (ScreenObj* before = Face(uint32_t(i))) y += before->LinesHeight(0, -1, -1, nullptr, 1);
    InsertRows(int(r), 1, false, false);
    bool tookPalette = false;
    for (uint32_t k = 0; k < CellCount(r); k++) {
        const int first = int(CellObjectIndex(k, r));
        const int n = Cell(r, k)->objects;
        // Looks for the object the cut runs through. With y 50 and heights 20, 25 and 30, rem
        // falls to 30 and then 5, so the third object is split 5 below its top. A cut exactly
        // between two objects picks the lower one.
        int rem = y, split = -1;
        for (int j = 0; j < n; j++) {
            ScreenObj* p = Face(uint32_t(first + j));
            const int h = p ? p->LinesHeight(0, -1, -1, nullptr, 1) : 0;
            if (h > rem) {
                split = j;
                break;
            }
            rem -= h;
        }
        // The cell ends above the cut, so all its contents stay in the upper row.
        if (split < 0) continue;
        ScreenObj* p = Face(uint32_t(first + split));
        const int position = p->PositionAt(0, rem, 0, 0);
        // Objects from this index on go down. If the position is at the object's end it stays
        // whole above; if the split reports nothing, the object itself goes down whole.
        int from = split + 1;
        if (position < p->PositionCount()) {
            int nothing = 0;
            InsertIntoCell(p, TableCellPos{r, k}, position, &nothing, 0, nullptr);
            if (nothing) from = split;
        }
        // Taken after the split, which can add an object to the cell.
        const int moving = Cell(r, k)->objects - from;
        tookPalette |= MoveObjectsToCell(first + from, moving, TableCellPos{r, k}, TableCellPos{r + 1, k});
        // Neither half may be left without an object for the caret to stand in.
        if (!Cell(r, k)->objects) AppendEmptyTextToCell(TableCellPos{r, k});
        if (!Cell(r + 1, k)->objects) AppendEmptyTextToCell(TableCellPos{r + 1, k});
    }
    InvalidateLayout();
    if (tookPalette) WindowPalette()->Realize();
    target = TableCellPos{r + 1, 0};
}

// Unites the covered cells within each row, never across rows. Objects stay where they are in the
// list, and the first cell simply takes over its neighbours' counts.
void ScrObjTable::UnionCellsCommand(TableCellPos& target) {
    BusyCursor busy;
    UpdateCellSelection();
    TableBlock b;
    b.CopyBlock(selection.Block());
    b.table = this;
    if (b.IsEmpty()) return;
    bool first = true;
    for (int r = b.FirstRow(); r < b.EndRow() && uint32_t(r) < RowCount(); r++) {
        int a = 0, e = 0;
        BlockRow(b, *this, uint32_t(r), &a, &e);
        if (e - a < 2) continue;
        const uint32_t row = uint32_t(r), c = uint32_t(a);
        for (int k = a + 1; k < e; k++) {
            // The neighbour is at c + 1 on every pass, because Remove closes the row up. Widths
            // 40, 50 and 60 grow to 90 and then 150, with a ceiling of 0xFFFF.
            if (c + 1 >= CellCount(row)) ThrowError(kErrInternal, k);
            TableCell* into = Cell(row, c);
            const TableCell* gone = Cell(row, c + 1);
            into->objects = uint16_t(into->objects + gone->objects);
            into->width = uint16_t(std::min(0xFFFF, into->width + gone->width));
            Row(row).cells.Remove(c + 1, 1);
        }
        InvalidateLayout();
        AdjustCellWidth(row, c, 0);
        if (first) target = TableCellPos{row, c};
        first = false;
    }
}

// ---- Borders and gaps ----

void ScrObjTable::GridCommand(Viewer& viewer) {
    if (!ObjectAt(ScrObjOwner::current)) return;
    BusyCursor busy;
    // Both flags start set and are disproved by the cells: a missing side clears kSetAll, any side
    // present clears kClearAll. Borders of 0x05 clear both, and the loops then stop early.
    int flags = TableGridsDlg::kSetAll | TableGridsDlg::kClearAll;
    for (uint32_t r = 0; r < RowCount() && (flags & 0x30); r++)
        for (uint32_t k = 0; k < CellCount(r) && (flags & 0x30); k++) {
            const int bits = Cell(r, k)->borders & 0x0F;
            if (bits != 0x0F) flags &= ~TableGridsDlg::kSetAll;
            if (bits) flags &= ~TableGridsDlg::kClearAll;
        }
    TableCellPos cell;
    CellOfObject(ScrObjOwner::current, cell);
    UpdateCellSelection();
    TableBlock b;
    b.CopyBlock(selection.Block());
    b.table = this;
    // The sides shown at the start come from the current cell; for a block, whose cells may
    // differ, none are filled in.
    if (b.IsEmpty()) flags |= CellBorders(cell.row, cell.column, true) & 0x0F;
    TableGridsDlg dialog(flags, ScrObjOwner::current);
    dialog.Execute();
    if (!dialog.confirmed) return;
    {
        // Recorded once the dialog is confirmed and before the first border changes.
        UndoGroup group(&viewer, 0);
        EditUndo::RecordTableRows(&viewer, this);
    }
    flags = dialog.flags;
    // Set all goes before clear all, and both apply to the whole table whatever is selected. Only
    // without them do the four side bits reach the block or the current cell.
    if (flags & TableGridsDlg::kSetAll) {
        SetAllBorders();
    } else if (flags & TableGridsDlg::kClearAll) {
        for (uint32_t r = 0; r < RowCount(); r++)
            for (uint32_t k = 0; k < CellCount(r); k++) Cell(r, k)->borders = 0;
    } else if (b.IsEmpty()) {
        SetCellBorders(cell.row, cell.column, flags & 0x0F);
    } else {
        for (int r = b.FirstRow(); r < b.EndRow() && uint32_t(r) < RowCount(); r++) {
            int a = 0, e = 0;
            BlockRow(b, *this, uint32_t(r), &a, &e);
            for (int k = a; k < e; k++) SetCellBorders(uint32_t(r), uint32_t(k), flags & 0x0F);
        }
    }
    SetModified(1);
    Relayout();
}

void ScrObjTable::ColumnSpaceCommand() {
    if (!ObjectAt(ScrObjOwner::current)) return;
    BusyCursor busy;
    TableCellPos cell;
    CellOfObject(ScrObjOwner::current, cell);
    UpdateCellSelection();
    TableBlock& b = selection.Block();
    // Half-open range of rows: the current row alone, or the block's rows cut to the table.
    uint32_t first = cell.row, end = cell.row + 1;
    if (!b.IsEmpty()) {
        first = uint32_t(b.FirstRow());
        end = std::min(uint32_t(b.EndRow()), RowCount());
    }
    if (first >= RowCount()) return;
    // A row stores half the space between its columns, so the value is doubled for the dialog and
    // halved again afterwards. An entered 15 is kept as 7 and next shown as 14. The first row
    // speaks for all selected ones.
    RowGapsDlg dialog(2 * Row(first).gap);
    dialog.Execute();
    if (!dialog.confirmed) return;
    for (uint32_t r = first; r < end; r++) {
        Row(r).gap = uint16_t(dialog.value / 2);
        // Cell widths are adjusted again because they were settled under the old gap.
        for (uint32_t k = 0; k < CellCount(r); k++) AdjustCellWidth(r, k, 0);
    }
    InvalidateLayout();
    SetModified(1);
    Relayout();
}

// ---- Insert table ----

void ScrObjTable::InsertNewTable(Viewer& viewer) {
    InsTableDlg dialog;
    dialog.Execute();
    if (!dialog.confirmed) return;
    InsertTableAtCaret(viewer, dialog.columns, dialog.rows, dialog.width, dialog.gapValue, dialog.grid);
}

// Builds the table in a temporary field and copies it into the viewer's text at the caret.
// Non-positive columns, rows or width are refused silently.
void ScrObjTable::InsertTableAtCaret(Viewer& viewer, int columns, int rows, int width, int gapValue, int grid) {
    if (columns <= 0 || rows <= 0 || width <= 0) return;
    SDocTextField* target = viewer.Field();
    if (!target) return;
    // Built whole aside first: a failure leaves the viewer's text as it was.
    std::unique_ptr<SDocTextField> temporary;
    ScrObjTable* table = nullptr;
    {
        BusyCursor busy;
        // Declared outside the braces, because it owns the table until the copy has been made.
        temporary = std::make_unique<SDocTextField>(target->FieldNumber());
        DocObject* made = temporary->CreateObject(kDocObjTable);
        table = made ? dynamic_cast<ScrObjTable*>(made) : nullptr;
        if (!table) {
            delete made;
            ThrowError(kErrInternal, kDocObjTable);
        }
        temporary->InsertObject(made, -1);
        for (int r = 0; r < rows; r++) {
            auto row = std::make_unique<TableRow>();
            row->InsertCells(0, uint32_t(columns));
            row->leftIndent = kNewTableMargin;
            row->gap = uint16_t(gapValue / 2);
            // Each cell announces one object, and the next loop appends exactly one text per cell
            // in the same order, so counts and list agree.
            for (int c = 0; c < columns; c++) row->cells[uint32_t(c)] = TableCell{uint16_t(width), 1, 0};
            for (int c = 0; c < columns; c++) {
                auto* text = new ScrObjText(static_cast<DocObjTable*>(table), int32_t(table->Count()));
                // The guard frees the text if the insertion throws; after it the table is the
                // owner, hence the release.
                std::unique_ptr<DocObject> guard(static_cast<DocObjText*>(text));
                table->DocObjOwner::InsertObject(guard.get(), -1);
                guard.release();
                static_cast<ScreenText*>(text)->SetOwner(table);
            }
            table->Rows().InsertRow(row.release(), -1);
        }
        for (uint32_t i = 0; i < table->Count(); i++)
            if (auto* text = dynamic_cast<ScrObjText*>(table->DocObjOwner::ObjectAt(i))) {
                StringsUser& c = text->Text();
                c.Seek(c.Length());
                c.Write("  ", 2);
            }
        if (grid) table->SetAllBorders();
        table->InvalidateLayout();
    }
    // Covers both the split of the current object and the insertion, so they are undone together.
    UndoGroup group(&viewer, 0);
    // Where the table goes: at the end of the text without a current object, behind the current
    // object if the caret is at its end, before it if the caret is at 0 or 1, and otherwise
    // between its two halves.
    int index = viewer.ObjectCount();
    if (ScreenObj* o = viewer.ObjectAt(viewer.current)) {
        const int caret = o->CaretPosition();
        index = viewer.current;
        if (caret >= o->PositionCount()) {
            index = viewer.current + 1;
        } else if (caret > 1) {
            int nothing = 0;
            ScreenObj* piece = o->SplitAt(caret, &nothing, 0, nullptr);
            // If no piece came back and the split reports nothing, the table goes in front of the
            // undivided object.
            if (piece || !nothing) index = viewer.current + 1;
        }
    }
    DocObject* copy = table->CopyRange(0, kEndPosition, target, index, 1);
    if (ScreenObj* c = ScreenFace(copy)) {
        c->SetOwner(&viewer);
        copy->SetModified(1);
    }
    // The new table becomes current first, then its first cell, so that typing continues there.
    viewer.SetCurrent(index);
    if (auto* placed = dynamic_cast<ScrObjTable*>(viewer.ObjectAt(index))) {
        placed->SetCurrent(0);
        if (ScreenObj* first = placed->ObjectAt(0)) first->SetCaret(1, 1);
    }
    viewer.MarkChanged();
    viewer.Relayout();
}

namespace {
void InsertTableFromViewer(Viewer& viewer) { ScrObjTable::InsertNewTable(viewer); }
}  // namespace

// Gives the viewer a plain function to call for "Insert table", which keeps the viewer's own code
// free of the table class.
void RegisterTableCommands() { SetInsertTableCommand(&InsertTableFromViewer); }
