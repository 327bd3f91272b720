// What is selected inside a screen table, in table terms: text ranges in
// the cell objects (mode 1), a rectangular block of cells (2), whole rows
// (3) or the whole table (4); 0 is nothing. The table rebuilds it from the
// viewer's ranges, which stay the master.
//
// Cells are (row, cell) pairs ordered row first. A block's corners are kept
// ordered per coordinate (first row and cell not above the second's), so
// that the corners always name the rectangle the user sees.
//
// One thread.
#pragma once

#include <cstdint>

#include "docmodel/DocObjTable.h"
#include "viewer/ViewerSelection.h"

class ScrObjTable;

// A block of cells in half-open form with a cursor over one of its rows.
struct TableBlock {
    static constexpr int kAllCells = 0x7FFFFFFF;

    int FirstRow() const { return firstRow; }
    int EndRow() const { return endRow; }
    int RowCount() const { return endRow - firstRow; }
    // The cursor's cells of the row: the block's cells, cut to the row.
    void SetRow(int row);
    int CellCount() const { return cursorEnd - cursorFirst; }
    bool IsEmpty() const { return firstRow == endRow && firstCell == endCell; }
    void ClearCursor();
    void Clear();
    void CopyBlock(const TableBlock& other);

    int cursorFirst = 0, cursorEnd = 0, cursorRow = 0;
    TableCellPos cursorPos;
    ScrObjTable* table = nullptr;
    int firstRow = 0, firstCell = 0, endRow = 0, endCell = 0;
};

// A rectangle over two inclusive corners held elsewhere.
struct CellRect {
    TableCellPos* first;
    TableCellPos* last;
    // 0 (unchanged) when they do not meet; else this becomes the overlap.
    int Intersect(const CellRect& other);
    // 0 when they do not meet or the other covers this wholly; otherwise
    // this becomes the rectangle that remains, 1, or 0 when what remains
    // is no rectangle.
    int Subtract(const CellRect& other);
    int Contains(const CellRect& other) const;
};

class TableSelection {
public:
    enum Mode : int { kNone = 0, kText = 1, kBlock = 2, kRows = 3, kWhole = 4 };

    TableSelection() = default;
    TableSelection(const TableSelection& other) { CopyFrom(other); }
    TableSelection& operator=(const TableSelection&) = delete;

    // Every field, ranges included.
    void CopyFrom(const TableSelection& other);
    // Every field but the current cell.
    void Assign(const TableSelection& other);
    void Bind(ScrObjTable* t) {
        table = t;
        block.table = t;
    }

    ViewerSelection& Ranges() { return ranges; }
    void Clear();
    void SelectAll();
    void SetBlock(const TableBlock& b);

    // Unset points (object 0x7FFF, offset kEndPosition) are ignored.
    void Set(int object, int offset, int value, bool extend);
    void Extend(int object, int offset);
    void ExtendBlock(TableCellPos p);

    void ToText();
    void ToBlock();
    void ToRows();

    // The selection as a block; valid until the next call.
    TableBlock& Block();

    bool ContainsCell(TableCellPos p) const;
    bool Covers(const TableSelection& other) const;
    bool Equal(const TableSelection& other) const { return other.Covers(*this) && Covers(other); }
    void Subtract(const TableSelection& other);
    int ColumnCount() const;
    bool HasCells() const;

    // The selection over the cell objects, merged into a sorted list, for
    // what the table's owner answers of one cell object; answers the
    // list's length.
    int RangesForCell(SortSelection& list, int* value, TableCellPos cell);
    // Rows and whole tables in the viewer's terms.
    void AppendToViewerSelection(ViewerSelection& list);

    int Mode() const { return mode; }
    const TableCellPos& First() const { return first; }
    const TableCellPos& Second() const { return second; }

private:
    int TableIndex() const;
    void OrderCorners();

    ScrObjTable* table = nullptr;
    int mode = kNone;
    ViewerSelection ranges;
    TableCellPos first, second, currentCell;
    TableBlock block;
};
