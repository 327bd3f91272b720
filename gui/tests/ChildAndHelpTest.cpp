// Scroll bars of child windows that the owner may show in their place, and
// F1 help and help mode in the pump.
#include "GuiFixture.h"
#include "platform/scrollbars.h"

namespace gui_test {
namespace {

using ChildScrollBars = GuiTest;

TEST_F(ChildScrollBars, OwnerShowsTheBarsOrTheControlShowsItsOwn) {
    Probe owner(log, "owner", WS_POPUP | WS_VISIBLE);
    owner.Make({0, 0, 300, 300});
    ChildWindow child(&owner, 0, 7);
    child.placeWidth = child.placeHeight = 100;
    child.Show(SW_SHOW);
    child.vertPage = 250;

    owner.ownerBars = 1;
    struct Case {
        const char* what;
        std::function<void()> act;
        Log expected;
    };
    const Case cases[] = {
        {"showing tells the position and the page", [&] { child.ShowVertScroll(1); },
         {"owner:notice 11001 1", "owner:notice 11003 0", "owner:notice 11005 250"}},
        {"showing again changes nothing", [&] { child.ShowVertScroll(1); }, {}},
        {"a new position", [&] { child.SetVertPos(300); }, {"owner:notice 11003 300"}},
        {"the same position again", [&] { child.SetVertPos(300); }, {}},
        {"a forced hidden state takes effect at once", [&] { child.SetScrollMode(ChildWindow::kForceHidden); },
         {"owner:notice 11001 0"}},
        {"a forced state wins over the caller", [&] { child.ShowVertScroll(1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        c.act();
        EXPECT_EQ(log, c.expected);
    }
    EXPECT_EQ(child.ScrollBars(), 0);

    // An owner that leaves the bar to the control: the control's own bar on
    // the scale 0-1000.
    owner.ownerBars = 0;
    child.SetScrollMode(0);
    child.ShowHorzScroll(1);
    EXPECT_EQ(child.ScrollBars(), int(ChildWindow::kHorzShown));
    EXPECT_TRUE(GetWindowLongA(child.handle, GWL_STYLE) & WS_HSCROLL);
    int low = -1, high = -1;
    GetScrollRange(child.handle, SB_HORZ, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1000);
}

using Help = GuiTest;

TEST_F(Help, F1GivesContextHelpShiftF1StartsHelpModeOutsideDialogs) {
    RecordingShell shell(log);
    SetShellServices(&shell);
    Probe top(log, "top", WS_POPUP | WS_VISIBLE);
    top.Make({0, 0, 200, 200});
    top.SetFocus();
    // The shell's part of the log (the keys themselves reach the window too).
    auto pump = [this] {
        PumpMessage(0, nullptr);
        std::erase_if(log, [](const std::string& entry) { return entry.rfind("top:", 0) == 0; });
    };
    auto shiftF1 = [] {
        headless::KeyDown(VK_SHIFT);
        headless::PressKey(VK_F1);
        headless::KeyUp(VK_SHIFT);
    };

    headless::PressKey(VK_F1);
    pump();
    EXPECT_EQ(log, (Log{"help for object"}));
    EXPECT_FALSE(HelpMode());

    log.clear();
    shiftF1();
    pump();
    EXPECT_TRUE(HelpMode());
    headless::PressKey(VK_ESCAPE);
    pump();
    EXPECT_FALSE(HelpMode());
    EXPECT_EQ(log, (Log{"toolbars 4"}));

    // In a modal dialog Shift+F1 is plain context help.
    log.clear();
    SetModalDialog(&top);
    shiftF1();
    pump();
    EXPECT_FALSE(HelpMode());
    EXPECT_EQ(log, (Log{"help for object"}));
}

}  // namespace
}  // namespace gui_test
