// Painting: backing bitmaps, clipping of child windows, scrolling, PNG
// output, and the caret.
#include <png.h>

#include <filesystem>
#include <string>

#include "window/DeviceContext.h"
#include "WindowFixture.h"
#include "testsupport/TestFolder.h"

namespace {

using platform::win::DcOf;
using platform::win::FillDc;

// Gives each pixel a colour that tells its position: x goes into the green byte, y into the blue
// one, and alpha is opaque. Shade(7, 9) is 0xFF000709. Keep y below 256, or it runs into the bits
// of x.
uint32_t Shade(int x, int y) { return 0xFF000000u | (uint32_t(x) << 8) | uint32_t(y); }

// Paints every client pixel of a window with Shade(x, y).
std::optional<LRESULT> PaintShades(HWND hwnd, UINT msg) {
    if (msg != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Only the rectangle that needs painting is filled. Pixels moved by a scroll therefore keep
    // the shade of their old place, which the scroll test depends on.
    for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y)
        for (int x = ps.rcPaint.left; x < ps.rcPaint.right; ++x) FillDc(*DcOf(dc), RECT{x, y, x + 1, y + 1}, Shade(x, y));
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(WindowTest, ScrollWindowMovesPixelsAndInvalidatesOnlyTheUncoveredBand) {
    HWND w = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    onMessage = [](HWND h, UINT msg, WPARAM, LPARAM) { return PaintShades(h, msg); };
    // band is the strip that the movement uncovers. With dy = -10 the picture moves up, and the
    // rows 90 to 99 have no content any more.
    struct Case {
        int dx, dy;
        RECT band;
    } cases[] = {{0, -10, {0, 90, 100, 100}},
                 {0, 10, {0, 0, 100, 10}},
                 {10, 0, {0, 0, 10, 100}},
                 {-10, 0, {90, 0, 100, 100}}};
    for (const Case& c : cases) {
        // Each case starts from a complete repaint, because the scroll before it left shifted
        // pixels behind. UpdateWindow delivers WM_PAINT at once, without the message loop.
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
        ASSERT_TRUE(hl::UpdateRects(w).empty());
        ASSERT_EQ(hl::PixelAt(w, 50, 50), Shade(50, 50));
        ASSERT_TRUE(ScrollWindow(w, c.dx, c.dy, nullptr, nullptr));
        // For (0, -10) the pixel at (50, 40) must show Shade(50, 50). A repaint would have given
        // Shade(50, 40), so this tells moved pixels from painted ones.
        EXPECT_EQ(hl::PixelAt(w, 50 + c.dx, 50 + c.dy), Shade(50, 50)) << c.dx << "," << c.dy;
        std::vector<RECT> band = hl::UpdateRects(w);
        ASSERT_EQ(band.size(), 1u) << c.dx << "," << c.dy;
        EXPECT_TRUE(EqualRect(&band[0], &c.band)) << c.dx << "," << c.dy << ": " << band[0].left << ","
                                                  << band[0].top << "," << band[0].right << "," << band[0].bottom;
    }
    // The band is painted with the next WM_PAINT.
    hl::Pump();
    EXPECT_TRUE(hl::UpdateRects(w).empty());
    // x = 95 lies in the band of the last case, columns 90 to 99. Its own shade there shows that
    // the band was really painted.
    EXPECT_EQ(hl::PixelAt(w, 95, 50), Shade(95, 50));
}

TEST_F(WindowTest, ChildrenPaintClippedToThemselvesAndSiblingsAbove) {
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, grey = 0xFFC0C0C0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    // A class background may be a system colour index plus one in place of a brush handle; the one
    // keeps index 0 apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "GreyWin";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, "GreyWin");
    // The two children overlap in the square from 40 to 60. The one created first lies on top, so
    // the pixel (50, 50) must be red whichever of them paints last.
    HWND a = Child(top, 1, RECT{10, 10, 60, 60});
    Child(top, 2, RECT{40, 40, 90, 90}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The top window is left to the default handling, so its grey can only come from the class
        // brush.
        if (msg != WM_PAINT || h == top) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        // Far beyond the window: the clip holds it in.
        FillDc(*DcOf(dc), RECT{-100, -100, 200, 200}, h == a ? red : blue);
        EndPaint(h, &ps);
        return 0;
    };
    hl::Pump();
    EXPECT_EQ(hl::PixelAt(top, 5, 5), grey);  // the class background, erased
    EXPECT_EQ(hl::PixelAt(top, 20, 20), red);
    EXPECT_EQ(hl::PixelAt(top, 50, 50), red);  // b lies under a and clips itself
    EXPECT_EQ(hl::PixelAt(top, 80, 80), blue);
    EXPECT_EQ(hl::PixelAt(top, 65, 20), grey);
    EXPECT_EQ(hl::PixelAt(top, 95, 95), grey);

    // With redrawing off nothing is painted until it is on again.
    SendMessageA(top, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(a, nullptr, TRUE);
    MSG msg;
    // Redrawing was turned off for the parent, but the invalid window is the child: the switch
    // holds back the whole subtree. PM_NOREMOVE only looks.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    SendMessageA(top, WM_SETREDRAW, TRUE, 0);
    // The invalidation made in the meantime is not lost; the paint message for the child is
    // waiting as soon as redrawing is on.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, a);
}

TEST_F(WindowTest, SavedPngHasTheWindowSizeAndItsPixels) {
    HWND w = Top(30, 40, 120, 90);
    onMessage = [](HWND h, UINT msg, WPARAM, LPARAM) { return PaintShades(h, msg); };
    hl::Pump();
    TestFolder folder;
    std::string path = folder.HostPath("window.png").string();
    ASSERT_TRUE(hl::SaveWindowPng(w, path));
    png_image image{};
    // libpng checks this field and refuses the structure if it is not set before the first call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 120u);
    EXPECT_EQ(image.height, 90u);
    // The format can only be chosen between the two read calls: the first fills in that of the
    // file, and the buffer size below is computed from this one, 4 bytes a pixel.
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    POINT client{7, 9};
    ClientToScreen(w, &client);
    RECT window;
    GetWindowRect(w, &window);
    // The picture covers the whole window, so the client point is first turned into an offset from
    // the window corner. Without any frame, (7, 9) would start at byte (9 * 120 + 7) * 4 = 4348.
    size_t at = (static_cast<size_t>(client.y - window.top) * 120 + (client.x - window.left)) * 4;
    // The bytes come as blue, green, red, alpha and are put together as 0xAARRGGBB. The cast on
    // alpha matters: 255 shifted by 24 does not fit a signed int.
    uint32_t pixel = pixels[at] | (pixels[at + 1] << 8) | (pixels[at + 2] << 16) | (uint32_t(pixels[at + 3]) << 24);
    EXPECT_EQ(pixel, Shade(7, 9));
    EXPECT_FALSE(hl::SaveWindowPng(w, "/nonexistent-folder/x.png"));
}

TEST_F(WindowTest, CaretCountsShowsBlinksAndFollowsItsWindow) {
    HWND a = Top(0, 0, 100, 100);
    HWND b = Top(0, 0, 100, 100);
    ASSERT_TRUE(CreateCaret(a, nullptr, 2, 16));
    // A new caret starts hidden with a count of 1, so a single ShowCaret brings it to 0 and makes
    // it visible.
    EXPECT_EQ(hl::Caret().hideCount, 1);
    EXPECT_TRUE(ShowCaret(a));
    SetCaretPos(10, 20);
    hl::CaretState c = hl::Caret();
    EXPECT_EQ(c.owner, a);
    EXPECT_EQ(c.rect.left, 10);
    EXPECT_EQ(c.rect.bottom, 36);
    EXPECT_TRUE(c.blinkOn);
    // The blink time is the length of one phase: after one the caret is off, after two it is on
    // again.
    hl::AdvanceClock(GetCaretBlinkTime());
    EXPECT_FALSE(hl::Caret().blinkOn);
    hl::AdvanceClock(GetCaretBlinkTime());
    EXPECT_TRUE(hl::Caret().blinkOn);
    HideCaret(a);
    // A null window means the caret of this thread, whoever owns it. Hiding counts: two hides and
    // one show leave 1, so the caret stays off.
    HideCaret(nullptr);
    ShowCaret(a);
    EXPECT_FALSE(hl::Caret().blinkOn);
    EXPECT_FALSE(ShowCaret(b));  // not the owner
    // One caret per thread: a new one replaces it; it goes with its window.
    CreateCaret(b, nullptr, 1, 10);
    EXPECT_EQ(hl::Caret().owner, b);
    DestroyWindow(b);
    EXPECT_EQ(hl::Caret().owner, nullptr);
}

TEST_F(WindowTest, CaretOfBitmapOneIsGreyOthersSolid) {
    HWND a = Top(0, 0, 100, 100);
    // The value 1 is no real bitmap handle but the Win32 way to ask for a grey caret. The caret is
    // never shown in this test, so CaretInverts tells about its shape, not its visibility.
    ASSERT_TRUE(CreateCaret(a, reinterpret_cast<HBITMAP>(1), 4, 16));
    SetCaretPos(10, 20);
    EXPECT_TRUE(hl::Caret().grey);
    // Every other pixel, in a checker from the caret's corner; none outside.
    EXPECT_TRUE(hl::CaretInverts(10, 20));
    // A pixel is inverted when its offsets from the corner add up to an even number: (11, 20)
    // gives 1, (11, 21) gives 2 and (12, 35) gives 17. The points (14, 20) and (10, 36) have even
    // sums but lie just outside the 4 by 16 area.
    EXPECT_FALSE(hl::CaretInverts(11, 20));
    EXPECT_TRUE(hl::CaretInverts(11, 21));
    EXPECT_FALSE(hl::CaretInverts(12, 35));
    EXPECT_FALSE(hl::CaretInverts(14, 20));
    EXPECT_FALSE(hl::CaretInverts(10, 36));
    ASSERT_TRUE(CreateCaret(a, nullptr, 4, 16));
    EXPECT_FALSE(hl::Caret().grey);
    // The new caret is back at (0, 0). The point (0, 1) has an odd sum and would be left out of a
    // checker, so both points together show a solid caret.
    EXPECT_TRUE(hl::CaretInverts(1, 1));
    EXPECT_TRUE(hl::CaretInverts(0, 1));
    DestroyCaret();
    EXPECT_FALSE(hl::CaretInverts(0, 0));
}

}  // namespace
