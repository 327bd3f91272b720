// Printing a table row by row across pages. A page may end inside a row;
// each cell then remembers its own object and offset, and the page starts
// are kept so that any page can be printed again.

#include <algorithm>

#include "core/Error.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "screentables/ScrObjTable.h"
#include "viewer/PrintContext.h"
#include "viewer/ScrObjText.h"

namespace {

// The part of a print context that is narrowed while a cell prints, saved so that it can be put
// back.
struct PDCParams {
    int left, right, y;
};

// One stack for the whole program. A table inside a cell pushes its own entry on top, so pushes
// and pops must pair up in strict order.
std::vector<PDCParams>& PrintAreas() {
    static std::vector<PDCParams> areas;
    return areas;
}

// Asks the screen once and keeps the result; x still being 0 means it has not been asked. Any
// argument other than LOGPIXELSX gets the vertical value.
int ScreenPixels(int which) {
    static int x = 0, y = 0;
    if (!x) {
        HDC screen = GetDC(nullptr);
        x = GetDeviceCaps(screen, LOGPIXELSX);
        y = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return which == LOGPIXELSX ? x : y;
}

}  // namespace

void PushPrintDCParams(PrintContext* job) { PrintAreas().push_back({job->left, job->right, job->y}); }

void PopPrintDCParams(PrintContext* job) {
    std::vector<PDCParams>& areas = PrintAreas();
    // An empty stack means a pop without its push, and there is nothing to restore from.
    if (areas.empty()) ThrowError(kErrBounds);
    job->left = areas.back().left;
    job->right = areas.back().right;
    job->y = areas.back().y;
    areas.pop_back();
}

// Screen pixels to printer pixels, rounded to the nearest: 48 on a 96 dpi screen become 300 on a
// 600 dpi printer.
int ScaleToPrinterX(PrintContext* job, int n) { return MulDiv(n, job->logPixelsX, ScreenPixels(LOGPIXELSX)); }
int ScaleToPrinterY(PrintContext* job, int n) { return MulDiv(n, job->logPixelsY, ScreenPixels(LOGPIXELSY)); }

bool ScrObjTable::PrintFrom::AllOffsetsZero() const {
    return std::all_of(offsets.begin(), offsets.end(), [](int o) { return o == 0; });
}

// The table position of a page start: the first cell that still has an object gives its position
// plus its offset. If no cell has one, the row's first object stands in.
int ScrObjTable::PrintFrom::Position(ScrObjTable& table) const {
    for (size_t k = 0; k < objects.size(); k++)
        if (objects[k] >= 0) return table.PositionOf(objects[k]) + std::max(0, offsets[k]);
    return table.PositionOf(int(table.CellObjectIndex(0, uint32_t(row))));
}

// Finds the last page start at or before the position. With keys 40 and 90, position 60 finds 40
// and position 30 finds nothing. The pointer goes into the vector, so an Insert can make it stale.
const ScrObjTable::PrintFrom* ScrObjTable::PrintPosition::Find(int position) const {
    auto it = std::upper_bound(points.begin(), points.end(), position,
                               [](int p, const PrintFrom& e) { return p < e.key; });
    return it == points.begin() ? nullptr : &*std::prev(it);
}

void ScrObjTable::PrintPosition::Insert(const PrintFrom& point) {
    auto it = std::lower_bound(points.begin(), points.end(), point.key,
                               [](const PrintFrom& e, int key) { return e.key < key; });
    // A start already kept for this key stays, so printing a page again does not add a second one.
    if (it != points.end() && it->key == point.key) return;
    points.insert(it, point);
}

void ScrObjTable::EndPrint() {
    printPosition.points.clear();
    // Mode 0 makes the next PrintPart count as a first call, which chooses the mode anew.
    printPosition.mode = 0;
}

void ScrObjTable::ReleaseCaches() { EndPrint(); }

// The alignment in the low two bits of wordA picks the table's offset: 0 the indent, 1 the left
// side, 2 the right side, 3 the middle. A table wider than the page gets 0 for the last two. A
// negative row asks for the table's offset alone.
int ScrObjTable::PrintRowX(PrintContext* job, int width, int indent, int row) {
    const int room = job->right - job->left - width;
    int o = 0;
    switch (wordA & 3) {
    case 0: o = indent; break;
    case 1: o = 0; break;
    case 2: o = std::max(0, room); break;
    default: o = std::max(0, room / 2); break;
    }
    if (row < 0) return o;
    // The row's indent already includes the table's, so that is taken off. Right-aligned with room
    // 200, indent 20 and row indent 30, the row starts at 210.
    return ScaleToPrinterX(job, Row(uint32_t(row)).leftIndent) + o - indent;
}

void ScrObjTable::DrawCellEdges(PrintContext* job, uint32_t row, uint32_t cell, const RECT& r, int flags) {
    if (!job->dc) return;
    const int bits = CellBorders(row, cell, true);
    // Where a page cuts a row there may be no border of its own to draw; the cut is closed for
    // cells that have both side borders.
    const bool sides = (bits & kBorderLeft) && (bits & kBorderRight);
    const int tx = std::max(1, ScaleToPrinterX(job, 1)), ty = std::max(1, ScaleToPrinterY(job, 1));
    HBRUSH pen = GetSysColorBrush(COLOR_WINDOWTEXT);
    auto line = [&](int l, int t, int rr, int b) {
        const RECT e{l, t, rr, b};
        // The lines are filled rectangles, so their thickness follows the printer's resolution.
        // The system brush must not be deleted.
        FillRect(job->dc, &e, pen);
    };
    if ((flags & 0x20) ? sides : (bits & kBorderTop)) line(r.left, r.top, r.right, r.top + ty);
    if (bits & kBorderLeft) line(r.left, r.top, r.left + tx, r.bottom);
    // In the last row the line is moved up to stay inside the cell. In other rows it lies just
    // below, where the next row begins.
    const int bottom = row + 1 == RowCount() ? r.bottom - ty : r.bottom;
    if ((flags & 0x40) ? sides : (bits & kBorderBottom)) line(r.left, bottom, r.right, bottom + ty);
    const bool last = cell + 1 == CellCount(row);
    // A shared side is left to the next cell when that one has a left border, so it is not drawn
    // twice.
    if ((bits & kBorderRight) && (last || !(CellBorders(row, cell + 1, true) & kBorderLeft)))
        line(r.right - tx, r.top, r.right, r.bottom);
}

// Prints from *position until the page is full. Returns 1 with *position set to where the next
// page starts, or 0 with -1 when nothing remains. The start of the next page is kept with each
// cell's own place.
int ScrObjTable::PrintPart(PrintContext* job, int* position, int end, int xShift, int* tooWide, int draw) {
    EnsureLayout(false);
    if (!RowCount() || !job) {
        *position = -1;
        return 0;
    }
    const bool firstCall = printPosition.mode == 0;
    if (firstCall) {
        printPosition.mode = 3;
        // A request for the whole table uses mode 3; any other start or end takes the mode of the
        // selection, if there is one.
        if (*position != 0 || end != -1) {
            UpdateCellSelection();
            printPosition.mode = selection.Mode() ? selection.Mode() : 3;
        }
    }
    if (printPosition.mode == TableSelection::kText) {
        *position = -1;
        return 0;  // the cells' objects print the selected text
    }
    auto firstObjects = [&](PrintFrom& p, uint32_t row) {
        p.row = int(row);
        p.Resize(int(CellCount(row)));
        for (uint32_t k = 0; k < CellCount(row); k++) {
            if (!Cell(row, k)->objects) continue;
            p.objects[k] = int(CellObjectIndex(k, row));
            p.offsets[k] = 0;
        }
    };
    PrintFrom start;
    if (const PrintFrom* p = printPosition.Find(*position)) {
        // Copied, because the Insert at the end may move the kept entries.
        start = *p;
    } else {
        int at = 0, offset = 0;
        TableCellPos cell;
        if (ObjectAtOffset(*position, &at, &offset, false)) CellOfObject(at, cell);
        // Without a kept start, printing begins at the top of the row that holds the position, not
        // in the middle of a cell.
        firstObjects(start, cell.row);
        start.key = *position;
    }
    const int tableW = ScaleToPrinterX(job, tableWidth), indent = ScaleToPrinterX(job, leftPosition);
    PrintFrom next;
    bool stopped = false;
    for (uint32_t row = uint32_t(start.row); row < RowCount(); row++) {
        const bool firstRow = row == uint32_t(start.row);
        const uint32_t n = CellCount(row);
        const int rowTop = job->y;
        int lowest = job->y;
        int x = job->left + int16_t(PrintRowX(job, tableW, indent, int(row))) - xShift;
        // The bottoms are filled in once all cells have printed and the row's height is known.
        std::vector<RECT> rects(n);
        const int gap = ScaleToPrinterX(job, Row(row).gap);
        for (uint32_t k = 0; k < n; k++) {
            const int w = ScaleToPrinterX(job, Cell(row, k)->width);
            if (x + w > job->right && tooWide) *tooWide = 1;
            rects[k] = RECT{x, rowTop, x + w, rowTop};
            int first = Cell(row, k)->objects ? int(CellObjectIndex(k, row)) : -1, firstOffset = 0;
            if (firstRow && k < start.objects.size()) {
                // On a continued row each cell goes on at its own object. A negative one means the
                // cell has nothing more to print, and just its edges are drawn.
                first = start.objects[k];
                firstOffset = std::max(0, start.offsets[k]);
            }
            if (first >= 0) {
                PushPrintDCParams(job);
                // The object prints through the same job, so the job is narrowed to the inside of
                // the cell meanwhile.
                job->left = x + gap;
                job->right = x + w - gap;
                job->y = rowTop + ScaleToPrinterY(job, 1);
                // A row at the top of a page: the cell's page starts below
                // the inset, so that a line fitting the page but not below
                // the inset prints clipped instead of waiting for a page
                // it never gets.
                const int pageTop = job->top;
                if (firstRow && rowTop <= pageTop) job->top = job->y;
                const int endObject = int(CellObjectEnd(k, row));
                try {
                for (int i = first; i < endObject; i++) {
                    ScreenObj* o = ObjectAt(i);
                    if (!o) continue;
                    int at = firstRow && i == first ? firstOffset : 0, wide = 0;
                    const int answer = o->PrintPart(job, &at, -1, 0, &wide, draw);
                    // The tallest cell decides where the row ends.
                    lowest = std::max(lowest, job->y);
                    if (answer && at != -1) {
                        // The first cell that does not finish opens the next page's start. The
                        // remaining cells of the row still print and add their own places to it.
                        if (!stopped) {
                            next.row = int(row);
                            next.Resize(int(n));
                            stopped = true;
                        }
                        next.objects[k] = i;
                        // For text, position 1 counts as its beginning and is stored as 0, which
                        // lets AllOffsetsZero recognise it.
                        next.offsets[k] = at == 1 && dynamic_cast<ScrObjText*>(o) ? 0 : at;
                        break;
                    }
                }
                } catch (...) {
                    // The job's top is not part of the saved parameters, so it is put back
                    // separately here and on the normal way out.
                    job->top = pageTop;
                    PopPrintDCParams(job);
                    throw;
                }
                job->top = pageTop;
                PopPrintDCParams(job);
            }
            x += w;
        }
        const int rowBottom = lowest + ScaleToPrinterY(job, 1);
        const bool endsHere = stopped && next.row == int(row);
        // If all cells would go on at offset 0, the row gets no edges on this page.
        if (draw && (!endsHere || !next.AllOffsetsZero())) {
            const int bottom = endsHere || lowest > job->bottom ? lowest - 1 : rowBottom;
            int flags = 0x10;
            // The first row on a later page takes its top edge by the rule for cut rows in
            // DrawCellEdges; a row that ends here does the same for its bottom.
            if (firstRow && !firstCall) flags |= 0x30;
            if (endsHere) flags |= 0x40;
            for (uint32_t k = 0; k < n; k++) {
                rects[k].bottom = bottom;
                DrawCellEdges(job, row, k, rects[k], flags);
            }
        }
        job->y = rowBottom;
        if (stopped) break;
        if (rowBottom > job->bottom) {
            // The page is full but no row is left, so stopped stays false and the table reports
            // that it is finished.
            if (row + 1 >= RowCount()) break;
            firstObjects(next, row + 1);
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        *position = -1;
        return 0;
    }
    next.key = next.Position(*this);
    // Must be kept before returning: the next call gets only the position and finds the cells'
    // separate places through it.
    printPosition.Insert(next);
    *position = next.key;
    return 1;
}
