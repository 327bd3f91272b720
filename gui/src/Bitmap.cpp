// Bitmaps drawn whole or as frames of a strip: Bitmap from resources, MemBitmap made in memory, and Picture with
// the mask that draws it transparent.
#include "gui/Bitmap.h"

#include <algorithm>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Gdi.h"
#include "platform/modules.h"
#include "platform/paint.h"

namespace {

constexpr int32_t kErrBitmapLoad = 780;

// The pixels of a bitmap as 32-bit blue, green, red, 0 (top row first),
// through a colour copy so that monochrome strips read alike.
std::vector<uint32_t> ColourPixels(HBITMAP bitmap, int width, int height) {
    HBITMAP copy = CreateBitmap(width, height, 1, 32, nullptr);
    {
        MemoryDC from, to;
        from.SelectSaved(bitmap);
        to.SelectSaved(copy);
        BitBlt(to.dc, 0, 0, width, height, from.dc, 0, 0, SRCCOPY);
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    GetBitmapBits(copy, static_cast<LONG>(pixels.size() * 4), pixels.data());
    DeleteGdiObject(copy);
    return pixels;
}

// A monochrome bitmap from one flag per pixel (true: white, 1).
HBITMAP MonoFrom(const std::vector<bool>& ones, int width, int height) {
    int stride = (width + 15) / 16 * 2;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ones[static_cast<size_t>(y) * width + x]) bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return CreateBitmap(width, height, 1, 1, bits.data());
}

uint32_t PixelOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

// ---- Bitmap ----

Bitmap::Bitmap(int resourceId_, int frameCount_) : frameCount(frameCount_), resourceId(resourceId_), owned(Owned::Yes) {}

Bitmap::Bitmap(HBITMAP bitmap, int frameCount_, Owned owned_) : handle(bitmap), frameCount(frameCount_), owned(owned_) {
    if (handle) ReadSize();
}

Bitmap::~Bitmap() {
    if (owned == Owned::Yes) DeleteGdiObject(handle);
}

void Bitmap::ReadSize() {
    BITMAP b{};
    GetObjectA(handle, sizeof b, &b);
    height = b.bmHeight;
    frameWidth = frameCount > 0 ? b.bmWidth / frameCount : b.bmWidth;
}

void Bitmap::Load() {
    if (handle) return;
    auto id = static_cast<uint16_t>(resourceId);
    if (HMODULE qzm = ResDllLibrary()) handle = LoadBitmapA(reinterpret_cast<HINSTANCE>(qzm), MAKEINTRESOURCEA(id));
    if (!handle) handle = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    if (HMODULE main = MainResourceLibrary(); !handle && main)
        handle = LoadBitmapA(reinterpret_cast<HINSTANCE>(main), MAKEINTRESOURCEA(id));
    if (!handle) ThrowError(kErrBitmapLoad, resourceId);
    ReadSize();
}

RECT Bitmap::Place(const RECT& rect, int flags) const {
    RECT d{};
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    switch (flags & 3) {
        case kAlignLeft: d.left = rect.left; break;
        case kAlignRight: d.left = rect.right - frameWidth; break;
        case kAlignCentre: d.left = rect.left + (w - frameWidth) / 2; break;
        default: d.left = rect.left; break;
    }
    d.right = (flags & 3) == kStretchX ? rect.right : d.left + frameWidth;
    switch (flags & 0xC) {
        case kAlignTop: d.top = rect.top; break;
        case kAlignBottom: d.top = rect.bottom - height; break;
        case kAlignMiddle: d.top = rect.top + (h - height) / 2; break;
        default: d.top = rect.top; break;
    }
    d.bottom = (flags & 0xC) == kStretchY ? rect.bottom : d.top + height;
    return d;
}

void Bitmap::Draw(HDC dc, const RECT& rect, int frame, int flags) {
    Load();
    RECT d = Place(rect, flags);
    MemoryDC source;
    source.SelectSaved(handle);
    if ((flags & 3) == kStretchX || (flags & 0xC) == kStretchY)
        StretchBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, source.dc, frame * frameWidth, 0, frameWidth,
                   height, SRCCOPY);
    else
        BitBlt(dc, d.left, d.top, frameWidth, height, source.dc, frame * frameWidth, 0, SRCCOPY);
}

MemBitmap::MemBitmap(int frameWidth_, int height_, int frameCount_, Owned owned_)
    : Bitmap(nullptr, frameCount_, owned_) {
    frameWidth = frameWidth_;
    height = height_;
}

void MemBitmap::Load() {
    if (handle) return;
    HDC screen = GetDC(nullptr);
    handle = CreateCompatibleBitmap(screen, frameWidth * frameCount, height);
    ReleaseDC(nullptr, screen);
}

// ---- Picture ----

Picture::~Picture() { DeleteGdiObject(mask); }

void Picture::MakeMask() {
    if (mask) return;
    Load();
    int width = frameWidth * frameCount;
    std::vector<uint32_t> pixels = ColourPixels(handle, width, height);
    if (pixels.empty()) return;
    uint32_t key = pixels[0] & 0xFFFFFF;
    transparent = RGB((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF);
    std::vector<bool> ones(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) ones[i] = (pixels[i] & 0xFFFFFF) == key;
    mask = MonoFrom(ones, width, height);
    // The strip keeps black where it is transparent, so that OR-ing it over
    // the masked destination leaves the background.
    MemoryDC strip, bits;
    strip.SelectSaved(handle);
    bits.SelectSaved(mask);
    strip.SetTextColor(RGB(255, 255, 255));
    strip.SetBkColor(RGB(0, 0, 0));
    BitBlt(strip.dc, 0, 0, width, height, bits.dc, 0, 0, SRCAND);
}

void Picture::DrawMasked(HDC dc, const RECT& rect, int frame, int flags, HBITMAP image, HBITMAP imageMask) {
    RECT d = Place(rect, flags);
    int sx = frame * frameWidth, sy = 0;
    DCHolder dest(dc);
    dest.SetBkColor(RGB(255, 255, 255));
    dest.SetTextColor(RGB(0, 0, 0));
    MemoryDC maskDc, imageDc;
    maskDc.SelectSaved(imageMask);
    maskDc.SetBkColor(RGB(255, 255, 255));
    maskDc.SetTextColor(RGB(0, 0, 0));
    imageDc.SelectSaved(image);
    if ((flags & 3) == kStretchX || (flags & 0xC) == kStretchY) {
        int w = d.right - d.left, h = d.bottom - d.top;
        StretchBlt(dc, d.left, d.top, w, h, maskDc.dc, sx, sy, frameWidth, height, SRCAND);
        StretchBlt(dc, d.left, d.top, w, h, imageDc.dc, sx, sy, frameWidth, height, SRCPAINT);
        return;
    }
    int x = d.left, y = d.top, w = frameWidth, h = height;
    // Left or top aligned frames are cut at the far edge; others that would
    // start before 0 start at 0 and lose what lay before it.
    if ((flags & 3) == kAlignLeft) {
        w = std::min(w, rect.right - x);
    } else if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
        if ((flags & 3) == kAlignCentre) w = std::min(w, rect.right - x);
    }
    if ((flags & 0xC) == kAlignTop) {
        h = std::min(h, rect.bottom - y);
    } else if (y < 0) {
        sy -= y;
        h += y;
        y = 0;
        if ((flags & 0xC) == kAlignMiddle) h = std::min(h, rect.bottom - y);
    }
    if (w <= 0 || h <= 0) return;
    BitBlt(dc, x, y, w, h, maskDc.dc, sx, sy, SRCAND);
    BitBlt(dc, x, y, w, h, imageDc.dc, sx, sy, SRCPAINT);
}

void Picture::Draw(HDC dc, const RECT& rect, int frame, int flags) {
    MakeMask();
    if (mask) DrawMasked(dc, rect, frame, flags, handle, mask);
}

// ---- DisPicture ----

DisPicture::~DisPicture() {
    DeleteGdiObject(grey);
    DeleteGdiObject(greyMask);
}

// The glyph of the disabled look: the picture's dark pixels. Light ones
// (white fills, highlights, the face colour) stay out of it, so that a page
// or a window shows its outline and lines rather than one grey block; a
// frame with no dark pixel at all keeps every opaque one.
std::vector<bool> DisPicture::Glyph(int width) {
    std::vector<uint32_t> m = ColourPixels(mask, width, height);
    std::vector<uint32_t> colours = ColourPixels(handle, width, height);
    auto dark = [](uint32_t c) { return ((c >> 16 & 0xFF) * 30 + (c >> 8 & 0xFF) * 59 + (c & 0xFF) * 11) / 100 < 160; };
    std::vector<bool> glyph(m.size());
    for (int f = 0; f < frameCount && frameWidth > 0; ++f) {
        bool any = false;
        for (int pass = 0; pass < 2 && !any; ++pass)
            for (int y = 0; y < height; ++y)
                for (int x = f * frameWidth; x < (f + 1) * frameWidth; ++x) {
                    const size_t i = static_cast<size_t>(y) * width + x;
                    const bool opaque = (m[i] & 0xFFFFFF) == 0;
                    glyph[i] = opaque && (pass == 1 || dark(colours[i]));
                    any |= glyph[i];
                }
    }
    return glyph;
}

void DisPicture::MakeGrey() {
    if (grey) return;
    MakeMask();
    int width = frameWidth * frameCount;
    if (!mask || width <= 0 || height <= 0) return;
    const std::vector<bool> glyph = Glyph(width);
    auto clear = [&](int x, int y) { return !glyph[static_cast<size_t>(y) * width + x]; };
    uint32_t shadow = PixelOf(GetSysColor(COLOR_BTNSHADOW));
    uint32_t light = PixelOf(GetSysColor(COLOR_BTNHIGHLIGHT));
    std::vector<uint32_t> image(glyph.size(), 0);
    std::vector<bool> ones(glyph.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The glyph moved one pixel right and down, transparent on the
            // top row and the first column of every frame so that no
            // highlight crosses into the next frame.
            bool shiftedClear = y == 0 || x % frameWidth == 0 || clear(x - 1, y - 1);
            size_t i = static_cast<size_t>(y) * width + x;
            if (!clear(x, y))
                image[i] = shadow;
            else if (!shiftedClear)
                image[i] = light;
            ones[i] = clear(x, y) && shiftedClear;
        }
    }
    grey = CreateBitmap(width, height, 1, 32, image.data());
    greyMask = MonoFrom(ones, width, height);
}

void DisPicture::Draw(HDC dc, const RECT& rect, int frame, int flags) {
    if (!(flags & kDisabledLook)) return Picture::Draw(dc, rect, frame, flags);
    MakeGrey();
    if (grey) DrawMasked(dc, rect, frame, flags, grey, greyMask);
}

DisPicture& SmallPictures() {
    static DisPicture pictures(2, 10);
    return pictures;
}
