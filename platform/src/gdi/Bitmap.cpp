// Bitmap, the drawing layer's ARGB32 raster: fills, moves, the damaged rectangle the window system takes, and
// SavePng for screenshots.
#include "gdi/Bitmap.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "gdi/Region.h"

namespace platform::gdi {

Bitmap::Bitmap(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

uint32_t Bitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Bitmap::Resize(int width, int height, uint32_t fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    std::vector<uint32_t> next(static_cast<size_t>(width) * height, fill);
    int w = std::min(width, width_), h = std::min(height, height_);
    // Rows of no width have no first pixel to address (a window sized to
    // nothing wide keeps a bitmap without pixels).
    if (w == 0) h = 0;
    for (int y = 0; y < h; ++y)
        std::copy_n(&pixels_[static_cast<size_t>(y) * width_], w, &next[static_cast<size_t>(y) * width]);
    pixels_.swap(next);
    width_ = width;
    height_ = height;
    damage_ = RECT{};
    Damage(Bounds());
}

void Bitmap::Fill(const RECT& r, uint32_t argb) {
    RECT c = Intersection(r, Bounds());
    for (int y = c.top; y < c.bottom; ++y) std::fill(Row(y) + c.left, Row(y) + c.right, argb);
    Damage(c);
}

void Bitmap::Move(const RECT& src, int dx, int dy) {
    // Clip so that both the source and the target lie inside the bitmap.
    RECT s = Intersection(src, Bounds());
    s = Intersection(s, Offset(Bounds(), -dx, -dy));
    if (Empty(s)) return;
    int w = s.right - s.left;
    auto copyRow = [&](int y) {
        std::memmove(Row(y + dy) + s.left + dx, Row(y) + s.left, static_cast<size_t>(w) * sizeof(uint32_t));
    };
    // Walk rows against the direction of the move so that no source row is
    // overwritten before it is copied.
    if (dy > 0)
        for (int y = s.bottom - 1; y >= s.top; --y) copyRow(y);
    else
        for (int y = s.top; y < s.bottom; ++y) copyRow(y);
    Damage(Offset(s, dx, dy));
}

void Bitmap::Damage(const RECT& r) {
    RECT c = Intersection(r, Bounds());
    if (gdi::Empty(c)) return;
    if (gdi::Empty(damage_)) {
        damage_ = c;
        return;
    }
    damage_ = RECT{std::min(damage_.left, c.left), std::min(damage_.top, c.top), std::max(damage_.right, c.right),
                   std::max(damage_.bottom, c.bottom)};
}

RECT Bitmap::TakeDamage() {
    RECT d = damage_;
    damage_ = RECT{};
    return d;
}

bool Bitmap::SavePng(const std::string& path, const RECT& r) const {
    RECT c = Intersection(r, Bounds());
    int w = c.right - c.left, h = c.bottom - c.top;
    if (w <= 0 || h <= 0) return false;
    // libpng's simplified interface reports errors by its answer, so no
    // setjmp here (which also tripped an optimiser fault of the compiler).
    std::vector<png_byte> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    png_byte* out = rgba.data();
    for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t* src = &pixels_[static_cast<size_t>(y) * width_ + c.left];
        for (int x = 0; x < w; ++x, out += 4) {
            uint32_t p = src[x];
            out[0] = png_byte(p >> 16);
            out[1] = png_byte(p >> 8);
            out[2] = png_byte(p);
            out[3] = png_byte(p >> 24);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace platform::gdi
