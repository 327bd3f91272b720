// The pixel rules of the drawing layer: colour conversion, the binary and
// ternary raster operations, and writing spans and pixels into a bitmap
// through a list of clip rectangles. Pixels are 0xAARRGGBB with alpha 0xFF;
// a monochrome bitmap holds only black and white.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/Bitmap.h"
#include "gdi/Region.h"
#include "platform/wintypes.h"

namespace platform::gdi {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The nearer of black and white.
inline uint32_t ToMono(uint32_t argb) {
    unsigned sum = ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
    return sum >= 383 ? kWhite : kBlack;
}

// rop2 is R2_BLACK (1) .. R2_WHITE (16): bit ((pen << 1) | dest) of rop2 - 1.
inline uint32_t Rop2(int rop2, uint32_t pen, uint32_t dest) {
    unsigned code = static_cast<unsigned>(rop2 - 1) & 15;
    uint32_t r = 0;
    if (code & 1) r |= ~pen & ~dest;
    if (code & 2) r |= ~pen & dest;
    if (code & 4) r |= pen & ~dest;
    if (code & 8) r |= pen & dest;
    return r | 0xFF000000u;
}

// The eight-entry truth table of a ternary raster operation code.
inline unsigned RopTable(uint32_t rop) { return (rop >> 16) & 0xFF; }
inline bool RopUsesSource(uint32_t rop) {
    unsigned t = RopTable(rop);
    return ((t >> 2) & 0x33) != (t & 0x33);
}
inline bool RopUsesPattern(uint32_t rop) {
    unsigned t = RopTable(rop);
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}
// Bit ((pattern << 2) | (source << 1) | dest) of the table, for every bit.
inline uint32_t Rop3(unsigned table, uint32_t pat, uint32_t src, uint32_t dest) {
    switch (table) {
        case 0xCC: return src;
        case 0xF0: return pat;
        case 0x88: return src & dest;
        case 0xEE: return src | dest;
        case 0x66: return (src ^ dest) | 0xFF000000u;
        case 0x5A: return (pat ^ dest) | 0xFF000000u;
        default: break;
    }
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!((table >> i) & 1)) continue;
        r |= ((i & 4) ? pat : ~pat) & ((i & 2) ? src : ~src) & ((i & 1) ? dest : ~dest);
    }
    return r | 0xFF000000u;
}

// Where one drawing call may write: the bitmap and its clip rectangles in
// bitmap coordinates (already cut to the bitmap). What is written is noted
// as the bitmap's damage.
struct Target {
    Bitmap* bitmap = nullptr;
    bool mono = false;
    std::vector<RECT> clip;

    bool Empty() const { return !bitmap || clip.empty(); }
    bool Contains(int x, int y) const {
        for (const RECT& r : clip)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    }
    // Calls f(pixel&, x, y) for every pixel of [x0, x1) on row y inside the clip.
    template <class F>
    void Span(int y, int x0, int x1, F&& f) const {
        if (x1 <= x0) return;
        for (const RECT& r : clip) {
            if (y < r.top || y >= r.bottom) continue;
            int a = x0 > r.left ? x0 : r.left, b = x1 < r.right ? x1 : r.right;
            if (a >= b) continue;
            uint32_t* row = bitmap->Row(y);
            for (int x = a; x < b; ++x) f(row[x], x, y);
            bitmap->Damage(RECT{a, y, b, y + 1});
        }
    }
    template <class F>
    void Fill(const RECT& rect, F&& f) const {
        for (const RECT& r : clip) {
            RECT c = Intersection(rect, r);
            for (int y = c.top; y < c.bottom; ++y) {
                uint32_t* row = bitmap->Row(y);
                for (int x = c.left; x < c.right; ++x) f(row[x], x, y);
            }
            bitmap->Damage(c);
        }
    }
    // Fill with one colour: each row's span in one pass (the per-pixel
    // call of Fill is not vectorised, and a list paint clears every row).
    void FillSolid(const RECT& rect, uint32_t color) const {
        for (const RECT& r : clip) {
            RECT c = Intersection(rect, r);
            if (c.left >= c.right || c.top >= c.bottom) continue;
            const size_t width = static_cast<size_t>(c.right - c.left);
            for (int y = c.top; y < c.bottom; ++y) std::fill_n(bitmap->Row(y) + c.left, width, color);
            bitmap->Damage(c);
        }
    }
    template <class F>
    void Pixel(int x, int y, F&& f) const {
        if (!Contains(x, y)) return;
        f(bitmap->Row(y)[x], x, y);
        bitmap->Damage(RECT{x, y, x + 1, y + 1});
    }
};

}  // namespace platform::gdi
