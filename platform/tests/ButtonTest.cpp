// The BUTTON control: clicks by mouse, Space and BM_CLICK, the pushed
// state, double clicks, and the painted face.
#include "DialogFixture.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kGrey = 0xFF808080;

class ButtonTest : public DialogTest {
protected:
    std::vector<std::pair<int, int>> Clicks() { return Commands(parent); }
    HWND parent = nullptr;
};

TEST_F(ButtonTest, MouseSpaceAndBmClickClickACheckBox) {
    parent = Parent();
    HWND box = Control(parent, WC_BUTTONA, "&Check", BS_AUTOCHECKBOX | WS_TABSTOP, RECT{10, 10, 150, 30}, 7);
    POINT in = At(box, 5, 5), out = At(box, 5, 50);

    hl::MouseDown(hl::Button::Left, in.x, in.y);
    hl::Pump();
    EXPECT_EQ(SendMessageA(box, BM_GETSTATE, 0, 0), BST_PUSHED | BST_FOCUS);
    hl::MouseUp(hl::Button::Left, in.x, in.y);
    hl::Pump();
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);

    // Released away from the button: no click.
    hl::MouseDown(hl::Button::Left, in.x, in.y);
    hl::MouseMove(out.x, out.y);
    hl::Pump();
    EXPECT_EQ(SendMessageA(box, BM_GETSTATE, 0, 0), BST_CHECKED | BST_FOCUS);
    hl::MouseUp(hl::Button::Left, out.x, out.y);
    hl::Pump();
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);

    hl::KeyDown(VK_SPACE);
    hl::Pump();
    EXPECT_TRUE(SendMessageA(box, BM_GETSTATE, 0, 0) & BST_PUSHED);
    hl::KeyUp(VK_SPACE);
    hl::Pump();
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    SendMessageA(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Clicks(), (std::vector<std::pair<int, int>>(3, {7, BN_CLICKED})));

    // A disabled button takes no clicks: they go to the parent.
    EnableWindow(box, FALSE);
    hl::ClearReceived();
    hl::Click(hl::Button::Left, in.x, in.y);
    SendMessageA(box, BM_CLICK, 0, 0);
    hl::Pump();
    EXPECT_TRUE(Clicks().empty());
    EXPECT_EQ(hl::ReceivedIds(parent, WM_LBUTTONDOWN, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(ButtonTest, DoubleClicksReportDoubleClickedForRadioButtonsOnly) {
    parent = Parent();
    HWND radio = Control(parent, WC_BUTTONA, "Radio", BS_AUTORADIOBUTTON, RECT{10, 10, 150, 30}, 1);
    HWND push = Control(parent, WC_BUTTONA, "Push", BS_PUSHBUTTON, RECT{10, 40, 150, 70}, 2);
    for (HWND b : {radio, push}) {
        POINT p = At(b, 5, 5);
        hl::Click(hl::Button::Left, p.x, p.y);
        hl::Click(hl::Button::Left, p.x, p.y);
        hl::Pump();
    }
    EXPECT_EQ(Clicks(), (std::vector<std::pair<int, int>>{
                            {1, BN_CLICKED}, {1, BN_DOUBLECLICKED}, {2, BN_CLICKED}, {2, BN_CLICKED}}));
}

TEST_F(ButtonTest, PushButtonFaceIsRaisedAndDisabledTextGreyed) {
    parent = Parent();
    // "OK" in the 8 x 16 test font: two glyph boxes centred in 100 x 30.
    HWND ok = Control(parent, WC_BUTTONA, "OK", BS_PUSHBUTTON, RECT{10, 10, 110, 40}, IDOK);
    UpdateWindow(parent);
    EXPECT_EQ(hl::PixelAt(ok, 0, 0), kWhite);     // light top-left edge
    EXPECT_EQ(hl::PixelAt(ok, 99, 29), kBlack);   // dark bottom-right edge
    EXPECT_EQ(hl::PixelAt(ok, 98, 15), kGrey);    // shadow inside it
    EXPECT_EQ(hl::PixelAt(ok, 44, 12), kBlack);   // the text
    EnableWindow(ok, FALSE);
    UpdateWindow(parent);
    EXPECT_EQ(hl::PixelAt(ok, 44, 12), kGrey);     // greyed text
    EXPECT_EQ(hl::PixelAt(ok, 49, 13), kWhite);   // with its highlight one pixel down and right
}

}  // namespace
