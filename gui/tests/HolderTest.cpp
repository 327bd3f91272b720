// Tabbed dialogs and the wizard on the headless backend, with the
// fixed-metric test font: rows of tabs, a click on a back row, mnemonics,
// pages made only when shown, the remembered tab, and the wizard's buttons.
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/Holder.h"
#include "platform/input.h"

namespace gui_test {
namespace {

class Page : public ChildDialog {
public:
    Page(Window* owner, int index, int* made) : ChildDialog(owner, 671, 1000 + index) { ++*made; }
};

// "&General" ... and three Cyrillic names: "&Журнал", "&Печать", "&Вид".
const std::vector<std::string> kNames = {"&General", "&Fonts",         "&Toolbars",      "&Hot keys",  "So&rt",
                                         "Spe&lling", "&\xC6\xF3\xF0\xED\xE0\xEB", "&\xCF\xE5\xF7\xE0\xF2\xFC",
                                         "&\xC2\xE8\xE4"};

class Tabbed : public HolderDlg {
public:
    explicit Tabbed(std::vector<std::string> names_, HolderDlgState* state = nullptr)
        : HolderDlg(670, state), names(std::move(names_)) {}
    int Count() override { return static_cast<int>(names.size()); }
    ChildObject* CreateItem(int index) override { return new Page(this, index, &made); }
    const char* ItemName(int index) override { return names[index].c_str(); }
    Window* PageWindow(int i) {
        ChildObject* p = Get(i, 1);
        return p ? p->GetWindow() : nullptr;
    }
    std::vector<std::string> names;
    int made = 0;
};

class HolderTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::gdi::SetTestFont(true);
    }
    // A click on the middle of the tab at row r (0 front), column c.
    static void ClickTab(HolderCtrl& tabs, int r, int c) {
        const RECT t = tabs.TabRect(r, c);
        const POINT p = headless::ScreenPoint(tabs.handle, (t.left + t.right) / 2, (t.top + t.bottom) / 2);
        headless::Click(headless::Button::Left, p.x, p.y);
        Loop();
    }
    static void AltChar(unsigned char ch) {
        headless::KeyDown(VK_MENU);
        headless::TypeChar(ch);
        headless::KeyUp(VK_MENU);
        Loop();
    }
};

TEST_F(HolderTest, NinePagesStackThreeRowsAndABackRowComesToTheFront) {
    Tabbed dialog(kNames);
    dialog.Show(SW_SHOW);
    Loop();
    HolderCtrl& tabs = dialog.tabs;
    ASSERT_EQ(tabs.perRow, 4);
    EXPECT_EQ(tabs.rows, 3);
    // The dialog made room for the strip and for the cards behind.
    RECT client;
    GetClientRect(dialog.handle, &client);
    EXPECT_GE(client.right, dialog.clientWidth + 2 * HolderCtrl::kRowShift);
    EXPECT_GE(client.bottom, dialog.clientHeight + 3 * tabs.tabHeight);
    RECT page = dialog.PageRect();
    RECT strip;
    GetWindowRect(tabs.handle, &strip);
    POINT stripBottom{0, strip.bottom};
    ScreenToClient(dialog.handle, &stripBottom);
    EXPECT_GE(page.top, stripBottom.y);

    // Every tab answers its own place; the front row starts at the first visible.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < (r == 2 ? 1 : 4); ++c) {
            const RECT t = tabs.TabRect(r, c);
            EXPECT_EQ(tabs.HitTest((t.left + t.right) / 2, (t.top + t.bottom) / 2), r * 4 + c) << r << "," << c;
        }
    EXPECT_EQ(tabs.HitTest(2, 2), -1);  // left of the shifted back row

    // The lone tab of the back row: it becomes the first visible and its row the front.
    ClickTab(tabs, 2, 0);
    EXPECT_EQ(dialog.currentIndex, 8);
    EXPECT_EQ(dialog.firstVisible, 8);
    EXPECT_EQ(tabs.HitTest(tabs.TabRect(0, 0).left + 4, tabs.TabRect(0, 0).top + 4), 8);
    ASSERT_NE(dialog.PageWindow(8), nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog.PageWindow(8)->handle));
    EXPECT_FALSE(IsWindowVisible(dialog.PageWindow(0)->handle));
    // A tab of the front row changes only the current tab.
    ClickTab(tabs, 0, 2);
    EXPECT_EQ(dialog.currentIndex, 1);  // 8, 0, 1: wrapped at the count
    EXPECT_EQ(dialog.firstVisible, 8);
    // A middle-row tab moves its row to the front too.
    ClickTab(tabs, 1, 1);
    EXPECT_EQ(dialog.currentIndex, 4);
    EXPECT_EQ(dialog.firstVisible, 4);
    dialog.DestroyWindow();
}

TEST_F(HolderTest, AltWithTheMnemonicPicksThePageFromAnywhere) {
    Tabbed dialog(kNames);
    dialog.Show(SW_SHOW);
    Loop();
    dialog.tabs.Select(5);
    // From inside the page's field.
    Window* page = dialog.PageWindow(5);
    ASSERT_NE(page, nullptr);
    ::SetFocus(GetDlgItem(page->handle, 312));
    AltChar('g');
    EXPECT_EQ(dialog.currentIndex, 0);
    AltChar('r');  // So&rt
    EXPECT_EQ(dialog.currentIndex, 4);
    headless::SetKeyboardLayout(headless::Layout::Russian);
    AltChar(0xEF);  // 'п' finds "&Печать"
    EXPECT_EQ(dialog.currentIndex, 7);
    AltChar(0xE6);  // 'ж' finds "&Журнал"
    EXPECT_EQ(dialog.currentIndex, 6);
    headless::SetKeyboardLayout(headless::Layout::Latin);
    dialog.DestroyWindow();
}

TEST_F(HolderTest, PagesAreMadeWhenShownAndAStyleChangeKeepsOnlyTheCurrent) {
    Tabbed dialog(kNames);
    dialog.Show(SW_SHOW);
    Loop();
    EXPECT_EQ(dialog.made, 1);
    dialog.tabs.Select(3);
    dialog.tabs.Select(7);
    EXPECT_EQ(dialog.made, 3);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dialog.Get(i, 1) != nullptr, i == 0 || i == 3 || i == 7) << i;

    dialog.OnStyleChanged(1000, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dialog.Get(i, 1) != nullptr, i == 7) << i;
    EXPECT_TRUE(IsWindowVisible(dialog.PageWindow(7)->handle));
    dialog.tabs.Select(3);  // made again
    EXPECT_EQ(dialog.made, 4);
    EXPECT_TRUE(IsWindowVisible(dialog.PageWindow(3)->handle));
    dialog.DestroyWindow();
}

TEST_F(HolderTest, ARememberedTabBeyondThePagesFallsBackToTheFirst) {
    HolderDlgState state(7777);
    state.currentTab = 12;
    state.firstVisible = 10;
    Tabbed dialog({"&One", "&Two", "T&hree"}, &state);
    dialog.Show(SW_SHOW);
    Loop();
    EXPECT_EQ(state.currentTab, 0);
    EXPECT_EQ(state.firstVisible, 0);
    EXPECT_EQ(dialog.tabs.rows, 1);
    ASSERT_NE(dialog.PageWindow(0), nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog.PageWindow(0)->handle));
    // The choice lands in the record.
    dialog.tabs.Select(2);
    EXPECT_EQ(state.currentTab, 2);
    dialog.DestroyWindow();
}

class Wizard : public WizardDlg {
public:
    Wizard() : WizardDlg(672) {}
    int Count() override { return 3; }
    ChildObject* CreateItem(int index) override { return new Page(this, index, &made); }
    const char* ItemName(int) override { return ""; }
    int made = 0;
};

TEST_F(HolderTest, WizardReadsNextUntilTheLastPageWhereEscFinishes) {
    Wizard wizard;
    wizard.Show(SW_SHOW);
    Loop();
    HWND ok = GetDlgItem(wizard.handle, IDOK), cancel = GetDlgItem(wizard.handle, IDCANCEL);
    HWND back = GetDlgItem(wizard.handle, WizardDlg::kBackButton);
    struct Step {
        const char* ok;
        bool cancelShown, backShown;
    } const steps[] = {{"Next >>", true, false}, {"Next >>", true, true}, {"OK", false, true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wizard.currentPage, i);
        EXPECT_EQ(TextOf(ok), steps[i].ok);
        EXPECT_EQ(IsWindowVisible(cancel) != 0, steps[i].cancelShown);
        EXPECT_EQ(IsWindowVisible(back) != 0, steps[i].backShown);
        if (i < 2) SendMessageA(wizard.handle, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(ok));
        Loop();
    }
    EXPECT_EQ(wizard.made, 3);
    // Back and forth keeps the pages.
    SendMessageA(wizard.handle, WM_COMMAND, WizardDlg::kBackButton, reinterpret_cast<LPARAM>(back));
    EXPECT_EQ(wizard.currentPage, 2);  // Back is not taken on the last page
    EXPECT_EQ(wizard.finished, 0);
    headless::TypeChar(27);
    Loop();
    EXPECT_EQ(wizard.finished, 1);
    EXPECT_EQ(wizard.handle, nullptr);
}

TEST_F(HolderTest, WizardBackReturnsAndEscBeforeTheEndCancels) {
    Wizard wizard;
    wizard.Show(SW_SHOW);
    Loop();
    SendMessageA(wizard.handle, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(wizard.currentPage, 1);
    SendMessageA(wizard.handle, WM_COMMAND, WizardDlg::kBackButton, 0);
    EXPECT_EQ(wizard.currentPage, 0);
    EXPECT_EQ(TextOf(GetDlgItem(wizard.handle, IDOK)), "Next >>");
    EXPECT_THROW(wizard.OnCommand(IDCANCEL), ErrCancel);
    EXPECT_EQ(wizard.finished, 0);
    wizard.DestroyWindow();
}

TEST_F(HolderTest, TabLeavesThePageAfterTheHookAndShiftTabComesBackIn) {
    Tabbed dialog({"&One", "&Two"});
    dialog.Show(SW_SHOW);
    Loop();
    Window* page = dialog.PageWindow(0);
    ASSERT_NE(page, nullptr);
    HWND ok = GetDlgItem(dialog.handle, IDOK);
    HWND last = GetDlgItem(page->handle, 313);
    ::SetFocus(last);
    headless::PressKey(VK_TAB);
    Loop();
    EXPECT_EQ(GetFocus(), ok);
    PressWithShift(VK_TAB);
    Loop();
    EXPECT_EQ(GetFocus(), last);
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace gui_test
