// TableSelection: what is selected inside a screen table, text ranges in cells or a rectangular TableBlock of
// cells, with the CellRect arithmetic it uses.
#include "screentables/TableSelection.h"

#include <algorithm>

#include "screentables/ScrObjTable.h"

namespace {


// Up to kAllCells without passing it.
int EndOf(uint32_t last) { return last >= uint32_t(TableBlock::kAllCells) ? TableBlock::kAllCells : int(last) + 1; }

}  // namespace

// ---- TableBlock ----

void TableBlock::SetRow(int row) {
    cursorRow = row;
    // A missing table or a row outside it counts as having no cells, which leaves the cursor range
    // empty. Otherwise the block's cells are clipped to the row: cells 1 up to 4 in a row of two
    // cells give 1 up to 2, and in a row of one cell the empty 1 up to 1.
    const int cells = table && row >= 0 && uint32_t(row) < table->RowCount() ? int(table->CellCount(uint32_t(row))) : 0;
    cursorFirst = std::min(firstCell, cells);
    cursorEnd = std::min(endCell, cells);
}

void TableBlock::ClearCursor() {
    cursorFirst = cursorEnd = cursorRow = 0;
    cursorPos = TableCellPos{};
}

void TableBlock::Clear() {
    ClearCursor();
    // The table pointer stays, so the block can be given new bounds for the same table.
    firstRow = firstCell = endRow = endCell = 0;
}

void TableBlock::CopyBlock(const TableBlock& other) {
    // The cursor is not copied; it still belongs to the old bounds until SetRow or ClearCursor is
    // called.
    table = other.table;
    firstRow = other.firstRow;
    firstCell = other.firstCell;
    endRow = other.endRow;
    endCell = other.endCell;
}

// ---- CellRect ----

int CellRect::Intersect(const CellRect& other) {
    // The new corners are worked out in full before anything is written, because first and last
    // point at the caller's cells. Corners are inclusive, so equal rows still make one row. On 0
    // the rectangle is unchanged.
    const uint32_t r0 = std::max(first->row, other.first->row), r1 = std::min(last->row, other.last->row);
    const uint32_t c0 = std::max(first->column, other.first->column), c1 = std::min(last->column, other.last->column);
    if (r0 > r1 || c0 > c1) return 0;
    *first = TableCellPos{r0, c0};
    *last = TableCellPos{r1, c1};
    return 1;
}

int CellRect::Contains(const CellRect& other) const {
    return other.first->row >= first->row && other.first->column >= first->column && other.last->row <= last->row &&
           other.last->column <= last->column;
}

int CellRect::Subtract(const CellRect& other) {
    // The overlap is built in local copies, since Intersect writes through its pointers and the
    // original corners are needed for the comparisons.
    TableCellPos a = *first, b = *last;
    CellRect overlap{&a, &b};
    if (!overlap.Intersect(other)) return 0;
    const bool fullWidth = a.column == first->column && b.column == last->column;
    const bool fullHeight = a.row == first->row && b.row == last->row;
    if (fullWidth && fullHeight) return 0;
    // What remains is kept only while it is one rectangle.
    if (fullWidth) {
        const bool above = a.row > first->row, below = b.row < last->row;
        // Rows left on both sides would make two rectangles. Both flags cannot be false here, as a
        // cut of the full height has already returned.
        if (above == below) return 0;
        // Rows 2 to 6 less rows 5 to 6 leave rows on the upper side only, so the last row becomes
        // 4.
        if (above) last->row = a.row - 1;
        else first->row = b.row + 1;
        return 1;
    }
    if (fullHeight) {
        const bool left = a.column > first->column, right = b.column < last->column;
        // The same rule for columns: the cut must touch exactly one side edge.
        if (left == right) return 0;
        if (left) last->column = a.column - 1;
        else first->column = b.column + 1;
        return 1;
    }
    // A cut at a corner, in one edge or in the middle leaves a shape that two corners cannot
    // describe.
    return 0;
}

// ---- TableSelection ----

void TableSelection::CopyFrom(const TableSelection& other) {
    // Assign leaves out currentCell, the moving cell of a block, so it is added here to let the
    // copy be extended like the original.
    Assign(other);
    currentCell = other.currentCell;
}

void TableSelection::Assign(const TableSelection& other) {
    // Keeps ranges from being assigned to itself.
    if (&other == this) return;
    table = other.table;
    mode = other.mode;
    ranges.Assign(other.ranges);
    first = other.first;
    second = other.second;
    block = other.block;
}

int TableSelection::TableIndex() const {
    return table && table->owner ? table->owner->IndexOf(static_cast<ScreenObj*>(table)) : 0;
}

void TableSelection::Clear() {
    if (mode == kNone) return;
    // The corners and currentCell keep their old values; they mean nothing until a mode that uses
    // them sets them again.
    ranges.Clear();
    mode = kNone;
}

void TableSelection::SelectAll() {
    Clear();
    // No corners are stored for the whole table: Block and AppendToViewerSelection take the extent
    // from the table when asked.
    mode = kWhole;
}

void TableSelection::SetBlock(const TableBlock& b) {
    Clear();
    mode = kBlock;
    first = TableCellPos{uint32_t(b.firstRow), uint32_t(b.firstCell)};
    // A TableBlock's ends are exclusive and the corners here inclusive: endRow 5 gives row 4. The
    // block must not be empty, as an end of 0 would wrap.
    second = currentCell = TableCellPos{uint32_t(b.endRow - 1), uint32_t(b.endCell - 1)};
}

void TableSelection::Set(int object, int offset, int value, bool extend) {
    // An open object or offset is no point to start from, so the present selection stays.
    if (object == SelectionEl::kOpenObject || offset == kEndPosition) return;
    if (mode == kText && extend) {
        ranges.SetPoint(object, offset, value, 1);
        return;
    }
    // In rows mode the ranges hold the table's index as object and row numbers as offsets, so the
    // point is reduced to its row.
    if (mode == kRows && extend) {
        TableCellPos cell{0, 0};
        if (table) table->CellOfObject(object, cell);
        ranges.SetPoint(TableIndex(), int(cell.row), value, 1);
        return;
    }
    // Reached also with extend set when the mode is a block, the whole table or none: a new text
    // selection replaces it.
    Clear();
    mode = kText;
    ranges.SetPoint(object, offset, value, 0);
}

void TableSelection::Extend(int object, int offset) {
    if (mode == kWhole || mode == kNone || !table) return;
    TableCellPos cell{0, 0};
    table->CellOfObject(object, cell);
    if (mode == kText) {
        const SelectionEl* e = ranges.Current();
        if (!e) return;
        // The cell of the range's fixed end.
        TableCellPos anchor{0, 0};
        table->CellOfObject(ranges.reversed ? e->startObject : e->endObject, anchor);
        const int from = int(table->CellObjectIndex(anchor.column, anchor.row));
        // 0 when the anchor cell is not in the table, so the test below fails and the selection
        // goes on as a block.
        const int n = anchor.row < table->RowCount() && anchor.column < table->CellCount(anchor.row)
                          ? table->Cell(anchor.row, anchor.column)->objects
                          : 0;
        if (object >= from && object < from + n) {
            ranges.SetActiveEnd(object, offset, nullptr);
            return;
        }
        // The text shrinks to the single cell it starts in, and ExtendBlock below then stretches
        // that to the new cell.
        ToBlock();
    }
    if (mode == kBlock) {
        ExtendBlock(cell);
        return;
    }
    if (mode == kRows) ranges.SetActiveEnd(TableIndex(), int(cell.row), nullptr);
}

void TableSelection::ExtendBlock(TableCellPos p) {
    if (mode == kNone) {
        mode = kBlock;
        first = second = currentCell = p;
        return;
    }
    // The moving cell has not changed, so neither has the block.
    if (mode != kBlock || TableCellPos::Equal(p, currentCell)) return;
    // The block runs from the corner opposite the moving cell to the new
    // cell, each coordinate ordered.
    const uint32_t anchorRow = currentCell.row <= first.row ? second.row : first.row;
    const uint32_t anchorCell = currentCell.column <= first.column ? second.column : first.column;
    // With corners (1,1) and (3,2), as row and column, and the moving cell at (3,2), a move to
    // (0,4) keeps (1,1) as the anchor and gives (0,1) to (1,4). The next move finds the same
    // anchor, since currentCell is again on the outer edges.
    first = TableCellPos{std::min(anchorRow, p.row), std::min(anchorCell, p.column)};
    second = TableCellPos{std::max(anchorRow, p.row), std::max(anchorCell, p.column)};
    currentCell = p;
}

void TableSelection::OrderCorners() {
    // Rows and columns are swapped separately: (5,1) and (2,3) become (2,1) and (5,3).
    if (first.row > second.row) std::swap(first.row, second.row);
    if (first.column > second.column) std::swap(first.column, second.column);
}

void TableSelection::ToBlock() {
    if (mode == kText) {
        if (!ranges.Count()) {
            Clear();
            return;
        }
        // Without a table the cell cannot be found, so the selection stays text; callers check the
        // mode afterwards.
        if (!table) return;
        TableCellPos cell{0, 0};
        // Only the first range's start decides the cell, and it must be read before the ranges are
        // cleared.
        table->CellOfObject(ranges[0].startObject, cell);
        ranges.Clear();
        first = second = currentCell = cell;
        mode = kBlock;
        return;
    }
    if (mode != kRows) return;
    // The ranges may be in any order; the sorted copy puts the top row first and the bottom row
    // last.
    SortSelection sorted;
    sorted.Merge(ranges);
    if (!sorted.Count()) {
        Clear();
        return;
    }
    const uint32_t firstRow = sorted[0].startOffset, lastRow = sorted[sorted.Count() - 1].endOffset;
    // Holds the highest cell index, not a count. Rows without cells are skipped, because
    // subtracting 1 from 0 would wrap.
    uint32_t widest = 0;
    if (table)
        for (const SelectionEl& e : sorted)
            for (uint32_t r = e.startOffset; r <= e.endOffset && r < table->RowCount(); r++)
                if (table->CellCount(r)) widest = std::max(widest, table->CellCount(r) - 1);
    ranges.Clear();
    mode = kBlock;
    first = TableCellPos{firstRow, 0};
    second = currentCell = TableCellPos{lastRow, widest};
    OrderCorners();
}

void TableSelection::ToRows() {
    const int t = TableIndex();
    if (mode == kText) {
        if (!ranges.Count()) {
            Clear();
            return;
        }
        // Each text range becomes a range of one row, that of its start object.
        for (SelectionEl& e : ranges) {
            TableCellPos cell{0, 0};
            if (table) table->CellOfObject(e.startObject, cell);
            e = SelectionEl{uint16_t(t), cell.row, uint16_t(t), cell.row};
        }
        mode = kRows;
        return;
    }
    if (mode != kBlock) return;
    ranges.Clear();
    // The columns are lost: turning these rows into a block again gives the full width.
    ranges.At(0) = SelectionEl{uint16_t(t), first.row, uint16_t(t), second.row};
    ranges.current = 0;
    mode = kRows;
}

void TableSelection::ToText() {
    if (mode == kRows) ToBlock();
    if (mode != kBlock || !table) return;
    ranges.Clear();
    // A block may have been set or extended without a look at the table, so its corner cell is
    // checked before it is used.
    if (first.row >= table->RowCount() || first.column >= table->CellCount(first.row)) {
        Clear();
        return;
    }
    const int f = int(table->CellObjectIndex(first.column, first.row));
    const int n = table->Cell(first.row, first.column)->objects;
    // Only the top left cell survives, with its whole run of objects: from object 12 with 3
    // objects the range is 12 to 14.
    ranges.At(0) = SelectionEl{uint16_t(f), 0, uint16_t(f + std::max(n, 1) - 1), 32767};
    ranges.current = 0;
    mode = kText;
}

TableBlock& TableSelection::Block() {
    block.table = table;
    // The block is a member refilled on each call, so a reference from an earlier call sees the
    // new bounds and loses its cursor.
    block.ClearCursor();
    switch (mode) {
    case kBlock:
        block.firstRow = int(first.row);
        block.firstCell = int(first.column);
        // The inclusive corner becomes an exclusive end, capped at kAllCells.
        block.endRow = EndOf(second.row);
        block.endCell = EndOf(second.column);
        break;
    case kRows:
        if (ranges.Count()) {
            block.firstRow = int(ranges[0].startOffset);
            block.endRow = EndOf(ranges[0].endOffset);
            block.firstCell = 0;
            // Rows may differ in length, so the end is left open and SetRow clips it for each row.
            block.endCell = TableBlock::kAllCells;
        }
        break;
    case kWhole:
        block.firstRow = block.firstCell = 0;
        block.endRow = table ? int(table->RowCount()) : 0;
        block.endCell = TableBlock::kAllCells;
        break;
    default: block.firstRow = block.firstCell = block.endRow = block.endCell = 0; break;
    }
    return block;
}

bool TableSelection::ContainsCell(TableCellPos p) const {
    if (mode == kWhole) return true;
    if (mode != kBlock && mode != kRows) return false;
    // The test needs corners, which rows mode lacks, and converting this object itself would
    // destroy its row ranges.
    TableSelection copy(*this);
    copy.ToBlock();
    if (copy.mode != kBlock) return false;
    return copy.first.row <= p.row && p.row <= copy.second.row && copy.first.column <= p.column &&
           p.column <= copy.second.column;
}

bool TableSelection::Covers(const TableSelection& other) const {
    switch (mode) {
    case kNone: return false;
    case kWhole: return true;  // the whole table covers every selection of it
    case kText: {
        if (other.mode == kNone) return true;
        if (other.mode != kText || !ranges.Count() || !other.ranges.Count() || !table) return false;
        const SelectionEl& a = ranges[0];
        const SelectionEl& b = other.ranges[0];
        // With several ranges on either side only the cells of the two first ranges are compared,
        // not the offsets.
        if (ranges.Count() > 1 || other.ranges.Count() > 1) {
            TableCellPos ca{0, 0}, cb{0, 0};
            table->CellOfObject(a.startObject, ca);
            table->CellOfObject(b.startObject, cb);
            return TableCellPos::Equal(ca, cb);
        }
        // Offsets can be compared only when both ranges begin and end in the same objects;
        // otherwise the object numbers decide.
        if (a.startObject == b.startObject && a.endObject == b.endObject)
            return a.startOffset <= b.startOffset && b.endOffset <= a.endOffset;
        return a.startObject <= b.startObject && b.endObject <= a.endObject;
    }
    default: break;
    }
    if (other.mode == kNone) return true;
    TableSelection mine(*this), theirs(other);
    mine.ToBlock();
    // ToBlock does not convert the whole table, so its corners are set here from the row count and
    // the longest row. A table without rows or cells counts as covered.
    if (theirs.mode == kWhole && table) {
        uint32_t widest = 0;
        for (uint32_t r = 0; r < table->RowCount(); r++) widest = std::max(widest, table->CellCount(r));
        if (!table->RowCount() || !widest) return true;
        theirs.first = TableCellPos{0, 0};
        theirs.second = TableCellPos{table->RowCount() - 1, widest - 1};
    } else {
        // A text selection turns into its one cell here, so a block covers it when that cell lies
        // inside.
        theirs.ToBlock();
    }
    CellRect a{&mine.first, &mine.second}, b{&theirs.first, &theirs.second};
    return a.Contains(b);
}

void TableSelection::Subtract(const TableSelection& other) {
    if (other.mode == kWhole) {
        Clear();
        return;
    }
    if (mode == kText) {
        // Cells taken away remove any text selection; taking away text or nothing leaves it alone.
        if (other.mode == kBlock || other.mode == kRows) Clear();
        return;
    }
    if (mode == kRows) ToBlock();
    if (mode != kBlock || other.mode == kText || other.mode == kNone) return;
    TableSelection theirs(other);
    theirs.ToBlock();
    // Points at the members themselves, so a successful subtraction moves this selection's corners
    // directly.
    CellRect mine{&first, &second};
    const CellRect cut{&theirs.first, &theirs.second};
    if (!mine.Subtract(cut)) {
        Clear();
        return;
    }
    // The moving cell stays one of the corners.
    if (!CellRect{&first, &second}.Contains(CellRect{&currentCell, &currentCell})) currentCell = second;
}

int TableSelection::ColumnCount() const {
    if (mode == kNone) return 0;
    return int(second.column) - int(first.column) + 1;
}

bool TableSelection::HasCells() const {
    if (mode == kNone || mode == kText || !table) return false;
    if (first.row > second.row || second.row >= table->RowCount()) return false;
    if (first.column > second.column) return false;
    // Reads the corners, so a rows selection has to go through ToBlock first. One row that reaches
    // the first column is enough: a block from column 3 over rows of two cells has none.
    for (uint32_t r = first.row; r <= second.row; r++)
        if (table->CellCount(r) > first.column) return true;
    return false;
}

int TableSelection::RangesForCell(SortSelection& list, int* value, TableCellPos cell) {
    if (value) *value = 0;
    // Adds n whole objects as one range, from the first one's start to an open end; a cell without
    // objects adds nothing.
    auto insertRun = [&](int from, int n) {
        if (n <= 0) return;
        const SelectionEl e{uint16_t(from), 0, uint16_t(from + n - 1), uint32_t(kEndPosition)};
        list.InsertSorted(&e, e);
    };
    switch (mode) {
    case kText:
        // The cell is not looked at: text ranges are handed over in full, and SelectionRanges cuts
        // them to its object.
        list.Merge(ranges);
        if (value) *value = ranges.mode;
        break;
    case kBlock:
        // A cell inside the block is then treated as in a whole table, giving its complete run of
        // objects.
        if (!ContainsCell(cell)) break;
        [[fallthrough]];
    case kWhole:
        if (table && cell.row < table->RowCount() && cell.column < table->CellCount(cell.row))
            insertRun(int(table->CellObjectIndex(cell.column, cell.row)), table->Cell(cell.row, cell.column)->objects);
        break;
    case kRows:
        if (!table) break;
        for (const SelectionEl& e : ranges) {
            if (e.startOffset >= table->RowCount()) continue;
            int n = 0;
            // The rows' objects are numbered on from the first cell of the start row: if that is
            // object 10 and the two rows hold 4 and 5 objects, the range is 10 to 18.
            for (uint32_t r = e.startOffset; r <= e.endOffset && r < table->RowCount(); r++)
                n += table->RowObjectCount(r);
            insertRun(int(table->CellObjectIndex(0, e.startOffset)), n);
        }
        break;
    default: break;
    }
    return int(list.Count());
}

void TableSelection::AppendToViewerSelection(ViewerSelection& list) {
    if (mode == kRows) {
        // These ranges already carry the table's index and row numbers, the form the viewer's list
        // receives. Text and blocks add nothing.
        for (const SelectionEl& e : ranges) list.At(list.Count()) = e;
    } else if (mode == kWhole && table) {
        const int t = TableIndex();
        list.At(list.Count()) = SelectionEl{uint16_t(t), 0, uint16_t(t), uint32_t(table->RowCount()) - 1};
    }
}
