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
