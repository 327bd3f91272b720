// Arbitrary bytes as a DIB block (a bitmap resource, a clipboard DIB): the
// reader either refuses it or makes a bitmap, which is then blitted, as a
// program draws it, onto a colour and a monochrome bitmap, both copied and
// stretched.
#include <cstdint>
#include <cstdlib>

#include "platform/bitmaps.h"
#include "platform/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool headless = setenv("TAVRIX_HEADLESS", "1", 1) == 0;
    (void)headless;
    size_t needed = platform::gdi::DibSize(data, size);
    if (needed > size) abort();
    HBITMAP bitmap = platform::gdi::BitmapFromDib(data, size);
    if (!bitmap) return 0;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ keptSource = SelectObject(source, bitmap);
    for (int planesBits : {32, 1}) {
        HBITMAP canvas = CreateBitmap(24, 24, 1, UINT(planesBits), nullptr);
        HDC target = CreateCompatibleDC(nullptr);
        HGDIOBJ kept = SelectObject(target, canvas);
        BitBlt(target, -3, 2, 20, 20, source, 1, 1, SRCCOPY);
        StretchBlt(target, 0, 0, 24, 24, source, 0, 0, info.bmWidth, info.bmHeight, SRCINVERT);
        StretchBlt(target, 20, 20, -17, -9, source, 2, 0, info.bmWidth - 2, info.bmHeight, SRCAND);
        SelectObject(target, kept);
        DeleteDC(target);
        DeleteObject(canvas);
    }
    SelectObject(source, keptSource);
    DeleteDC(source);
    DeleteObject(bitmap);
    return 0;
}
