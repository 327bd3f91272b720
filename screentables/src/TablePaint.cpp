// Painting a screen table: the rows touched by the clip rectangle, found
// through the row index by y; the cell objects painted in their cells; the
// vertical edges while walking the cells and the horizontal ones merged per
// y, so that a shared edge is drawn once.
#include <algorithm>

#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/sysmetrics.h"
#include "screentables/ScrObjTable.h"

namespace {

// The pens of the edge styles, made again when the system colours change.
HPEN EdgePen(int style) {
    // A pen together with the colour it was made for, so that a changed system colour is noticed
    // at the next use.
    struct Kept {
        HPEN pen = nullptr;
        COLORREF colour = 0;
    };
    static Kept kept[4];
    // Selected cells are filled with the highlight colour, so their edges take the window colour
    // to stand out from it.
    const COLORREF colour = GetSysColor(style == kEdgeSelected ? COLOR_WINDOW : COLOR_WINDOWTEXT);
    Kept& k = kept[style & 3];
    if (!k.pen || k.colour != colour) {
        // Deleting is possible here because the drawing code selects the old pen back right after
        // each line, so no device context still holds this one.
        if (k.pen) DeleteObject(k.pen);
        k.pen = CreatePen(style == kEdgeDotted ? PS_DOT : PS_SOLID, 1, colour);
        k.colour = colour;
    }
    // The cache keeps ownership: callers select the pen and must not delete it.
    return k.pen;
}

// A hidden edge is still painted, in the background brush, so that an edge drawn there before
// disappears. LineTo leaves out its end point, so both ways cover top to bottom - 1.
void VerticalEdge(HDC dc, int style, int x, int top, int bottom, HBRUSH background) {
    if (style == kEdgeHidden) {
        HGDIOBJ old = SelectObject(dc, background);
        PatBlt(dc, x, top, 1, bottom - top, PATCOPY);
        SelectObject(dc, old);
        return;
    }
    HGDIOBJ old = SelectObject(dc, EdgePen(style));
    MoveToEx(dc, x, top, nullptr);
    LineTo(dc, x, bottom);
    SelectObject(dc, old);
}

void FillArea(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    // Callers pass computed borders that may cross, for example when the table starts left of the
    // clip rectangle; then there is nothing to fill.
    if (right <= left || bottom <= top) return;
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
}

}  // namespace

// The order of the tests is the precedence. Printing ignores selection and edit mode; on screen
// selection beats a border, and an edge without either is dotted in active edit mode and hidden
// otherwise.
int ScrObjTable::EdgeStyle(int flags, bool editActive) {
    if (flags & kEdgeFlagPrinting) return flags & kEdgeFlagBorder ? kEdgeBorder : kEdgeHidden;
    if (flags & kEdgeFlagSelected) return kEdgeSelected;
    if (flags & kEdgeFlagBorder) return kEdgeBorder;
    return editActive ? kEdgeDotted : kEdgeHidden;
}

// Adds one horizontal piece and keeps the segments sorted by x, which Draw relies on. Without
// override the first piece at an x stays. With override a selected or border piece cuts its way
// in, while a hidden or dotted one merely extends the line at its ends.
void ScrObjTable::LineDraw::Insert(LinePtr s, bool override) {
    auto byX = [](const LinePtr& a, const LinePtr& b) { return a.x < b.x; };
    if (!override) {
        auto at = std::lower_bound(segments.begin(), segments.end(), s, byX);
        if (at == segments.end() || at->x != s.x) segments.insert(at, s);
        return;
    }
    const int end = s.x + s.length;
    if (s.style == kEdgeSelected || s.style == kEdgeBorder) {
        // A line that must show replaces what it covers.
        auto first = std::find_if(segments.begin(), segments.end(), [&](const LinePtr& e) { return e.x + e.length > s.x; });
        if (first == segments.end()) {
            segments.push_back(s);
            return;
        }
        // From first to last are the segments that s touches. With 0 to 100 and 100 to 200
        // present, a piece from 50 to 150 touches both and leaves 0 to 50 on the left and 150 to
        // 200 on the right.
        auto last = first;
        while (last + 1 != segments.end() && (last + 1)->x < end) ++last;
        LinePtr left = *first, right = *last;
        left.length = std::max(0, s.x - first->x);
        right.length = std::max(0, right.x + right.length - end);
        right.x = end;
        // The first segment reaching past s.x may begin beyond the end of s; then s falls in a gap
        // and nothing needs cutting.
        if (first->x >= end) {
            // Nothing overlapped: the segment goes in before first.
            segments.insert(first, s);
            return;
        }
        // An exact match only changes its style, which saves erasing and inserting again.
        if (!left.length && !right.length && first == last && first->x == s.x && first->length == s.length) {
            first->style = s.style;
            return;
        }
        // Erasing invalidates the iterators, so the place is carried on as an index.
        const auto at = segments.erase(first, last + 1) - segments.begin();
        std::vector<LinePtr> put;
        if (left.length) put.push_back(left);
        put.push_back(s);
        if (right.length) put.push_back(right);
        segments.insert(segments.begin() + at, put.begin(), put.end());
        return;
    }
    // A hidden or dotted edge only fills where nothing is yet.
    if (segments.empty()) {
        segments.push_back(s);
        return;
    }
    const int lo = segments.front().x, hi = segments.back().x + segments.back().length;
    // With segments spanning 50 to 150, a piece from 0 to 200 adds 0 to 50 here and 150 to 200
    // below. If it ends before the first segment, all of it is added.
    if (s.x < lo) {
        LinePtr before = s;
        before.length = std::min(end, lo) - s.x;
        segments.insert(segments.begin(), before);
    }
    if (end > hi) {
        LinePtr after = s;
        after.x = std::max(s.x, hi);
        after.length = end - after.x;
        segments.push_back(after);
    }
}

void ScrObjTable::LineDraw::Draw() {
    for (const LinePtr& s : segments) {
        // The segments are sorted by x, so none of the later ones can reach the clip rectangle
        // either.
        if (s.x > clip.right) break;
        if (s.x + s.length < clip.left || s.length <= 0) continue;
        if (s.style == kEdgeHidden) {
            // Uses the brush selected into the device context, which Paint sets to the background.
            // Starting at s.x + 1 spares the pixel of the vertical edge, already drawn by then.
            PatBlt(dc, s.x + 1, y, s.length - 1, 1, PATCOPY);
        } else {
            HGDIOBJ old = SelectObject(dc, EdgePen(s.style));
            MoveToEx(dc, s.x, y, nullptr);
            LineTo(dc, s.x + s.length, y);
            SelectObject(dc, old);
        }
    }
    segments.clear();
}

// Adds one piece per cell for the top or bottom edges of a row. x moves on by the cell widths,
// starting from the row's own left position.
void ScrObjTable::AddRowEdges(LineDraw& draw, uint32_t row, bool top, bool override, int x0, bool editActive) {
    int x = x0 + RowX(int(row));
    for (uint32_t k = 0; k < CellCount(row); k++) {
        int flags = 0;
        SetBorderFlag(Cell(row, k)->borders & (top ? kBorderTop : kBorderBottom), flags);
        if (CellSelected(row, k)) flags |= kEdgeFlagSelected;
        const int w = Cell(row, k)->width;
        draw.Insert(LinePtr{x, w, EdgeStyle(flags, editActive)}, override);
        x += w;
    }
}

bool ScrObjTable::EditActive() { return active && owner && owner->IsEditMode(0); }

void ScrObjTable::Paint(HDC dc, int firstLine, int y, const RECT& clip, HBRUSH background) {
    paintedObjects = 0;
    EnsureLayout(false);
    // Must come before the rows are painted, since fills and edge styles ask CellSelected and
    // RowSelected.
    UpdateCellSelection();
    if (!RowCount()) return;
    // y is where firstLine appears, so the table's top can lie above the view: with y = 0,
    // firstLine = 3 and a line unit of 16 it is -48.
    const int tableTop = y - firstLine * LineUnit();
    const int x0 = owner ? owner->LeftOf(this) : 0;
    const bool editActive = EditActive();
    uint32_t row = 0;
    // Starts at the indexed row at or above the clip's top instead of at row 0. Without such an
    // entry the walk begins at the first row.
    if (const SupplData::RowPtr* e = index.ind.FindByY(clip.top - tableTop); e && e->top <= clip.top - tableTop)
        row = uint32_t(e->row);
    int object = row ? int(CellObjectIndex(0, row)) : 0;
    // An index entry for exactly this row already knows its first object and overrides the
    // computed number.
    if (const SupplData::RowPtr* e = index.ind.FindByRow(int(row)); e && e->row == int(row)) object = e->first;
    // Stays selected for the whole walk because hidden horizontal edges are painted with the
    // current brush.
    HGDIOBJ oldBrush = SelectObject(dc, background);
    for (; row < RowCount(); row++) {
        const int top = tableTop + RowTop(row);
        if (top > clip.bottom) break;
        const int n = RowObjectCount(row);
        if (top + Row(row).height > clip.top && CellCount(row)) PaintRow(dc, row, top, x0, object, clip, background, editActive);
        // Counted for rows that are not painted too; otherwise the next row would start with the
        // wrong objects.
        object += n;
    }
    SelectObject(dc, oldBrush);
}

// Paints from left to right: the space before the row, its left edge, each cell with its right
// edge, then the space after. The horizontal edges come last, so the fills cannot cover them.
void ScrObjTable::PaintRow(HDC dc, uint32_t row, int top, int x0, int& object, const RECT& clip, HBRUSH background,
                           bool editActive) {
    HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
    const TableRow& r = Row(row);
    const int height = r.height;
    const int bottom = top + height;
    const bool lastRow = row + 1 == RowCount();
    const bool rowSelected = RowSelected(row);
    int x = x0 + RowX(int(row));
    FillArea(dc, clip.left, top, x, bottom, rowSelected ? highlight : background);
    const uint32_t cells = CellCount(row);
    auto cellFlags = [&](uint32_t k, int bit) {
        int flags = 0;
        SetBorderFlag(CellBorders(row, k, false) & bit, flags);
        if (CellSelected(row, k)) flags |= kEdgeFlagSelected;
        return flags;
    };
    // Only the first cell draws its left edge here. The later ones share theirs with the right
    // edge of the cell before.
    if (x >= clip.left && x <= clip.right) VerticalEdge(dc, EdgeStyle(cellFlags(0, kBorderLeft), editActive), x, top, bottom, background);
    int at = object;
    for (uint32_t k = 0; k < cells && x <= clip.right; k++) {
        const int w = Cell(row, k)->width;
        const int count = Cell(row, k)->objects;
        const bool cellSelected = CellSelected(row, k);
        HBRUSH fill = cellSelected ? highlight : background;
        // A cell left of the clip is passed over, but its width and objects still count for those
        // that follow.
        if (x + w < clip.left) {
            x += w;
            at += count;
            continue;
        }
        // The first pixel line of the row belongs to the top edge.
        int offset = 1;
        // Down to the row's bottom; in the last row not over its bottom edge.
        const int limit = height - (lastRow ? 1 : 0);
        for (int j = 0; j < count && at + j < int(Count()); j++) {
            ScreenObj* o = Face(uint32_t(at + j));
            if (!o) continue;
            const int h = o->LinesHeight(0, -1, -1, nullptr, 1);
            const int oy = top + offset;
            if (oy + h >= clip.top && oy <= clip.bottom && offset < limit) {
                // The visible part in the object's own coordinates. With x = 100 and clip.left =
                // 130 it starts at 30; the minimum of 1 keeps the object off the cell's left edge.
                RECT inner{std::max<int>(1, clip.left - x), std::max<int>(0, clip.top - oy), std::min<int>(w, clip.right - x),
                           std::min<int>(limit - offset, clip.bottom - oy)};
                if (inner.right > inner.left && inner.bottom > inner.top) {
                    const int saved = SaveDC(dc);
                    POINT origin{};
                    // Moves the origin so that the object can paint at 0, 0. The clipping below
                    // takes logical coordinates and so has to come after this.
                    OffsetViewportOrgEx(dc, x, oy, &origin);
                    IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
                    try {
                        o->Paint(dc, 0, 0, inner, fill);
                    } catch (...) {
                        // The origin and clip must be put back before the error goes on, or later
                        // painting would be displaced.
                        RestoreDC(dc, saved);
                        throw;
                    }
                    RestoreDC(dc, saved);
                    paintedObjects++;
                }
            }
            // Objects outside the clip move the offset too, so the next one lands at its proper
            // height.
            offset += h;
        }
        at += count;
        if (offset < height) FillArea(dc, x + 1, top + offset, x + w, bottom - (lastRow ? 1 : 0), fill);
        x += w;
        if (x < clip.left || x > clip.right) continue;
        // The shared edge is decided once: a selected or border right edge of this cell wins,
        // otherwise the left edge of the next cell decides.
        const int own = EdgeStyle(cellFlags(k, kBorderRight), editActive);
        if (own == kEdgeSelected || own == kEdgeBorder) {
            VerticalEdge(dc, own, x, top, bottom, background);
        } else if (k + 1 < cells) {
            VerticalEdge(dc, EdgeStyle(cellFlags(k + 1, kBorderLeft), editActive), x, top, bottom, background);
        } else {
            VerticalEdge(dc, own == kEdgeDotted ? kEdgeDotted : kEdgeHidden, x, top, bottom, background);
        }
    }
    // Past the last edge, over the rest of the row.
    int end = x0 + RowX(int(row));
    // Added up afresh, because the loop above may have stopped at the clip's right side before
    // reaching the row's end.
    for (uint32_t k = 0; k < cells; k++) end += Cell(row, k)->width;
    FillArea(dc, std::max<int>(clip.left, end + 1), top, clip.right, bottom, rowSelected ? highlight : background);
    {
        LineDraw edges(dc, clip, top);
        // The row's own top edges go in first. The bottom edges of the row above then override:
        // strong ones replace what they cover, weak ones only add where that row reaches further
        // out.
        AddRowEdges(edges, row, true, false, x0, editActive);
        if (row > 0) AddRowEdges(edges, row - 1, false, true, x0, editActive);
    }
    // The last row has no row below to draw its bottom edge, so it is drawn on the row's own last
    // pixel line, which the cell contents left free.
    if (lastRow && bottom - 1 >= clip.top && bottom - 1 <= clip.bottom) {
        LineDraw edges(dc, clip, bottom - 1);
        AddRowEdges(edges, row, false, false, x0, editActive);
    }
}
