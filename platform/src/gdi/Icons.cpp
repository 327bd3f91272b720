// Icons and cursors: images read from .ico / .cur resource data, the
// system icons, and DrawIcon.
//
// .ico and .cur layout (little-endian):
//   0  u16 0
//   2  u16 type (1 icon, 2 cursor)
//   4  u16 image count
//   6  16-byte entries: u8 width, u8 height (0 = 256), u8 colours, u8 0,
//      u16 planes (cursor: hot spot x), u16 bits (cursor: hot spot y),
//      u32 image size, u32 image offset
// An image is a PNG, or a DIB of twice the height: the colour rows, then
// a 1-bit AND mask (1 = transparent).
#include <png.h>

#include <cstring>
#include <map>

#include "platform/byteorder.h"
#include "gdi/Dib.h"
#include "gdi/Icons.h"
#include "gdi/Paint.h"
#include "platform/resources.h"

namespace platform::gdi {

namespace {

using byte_order::Get16;
using byte_order::Get32;

// Builds icon and cursor objects and paints them. IconFromFile picks one image from the resource
// data and decodes it with FromPng or FromDib, while SystemIcon draws the standard icons itself.
// An icon without a mask is blended by its alpha; one with a mask is drawn by AND and XOR, and
// DrawIconEx tells the two apart by the mask alone. Handles from SharedIcon and SystemIconHandle
// are kept in maps and marked shared, so DestroyIcon leaves them in place.
constexpr int kIconSize = 32;

std::shared_ptr<IconObject> FromPng(const uint8_t* data, size_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    // Has to be set between the two libpng calls: the first fills in the image's own format, the
    // second converts to the one found here. BGRA bytes read as a little-endian number put alpha
    // in the top byte, where DrawIconEx looks for it.
    image.format = PNG_FORMAT_BGRA;
    // Bounds the buffer below to 4 MB, as the size comes from the data itself.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        // After a successful begin, libpng holds memory until the read is finished, so leaving
        // early must release it.
        png_image_free(&image);
        return nullptr;
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    auto icon = std::make_shared<IconObject>();
    int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    icon->image = std::make_shared<Bitmap>(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) icon->image->Row(y)[x] = Get32(&pixels[(static_cast<size_t>(y) * w + x) * 4]);
    // No mask is set, which makes DrawIconEx blend by alpha.
    return icon;
}

std::shared_ptr<IconObject> FromDib(const uint8_t* data, size_t size) {
    // The header says twice the height: colour rows and mask rows.
    if (size < 40 || Get32(data) < 40) return nullptr;
    // A copy, because the height has to be halved for ParseDib and the resource data must not be
    // changed.
    std::vector<uint8_t> header(data, data + std::min<size_t>(size, 1024 + 124));
    int32_t height = static_cast<int32_t>(Get32(data + 8));
    // Colour and mask rows are equal in number, so the total must be even and positive: 64 means
    // an icon of 32 rows. This also turns away negative heights.
    if (height <= 1 || height % 2) return nullptr;
    uint32_t half = static_cast<uint32_t>(height / 2);
    std::memcpy(&header[8], &half, 4);
    DibFormat f;
    if (!ParseDib(header.data(), size, DIB_RGB_COLORS, nullptr, f)) return nullptr;
    // Mask rows are padded to whole 32-bit words: a width of 48 takes two words, 8 bytes.
    size_t maskStride = ((static_cast<size_t>(f.width) + 31) / 32) * 4;
    size_t need = f.infoSize + f.BitsSize() + maskStride * static_cast<size_t>(f.height);
    // Header, colour rows and mask must all fit in the data; the loops below read without further
    // checks.
    if (need > size) return nullptr;
    const uint8_t* bits = data + f.infoSize;
    auto icon = std::make_shared<IconObject>();
    auto image = DecodeDib(f, bits, f.BitsSize(), f.height);
    if (!image) return nullptr;
    icon->image = std::shared_ptr<Bitmap>(std::move(image));
    // Many 32-bit icons leave the fourth byte zero and rely on the mask. Treating those zeros as
    // alpha would make the icon invisible, so a single non-zero byte is required before alpha is
    // used.
    bool alpha = false;
    if (f.bitCount == 32) {
        // Alpha in the fourth byte, when any pixel has one.
        for (size_t i = 0; i < f.BitsSize() / 4 && !alpha; ++i) alpha = bits[4 * i + 3] != 0;
        if (alpha)
            for (int r = 0; r < f.height; ++r)
                for (int x = 0; x < f.width; ++x) {
                    const uint8_t* p = bits + static_cast<size_t>(r) * f.stride + 4 * x;
                    // Reads the stored pixel again to bring its alpha byte into the image. Row 0
                    // of the data is the bottom row, hence the reversed index.
                    icon->image->Row(f.height - 1 - r)[x] = Get32(p);
                }
    }
    if (!alpha) {
        // Made only without alpha, since the presence of a mask selects the way of drawing.
        icon->mask = std::make_shared<Bitmap>(f.width, f.height, kBlack);
        const uint8_t* mask = bits + f.BitsSize();
        for (int r = 0; r < f.height; ++r)
            for (int x = 0; x < f.width; ++x) {
                // The leftmost pixel is the highest bit: x = 9 reads bit 6 of byte 1.
                bool set = (mask[static_cast<size_t>(r) * maskStride + (x >> 3)] >> (7 - (x & 7))) & 1;
                icon->mask->Row(f.height - 1 - r)[x] = set ? kWhite : kBlack;
            }
    }
    return icon;
}

// Draws one system icon with the drawing calls on a 32x32 bitmap.
std::shared_ptr<IconObject> SystemIcon(WORD id) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(kIconSize, kIconSize, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, kIconSize, kIconSize};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // brush returns the object that was selected before; done puts that back and deletes the brush
    // it replaces. They have to be used as a pair, or the created brush is left behind.
    auto brush = [&](COLORREF c) { return SelectObject(dc, CreateSolidBrush(c)); };
    auto done = [&](HGDIOBJ previous) { DeleteObject(SelectObject(dc, previous)); };
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    switch (id) {
        case 32513: {  // hand: a red disc with a white cross
            HGDIOBJ b = brush(RGB(255, 0, 0));
            Ellipse(dc, 1, 1, 31, 31);
            done(b);
            HPEN white = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
            HGDIOBJ p = SelectObject(dc, white);
            MoveToEx(dc, 10, 10, nullptr);
            LineTo(dc, 22, 22);
            MoveToEx(dc, 22, 10, nullptr);
            LineTo(dc, 10, 22);
            DeleteObject(SelectObject(dc, p));
            break;
        }
        case 32515: {  // exclamation: a yellow triangle with a black bar
            HGDIOBJ b = brush(RGB(255, 255, 0));
            POINT tri[3] = {{16, 1}, {31, 30}, {1, 30}};
            Polygon(dc, tri, 3);
            done(b);
            RECT bar{15, 10, 18, 22}, dot{15, 24, 18, 27};
            FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            FillRect(dc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            break;
        }
        case 32514:    // question
        case 32516: {  // asterisk (information): a blue disc with a white mark
            HGDIOBJ b = brush(RGB(0, 0, 255));
            Ellipse(dc, 1, 1, 31, 31);
            done(b);
            HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            if (id == 32516) {
                RECT dot{14, 7, 18, 11}, bar{14, 13, 18, 25};
                FillRect(dc, &dot, white);
                FillRect(dc, &bar, white);
            } else {
                RECT top{11, 7, 21, 10}, side{18, 10, 21, 15}, mid{14, 15, 21, 18}, stem{14, 18, 17, 21},
                    dot{14, 23, 17, 26};
                for (const RECT* r : {&top, &side, &mid, &stem, &dot}) FillRect(dc, r, white);
            }
            break;
        }
        default: {  // application: a window with a blue caption
            // A stock brush is selected here, so it is only swapped back and not passed to done,
            // which would delete it.
            HGDIOBJ b = SelectObject(dc, GetStockObject(WHITE_BRUSH));
            Rectangle(dc, 2, 4, 30, 28);
            SelectObject(dc, b);
            RECT caption{3, 5, 29, 10};
            HBRUSH blue = CreateSolidBrush(RGB(0, 0, 128));
            FillRect(dc, &caption, blue);
            DeleteObject(blue);
            break;
        }
    }
    SelectObject(dc, pen);
    // The bitmap is taken out of the DC before the DC is deleted, and only then read and deleted
    // itself.
    SelectObject(dc, old);
    DeleteDC(dc);
    auto icon = std::make_shared<IconObject>();
    // The icon takes the pixels before the bitmap handle goes away.
    icon->image = Find<BitmapObject>(bm, OBJ_BITMAP)->pixels;
    DeleteObject(bm);
    // White corners are the transparent part: everything outside the drawn
    // shape was left white by the fill, so mark the pixels a flood from the
    // edges reaches.
    icon->mask = std::make_shared<Bitmap>(kIconSize, kIconSize, kBlack);
    std::vector<POINT> todo;
    // Seeds all four edges. Corners are pushed twice, which does no harm because the second visit
    // finds them already marked.
    for (int i = 0; i < kIconSize; ++i)
        for (POINT p : {POINT{i, 0}, POINT{i, kIconSize - 1}, POINT{0, i}, POINT{kIconSize - 1, i}}) todo.push_back(p);
    while (!todo.empty()) {
        POINT p = todo.back();
        todo.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= kIconSize || p.y >= kIconSize) continue;
        // A white mask pixel means already visited, which ends the flood. White areas enclosed by
        // the shape, such as the cross on the red disc, are never reached and stay opaque.
        if (icon->mask->Pixel(p.x, p.y) == kWhite || icon->image->Pixel(p.x, p.y) != kWhite) continue;
        icon->mask->Row(p.y)[p.x] = kWhite;
        // Black is needed where the mask is white: the AND keeps the screen pixel and the XOR must
        // then leave it unchanged.
        icon->image->Row(p.y)[p.x] = kBlack;
        todo.push_back(POINT{p.x + 1, p.y});
        todo.push_back(POINT{p.x - 1, p.y});
        todo.push_back(POINT{p.x, p.y + 1});
        todo.push_back(POINT{p.x, p.y - 1});
    }
    return icon;
}

}  // namespace

HICON IconFromFile(const void* data, size_t size, bool cursor) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 6 || Get16(p) != 0 || Get16(p + 2) != (cursor ? 2 : 1)) return nullptr;
    size_t count = Get16(p + 4);
    // Dividing the space left by the entry size checks that the whole directory is present without
    // a multiplication.
    if (count == 0 || (size - 6) / 16 < count) return nullptr;
    // The image nearest 32x32, the deeper one of two alike.
    size_t best = count;
    int bestScore = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 6 + 16 * i;
        // In a cursor this field is the vertical hot spot, not a depth, so it must not influence
        // the choice.
        int w = e[0] ? e[0] : 256, bits = cursor ? 0 : Get16(e + 6);
        // Each pixel of width away from 32 costs 100, more than the usual depths can add: 32 wide
        // at 8 bits scores 100008, at 32 bits 100032, and 48 wide at 32 bits only 98432. On a tie
        // the earlier entry stays.
        int score = 100000 - std::abs(w - kIconSize) * 100 + bits;
        if (best == count || score > bestScore) best = i, bestScore = score;
    }
    const uint8_t* e = p + 6 + 16 * best;
    uint32_t length = Get32(e + 8), offset = Get32(e + 12);
    // Written as a subtraction because offset + length could wrap around in 32 bits; the first
    // test keeps size - offset from going below zero.
    if (offset > size || length > size - offset) return nullptr;
    const uint8_t* image = p + offset;
    std::shared_ptr<IconObject> icon;
    if (length >= 8 && std::memcmp(image, "\x89PNG", 4) == 0)
        icon = FromPng(image, length);
    else
        icon = FromDib(image, length);
    if (!icon) return nullptr;
    if (cursor) icon->hotspot = POINT{Get16(e + 4), Get16(e + 6)};
    return AddIcon(icon);
}

// The address given as key identifies the resource, so repeated loads return the same handle. A
// failed load is not stored and is tried again next time.
HICON SharedIcon(const void* key, const void* data, size_t size, bool cursor) {
    static std::map<const void*, HICON> loaded;
    auto it = loaded.find(key);
    if (it != loaded.end()) return it->second;
    HICON icon = IconFromFile(data, size, cursor);
    if (icon) {
        FindIcon(icon)->shared = true;
        loaded[key] = icon;
    }
    return icon;
}

// A missing cursor is not treated as an error: the caller's last-error value is put back before
// null is returned.
HCURSOR LoadCursorResource(HINSTANCE instance, const char* name) {
    DWORD error = GetLastError();
    HRSRC r = FindResourceA(instance, name, RT_GROUP_CURSOR);
    HGLOBAL data = r ? LoadResource(instance, r) : nullptr;
    if (!data) {
        SetLastError(error);
        return nullptr;
    }
    return SharedIcon(r, LockResource(data), SizeofResource(instance, r), true);
}

// Draws an icon on first request and keeps it from then on. Identifiers in the range without a
// case of their own in SystemIcon, such as 32512, get the application window.
HICON SystemIconHandle(WORD id) {
    static std::map<WORD, HICON> icons;
    if (id < 32512 || id > 32517) return nullptr;
    auto it = icons.find(id);
    if (it != icons.end()) return it->second;
    std::shared_ptr<IconObject> icon = SystemIcon(id);
    icon->shared = true;
    HICON h = AddIcon(icon);
    icons[id] = h;
    return h;
}

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL DrawIcon(HDC handle, int x, int y, HICON icon) { return DrawIconEx(handle, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

// A width or height of zero or less means the image's own. The unnamed parameters, the flags among
// them, have no effect.
BOOL DrawIconEx(HDC handle, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    std::shared_ptr<IconObject> i = FindIcon(icon);
    if (!i) return Fail(FALSE, ERROR_INVALID_PARAMETER);
    if (dc->recorder) return TRUE;
    return ThroughScreen(*dc, [&]() -> BOOL {
        POINT p = dc->ToDevice(x, y);
        Painter painter(*dc);
        const Bitmap& image = *i->image;
        int w = cx > 0 ? cx : image.Width(), h = cy > 0 ? cy : image.Height();
        // The area is moved by the DC's origin into the target's coordinates, so the pixel
        // function subtracts area.left and area.top again to find its place in the icon.
        RECT area = platform::gdi::Offset(RECT{p.x, p.y, p.x + w, p.y + h}, dc->origin.x, dc->origin.y);
        painter.target().Fill(area, [&](uint32_t& px, int bx, int by) {
            // Nearest pixel of the image when drawn at another size.
            int u = (bx - area.left) * image.Width() / w, v = (by - area.top) * image.Height() / h;
            uint32_t c = image.Pixel(u, v);
            if (i->mask) {
                // The screen is ANDed with the mask, then XORed with the image.
                px = ((px & i->mask->Pixel(u, v)) ^ c) | 0xFF000000u;
            } else {
                unsigned a = c >> 24;
                uint32_t out = 0xFF000000u;
                for (int s = 0; s < 24; s += 8) {
                    unsigned d = (px >> s) & 0xFF, k = (c >> s) & 0xFF;
                    // Weighted mean of screen and icon per channel, with 127 added for rounding:
                    // screen 200, icon 100 and alpha 128 give 38327 / 255 = 150.
                    out |= ((d * (255 - a) + k * a + 127) / 255) << s;
                }
                px = out;
            }
            if (dc->mono) px = ToMono(px);
        });
        return TRUE;
    });
}

BOOL DestroyIcon(HICON icon) {
    std::shared_ptr<IconObject> i = FindIcon(icon);
    if (!i) return Fail(FALSE);
    // Shared icons stay in the maps that handed them out, so removing one would leave a dead
    // handle there. The caller still gets TRUE.
    if (!i->shared) RemoveObject(icon);
    return TRUE;
}
