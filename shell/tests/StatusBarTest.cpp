// The status bar: the message line's precedence, the hints of window parts,
// the gauge's cells and repaints, the state labels, the height when the
// frame is maximised, and what happens without a main window.
#include "ShellFixture.h"
#include "gui/Edit.h"
#include "gui/MessageLoop.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

namespace shell_test {
namespace {

class StatusBarTest : public ShellTest {
protected:
    void Open(int show = SW_SHOWNORMAL) {
        main.Show(show);
        Pump();
        ASSERT_NE(MainStatusBar(), nullptr);
    }
    MainWindow main{nullptr};
};

TEST(StatusBarParts, HintsOfWindowParts) {
    struct Case {
        int hit, hint;
    } cases[] = {{HTCLIENT, kAskClient}, {HTSYSMENU, 62208}, {HTGROWBOX, 61728}, {HTMINBUTTON, 61472},
                 {HTMAXBUTTON, 61488},   {HTCLOSE, 61536},   {HTHELP, 62211},    {HTTRANSPARENT, kAskParent},
                 {HTCAPTION, 0},         {HTNOWHERE, 0}};
    for (const Case& c : cases) EXPECT_EQ(HintOfHitCode(c.hit), c.hint) << c.hit;
}

TEST(StatusBarParts, GaugeCellsNeverDivideByZero) {
    EXPECT_EQ(GaugeCells::CellsFor(238, 18), 20);
    for (int h : {8, 7, 6, 5, 0, -3}) EXPECT_EQ(GaugeCells::CellsFor(200, h), 0) << h;
    GaugeCells empty;
    empty.cells = 20;
    empty.total = 0;
    EXPECT_FALSE(empty.Step(50));  // a total of 0 stays empty
    EXPECT_EQ(empty.filled, 0);
    GaugeCells large;
    large.cells = 20;
    large.total = 0xFFFFFFFFu;  // halved together until below 0x8000
    large.Step(0x7FFFFFFFu);
    EXPECT_EQ(large.filled, 10);
    large.Step(0xFFFFFFFFu);
    EXPECT_EQ(large.filled, 20);
}

TEST_F(StatusBarTest, WithoutMainWindowNothingHappens) {
    EXPECT_EQ(MainStatusBar(), nullptr);
    EXPECT_EQ(IsStatusProgressActive(), -1);
    EXPECT_EQ(GetStatusProgress(), -1);
    BeginStatusBarProgress("Copying", "100%", 10);
    StepStatusBarProgress("5%", 5);
    SetStatusText("text", 1, 1);
    ShowMenuHint(2106);
    EndStatusBarProgress();
    EXPECT_EQ(GetStatusProgress(), -1);
}

TEST_F(StatusBarTest, MessageLineHidesHintsUntilCleared) {
    Open();
    StatusBar& bar = *MainStatusBar();
    ShowMenuHint(2106);  // a command's hint is its own string, not id + 1000
    const std::string hint = LoadResString(2106), menuText = LoadResString(3106);
    EXPECT_EQ(bar.MessageLine(), hint);
    EXPECT_NE(hint, menuText);
    SetStatusText("Saving", 1, 1);
    ShowMenuHint(2101);
    EXPECT_EQ(bar.MessageLine(), "Saving");
    SetStatusText(nullptr, 1, 1);
    EXPECT_EQ(bar.MessageLine(), LoadResString(2101));
    ShowMenuHint(reinterpret_cast<intptr_t>("own prompt"));
    EXPECT_EQ(bar.MessageLine(), "own prompt");
}

// The hint follows the pointer: over the frame's client a part's hint
// goes, and over no window of the program (its window minimised away from
// under the pointer) no hint stays either.
TEST_F(StatusBarTest, TheHintOfAPartLeftBehindGoesWithThePointer) {
    Open();
    MoveWindow(main.handle, 0, 0, 400, 300, TRUE);
    Pump();
    StatusBar& bar = *MainStatusBar();
    SetAppActive(1);  // as WM_ACTIVATEAPP makes it
    const POINT places[] = {{200, 150}, {700, 500}};
    for (const POINT& p : places) {
        ShowMenuHint(61472);
        ASSERT_EQ(bar.hintId, 61472);
        SetCursorPos(p.x, p.y);
        bar.Step();
        EXPECT_EQ(bar.hintId, 0) << p.x;
    }
    SetAppActive(0);
}

TEST_F(StatusBarTest, GaugeRepaintsOnlyWhenCellsChange) {
    Open();
    StatusBar& bar = *MainStatusBar();
    EXPECT_EQ(IsStatusProgressActive(), 0);
    BeginStatusBarProgress("Indexing", "100%", 100000);
    EXPECT_EQ(IsStatusProgressActive(), 1);
    EXPECT_EQ(bar.MessageLine(), "Indexing");
    EXPECT_GT(bar.gauge.cells, 0);
    bar.gauge.cells = 20;
    for (uint32_t done = 0; done <= 100000; ++done) StepStatusBarProgress(nullptr, done);
    EXPECT_EQ(bar.gaugePaints, 20);
    EXPECT_EQ(bar.gauge.filled, 20);
    EXPECT_EQ(QueryStatusProgress(), 100000);
    StepStatusBarProgress("50%", 200000);  // beyond the total: full, not more
    EXPECT_EQ(bar.gauge.filled, 20);
    EXPECT_EQ(bar.progressText, "50%");
    EndStatusBarProgress();
    EXPECT_EQ(IsStatusProgressActive(), 0);
    EXPECT_EQ(bar.MessageLine(), "");
}

TEST_F(StatusBarTest, StateLabelsFollowTheFlagsAndClicks) {
    Open();
    StatusBar& bar = *MainStatusBar();
    StateShowFlags& flags = StateShow();
    const int keptInsert = InsertMode, keptFocus = EditFocus;
    InsertMode = 1;
    EditFocus = 0;
    flags = StateShowFlags{};
    bar.Step();
    EXPECT_EQ(bar.InsertLabel(), "");
    EXPECT_EQ(bar.ViewLabel(), "");
    EditFocus = 1;
    flags.viewFocused = 1;
    bar.Step();
    EXPECT_EQ(bar.InsertLabel(), "Insert");
    EXPECT_EQ(bar.ViewLabel(), "View");

    // A click on Insert/Replace toggles it; one on View/Edit asks for 2715.
    const RECT& insert = bar.stateRect[0];
    bar.OnMouse(WM_LBUTTONDOWN, 0, (insert.left + insert.right) / 2, (insert.top + insert.bottom) / 2);
    EXPECT_EQ(InsertMode, 0);
    EXPECT_EQ(bar.InsertLabel(), "Replace");
    bar.OnMouse(WM_LBUTTONDOWN, 0, (insert.left + insert.right) / 2, (insert.top + insert.bottom) / 2);
    EXPECT_EQ(bar.InsertLabel(), "Insert");
    const RECT& view = bar.stateRect[1];
    bar.OnMouse(WM_LBUTTONDOWN, 0, (view.left + view.right) / 2, (view.top + view.bottom) / 2);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, bar.handle, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(StatusBar::kSwitchEditCommand));
    InsertMode = keptInsert;
    EditFocus = keptFocus;
    flags = StateShowFlags{};
}

TEST_F(StatusBarTest, MaximisedFrameHasNoGripAndATallerBar) {
    Open(SW_SHOWNORMAL);  // without a saved desktop the frame starts maximised
    StatusBar& bar = *MainStatusBar();
    ASSERT_TRUE(IsZoomed(main.handle));
    const int maximised = bar.GetHeight();
    ShowWindow(main.handle, SW_RESTORE);
    Pump();
    ASSERT_FALSE(IsZoomed(main.handle));
    EXPECT_EQ(maximised - bar.GetHeight(), GetSystemMetrics(SM_CYFRAME) - 1);
    RECT client, w;
    GetClientRect(main.handle, &client);
    GetWindowRect(bar.handle, &w);
    EXPECT_EQ(w.bottom - w.top, bar.GetHeight());
    // Near the grip the frame's sizing border takes the mouse.
    EXPECT_EQ(SendMessageA(bar.handle, WM_NCHITTEST, 0, MAKELPARAM(w.right - 2, w.top + 2)), HTTRANSPARENT);
    EXPECT_NE(SendMessageA(bar.handle, WM_NCHITTEST, 0, MAKELPARAM(w.left + 30, w.top + 2)), HTTRANSPARENT);
}

}  // namespace
}  // namespace shell_test
