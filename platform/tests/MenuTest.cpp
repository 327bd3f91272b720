// Menus: the item model, templates, the popup loop with its owner
// messages, and the drawn menu bar entered from the keyboard and the mouse.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "menus/Menu.h"
#include "platform/fonts.h"
#include "platform/menus.h"
#include "WindowFixture.h"

namespace {

// A colour of the backing bitmap as GetSysColor gives it.
COLORREF AsColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Opens popups and menu bars, feeds them simulated keys and clicks, and checks the answers, the
// drawn pixels and the messages the owner received. TrackPopupMenu returns only when the menu has
// closed, so input has to come from inside its loop: OnIdle hooks the owner's WM_ENTERIDLE and
// runs one prepared step each time. The next counter is shared by those steps and must be set back
// before a second menu is tracked in the same test. The layout functions give the item rectangles
// that clicks and pixel checks aim at.
class MenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Pixel checks need glyphs that do not vary. The switch is not tied to the fixture object,
        // so TearDown has to turn it off again.
        platform::gdi::SetTestFont(true);
        owner = Top(100, 100, 400, 300);
        SetFocus(owner);
    }
    void TearDown() override {
        platform::gdi::SetTestFont(false);
        WindowTest::TearDown();
    }
    // Items 101 "&Open\tCtrl+O", a separator, 102 "&Grey" (greyed), 103
    // "&Checked" (checked), and "&More" opening 201 "&Inner".
    HMENU SamplePopup() {
        // The submenu is made first because its handle is stored in the parent's item. Positions
        // are 0 Open, 1 separator, 2 Grey, 3 Checked, 4 More; destroying the returned menu
        // destroys the submenu with it.
        HMENU more = CreatePopupMenu();
        AppendMenuA(more, MF_STRING, 201, "&Inner");
        HMENU m = CreatePopupMenu();
        AppendMenuA(m, MF_STRING, 101, "&Open\tCtrl+O");
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING | MF_GRAYED, 102, "&Grey");
        AppendMenuA(m, MF_STRING | MF_CHECKED, 103, "&Checked");
        AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
        return m;
    }
    // Runs `steps` one by one, each time the menu waits for input.
    void OnIdle(std::vector<std::function<void(HWND popup)>> steps) {
        // Only the steps are replaced. The next counter keeps its value, so a test calling this
        // again must zero it first, or the new steps are skipped.
        idleSteps = std::move(steps);
        onMessage = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            // The counter moves on before the step runs, so an idle message arriving during a step
            // would get the following one. Once the steps are used up, further idles do nothing
            // here.
            if (hwnd == owner && msg == WM_ENTERIDLE && wParam == MSGF_MENU && next < idleSteps.size())
                idleSteps[next++](reinterpret_cast<HWND>(lParam));
            // The default answer 0 has MNC_IGNORE in its high word, so an unknown character
            // chooses nothing unless a test sets another answer.
            if (hwnd == owner && msg == WM_MENUCHAR) return menuCharAnswer;
            return std::nullopt;
        };
    }
    static void Keys(std::initializer_list<UINT> keys) {
        for (UINT k : keys) hl::PressKey(k);
    }
    HWND owner = nullptr;
    std::vector<std::function<void(HWND)>> idleSteps;
    size_t next = 0;
    LRESULT menuCharAnswer = 0;
};

TEST_F(MenuTest, ItemsAreFoundByPositionAndByCommandThroughSubmenus) {
    HMENU m = SamplePopup();
    HMENU more = GetSubMenu(m, 4);
    EXPECT_EQ(GetMenuItemCount(m), 5);
    EXPECT_EQ(GetMenuItemID(m, 0), 101u);
    EXPECT_EQ(GetMenuItemID(m, 4), 0xFFFFFFFFu);  // opens a submenu
    EXPECT_EQ(GetMenuState(m, 102, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    // For an item with a submenu the high byte holds the number of entries in it: one entry,
    // "&Inner", gives 1 << 8.
    EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION), (1u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), 0xFFFFFFFFu);

    // By command reaches into the submenu.
    EXPECT_EQ(CheckMenuItem(m, 201, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    // The call on m changed the item inside more. Its return value was the state before the
    // change, hence MF_UNCHECKED.
    EXPECT_EQ(GetMenuState(more, 0, MF_BYPOSITION), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(m, 102, MF_ENABLED), static_cast<DWORD>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(m, 999, MF_GRAYED), 0xFFFFFFFFu);
    // Command 201 lives in the submenu, so the new item goes in front of it there, not into m.
    ASSERT_TRUE(InsertMenuA(m, 201, MF_BYCOMMAND | MF_STRING, 202, "&Before"));
    EXPECT_EQ(GetMenuItemID(more, 0), 202u);
    ASSERT_TRUE(ModifyMenuA(m, 101, MF_BYCOMMAND | MF_STRING, 111, "&Renamed\tF3"));
    char text[64];
    // The length leaves out the terminator: eight characters for "&Renamed", the tab, and two for
    // "F3" make 11.
    EXPECT_EQ(GetMenuStringA(m, 111, text, sizeof text, MF_BYCOMMAND), 11);
    EXPECT_STREQ(text, "&Renamed\tF3");
    // A buffer of 4 holds three characters and the terminator, and the count returned is that of
    // the shortened text.
    EXPECT_EQ(GetMenuStringA(m, 111, text, 4, MF_BYCOMMAND), 3);
    EXPECT_STREQ(text, "&Re");

    // RemoveMenu hands the submenu back, DeleteMenu destroys it.
    ASSERT_TRUE(RemoveMenu(m, 4, MF_BYPOSITION));
    // After RemoveMenu no parent owns the submenu, so it would have to be destroyed separately if
    // it were not appended again below.
    EXPECT_TRUE(IsMenu(more));
    ASSERT_TRUE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More"));
    ASSERT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(more));
    // A menu containing itself would make any walk through submenus endless, so the append has to
    // fail.
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "self"));

    ASSERT_TRUE(DestroyMenu(m));
    // The second destroy meets a handle that is no longer valid and must fail with an error, not
    // free anything twice.
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(GetMenuItemCount(m), -1);
}

TEST_F(MenuTest, TemplatesBuildMenusAndDamagedOnesAreRefused) {
    // POPUP "&File" { MENUITEM "&Open", 10; MENUITEM SEPARATOR; MENUITEM "E&xit", 11 GRAYED }
    // MENUITEM "&Help", 20
    std::vector<unsigned char> t = {0, 0, 0, 0};
    // Writes 16 bits with the low byte first, so 0x0110 goes out as 0x10, 0x01.
    auto word = [&](unsigned w) {
        t.push_back(static_cast<unsigned char>(w));
        t.push_back(static_cast<unsigned char>(w >> 8));
    };
    // Each character is widened to one word and a zero word ends the text; an empty string is the
    // zero word alone.
    auto text = [&](const char* s) {
        for (; *s; ++s) word(static_cast<unsigned char>(*s));
        word(0);
    };
    // A popup entry has no id word, so its text follows the flags directly. The entries after it
    // belong to it until one carries MF_END.
    word(MF_POPUP), text("&File");
    word(0), word(10), text("&Open");
    word(0), word(0), text("");
    // MF_END here closes the File popup; the one on "&Help" closes the bar itself.
    word(MF_END | MF_GRAYED), word(11), text("E&xit");
    word(MF_END), word(20), text("&Help");

    HMENU bar = platform::LoadMenuTemplate(t.data(), t.size());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(bar, 11, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuItemID(bar, 1), 20u);
    DestroyMenu(bar);

    // The cuts fall inside the four-byte header, after "&F" in the first text (4 header, 2 flag
    // and 4 text bytes), and in the middle of the last terminator.
    for (size_t cut : {size_t(3), size_t(10), t.size() - 1}) {
        EXPECT_EQ(platform::LoadMenuTemplate(t.data(), cut), nullptr) << cut;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(4321)), nullptr);
}

TEST_F(MenuTest, PopupShowsStatesAndTellsTheOwnerAsItIsWalked) {
    HMENU m = SamplePopup();
    DWORD greyText = 0, gutterOfChecked = 0, gutterOfOpen = 0;
    OnIdle({[&](HWND popup) {
        // Painted by now: the greyed text and the check mark.
        platform::menu::PopupLayout l = platform::menu::LayoutPopup(*platform::menu::Get(m));
        RECT grey = l.items[2], checked = l.items[3], open = l.items[0];
        // Samples two pixels into the text at half the item's height, which relies on the test
        // font having ink there.
        greyText = hl::PixelAt(popup, l.textLeft + 2, (grey.top + grey.bottom) / 2);
        // Counts text-coloured pixels left of the text, where the check mark is drawn.
        for (int x = checked.left; x < l.textLeft; ++x)
            for (int y = checked.top; y < checked.bottom; ++y) {
                if (AsColorRef(hl::PixelAt(popup, x, y)) == GetSysColor(COLOR_MENUTEXT)) gutterOfChecked++;
                // Looks at the matching row of the Open item, shifted by the distance between the
                // two items, as a comparison without a check mark.
                if (AsColorRef(hl::PixelAt(popup, x, open.top + y - checked.top)) == GetSysColor(COLOR_MENUTEXT))
                    gutterOfOpen++;
            }
        Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // Open, Grey (the separator skipped), Checked
    }});
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner, nullptr), 103);

    EXPECT_EQ(AsColorRef(greyText), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_GT(gutterOfChecked, 0u);
    EXPECT_EQ(gutterOfOpen, 0u);
    // The loop's messages to the owner, in order (idle may come more than once).
    std::vector<UINT> seq;
    // Repeated idles are folded into one, since their number depends on how often the loop runs
    // dry; the other messages are kept one by one.
    for (UINT id : hl::ReceivedIds(owner))
        if (id == WM_ENTERMENULOOP || id == WM_INITMENU || id == WM_INITMENUPOPUP || id == WM_MENUSELECT ||
            id == WM_EXITMENULOOP || (id == WM_ENTERIDLE && (seq.empty() || seq.back() != WM_ENTERIDLE)))
            seq.push_back(id);
    EXPECT_EQ(seq, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_ENTERIDLE, WM_MENUSELECT,
                                      WM_MENUSELECT, WM_MENUSELECT, WM_MENUSELECT, WM_EXITMENULOOP}));
    std::vector<MSG> selects = Got(owner, WM_MENUSELECT, WM_MENUSELECT);
    // Three Down keys select Open, Grey and Checked, and closing sends the fourth. A greyed item
    // is still selected, though it cannot be chosen.
    ASSERT_EQ(selects.size(), 4u);
    EXPECT_EQ(LOWORD(selects[2].wParam), 103);
    EXPECT_EQ(HIWORD(selects[2].wParam), MF_HILITE | MF_CHECKED);
    EXPECT_EQ(selects[2].lParam, reinterpret_cast<LPARAM>(m));
    EXPECT_EQ(HIWORD(selects[3].wParam), 0xFFFF);  // the menu closed
    EXPECT_EQ(Got(owner, WM_INITMENUPOPUP, WM_INITMENUPOPUP)[0].wParam, reinterpret_cast<WPARAM>(m));
    EXPECT_EQ(Got(owner, WM_ENTERIDLE, WM_ENTERIDLE)[0].wParam, static_cast<WPARAM>(MSGF_MENU));
    EXPECT_TRUE(Got(owner, WM_COMMAND, WM_COMMAND).empty());  // TPM_RETURNCMD posts nothing
    // A command would arrive as a posted message, so its absence is certain only once the queue
    // has been emptied.
    hl::Pump();
    EXPECT_TRUE(Got(owner, WM_COMMAND, WM_COMMAND).empty());
    DestroyMenu(m);
}

TEST_F(MenuTest, KeysAndMouseChooseCloseAndOpenSubmenus) {
    HMENU m = SamplePopup();
    HMENU more = GetSubMenu(m, 4);
    // Without TPM_RETURNCMD, the answer of TrackPopupMenu only tells whether something was chosen;
    // the command id comes separately in a posted WM_COMMAND.
    struct Case {
        const char* what;
        std::function<void(HWND popup)> act;
        BOOL answer;
        UINT posted;  // WM_COMMAND id, 0 for none
    };
    // Gives a screen point five pixels inside the item's left edge at half its height; the layout
    // is relative to the popup window, so that window is needed for the conversion.
    auto itemPoint = [&](HMENU menu, HWND w, int k) {
        RECT r = platform::menu::LayoutPopup(*platform::menu::Get(menu)).items[static_cast<size_t>(k)];
        return hl::ScreenPoint(w, r.left + 5, (r.top + r.bottom) / 2);
    };
    std::vector<Case> cases = {
        {"mnemonic opens the submenu, its mnemonic chooses", [](HWND) { hl::TypeText("mi"); }, TRUE, 201},
        {"Right opens, Esc closes one level then the menu",
         [](HWND) {
             Keys({VK_END, VK_RIGHT, VK_ESCAPE, VK_ESCAPE});
         },
         FALSE, 0},
        {"a disabled item is not chosen",
         [](HWND) {
             hl::TypeText("g");
             Keys({VK_ESCAPE});
         },
         FALSE, 0},
        {"a click chooses",
         [&](HWND w) {
             POINT p = itemPoint(m, w, 3);
             hl::Click(hl::Button::Left, p.x, p.y);
         },
         TRUE, 103},
        {"a click outside leaves", [](HWND) { hl::Click(hl::Button::Left, 5, 5); }, FALSE, 0},
    };
    for (const Case& c : cases) {
        hl::ClearReceived();
        next = 0;
        // The second step is a way out: if the action leaves the menu open, two Escs close a
        // submenu and its parent, so a failing case ends in a wrong result, not in a hang.
        OnIdle({c.act, [](HWND) { Keys({VK_ESCAPE, VK_ESCAPE}); }});
        EXPECT_EQ(TrackPopupMenu(m, TPM_LEFTALIGN, 150, 150, 0, owner, nullptr), c.answer) << c.what;
        // WM_COMMAND is posted, so it reaches the owner only when the queue is pumped after the
        // menu has closed.
        hl::Pump();
        std::vector<MSG> commands = Got(owner, WM_COMMAND, WM_COMMAND);
        if (c.posted) {
            ASSERT_EQ(commands.size(), 1u) << c.what;
            EXPECT_EQ(commands[0].wParam, MAKEWPARAM(c.posted, 0)) << c.what;
        } else {
            EXPECT_TRUE(commands.empty()) << c.what;
        }
    }
    // A click on a grey item closes the menu by itself, choosing nothing.
    hl::ClearReceived();
    next = 0;
    OnIdle({[&](HWND w) {
                POINT p = itemPoint(m, w, 2);
                hl::Click(hl::Button::Left, p.x, p.y);
            },
            [](HWND) { Keys({VK_ESCAPE, VK_ESCAPE}); }});
    EXPECT_FALSE(TrackPopupMenu(m, TPM_LEFTALIGN, 150, 150, 0, owner, nullptr));
    EXPECT_EQ(next, 1u) << "closed by the click, not by Esc";
    hl::Pump();
    EXPECT_TRUE(Got(owner, WM_COMMAND, WM_COMMAND).empty());
    // The submenu was announced with its position in the parent.
    hl::ClearReceived();
    next = 0;
    // The first step opens the submenu and the second, run at the next idle, closes both levels.
    OnIdle({[](HWND) { Keys({VK_END, VK_RIGHT}); }, [](HWND) { Keys({VK_ESCAPE, VK_ESCAPE}); }});
    TrackPopupMenu(m, 0, 150, 150, 0, owner, nullptr);
    std::vector<MSG> inits = Got(owner, WM_INITMENUPOPUP, WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[1].wParam, reinterpret_cast<WPARAM>(more));
    // The low word is the position of "&More" in its parent; the zero high word says it is not a
    // window's system menu.
    EXPECT_EQ(inits[1].lParam, MAKELPARAM(4, 0));
    DestroyMenu(m);
}

TEST_F(MenuTest, UnknownCharacterAsksTheOwnerThroughMenuChar) {
    HMENU m = SamplePopup();
    // The high word tells the menu to carry out an item and the low word gives its position;
    // position 3 is "&Checked", hence 103.
    menuCharAnswer = MAKELRESULT(3, MNC_EXECUTE);
    OnIdle({[](HWND) { hl::TypeText("z"); }});
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner, nullptr), 103);
    std::vector<MSG> asked = Got(owner, WM_MENUCHAR, WM_MENUCHAR);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(LOWORD(asked[0].wParam), 'z');
    // MF_POPUP says the character was typed in a popup and not in a system menu.
    EXPECT_EQ(HIWORD(asked[0].wParam), MF_POPUP);
    EXPECT_EQ(asked[0].lParam, reinterpret_cast<LPARAM>(m));
    EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(intptr_t(12)), 0, 0, 0, 0, owner, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    DestroyMenu(m);
}

// Gives the owner a bar with File at position 0 and Edit at 1. The client rectangle is measured
// before SetMenu so that a test can see the height the bar takes. Once attached, the bar and its
// popups belong to the window and are destroyed with it.
class MenuBarTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 301, "&New");
        edit = CreatePopupMenu();
        AppendMenuA(edit, MF_STRING, 401, "&Copy\tCtrl+C");
        AppendMenuA(edit, MF_STRING, 402, "&Paste\tCtrl+V");
        bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
        GetClientRect(owner, &before);
        ASSERT_TRUE(SetMenu(owner, bar));
        hl::Pump();
    }
    HMENU file = nullptr, edit = nullptr, bar = nullptr;
    RECT before{};
};

TEST_F(MenuBarTest, BarTakesItsRowAndIsDrawn) {
    EXPECT_EQ(GetMenu(owner), bar);
    RECT after;
    GetClientRect(owner, &after);
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    // The bar row lies just above the client area; an item's text is drawn on it.
    RECT barRect = platform::menu::BarRect(owner);
    std::vector<RECT> items = platform::menu::LayoutBar(*platform::menu::Get(bar), barRect);
    POINT client{0, 0}, window{0, 0};
    ClientToScreen(owner, &client);
    RECT wr;
    GetWindowRect(owner, &wr);
    window = POINT{wr.left, wr.top};
    // Bar coordinates count from the window's corner but the pixel is read relative to the client
    // area, so the offset between them is subtracted. With a client area 40 below the window's
    // top, bar row 25 is read at y = -15.
    auto barPixel = [&](int x, int y) {
        return AsColorRef(hl::PixelAt(owner, x - (client.x - window.x), y - (client.y - window.y)));
    };
    // Three pixels past the last item there is only bare bar, so the background colour must show.
    EXPECT_EQ(barPixel(items[1].right + 3, barRect.top + 2), GetSysColor(COLOR_MENU));
    int textPixels = 0;
    for (int x = items[0].left; x < items[0].right; ++x)
        if (barPixel(x, (barRect.top + barRect.bottom) / 2) == GetSysColor(COLOR_MENUTEXT)) ++textPixels;
    EXPECT_GT(textPixels, 0);
    // Destroying the window destroys its bar and the popups in it.
    DestroyWindow(owner);
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(edit));
}

TEST_F(MenuBarTest, AltAndMnemonicOpensThatPopup) {
    // Runs once the Edit popup is open and waiting; "p" is the mnemonic of "&Paste", command 402.
    OnIdle({[](HWND) { hl::TypeText("p"); }});
    hl::KeyDown(VK_MENU);
    hl::PressKey('E');
    hl::KeyUp(VK_MENU);
    // The keys are only queued until here. The pump enters the menu loop and comes back after it
    // has closed, so the received messages are complete below.
    hl::Pump();
    std::vector<MSG> inits = Got(owner, WM_INITMENUPOPUP, WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(edit));
    EXPECT_EQ(inits[0].lParam, MAKELPARAM(1, 0));
    ASSERT_EQ(Got(owner, WM_INITMENU, WM_INITMENU).size(), 1u);
    EXPECT_EQ(Got(owner, WM_INITMENU, WM_INITMENU)[0].wParam, reinterpret_cast<WPARAM>(bar));
    std::vector<MSG> commands = Got(owner, WM_COMMAND, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(402, 0));
}

TEST_F(MenuBarTest, F10ThenArrowsWalkTheBar) {
    // F10 starts on File, Right moves to Edit, the first Down opens its popup on Copy, the second
    // reaches Paste and Enter chooses it.
    OnIdle({[](HWND) { Keys({VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}); }});
    hl::PressKey(VK_F10);
    hl::Pump();
    std::vector<MSG> commands = Got(owner, WM_COMMAND, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(402, 0));
}

// A popup opened from the keyboard starts on its first item that can be
// chosen: a disabled Undo at the top is passed over, so Enter copies.
TEST_F(MenuBarTest, AKeyboardOpenedPopupStartsOnItsFirstEnabledItem) {
    // Undo goes in at position 0 and pushes Copy to 1, so a popup that simply started on its first
    // item would select 400.
    InsertMenuA(edit, 0, MF_BYPOSITION | MF_STRING | MF_GRAYED, 400, "&Undo");
    OnIdle({[](HWND) { Keys({VK_RETURN}); }});
    hl::KeyDown(VK_MENU);
    hl::PressKey('E');
    hl::KeyUp(VK_MENU);
    hl::Pump();
    std::vector<MSG> selects = Got(owner, WM_MENUSELECT, WM_MENUSELECT);
    ASSERT_FALSE(selects.empty());
    // Checks every selection, not just the last, so that Undo may not be highlighted even briefly.
    for (const MSG& m : selects) EXPECT_NE(LOWORD(m.wParam), 400u);
    std::vector<MSG> commands = Got(owner, WM_COMMAND, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(401, 0));
}

TEST_F(MenuBarTest, ClickOnTheBarOpensThePopupUnderTheMouse) {
    RECT barRect = platform::menu::BarRect(owner);
    std::vector<RECT> items = platform::menu::LayoutBar(*platform::menu::Get(bar), barRect);
    RECT wr;
    GetWindowRect(owner, &wr);
    HMENU opened = nullptr;
    // Notes which popup is about to open, then answers each idle with two Escs, one for the popup
    // and one for the bar, so that the pump below can return.
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == owner && msg == WM_INITMENUPOPUP) opened = reinterpret_cast<HMENU>(wParam);
        if (hwnd == owner && msg == WM_ENTERIDLE) Keys({VK_ESCAPE, VK_ESCAPE});
        return std::nullopt;
    };
    // The layout counts from the window's corner, so the window's screen position is added to
    // click inside Edit.
    hl::Click(hl::Button::Left, wr.left + items[1].left + 4, wr.top + (barRect.top + barRect.bottom) / 2);
    hl::Pump();
    EXPECT_EQ(opened, edit);
    EXPECT_TRUE(Got(owner, WM_COMMAND, WM_COMMAND).empty());
}

}  // namespace
