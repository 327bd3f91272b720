// The STATIC control: colours from the parent, the rectangle and frame
// kinds, and the mouse passing through.
#include "DialogFixture.h"

namespace {

// Paints STATIC controls under a test parent and reads single pixels back, then checks which
// window receives a click. Pixels come back as 0xAARRGGBB, so the expected colours are written in
// that form or converted by Argb. Painting has to be forced with UpdateWindow before a pixel is
// read.
constexpr DWORD kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// A system colour as the backing bitmap holds it.
DWORD Argb(int colour) {
    COLORREF c = GetSysColor(colour);
    // Red and blue change places: RGB(255, 0, 0) is 0x000000FF as a COLORREF and becomes
    // 0xFFFF0000 here.
    return 0xFF000000 | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

TEST_F(DialogTest, StaticTextUsesTheParentsColours) {
    HWND parent = Parent();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HWND label = Control(parent, WC_STATICA, "A", SS_LEFT, RECT{10, 10, 110, 40}, 1);
    // Answers for this label only; the text colour is set on the context passed in, while the
    // background brush is the return value.
    onMessage = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) != label) return std::nullopt;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        return reinterpret_cast<LRESULT>(red);
    };
    UpdateWindow(parent);
    EXPECT_EQ(hl::PixelAt(label, 3, 8), kBlue);   // inside the glyph box of "A"
    EXPECT_EQ(hl::PixelAt(label, 50, 20), kRed);  // background
    // The parent still owns the brush it returned, so it is deleted here, after the painting.
    DeleteObject(red);
}

TEST_F(DialogTest, RectangleAndFrameKindsPaintByTheirNumbers) {
    HWND parent = Parent();
    struct Case {
        DWORD kind;
        int edgeColour, insideColour;  // -1: the parent's background shows
    } cases[] = {
        {4, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME}, {5, COLOR_BTNSHADOW, COLOR_BTNSHADOW},
        {6, COLOR_WINDOW, COLOR_WINDOW},           {7, COLOR_WINDOWFRAME, -1},
        {8, COLOR_BTNSHADOW, -1},                  {9, COLOR_WINDOW, -1},
    };
    for (const Case& c : cases) {
        HWND s = Control(parent, WC_STATICA, "", c.kind, RECT{10, 10, 60, 40}, 1);
        UpdateWindow(parent);
        EXPECT_EQ(hl::PixelAt(s, 0, 0), Argb(c.edgeColour)) << c.kind;
        // The control is 50 by 30, so this is its last pixel; with (0, 0) it checks both opposite
        // corners.
        EXPECT_EQ(hl::PixelAt(s, 49, 29), Argb(c.edgeColour)) << c.kind;
        EXPECT_EQ(hl::PixelAt(s, 25, 15), Argb(c.insideColour < 0 ? COLOR_BTNFACE : c.insideColour)) << c.kind;
        // The next kind is created at the same place, so this one must be gone first.
        DestroyWindow(s);
    }
}

TEST_F(DialogTest, StaticsLetTheMouseThroughUnlessTheyNotify) {
    HWND parent = Parent();
    HWND plain = Control(parent, WC_STATICA, "plain", SS_LEFT, RECT{10, 10, 110, 40}, 1);
    HWND notify = Control(parent, WC_STATICA, "notify", SS_LEFT | SS_NOTIFY, RECT{10, 50, 110, 80}, 2);
    Click(plain, 5, 5);
    Click(notify, 5, 5);
    hl::Pump();
    // One press only: the one on the plain label, which falls through to the parent.
    EXPECT_EQ(hl::ReceivedIds(parent, WM_LBUTTONDOWN, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(hl::ReceivedIds(plain, WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(hl::ReceivedIds(notify, WM_LBUTTONDOWN, WM_LBUTTONDOWN).size(), 1u);
}

}  // namespace
