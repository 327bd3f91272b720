// Text fields: paste and delete rules, command states, the insert mode,
// the spin's filter, clamping and repeat, the button edit's strip and keys
// of the Russian layout.
#include <cstring>
#include <string>

#include "DialogFixture.h"
#include "gui/Bitmap.h"
#include "gui/Edit.h"
#include "gui/MenuCfg.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/globalmem.h"
#include "platform/menus.h"
#include "platform/sysmetrics.h"

namespace gui_test {
namespace {

// Drives text fields with synthetic keys, mouse, clipboard and clock on the headless desktop and
// checks the text, selection and state that result. A test places its field in the popup probe,
// queues input through the headless calls, and runs Loop() so that the input reaches the control
// before the expectations read it. The insert mode is one global for the fields, so tear-down sets
// it back. The probe writes into the fixture's log, from which the button test reads the commands
// that arrived.
class EditTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        parent.Make({20, 20, 400, 200});
    }
    void TearDown() override {
        // A test that stops while overwriting is on would otherwise pass that mode on to the next
        // one.
        InsertMode = 1;
        parent.DestroyWindow();
        DialogTest::TearDown();
    }
    // The place values must be set before Create, which is handed an empty rectangle. Returns the
    // same field, so a freshly allocated one can be placed and bound in one expression. The width
    // of 200 is what the button test counts from.
    template <class T>
    T& Place(T& field, int y) {
        field.placeX = 10;
        field.placeY = y;
        field.placeWidth = 200;
        field.placeHeight = 24;
        field.Create(RECT{}, nullptr);
        return field;
    }
    // A failed assertion here leaves only this helper: the test is marked failed, but the caller
    // runs on with the old clipboard.
    void PutClipboard(const char* text) {
        ASSERT_TRUE(OpenClipboard(parent.handle));
        EmptyClipboard();
        // CF_TEXT needs the closing zero, hence one byte more than strlen, and a movable block.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
        memcpy(GlobalLock(block), text, strlen(text) + 1);
        GlobalUnlock(block);
        // From here the system owns the block, so it is unlocked beforehand and not freed here.
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    // Reads at most 127 characters and the closing zero; the texts in these tests are far shorter.
    static std::string Text(Edit& e) {
        char text[128] = "";
        e.GetText(text, sizeof text);
        return text;
    }
    // The name given here is the prefix of the log entries, as in "parent:command 8".
    Probe parent{log, "parent", WS_POPUP | WS_VISIBLE};
};

TEST_F(EditTest, PasteIntoOneLineCollapsesBlanksAndSelectsTheResult) {
    Edit& e = Place(*new Edit(&parent, 1), 10);
    PutClipboard("a  b\r\nc");
    e.SetFocus();
    SendMessageA(e.handle, WM_PASTE, 0, 0);
    // The two blanks become one and the line break becomes one blank, which leaves five
    // characters. Caret 0 with length 5 means the whole pasted text is selected.
    EXPECT_EQ(Text(e), "a b c");
    EXPECT_EQ(e.GetCaret(), 0);
    EXPECT_EQ(e.GetSelLength(), 5);
    // Leading blanks and control characters go too.
    e.SetText("");
    PutClipboard("  \tx\x01y");
    SendMessageA(e.handle, WM_PASTE, 0, 0);
    // The control character between the letters vanishes without leaving a blank, unlike the line
    // break above.
    EXPECT_EQ(Text(e), "xy");
    delete &e;
}

TEST_F(EditTest, DeleteKey) {
    struct Case {
        const char* name;
        int start, length;
        bool readOnly;
        const char* after;
    };
    // In "abc" a caret at 3 has nothing to its right, a caret at 1 removes "b", and a selection of
    // two from 0 removes "ab".
    const Case cases[] = {
        {"at the end", 3, 0, false, "abc"},
        {"inside", 1, 0, false, "ac"},
        {"a selection", 0, 2, false, "c"},
        {"read-only", 0, 2, true, "abc"},
    };
    for (const Case& c : cases) {
        // A new field for each case, so the read-only state of one can't reach another.
        Edit e(&parent, 2);
        Place(e, 40);
        e.SetText("abc");
        if (c.readOnly) SendMessageA(e.handle, EM_SETREADONLY, TRUE, 0);
        e.SetFocus();
        e.SetSel(c.start, c.length);
        headless::PressKey(VK_DELETE);
        Loop();
        EXPECT_EQ(Text(e), c.after) << c.name;
    }
}

// CommandState gives two answers: the return value says whether the field answers for the command
// at all, and the state says whether the command is available.
TEST_F(EditTest, CommandStates) {
    Edit e(&parent, 3);
    Place(e, 70);
    Spin spin(&parent, 4);
    Place(spin, 100);
    int state = -1;
    EXPECT_EQ(e.CommandState(kCmdCut, &state), 1);
    EXPECT_EQ(state, 0);  // empty
    e.SetText("x");
    e.SetSel(1, 0);
    for (int id : {int(kCmdCut), int(kCmdCopy)}) {
        EXPECT_EQ(e.CommandState(id, &state), 1);
        EXPECT_EQ(state, 1) << id;  // text, nothing selected
    }
    // For these ids the field leaves the answer to others: it returns 0.
    for (int id : {int(kCmdDelete), int(kCmdSelectAll), 2701}) EXPECT_EQ(e.CommandState(id, &state), 0) << id;
    struct Case {
        const char* clip;
        int edit, spin;
    };
    // The edit needs at least one printable character, the spin at least one digit: "x7" will do
    // for both, "ab" only for the edit, and two control characters for neither.
    const Case cases[] = {{"ab", 1, 0}, {"\x01\x02", 0, 0}, {"12", 1, 1}, {"x7", 1, 1}};
    for (const Case& c : cases) {
        PutClipboard(c.clip);
        e.CommandState(kCmdPaste, &state);
        EXPECT_EQ(state, c.edit) << c.clip;
        spin.CommandState(kCmdPaste, &state);
        EXPECT_EQ(state, c.spin) << c.clip;
    }
    // The commands themselves.
    e.SetText("abc");
    e.OnCommand(kCmdSelectAll);
    EXPECT_EQ(e.GetSelLength(), 3);
    // The clipboard still holds "x7" from the last case, so getting "abc" back below proves that
    // the cut replaced it.
    e.OnCommand(kCmdCut);
    EXPECT_EQ(Text(e), "");
    e.OnCommand(kCmdPaste);
    EXPECT_EQ(Text(e), "abc");
}

TEST_F(EditTest, ContextMenuHoldsTheEditCommands) {
    LoadMainResourceLibrary();
    Edit e(&parent, 10);
    // The field has no window yet: the shared menu is attached by construction, and the addresses
    // are compared, not the contents.
    EXPECT_EQ(e.contextMenu, &EditContextMenu());
    HMENU popup = GetSubMenu(EditContextMenu().Load(), 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 6);  // five commands and a separator
    char text[64] = "";
    GetMenuStringA(popup, kCmdCut, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Cu&t");
    GetMenuStringA(popup, kCmdSelectAll, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Select All");
}

TEST_F(EditTest, InsertKeyReleaseTogglesTheSharedModeAndOverwriteReplaces) {
    Edit e(&parent, 5);
    Place(e, 10);
    e.SetText("abc");
    e.SetFocus();
    e.SetSel(0, 0);
    // The steps below count toggles from 1, so any other start would make them meaningless.
    ASSERT_EQ(InsertMode, 1);
    // Press and release are sent apart, with a loop after each, to show which of the two toggles.
    headless::KeyDown(VK_INSERT);
    Loop();
    EXPECT_EQ(InsertMode, 1);  // the press is swallowed
    headless::KeyUp(VK_INSERT);
    Loop();
    EXPECT_EQ(InsertMode, 0);
    headless::TypeChar('X');
    Loop();
    // Typed at caret 0 in overwrite mode, "X" takes the place of "a" and the caret moves to 1.
    // Back in insert mode, "Y" goes in there and pushes "bc" along.
    EXPECT_EQ(Text(e), "Xbc");
    headless::PressKey(VK_INSERT);
    Loop();
    EXPECT_EQ(InsertMode, 1);
    headless::TypeChar('Y');
    Loop();
    EXPECT_EQ(Text(e), "XYbc");
}

TEST_F(EditTest, SpinFiltersAndClamps) {
    struct ClampingSpin : Spin {
        using Spin::Spin;
        // Records each clamp in order: 1 for the upper limit, -1 for the lower.
        void OnClamp(int direction) override { clamps.push_back(direction); }
        std::vector<int> clamps;
    } spin(&parent, 6);
    spin.maximum = 100;
    spin.minimum = 0;
    Place(spin, 10);
    EXPECT_EQ(Text(spin), "0");
    spin.SetFocus();
    headless::TypeText("-");
    Loop();
    EXPECT_EQ(Text(spin), "0");
    // A length of -1 selects to the end, so the typing replaces the old number.
    spin.SetSel(0, -1);
    headless::TypeText("999");
    Loop();
    EXPECT_EQ(Text(spin), "100");
    EXPECT_EQ(spin.value, 100);
    EXPECT_EQ(spin.GetCaret(), 3);
    EXPECT_EQ(spin.GetSelLength(), 0);
    // 9 and 99 are within the limit and only the third digit makes 999, so there is a single
    // clamp.
    EXPECT_EQ(spin.clamps, (std::vector<int>{1}));
    // Digits typed in range stay in the order typed.
    spin.SetSel(0, -1);
    headless::TypeText("17");
    Loop();
    EXPECT_EQ(Text(spin), "17");
    EXPECT_EQ(spin.value, 17);
    // Down from zero stays at the minimum.
    EXPECT_EQ(spin.SetValue(0), 1);
    // Setting 0 directly was in range and recorded nothing; this step below the minimum adds the
    // -1.
    spin.Step(-1);
    EXPECT_EQ(spin.value, 0);
    EXPECT_EQ(spin.clamps, (std::vector<int>{1, -1}));
    headless::PressKey(VK_UP);
    Loop();
    EXPECT_EQ(spin.value, 1);
}

TEST_F(EditTest, SpinArrowStepsAtOnceAfterTheDoubleClickTimeThenEvery50ms) {
    Spin spin(&parent, 7);
    Place(spin, 10);
    RECT w, c;
    GetWindowRect(spin.handle, &w);
    GetClientRect(spin.handle, &c);
    // The arrows lie outside the client area, so the first column right of it is where their strip
    // begins. Half a scroll bar's width further is the middle of the strip.
    POINT inClient{c.right, 0};
    ClientToScreen(spin.handle, &inClient);
    const int x = inClient.x + GetSystemMetrics(SM_CXVSCROLL) / 2, y = inClient.y + 3;  // the up arrow
    EXPECT_EQ(SendMessageA(spin.handle, WM_NCHITTEST, 0, MAKELPARAM(x, y)), HTVSCROLL);
    headless::MouseDown(headless::Button::Left, x, y);
    Loop();
    EXPECT_EQ(spin.value, 1);
    const DWORD wait = GetDoubleClickTime();
    // One millisecond short of the wait, then the last one: this pins the second step to the exact
    // moment.
    headless::AdvanceClock(wait - 1);
    Loop();
    EXPECT_EQ(spin.value, 1);
    headless::AdvanceClock(1);
    Loop();
    EXPECT_EQ(spin.value, 2);
    headless::AdvanceClock(49);
    Loop();
    EXPECT_EQ(spin.value, 2);
    headless::AdvanceClock(1);
    Loop();
    EXPECT_EQ(spin.value, 3);
    // The loop runs after each 50 ms because timer messages don't pile up in the queue; one jump
    // of 100 ms need not give two steps.
    for (int tick = 0; tick < 2; ++tick) {
        headless::AdvanceClock(50);
        Loop();
    }
    EXPECT_EQ(spin.value, 5);
    headless::MouseUp(headless::Button::Left, x, y);
    Loop();
    // Long enough for ten more steps if the release had not ended the repeat.
    headless::AdvanceClock(500);
    Loop();
    EXPECT_EQ(spin.value, 5);
    EXPECT_EQ(spin.pressedArrow, 0);
}

TEST_F(EditTest, ButtonEditStripAnswersScrollAndF4PostsTheCommand) {
    LoadMainResourceLibrary();
    parent.commandAnswer = 1;
    ButtonEdit e(&parent, 8, &SmallPictures(), 3);
    Place(e, 10);
    RECT c;
    GetClientRect(e.handle, &c);
    // The strip is taken from the client area: a picture's width and 4 more pixels off the 200
    // that Place gives.
    EXPECT_EQ(c.right, 200 - (SmallPictures().frameWidth + 4));
    POINT strip{c.right + 4, c.bottom / 2}, inside{c.right / 2, c.bottom / 2};
    ClientToScreen(e.handle, &strip);
    ClientToScreen(e.handle, &inside);
    EXPECT_EQ(SendMessageA(e.handle, WM_NCHITTEST, 0, MAKELPARAM(strip.x, strip.y)), HTVSCROLL);
    EXPECT_NE(SendMessageA(e.handle, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTVSCROLL);
    e.SetFocus();
    headless::PressKey(VK_F4);
    Loop();
    EXPECT_EQ(log, (Log{"parent:command 8"}));
    // A click on the button does the same.
    headless::Click(headless::Button::Left, strip.x, strip.y);
    Loop();
    // The log isn't cleared between the two, so the click shows as a second equal entry.
    EXPECT_EQ(log, (Log{"parent:command 8", "parent:command 8"}));
    // With the parent's frame continued: a shadow line above the button and a
    // highlight line below it, in the parent.
    e.look3D = 1;
    e.frameInParent = 1;
    e.PaintButton();
    RECT w;
    GetWindowRect(e.handle, &w);
    // The window's bottom edge is exclusive, so w.bottom is already the first row below the field.
    // Both points lie outside it, in the parent's pixels.
    POINT above{strip.x, w.top - 1}, below{strip.x, w.bottom};
    ScreenToClient(parent.handle, &above);
    ScreenToClient(parent.handle, &below);
    EXPECT_EQ(Pixel(parent.handle, above.x, above.y), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(parent.handle, below.x, below.y), Sys(COLOR_BTNHIGHLIGHT));
    // Hidden, the strip goes.
    e.SetButton(0);
    GetClientRect(e.handle, &c);
    EXPECT_EQ(c.right, 200);
}

TEST_F(EditTest, RussianLayoutTypesWindows1251) {
    Edit e(&parent, 9);
    Place(e, 10);
    e.SetFocus();
    headless::SetKeyboardLayout(headless::Layout::Russian);
    // Keys of the Russian layout: й ц у к е н, with Shift Ё.
    for (UINT vk : {UINT('Q'), UINT('W'), UINT('E'), UINT('R'), UINT('T'), UINT('Y')}) headless::PressKey(vk);
    headless::KeyDown(VK_SHIFT);
    headless::PressKey(0xC0);  // the key left of 1
    headless::KeyUp(VK_SHIFT);
    Loop();
    // The layout outlives the field, so it is put back once the keys have been handled.
    headless::SetKeyboardLayout(headless::Layout::Latin);
    // One byte a letter: E9 to ED are lower-case letters from the main block, while the capital at
    // A8 lies outside that block.
    EXPECT_EQ(Text(e), "\xE9\xF6\xF3\xEA\xE5\xED\xA8");  // йцукенЁ
}

}  // namespace
}  // namespace gui_test
