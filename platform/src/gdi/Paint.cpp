// Painter and the brush and pen inks: filled rectangles, dashed and wide lines, polygons and ellipses drawn with
// raster operations on a context's target.
#include "gdi/Paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/sysmetrics.h"

namespace platform::gdi {

namespace {

// Lengths of the on and off runs of the styled pens, in pixels. Every
// pattern's length divides kStylePeriod, so a phase is kept below it.
constexpr int kStylePeriod = 24;
const std::vector<int>& StylePattern(int style) {
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3}, none;
    switch (style) {
        case PS_DASH: return dash;
        case PS_DOT: return dot;
        case PS_DASHDOT: return dashDot;
        case PS_DASHDOTDOT: return dashDotDot;
        default: return none;
    }
}

bool StyleOn(const std::vector<int>& pattern, int phase) {
    int total = 0;
    for (int n : pattern) total += n;
    int p = phase % total;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (p < pattern[i]) return i % 2 == 0;
        p -= pattern[i];
    }
    return true;
}

bool HatchBit(int hatch, int x, int y) {
    switch (hatch) {
        case HS_HORIZONTAL: return y == 7;
        case HS_VERTICAL: return x == 7;
        case HS_FDIAGONAL: return x == y;
        case HS_BDIAGONAL: return x == 7 - y;
        case HS_CROSS: return x == 7 || y == 7;
        case HS_DIAGCROSS: return x == y || x == 7 - y;
        default: return false;
    }
}

int Mod(int a, int n) {
    int m = a % n;
    return m < 0 ? m + n : m;
}

}  // namespace

BrushInk::BrushInk(const Dc& dc, const BrushObject* brush) {
    monoTarget_ = dc.mono;
    ox_ = dc.origin.x + dc.state.brushOrigin.x;
    oy_ = dc.origin.y + dc.state.brushOrigin.y;
    if (!brush) return;
    const LOGBRUSH& b = brush->brush;
    switch (b.lbStyle) {
        case BS_SOLID:
            kind_ = Kind::Solid;
            color_ = dc.Ink(b.lbColor);
            break;
        case BS_HATCHED:
            kind_ = Kind::Hatch;
            color_ = dc.Ink(b.lbColor);
            back_ = dc.Ink(dc.state.bkColor);
            opaque_ = dc.state.bkMode == OPAQUE;
            hatch_ = static_cast<int>(b.lbHatch);
            break;
        case BS_PATTERN:
            if (!brush->pattern || brush->pattern->Width() == 0 || brush->pattern->Height() == 0) break;
            kind_ = Kind::Pattern;
            keep_ = brush->pattern;
            pattern_ = keep_.get();
            monoPattern_ = brush->monoPattern;
            fore_ = dc.Ink(dc.state.textColor);
            back_ = dc.Ink(dc.state.bkColor);
            break;
        default: break;
    }
}

bool BrushInk::FromHandle(const Dc& dc, HBRUSH handle, std::shared_ptr<BrushObject>& keep) {
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    if (v >= 1 && v <= COLOR_GRADIENTINACTIVECAPTION + 1) {
        keep = std::make_shared<BrushObject>();
        keep->brush = LOGBRUSH{BS_SOLID, GetSysColor(static_cast<int>(v - 1)), 0};
        return true;
    }
    (void)dc;
    keep = Find<BrushObject>(handle, OBJ_BRUSH);
    if (!keep) SetLastError(ERROR_INVALID_HANDLE);
    return keep != nullptr;
}

uint32_t BrushInk::At(int x, int y) const {
    switch (kind_) {
        case Kind::Solid: return color_;
        case Kind::Hatch:
            if (HatchBit(hatch_, Mod(x - ox_, 8), Mod(y - oy_, 8))) return color_;
            return opaque_ ? back_ : 0;
        case Kind::Pattern: {
            uint32_t p = pattern_->Pixel(Mod(x - ox_, pattern_->Width()), Mod(y - oy_, pattern_->Height()));
            if (monoPattern_) return (p & 0xFFFFFF) ? back_ : fore_;
            return monoTarget_ ? ToMono(p) : p;
        }
        default: return 0;
    }
}

PenInk::PenInk(const Dc& dc) {
    const PenObject* p = dc.state.pen.object.get();
    LOGPEN lp = p ? p->pen : LOGPEN{PS_NULL, {0, 0}, 0};
    style = static_cast<int>(lp.lopnStyle & PS_STYLE_MASK);
    none = style == PS_NULL;
    width = lp.lopnWidth.x <= 1 ? 1 : std::max(1, dc.WidthToDevice(lp.lopnWidth.x));
    // Wide pens draw solid.
    if (width > 1 && style != PS_NULL) style = PS_SOLID;
    if (style == PS_INSIDEFRAME) style = PS_SOLID;
    color = dc.Ink(lp.lopnColor);
    back = dc.Ink(dc.state.bkColor);
    opaqueGaps = dc.state.bkMode == OPAQUE;
    rop2 = dc.state.rop2;
}

Painter::Painter(const Dc& dc) : dc_(dc), target_(dc.MakeTarget()) {}

void Painter::Clip(const RECT& device) {
    RECT r = gdi::Offset(device, dc_.origin.x, dc_.origin.y);
    std::vector<RECT> kept;
    for (const RECT& c : target_.clip) {
        RECT i = gdi::Intersection(c, r);
        if (!gdi::Empty(i)) kept.push_back(i);
    }
    target_.clip.swap(kept);
}

void Painter::FillRect(const RECT& device, const BrushInk& brush, int rop2) {
    if (brush.None() || target_.Empty()) return;
    RECT r = gdi::Offset(device, dc_.origin.x, dc_.origin.y);
    // Most fills are one colour copied: rows of it, without asking the
    // brush pixel by pixel.
    if (brush.Solid() && rop2 == R2_COPYPEN) {
        const uint32_t c = brush.At(0, 0);
        if (c >> 24) target_.FillSolid(r, c);
        return;
    }
    target_.Fill(r, [&](uint32_t& px, int x, int y) {
        uint32_t c = brush.At(x, y);
        if (c >> 24) px = rop2 == R2_COPYPEN ? c : Rop2(rop2, c, px);
    });
}

void Painter::Pixel(int x, int y, uint32_t color, int rop2) {
    target_.Pixel(x + dc_.origin.x, y + dc_.origin.y,
                  [&](uint32_t& px, int, int) { px = rop2 == R2_COPYPEN ? color : Rop2(rop2, color, px); });
}

void Painter::Dot(int x, int y, uint32_t color, int rop2, int width, const RECT& reach) {
    if (width <= 1) {
        Pixel(x, y, color, rop2);
        return;
    }
    // A wide pen is a square centred on the line; only its part inside the
    // reach is visited, in the same order as the whole square.
    long long lo = -(width - 1) / 2;
    long long top = std::max<long long>(y + lo, reach.top), bottom = std::min<long long>(y + lo + width, reach.bottom);
    long long left = std::max<long long>(x + lo, reach.left), right = std::min<long long>(x + lo + width, reach.right);
    for (long long py = top; py < bottom; ++py)
        for (long long px = left; px < right; ++px) Pixel(int(px), int(py), color, rop2);
}

RECT Painter::Reach() const {
    RECT reach{};
    for (const RECT& c : target_.clip)
        reach = gdi::Empty(reach) ? c
                                  : RECT{std::min(reach.left, c.left), std::min(reach.top, c.top),
                                         std::max(reach.right, c.right), std::max(reach.bottom, c.bottom)};
    return gdi::Offset(reach, -dc_.origin.x, -dc_.origin.y);
}

void Painter::Line(POINT a, POINT b, const PenInk& pen, int& phase) {
    if (pen.none || target_.Empty()) return;
    const std::vector<int>& pattern = StylePattern(pen.style);
    // Bresenham along the major axis; the last point is left out. Each step
    // moves one pixel along the major axis, and along the minor axis after
    // the steps where f < minor. In 64 bits, as a stored picture's mapping
    // can put the ends far apart.
    bool xMajor = std::llabs(static_cast<long long>(b.x) - a.x) >= std::llabs(static_cast<long long>(b.y) - a.y);
    long long majorFrom = xMajor ? a.x : a.y, majorTo = xMajor ? b.x : b.y;
    long long minorFrom = xMajor ? a.y : a.x, minorTo = xMajor ? b.y : b.x;
    long long major = std::llabs(majorTo - majorFrom), minor = std::llabs(minorTo - minorFrom);
    int majorStep = majorFrom < majorTo ? 1 : -1, minorStep = minorFrom < minorTo ? 1 : -1;

    // Only the steps whose dot can touch the clip are visited: the line may
    // come from a stored picture and be far longer than the target.
    RECT reach = Reach();
    long long lo = -(pen.width - 1) / 2;
    long long reachFrom = xMajor ? reach.left : reach.top, reachTo = xMajor ? reach.right : reach.bottom;
    // Dots at m cover [m + lo, m + lo + width) along the major axis.
    long long mFirst = reachFrom - lo - pen.width + 1, mLast = reachTo - lo - 1;
    long long first = 0, last = major;  // steps [first, last)
    if (majorStep > 0) {
        first = std::max(first, mFirst - majorFrom);
        last = std::min(last, mLast - majorFrom + 1);
    } else {
        first = std::max(first, majorFrom - mLast);
        last = std::min(last, majorFrom - mFirst + 1);
    }

    if (first < last) {
        // The state after first steps: k minor moves made, f as the walk
        // would have it.
        long long f = major / 2, k = 0;
        __int128 owed = static_cast<__int128>(first) * minor - f;
        if (owed > 0) k = static_cast<long long>((owed + major - 1) / major);
        f = static_cast<long long>(f - static_cast<__int128>(first) * minor + static_cast<__int128>(k) * major);
        for (long long i = first; i < last; ++i) {
            int m = static_cast<int>(majorFrom + majorStep * i), n = static_cast<int>(minorFrom + minorStep * k);
            int x = xMajor ? m : n, y = xMajor ? n : m;
            if (pattern.empty() || StyleOn(pattern, static_cast<int>((phase + i) % kStylePeriod)))
                Dot(x, y, pen.color, pen.rop2, pen.width, reach);
            else if (pen.opaqueGaps)
                Dot(x, y, pen.back, pen.rop2, pen.width, reach);
            if (f < minor) {
                f += major - minor;
                ++k;
            } else {
                f -= minor;
            }
        }
    }
    phase = static_cast<int>((phase + major) % kStylePeriod);
}

void Painter::FillPolygon(const std::vector<std::vector<POINT>>& polygons, bool winding, const BrushInk& brush,
                          int rop2) {
    if (brush.None() || target_.Empty()) return;
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    int top = INT32_MAX, bottom = INT32_MIN;
    for (const auto& poly : polygons) {
        for (size_t i = 0; i < poly.size(); ++i) {
            POINT p = poly[i], q = poly[(i + 1) % poly.size()];
            top = std::min<int>(top, p.y);
            bottom = std::max<int>(bottom, p.y);
            if (p.y == q.y) continue;
            if (p.y < q.y)
                edges.push_back(Edge{double(p.x), double(p.y), double(q.x), double(q.y), 1});
            else
                edges.push_back(Edge{double(q.x), double(q.y), double(p.x), double(p.y), -1});
        }
    }
    // Only rows that can be drawn.
    RECT bounds = Reach();
    top = std::max<int>(top, bounds.top);
    bottom = std::min<int>(bottom, bounds.bottom);
    std::vector<std::pair<double, int>> xs;
    for (int y = top; y < bottom; ++y) {
        double cy = y + 0.5;
        xs.clear();
        for (const Edge& e : edges)
            if (cy >= e.y0 && cy < e.y1) xs.emplace_back(e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
        std::sort(xs.begin(), xs.end());
        int count = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            count += xs[i].second;
            bool inside = winding ? count != 0 : (i % 2 == 0);
            if (!inside) continue;
            int x0 = static_cast<int>(std::ceil(xs[i].first - 0.5));
            int x1 = static_cast<int>(std::ceil(xs[i + 1].first - 0.5));
            int by = y + dc_.origin.y;
            target_.Span(by, x0 + dc_.origin.x, x1 + dc_.origin.x, [&](uint32_t& px, int x, int yy) {
                uint32_t c = brush.At(x, yy);
                if (c >> 24) px = rop2 == R2_COPYPEN ? c : Rop2(rop2, c, px);
            });
        }
    }
}

namespace {

// The span of pixel centres on row y inside the ellipse through the centres
// of the bounding pixels of [r); an empty pair off it.
std::pair<int, int> EllipseSpan(const RECT& r, int y) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (y < r.top || y >= r.bottom || w <= 0 || h <= 0) return {0, 0};
    double cx = r.left + (w - 1) / 2.0, cy = r.top + (h - 1) / 2.0;
    double a = (w - 1) / 2.0 + 0.5, b = (h - 1) / 2.0 + 0.5;
    double t = (y - cy) / b;
    double d = t * t < 1 ? a * std::sqrt(1 - t * t) : 0;
    int x0 = static_cast<int>(std::ceil(cx - d - 1e-9)), x1 = static_cast<int>(std::floor(cx + d + 1e-9)) + 1;
    return x1 > x0 ? std::make_pair(x0, x1) : std::make_pair(0, 0);
}

constexpr double kTurn = 6.283185307179586;

}  // namespace

template <typename Span, typename Edge, typename Fill>
void Painter::Spans(const RECT& r, Span span, Edge edge, Fill fill, const BrushInk& brush, const PenInk& pen,
                    int rop2) {
    if (r.right <= r.left || r.bottom <= r.top || target_.Empty()) return;
    // Only the rows and columns that can be drawn are visited: the figure
    // may come from a stored picture and be far larger than the target.
    RECT reach = gdi::Intersection(Reach(), r);
    if (gdi::Empty(reach)) return;
    std::pair<int, int> above = span(reach.top - 1), here = span(reach.top);
    for (int y = reach.top; y < reach.bottom; ++y) {
        std::pair<int, int> below = span(y + 1);
        auto in = [](const std::pair<int, int>& s, int x) { return x >= s.first && x < s.second; };
        int from = std::max<int>(here.first, reach.left), to = std::min<int>(here.second, reach.right);
        for (int x = from; x < to; ++x) {
            bool onEdge = !in(here, x - 1) || !in(here, x + 1) || !in(above, x) || !in(below, x);
            if (onEdge) {
                if (!pen.none && edge(x, y)) {
                    Pixel(x, y, pen.color, pen.rop2);
                    continue;
                }
                // An edge pixel the pen leaves (a null pen) is filled as
                // the inside is; one off the arc is outside the figure.
                if (!pen.none) continue;
            }
            if (!brush.None() && fill(x, y)) {
                uint32_t c = brush.At(x + dc_.origin.x, y + dc_.origin.y);
                if (c >> 24) Pixel(x, y, c, rop2);
            }
        }
        above = here;
        here = below;
    }
}

void Painter::Ellipse(const RECT& r, const BrushInk& brush, const PenInk& pen, int rop2) {
    auto all = [](int, int) { return true; };
    Spans(r, [&](int y) { return EllipseSpan(r, y); }, all, all, brush, pen, rop2);
}

POINT Painter::EllipsePoint(const RECT& r, POINT p) {
    double cx = r.left + (r.right - r.left - 1) / 2.0, cy = r.top + (r.bottom - r.top - 1) / 2.0;
    double a = std::max((r.right - r.left - 1) / 2.0, 0.0), b = std::max((r.bottom - r.top - 1) / 2.0, 0.0);
    double dx = p.x - cx, dy = p.y - cy;
    double q = (a > 0 ? dx * dx / (a * a) : 0) + (b > 0 ? dy * dy / (b * b) : 0);
    if (q <= 0) return POINT{static_cast<LONG>(std::lround(cx + a)), static_cast<LONG>(std::lround(cy))};
    double t = 1 / std::sqrt(q);
    return POINT{static_cast<LONG>(std::lround(cx + dx * t)), static_cast<LONG>(std::lround(cy + dy * t))};
}

void Painter::EllipsePart(const RECT& r, POINT start, POINT end, Part part, const BrushInk& brush, const PenInk& pen,
                          int rop2) {
    double cx = r.left + (r.right - r.left - 1) / 2.0, cy = r.top + (r.bottom - r.top - 1) / 2.0;
    // Angles counterclockwise on the screen, whose y runs down.
    auto angle = [&](double x, double y) { return std::atan2(cy - y, x - cx); };
    double from = angle(start.x, start.y), to = angle(end.x, end.y);
    double sweep = std::fmod(to - from + 2 * kTurn, kTurn);
    if (sweep <= 1e-12) sweep = kTurn;
    auto inSweep = [&](int x, int y) {
        if (x == cx && y == cy) return true;
        return std::fmod(angle(x, y) - from + 2 * kTurn, kTurn) <= sweep + 1e-12;
    };
    // The segment of a chord: the side of the line from the arc's first
    // end to its last that holds the arc.
    POINT s = EllipsePoint(r, start), e = EllipsePoint(r, end);
    bool whole = sweep == kTurn;
    auto inSegment = [&](int x, int y) {
        if (whole) return true;
        double cross = double(e.x - s.x) * (double(cy - y) - double(cy - s.y)) -
                       (double(cy - e.y) - double(cy - s.y)) * double(x - s.x);
        return cross <= 0;
    };
    auto span = [&](int y) { return EllipseSpan(r, y); };
    switch (part) {
        case Part::Arc: Spans(r, span, inSweep, [](int, int) { return false; }, brush, pen, rop2); break;
        case Part::Pie: Spans(r, span, inSweep, inSweep, brush, pen, rop2); break;
        case Part::Chord: Spans(r, span, inSweep, inSegment, brush, pen, rop2); break;
    }
}

void Painter::RoundRect(const RECT& r, int width, int height, const BrushInk& brush, const PenInk& pen, int rop2) {
    int w = r.right - r.left, h = r.bottom - r.top;
    width = std::clamp(width, 0, std::max(w, 0));
    height = std::clamp(height, 0, std::max(h, 0));
    // The corner ellipse's rows: its top half for the top corners, its
    // bottom half for the bottom ones; the rows between span the width.
    RECT corner{0, 0, width, height};
    auto span = [&](int y) -> std::pair<int, int> {
        if (y < r.top || y >= r.bottom) return {0, 0};
        int row = -1;
        if (y - r.top < height / 2)
            row = y - r.top;
        else if (r.bottom - 1 - y < height / 2)
            row = height - (r.bottom - y);
        if (row < 0 || width < 2) return {r.left, r.right};
        auto c = EllipseSpan(corner, row);
        if (c.second <= c.first) return {0, 0};
        int inset = c.first, right = width - c.second;
        return {r.left + inset, r.right - right};
    };
    auto all = [](int, int) { return true; };
    Spans(r, span, all, all, brush, pen, rop2);
}

}  // namespace platform::gdi
