// Painting primitives on a context's target: brushes and pens as the
// target sees them, filled rectangles, lines, polygons and ellipses in
// device pixels. Callers map logical coordinates first.
#pragma once

#include <vector>

#include "gdi/Dc.h"

namespace platform::gdi {

// A brush on a target: the colour at any bitmap pixel, or none (a null
// brush, the gaps of a transparent hatch).
class BrushInk {
public:
    BrushInk(const Dc& dc, const BrushObject* brush);
    // A brush of a system colour, (HBRUSH)(COLOR_x + 1), or of a handle.
    static bool FromHandle(const Dc& dc, HBRUSH handle, std::shared_ptr<BrushObject>& keep);

    bool None() const { return kind_ == Kind::None; }
    bool Solid() const { return kind_ == Kind::Solid; }
    // The pattern pixel at (x, y) in bitmap coordinates; alpha 0 means
    // nothing to paint there.
    uint32_t At(int x, int y) const;

private:
    enum class Kind { None, Solid, Pattern, Hatch };
    Kind kind_ = Kind::None;
    uint32_t color_ = 0;  // solid; hatch lines
    uint32_t fore_ = 0;   // monochrome pattern 0 bits
    uint32_t back_ = 0;   // monochrome pattern 1 bits; opaque hatch gaps
    bool opaque_ = false;
    int hatch_ = 0;
    const Bitmap* pattern_ = nullptr;
    std::shared_ptr<Bitmap> keep_;
    bool monoPattern_ = false;
    bool monoTarget_ = false;
    int ox_ = 0, oy_ = 0;  // bitmap position of the pattern's (0, 0)
};

// The context's pen on its target.
struct PenInk {
    explicit PenInk(const Dc& dc);
    bool none = false;
    int style = PS_SOLID;
    int width = 1;  // device pixels
    uint32_t color = 0;
    uint32_t back = 0;  // styled gaps when opaque
    bool opaqueGaps = false;
    int rop2 = R2_COPYPEN;
};

// Paints device-pixel shapes of one context.
class Painter {
public:
    explicit Painter(const Dc& dc);
    const Target& target() const { return target_; }
    // Narrows the clip to a device rectangle.
    void Clip(const RECT& device);

    // [r) with the brush through the context's ROP2.
    void FillRect(const RECT& device, const BrushInk& brush, int rop2 = R2_COPYPEN);
    // A line from a to b leaving out b; the style pattern runs on from
    // phase, which comes back advanced.
    void Line(POINT a, POINT b, const PenInk& pen, int& phase);
    // Fills a polygon (device points) by the rule, pixel centres inside.
    void FillPolygon(const std::vector<std::vector<POINT>>& polygons, bool winding, const BrushInk& brush, int rop2);
    // Ellipse inside [r): brush inside, pen on the edge.
    void Ellipse(const RECT& device, const BrushInk& brush, const PenInk& pen, int rop2);
    // Part of the ellipse inside [r), counterclockwise on the screen from
    // the radial through start to the radial through end (the whole
    // ellipse when they coincide): Arc draws the curve only, Pie fills the
    // sector and Chord the segment cut off by the line between the arc's
    // ends. The radials and the chord are drawn by the caller.
    enum class Part { Arc, Pie, Chord };
    void EllipsePart(const RECT& device, POINT start, POINT end, Part part, const BrushInk& brush,
                     const PenInk& pen, int rop2);
    // Where the radial through p meets the edge of the ellipse inside [r).
    static POINT EllipsePoint(const RECT& device, POINT p);
    // A rectangle [r) with its corners cut by quarters of a width x height
    // ellipse: brush inside, pen on the edge.
    void RoundRect(const RECT& device, int width, int height, const BrushInk& brush, const PenInk& pen, int rop2);
    void Pixel(int x, int y, uint32_t color, int rop2);  // device pixel

private:
    // A figure given by its span of pixel centres on each row (an empty
    // pair off the figure) within [r): the edge pixels take the pen where
    // edge(x, y) allows, the others the brush where fill(x, y) does.
    template <typename Span, typename Edge, typename Fill>
    void Spans(const RECT& r, Span span, Edge edge, Fill fill, const BrushInk& brush, const PenInk& pen, int rop2);
    // The pen's square at (x, y), clipped to reach (device pixels).
    void Dot(int x, int y, uint32_t color, int rop2, int width, const RECT& reach);
    // The bounding box of the clip, in device pixels.
    RECT Reach() const;

    const Dc& dc_;
    Target target_;
};

// Inverts the RGB bits of a pixel.
inline uint32_t Invert(uint32_t p) { return ~p | 0xFF000000u; }

}  // namespace platform::gdi
