// Drawing on windows: window contexts draw into the top-level's backing
// bitmap at the client origin, clipped to what of the window shows; the
// screen context; class brushes made by the drawing calls; icons.
#include <cstring>
#include <vector>

#include "gdi/Icons.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "WindowFixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRedPixel = 0xFFFF0000;

// A 2x2 icon file: 32x32 is not needed, any size is an icon. Pixels from
// the top: red, transparent / transparent, black.
std::vector<uint8_t> TinyIcon() {
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0,  // icon file, one image
                                2, 2, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    std::vector<uint8_t> dib(40, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 4;  // twice the height: colour rows and mask rows
    dib[12] = 1;
    dib[14] = 24;
    // Colour rows, bottom first, padded to 4 bytes: (black, any), then (red, any).
    const uint8_t colour[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
    // Mask rows, bottom first (1 = transparent): bottom row 10, top row 01.
    const uint8_t mask[] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    dib.insert(dib.end(), colour, colour + sizeof colour);
    dib.insert(dib.end(), mask, mask + sizeof mask);
    uint32_t size = static_cast<uint32_t>(dib.size());
    std::memcpy(&ico[14], &size, 4);
    ico.insert(ico.end(), dib.begin(), dib.end());
    return ico;
}

}  // namespace

TEST_F(WindowTest, WindowContextsDrawAtTheClientOriginClippedToTheWindow) {
    HWND top = Top(10, 10, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND child = Child(top, 1, RECT{20, 20, 60, 60});
    hl::Pump();
    HDC dc = GetDC(top);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, red);
    // Logical (0, 0) is the client's corner; the child keeps its pixels.
    EXPECT_EQ(hl::PixelAt(top, 0, 0), kRedPixel);
    EXPECT_EQ(hl::PixelAt(top, 99, 99), kRedPixel);
    EXPECT_EQ(hl::PixelAt(top, 100, 100), kWhite);
    EXPECT_EQ(hl::PixelAt(top, 30, 30), kWhite);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // A context is not deleted but released.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(ReleaseDC(top, dc), 1);

    // The child's context: its own origin and nothing outside it.
    dc = GetDC(child);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(hl::PixelAt(child, 0, 0), kBlack);
    EXPECT_EQ(hl::PixelAt(child, 39, 39), kBlack);
    EXPECT_EQ(hl::PixelAt(top, 60, 60), kRedPixel);
    ReleaseDC(child, dc);
    DeleteObject(red);
}

TEST_F(WindowTest, ClassBrushesMadeByTheDrawingCallsEraseTheBackground) {
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, nullptr);  // all black: a pattern of the text colour
    HBRUSH pattern = CreatePatternBrush(bits);
    DeleteObject(bits);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = pattern;
    wc.lpszClassName = "Patterned";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "Patterned", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr,
                             nullptr);
    hl::Pump();
    EXPECT_EQ(hl::PixelAt(w, 5, 5), kBlack);
    DestroyWindow(w);
    UnregisterClassA("Patterned", nullptr);
    DeleteObject(pattern);
}

TEST_F(WindowTest, ScreenContextsComeFromCreateDcAndGoWithDeleteDc) {
    EXPECT_EQ(CreateDCA("WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
    EXPECT_EQ(GetDeviceCaps(screen, HORZSIZE), 271);
    RECT box;
    GetClipBox(screen, &box);
    EXPECT_EQ(box.right, 1024);
    EXPECT_TRUE(PatBlt(screen, 10, 10, 4, 4, DSTINVERT));
    EXPECT_TRUE(DeleteDC(screen));
    EXPECT_FALSE(DeleteDC(screen));
}

// The screen context draws on what shows at each pixel: the visible part of
// each top-level window's bitmap, the desktop elsewhere. Window a lies at
// (10, 10), b over it at (60, 60), both 100 x 100 without frames.
TEST_F(WindowTest, ScreenContextsDrawOnTheWindowsShownThere) {
    HWND a = Top(10, 10, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND b = Top(60, 60, 100, 100, WS_POPUP | WS_VISIBLE);
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    hl::Pump();
    ASSERT_EQ(hl::PixelAt(a, 70, 70), kWhite);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));

    // A filled band across both: each shows it; a's part under b is left.
    RECT band{0, 30, 300, 40};
    FillRect(screen, &band, red);
    EXPECT_EQ(hl::PixelAt(a, 5, 25), kRedPixel);
    EXPECT_EQ(hl::PixelAt(a, 5, 35), kWhite);
    EXPECT_EQ(GetPixel(screen, 5, 35), RGB(255, 0, 0));  // the desktop itself

    // Lines: MoveTo/LineTo and Polyline, across a and then b.
    SelectObject(screen, GetStockObject(BLACK_PEN));
    MoveToEx(screen, 20, 100, nullptr);
    LineTo(screen, 150, 100);
    EXPECT_EQ(hl::PixelAt(a, 20, 90), kBlack);
    EXPECT_EQ(hl::PixelAt(b, 80, 40), kBlack);
    EXPECT_EQ(hl::PixelAt(a, 80, 90), kWhite);  // under b
    POINT cp{};
    GetCurrentPositionEx(screen, &cp);
    EXPECT_EQ(cp.x, 150);
    const POINT down[] = {{140, 20}, {140, 150}};
    Polyline(screen, down, 2);
    EXPECT_EQ(hl::PixelAt(b, 80, 10), kBlack);
    EXPECT_EQ(hl::PixelAt(b, 81, 10), kWhite);

    // A line drawn twice with R2_NOT leaves every pixel as it was.
    std::vector<DWORD> before;
    for (int x = 0; x < 100; ++x) before.push_back(hl::PixelAt(a, x, 60)), before.push_back(hl::PixelAt(b, x, 10));
    SetROP2(screen, R2_NOT);
    for (int k = 0; k < 2; ++k) {
        MoveToEx(screen, 0, 70, nullptr);
        LineTo(screen, 300, 70);
    }
    SetROP2(screen, R2_COPYPEN);
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(hl::PixelAt(a, x, 60), before[2 * x]) << x;
        EXPECT_EQ(hl::PixelAt(b, x, 10), before[2 * x + 1]) << x;
    }

    // BitBlt from a memory bitmap onto the screen, then from the screen
    // itself: the source is what shows, window pixels included.
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bits = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ kept = SelectObject(mem, bits);
    PatBlt(mem, 0, 0, 20, 20, BLACKNESS);
    BitBlt(screen, 50, 100, 20, 20, mem, 0, 0, SRCCOPY);  // over a's bottom and b
    EXPECT_EQ(hl::PixelAt(a, 45, 95), kBlack);
    EXPECT_EQ(hl::PixelAt(b, 5, 45), kBlack);
    EXPECT_EQ(hl::PixelAt(a, 55, 95), kWhite);  // under b
    // From the screen onto the desktop: b's pixels, where the desktop
    // under b was never drawn on.
    BitBlt(screen, 200, 200, 20, 20, screen, 50, 100, SRCCOPY);
    EXPECT_EQ(GetPixel(screen, 215, 205), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(screen, 205, 205), RGB(0, 0, 0));  // from a

    // The pixel calls, and text.
    EXPECT_EQ(SetPixel(screen, 100, 150, RGB(0, 0, 255)), RGB(0, 0, 255));
    EXPECT_EQ(hl::PixelAt(b, 40, 90), 0xFF0000FFu);
    EXPECT_EQ(GetPixel(screen, 100, 150), RGB(0, 0, 255));
    int inked = 0;
    SetBkMode(screen, TRANSPARENT);
    TextOutA(screen, 20, 40, "WWWW", 4);
    for (int y = 30; y < 50; ++y)
        for (int x = 10; x < 40; ++x) inked += hl::PixelAt(a, x, y) != kWhite;
    EXPECT_GT(inked, 10);

    SelectObject(mem, kept);
    DeleteObject(bits);
    DeleteDC(mem);
    DeleteObject(red);
    DeleteDC(screen);

    // GetDC(null) is the screen too.
    HDC desk = GetDC(nullptr);
    RECT dot{150, 150, 152, 152};
    FillRect(desk, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(hl::PixelAt(b, 90, 90), kBlack);
    ReleaseDC(nullptr, desk);
    DestroyWindow(b);
    DestroyWindow(a);
}

TEST_F(WindowTest, IconsDrawThroughTheirMask) {
    HWND w = Top(0, 0, 40, 40, WS_POPUP | WS_VISIBLE);
    hl::Pump();
    std::vector<uint8_t> file = TinyIcon();
    HICON icon = platform::gdi::IconFromFile(file.data(), file.size(), false);
    ASSERT_NE(icon, nullptr);
    HDC dc = GetDC(w);
    EXPECT_TRUE(DrawIcon(dc, 3, 4, icon));
    EXPECT_EQ(hl::PixelAt(w, 3, 4), kRedPixel);
    EXPECT_EQ(hl::PixelAt(w, 4, 4), kWhite);  // transparent
    EXPECT_EQ(hl::PixelAt(w, 3, 5), kWhite);
    EXPECT_EQ(hl::PixelAt(w, 4, 5), kBlack);
    // A damaged file: the image's offset points past the end.
    file[18] = 200;
    EXPECT_EQ(platform::gdi::IconFromFile(file.data(), file.size(), false), nullptr);
    // System icons draw too, and stay after DestroyIcon.
    HICON hand = LoadIconA(nullptr, IDI_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(DrawIcon(dc, 4, 4, hand));
    EXPECT_EQ(hl::PixelAt(w, 4 + 16, 4 + 4), kRedPixel);
    EXPECT_TRUE(DestroyIcon(hand));
    EXPECT_EQ(LoadIconA(nullptr, IDI_HAND), hand);
    ReleaseDC(w, dc);
    DestroyIcon(icon);
}
