// An ARGB32 pixel surface (0xAARRGGBB, opaque pixels have alpha 0xFF): the
// drawing layer's raster, which the window manager also uses as the backing
// store of a top-level window. It knows nothing of windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace platform::gdi {

// COLORREF (0x00BBGGRR) to an opaque pixel and back.
inline uint32_t ArgbOf(COLORREF c) {
    return 0xFF000000u | (uint32_t(c & 0xFF) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorOf(uint32_t argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00u) | ((argb & 0xFF) << 16); }

class Bitmap {
public:
    Bitmap(int width, int height, uint32_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    RECT Bounds() const { return RECT{0, 0, width_, height_}; }
    uint32_t Pixel(int x, int y) const;  // 0 outside
    uint32_t* Row(int y) { return &pixels_[static_cast<size_t>(y) * width_]; }
    const uint32_t* Row(int y) const { return &pixels_[static_cast<size_t>(y) * width_]; }

    // Keeps the overlapping top-left part; new pixels get fill.
    void Resize(int width, int height, uint32_t fill);
    void Fill(const RECT& r, uint32_t argb);  // clipped to the bitmap
    // Copies the pixels of src to src moved by (dx, dy); both clipped to the
    // bitmap; overlapping source and target are fine.
    void Move(const RECT& src, int dx, int dy);
    // Writes the part r (clipped) as an 8-bit RGBA PNG; false on failure.
    bool SavePng(const std::string& path, const RECT& r) const;

    // The part changed since the last TakeDamage, so that a backend puts
    // only that on screen. Fill, Move and Resize note their own changes;
    // code that writes through Row notes its rectangle with Damage.
    void Damage(const RECT& r);
    RECT TakeDamage();

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;  // rows top to bottom
    RECT damage_{};                 // empty when nothing changed
};

}  // namespace platform::gdi
