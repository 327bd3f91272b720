// Painting pieces of the standard controls (Draw.h).
#include "controls/Draw.h"

#include <algorithm>

#include "platform/paint.h"

namespace platform::ctl {

namespace {

// Selects an object for the lifetime of the guard.
class Selected {
public:
    // A null object selects nothing and leaves old_ null, so the destructor then leaves the DC as
    // it was.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~Selected() {
        if (old_) SelectObject(dc_, old_);
    }
    // A copy would put the old object back a second time, possibly after something else had been
    // selected.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Paints the cells of a small picture that hold key in one colour.
void Cells(HDC dc, int x, int y, const char* const* rows, int count, char key, int sysColor) {
    HBRUSH brush = GetSysColorBrush(sysColor);
    // A row ends at its terminating zero, so rows may differ in length. Cells with other
    // characters are not touched, which is how '.' leaves the background visible.
    for (int r = 0; r < count; ++r)
        for (int c = 0; rows[r][c]; ++c)
            if (rows[r][c] == key) {
                RECT px{x + c, y + r, x + c + 1, y + r + 1};
                FillRect(dc, &px, brush);
            }
}

}  // namespace

void FillSolid(HDC dc, const RECT& r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }

void FrameSolid(HDC dc, const RECT& r, int sysColor) { DrawEdgeThin(dc, r, sysColor, sysColor); }

// The top-right and bottom-left corner pixels belong to the bottomRight colour: in a 10 by 10
// rectangle the top line covers x 0 to 8, while the bottom line covers 0 to 9.
void DrawEdgeThin(HDC dc, const RECT& r, int topLeft, int bottomRight) {
    // Without this test an empty rectangle would still get lines one pixel thick outside its
    // bounds.
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillSolid(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Two thin edges, one inside the other. For a rectangle two pixels wide or high the inner one is
// empty and DrawEdgeThin skips it.
void DrawEdge3D(HDC dc, const RECT& r, Edge edge) {
    bool raised = edge == Edge::Raised;
    DrawEdgeThin(dc, r, raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW, raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    DrawEdgeThin(dc, inner, raised ? COLOR_3DLIGHT : COLOR_3DDKSHADOW, raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT);
}

// r is taken by value, so whatever DrawTextA does to the rectangle does not reach the caller.
void DrawLabel(HDC dc, HFONT font, const std::string& text, RECT r, UINT format, bool disabled) {
    if (text.empty()) return;
    Selected f(dc, font);
    // Transparent mode matters for the disabled look: an opaque second pass would paint its
    // background over the highlight copy.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    if (disabled) {
        // The highlight copy, one pixel right and down, must come first so that the shadow copy
        // lies on top of it.
        COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shifted, format);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
        SetTextColor(dc, old);
    } else {
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    }
    SetBkMode(dc, oldMode);
}

// Only the format's calculation runs, nothing is drawn. Empty text is measured as one space, so
// the height is still that of a line.
SIZE MeasureLabel(HDC dc, HFONT font, const std::string& text, int width, UINT format) {
    Selected f(dc, font);
    RECT r{0, 0, width, 0};
    DrawTextA(dc, text.empty() ? " " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &r,
              format | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void DrawArrow(HDC dc, const RECT& r, Direction direction, bool enabled) {
    // Example for Up in a 16 by 16 rectangle: half is min(16, 32) / 4 = 4 and depth is 5, so the
    // lines are 1, 3, 5, 7 and 9 pixels wide, at y 6 to 10 from the top. The lower limit of 1
    // keeps a two-line arrow in very small rectangles.
    int w = r.right - r.left, h = r.bottom - r.top;
    bool vertical = direction == Direction::Up || direction == Direction::Down;
    // Half the base of the triangle; its height is half + 1.
    int half = std::max(1, std::min(vertical ? w : h, vertical ? h * 2 : w * 2) / 4);
    int depth = half + 1;
    int cx = r.left + w / 2, cy = r.top + h / 2;
    auto paint = [&](int dx, int dy, int color) {
        HBRUSH brush = GetSysColorBrush(color);
        // i = 0 is the tip, and each further line moves away from the direction pointed to and
        // grows by one pixel at both ends.
        for (int i = 0; i < depth; ++i) {
            int span = i;  // grows from the tip
            RECT line;
            switch (direction) {
            case Direction::Up: line = RECT{cx - span, cy - depth / 2 + i, cx + span + 1, cy - depth / 2 + i + 1}; break;
            case Direction::Down: line = RECT{cx - span, cy + depth / 2 - i, cx + span + 1, cy + depth / 2 - i + 1}; break;
            case Direction::Left: line = RECT{cx - depth / 2 + i, cy - span, cx - depth / 2 + i + 1, cy + span + 1}; break;
            case Direction::Right: line = RECT{cx + depth / 2 - i, cy - span, cx + depth / 2 - i + 1, cy + span + 1}; break;
            }
            OffsetRect(&line, dx, dy);
            FillRect(dc, &line, brush);
        }
    };
    // The disabled arrow is embossed like a disabled label: the shifted highlight first, then the
    // shadow over it.
    if (!enabled) paint(1, 1, COLOR_BTNHIGHLIGHT);
    paint(0, 0, enabled ? COLOR_BTNTEXT : COLOR_BTNSHADOW);
}

void DrawCheckBox(HDC dc, const RECT& box, int state, bool pushed, bool enabled) {
    DrawEdge3D(dc, box, Edge::Sunken);
    // The edge takes two pixels on each side, so the fill and the mark stay inside it.
    RECT inner{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    FillSolid(dc, inner, pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    if (!state) return;
    static const char* const mark[] = {"......x", ".....xx", "x...xxx", "xx.xxx.", "xxxxx..", ".xxx...", "..x...."};
    int color = state == 2 || !enabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT;
    // Centres the 7 by 7 mark: a 13-pixel box has an inner width of 9, which leaves (9 - 7) / 2 =
    // 1 pixel at the left.
    Cells(dc, inner.left + (inner.right - inner.left - 7) / 2, inner.top + (inner.bottom - inner.top - 7) / 2, mark, 7,
          'x', color);
}

void DrawRadio(HDC dc, const RECT& box, bool checked, bool pushed, bool enabled) {
    // A 12-pixel circle: s shadow, h highlight, i inside, d the dot.
    static const char* const circle[] = {"....ssss....", "..ssiiiiss..", ".siiiiiiiih.", ".siiiddiiih.",
                                         "siiiddddiiih", "siiddddddiih", "siiddddddiih", "siiiddddiiih",
                                         ".siiiddiiih.", ".hiiiiiiiih.", "..hhiiiihh..", "....hhhh...."};
    int x = box.left + (box.right - box.left - 12) / 2, y = box.top + (box.bottom - box.top - 12) / 2;
    int inside = pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW;
    // One pass per letter, each in its own colour. The corners are never painted, so the caller's
    // background shows around the circle.
    Cells(dc, x, y, circle, 12, 's', COLOR_BTNSHADOW);
    Cells(dc, x, y, circle, 12, 'h', COLOR_BTNHIGHLIGHT);
    Cells(dc, x, y, circle, 12, 'i', inside);
    // The dot's cells are painted even when unchecked, in the inside colour, which wipes out a dot
    // drawn earlier.
    Cells(dc, x, y, circle, 12, 'd', checked ? (enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW) : inside);
}

// If the text metrics can't be read, height, ascent and aveWidth keep the values the caller passed
// in. The inner block makes the guard put the old font back before the DC is released.
void MeasureFont(HFONT font, FontMetrics* m) {
    HDC dc = GetDC(nullptr);
    {
        Selected f(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc, &tm)) {
            // The lower limits matter to users of the metrics: EditText::Advance takes a remainder
            // by 8 * aveWidth, which must not be zero.
            m->height = std::max<int>(1, tm.tmHeight);
            m->ascent = tm.tmAscent;
            m->aveWidth = std::max<int>(1, tm.tmAveCharWidth);
        }
        if (!GetCharWidthA(dc, 0, 255, m->widths)) std::fill(std::begin(m->widths), std::end(m->widths), m->aveWidth);
    }
    ReleaseDC(nullptr, dc);
}

SIZE BaseUnitsOf(HFONT font) {
    // The average width of the 52 Latin letters, rounded, and the height,
    // as dialog units have always been measured.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC dc = GetDC(nullptr);
    // Kept as the answer when the measurements below fail.
    SIZE units{8, 16};
    {
        Selected f(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
        TEXTMETRICA tm{};
        SIZE extent{};
        // Dividing by 26 gives twice the average width, so adding 1 before halving rounds to
        // nearest: an extent of 390 gives 15, then 16 / 2 = 8, for an average of 7.5.
        if (GetTextMetricsA(dc, &tm) && GetTextExtentPoint32A(dc, letters, 52, &extent) && tm.tmHeight > 0)
            units = SIZE{std::max<LONG>(1, (extent.cx / 26 + 1) / 2), tm.tmHeight};
    }
    ReleaseDC(nullptr, dc);
    return units;
}

}  // namespace platform::ctl
