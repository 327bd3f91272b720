#include "gdi/Bitmap.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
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

namespace {

// Writes the part c of pixels (rows of stride pixels) through libpng, which
// reports a failure by longjmp back here: nothing in this frame needs
// cleaning up then, as the streams, the file and row belong to the caller.
bool WritePng(png_structp png, png_infop info, FILE* f, const uint32_t* pixels, int stride, const RECT& c,
              std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    int w = c.right - c.left;
    png_init_io(png, f);
    png_set_IHDR(png, info, w, c.bottom - c.top, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t* src = &pixels[static_cast<size_t>(y) * stride + c.left];
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[x];
            row[x * 4 + 0] = png_byte(p >> 16);
            row[x * 4 + 1] = png_byte(p >> 8);
            row[x * 4 + 2] = png_byte(p);
            row[x * 4 + 3] = png_byte(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool Bitmap::SavePng(const std::string& path, const RECT& r) const {
    RECT c = Intersection(r, Bounds());
    int w = c.right - c.left, h = c.bottom - c.top;
    if (w <= 0 || h <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(w) * 4);
    bool written = png && info && WritePng(png, info, f, pixels_.data(), width_, c, row);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(f) != 0) written = false;
    return written;
}

}  // namespace platform::gdi
