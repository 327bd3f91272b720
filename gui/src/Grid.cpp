// The table control: layout, scrolling, painting, keys, mouse, resizing,
// row moves and the in-place editor.
#include "gui/Grid.h"

#include <algorithm>
#include <cstdint>

#include "GuiState.h"
#include "gui/Controls.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/SysFont.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"

namespace {

// Scroll bar positions and page sizes are given in thousandths of the scrollable range rather than
// in rows, so they do not grow with the row count.
constexpr int kScale = 1000;

// Visits the indexes in display order (the fixed ones, then first..count-1)
// until f answers false.
template <class F>
void ForShown(int count, int fixed, int first, F f) {
    for (int i = 0; i < fixed && i < count; ++i)
        if (!f(i)) return;
    // Starting at the larger of first and fixed keeps a fixed index from being visited twice. With
    // count 10, fixed 1 and first 4 the order is 0, 4, 5 up to 9.
    for (int i = std::max(first, fixed); i < count; ++i)
        if (!f(i)) return;
}

bool ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

}  // namespace

// ---- GridObj ----

GridObj::GridObj(Grid* grid_, int index_) : index(index_), grid(grid_) {}
GridObj::~GridObj() = default;

// Characters typed during a keyboard move are swallowed, so they cannot start an edit or reach the
// grid's own handling.
int GridObj::OnChar(unsigned* key) {
    if (!keyMove) return 0;
    *key = 0;
    return 1;
}

// Starts a move of the current row with Shift and an arrow key, for objects flagged kMovable.
// DragOp(1) asks whether the move may begin, DragOp(2) carries it out and DragOp(3) ends it. A
// nonzero result tells the grid that the key is used up.
int GridObj::OnKeyDown(unsigned* key) {
    if (keyMove) {
        // While a move is open, this key code ends it; other keys are swallowed without effect.
        if (*key == (0x8000u | VK_SHIFT)) {
            DragOp(3, CurrentRow(), 0);
            keyMove = 0;
        }
        *key = 0;
        return 1;
    }
    if (!(flags & kMovable) || (*key != VK_UP && *key != VK_DOWN) || !ShiftDown() || !grid) return 0;
    const int row = CurrentRow();
    int destination = *key == VK_UP ? row - 1 : row + 1;
    // A destination past the last row is passed as -2, the value RowAt also reports for a point
    // below the rows.
    if (destination >= grid->rowCount) destination = -2;
    if (!keyMove) {
        if (!DragOp(1, row, 0)) return 0;
        keyMove = 1;
    }
    DragOp(2, row, destination);
    *key = 0;
    return 1;
}

int GridObj::OnSysChar(unsigned*) { return 0; }
int GridObj::OnSysKeyDown(unsigned*) { return 0; }
// Accepting by default lets CommitEdit close the editor for objects that store nothing.
int GridObj::StoreEdit(Window*, int) { return 1; }
int GridObj::OnMouse(UINT, WPARAM, int, int) { return 0; }

// Phase 0 asks whether position can be dragged, phase 1 starts the drag, and later phases end it
// through DragOp(3). Objects without kMovable refuse each phase.
int GridObj::OnDragStart(int phase, int position) {
    if (!(flags & kMovable)) return 0;
    switch (phase) {
    case 0: return DragOp(0, position, 0);
    case 1:
        if (!DragOp(1, position, 0)) return 0;
        MakeCurrent(position);
        DropCursor = ProgramCursor(6);
        NoDropCursor = ProgramCursor(7);
        if (grid) {
            // The source is recorded in the grid because OnDragStep compares itself with it before
            // it accepts a drop.
            grid->dragSource = this;
            grid->dragSourcePos = position;
        }
        // Nonzero, so OnMouseRepeat takes the drag as started. OnDragOver masks off the top bit of
        // the item it is given before passing the code to the objects.
        return static_cast<int>(0x80000042u);
    default: DragOp(3, position, 0); return 1;
    }
}

// Accepts a move only inside the object that started it, so a row cannot be dropped on another
// grid or column object. Steps 0 and 2 ask through DragOp(4) whether the position is possible;
// step 3 performs the move through DragOp(2).
int GridObj::OnDragStep(int code, int step, int position) {
    if (code != Grid::kMoveCode || !grid || grid->dragSource != this) return 0;
    if (step == 0 || step == 2) return DragOp(4, grid->dragSourcePos, position);
    if (step == 3) return DragOp(2, grid->dragSourcePos, position);
    return 0;
}

// The base class refuses every operation, so kMovable has no effect until a derived class
// overrides this.
int GridObj::DragOp(int, int, int) { return 0; }
void GridObj::SetWidth(int) {}
int GridObj::CanResize(int, int) { return 0; }
int GridObj::OnCommand(int) { return 0; }
int GridObj::CommandState(int, int*) { return 0; }
MenuCfg* GridObj::GetContextMenu() { return nullptr; }

// ---- GridCol ----

GridCol::GridCol(Grid* grid_, int column) : GridObj(grid_, column) {
    // New columns are linked in at the head. If two objects had the same index, FindColumn would
    // therefore find the one created last.
    next = grid->columns;
    grid->columns = this;
}

// The column unlinks itself while the grid lives. After the grid is gone its pointer is null,
// because ~Grid clears it, and the list must not be touched.
GridCol::~GridCol() {
    if (!grid) return;
    GridObj** link = reinterpret_cast<GridObj**>(&grid->columns);
    while (*link && *link != this) link = &(*link)->next;
    if (*link) *link = next;
}

void GridCol::MakeCurrent(int row) { grid->SetCurrentCell(index, row, 1); }
int GridCol::CurrentRow() { return grid->currentRow; }

void GridCol::DrawHorzLine(HDC dc, int row, int y, int x1, int x2) {
    if (!horzLine) return;
    // The line is lengthened by the width of the vertical line, so the corner where the two cross
    // is filled. For a cell from x 0 to 50 with a 1 pixel vertical line it covers 0 to 51.
    RECT r{x1, y, x2 + vertLine, y + horzLine};
    FillRect(dc, &r, SysColorBrush(row == grid->rowCount - 1 ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW).handle);
}

void GridCol::DrawVertLine(HDC dc, int, int x, int y1, int y2) {
    if (!vertLine) return;
    RECT r{x, y1, x + vertLine, y2 + horzLine};
    FillRect(dc, &r, SysColorBrush(index == grid->columnCount - 1 ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT).handle);
}

// For stretched and automatic columns a size of 0 means not yet computed, and the next Width call
// computes it. Columns with a set size keep it.
void GridCol::Reset() {
    if (flags & (kStretch | kAutoSize)) size = 0;
}

int GridCol::IsCurrentRow(int row) { return row == grid->currentRow; }

// Computes missing automatic widths on demand. AutoSizeColumns sets the width of every automatic
// scrolling column in one pass, so usually the first call does the work. Fixed columns are left
// out because their widths are subtracted before the rest is shared.
int GridCol::Width() {
    if (!size && (flags & (kStretch | kAutoSize)) && index >= grid->fixedColumns) grid->AutoSizeColumns();
    return size;
}

// Equal limits make the width rigid: LineAt offers no resizing and AutoSizeColumns has no range to
// spread. When called from AutoSizeColumns, Width cannot start it again, because of the sizing
// flag.
void GridCol::GetWidthLimits(int* min, int* max) { *min = *max = Width(); }

// ---- GridRow ----

GridRow::GridRow(Grid* grid_, int row) : GridObj(grid_, row) {
    next = grid->rows;
    grid->rows = this;
}

GridRow::~GridRow() {
    if (!grid) return;
    GridObj** link = reinterpret_cast<GridObj**>(&grid->rows);
    while (*link && *link != this) link = &(*link)->next;
    if (*link) *link = next;
}

void GridRow::MakeCurrent(int column) { grid->SetCurrentCell(column, index, 1); }
// A row object runs across the columns, so its position is a column. The same virtual call that
// gives a column object the current row gives a row object the current column.
int GridRow::CurrentRow() { return grid->currentColumn; }
int GridRow::DrawCell(HDC, int, const RECT&, const RECT&, HBRUSH) { return 0; }
int GridRow::DrawHorzLine(HDC, int, int, int, int) { return 0; }
int GridRow::DrawVertLine(HDC, int, int, int, int) { return 0; }
void GridRow::Reset() {
    if (flags & (kStretch | kAutoSize)) size = 0;
}
int GridRow::Height() { return size; }
int GridRow::CellWidth(int) { return 0; }
void GridRow::GetHeightLimits(int* min, int* max) { *min = *max = Height(); }

// ---- Grid: objects and sizes ----

Grid::Grid(Window* owner_, int id) : ChildWindow(owner_, 0, id) {}

// The grid does not own its row and column objects. It clears their back pointers, so that their
// destructors, if they run later, do not unlink from a list that no longer exists.
Grid::~Grid() {
    // The editor and the drop-down go first, while the grid's members are still there; a GridEdit
    // refers back to its grid.
    editor.reset();
    dropDown.reset();
    for (GridObj* o = rows; o; o = o->next) o->grid = nullptr;
    for (GridObj* o = columns; o; o = o->next) o->grid = nullptr;
}

// The border and scroll bar bits are removed from the dialog item before the base class sees them.
// The grid decides about its scroll bars in UpdateRowScroll and UpdateColumnScroll and draws its
// border in Paint.
const char* Grid::TemplateClass(DLGITEMTEMPLATE* item) {
    item->style &= ~(WS_BORDER | WS_HSCROLL | WS_VSCROLL);
    return ChildWindow::TemplateClass(item);
}

GridRow* Grid::FindRowObject(int row) {
    for (GridObj* o = rows; o; o = o->next)
        if (o->index == row) return static_cast<GridRow*>(o);
    return nullptr;
}

GridCol* Grid::FindColumn(int column) {
    for (GridObj* o = columns; o; o = o->next)
        if (o->index == column) return static_cast<GridCol*>(o);
    return nullptr;
}

// A row object with a nonzero height decides. Otherwise the row is as high as the tallest cell
// that the column objects report for it, or 0 if there are none.
int Grid::RowHeight(int row) {
    if (GridRow* r = FindRowObject(row))
        if (int h = r->Height()) return h;
    int h = 0;
    for (GridObj* o = columns; o; o = o->next) h = std::max(h, static_cast<GridCol*>(o)->CellHeight(row));
    return h;
}

// The mirror of RowHeight: the column object's own width comes first, and a width of 0 falls back
// to the widest cell among the row objects.
int Grid::ColumnWidth(int column) {
    if (GridCol* c = FindColumn(column))
        if (int w = c->Width()) return w;
    int w = 0;
    for (GridObj* o = rows; o; o = o->next) w = std::max(w, static_cast<GridRow*>(o)->CellWidth(column));
    return w;
}

// Unlike the height, the line width of an existing row object counts even when it is 0. The widest
// line among the columns is used just for rows without an object.
int Grid::RowLineWidth(int row) {
    if (GridRow* r = FindRowObject(row)) return r->horzLine;
    int w = 0;
    for (GridObj* o = columns; o; o = o->next) w = std::max(w, o->horzLine);
    return w;
}

int Grid::ColumnLineWidth(int column) {
    if (GridCol* c = FindColumn(column)) return c->vertLine;
    int w = 0;
    for (GridObj* o = rows; o; o = o->next) w = std::max(w, o->vertLine);
    return w;
}

// Gives 0 before the window exists, which GetCellRect and the hit tests treat as nothing visible.
int Grid::ClientWidth() {
    RECT r{};
    if (handle) GetClientRect(handle, &r);
    return r.right;
}

int Grid::ClientHeight() {
    RECT r{};
    if (handle) GetClientRect(handle, &r);
    return r.bottom;
}

// Looks for a font in three places: the grid's own display style, then the font the parent window
// reports, then the stock system font. The handle belongs to its source and must not be deleted by
// the caller.
HFONT Grid::Font() {
    if (SysFont* f = styleNumber ? DisplayStyles().Style(styleNumber) : nullptr) return f->handle;
    HWND parent = handle ? GetParent(handle) : nullptr;
    if (parent)
        if (auto font = reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0))) return font;
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void Grid::SelectFont(DCHolder& dc) { dc.SelectFont(Font()); }

// ---- Hit tests and cell rectangles ----

int Grid::ColumnAt(int x, int* column) {
    *column = -1;
    // Column -1 means left of the client area. Column -2 means right of it or past the last
    // column, since the preset -2 stays when the walk finds no match.
    if (x < 0) return 0;
    *column = -2;
    if (x >= ClientWidth()) return 0;
    int result = 0;
    ForShown(columnCount, fixedColumns, leftColumn, [&](int c) {
        const int w = ColumnWidth(c), line = ColumnLineWidth(c);
        if (x < w - 1 || x < w + line) {
            *column = c;
            result = x < w - 1 ? 0 : 1;
            return false;
        }
        // From here x is measured from the start of the next column shown, so hidden columns
        // between the fixed and the scrolled ones add nothing.
        x -= w + line;
        return true;
    });
    return result;
}

// Works like ColumnAt for the vertical direction: -1 above, -2 below or past the last row, and a
// result of 1 on the line under a row.
int Grid::RowAt(int y, int* row) {
    *row = -1;
    if (y < 0) return 0;
    *row = -2;
    if (y >= ClientHeight()) return 0;
    int result = 0;
    ForShown(rowCount, fixedRows, topRow, [&](int r) {
        const int h = RowHeight(r), line = RowLineWidth(r);
        if (y < h - 1 || y < h + line) {
            *row = r;
            result = y < h - 1 ? 0 : 1;
            return false;
        }
        y -= h + line;
        return true;
    });
    return result;
}

// Computes the cell's rectangle in client coordinates, without its lines; -1 stands for the
// current row or column. It returns 0 and leaves an empty rectangle if the cell does not exist, is
// scrolled away or starts outside the client area. A partly visible cell gets its full size.
int Grid::GetCellRect(RECT* rect, int row, int column) {
    *rect = RECT{};
    if (row == -1) row = currentRow;
    if (column == -1) column = currentColumn;
    const int width = ClientWidth(), height = ClientHeight();
    if (row < 0 || row >= rowCount || column < 0 || column >= columnCount || !width || !height) return 0;
    // Scrolling cells before topRow or leftColumn are hidden behind the fixed area and have no
    // place on the screen.
    if ((row >= fixedRows && row < topRow) || (column >= fixedColumns && column < leftColumn)) return 0;
    int y = 0;
    if (row < fixedRows) {
        for (int r = 0; r < row; ++r) y += RowHeight(r) + RowLineWidth(r);
    } else {
        for (int r = 0; r < fixedRows; ++r) y += RowHeight(r) + RowLineWidth(r);
        // Summing stops at the bottom edge, so a cell far below the view does not cost a walk over
        // all rows before it.
        for (int r = topRow; r < row && y < height; ++r) y += RowHeight(r) + RowLineWidth(r);
    }
    if (y >= height) return 0;
    int x = 0;
    if (column < fixedColumns) {
        for (int c = 0; c < column; ++c) x += ColumnWidth(c) + ColumnLineWidth(c);
    } else {
        for (int c = 0; c < fixedColumns; ++c) x += ColumnWidth(c) + ColumnLineWidth(c);
        for (int c = leftColumn; c < column && x < width; ++c) x += ColumnWidth(c) + ColumnLineWidth(c);
    }
    if (x >= width) return 0;
    *rect = RECT{x, y, x + ColumnWidth(column), y + RowHeight(row)};
    return 1;
}

// The order is column then row here, but row then column in GetCellRect. Passing -1 for both
// repaints the current cell, and a cell out of view is ignored.
void Grid::InvalidateCell(int column, int row) {
    RECT r;
    if (handle && GetCellRect(&r, row, column)) InvalidateRect(handle, &r, FALSE);
}

// ---- Scroll limits and scrolling ----

void Grid::UpdateRowScroll(int recompute) {
    // Recomputing is needed after a change of counts, sizes or client area. Plain scrolling passes
    // 0 and moves just the thumb.
    if (recompute) {
        fixedRowsHeight = 0;
        for (int r = 0; r < fixedRows && r < rowCount; ++r) fixedRowsHeight += RowHeight(r) + RowLineWidth(r);
        const int space = ClientHeight() - fixedRowsHeight;
        int last = fixedRows;
        if (rowCount > fixedRows) {
            // Finds the smallest top row that still shows the last row in full by adding rows
            // upwards from the end. With 10 rows, 1 of them fixed, heights of 20 plus a 1 pixel
            // line and 100 pixels of space, the sums are 20, 41, 62 and 83; 104 is too much, so
            // the last top row is 6.
            int r = rowCount - 1;
            int used = RowHeight(r);
            // A last row higher than the space itself becomes the top row, since nothing can be
            // shown before it.
            if (used <= space) {
                while (r - 1 >= fixedRows) {
                    const int add = RowHeight(r - 1) + RowLineWidth(r - 1);
                    if (used + add > space) break;
                    used += add;
                    --r;
                }
            }
            last = std::max(r, fixedRows);
        }
        lastTopRow = last;
        ShowVertScroll(lastTopRow != fixedRows);
        // The page is the share of scrolling rows in the last view: with 10 rows, 1 fixed and last
        // top row 6 it is 4 * 1000 / 9 = 444. The multiplication is done in 64 bits because a
        // large row count times 1000 does not fit an int.
        SetVertPage(rowCount > fixedRows
                        ? static_cast<int>(int64_t(rowCount - lastTopRow) * kScale / (rowCount - fixedRows))
                        : kScale);
        // After rows were removed or the window grew, the old top row may lie beyond the new
        // limit. ScrollToRow reads lastTopRow, so it must have been stored before this call.
        if (topRow > lastTopRow) ScrollToRow(lastTopRow);
    }
    // When everything fits both values are equal, and the division would be by zero.
    if (lastTopRow != fixedRows)
        SetVertPos(static_cast<int>(int64_t(topRow - fixedRows) * kScale / (lastTopRow - fixedRows)));
    // Outside SetCurrentCell a scroll change is reported with the other cell equal to the current
    // one. Inside it kSuspended holds this back, so that otherRow and otherColumn keep the cell
    // being left.
    if (!(gridFlags & kSuspended)) {
        otherRow = currentRow;
        otherColumn = currentColumn;
        OnCurrentChanged();
    }
}

// The same computation as UpdateRowScroll for columns: it caches the fixed width, finds the last
// left column from the right end and updates the horizontal bar.
void Grid::UpdateColumnScroll(int recompute) {
    if (recompute) {
        fixedColumnsWidth = 0;
        for (int c = 0; c < fixedColumns && c < columnCount; ++c)
            fixedColumnsWidth += ColumnWidth(c) + ColumnLineWidth(c);
        const int space = ClientWidth() - fixedColumnsWidth;
        int last = fixedColumns;
        if (columnCount > fixedColumns) {
            int c = columnCount - 1;
            int used = ColumnWidth(c);
            if (used <= space) {
                while (c - 1 >= fixedColumns) {
                    const int add = ColumnWidth(c - 1) + ColumnLineWidth(c - 1);
                    if (used + add > space) break;
                    used += add;
                    --c;
                }
            }
            last = std::max(c, fixedColumns);
        }
        lastLeftColumn = last;
        ShowHorzScroll(lastLeftColumn != fixedColumns);
        SetHorzPage(columnCount > fixedColumns ? (columnCount - lastLeftColumn) * kScale / (columnCount - fixedColumns)
                                               : kScale);
        if (leftColumn > lastLeftColumn) ScrollToColumn(lastLeftColumn);
    }
    if (lastLeftColumn != fixedColumns)
        SetHorzPos((leftColumn - fixedColumns) * kScale / (lastLeftColumn - fixedColumns));
    if (!(gridFlags & kSuspended)) {
        otherRow = currentRow;
        otherColumn = currentColumn;
        OnCurrentChanged();
    }
}

// Makes row the first scrolling row, limited to the range from fixedRows to lastTopRow, so callers
// may pass values outside it, such as topRow - 1 at the top. The limits come from the last
// recomputing UpdateRowScroll.
void Grid::ScrollToRow(int row) {
    row = std::max(fixedRows, std::min(row, rowCount));
    row = std::max(fixedRows, std::min(row, lastTopRow));
    if (row == topRow) return;
    CloseDropDown();
    if (handle) {
        const int width = ClientWidth(), height = ClientHeight();
        const int scrollable = height - fixedRowsHeight;
        RECT area{0, fixedRowsHeight, width, height};
        const int from = std::min(row, topRow), to = std::max(row, topRow);
        int moved = 0;
        // Adds up the rows between the old and the new top. The sum stops once it exceeds the
        // visible space, since the whole area is then repainted anyway.
        for (int r = from; r < to && moved <= scrollable; ++r) moved += RowHeight(r) + RowLineWidth(r);
        if (moved <= scrollable && scrollable > 0) {
            const int dy = row < topRow ? moved : -moved;
            ScrollWindow(handle, 0, dy, &area, &area);
            // The pixels still valid are moved and the uncovered band is repainted. Going from top
            // row 5 to 3 with rows of 21 pixels shifts the content down by 42 and leaves the upper
            // 42 pixels of the scrolling area to paint.
            RECT band = dy > 0 ? RECT{0, fixedRowsHeight, width, fixedRowsHeight + dy} : RECT{0, height + dy, width, height};
            InvalidateRect(handle, &band, FALSE);
        } else {
            InvalidateRect(handle, &area, FALSE);
        }
    }
    // The new top must be stored before the calls below, because the thumb position and the
    // editor's rectangle are computed from it.
    topRow = row;
    UpdateRowScroll(0);
    PlaceEditor();
    OnScrolled();
}

// The horizontal counterpart of ScrollToRow, moving the area to the right of the fixed columns.
void Grid::ScrollToColumn(int column) {
    column = std::max(fixedColumns, std::min(column, columnCount));
    column = std::max(fixedColumns, std::min(column, lastLeftColumn));
    if (column == leftColumn) return;
    if (handle) {
        const int width = ClientWidth(), height = ClientHeight();
        const int scrollable = width - fixedColumnsWidth;
        RECT area{fixedColumnsWidth, 0, width, height};
        const int from = std::min(column, leftColumn), to = std::max(column, leftColumn);
        int moved = 0;
        for (int c = from; c < to && moved <= scrollable; ++c) moved += ColumnWidth(c) + ColumnLineWidth(c);
        if (moved <= scrollable && scrollable > 0) {
            const int dx = column < leftColumn ? moved : -moved;
            ScrollWindow(handle, dx, 0, &area, &area);
            RECT band = dx > 0 ? RECT{fixedColumnsWidth, 0, fixedColumnsWidth + dx, height} : RECT{width + dx, 0, width, height};
            InvalidateRect(handle, &band, FALSE);
        } else {
            InvalidateRect(handle, &area, FALSE);
        }
    }
    leftColumn = column;
    UpdateColumnScroll(0);
    PlaceEditor();
}

// Serves both scroll bars: the direction picks the counts and sizes, and the target index is then
// limited by ScrollToRow or ScrollToColumn. It returns 1 for unused codes as well, so the message
// counts as handled.
int Grid::Scroll(bool vert, int code, int pos) {
    const int fixed = vert ? fixedRows : fixedColumns;
    const int first = vert ? topRow : leftColumn;
    const int last = vert ? lastTopRow : lastLeftColumn;
    const int count = vert ? rowCount : columnCount;
    const int space = (vert ? ClientHeight() - fixedRowsHeight : ClientWidth() - fixedColumnsWidth);
    auto size = [&](int i) { return vert ? RowHeight(i) + RowLineWidth(i) : ColumnWidth(i) + ColumnLineWidth(i); };
    int target = first;
    switch (code) {
    case SB_LINEUP: target = first - 1; break;
    case SB_LINEDOWN: target = first + 1; break;
    case SB_PAGEUP: {
        int used = 0, i = first;
        // Counts upwards from the present first row for as long as the rows fit, so that row ends
        // up last on the new page. If rows 10 down to 6 fit, i stops at 5 and the target is 6. The
        // minimum with first - 1 guarantees a step even when a single row fills the view.
        for (; i >= fixed && used + size(i) <= space; --i) used += size(i);
        target = std::min(i + 1, first - 1);
        break;
    }
    case SB_PAGEDOWN: {
        int used = 0, i = first;
        // The last row that fits becomes the first of the next page. If rows 10 to 14 fit, i stops
        // at 15 and the target is 14; the maximum with first + 1 again forces at least one step.
        for (; i < count && used + size(i) <= space; ++i) used += size(i);
        target = std::max(i - 1, first + 1);
        break;
    }
    case SB_THUMBPOSITION: {
        const int page = ProportionalThumb ? (vert ? vertPage : horzPage) : 0;
        // A page of the full scale means there is nothing to scroll, and the divisor below would
        // be zero.
        if (page >= kScale) return 1;
        // The thumb travels from 0 to kScale - page. With fixed 1, last 6, page 444 and position
        // 278 this gives 1 + 5 * 278 / 556, which is row 3 after rounding down.
        target = fixed + static_cast<int>(int64_t(last - fixed) * pos / (kScale - page));
        break;
    }
    case SB_TOP: target = fixed; break;
    case SB_BOTTOM: target = last; break;
    default: return 1;
    }
    if (vert)
        ScrollToRow(target);
    else
        ScrollToColumn(target);
    return 1;
}

// Brings the scroll and cell positions back into range after the counts or the window have
// changed. The lower limit wins over the upper one: with no rows and 1 fixed row, both topRow and
// currentRow become 1, a cell that GetCellRect rejects.
void Grid::ClampPositions() {
    topRow = std::max(fixedRows, std::min(topRow, rowCount - 1));
    leftColumn = std::max(fixedColumns, std::min(leftColumn, columnCount - 1));
    const bool fixedMay = gridFlags & kFixedCurrent;
    currentRow = std::max(fixedMay ? 0 : fixedRows, std::min(currentRow, rowCount - 1));
    currentColumn = std::max(fixedMay ? 0 : fixedColumns, std::min(currentColumn, columnCount - 1));
    currentRow = std::max(currentRow, 0);
    currentColumn = std::max(currentColumn, 0);
    // Without a window there is no client size, so the scroll limits wait until OnCreate calls
    // this again.
    if (!handle) return;
    UpdateRowScroll(1);
    UpdateColumnScroll(1);
}

// Call this after the content or the counts change. Resetting the automatic sizes comes first,
// because ClampPositions measures the rows and columns and would otherwise work with the old
// sizes.
void Grid::Refresh() {
    if (!handle) return;
    for (GridObj* o = rows; o; o = o->next) static_cast<GridRow*>(o)->Reset();
    for (GridObj* o = columns; o; o = o->next) static_cast<GridCol*>(o)->Reset();
    ClampPositions();
    InvalidateRect(handle, nullptr, FALSE);
    PlaceEditor();
    OnScrolled();
}

// ---- Current cell ----

int Grid::SetCurrentCell(int column, int row, int sameIsNoop) {
    // Fixed cells cannot become current without kFixedCurrent, so such a request moves to the
    // first scrolling row or column.
    if (!(gridFlags & kFixedCurrent)) {
        row = std::max(row, fixedRows);
        column = std::max(column, fixedColumns);
    }
    row = std::max(0, std::min(row, rowCount - 1));
    column = std::max(0, std::min(column, columnCount - 1));
    // An empty grid, and with sameIsNoop an unchanged cell, count as success. With sameIsNoop 0
    // the same cell passes through the whole sequence again, including the commit of an open edit.
    if (!rowCount || !columnCount || (sameIsNoop && row == currentRow && column == currentColumn)) return 1;
    // While CanLeaveCell runs, the other cell is the destination; afterwards it is the cell being
    // left, which is what OnCurrentChanged finds. A refusal returns 0 with the current cell
    // unchanged.
    otherRow = row;
    otherColumn = column;
    if (!CanLeaveCell()) return 0;
    // The flag keeps the scrolling below from reporting on its own, so one move gives one
    // notification. The earlier state is kept, so a nested call neither notifies nor clears the
    // flag of the outer one.
    const unsigned wasSuspended = gridFlags & kSuspended;
    gridFlags |= kSuspended;
    otherRow = currentRow;
    otherColumn = currentColumn;
    // The old cell is invalidated while the current position and the scroll position still
    // describe where it is on the screen.
    InvalidateCell(currentColumn, currentRow);
    if (handle) {
        if (row >= fixedRows) {
            if (row < topRow) {
                ScrollToRow(row);
            } else {
                const int space = ClientHeight() - fixedRowsHeight;
                int used = 0;
                // Measures from the top row to the target to see whether it is fully visible
                // already; if so, nothing scrolls.
                for (int r = topRow; r < row && used <= space; ++r) used += RowHeight(r) + RowLineWidth(r);
                if (used + RowHeight(row) > space) {
                    int top = row;
                    used = RowHeight(row);
                    // Goes back from the target to fill the view, so that it appears at the
                    // bottom. With 100 pixels of space and rows of 20 plus 1, a target of row 8
                    // takes in rows 7, 6 and 5, and row 5 becomes the top.
                    while (top - 1 >= fixedRows && used + RowHeight(top - 1) + RowLineWidth(top - 1) <= space)
                    {
                        --top;
                        used += RowHeight(top) + RowLineWidth(top);
                    }
                    ScrollToRow(top);
                }
            }
        }
        if (column >= fixedColumns) {
            if (column < leftColumn) {
                ScrollToColumn(column);
            } else {
                const int space = ClientWidth() - fixedColumnsWidth;
                int used = 0;
                for (int c = leftColumn; c < column && used <= space; ++c) used += ColumnWidth(c) + ColumnLineWidth(c);
                if (used + ColumnWidth(column) > space) {
                    int left = column;
                    used = ColumnWidth(column);
                    while (left - 1 >= fixedColumns &&
                           used + ColumnWidth(left - 1) + ColumnLineWidth(left - 1) <= space)
                    {
                        --left;
                        used += ColumnWidth(left) + ColumnLineWidth(left);
                    }
                    ScrollToColumn(left);
                }
            }
        }
    }
    currentRow = row;
    currentColumn = column;
    InvalidateCell(-1, -1);
    PlaceEditor();
    // The flag is still set during this call, so scrolling or selecting from within the handler
    // does not notify again.
    if (!wasSuspended) OnCurrentChanged();
    gridFlags = (gridFlags & ~kSuspended) | wasSuspended;
    return 1;
}

// Leaving a cell commits its edit. A value that StoreEdit refuses therefore keeps the user in the
// cell, and SetCurrentCell returns 0.
int Grid::CanLeaveCell() {
    CloseDropDown();
    return CommitEdit();
}

void Grid::OnCurrentChanged() {}
void Grid::OnScrolled() {}
HCURSOR Grid::GetCellCursor(int, int) { return nullptr; }

// The in-place editor counts as part of the grid, so the focus frame stays and a click does not
// pull the focus away from the grid.
int Grid::HasFocus() {
    HWND focus = GetFocus();
    return handle && (focus == handle || (editor && editor->handle && focus == editor->handle));
}

void Grid::CloseDropDown() {
    if (!dropDown) return;
    // The pointer is given up before the window is destroyed, so a call that comes back here
    // meanwhile finds no drop-down. The object itself is deleted later, since it may still be
    // handling a message.
    Window* list = dropDown.release();
    list->DestroyWindow();
    DeleteLater(list);
}

// ---- Widths ----

void Grid::AutoSizeColumns() {
    // Measuring a column can ask for its width, which would lead back here; the sizing flag stops
    // that. Without a window there is no width to share out.
    if (sizing || !handle) return;
    sizing = 1;
    int available = ClientWidth();
    // The fixed columns keep their widths and are taken off first; the scrolling ones share what
    // remains.
    for (int c = 0; c < fixedColumns && c < columnCount; ++c) available -= ColumnWidth(c) + ColumnLineWidth(c);
    available = std::max(available, 0);
    struct Limits {
        GridCol* column;
        int min, max, cells;
    };
    std::vector<Limits> all;
    int sumMin = 0, sumMax = 0, stretch = 0;
    for (GridObj* o = columns; o; o = o->next) {
        auto* col = static_cast<GridCol*>(o);
        if (col->index < fixedColumns || col->index >= columnCount) continue;
        int min = 0, max = 0;
        col->GetWidthLimits(&min, &max);
        int cells = 0;
        for (GridObj* r = rows; r; r = r->next) cells = std::max(cells, static_cast<GridRow*>(r)->CellWidth(col->index));
        // The limits are cut to the available width, but never below the widest cell that a row
        // object needs in this column.
        min = std::max(std::min(min, available), cells);
        max = std::max(std::min(max, available), cells);
        // The line after the last column is left out of the sums, so it may fall beyond the right
        // edge.
        const int line = col->index == columnCount - 1 ? 0 : col->vertLine;
        sumMin += min + line;
        sumMax += max + line;
        if ((col->flags & (GridObj::kStretch | GridObj::kAutoSize)) && (col->flags & GridObj::kStretch)) ++stretch;
        all.push_back({col, min, max, cells});
    }
    for (const Limits& l : all) {
        // Columns with a set size entered the sums above but keep their width.
        if (!(l.column->flags & (GridObj::kStretch | GridObj::kAutoSize))) continue;
        int w;
        if (available < sumMin) {
            // Too little room even for the minimum widths: each column takes its minimum and the
            // grid scrolls horizontally.
            w = std::min(l.min, available);
        } else if (sumMax < available) {
            // More room than the maximum widths need: the surplus goes to the stretched columns in
            // equal parts. With 300 available, a maximum sum of 200 and two such columns, each
            // gets 50 more.
            w = std::max(l.max, l.cells);
            if ((l.column->flags & GridObj::kStretch) && stretch) w += (available - sumMax) / stretch;
        } else {
            // Equal sums leave nothing to share out.
            w = l.min + (sumMax > sumMin ? MulDiv(available - sumMin, l.max - l.min, sumMax - sumMin) : 0);
        }
        // In between, the room above the minimum is spread in proportion to each column's range.
        // With 300 available and limits of 50 to 150 and 50 to 250, the sums are 100 and 400, and
        // the widths become 50 + 67 = 117 and 50 + 133 = 183.
        l.column->size = w;
    }
    sizing = 0;
}

// SetWidth takes the new size for both kinds of object, so for a row it means the height. An index
// without an object is ignored.
void Grid::SetSize(int index, int isRow, int size) {
    GridObj* o = isRow ? static_cast<GridObj*>(FindRowObject(index)) : FindColumn(index);
    if (o) o->SetWidth(size);
}

// Leaves both values alone when the index has no object, so callers must set defaults first; they
// use 0 and 0x7fff.
void Grid::GetSizeLimits(int index, int isRow, int* min, int* max) {
    if (isRow) {
        if (GridRow* r = FindRowObject(index)) r->GetHeightLimits(min, max);
    } else if (GridCol* c = FindColumn(index)) {
        c->GetWidthLimits(min, max);
    }
}

// By default a line can be dragged just in the fixed area, that is, in the headings. An object
// with kOwnResize decides for itself and is given its position along the line.
int Grid::CanResize(int column, int row, int isRow, int inFixedArea) {
    GridObj* o = isRow ? static_cast<GridObj*>(FindRowObject(row)) : FindColumn(column);
    if (o && (o->flags & GridObj::kOwnResize)) return o->CanResize(isRow ? column : row, inFixedArea);
    return inFixedArea;
}

// ---- Painting ----

HBRUSH Grid::OwnerBrush(HDC dc) {
    HWND parent = GetParent(handle);
    // Asks the parent for a background in the way a list box does, so a dialog that colours its
    // list boxes colours the grid too. The brush is borrowed and must not be deleted here.
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORLISTBOX,
                                                                   reinterpret_cast<WPARAM>(dc),
                                                                   reinterpret_cast<LPARAM>(handle)))
                          : nullptr;
    return brush ? brush : WindowColor().handle;
}

// Paints the visible cells that meet the update rectangle, then the empty space to the right and
// below, then the focus frame on top. Since WM_ERASEBKGND is answered without painting, every part
// of the client area has to be covered here.
void Grid::Paint(HDC dc, const RECT& update) {
    DCHolder holder(dc);
    SelectFont(holder);
    const HBRUSH brush = OwnerBrush(dc);
    const int width = ClientWidth(), height = ClientHeight();
    int y = 0, xEnd = 0;
    bool anyRow = false;
    ForShown(rowCount, fixedRows, topRow, [&](int r) {
        if (y >= update.bottom || y >= height) return false;
        const int h = RowHeight(r), line = RowLineWidth(r);
        // Rows wholly above the update rectangle are passed over, but their height still counts
        // towards the position of those below.
        if (y + h + line <= update.top) {
            y += h + line;
            return true;
        }
        anyRow = true;
        int x = 0;
        ForShown(columnCount, fixedColumns, leftColumn, [&](int c) {
            if (x >= update.right || x >= width) return false;
            const int w = ColumnWidth(c), vline = ColumnLineWidth(c);
            // A column to the left of the update rectangle is skipped in the same way, and x
            // advances regardless.
            if (x + w + vline > update.left) {
                DrawHorzLines(dc, c, r, y + h, x, x + w);
                DrawVertLines(dc, c, r, x + w, y, y + h);
                RECT cell{x, y, x + w, y + h};
                DrawCell(dc, c, r, cell, update, brush);
            }
            x += w + vline;
            return true;
        });
        xEnd = x;
        y += h + line;
        return true;
    });
    // If no row was drawn, xEnd is still 0 and no column extent is known, so the background fill
    // starts at the top instead of below the rows.
    if (!anyRow) y = 0;
    const HBRUSH rest = gridBackground ? gridBackground->handle : brush;
    RECT right{xEnd, 0, width, y};
    if (right.left < right.right && right.top < right.bottom) FillRect(dc, &right, rest);
    RECT below{0, y, width, height};
    if (below.top < below.bottom) FillRect(dc, &below, rest);
    RECT current, meet;
    // The frame comes last, because the cells would paint over it. With kAlwaysFrame it is shown
    // without the focus too.
    if (rowCount && columnCount && (HasFocus() || (gridFlags & kAlwaysFrame)) && GetCellRect(&current, -1, -1) &&
        IntersectRect(&meet, &current, &update))
        DrawFocusFrame(dc, current);
}

// Draws the outer border after Notify has switched frame on; the cells are painted by the overload
// above.
void Grid::Paint(HDC dc, const RECT* update) {
    if (frame && handle && IsWindowVisible(handle)) DrawChildBorder(dc, handle, update);
}

// The row object is asked first, then the column object, and each may decline by returning 0. The
// plain fill at the end makes sure that no cell keeps old pixels.
int Grid::DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT& update, HBRUSH brush) {
    if (GridRow* r = FindRowObject(row))
        if (r->DrawCell(dc, column, cell, update, brush)) return 1;
    if (GridCol* c = FindColumn(column))
        if (c->DrawCell(dc, row, cell, update, brush)) return 1;
    FillRect(dc, &cell, brush);
    return 1;
}

// A row object that draws its own line wins; otherwise the column object draws its part.
void Grid::DrawHorzLines(HDC dc, int column, int row, int y, int x1, int x2) {
    if (GridRow* r = FindRowObject(row))
        if (r->DrawHorzLine(dc, column, y, x1, x2)) return;
    if (GridCol* c = FindColumn(column)) c->DrawHorzLine(dc, row, y, x1, x2);
}

// The order is reversed for vertical lines: a column object takes over even if it has no line to
// draw, and the row object is asked only when there is none.
void Grid::DrawVertLines(HDC dc, int column, int row, int x, int y1, int y2) {
    if (GridCol* c = FindColumn(column)) {
        c->DrawVertLine(dc, row, x, y1, y2);
        return;
    }
    if (GridRow* r = FindRowObject(row)) r->DrawVertLine(dc, column, x, y1, y2);
}

// Four filled strips, each 1 pixel wide, inside the cell's rectangle. PlaceEditor leaves the same
// pixel free, so the frame stays visible around an editor.
void Grid::DrawFocusFrame(HDC dc, const RECT& rect) {
    const HBRUSH brush = SysColorBrush(COLOR_WINDOWTEXT).handle;
    RECT sides[4] = {{rect.left, rect.top, rect.right, rect.top + 1},
                     {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                     {rect.left, rect.top, rect.left + 1, rect.bottom},
                     {rect.right - 1, rect.top, rect.right, rect.bottom}};
    for (RECT& side : sides) FillRect(dc, &side, brush);
}

// ---- Messages ----

LRESULT Grid::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_VSCROLL: return Scroll(true, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
    case WM_HSCROLL: return Scroll(false, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
    // Claims the background as erased, which avoids a flash before Paint fills the whole client
    // area.
    case WM_ERASEBKGND: return 1;
    // Asks the dialog manager for every key, including Enter, Escape and Tab. Escape therefore has
    // to be turned into a cancel command in OnKeyDown.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_MOUSEACTIVATE:
        if (gridFlags & kNoActivate) return MA_NOACTIVATE;
        break;
    case WM_ENABLE:
        disabled = wParam ? 0 : 1;
        if (handle) InvalidateRect(handle, nullptr, FALSE);
        break;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        // The clipboard commands belong to the open editor; without one the base class handles
        // them.
        if (editor && editor->handle) return SendMessageA(editor->handle, msg, wParam, lParam);
        break;
    case WM_SETCURSOR: {
        // Other parts of the window and child windows, such as the editor, keep their own cursor
        // handling.
        if (LOWORD(lParam) != HTCLIENT || reinterpret_cast<HWND>(wParam) != handle) break;
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(handle, &p);
        int column = 0, row = 0, isRow = 0;
        HCURSOR c = nullptr;
        // A line that can be resized takes precedence over the cell under it. Below the rows an
        // arrow is set, and a null cursor from GetCellCursor leaves the choice to the base class.
        if (LineAt(p.x, p.y, &column, &row, &isRow)) {
            c = ProgramCursor(isRow ? 1 : 2);
        } else {
            RowAt(p.y, &row);
            ColumnAt(p.x, &column);
            if (row == -2)
                c = LoadCursorA(nullptr, IDC_ARROW);
            else if (row >= 0 && column >= 0)
                c = GetCellCursor(column, row);
        }
        if (!c) break;
        ::SetCursor(c);
        return 1;
    }
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void Grid::OnCreate() {
    ChildWindow::OnCreate();
    // The counts grow until they include each object's index, so a grid built from column objects
    // alone already has its columns. Larger counts set earlier are kept.
    for (GridObj* o = columns; o; o = o->next) columnCount = std::max(columnCount, o->index + 1);
    for (GridObj* o = rows; o; o = o->next) rowCount = std::max(rowCount, o->index + 1);
    ClampPositions();
    // Row -1 tells OnCurrentChanged that no cell was left before this first report.
    otherRow = -1;
    OnCurrentChanged();
}

// A new client size makes the stretched widths stale. Clearing them before ClampPositions has them
// computed again while it measures the columns.
void Grid::OnResize() {
    for (GridObj* o = columns; o; o = o->next)
        if (o->flags & GridObj::kStretch) o->size = 0;
    for (GridObj* o = rows; o; o = o->next)
        if (o->flags & GridObj::kStretch) o->size = 0;
    ClampPositions();
    if (handle) InvalidateRect(handle, nullptr, FALSE);
    OnScrolled();
    PlaceEditor();
}

void Grid::OnSetFocus() {
    InvalidateCell(-1, -1);
    ChildWindow::OnSetFocus();
    // An open editor takes the focus over from the grid, so typing continues in it after the user
    // returns to the window.
    if (editor && editor->handle && IsWindowVisible(editor->handle)) ::SetFocus(editor->handle);
}

void Grid::OnKillFocus() {
    CloseDropDown();
    InvalidateCell(-1, -1);
}

intptr_t Grid::Notify(int code, intptr_t a, intptr_t b) {
    if (code == kCloseDropDowns) {
        CloseDropDown();
        return 1;
    }
    if (code == 10002) {  // the owner draws our border
        frame = 1;
        HWND parent = handle ? GetParent(handle) : nullptr;
        if (parent) {
            RECT r;
            GetWindowRect(handle, &r);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
            // The border lies outside the grid's own window, so the area to repaint is mapped to
            // the parent's coordinates and widened by 2 pixels on each side.
            InflateRect(&r, 2, 2);
            InvalidateRect(parent, &r, FALSE);
        }
        return 1;
    }
    return ChildWindow::Notify(code, a, b);
}

// Gives the middle of the current cell. If the cell is out of view GetCellRect leaves an empty
// rectangle, and the point becomes 0, 0.
void Grid::GetContextPoint(int* x, int* y) {
    RECT r;
    GetCellRect(&r, -1, -1);
    *x = (r.left + r.right) / 2;
    *y = (r.top + r.bottom) / 2;
}

// The point arrives in screen coordinates. The cell under it is made current first, so that the
// menu and its later commands concern the cell that was clicked.
MenuCfg* Grid::GetContextMenu(int x, int y) {
    POINT p{x, y};
    if (handle) ScreenToClient(handle, &p);
    int column = 0, row = 0;
    ColumnAt(p.x, &column);
    RowAt(p.y, &row);
    if (column >= 0 && row >= 0) SetCurrentCell(column, row, 1);
    // The current cell is used even if the move was refused. The row's menu comes before the
    // column's, and the base class is the fallback.
    if (GridRow* r = FindRowObject(currentRow))
        if (MenuCfg* m = r->GetContextMenu()) return m;
    if (GridCol* c = FindColumn(currentColumn))
        if (MenuCfg* m = c->GetContextMenu()) return m;
    return ChildWindow::GetContextMenu(x, y);
}

// Commands go to the current cell's row object, then to its column object; 0 means that neither
// used the command. CommandState asks in the same order, so a command's state comes from the
// object that would be asked first to run it.
int Grid::OnCommand(int id) {
    if (GridRow* r = FindRowObject(currentRow))
        if (r->OnCommand(id)) return 1;
    if (GridCol* c = FindColumn(currentColumn))
        if (c->OnCommand(id)) return 1;
    return 0;
}

int Grid::CommandState(int id, int* state) {
    if (GridRow* r = FindRowObject(currentRow))
        if (r->CommandState(id, state)) return 1;
    if (GridCol* c = FindColumn(currentColumn))
        if (c->CommandState(id, state)) return 1;
    return 0;
}

// ---- Keys ----

void Grid::OnKeyDown(unsigned* key) {
    // The objects of the current cell see each key before the grid does. A nonzero result or a
    // cleared key ends the handling; otherwise the key may have been changed and goes on.
    if (GridRow* r = FindRowObject(currentRow))
        if (r->OnKeyDown(key) || !*key) {
            *key = 0;
            return;
        }
    if (GridCol* c = FindColumn(currentColumn))
        if (c->OnKeyDown(key) || !*key) {
            *key = 0;
            return;
        }
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (*key) {
    case VK_ESCAPE:
        // Posted rather than sent, so this key handler returns before the parent acts on the
        // cancel and perhaps destroys the grid.
        if (HWND parent = GetParent(handle)) PostMessageA(parent, WM_COMMAND, IDCANCEL, 0);
        break;
    // The arrows may step out of the range, because SetCurrentCell limits the position and treats
    // an unchanged cell as a success.
    case VK_LEFT: SetCurrentCell(currentColumn - 1, currentRow, 1); break;
    case VK_RIGHT: SetCurrentCell(currentColumn + 1, currentRow, 1); break;
    case VK_UP: SetCurrentCell(currentColumn, currentRow - 1, 1); break;
    case VK_DOWN: SetCurrentCell(currentColumn, currentRow + 1, 1); break;
    case VK_PRIOR: KeyPageUp(ctrl); break;
    case VK_NEXT: KeyPageDown(ctrl); break;
    case VK_HOME: KeyHomeEnd(true, ctrl); break;
    case VK_END: KeyHomeEnd(false, ctrl); break;
    default: ChildWindow::OnKeyDown(key); break;
    }
    *key = 0;
}

// Moves up so that the current row becomes the last one on the new page; with Ctrl it goes to the
// first scrolling row.
void Grid::KeyPageUp(bool ctrl) {
    if (ctrl) {
        SetCurrentCell(currentColumn, fixedRows, 1);
        return;
    }
    const int minRow = (gridFlags & kFixedCurrent) ? 0 : fixedRows;
    const int height = ClientHeight();
    // With a height of 121, fixed rows of 21, rows of 21 and current row 20, the totals are 42,
    // 63, 84 and 105. The next one, 126, is too much, so row 17 becomes both top and current.
    int total = fixedRowsHeight, last = currentRow;
    for (int r = currentRow; r >= minRow; --r) {
        total += RowHeight(r) + RowLineWidth(r);
        if (total > height) break;
        last = r;
    }
    ScrollToRow(std::max(last, fixedRows));
    SetCurrentCell(currentColumn, last, 1);
}

void Grid::KeyPageDown(bool ctrl) {
    if (ctrl) {
        SetCurrentCell(currentColumn, rowCount - 1, 1);
        return;
    }
    // Brings the current row to the top and then selects the last row that fits below it.
    // ScrollToRow may stop earlier near the end, which is why the loop starts at topRow and not at
    // the current row.
    if (currentRow >= fixedRows) ScrollToRow(currentRow);
    const int height = ClientHeight();
    int y = fixedRowsHeight, last = topRow;
    for (int r = topRow; r < rowCount; ++r) {
        if (y + RowHeight(r) > height) break;
        last = r;
        y += RowHeight(r) + RowLineWidth(r);
    }
    SetCurrentCell(currentColumn, last, 1);
}

// With Ctrl the target is the first or last scrolling column; without it, the column at the far
// end of one page from the current one.
void Grid::KeyHomeEnd(bool home, bool ctrl) {
    if (!columnCount || !rowCount) return;
    int candidate;
    if (home) {
        if (ctrl) {
            candidate = fixedColumns;
        } else {
            const int width = ClientWidth();
            int total = fixedColumnsWidth;
            candidate = currentColumn;
            // Collects columns leftwards while the current one still fits at the right edge.
            // Without a fitting column the candidate stays the current one.
            for (int c = currentColumn; c >= fixedColumns; --c) {
                total += ColumnWidth(c) + ColumnLineWidth(c);
                if (total > width) break;
                candidate = c;
            }
        }
    } else if (ctrl) {
        candidate = columnCount - 1;
    } else {
        if (currentColumn >= fixedColumns) ScrollToColumn(currentColumn);
        const int width = ClientWidth();
        int x = fixedColumnsWidth;
        candidate = leftColumn;
        for (int c = leftColumn; c < columnCount; ++c) {
            if (x + ColumnWidth(c) > width) break;
            candidate = c;
            x += ColumnWidth(c) + ColumnLineWidth(c);
        }
    }
    // Refused candidates give way one column at a time towards the current one.
    const int step = home ? 1 : -1;
    for (int c = candidate; c >= 0 && c < columnCount; c += step) {
        // CanLeaveCell is asked with the destination in the other cell, so a derived class can
        // refuse single columns. If 5 is current and End proposes 9, then 9, 8, 7 and so on are
        // tried until one is accepted or 5 is reached.
        otherColumn = c;
        otherRow = currentRow;
        if (CanLeaveCell()) {
            if (home && c >= fixedColumns) ScrollToColumn(c);
            SetCurrentCell(c, currentRow, 1);
            return;
        }
        if (c == currentColumn) return;
    }
}

// Characters take the same way as keys: row object, column object, then the grid. Enter that
// neither object used acts as a double click.
void Grid::OnChar(unsigned* key) {
    if (GridRow* r = FindRowObject(currentRow))
        if (r->OnChar(key) || !*key) {
            *key = 0;
            return;
        }
    if (GridCol* c = FindColumn(currentColumn))
        if (c->OnChar(key) || !*key) {
            *key = 0;
            return;
        }
    if (*key == VK_RETURN) {
        otherRow = currentRow;
        otherColumn = currentColumn;
        OnDoubleClicked();
        *key = 0;
        return;
    }
    ChildWindow::OnChar(key);
}

// Turns a double click into Enter for the objects of the current cell, so both ways of opening a
// cell end in the same OnChar.
void Grid::OnDoubleClicked() {
    unsigned key = VK_RETURN;
    if (GridRow* r = FindRowObject(currentRow))
        if (r->OnChar(&key)) return;
    if (GridCol* c = FindColumn(currentColumn)) c->OnChar(&key);
}

void Grid::OnSysKeyDown(unsigned* key) {
    if (GridRow* r = FindRowObject(currentRow))
        if (r->OnSysKeyDown(key)) {
            *key = 0;
            return;
        }
    if (GridCol* c = FindColumn(currentColumn))
        if (c->OnSysKeyDown(key)) {
            *key = 0;
            return;
        }
    ChildWindow::OnSysKeyDown(key);
}

void Grid::OnSysChar(unsigned* key) {
    if (GridRow* r = FindRowObject(currentRow))
        if (r->OnSysChar(key)) {
            *key = 0;
            return;
        }
    if (GridCol* c = FindColumn(currentColumn))
        if (c->OnSysChar(key)) {
            *key = 0;
            return;
        }
    ChildWindow::OnSysChar(key);
}

// One wheel line scrolls one row and the current cell stays where it is; ScrollToRow limits the
// result.
int Grid::OnWheel(int lines) {
    ScrollToRow(topRow + lines);
    return 1;
}

// ---- Mouse ----

int Grid::StartOf(bool isRow, int index) {
    // Finds the client coordinate where a row or column begins by adding up what is shown before
    // it. The result stays -1 for an index that is scrolled out of view.
    int at = 0, result = -1;
    if (isRow)
        ForShown(rowCount, fixedRows, topRow, [&](int r) {
            if (r == index) {
                result = at;
                return false;
            }
            at += RowHeight(r) + RowLineWidth(r);
            return true;
        });
    else
        ForShown(columnCount, fixedColumns, leftColumn, [&](int c) {
            if (c == index) {
                result = at;
                return false;
            }
            at += ColumnWidth(c) + ColumnLineWidth(c);
            return true;
        });
    return result;
}

// Tells whether the point is on a line that can be dragged, and sets isRow to the direction. The
// cell is filled in either way. Where two lines cross, the row line is tried first.
int Grid::LineAt(int x, int y, int* column, int* row, int* isRow) {
    const int onColumn = ColumnAt(x, column);
    const int onRow = RowAt(y, row);
    int min = 0, max = 0x7fff;
    // A row may normally be resized from within the fixed columns, and a column from within the
    // fixed rows; CanResize receives that as its last argument.
    if (onRow && *row >= 0 && CanResize(*column, *row, 1, x < fixedColumnsWidth)) {
        GetSizeLimits(*row, 1, &min, &max);
        // Without a range between the limits there is nothing to drag, so the line acts as part of
        // the cell.
        if (min < max) {
            *isRow = 1;
            return 1;
        }
    }
    min = 0;
    max = 0x7fff;
    if (onColumn && *column >= 0 && CanResize(*column, *row, 0, y < fixedRowsHeight)) {
        GetSizeLimits(*column, 0, &min, &max);
        if (min < max) {
            *isRow = 0;
            return 1;
        }
    }
    return 0;
}

// Passes the mouse to objects flagged kMouse, with coordinates measured from the cell's corner. A
// nonzero answer from the row object keeps the message from the column object.
void Grid::SendToObjects(UINT msg, WPARAM keys, int column, int row, int x, int y) {
    RECT cell;
    if (!GetCellRect(&cell, row, column)) return;
    GridRow* r = FindRowObject(row);
    if (r && (r->flags & GridObj::kMouse) && r->OnMouse(msg, keys, x - cell.left, y - cell.top)) return;
    GridCol* c = FindColumn(column);
    if (c && (c->flags & GridObj::kMouse)) c->OnMouse(msg, keys, x - cell.left, y - cell.top);
}

// Gives one object the mouse for as long as it needs it; a null object ends that. The capture is
// released only if the grid still holds it, so another window's capture is left alone.
void Grid::TrackObject(GridObj* object, int row, int column) {
    tracking = object;
    trackRow = row;
    trackColumn = column;
    if (!handle) return;
    if (object)
        SetCapture(handle);
    else if (GetCapture() == handle)
        ReleaseCapture();
}

void Grid::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    if (tracking) {
        RECT cell;
        // The tracked object receives coordinates relative to its own cell even when the mouse is
        // elsewhere, so they can be negative. If the cell has scrolled away the rectangle is empty
        // and they are client coordinates.
        GetCellRect(&cell, trackRow, trackColumn);
        if (tracking->OnMouse(msg, keys, x - cell.left, y - cell.top)) {
            ChildWindow::OnMouse(msg, keys, x, y);
            return;
        }
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: MouseDown(msg, keys, x, y); break;
    case WM_MOUSEMOVE: MouseMove(keys, x, y); break;
    case WM_LBUTTONUP: MouseUp(x, y); break;
    case WM_LBUTTONDBLCLK: {
        int column = 0, row = 0;
        // The bitwise operator is needed here: both calls must run to fill in column and row, and
        // a logical one would skip RowAt when ColumnAt reports a line.
        const int onLine = ColumnAt(x, &column) | RowAt(y, &row);
        if (!onLine && column >= 0 && row >= 0) {
            otherColumn = column;
            otherRow = row;
            OnDoubleClicked();
        }
        break;
    }
    default: break;
    }
    // The handlers above can lead to the window being destroyed, so the handle is tested before
    // the base class is called.
    if (handle) ChildWindow::OnMouse(msg, keys, x, y);
}

// The left button starts a resize on a line that allows it. In other places a press selects the
// cell and passes the click on to its objects.
void Grid::MouseDown(UINT msg, WPARAM keys, int x, int y) {
    if (!(gridFlags & kNoActivate) && handle && !HasFocus()) ::SetFocus(handle);
    // Setting the focus runs other handlers, which may have closed the window.
    if (!handle) return;
    int column = 0, row = 0, isRow = 0;
    if (msg == WM_LBUTTONDOWN) {
        SetCapture(handle);
        if (LineAt(x, y, &column, &row, &isRow)) {
            int min = 0, max = 0x7fff;
            GetSizeLimits(isRow ? row : column, isRow, &min, &max);
            const int start = StartOf(isRow, isRow ? row : column);
            const bool inFixed = isRow ? x < fixedColumnsWidth : y < fixedRowsHeight;
            // The allowed range for the line, in client coordinates: a column that starts at 60
            // with limits of 20 and 200 can be dragged from 80 to 260.
            resizeMin = start + min;
            resizeMax = start + max;
            RECT band = isRow ? RECT{0, resizeMin, inFixed ? fixedColumnsWidth : ClientWidth(), resizeMax + 1}
                              : RECT{resizeMin, 0, resizeMax + 1, inFixed ? fixedRowsHeight : ClientHeight()};
            // ClipCursor expects screen coordinates. The band is 1 pixel longer than the range
            // because its right and bottom edges are exclusive.
            MapWindowPoints(handle, nullptr, reinterpret_cast<POINT*>(&band), 2);
            ClipCursor(&band);
            resized = isRow ? row : column;
            // The start is the mouse position, not the exact line, so EndResize can use the plain
            // distance moved as the change in size.
            resizeStart = trackPos = std::max(resizeMin, std::min(isRow ? y : x, resizeMax));
            if (isRow)
                XorHorzLine(handle, trackPos);
            else
                XorVertLine(handle, trackPos);
            resizeMode = isRow ? 1 : 2;
            return;
        }
    }
    ColumnAt(x, &column);
    RowAt(y, &row);
    if (column < 0 || row < 0) return;
    int c = column, r = row;
    // A click on a heading keeps that coordinate: in fixed row 0 and column 3 it makes column 3
    // current but leaves the current row as it was.
    if (!(gridFlags & kFixedCurrent)) {
        if (c < fixedColumns) c = currentColumn;
        if (r < fixedRows) r = currentRow;
    }
    if (!SetCurrentCell(c, r, 1)) return;
    // The cell really clicked, perhaps a heading, goes into the other cell, since the current one
    // may differ from it. The objects are sent the clicked cell too.
    otherColumn = column;
    otherRow = row;
    SendToObjects(msg, keys, column, row, x, y);
}

void Grid::MouseMove(WPARAM keys, int x, int y) {
    const gui_state::Capture& drag = gui_state::Drag();
    // While the grid is the source of a running drag, moving the mouse must not change the
    // selection.
    if (drag.mode != gui_state::kNone && drag.source == this) return;
    if (resizeMode) {
        const int at = std::max(resizeMin, std::min(resizeMode == 1 ? y : x, resizeMax));
        if (at == trackPos) return;
        if (resizeMode == 1) {
            // The line is drawn by inverting pixels, so drawing it again at the old place removes
            // it before it appears at the new one.
            XorHorzLine(handle, trackPos);
            XorHorzLine(handle, at);
        } else {
            XorVertLine(handle, trackPos);
            XorVertLine(handle, at);
        }
        trackPos = at;
        return;
    }
    int column = 0, row = 0;
    ColumnAt(x, &column);
    RowAt(y, &row);
    if (keys & MK_LBUTTON) {
        bool outside = false;
        int r = row, c = column;
        // Below the cells the target is the first row that does not fit completely, so selecting
        // it scrolls by a small step. With height 121, 21 pixels of fixed rows, rows of 20 plus 1
        // and top row 3, rows 3 to 6 fit and the target is 7.
        if (row == -2 || y >= ClientHeight()) {
            r = topRow;
            int at = fixedRowsHeight;
            for (; r < rowCount && at + RowHeight(r) <= ClientHeight(); ++r) at += RowHeight(r) + RowLineWidth(r);
            outside = true;
        } else if (row == -1 || row < fixedRows) {
            // Above the scrolling rows, or over the fixed ones, the target is the row just before
            // the top one, which scrolls back by one.
            r = topRow - 1;
            outside = true;
        }
        if (column == -2 || x >= ClientWidth()) {
            c = leftColumn;
            int at = fixedColumnsWidth;
            for (; c < columnCount && at + ColumnWidth(c) <= ClientWidth(); ++c)
                at += ColumnWidth(c) + ColumnLineWidth(c);
            outside = true;
        } else if (column == -1) {
            c = leftColumn - 1;
            outside = true;
        } else if (column < fixedColumns) {
            c = currentColumn - 1;
            outside = true;
        }
        const int oldRow = currentRow, oldColumn = currentColumn;
        // Targets beyond the ends are limited by SetCurrentCell. At the edge the cell no longer
        // changes, and that ends the repeated moves below.
        SetCurrentCell(c, r, 1);
        const bool changed = oldRow != currentRow || oldColumn != currentColumn;
        if (changed) SendToObjects(WM_MOUSEMOVE, keys, currentColumn, currentRow, x, y);
        // Posted again while the button is held outside, so that the grid
        // goes on scrolling; not once the edge is reached. The posted moves
        // come before the release in the queue: the button's own state tells.
        if (outside && changed && handle && GetAsyncKeyState(VK_LBUTTON) < 0) {
            // Paints at once, because Windows delivers WM_PAINT after posted messages and the
            // repeated moves would keep it waiting. The next position is then taken from the
            // cursor, not from this message.
            UpdateWindow(handle);
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(handle, &p);
            PostMessageA(handle, WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
        }
    } else if ((keys & MK_RBUTTON) && column >= 0 && row >= 0) {
        const int oldRow = currentRow, oldColumn = currentColumn;
        SetCurrentCell(column, row, 1);
        if (oldRow != currentRow || oldColumn != currentColumn)
            SendToObjects(WM_MOUSEMOVE, keys, column, row, x, y);
    }
}

// Removes the tracking line, shifts what lies beyond it and then applies the size. Take a column
// that starts at 60 and is 50 wide, dragged from 109 to 129: the content from 109 on moves right
// by 20, 60 to 129 is repainted and the width becomes 70.
void Grid::EndResize() {
    const bool isRow = resizeMode == 1;
    if (isRow)
        XorHorzLine(handle, trackPos);
    else
        XorVertLine(handle, trackPos);
    const int difference = trackPos - resizeStart;
    if (difference) {
        const int oldSize = isRow ? RowHeight(resized) : ColumnWidth(resized);
        const int start = StartOf(isRow, resized);
        RECT client;
        GetClientRect(handle, &client);
        RECT beyond = client;
        (isRow ? beyond.top : beyond.left) = resizeStart;
        if (isRow)
            ScrollWindow(handle, 0, difference, &beyond, &client);
        else
            ScrollWindow(handle, difference, 0, &beyond, &client);
        RECT band = client;
        if (isRow) {
            // The row or column itself is repainted from its start, since its content may be laid
            // out differently at the new size. The maximum with 0 covers a start of -1.
            band.top = std::max(0, start);
            band.bottom = std::max(resizeStart, trackPos) + 1;
        } else {
            band.left = std::max(0, start);
            band.right = std::max(resizeStart, trackPos) + 1;
        }
        InvalidateRect(handle, &band, FALSE);
        SetSize(resized, isRow, oldSize + difference);
        // The new size changes how many rows or columns fit, so the scroll limits are computed
        // again before the editor is placed.
        if (isRow)
            UpdateRowScroll(1);
        else
            UpdateColumnScroll(1);
        PlaceEditor();
    }
    resizeMode = 0;
}

void Grid::MouseUp(int x, int y) {
    const bool resizing = resizeMode != 0;
    if (resizing) EndResize();
    // Lifts the limit that MouseDown put on the cursor for a resize.
    ClipCursor(nullptr);
    if (handle && GetCapture() == handle) ReleaseCapture();
    // The release that ends a resize is not a click on a cell.
    if (resizing) return;
    int column = 0, row = 0;
    const int onLine = ColumnAt(x, &column) | RowAt(y, &row);
    if (!onLine && column >= 0 && row >= 0) OnClicked();
}

// ---- Row moves by drag ----

GridObj* Grid::ObjectAt(int column, int row, unsigned flag, int* position) {
    // Finds the object at a cell that has one of the given flags, the row object first. The
    // position is the coordinate along that object: the column for a row object, the row for a
    // column object.
    GridRow* r = FindRowObject(row);
    if (r && (r->flags & flag)) {
        *position = column;
        return r;
    }
    GridCol* c = FindColumn(column);
    if (c && (c->flags & flag)) {
        *position = row;
        return c;
    }
    return nullptr;
}

// Carries a possible drag through its phases: 0 asks, 1 starts, and from 2 on the drag ends. The
// object's answer is passed back, with 0 meaning no drag from here.
int Grid::OnMouseRepeat(int phase, int x, int y) {
    constexpr unsigned kDragFlags = GridObj::kOwnDrag | GridObj::kMovable;
    if (phase >= 2) {
        GridObj* source = dragSource;
        // Cleared before the object is told, so the grid no longer names a source while the drag
        // is being ended. The mouse position is not used in this phase.
        dragSource = nullptr;
        return source ? source->OnDragStart(phase, dragSourcePos) : 0;
    }
    int column = 0, row = 0;
    ColumnAt(x, &column);
    RowAt(y, &row);
    if (column < 0 || row < 0) return 0;
    int position = 0;
    GridObj* o = ObjectAt(column, row, kDragFlags, &position);
    if (!o) return 0;
    const int answer = o->OnDragStart(phase, position);
    if (phase == 1 && answer) {
        dragSource = o;
        dragSourcePos = position;
    }
    return answer;
}

// Translates the drag into steps for the object under the mouse: 0 on entering, 1 on leaving, 2
// while moving over it and 3 for the drop. A nonzero answer means that the position is accepted.
int Grid::OnDragOver(uint32_t item, int step, int x, int y) {
    constexpr unsigned kDragFlags = GridObj::kOwnDrag | GridObj::kMovable;
    const int code = static_cast<int>(item & 0x7FFFFFFF);
    auto leave = [&] {
        if (dropTarget) dropTarget->OnDragStep(code, 1, dropTargetPos);
        dropTarget = nullptr;
    };
    if (step == 1) {
        leave();
        return 0;
    }
    int column = 0, row = 0;
    ColumnAt(x, &column);
    RowAt(y, &row);
    // Over the fixed cells or outside the grid each move scrolls by one row or column instead of
    // offering a target. The old target is left, because different cells now lie under the mouse.
    if (step == 2) {
        const bool above = row == -1 || (row >= 0 && row < fixedRows), below = row == -2;
        const bool left = column == -1 || (column >= 0 && column < fixedColumns), right = column == -2;
        if (above || below || left || right) {
            if (above) ScrollToRow(topRow - 1);
            if (below) ScrollToRow(topRow + 1);
            if (left) ScrollToColumn(leftColumn - 1);
            if (right) ScrollToColumn(leftColumn + 1);
            leave();
            return 0;
        }
    }
    int position = 0;
    GridObj* o = (column >= 0 && row >= 0) ? ObjectAt(column, row, kDragFlags, &position) : nullptr;
    if (o != dropTarget) {
        leave();
        dropTarget = o;
        dropTargetPos = position;
        if (!o) return 0;
        const int answer = o->OnDragStep(code, 0, position);
        // A drop on an object that was not yet the target first enters it and then continues
        // below, so the object sees both steps in order.
        if (step != 3) return answer;
    }
    if (!dropTarget) return 0;
    dropTargetPos = position;
    if (step == 3) {
        // A refused drop keeps the target, so a later leave step still reaches it.
        if (!dropTarget->OnDragStep(code, 3, position)) return 0;
        dropTarget = nullptr;
        return 1;
    }
    return dropTarget->OnDragStep(code, 2, position);
}

// ---- Editing ----

void Grid::BeginEdit(Window* newEditor) {
    // An edit still open is closed without storing; callers who want to keep it must use
    // CommitEdit first.
    CloseEditor();
    // The grid counts as editing even without an editor window. CommitEdit then still calls
    // StoreEdit, with a null editor.
    editing = 1;
    if (!newEditor) return;
    // The grid owns the editor from here on. It is placed before it is shown, so it does not
    // appear in a wrong position first.
    editor.reset(newEditor);
    PlaceEditor();
    if (editor->handle) {
        ShowWindow(editor->handle, SW_SHOW);
        ::SetFocus(editor->handle);
    }
}

// Stores the open edit through the row object if the current row has one, otherwise through the
// column object. The result is 1 if nothing was being edited or the value was taken; on 0 the
// editor stays open with its text.
int Grid::CommitEdit() {
    if (!editing) return 1;
    int stored = 1;
    if (GridRow* r = FindRowObject(currentRow))
        stored = r->StoreEdit(editor.get(), currentColumn);
    else if (GridCol* c = FindColumn(currentColumn))
        stored = c->StoreEdit(editor.get(), currentRow);
    if (!stored) return 0;
    CloseEditor();
    return 1;
}

void Grid::CloseEditor() {
    // Cleared first, so a focus change during the closing cannot commit the edit that is being
    // given up.
    editing = 0;
    if (!editor) return;
    CloseDropDown();
    // Must be read before the window goes, because afterwards the focus is no longer with the
    // editor. It returns to the grid only if the editor had it.
    const bool hadFocus = editor->handle && GetFocus() == editor->handle;
    Window* old = editor.release();
    // The editor may be closing from inside its own key handler: its handle
    // goes now, the object at the next flush.
    old->DestroyWindow();
    DeleteLater(old);
    if (hadFocus && handle) ::SetFocus(handle);
}

void Grid::PlaceEditor() {
    if (!editor || !editor->handle) return;
    RECT r;
    // When the current cell is out of view the editor is moved outside the client area rather than
    // hidden, so it can keep the focus and its text until the cell comes back.
    if (!GetCellRect(&r, -1, -1)) r = RECT{-1000, -1000, -990, -990};
    // One pixel is left on each side for the focus frame: a cell from 0 to 50 gives an editor that
    // starts at 1 and is 48 wide. A very small cell gives 0 instead of a negative size.
    MoveWindow(editor->handle, r.left + 1, r.top + 1, std::max(0, int(r.right - r.left - 2)),
               std::max(0, int(r.bottom - r.top - 2)), TRUE);
    if (auto* e = dynamic_cast<GridEdit*>(editor.get())) e->SetFormatRect();
    InvalidateRect(editor->handle, nullptr, TRUE);
}

// ---- GridEdit ----

GridEdit::GridEdit(Grid* grid_, int multiLine_, DisPicture* picture_, int frame_)
    : ButtonEdit(grid_, 0, picture_, frame_), grid(grid_) {
    // The editor starts invisible and outside the tab order; BeginEdit shows it once it is in
    // place.
    style = (style | 0x0080 /* ES_AUTOHSCROLL */ | 0x0040 /* ES_AUTOVSCROLL */) & ~(WS_VISIBLE | WS_TABSTOP);
    multiLine = multiLine_;
    limit = 0x7fff;
    styleNumber = grid_->styleNumber;
}

int GridEdit::HasFocus() { return handle && GetFocus() == handle; }

// Sets the place from the grid's current cell with the same inset as PlaceEditor, so the cell must
// be current before the editor is created.
void GridEdit::Create(const RECT& rect, HWND parent) {
    RECT cell{};
    grid->GetCellRect(&cell, -1, -1);
    placeX = cell.left + 1;
    placeY = cell.top + 1;
    placeWidth = std::max(0, int(cell.right - cell.left - 2));
    placeHeight = std::max(0, int(cell.bottom - cell.top - 2));
    ButtonEdit::Create(rect, parent);
}

void GridEdit::OnCreate() {
    ButtonEdit::OnCreate();
    // With a style number the font is left to the base class; without one the editor takes the
    // grid's font, so the text does not change its look when editing starts.
    if (!styleNumber && handle) SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(grid->Font()), FALSE);
    SetFormatRect();
}

// Sets the inner text margins of 1 pixel. The right one is dropped if a button strip is there. An
// edit control obeys EM_SETRECT just when it is multi-line.
void GridEdit::SetFormatRect() {
    if (!handle) return;
    RECT c;
    GetClientRect(handle, &c);
    RECT r{c.left + 1, c.top + 1, StripWidth() ? c.right : c.right - 1, c.bottom - 1};
    SendMessageA(handle, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

LRESULT GridEdit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_CUT:
    case WM_COPY:
        // Without a selection, cut and copy take the whole text: 0 and -1 select everything before
        // the base class acts.
        if (handle && GetSelLength() == 0) SendMessageA(handle, EM_SETSEL, 0, -1);
        break;
    case WM_SIZE: {
        // An edit control computes its text rectangle anew when its size changes, so the margins
        // are set after the base class has run.
        const LRESULT r = ButtonEdit::HandleMessage(msg, wParam, lParam);
        SetFormatRect();
        return r;
    }
    default: break;
    }
    return ButtonEdit::HandleMessage(msg, wParam, lParam);
}

// Keys go to a visible drop-down first, then Enter and Escape end the edit, and arrows at the
// text's edge move on in the grid. What remains is normal editing.
void GridEdit::OnKeyDown(unsigned* key) {
    if (grid->dropDown && grid->dropDown->handle && IsWindowVisible(grid->dropDown->handle)) {
        grid->dropDown->OnKeyDown(key);
        if (!*key) return;
    }
    const unsigned k = *key;
    if (k == VK_RETURN || k == VK_ESCAPE) {
        // Enter and Escape also produce a character message after the key. The code is noted here,
        // and OnChar drops that character.
        swallowChar = k;
        *key = 0;
        // Both calls can destroy this editor's window. The object lives on until the delayed
        // deletion, but nothing more should be done here than return.
        if (k == VK_RETURN)
            grid->CommitEdit();
        else
            grid->CloseEditor();
        return;
    }
    if (k == VK_UP || k == VK_PRIOR || k == VK_DOWN || k == VK_NEXT) {
        const bool up = k == VK_UP || k == VK_PRIOR;
        int line = 0, lines = 1;
        if (multiLine && handle) {
            line = static_cast<int>(SendMessageA(handle, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0));
            lines = static_cast<int>(SendMessageA(handle, EM_GETLINECOUNT, 0, 0));
        }
        if ((up && line == 0) || (!up && line >= lines - 1)) {
            grid->OnKeyDown(key);
            *key = 0;
            return;
        }
    }
    ButtonEdit::OnKeyDown(key);
}

// The drop-down has the first choice here as well. Enter and Escape are dropped, because OnKeyDown
// has already acted on them.
void GridEdit::OnChar(unsigned* key) {
    if (grid->dropDown && grid->dropDown->handle && IsWindowVisible(grid->dropDown->handle)) {
        grid->dropDown->OnChar(key);
        if (!*key) return;
    }
    if (*key == VK_RETURN || *key == VK_ESCAPE) {
        swallowChar = 0;
        *key = 0;
        return;
    }
    ButtonEdit::OnChar(key);
}

// IDOK and IDCANCEL arriving as commands have the same effect as the Enter and Escape keys: the
// first stores the value, the second gives it up.
int GridEdit::OnCommand(int id) {
    if (id == IDOK) {
        grid->CommitEdit();
        return 1;
    }
    if (id == IDCANCEL) {
        grid->CloseEditor();
        return 1;
    }
    return ButtonEdit::OnCommand(id);
}
