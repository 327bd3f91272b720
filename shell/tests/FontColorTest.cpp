// The colour list's items drawn into a memory context: "Auto" as text for
// the style's own colour, the others as outlined samples of their colour.
#include "ShellFixture.h"
#include "platform/bitmaps.h"
#include "platform/combobox.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "viewer/FontColor.h"

namespace shell_test {
namespace {

// Draws two items of the colour list into a memory bitmap and reads single pixels back, so no
// visible window content is needed. The owner is a bare popup that gives the list a parent and a
// screen context to copy the bitmap format from.
class Owner : public Window {
public:
    Owner() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE) {}
};

TEST_F(ShellTest, TheColourListDrawsAutoAndOutlinedSamples) {
    Owner owner;
    owner.Create(RECT{0, 0, 200, 200}, nullptr);
    FontColor colours(&owner, 1004);
    colours.Create(RECT{0, 0, 120, 200}, owner.handle);
    ASSERT_EQ(SendMessageA(colours.handle, CB_GETCOUNT, 0, 0), FontColor::kCount);
    EXPECT_EQ(uint32_t(SendMessageA(colours.handle, CB_GETITEMDATA, 0, 0)), FontColor::kDefault);
    // A COLORREF keeps red in its low byte, so 0x0000FF is pure red.
    EXPECT_EQ(uint32_t(SendMessageA(colours.handle, CB_GETITEMDATA, 6, 0)), 0x0000FFu);
    EXPECT_GT(colours.MeasureItem(-1), colours.MeasureItem(0));

    HDC screen = GetDC(owner.handle);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Counts text-coloured pixels in the 20 rows from top, which shows that text was drawn without
    // depending on letter shapes.
    auto dark = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 100; ++x) n += GetPixel(dc, x, y) == GetSysColor(COLOR_WINDOWTEXT);
        return n;
    };
    colours.DrawItem(dc, RECT{0, 0, 100, 20}, 0, 0);
    colours.DrawItem(dc, RECT{0, 20, 100, 40}, 6, 0);  // red
    EXPECT_GT(dark(0), 10);                              // "Auto"
    EXPECT_EQ(GetPixel(dc, 50, 10) & 0xFFFFFF, window & 0xFFFFFF);
    EXPECT_EQ(GetPixel(dc, 2, 30) & 0xFFFFFF, window & 0xFFFFFF);
    // The sample is inset by 3 pixels at the left and 2 at the top: column 2 and row 21 are still
    // background, column 3 and row 22 are outline.
    EXPECT_EQ(GetPixel(dc, 3, 30) & 0xFFFFFF, 0u);       // the outline
    EXPECT_EQ(GetPixel(dc, 50, 21) & 0xFFFFFF, window & 0xFFFFFF);
    EXPECT_EQ(GetPixel(dc, 50, 22) & 0xFFFFFF, 0u);
    EXPECT_EQ(GetPixel(dc, 50, 30) & 0xFFFFFF, 0x0000FFu);
    // The bitmap must be out of the context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(owner.handle, screen);
    colours.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace
}  // namespace shell_test
