// Keyboard shortcuts through the program's own loop with injected keys over
// a focus chain of test windows; key names; record 1012's round trip, the
// fall-back to the default configuration and a record in the wrong order.
#include <cstring>
#include <string>
#include <vector>

#include "HotKeyDlg.h"
#include "TestHooks.h"
#include "ToolBarsFixture.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "platform/controls.h"
#include "shell/HotKeys.h"

namespace shell_test {
namespace {

// Injected key presses and releases run through the program's loop, and whatever the loop makes of
// them shows up either as a WM_COMMAND in a shared log or as a key that reached the focused
// window. The first fixture nests two recording windows under the main window and sets which
// commands each reports as on or off, so a test can tell which window a shortcut went to. The
// record tests write and read the shortcut table as bytes, and the page tests drive the settings
// dialog and look at the table and menus it changes. The table is one global object shared by all
// of them, so it is cleared after each test.
struct Posted {
    HWND window;
    WPARAM wParam;
    LPARAM lParam;
};

// A StateWindow that keeps the commands and keys it receives.
class KeyWindow : public StateWindow {
public:
    KeyWindow(Window* owner, std::vector<Posted>* log) : StateWindow(owner), log(log) {}
    // A command ends here and is not passed to the base class, while a key press is noted and then
    // handled as usual. An entry in keys therefore means that the loop let that key through.
    // Presses arriving as WM_SYSKEYDOWN, such as those with Alt down, are not noted.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND) {
            log->push_back(Posted{handle, wParam, lParam});
            return 0;
        }
        if (msg == WM_KEYDOWN) keys.push_back(int(wParam));
        return StateWindow::HandleMessage(msg, wParam, lParam);
    }
    // Both windows append to this one vector, which keeps the order of commands across windows. It
    // belongs to the fixture and has to outlive them.
    std::vector<Posted>* log;
    std::vector<int> keys;
};

class HotKeysTest : public ToolBarsTest {
protected:
    // The order matters: outer needs main's handle as its parent, and inner needs outer's. With
    // the focus on inner, the search for a command starts there and goes outwards to outer.
    void SetUp() override {
        ToolBarsTest::SetUp();
        Open();
        outer = std::make_unique<KeyWindow>(main.get(), &log);
        outer->Create(RECT{0, 0, 100, 100}, main->handle);
        inner = std::make_unique<KeyWindow>(outer.get(), &log);
        inner->Create(RECT{0, 0, 50, 50}, outer->handle);
        ::SetFocus(inner->handle);
        Loop();
    }
    // The table and the remembered hot key are global and would leak into the next test. inner
    // goes before outer because outer is its owner and parent.
    void TearDown() override {
        GetMenuStyle().keys.clear();
        RememberedHotKey() = HotKeyDef{};
        inner.reset();
        outer.reset();
        ToolBarsTest::TearDown();
    }
    // The loop runs after each injected event, so its effects can be checked as soon as this
    // returns.
    void Press(UINT vk, int repeat = 1) {
        headless::KeyDown(vk, repeat);
        Loop();
    }
    void Release(UINT vk) {
        headless::KeyUp(vk);
        Loop();
    }
    // Ctrl (or another modifier) held around a key press and release.
    void Chord(UINT modifier, UINT vk) {
        // The key is released while the modifier is still down, since the command is posted at
        // that release.
        Press(modifier);
        Press(vk);
        Release(vk);
        Release(modifier);
    }

    std::vector<Posted> log;
    std::unique_ptr<KeyWindow> outer, inner;
};

TEST_F(HotKeysTest, AnEnabledShortcutIsSwallowedAndPostedOnceOnRelease) {
    GetMenuStyle().Assign({{3001, VK_F5, kHotCtrl}});
    // States are pairs of command id and state: 1 is enabled, 0 disabled. A command that is not
    // listed is unknown to the window.
    outer->states = {{3001, 1}};
    Press(VK_CONTROL);
    Press(VK_F5, 3);  // held: the press repeats
    EXPECT_TRUE(log.empty());
    // The press of Ctrl itself may or may not reach the window, but none of the three F5 presses
    // may.
    EXPECT_TRUE(inner->keys.empty() || inner->keys == std::vector<int>{VK_CONTROL});
    Release(VK_F5);
    Release(VK_CONTROL);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, outer->handle);
    EXPECT_EQ(log[0].wParam, 3001u);
    EXPECT_EQ(log[0].lParam, 1);
}

TEST_F(HotKeysTest, ADisabledOrUnknownCommandLetsTheKeyThrough) {
    // Two ways to get no command: 3001 is disabled in the innermost window, and 3002 is known to
    // no window at all.
    GetMenuStyle().Assign({{3001, VK_F5, kHotCtrl}, {3002, VK_F6, 0}});
    inner->states = {{3001, 0}};
    outer->states = {{3001, 1}};  // behind the disabled one: never asked
    Chord(VK_CONTROL, VK_F5);
    Press(VK_F6);
    Release(VK_F6);
    EXPECT_TRUE(log.empty());
    // Without a command to run, the key press has to arrive at the focused window as ordinary
    // input.
    EXPECT_NE(std::find(inner->keys.begin(), inner->keys.end(), int(VK_F5)), inner->keys.end());
    EXPECT_NE(std::find(inner->keys.begin(), inner->keys.end(), int(VK_F6)), inner->keys.end());
}

TEST_F(HotKeysTest, CommandsOnOneKeyGoWindowByWindowThenByLowerId) {
    // The entries are given with the highest id first, so the order of assignment cannot produce
    // the expected result by chance.
    GetMenuStyle().Assign({{3003, VK_F7, 0}, {3002, VK_F7, 0}, {3001, VK_F7, 0}});
    // The nearer window wins over the lower id: inner knows just 3003, and that is posted although
    // outer has 3001 and 3002 enabled.
    inner->states = {{3003, 1}};
    outer->states = {{3001, 1}, {3002, 1}};
    Press(VK_F7);
    Release(VK_F7);
    // Now inner knows two commands on F7, and the lower id decides: 3002 before 3003.
    inner->states = {{3003, 1}, {3002, 1}};
    Press(VK_F7);
    Release(VK_F7);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].window, inner->handle);
    EXPECT_EQ(log[0].wParam, 3003u);
    EXPECT_EQ(log[1].wParam, 3002u);
}

TEST_F(HotKeysTest, ShiftFallsBackToTheUnshiftedEntry) {
    // Shift+F5 has no entry of its own and takes plain F5's 3001. Shift+F8 has one, so 3002 is
    // posted and not the unshifted 3003.
    GetMenuStyle().Assign({{3001, VK_F5, 0}, {3002, VK_F8, kHotShift}, {3003, VK_F8, 0}});
    outer->states = {{3001, 1}, {3002, 1}, {3003, 1}};
    Chord(VK_SHIFT, VK_F5);
    Chord(VK_SHIFT, VK_F8);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].wParam, 3001u);
    EXPECT_EQ(log[1].wParam, 3002u);
}

TEST_F(HotKeysTest, NothingPassesAModalDialogThatDoesNotKnowTheCommand) {
    GetMenuStyle().Assign({{3001, VK_F5, 0}});
    outer->states = {{3001, 1}};
    // With inner as the modal dialog the search ends there, so the command enabled in outer is out
    // of reach until inner knows it too.
    SetModalDialog(inner.get());
    Press(VK_F5);
    Release(VK_F5);
    EXPECT_TRUE(log.empty());
    inner->states = {{3001, 1}};
    Press(VK_F5);
    Release(VK_F5);
    // Cleared before the ASSERT, which returns from the test on failure and would leave the global
    // pointing at a window that TearDown destroys.
    SetModalDialog(nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, inner->handle);
}

TEST_F(HotKeysTest, F1IsNeverAShortcut) {
    GetMenuStyle().Assign({{3001, VK_F1, 0}, {3001, VK_F1, kHotShift}});
    outer->states = {{3001, 1}};
    // F1 goes to help, which (without a help volume here) says so in a box.
    int boxes = 0;
    // The hook cancels a help box whenever the loop is idle, since the box would otherwise wait
    // for an answer. It returns true when it has posted something for the loop to handle.
    headless::SetIdleHook([&] {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        ++boxes;
        PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    Press(VK_F1);
    Release(VK_F1);
    Chord(VK_SHIFT, VK_F1);
    // The hook holds a reference to the local counter, so it has to go before the test returns.
    headless::SetIdleHook(nullptr);
    EXPECT_TRUE(log.empty());
    // At most one box for each of the two F1 presses; none is accepted as well.
    EXPECT_LE(boxes, 2);
}

// The shipped shortcuts: Backspace and Alt+Left go back, Ctrl+Tab and
// Ctrl+Shift+Tab go to the next and previous document window; Backspace
// stays with an edit field and with a text being edited.
TEST_F(HotKeysTest, TheShippedKeysGoBackAndBetweenWindowsButLeaveBackspaceToEditing) {
    GetMenuStyle().SetDefaults();
    outer->states = {{2603, 1}, {SC_NEXTWINDOW, 1}, {SC_PREVWINDOW, 1}};
    Press(VK_BACK);
    Release(VK_BACK);
    Press(VK_MENU);
    headless::KeyDown(VK_LEFT);  // with Alt down: a system key
    Loop();
    Release(VK_LEFT);
    Release(VK_MENU);
    Chord(VK_CONTROL, VK_TAB);
    Press(VK_CONTROL);
    // Ctrl is already held, so this nested chord makes Ctrl+Shift+Tab.
    Chord(VK_SHIFT, VK_TAB);
    Release(VK_CONTROL);
    std::vector<WPARAM> commands;
    for (const Posted& p : log) commands.push_back(p.wParam);
    EXPECT_EQ(commands, (std::vector<WPARAM>{2603, 2603, SC_NEXTWINDOW, SC_PREVWINDOW}));
    // A text in edit mode (its delete-line command is on) keeps Backspace.
    log.clear();
    // outer still has 2603 enabled, so it is the state of 2725 in inner alone that keeps Backspace
    // from going back.
    inner->states = {{2725, 1}};
    Press(VK_BACK);
    Release(VK_BACK);
    EXPECT_TRUE(log.empty());
    EXPECT_NE(std::find(inner->keys.begin(), inner->keys.end(), int(VK_BACK)), inner->keys.end());
    // So does an edit field: the character before the caret goes.
    HWND edit = CreateWindowExA(0, "EDIT", "abc", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, inner->handle, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // With 2725 gone, the edit field having the focus is the one reason left for Backspace to
    // stay.
    inner->states.clear();
    ::SetFocus(edit);
    // Puts the caret behind "abc", so that Backspace leaves "ab".
    SendMessageA(edit, EM_SETSEL, 3, 3);
    Press(VK_BACK);
    Release(VK_BACK);
    char text[16] = "";
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "ab");
    // (The field tells its parent of the change; no command came.)
    for (const Posted& p : log) EXPECT_NE(p.wParam, 2603u);
    DestroyWindow(edit);
}

// Modifiers are named in the order Alt, Ctrl, Shift, whatever the order of the flags. A null name
// in the table stands for a combination that has no name: a bare digit, the key code after F12, or
// Ctrl+Escape.
TEST(HotKeyNames, KeysAndModifiers) {
    struct Case {
        int key, modifiers;
        const char* name;
    } cases[] = {
        {VK_F5, kHotCtrl | kHotShift, "Ctrl+Shift+F5"}, {'A', kHotAlt, "Alt+A"}, {8, 0, "Bkspace"},
        {45, 0, "Ins"}, {46, kHotCtrl, "Ctrl+Del"}, {13, kHotAlt, "Alt+Enter"}, {VK_F12, 7, "Alt+Ctrl+Shift+F12"},
        {VK_LEFT, kHotAlt, "Alt+Left"}, {VK_TAB, kHotCtrl | kHotShift, "Ctrl+Shift+Tab"}, {VK_NEXT, 0, "PgDn"},
        {'0', 0, nullptr}, {VK_F12 + 1, 0, nullptr}, {VK_ESCAPE, kHotCtrl, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = GetKeyName(c.key, c.modifiers);
        if (!c.name)
            EXPECT_EQ(name, nullptr) << c.key;
        else
            EXPECT_STREQ(name, c.name) << c.key;
    }
    // Table order puts key A before key B.
    GetMenuStyle().Assign({{2702, 'B', kHotCtrl}, {2702, 'A', kHotAlt}});
    // The command has two keys and the text shows the first in the table, although B was assigned
    // first.
    EXPECT_STREQ(GetHotKeyText(2702), "Alt+A");
    EXPECT_EQ(GetHotKeyText(2703), nullptr);
    // This test has no fixture to clear the global table for it.
    GetMenuStyle().keys.clear();
}

// Record 1012 through its bytes.
class MenuStyleTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        LoadMainResourceLibrary();
    }
    void TearDown() override {
        GetMenuStyle().keys.clear();
        ShellTest::TearDown();
        FreeResourceLibraries();
    }
    // Returns the record's body as bytes. Saving also has to put the version into the header's
    // zero field, which goes in as 0.
    static std::vector<uint8_t> Save() {
        VirtualText text;
        SavedHeader h{0, MenuStyle::kId, 0};
        EXPECT_EQ(GetMenuStyle().Save(h, text), 1);
        EXPECT_EQ(h.zero, MenuStyle::kVersion);
        std::vector<uint8_t> out(text.Size());
        // Writing left the position at the end, so it has to go back before reading.
        text.Seek(0);
        if (!out.empty()) text.Read(out.data(), uint32_t(out.size()), MustFill::Yes);
        return out;
    }
    static void Load(const std::vector<uint8_t>& data, uint16_t version = 4) {
        VirtualText text;
        if (!data.empty()) text.Write(data.data(), uint32_t(data.size()));
        text.Seek(0);
        // The size in the header counts 8 bytes more than the body.
        SavedHeader h{uint32_t(data.size() + 8), MenuStyle::kId, version};
        EXPECT_EQ(GetMenuStyle().Load(h, text), 1);
    }
    // Builds the body without MenuStyle::Save, so the layout is checked independently: a 32-bit
    // count, then three 16-bit values for each entry. Two entries take 4 + 2 * 6 = 16 bytes.
    // Entries are neither sorted nor checked, which lets tests build records in the wrong order.
    static std::vector<uint8_t> Record(std::initializer_list<HotKeyDef> entries) {
        VirtualText text;
        WriteU32(text, uint32_t(entries.size()));
        for (const HotKeyDef& e : entries) {
            WriteU16(text, e.command);
            WriteU16(text, e.key);
            WriteU16(text, e.modifiers);
        }
        std::vector<uint8_t> out(text.Size());
        text.Seek(0);
        text.Read(out.data(), uint32_t(out.size()), MustFill::Yes);
        return out;
    }
    // Tuples can be compared with == and keep the table's order, so a test checks content and
    // sorting at once.
    static std::vector<std::tuple<int, int, int>> Keys() {
        std::vector<std::tuple<int, int, int>> out;
        for (const HotKeyDef& e : GetMenuStyle().keys) out.emplace_back(e.command, e.key, e.modifiers);
        return out;
    }
};

TEST_F(MenuStyleTest, SavingAndLoadingKeepTheTable) {
    GetMenuStyle().Assign({{2101, 'O', kHotCtrl}, {2703, VK_INSERT, kHotCtrl}, {2703, 'C', kHotCtrl}});
    const std::vector<uint8_t> data = Save();
    // The table sorts by key code, not by command: Insert (45), then 'C' (67), then 'O' (79),
    // although 2101 is the lowest command.
    EXPECT_EQ(data, Record({{2703, VK_INSERT, kHotCtrl}, {2703, 'C', kHotCtrl}, {2101, 'O', kHotCtrl}}));
    GetMenuStyle().keys.clear();
    Load(data);
    EXPECT_EQ(Save(), data);
    // An empty count empties the table.
    Load(Record({}));
    EXPECT_TRUE(GetMenuStyle().keys.empty());
}

TEST_F(MenuStyleTest, AnUnsortedRecordWithADuplicateLoadsSortedAndSingle) {
    // Four entries become three: 'A' (65) comes before F9 (120), 3000 before 3001 on the same key,
    // and the second 3001 is dropped.
    Load(Record({{3001, VK_F9, 0}, {3002, 'A', kHotCtrl}, {3001, VK_F9, 0}, {3000, VK_F9, 0}}));
    EXPECT_EQ(Keys(), (std::vector<std::tuple<int, int, int>>{
                          {3002, 'A', kHotCtrl}, {3000, VK_F9, 0}, {3001, VK_F9, 0}}));
    // The bisection now finds every entry of the key.
    GetMenuStyle().Insert({3001, VK_F9, 0});
    EXPECT_EQ(GetMenuStyle().keys.size(), 3u);
}

TEST_F(MenuStyleTest, AnOlderRecordAndResetTakeTheDefaultConfigurationsRecord) {
    // Version 3 makes the loader ignore the body, so its 3001 on F9 must not turn up below.
    Load(Record({{3001, VK_F9, 0}}), 3);
    EXPECT_STREQ(GetHotKeyText(2101), "Ctrl+O");
    EXPECT_STREQ(GetHotKeyText(2713), "F3");
    EXPECT_EQ(GetHotKeyText(3001), nullptr);
    // Every shipped shortcut has a name to show: Go back is Bkspace and
    // Alt+Left.
    for (const HotKeyDef& e : GetMenuStyle().keys)
        EXPECT_NE(GetKeyName(e.key, e.modifiers), nullptr) << e.command << " " << e.key;
    std::vector<std::string> back;
    for (const HotKeyDef& e : GetMenuStyle().keys)
        if (e.command == 2603) back.emplace_back(GetKeyName(e.key, e.modifiers));
    // Again in order of key code: Backspace is 8, Left is 37.
    EXPECT_EQ(back, (std::vector<std::string>{"Bkspace", "Alt+Left"}));
    const size_t shipped = GetMenuStyle().keys.size();
    GetMenuStyle().keys.clear();
    GetMenuStyle().SetDefaults();
    EXPECT_EQ(GetMenuStyle().keys.size(), shipped);
}

TEST_F(MenuStyleTest, ARecordShorterThanItsCountFails) {
    // Without its last two bytes the body has 14 of 16, so the second entry lacks its modifiers.
    // The header's size matches the shortened body, which leaves the count as the thing that does
    // not fit.
    std::vector<uint8_t> data = Record({{3001, VK_F9, 0}, {3002, VK_F8, 0}});
    data.pop_back();
    data.pop_back();
    VirtualText text;
    text.Write(data.data(), uint32_t(data.size()));
    text.Seek(0);
    SavedHeader h{uint32_t(data.size() + 8), MenuStyle::kId, 4};
    EXPECT_THROW(GetMenuStyle().Load(h, text), Error);
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

// The settings page over the main window, with the product's groups.
class HotKeyDlgTest : public ToolBarsTest {
protected:
    void SetUp() override {
        ToolBarsTest::SetUp();
        Open();
        // If the page is of another type the cast gives null, and the ASSERT stops the set-up
        // before it is used. TearDown allows for a null page for that reason.
        page.reset(dynamic_cast<HotKeyDlg*>(GetMenuStyle().CreatePage(main.get())));
        ASSERT_TRUE(page);
        page->Show(SW_SHOW);
        Loop();
    }
    void TearDown() override {
        if (page) page->DestroyWindow();
        page.reset();
        GetMenuStyle().keys.clear();
        ToolBarsTest::TearDown();
    }
    // One line for each command that uses the chosen key, with the ampersand of its menu text
    // kept.
    std::string InUse() {
        char text[600] = "";
        GetDlgItemTextA(page->handle, HotKeyDlg::kInUse, text, sizeof text);
        return text;
    }
    static std::string Item(ComboBox& combo, int i) {
        char text[300] = "";
        combo.GetItemText(text, sizeof text, i);
        return text;
    }
    // The item data packs the modifiers above the low 16 bits and the key code into them, so
    // Ctrl+Q is kHotCtrl << 16 | 81. A failed ASSERT leaves this helper but not the calling test.
    void ChooseKey(int key, int modifiers) {
        const int at = page->keys.Find(LPARAM(modifiers) << 16 | key);
        ASSERT_GE(at, 0);
        page->keys.SetCurSel(at);
        page->KeyChosen();
    }
    std::unique_ptr<HotKeyDlg> page;
};

TEST_F(HotKeyDlgTest, GroupsCommandsAndTheKeyList) {
    EXPECT_EQ(SendMessageA(page->groups.handle, CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(Item(page->groups, 0), "File");
    EXPECT_EQ(Item(page->commands, 0), "Open");  // ampersands removed
    EXPECT_EQ(page->ChosenCommand(), 2101);
    EXPECT_EQ(Item(page->keys, 0), " ");
    EXPECT_EQ(Item(page->keys, 1), "Ctrl+A");
    EXPECT_GE(page->keys.Find(LPARAM(kHotAlt) << 16 | VK_RETURN), 0);
    // The blank first item means no key, so there is nothing to assign yet.
    EXPECT_FALSE(IsWindowEnabled(page->assign.handle));
    // Every command of every group shows its text (rows without one could
    // not be told apart); Back is among the search commands.
    std::string back;
    for (int g = 0; g < 7; ++g) {
        // The commands are read straight after the group is selected, so the selection itself has
        // to refill their list.
        page->groups.SetCurSel(g);
        const int n = int(SendMessageA(page->commands.handle, CB_GETCOUNT, 0, 0));
        EXPECT_GT(n, 0) << g;
        for (int i = 0; i < n; ++i) {
            EXPECT_NE(Item(page->commands, i), "") << "group " << g << " command " << page->commands.GetItemData(i);
            if (page->commands.GetItemData(i) == 2603) back = Item(page->groups, g) + ": " + Item(page->commands, i);
        }
    }
    EXPECT_EQ(back, "Search: Go back");
}

TEST_F(HotKeyDlgTest, AssignUnassignAndTheCommandsUsingAKey) {
    // The menu is built before any change, so the checks below show that an existing menu follows
    // the table.
    MenuCfg menu(1);
    menu.GetHandle();
    // Ctrl+Q already belongs to 2107, while the page has 2101 chosen. Assigning it adds a second
    // command to the key and takes nothing from the first.
    GetMenuStyle().Assign({{2107, 'Q', kHotCtrl}});
    ChooseKey('Q', kHotCtrl);
    EXPECT_TRUE(IsWindowEnabled(page->assign.handle));
    EXPECT_EQ(InUse(), "&New\n");
    // The button itself, by the keyboard: its click reaches the page, and
    // the focus goes on to the key list as the button goes off.
    ::SetFocus(page->assign.handle);
    headless::PressKey(VK_SPACE);
    Loop();
    EXPECT_EQ(GetFocus(), page->keys.handle);
    ChooseKey('Q', kHotCtrl);
    // The same pair was assigned by the button above. The table stays at two entries, 2101 and
    // 2107, and the grid at one row for the chosen command.
    page->OnCommand(HotKeyDlg::kAssign);  // once only
    EXPECT_EQ(GetMenuStyle().keys.size(), 2u);
    EXPECT_EQ(page->grid.rowCount, 1);
    EXPECT_STREQ(page->grid.keys.Text(0), "Ctrl+Q");
    EXPECT_EQ(page->ChosenKey(), 0);  // back to " "
    ChooseKey('Q', kHotCtrl);
    // Both share the key, so the lower id, 2101, is listed first.
    EXPECT_EQ(InUse(), "&Open\n&New\n");
    char text[64] = "";
    GetMenuStringA(GetSubMenu(menu.handle, 0), 2101, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Open\tCtrl+Q");
    SendMessageA(page->unassign.handle, BM_CLICK, 0, 0);
    Loop();
    EXPECT_EQ(page->grid.rowCount, 0);
    EXPECT_FALSE(IsWindowEnabled(page->unassign.handle));
    // Unassigning removes the entry of the chosen command; 2107 keeps Ctrl+Q.
    EXPECT_EQ(GetMenuStyle().keys.size(), 1u);
    GetMenuStringA(GetSubMenu(menu.handle, 0), 2101, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Open");
}

TEST_F(HotKeyDlgTest, KeysTypedOnThePageChooseTheirItem) {
    ::SetFocus(page->commands.handle);
    Loop();
    // The focus is on the command combo, yet Ctrl+Q has to select its item in the key list.
    headless::KeyDown(VK_CONTROL);
    headless::PressKey('Q');
    headless::KeyUp(VK_CONTROL);
    Loop();
    EXPECT_EQ(page->ChosenKey(), LPARAM(kHotCtrl) << 16 | 'Q');
    EXPECT_EQ(page->ChosenCommand(), 2101);  // the command combo kept its item
    page->keys.SetCurSel(0);
    // Alt+Enter is in the key list, but typing it must not choose it: the blank item set just
    // before stays selected.
    headless::KeyDown(VK_MENU);
    headless::PressKey(VK_RETURN);
    headless::KeyUp(VK_MENU);
    Loop();
    EXPECT_EQ(page->ChosenKey(), 0);
}

}  // namespace
}  // namespace shell_test
