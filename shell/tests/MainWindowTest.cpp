// The main window and its MDI client: the tile layouts, the close loops
// (refusals and a window that stays open), the Window menu's list, the
// minute counter, help mode, the single-instance answer and closing.
#include <memory>
#include <vector>

#include "ShellFixture.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "gui/MenuCfg.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "shell/Mdi.h"
#include "shell/Splash.h"

namespace shell_test {
namespace {

// The position is converted to the parent's client coordinates, and right and bottom hold a size,
// not edges. A child covering x 300 to 600 gives left 300 and right 300, so the result must not go
// to functions that expect an ordinary RECT.
RECT WindowIn(HWND parent, HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ScreenToClient(parent, &p);
    return RECT{p.x, p.y, r.right - r.left, r.bottom - r.top};  // x, y, width, height
}

TEST(TileLayouts, CoverTheGridOnceForOneToEight) {
    for (int n = 1; n <= 8; ++n) {
        const TileLayout* layout = TileLayoutFor(n);
        ASSERT_NE(layout, nullptr) << n;
        // One counter per grid square, row by row. A gap leaves a 0 and an overlap gives 2 or
        // more, so requiring 1 everywhere catches both.
        std::vector<int> covered(static_cast<size_t>(layout->columns * layout->rows), 0);
        for (int i = 0; i < n; ++i) {
            const TileCell& c = layout->cells[i];
            for (int y = c.y; y < c.y + c.h; ++y)
                for (int x = c.x; x < c.x + c.w; ++x) ++covered[static_cast<size_t>(y * layout->columns + x)];
        }
        for (int count : covered) EXPECT_EQ(count, 1) << n;
    }
    EXPECT_EQ(TileLayoutFor(0), nullptr);
    EXPECT_EQ(TileLayoutFor(9), nullptr);
}

// Each test works on one real main window and the child windows it adds. Open() is separate from
// the fixture's construction because some tests must set frameMenu before the window is shown.
// Results are read from the live windows and the messages the frame got, not from the list of
// Child objects.
class MainWindowTest : public ShellTest {
protected:
    void Open() {
        main.Show(SW_SHOWNORMAL);
        Pump();
    }
    // The vector holds pointers, so the returned reference stays valid when later children make
    // the vector grow.
    Child& Add(const char* title) {
        children.push_back(std::make_unique<Child>(main, title));
        children.back()->Show(SW_SHOWNORMAL);
        Pump();
        return *children.back();
    }
    // Counts the windows under the MDI client. The children vector would not do, as it keeps its
    // Child objects after their windows have closed.
    int ChildCount() {
        int n = 0;
        for (HWND h = GetWindow(main.client.handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) ++n;
        return n;
    }
    // The message may still wait in the queue or may already have been delivered, so both places
    // are searched. Queued ones are removed, but delivered ones stay recorded, which is why tests
    // call ClearReceived() before the action they check.
    bool FrameTold(WPARAM command) {
        MSG msg;
        bool told = false;
        while (PeekMessageA(&msg, main.handle, WM_USER, WM_USER, PM_REMOVE)) told |= msg.wParam == command;
        for (const MSG& m : headless::Received(main.handle)) told |= m.message == WM_USER && m.wParam == command;
        return told;
    }
    MainWindow main{nullptr};
    // Declared after main, so the children are destroyed first, while the main window still
    // exists.
    std::vector<std::unique_ptr<Child>> children;
};

TEST_F(MainWindowTest, TileThreeAndTheMinimumTrackingSize) {
    Open();
    Child& a = Add("a");
    Child& b = Add("b");
    Child& c = Add("c");
    c.minWidth = 700;
    // With 600 by 300 the expected cells are easy to follow: a and b share the width at 300 each
    // and take 200 of the height, and c gets the full width in the remaining 100.
    MoveWindow(main.client.handle, 0, 0, 600, 300, TRUE);
    TileWindows(main.client.handle, {a.handle, b.handle, c.handle});
    RECT ra = WindowIn(main.client.handle, a.handle), rb = WindowIn(main.client.handle, b.handle),
         rc = WindowIn(main.client.handle, c.handle);
    EXPECT_EQ((std::vector<long>{ra.left, ra.top, ra.right, ra.bottom}), (std::vector<long>{0, 0, 300, 200}));
    EXPECT_EQ((std::vector<long>{rb.left, rb.top, rb.right, rb.bottom}), (std::vector<long>{300, 0, 300, 200}));
    // Its cell is 600 wide; its minimum wins, at the cell's place.
    EXPECT_EQ((std::vector<long>{rc.left, rc.top, rc.bottom}), (std::vector<long>{0, 200, 100}));
    EXPECT_GE(rc.right, 600);

    // Nine windows are left as they are.
    std::vector<HWND> nine(9, a.handle);
    // There is no layout for nine windows. The window is first moved to a place no tiling would
    // give it, so any change would show; repeating one handle nine times is enough for the count.
    MoveWindow(a.handle, 5, 5, 250, 150, TRUE);
    TileWindows(main.client.handle, nine);
    RECT still = WindowIn(main.client.handle, a.handle);
    EXPECT_EQ(still.left, 5);
    EXPECT_EQ(still.right, 250);
}

TEST_F(MainWindowTest, OriginalStateClosesAllUnlessOneRefuses) {
    Open();
    Add("a");
    Child& b = Add("b");
    Add("c");
    b.mayClose = 0;
    headless::ClearReceived();
    EXPECT_EQ(CloseAllWindows(main, 2403), 0);
    // All three windows remain although only b refuses: everyone is asked before the first window
    // is closed.
    EXPECT_EQ(ChildCount(), 3);
    EXPECT_FALSE(FrameTold(2403));
    b.mayClose = 1;
    EXPECT_EQ(CloseAllWindows(main, 2403), 1);
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_TRUE(FrameTold(2403));
    // The closing flag must be back at 0 after the call, whether or not the windows were closed.
    EXPECT_EQ(ClosingAll(), 0);
}

TEST_F(MainWindowTest, AWindowThatStaysOpenEndsTheCloseLoop) {
    Open();
    Add("a");
    Add("b");
    // The window on top of the Z order, which the loop takes first.
    Child& b = *static_cast<Child*>(Window::FromHandle(GetWindow(main.client.handle, GW_CHILD)));
    // Unlike a refusal, this window agrees to close but is still there afterwards. A loop that
    // simply takes the first child until none is left would never end.
    b.stayOpen = true;
    headless::ClearReceived();
    EXPECT_EQ(CloseAllWindows(main, 2403), 0);  // ends instead of asking for ever
    EXPECT_EQ(ChildCount(), 2);
    EXPECT_FALSE(FrameTold(2403));
    EXPECT_EQ(ClosingAll(), 0);
    // The plain close loop has the same stop: the first child does not go away, so the window
    // below it is not closed either.
    CloseFirstChildren(main.client.handle);
    EXPECT_EQ(ChildCount(), 2);
    b.stayOpen = false;
}

TEST_F(MainWindowTest, ClosingTheMaximisedWindowLeavesTheNextMaximised) {
    Open();
    Add("a");
    Child& b = Add("b");
    SendMessageA(main.client.handle, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b.handle), 0);
    Pump();
    ASSERT_TRUE(IsZoomed(b.handle));
    SendMessageA(b.handle, WM_CLOSE, 0, 0);
    Pump();
    // After the close the first child is the window now on top, and it must have taken over the
    // maximised state.
    HWND next = GetWindow(main.client.handle, GW_CHILD);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(IsZoomed(next));
}

TEST_F(MainWindowTest, LanguageChangeKeepsTheMaximisedChildUnderANewMenuBar) {
    // The menu is built from a template in the resource library, so the library has to be loaded
    // before MenuCfg is constructed.
    LoadMainResourceLibrary();  // menu template 1
    main.frameMenu = new MenuCfg(1);
    Open();
    Child& a = Add("a");
    SendMessageA(main.client.handle, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a.handle), 0);
    Pump();
    HMENU before = GetMenu(main.handle);
    // The style change replaces the menu bar while the child is maximised. The handle taken before
    // shows that the bar is really a new one, and the title must still name the child in brackets.
    main.OnStyleChanged(1000, 0);
    Pump();
    EXPECT_TRUE(IsZoomed(a.handle));
    EXPECT_NE(GetMenu(main.handle), nullptr);
    EXPECT_NE(GetMenu(main.handle), before);
    char title[64];
    GetWindowTextA(main.handle, title, sizeof title);
    EXPECT_STREQ(title, "Tavrix - [a]");
    // The test owns the menu object. It is detached from the window and deleted, and the pointer
    // is cleared because main lives on until the fixture is destroyed.
    SetMenu(main.handle, nullptr);
    delete main.frameMenu;
    main.frameMenu = nullptr;
}

TEST_F(MainWindowTest, WindowMenuListsNineWithTheFocusChecked) {
    Open();
    // One window more than the list can show. The newest is named differently to prove that the
    // list starts with the top window and not with the oldest.
    for (int i = 0; i < 10; ++i) Add(i == 9 ? "the newest" : "window");
    ::SetFocus(children.back()->handle);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 2401, "&Cascade");
    WindowMenuList(main.client.handle, menu);
    // One item of the menu's own plus nine windows. Item 10100 + i carries the digit i + 1, so
    // 10108 is the ninth and last.
    ASSERT_EQ(GetMenuItemCount(menu), 10);
    char text[100];
    GetMenuStringA(menu, 10100, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1 the newest");
    GetMenuStringA(menu, 10108, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&9 window");
    EXPECT_TRUE(GetMenuState(menu, 10100, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, 10101, MF_BYCOMMAND) & MF_CHECKED);
    WindowMenuList(main.client.handle, menu);  // rebuilt, not added twice
    EXPECT_EQ(GetMenuItemCount(menu), 10);
    DestroyMenu(menu);
}

TEST_F(MainWindowTest, MinuteCounterPostsAutoSave) {
    Open();
    // The styles are global, so the user settings are kept here and put back at the end of the
    // test.
    const uint16_t keptOn = sysStyles.autosaveOn, keptMinutes = sysStyles.autosaveMinutes;
    // Counts the auto-save commands waiting for the main window and takes them out of the queue,
    // so each case starts from zero.
    auto posted = [this] {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, main.handle, WM_COMMAND, WM_COMMAND, PM_REMOVE)) n += msg.wParam == 2111;
        return n;
    };
    struct Case {
        uint16_t on, minutes;
        uint32_t start;
        int ticks;
        int expected;
    } cases[] = {
        {1, 5, 1000, 4, 0}, {1, 5, 1000, 5, 1}, {1, 5, 1000, 15, 3},
        {1, 5, 0xFFFF0000u, 10, 2},  // the tick count wraps on the way
        {1, 0, 1000, 20, 0},          {0, 5, 1000, 20, 0},
    };
    for (const Case& c : cases) {
        sysStyles.autosaveOn = c.on;
        sysStyles.autosaveMinutes = c.minutes;
        MinuteCounter counter(&main, c.start);
        uint32_t now = c.start;
        // Half a minute must neither count nor move the starting point: the first full tick comes
        // 60001 ms after the start, not after this call.
        counter.Tick(now + 30000);  // not yet a minute
        for (int i = 0; i < c.ticks; ++i) counter.Tick(now += 60001);
        EXPECT_EQ(posted(), c.expected) << c.start << " " << c.ticks;
    }
    sysStyles.autosaveOn = keptOn;
    sysStyles.autosaveMinutes = keptMinutes;
}

TEST_F(MainWindowTest, HelpModeToggledAndEndedByARightClick) {
    Open();
    main.OnCommand(2504);
    EXPECT_TRUE(HelpMode());
    int state = 0;
    main.CommandState(2504, &state);
    EXPECT_EQ(state, 3);
    // A right click ends help mode, and so does giving command 2504 a second time, as the lines
    // below check.
    SendMessageA(main.handle, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(HelpMode());
    main.OnCommand(2504);
    main.OnCommand(2504);
    EXPECT_FALSE(HelpMode());
}

TEST_F(MainWindowTest, HelpModeClickShowsHelpExceptOnTheMenuBar) {
    // Stands in for the shell services and notes the window help was asked for; a null handle
    // means it was not asked.
    struct Recorder : ShellServices {
        void ContextHelp(HWND hwnd, POINT) override { asked = hwnd; }
        HWND asked = nullptr;
    } recorder;
    LoadMainResourceLibrary();
    main.frameMenu = new MenuCfg(1);
    Open();
    Child& a = Add("a");
    MoveWindow(a.handle, 0, 0, 300, 200, TRUE);
    SetShellServices(&recorder);
    // The menu bar: help mode stays on so that a command can be chosen.
    SetHelpMode(true);
    RECT frame;
    GetWindowRect(main.handle, &frame);
    POINT onMenu{frame.left + 200, frame.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) + 4};
    // The point is worked out from the caption and frame sizes, so it is first confirmed to lie on
    // the menu bar. Otherwise the test could pass over some other part of the window.
    ASSERT_EQ(SendMessageA(main.handle, WM_NCHITTEST, 0, MAKELPARAM(onMenu.x, onMenu.y)), HTMENU);
    EXPECT_EQ(main.HelpModeClick(onMenu), 0);
    EXPECT_TRUE(HelpMode());
    EXPECT_EQ(recorder.asked, nullptr);
    // A document window: its help, and help mode ends.
    POINT inChild = headless::ScreenPoint(a.handle, 50, 50);
    EXPECT_EQ(main.HelpModeClick(inChild), 1);
    EXPECT_FALSE(HelpMode());
    EXPECT_NE(recorder.asked, nullptr);
    // The recorder is a local object, so it is unregistered before it goes out of scope, and
    // InitShell() then sets up the shell again.
    SetShellServices(nullptr);
    InitShell();
    SetMenu(main.handle, nullptr);
    delete main.frameMenu;
    main.frameMenu = nullptr;
}

// The return value 1 says that the frame answers for the command, and the state says whether it is
// available. Command 2406 changes from 0 to 1 as soon as a child window exists.
TEST_F(MainWindowTest, CommandStatesWithoutRegistrations) {
    Open();
    struct Case {
        int command, state;
    } cases[] = {{2106, 1}, {2303, 1}, {2304, 1}, {2403, 1}, {2503, 1}, {2101, 0}, {2107, 0}, {2110, 0},
                 {2210, 0}, {2301, 0}, {2501, 1}, {2613, 0}, {2401, 0}, {2406, 0}};
    for (const Case& c : cases) {
        int state = 0;
        EXPECT_EQ(main.CommandState(c.command, &state), 1) << c.command;
        EXPECT_EQ(state, c.state) << c.command;
    }
    Add("a");
    int state = 0;
    main.CommandState(2406, &state);
    EXPECT_EQ(state, 1);
}

TEST_F(MainWindowTest, ClosingWritesTheConfigurationEvenWhenAChildRefuses) {
    // Points the home folder at the test's own folder, so that the configuration is written there
    // and can be looked for.
    HomeFolder().SetFolder(folder.SystemPath("").c_str());
    Open();
    Child& a = Add("a");
    a.mayClose = 0;
    const std::string config = UserConfigFileName('G');
    SendMessageA(main.handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(folder.Exists(config));
    EXPECT_TRUE(IsWindow(main.handle));  // the refusal keeps the frame open

    // Nothing happens while a modal dialog runs.
    std::filesystem::remove(folder.HostPath(config));
    Window dialog(nullptr, "modal", 0);
    SetModalDialog(&dialog);
    EXPECT_EQ(SendMessageA(main.handle, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(folder.Exists(config));
    // The global pointer is cleared before the local dialog object goes out of scope.
    SetModalDialog(nullptr);
    a.mayClose = 1;
}

TEST_F(MainWindowTest, AnswersTheSignatureOfThisCopy) {
    Open();
    // The signature is 32 bits wide, so the wider message result is cut to that before comparing.
    EXPECT_EQ(static_cast<uint32_t>(SendMessageA(main.handle, MainWindow::kSignatureRequest, 0, 0)),
              InstanceSignature(nullptr));
    // For WM_USER, 0 means the frame knew the request and 1 that it did not.
    EXPECT_EQ(SendMessageA(main.handle, WM_USER, 2211, 0), 0);
    EXPECT_EQ(SendMessageA(main.handle, WM_USER, 9999, 0), 1);
}

TEST_F(MainWindowTest, TheFindListsRowsGoToTheHistoryOpenerWithShift) {
    // Static, so the lambda can reach it without a capture. It outlives the test and is therefore
    // cleared at the start.
    static std::vector<std::vector<int>> calls;
    calls.clear();
    ShellCommands& commands = GetShellCommands();
    auto kept = commands.openHistorySearch;
    commands.openHistorySearch = [](int button, int n, int newWindow) { calls.push_back({button, n, newWindow}); };
    Open();
    EXPECT_EQ(SendMessageA(main.handle, WM_USER, 2211, 1), 0);
    headless::KeyDown(VK_SHIFT);
    Pump();  // the key state follows the messages taken
    EXPECT_EQ(SendMessageA(main.handle, WM_USER, 2221, 3), 0);
    headless::KeyUp(VK_SHIFT);
    Pump();
    commands.openHistorySearch = kept;
    // The rows' command is one above its button: 2211 arrives as button 2210 and 2221 as 2220. The
    // row number is passed on unchanged, and the last value is 1 only for the call made with Shift
    // down.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{2210, 1, 0}, {2220, 3, 1}}));
}
}  // namespace
}  // namespace shell_test
