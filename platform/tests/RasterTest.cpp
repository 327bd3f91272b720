// The raster: lines and shapes, raster operations, monochrome and colour
// blits, mapping modes, clipping and MulDiv.
#include <vector>

#include "GdiFixture.h"
#include "gdi/Bitmap.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

// A 2x2 bitmap in its own memory context.
struct Image {
    explicit Image(std::vector<COLORREF> pixels, bool mono = false) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(2, 2, 1, mono ? 1 : 32, nullptr);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < 4; ++i) SetPixel(dc, i % 2, i / 2, pixels[i]);
    }
    ~Image() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    std::vector<COLORREF> Pixels() const {
        return {GetPixel(dc, 0, 0), GetPixel(dc, 1, 0), GetPixel(dc, 0, 1), GetPixel(dc, 1, 1)};
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The 8x8 checkerboard of XOR feedback bands: rows 0x55 and 0xAA.
HBRUSH Checkerboard() {
    const WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    return brush;
}

}  // namespace

TEST_F(GdiTest, LinesLeaveOutTheirEndPixel) {
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 5, 1);  // then down and back diagonally
    LineTo(dc, 5, 4);
    LineTo(dc, 2, 7);
    // Each segment starts on the end point the previous one left out.
    EXPECT_EQ(Row(1, 0, 8), ".#####..");
    EXPECT_EQ(Column(5, 0, 8), ".####...");
    EXPECT_EQ(At(4, 5), 0u);
    EXPECT_EQ(At(3, 6), 0u);
    EXPECT_EQ(At(2, 7), 0xFFFFFFu);  // the last end point
    POINT p;
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 7);
}

TEST_F(GdiTest, DottedPenRunsThreeOnThreeOff) {
    HPEN dot = CreatePen(PS_DOT, 1, 0);
    HGDIOBJ prev = SelectObject(dc, dot);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 8, 0);
    EXPECT_EQ(Row(0, 0, 8), "###...##");
    // Opaque gaps take the background colour.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kRed);
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, 8, 1);
    EXPECT_EQ(At(3, 1), kRed);
    DeleteObject(SelectObject(dc, prev));
}

// A stored picture may hold lines far longer than the target: only the part
// that can show is walked, with the pixels and the dash phase a target
// holding the whole line gets.
TEST_F(GdiTest, LinesFarPastTheTargetDrawWhatAWholeTargetShows) {
    struct Case {
        POINT a, b;
        int style, width, rop2;
    } cases[] = {
        {{-300, 110}, {400, 137}, PS_SOLID, 1, R2_COPYPEN},
        {{107, -100}, {112, 390}, PS_DASH, 1, R2_COPYPEN},
        {{390, 380}, {-10, 5}, PS_DASHDOTDOT, 1, R2_COPYPEN},
        {{-50, 170}, {300, 40}, PS_SOLID, 7, R2_NOTXORPEN},
        {{104, 395}, {113, 0}, PS_SOLID, 4, R2_COPYPEN},
    };
    constexpr int kFrom = 100, kSize = 16;  // the small target shows [100, 116) of the whole
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.x);
        auto draw = [&] {
            HGDIOBJ prev = SelectObject(dc, CreatePen(c.style, c.width, 0));
            SetROP2(dc, c.rop2);
            MoveToEx(dc, c.a.x, c.a.y, nullptr);
            LineTo(dc, c.b.x, c.b.y);
            DeleteObject(SelectObject(dc, prev));
        };
        Open(400, 400);
        draw();
        std::vector<COLORREF> whole;
        for (int y = kFrom; y < kFrom + kSize; ++y)
            for (int x = kFrom; x < kFrom + kSize; ++x) whole.push_back(At(x, y));
        Open(kSize, kSize);
        SetViewportOrgEx(dc, -kFrom, -kFrom, nullptr);
        draw();
        SetViewportOrgEx(dc, 0, 0, nullptr);
        std::vector<COLORREF> part;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) part.push_back(At(x, y));
        EXPECT_EQ(part, whole);
    }
    // Ends as far apart as coordinates go, and a pen far wider than the target.
    MoveToEx(dc, -2000000000, 3, nullptr);
    LineTo(dc, 2000000000, 3);
    EXPECT_EQ(Row(3, 0, kSize), std::string(kSize, '#'));
    HGDIOBJ prev = SelectObject(dc, CreatePen(PS_SOLID, 5000, 0));
    MoveToEx(dc, 4, -1000000, nullptr);
    LineTo(dc, 4, 1000000);
    EXPECT_EQ(Row(15, 0, kSize), std::string(kSize, '#'));
    DeleteObject(SelectObject(dc, prev));
}

TEST_F(GdiTest, RectangleOutlineInsideAndNullPenOneSmaller) {
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ prev = SelectObject(dc, red);
    Rectangle(dc, 1, 1, 6, 5);
    EXPECT_EQ(Row(1, 0, 7), ".#####.");
    EXPECT_EQ(Row(4, 0, 7), ".#####.");
    EXPECT_EQ(At(2, 2), kRed);
    EXPECT_EQ(At(4, 3), kRed);
    EXPECT_EQ(At(5, 3), 0u);
    EXPECT_EQ(At(6, 3), 0xFFFFFFu);

    Open(8, 8);
    SelectObject(dc, red);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 1, 1, 6, 5);
    EXPECT_EQ(At(1, 1), kRed);
    EXPECT_EQ(At(4, 3), kRed);
    EXPECT_EQ(At(5, 3), 0xFFFFFFu);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
    SelectObject(dc, prev);
    DeleteObject(red);
}

TEST_F(GdiTest, PolygonFillsInsideAndOutlinesWithThePen) {
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(dc, red);
    const POINT square[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
    Polygon(dc, square, 4);
    EXPECT_EQ(Row(1, 0, 8), ".######.");  // the outline includes the closing edges
    EXPECT_EQ(Column(6, 0, 8), ".######.");
    EXPECT_EQ(At(3, 3), kRed);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST_F(GdiTest, RasterOperationTable) {
    // Destination and source 2x2 images; the pattern is the destination's brush.
    const COLORREF B = 0, W = 0xFFFFFF;
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF brush;
        std::vector<COLORREF> want;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, W, {B, B, W, W}},
        {"SRCAND", SRCAND, W, {B, B, B, W}},
        {"SRCPAINT", SRCPAINT, W, {B, W, W, W}},
        {"SRCINVERT", SRCINVERT, W, {B, W, W, B}},
        {"NOTSRCCOPY", NOTSRCCOPY, W, {W, W, B, B}},
        {"SRCERASE", SRCERASE, W, {B, B, W, B}},
        {"PATCOPY", PATCOPY, kRed, {kRed, kRed, kRed, kRed}},
        {"PATINVERT", PATINVERT, W, {W, B, W, B}},
        {"DSTINVERT", DSTINVERT, kRed, {W, B, W, B}},
        {"MERGECOPY", MERGECOPY, kRed, {B, B, kRed, kRed}},
        {"BLACKNESS", BLACKNESS, W, {B, B, B, B}},
        {"WHITENESS", WHITENESS, B, {W, W, W, W}},
    };
    for (const Case& c : cases) {
        Image dest({B, W, B, W}), src({B, B, W, W});
        HBRUSH brush = CreateSolidBrush(c.brush);
        HGDIOBJ prev = SelectObject(dest.dc, brush);
        EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dest.Pixels(), c.want) << c.name;
        SelectObject(dest.dc, prev);
        DeleteObject(brush);
    }
    // Each colour channel on its own.
    Image dest({RGB(0xF0, 0x0F, 0xFF), 0, 0, 0}), src({RGB(0x3C, 0xFF, 0x00), 0, 0, 0});
    BitBlt(dest.dc, 0, 0, 1, 1, src.dc, 0, 0, SRCAND);
    EXPECT_EQ(dest.Pixels()[0], RGB(0x30, 0x0F, 0x00));
    BitBlt(dest.dc, 0, 0, 1, 1, src.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(dest.Pixels()[0], RGB(0x0C, 0xF0, 0x00));
    // A source operation without a source fails.
    EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(PatBlt(dest.dc, 0, 0, 1, 1, SRCCOPY));
}

TEST_F(GdiTest, PlainCopyKeepsOriginClipAndSourceBounds) {
    // A 3 x 3 black source copied with the destination's origin moved and
    // a clip: only the part inside both the clip and the source changes.
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP pixels = CreateBitmap(3, 3, 1, 32, nullptr);
    HGDIOBJ kept = SelectObject(src, pixels);
    RECT all{0, 0, 3, 3};
    FillRect(src, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetViewportOrgEx(dc, 1, 1, nullptr);
    IntersectClipRect(dc, 0, 0, 6, 2);  // device rows 1 and 2
    // Source columns 1-4 and rows 1-4: only 1-2 exist.
    EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, src, 1, 1, SRCCOPY));
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Row(0, 0, 8), "........");
    EXPECT_EQ(Row(1, 0, 8), ".##.....");
    EXPECT_EQ(Row(2, 0, 8), ".##.....");
    EXPECT_EQ(Row(3, 0, 8), "........");
    SelectObject(src, kept);
    DeleteObject(pixels);
    DeleteDC(src);
}

TEST_F(GdiTest, PatInvertWithTheCheckerboardTwiceRestores) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, RGB(x * 30, y * 30, 100));
    HBRUSH brush = Checkerboard();
    HGDIOBJ prev = SelectObject(dc, brush);
    PatBlt(dc, 1, 1, 6, 6, PATINVERT);
    // Pattern bits 1 take the white background: those pixels are inverted;
    // 0 bits take the black text colour and leave them.
    EXPECT_EQ(At(1, 1), RGB(30, 30, 100));
    EXPECT_EQ(At(2, 1), RGB(255 - 60, 255 - 30, 255 - 100));
    EXPECT_EQ(At(0, 0), RGB(0, 0, 100));  // outside the band
    PatBlt(dc, 1, 1, 6, 6, PATINVERT);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(At(x, y), RGB(x * 30, y * 30, 100)) << x << "," << y;
    SelectObject(dc, prev);
    DeleteObject(brush);
}

TEST_F(GdiTest, FocusRectangleInvertsEveryOtherPixelAndTwiceRestores) {
    RECT r{1, 1, 7, 5};
    DrawFocusRect(dc, &r);
    EXPECT_EQ(Row(1, 0, 8), ".#.#.#..");
    EXPECT_EQ(Column(1, 0, 6), ".#.#..");
    EXPECT_EQ(At(3, 3), 0xFFFFFFu);
    DrawFocusRect(dc, &r);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(y, 0, 8), "........");
}

TEST_F(GdiTest, MonochromeAndColourBlitRules) {
    // Colour to monochrome: the source background colour becomes white.
    Image colour({kRed, kBlue, kRed, kGreen});
    Image mono({0, 0, 0, 0}, true);
    SetBkColor(colour.dc, kRed);
    BitBlt(mono.dc, 0, 0, 2, 2, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(mono.Pixels(), (std::vector<COLORREF>{0xFFFFFF, 0, 0xFFFFFF, 0}));

    // Monochrome to colour: 1 takes the destination's background, 0 its text colour.
    Image target({0, 0, 0, 0});
    SetTextColor(target.dc, kGreen);
    SetBkColor(target.dc, kBlue);
    BitBlt(target.dc, 0, 0, 2, 2, mono.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(target.Pixels(), (std::vector<COLORREF>{kBlue, kGreen, kBlue, kGreen}));

    // A transparent picture: AND with the mask (white where transparent,
    // black text and white background), then OR the picture with its
    // transparent pixels black.
    Image scene({kGreen, kGreen, kGreen, kGreen});
    Image picture({0, kBlue, 0, kRed});
    SetTextColor(scene.dc, 0);
    SetBkColor(scene.dc, 0xFFFFFF);
    BitBlt(scene.dc, 0, 0, 2, 2, mono.dc, 0, 0, SRCAND);
    BitBlt(scene.dc, 0, 0, 2, 2, picture.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(scene.Pixels(), (std::vector<COLORREF>{kGreen, kBlue, kGreen, kRed}));

    // Colour drawn on a monochrome bitmap goes to the nearer of black and white.
    SetPixel(mono.dc, 0, 0, RGB(200, 200, 200));
    SetPixel(mono.dc, 1, 0, RGB(90, 0, 0));
    EXPECT_EQ(GetPixel(mono.dc, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(mono.dc, 1, 0), 0u);

    // A fresh memory context holds a monochrome bitmap, so a bitmap made
    // compatible with it is monochrome too.
    HDC fresh = CreateCompatibleDC(nullptr);
    HBITMAP made = CreateCompatibleBitmap(fresh, 4, 4);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(made, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidth, 4);
    DeleteObject(made);
    DeleteDC(fresh);
}

TEST_F(GdiTest, StretchBltPicksPixelsAndMirrors) {
    Image src({kRed, kGreen, kBlue, 0});
    Open(4, 4);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(At(1, 1), kRed);
    EXPECT_EQ(At(2, 1), kGreen);
    EXPECT_EQ(At(1, 2), kBlue);
    EXPECT_EQ(At(3, 3), 0u);
    StretchBlt(dc, 2, 0, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY);  // mirrored left to right
    EXPECT_EQ(At(0, 0), kGreen);
    EXPECT_EQ(At(1, 0), kRed);
}

TEST_F(GdiTest, MappingModesScaleAndMoveDrawing) {
    Open(16, 16);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    SIZE prevExt;
    SetWindowExtEx(dc, 100, 100, &prevExt);
    EXPECT_EQ(prevExt.cx, 1);
    SetViewportExtEx(dc, 10, 20, nullptr);
    SetViewportOrgEx(dc, 2, 1, nullptr);
    SetWindowOrgEx(dc, 10, 0, nullptr);
    struct Case {
        POINT logical, device;
    } cases[] = {{{10, 0}, {2, 1}}, {{60, 50}, {7, 11}}, {{15, 2}, {3, 1}}, {{4, 0}, {1, 1}}, {{-40, -10}, {-3, -1}}};
    for (const Case& c : cases) {
        POINT p = c.logical;
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, c.device.x) << c.logical.x;
        EXPECT_EQ(p.y, c.device.y) << c.logical.y;
    }
    RECT r{10, 0, 60, 50};  // device (2, 1) - (7, 11)
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(At(2, 1), 0u);
    EXPECT_EQ(At(6, 10), 0u);
    EXPECT_EQ(At(7, 10), 0xFFFFFFu);
    EXPECT_EQ(At(6, 11), 0xFFFFFFu);
    // MM_TEXT drops the extents; they cannot be set there.
    SIZE ext;
    SetWindowExtEx(dc, 5, 5, nullptr);
    GetWindowExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 1);

    // A negative viewport extent turns y over.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 1, -1, nullptr);
    SetViewportOrgEx(dc, 0, 15, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    POINT up{3, 4};
    LPtoDP(dc, &up, 1);
    EXPECT_EQ(up.y, 11);
    DPtoLP(dc, &up, 1);
    EXPECT_EQ(up.y, 4);

    // Isotropic extents keep equal units: the viewport shrinks to the smaller scale.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 50, 10, nullptr);
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 10);
    EXPECT_EQ(ext.cy, 10);
}

TEST_F(GdiTest, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, want;
    } cases[] = {
        {5, 3, 2, 8},
        {-5, 3, 2, -8},
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, 1, 3, 0},
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {13, 96, 72, 17},
        {1, 1, 0, -1},
        {0x7FFFFFFF, 2, 1, -1},
        {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {-0x7FFFFFFF - 1, 1, 1, -0x7FFFFFFF - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST_F(GdiTest, ClipRectanglesAndRegions) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT all{0, 0, 8, 8};
    EXPECT_EQ(IntersectClipRect(dc, 2, 2, 6, 6), SIMPLEREGION);
    ExcludeClipRect(dc, 3, 3, 5, 5);
    FillRect(dc, &all, black);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 6);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // outside the clip

    // SaveDC keeps the clip; a null region removes it.
    int saved = SaveDC(dc);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Row(1, 0, 8), "........");
    EXPECT_EQ(Row(2, 0, 8), "..####..");
    EXPECT_EQ(Row(3, 0, 8), "..#..#..");
    HRGN rgn = CreateRectRgn(0, 7, 8, 8);
    SelectClipRgn(dc, rgn);
    DeleteObject(rgn);  // the context keeps its own copy
    FillRect(dc, &all, black);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Row(7, 0, 8), "########");
    EXPECT_EQ(Row(6, 0, 8), "........");
    RestoreDC(dc, saved);
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
}

TEST_F(GdiTest, SelectObjectAnswersThePreviousAndSaveDcRestoresState) {
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    EXPECT_EQ(SelectObject(dc, red), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
    int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetTextColor(dc, kBlue);
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetTextColor(dc), 0u);
    EXPECT_FALSE(RestoreDC(dc, -1));  // nothing left to restore

    // A deleted pen still draws for the context that holds it.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), 0u);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 2, 0);
    EXPECT_EQ(At(0, 0), kRed);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // Stock objects survive deletion; bad handles are refused.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
}

TEST_F(GdiTest, PaletteDisplayIsForcedForTests) {
    HDC screen = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    // version 0x300, three entries: red, green, blue.
    alignas(4) const uint8_t block[] = {0, 3, 3, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
    HPALETTE pal = CreatePalette(reinterpret_cast<const LOGPALETTE*>(block));
    SelectPalette(screen, pal, FALSE);
    EXPECT_EQ(RealizePalette(screen), 0u);
    platform::gdi::SetPaletteDisplay(true);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(RealizePalette(screen), 3u);
    platform::gdi::SetPaletteDisplay(false);
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
    DeleteDC(screen);
}

// A dialog template of no width once gave a window whose backing bitmap
// was resized through a row of no pixels.
TEST(BitmapTest, ResizingToAndFromNoWidth) {
    platform::gdi::Bitmap bitmap(3, 2, 0xFF000000u);
    bitmap.Resize(0, 2, 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0u);
    bitmap.Resize(4, 3, 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFFFFFFu);
}
