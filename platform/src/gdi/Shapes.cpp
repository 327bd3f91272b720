// Lines, shapes, rectangles filled with brushes, pixels, and PatBlt.
#include <algorithm>

#include "gdi/Metafile.h"
#include "gdi/Paint.h"
#include "platform/bitmaps.h"

using namespace platform::gdi;

namespace {

// Flattens points into the metafile layout: the count first, then x and y of each point in order,
// so three points give seven values.
Params PointList(const POINT* points, int count) {
    Params p;
    p.Short(count);
    for (int i = 0; i < count; ++i) p.Short(points[i].x).Short(points[i].y);
    return p;
}

// Maps logical points one by one, keeping their order, since Painter works in device pixels only.
std::vector<POINT> ToDevice(const Dc& dc, const POINT* points, int count) {
    std::vector<POINT> out(count);
    for (int i = 0; i < count; ++i) out[i] = dc.ToDevice(points[i]);
    return out;
}

// Joins the points with the context's pen. One phase runs through all segments, so a dashed pen
// goes on around corners instead of starting afresh. Line leaves out its end point and the next
// segment begins there, so joints are painted once; an open outline therefore leaves its last
// point unpainted. Writing i + 1 < size() keeps an empty list from wrapping the unsigned count.
void Outline(const Dc& dc, Painter& painter, const std::vector<POINT>& pts, bool closed) {
    PenInk pen(dc);
    int phase = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) painter.Line(pts[i], pts[i + 1], pen, phase);
    if (closed && pts.size() > 1) painter.Line(pts.back(), pts.front(), pen, phase);
}

}  // namespace

// The position is kept in logical coordinates and mapped only when LineTo draws, so a mapping
// change in between moves the start of the line.
BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.position;
    // Metafile parameters go in reverse order of the call's arguments, here y before x; the other
    // records in this file follow the same rule.
    if (dc->recorder) dc->recorder->Add(META_MOVETO, {y, x});
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC handle, POINT* position) {
    Dc* dc = Dc::From(handle);
    if (!dc || !position) return FALSE;
    *position = dc->state.position;
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (dc->recorder) {
        dc->recorder->Add(META_LINETO, {y, x});
    } else {
        ThroughScreen(*dc, [&] {
            Painter painter(*dc);
            int phase = 0;
            // The end point is not painted; a following LineTo starts on it. Each call begins the
            // pen's style pattern anew with phase 0.
            painter.Line(dc->ToDevice(dc->state.position), dc->ToDevice(x, y), PenInk(*dc), phase);
            return TRUE;
        });
    }
    // Set only after drawing, because the callback reads the old position as the line's start. A
    // recording context moves its position too.
    dc->state.position = POINT{x, y};
    return TRUE;
}

// Neither reads nor moves the current position, unlike LineTo.
BOOL Polyline(HDC handle, const POINT* points, int count) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (!points || count < 2) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) {
        dc->recorder->Add(META_POLYLINE, PointList(points, count));
        return TRUE;
    }
    return ThroughScreen(*dc, [&]() -> BOOL {
        Painter painter(*dc);
        Outline(*dc, painter, ToDevice(*dc, points, count), false);
        return TRUE;
    });
}

// points holds the polygons one after another and counts tells how many belong to each. All counts
// are checked before anything is recorded or painted, so a bad one leaves no partial result.
BOOL PolyPolygon(HDC handle, const POINT* points, const int* counts, int polygons) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (!points || !counts || polygons < 1) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    for (int i = 0; i < polygons; ++i)
        if (counts[i] < 2) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) {
        // A single polygon takes the simpler record, which has no list of counts.
        if (polygons == 1) {
            dc->recorder->Add(META_POLYGON, PointList(points, counts[0]));
            return TRUE;
        }
        Params p;
        p.Short(polygons);
        int total = 0;
        // All counts come before the first point. Counts of 3 and 4 give 2, 3, 4 and then seven x,
        // y pairs, 17 values in total.
        for (int i = 0; i < polygons; ++i) p.Short(counts[i]), total += counts[i];
        for (int i = 0; i < total; ++i) p.Short(points[i].x).Short(points[i].y);
        dc->recorder->Add(META_POLYPOLYGON, p);
        return TRUE;
    }
    std::vector<std::vector<POINT>> polys;
    const POINT* at = points;
    for (int i = 0; i < polygons; ++i) {
        polys.push_back(ToDevice(*dc, at, counts[i]));
        at += counts[i];
    }
    return ThroughScreen(*dc, [&]() -> BOOL {
        Painter painter(*dc);
        BrushInk brush(*dc, dc->state.brush.object.get());
        painter.FillPolygon(polys, dc->state.polyFillMode == WINDING, brush, dc->state.rop2);
        // Outlines follow the fill so that the pen lies over the brush along the edges. Each
        // polygon is closed back to its first point and starts its own style phase.
        for (const auto& poly : polys) Outline(*dc, painter, poly, true);
        return TRUE;
    });
}

// The address of the parameter serves as a one-element counts array, so the checks and recording
// of PolyPolygon apply here too.
BOOL Polygon(HDC dc, const POINT* points, int count) { return PolyPolygon(dc, points, &count, 1); }

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (dc->recorder) {
        dc->recorder->Add(META_RECTANGLE, {bottom, right, top, left});
        return TRUE;
    }
    return ThroughScreen(*dc, [&]() -> BOOL {
        RECT r = dc->ToDevice(RECT{left, top, right, bottom});
        Painter painter(*dc);
        PenInk pen(*dc);
        BrushInk brush(*dc, dc->state.brush.object.get());
        if (pen.none) {
            // Without a pen the fill stops one pixel short at the right and bottom: a device
            // rectangle 0, 0, 10, 6 paints 9 by 5 pixels.
            painter.FillRect(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush, dc->state.rop2);
            return TRUE;
        }
        // A pen wider than half the shorter side is cut down so that the frame stays inside. For
        // 10 by 6 pixels and a pen of 8, w is 3 and the rings alone cover the rectangle.
        int w = std::min<int>(pen.width, std::min(r.right - r.left, r.bottom - r.top) / 2);
        if (w < 1) w = 1;
        painter.FillRect(RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, brush, dc->state.rop2);
        // The frame lies on the rectangle's inner edge.
        PenInk thin = pen;
        thin.width = 1;
        // A wide frame is built from nested one-pixel rings, each one pixel further in and with
        // its own style phase.
        for (int i = 0; i < w; ++i) {
            int phase = 0;
            POINT a{r.left + i, r.top + i}, b{r.right - 1 - i, r.top + i}, c{r.right - 1 - i, r.bottom - 1 - i},
                d{r.left + i, r.bottom - 1 - i};
            // Stops once the ring has turned inside out, which also keeps an empty rectangle,
            // where w was raised to 1, from drawing a frame.
            if (a.x > b.x || a.y > d.y) break;
            // The four sides run head to tail, and each leaves out its end, so a corner is painted
            // by the side that starts there. With an inverting ROP2 a corner painted twice would
            // vanish.
            painter.Line(a, b, thin, phase);
            painter.Line(b, c, thin, phase);
            painter.Line(c, d, thin, phase);
            painter.Line(d, a, thin, phase);
        }
        return TRUE;
    });
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (dc->recorder) {
        dc->recorder->Add(META_ELLIPSE, {bottom, right, top, left});
        return TRUE;
    }
    return ThroughScreen(*dc, [&]() -> BOOL {
        Painter painter(*dc);
        painter.Ellipse(dc->ToDevice(RECT{left, top, right, bottom}), BrushInk(*dc, dc->state.brush.object.get()),
                        PenInk(*dc), dc->state.rop2);
        return TRUE;
    });
}

namespace {

// Shared body of Arc, Pie and Chord. Painter draws the curve and the fill; the straight edges are
// added here afterwards.
BOOL EllipsePart(HDC handle, Painter::Part part, uint16_t function, int left, int top, int right, int bottom,
                 int xStart, int yStart, int xEnd, int yEnd) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (dc->recorder) {
        dc->recorder->Add(function, {yEnd, xEnd, yStart, xStart, bottom, right, top, left});
        return TRUE;
    }
    return ThroughScreen(*dc, [&]() -> BOOL {
        RECT r = dc->ToDevice(RECT{left, top, right, bottom});
        POINT start = dc->ToDevice(xStart, yStart), end = dc->ToDevice(xEnd, yEnd);
        Painter painter(*dc);
        PenInk pen(*dc);
        BrushInk brush(*dc, part == Painter::Part::Arc ? nullptr : dc->state.brush.object.get());
        painter.EllipsePart(r, start, end, part, brush, pen, dc->state.rop2);
        // An arc has no straight edges, a null pen draws none, and an empty rectangle has no
        // ellipse for the radials to meet.
        if (part == Painter::Part::Arc || pen.none || r.right <= r.left || r.bottom <= r.top) return TRUE;
        POINT s = Painter::EllipsePoint(r, start), e = Painter::EllipsePoint(r, end);
        int phase = 0;
        if (part == Painter::Part::Chord) {
            // Coinciding ends mean the whole ellipse, which no chord cuts.
            if (s.x != e.x || s.y != e.y) painter.Line(s, e, pen, phase);
            return TRUE;
        }
        // The centre pixel lies between the first and last pixel of each side, rounded down: left
        // 0 and right 10 give x = 4.
        POINT centre{r.left + (r.right - r.left - 1) / 2, r.top + (r.bottom - r.top - 1) / 2};
        painter.Line(centre, s, pen, phase);
        phase = 0;
        // When both radials meet the edge at the same point, a second line would repeat the first
        // and undo it under an inverting ROP2.
        if (s.x != e.x || s.y != e.y) painter.Line(centre, e, pen, phase);
        return TRUE;
    });
}

}  // namespace

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    return EllipsePart(dc, Painter::Part::Arc, META_ARC, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    return EllipsePart(dc, Painter::Part::Pie, META_PIE, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    return EllipsePart(dc, Painter::Part::Chord, META_CHORD, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

BOOL RoundRect(HDC handle, int left, int top, int right, int bottom, int width, int height) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (dc->recorder) {
        dc->recorder->Add(META_ROUNDRECT, {height, width, bottom, right, top, left});
        return TRUE;
    }
    return ThroughScreen(*dc, [&]() -> BOOL {
        RECT r = dc->ToDevice(RECT{left, top, right, bottom});
        Painter painter(*dc);
        PenInk pen(*dc);
        // As with Rectangle, a null pen leaves out one more pixel.
        if (pen.none) --r.right, --r.bottom;
        // The corner ellipse scales as the rectangle does.
        painter.RoundRect(r, dc->WidthToDevice(std::abs(width)), dc->HeightToDevice(std::abs(height)), BrushInk(*dc, dc->state.brush.object.get()), pen,
                          dc->state.rop2);
        return TRUE;
    });
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (!rect) return Fail(0, ERROR_INVALID_PARAMETER);
    std::shared_ptr<BrushObject> b;
    // Resolves both object handles and system colour values; b holds the brush object for the
    // painting below. Failure returns before anything is recorded.
    if (!BrushInk::FromHandle(*dc, brush, b)) return 0;
    if (dc->recorder) {
        // Recorded as the brush selected around a PATCOPY.
        HGDIOBJ keep = dc->state.brush.handle;
        HGDIOBJ h = FindObject(brush) ? static_cast<HGDIOBJ>(brush) : nullptr;
        if (h) SelectObject(handle, h);
        // PatBlt takes a size instead of edges: 10, 20, 110, 70 becomes 100 by 50 at (10, 20).
        PatBlt(handle, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
        if (h) SelectObject(handle, keep);
        return 1;
    }
    return ThroughScreen(*dc, [&]() -> int {
        Painter painter(*dc);
        // Leaving out rop2 selects R2_COPYPEN, so the context's own ROP2 has no effect here.
        painter.FillRect(dc->ToDevice(*rect), BrushInk(*dc, b.get()));
        return 1;
    });
}

// Inverts a dotted frame, so drawing the same rectangle again restores the pixels. A recording
// context reports success and records nothing.
BOOL DrawFocusRect(HDC handle, const RECT* rect) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    if (!rect) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) return TRUE;
    return ThroughScreen(*dc, [&]() -> BOOL {
        RECT r = dc->ToDevice(*rect);
        if (r.right <= r.left || r.bottom <= r.top) return TRUE;
        Painter painter(*dc);
        const Target& t = painter.target();
        int ox = dc->origin.x, oy = dc->origin.y;
        auto band = [&](RECT b) {
            // Target works in bitmap coordinates, so the device band is shifted by the origin, and
            // the callback takes the origin off again for the pattern.
            t.Fill(platform::gdi::Offset(b, ox, oy), [&](uint32_t& px, int x, int y) {
                // Every other pixel, aligned to the device origin.
                if (((x - ox) + (y - oy)) % 2 == 0) px = Invert(px);
            });
        };
        band(RECT{r.left, r.top, r.right, r.top + 1});
        if (r.bottom - r.top > 1) band(RECT{r.left, r.bottom - 1, r.right, r.bottom});
        // The side bands skip the top and bottom rows, and the size tests skip a second band that
        // would fall on the first. A pixel inverted twice would show no frame.
        band(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1});
        if (r.right - r.left > 1) band(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1});
        return TRUE;
    });
}

// Returns the colour as converted for this context, which may differ from the one asked for, or
// CLR_INVALID when the point is clipped away.
COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    Dc* dc = Dc::From(handle);
    if (!dc) return CLR_INVALID;
    if (dc->recorder) {
        dc->recorder->Add(META_SETPIXEL, Params().Long(color).Short(y).Short(x));
        return color;
    }
    POINT p = dc->ToDevice(x, y);
    uint32_t ink = dc->Ink(color);
    // On the screen only the pane that shows the point takes it.
    bool drawn = false;
    ThroughScreen(*dc, [&] {
        Painter painter(*dc);
        // Contains expects bitmap coordinates, hence the origin; Painter's Pixel below takes
        // device ones.
        if (!painter.target().Contains(p.x + dc->origin.x, p.y + dc->origin.y)) return 0;
        painter.Pixel(p.x, p.y, ink, R2_COPYPEN);
        drawn = true;
        return 0;
    });
    return drawn ? ColorOf(ink) : CLR_INVALID;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    Dc* dc = Dc::From(handle);
    if (!dc || dc->recorder) return CLR_INVALID;
    POINT p = dc->ToDevice(x, y);
    COLORREF answer = CLR_INVALID;
    ThroughScreen(*dc, [&] {
        Target t = dc->MakeTarget();
        int bx = p.x + dc->origin.x, by = p.y + dc->origin.y;
        // The clip is already cut to the bitmap, so this test also keeps the read within its
        // bounds.
        if (t.Contains(bx, by)) answer = ColorOf(dc->bitmap->Pixel(bx, by));
        return 0;
    });
    return answer;
}

static BOOL PatBltOn(Dc* dc, int x, int y, int width, int height, DWORD rop) {
    // There is no source bitmap here, so codes whose result depends on one are refused: SRCCOPY
    // (table 0xCC) fails, PATCOPY (0xF0) passes.
    if (RopUsesSource(rop)) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) {
        dc->recorder->Add(META_PATBLT, Params().Long(rop).Short(height).Short(width).Short(y).Short(x));
        return TRUE;
    }
    RECT r = dc->ToDevice(RECT{x, y, x + width, y + height});
    Painter painter(*dc);
    BrushInk brush(*dc, dc->state.brush.object.get());
    unsigned table = RopTable(rop);
    // A null brush paints nothing, but codes that ignore the pattern, such as DSTINVERT, still go
    // on.
    if (RopUsesPattern(rop) && brush.None()) return TRUE;
    painter.target().Fill(platform::gdi::Offset(r, dc->origin.x, dc->origin.y), [&](uint32_t& px, int bx, int by) {
        uint32_t pat = brush.None() ? 0 : brush.At(bx, by);
        // Alpha 0 marks a gap in a transparent hatch, where the destination must stay as it is.
        if (RopUsesPattern(rop) && !(pat >> 24)) return;
        // The source is passed as 0, which cannot affect the result since source-dependent codes
        // were turned away above.
        px = Rop3(table, pat, 0, px);
    });
    return TRUE;
}

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    return ThroughScreen(*dc, [&] { return PatBltOn(dc, x, y, width, height, rop); });
}

