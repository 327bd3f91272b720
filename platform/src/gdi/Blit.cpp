// Bitmaps and blits between contexts.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi/Blit.h"
#include "gdi/Dib.h"
#include "gdi/Metafile.h"
#include "gdi/Paint.h"

namespace platform::gdi {

namespace {

// Implements BitBlt and StretchBlt, and creates bitmaps and copies their bits in and out. Both
// blit calls meet in DoBlit, which checks the contexts and either records the blit for a metafile
// or maps both rectangles to device coordinates for Blit. Blit runs BlitOn through ThroughScreen;
// BlitOn copies whole rows when nothing needs converting, and otherwise combines source, brush and
// destination pixel by pixel. GetBitmapBits and SetBitmapBits share one row layout, and
// CreateBitmap fills a new bitmap through the latter.
void BlitOn(Dc& dest, int x, int y, int width, int height, const BlitSource* source, int sx, int sy, int sw, int sh,
            DWORD rop) {
    if (width == 0 || height == 0) return;
    bool useSource = RopUsesSource(rop), usePattern = RopUsesPattern(rop);
    // An operation that reads no source, such as PATCOPY, goes on with a null source; one that
    // needs pixels and has none draws nothing.
    if (useSource && (!source || !source->pixels || sw == 0 || sh == 0)) return;
    Painter painter(dest);
    const Target& t = painter.target();
    if (t.Empty()) return;

    // Mirroring: a negative extent on one side only flips the picture.
    bool flipX = (width < 0) != (sw < 0), flipY = (height < 0) != (sh < 0);
    // A negative extent runs left or up from the start: x 10 with width -4 becomes left edge 6 and
    // width 4. Negative extents on both sides cancel, as the flip test above uses !=.
    int dx0 = width < 0 ? x + width : x, dy0 = height < 0 ? y + height : y;
    int dw = std::abs(width), dh = std::abs(height);
    int sx0 = sw < 0 ? sx + sw : sx, sy0 = sh < 0 ? sy + sh : sy;
    int aw = std::abs(sw), ah = std::abs(sh);

    // A source that is also the destination is read from a copy.
    std::unique_ptr<Bitmap> copy;
    const Bitmap* src = useSource ? source->pixels : nullptr;
    // Reading in place would pick up pixels already written: a shift right by one would smear the
    // first pixel along the row. The row copy below also uses memcpy, which does not allow
    // overlap.
    if (src && src == dest.bitmap.get()) {
        copy = std::make_unique<Bitmap>(*src);
        src = copy.get();
    }
    uint32_t fore = dest.Ink(dest.state.textColor), back = dest.Ink(dest.state.bkColor);
    // From mono to colour, black becomes the destination's text colour and white its background
    // colour. From colour to mono, pixels matching the source's background become white and the
    // rest black. The comparisons leave out the alpha byte.
    auto convert = [&](uint32_t p) -> uint32_t {
        if (source->colours == BlitSource::Colours::Device) {
            if (source->mono && !dest.mono) return (p & 0xFFFFFF) ? back : fore;
            if (!source->mono && dest.mono) return (p & 0xFFFFFF) == (source->background & 0xFFFFFF) ? kWhite : kBlack;
            return p;
        }
        return dest.mono ? ToMono(p) : p;
    };
    RECT area = gdi::Offset(RECT{dx0, dy0, dx0 + dw, dy0 + dh}, dest.origin.x, dest.origin.y);
    int bx0 = area.left, by0 = area.top;
    // A plain unscaled copy between colour bitmaps (how painting puts its
    // memory bitmaps on the screen) goes row by row.
    if (rop == SRCCOPY && !flipX && !flipY && dw == aw && dh == ah && !source->holes &&
        source->colours == BlitSource::Colours::Device && !source->mono && !dest.mono) {
        for (const RECT& r : t.clip) {
            RECT c = Intersection(area, r);
            // Only the part whose source pixels lie inside the source bitmap.
            c.left = std::max<LONG>(c.left, bx0 - sx0);
            // Source column 0 falls on bx0 - sx0. With bx0 100, sx0 -10 and a source 50 wide, only
            // columns 110 to 159 have a source pixel; the others keep what they show.
            c.right = std::min<LONG>(c.right, bx0 - sx0 + src->Width());
            c.top = std::max<LONG>(c.top, by0 - sy0);
            c.bottom = std::min<LONG>(c.bottom, by0 - sy0 + src->Height());
            if (c.left >= c.right || c.top >= c.bottom) continue;
            for (int by = c.top; by < c.bottom; ++by)
                std::memcpy(t.bitmap->Row(by) + c.left, src->Row(sy0 + by - by0) + sx0 + (c.left - bx0),
                            sizeof(uint32_t) * size_t(c.right - c.left));
            // Writing through Row does not note the change, so it is noted here.
            t.bitmap->Damage(c);
        }
        return;
    }
    BrushInk brush(dest, dest.state.brush.object.get());
    if (usePattern && brush.None()) return;
    unsigned table = RopTable(rop);
    t.Fill(area, [&](uint32_t& px, int bx, int by) {
        uint32_t s = 0;
        if (useSource) {
            int i = bx - bx0, j = by - by0;
            // The flip is applied to the destination index before scaling: with dw 4 and aw 8, the
            // first pixel turns from 0 into 3 and reads source offset 6.
            if (flipX) i = dw - 1 - i;
            if (flipY) j = dh - 1 - j;
            // Rounds down to the nearest source pixel: 2 source pixels over 5 give offsets 0, 0,
            // 0, 1, 1. The product is taken in long long because two large extents can overflow an
            // int.
            int u = sx0 + static_cast<int>(static_cast<long long>(i) * aw / dw);
            int v = sy0 + static_cast<int>(static_cast<long long>(j) * ah / dh);
            if (u < 0 || v < 0 || u >= src->Width() || v >= src->Height()) return;
            uint32_t raw = src->Pixel(u, v);
            // Where holes is set, a source pixel with zero alpha leaves the destination as it is.
            if (source->holes && !(raw >> 24)) return;
            s = convert(raw);
        }
        uint32_t p = 0;
        if (usePattern) {
            p = brush.At(bx, by);
            // The same goes for gaps in the brush, which come back with zero alpha.
            if (!(p >> 24)) return;
        }
        px = Rop3(table, p, s, px);
    });
}

}  // namespace

void Blit(Dc& dest, int x, int y, int width, int height, const BlitSource* source, int sx, int sy, int sw, int sh,
          DWORD rop) {
    ThroughScreen(dest, [&] {
        BlitOn(dest, x, y, width, height, source, sx, sy, sw, sh, rop);
        return 0;
    });
}

namespace {

bool ValidSourceRop(HDC source, DWORD rop) { return source || !RopUsesSource(rop); }

// Records a blit from a context as a DIB record holding the source part.
BOOL RecordBlit(Dc& dest, int x, int y, int w, int h, Dc* src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!src || !RopUsesSource(rop)) {
        // The record holds the arguments in reverse order, from the operation back to x.
        dest.recorder->Add(META_PATBLT, Params().Long(rop).Short(h).Short(w).Short(y).Short(x));
        return TRUE;
    }
    if (!src->bitmap || src->recorder) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    // The source rectangle is resolved to bitmap pixels now, because the record carries its own
    // picture. That is why its source offset is written as 0, 0 and its size is taken from r,
    // while the destination stays in the caller's coordinates.
    RECT r = src->ToDevice(RECT{sx, sy, sx + sw, sy + sh});
    r = gdi::Offset(r, src->origin.x, src->origin.y);
    std::vector<uint8_t> dib = PackBitmap(*src->bitmap, r, src->mono);
    Params p;
    p.Long(rop).Short(r.bottom - r.top).Short(r.right - r.left).Short(0).Short(0).Short(h).Short(w).Short(y).Short(x);
    p.Bytes(dib.data(), dib.size());
    dest.recorder->Add(META_DIBSTRETCHBLT, p);
    return TRUE;
}

BOOL DoBlit(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
    Dc* d = Dc::From(dest);
    if (!d) return FALSE;
    if (!ValidSourceRop(source, rop)) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    Dc* s = nullptr;
    // A source handle is looked up only if the operation reads it, so a handle passed along with
    // PATCOPY is ignored.
    if (source && RopUsesSource(rop)) {
        s = Dc::From(source);
        if (!s) return FALSE;
    }
    if (d->recorder) return RecordBlit(*d, x, y, w, h, s, sx, sy, sw, sh, rop);
    if (s && (!s->bitmap || s->recorder)) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    // Both corners are mapped and then subtracted, so scale and direction end up in the extent: at
    // a scale of 2, x 10 with width 5 gives 20 and 30, a width of 10.
    POINT a = d->ToDevice(x, y), b = d->ToDevice(x + w, y + h);
    BlitSource src;
    int su = 0, sv = 0, swd = 0, shd = 0;
    // Keeps the screen image alive until Blit returns, since src holds only a plain pointer to it.
    std::shared_ptr<Bitmap> screen;
    if (s) {
        POINT c = s->ToDevice(sx, sy), e = s->ToDevice(sx + sw, sy + sh);
        src.pixels = s->bitmap.get();
        src.mono = s->mono;
        src.background = s->Ink(s->state.bkColor);
        // The source origin is added here, whereas BlitOn adds the destination's origin itself.
        su = c.x + s->origin.x;
        sv = c.y + s->origin.y;
        swd = e.x - c.x;
        shd = e.y - c.y;
        if (s->screen && !s->inPane) {
            // The screen is read as it shows, taken before anything is drawn.
            POINT at{};
            // The extents may be negative, so min and max put the corners in order for the
            // capture.
            screen = ScreenImage(RECT{std::min(su, su + swd), std::min(sv, sv + shd), std::max(su, su + swd),
                                      std::max(sv, sv + shd)},
                                 &at);
            src.pixels = screen.get();
            // The image begins at the point at, not at the screen's corner: su 300 with at.x 280
            // becomes column 20.
            su -= at.x;
            sv -= at.y;
        }
    }
    Blit(*d, a.x, a.y, b.x - a.x, b.y - a.y, s ? &src : nullptr, su, sv, swd, shd, rop);
    return TRUE;
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop) {
    return DoBlit(dest, x, y, width, height, source, xSource, ySource, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource, int widthSource,
                int heightSource, DWORD rop) {
    return DoBlit(dest, x, y, width, height, source, xSource, ySource, widthSource, heightSource, rop);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1 || width > 32767 || height > 32767)
        return Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
    // Beyond this the memory is not there to be had (256 MB of pixels).
    if (static_cast<long long>(width) * height > (1LL << 26)) return Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    // Every depth other than 1 gets a colour surface, but initial bits are read only for depths 1
    // and 32.
    bool mono = bitsPerPixel == 1;
    auto b = std::make_shared<BitmapObject>(width, height, mono);
    HBITMAP h = static_cast<HBITMAP>(AddObject(b));
    if (bits && (mono || bitsPerPixel == 32)) {
        BITMAP bm{};
        GetObjectA(h, sizeof bm, &bm);
        SetBitmapBits(h, static_cast<DWORD>(bm.bmWidthBytes) * height, bits);
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    Dc* dc = Dc::From(handle);
    if (!dc) return nullptr;
    return CreateBitmap(width, height, 1, dc->mono ? 1 : 32, nullptr);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
    auto b = Find<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!b) return Fail(0);
    const Bitmap& px = *b->pixels;
    int w = px.Width(), h = px.Height();
    // Mono rows are padded to 16 bits: 17 pixels take 4 bytes. Colour rows take 4 bytes a pixel.
    LONG stride = b->mono ? ((w + 15) / 16) * 2 : w * 4;
    LONG total = stride * h;
    if (!bits) return total;
    auto* out = static_cast<uint8_t*>(bits);
    // Only whole rows are copied: size 10 with a stride of 4 gives 2 rows and an answer of 8. The
    // max avoids dividing by zero for a bitmap without width.
    LONG rows = std::min<LONG>(h, size / std::max<LONG>(stride, 1));
    for (LONG y = 0; y < rows; ++y) {
        uint8_t* row = out + y * stride;
        // The mono bits are only ever set below, so the row must start at zero; this also clears
        // the padding and the fourth byte of colour pixels.
        std::memset(row, 0, static_cast<size_t>(stride));
        for (int x = 0; x < w; ++x) {
            uint32_t p = px.Pixel(x, static_cast<int>(y));
            if (b->mono) {
                // The leftmost pixel is the highest bit: x 10 sets 0x20 in the second byte.
                if (p & 0xFFFFFF) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                row[x * 4] = static_cast<uint8_t>(p);
                row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
                row[x * 4 + 2] = static_cast<uint8_t>(p >> 16);
            }
        }
    }
    return rows * stride;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    auto b = Find<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!b || !bits) return Fail(0);
    Bitmap& px = *b->pixels;
    int w = px.Width(), h = px.Height();
    LONG stride = b->mono ? ((w + 15) / 16) * 2 : w * 4;
    // A bitmap without width has no rows to fill, and the division below needs a stride above
    // zero.
    if (stride == 0) return 0;
    LONG rows = std::min<LONG>(h, static_cast<LONG>(size / static_cast<DWORD>(stride)));
    const auto* in = static_cast<const uint8_t*>(bits);
    for (LONG y = 0; y < rows; ++y) {
        const uint8_t* row = in + y * stride;
        uint32_t* dst = px.Row(static_cast<int>(y));
        for (int x = 0; x < w; ++x) {
            if (b->mono)
                dst[x] = (row[x / 8] & (0x80 >> (x % 8))) ? kWhite : kBlack;
            else
                dst[x] = 0xFF000000u | (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
        }
    }
    return rows * stride;
}
