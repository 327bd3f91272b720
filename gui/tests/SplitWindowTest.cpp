// The split window as an MDI child of a frame on the headless backend: the
// single-pane mode and the bar coming back, splitter drags by mouse (with the
// XOR band in the window's pixels) and by Alt+Down, the navigation buttons,
// the caption, and the placement and split-state records.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "core/VirtualText.h"
#include "gui/MDIframe.h"
#include "gui/SplitWindow.h"

namespace gui_test {
namespace {

// The tests drive a SplitWindow through synthetic input and read the result back from its fields,
// window rectangles and pixels. Doc feeds the split window from plain test data, so a test changes
// names, flags or the number and checks what follows; its panes are solid colours, which gives
// pixel checks a steady background. The fixture owns the frame, and Open creates a Doc inside the
// frame's client window. Input is handled in Loop, so a check on state belongs after the Loop that
// follows the input.
class ColourPane : public ChildWindow {
public:
    ColourPane(Window* owner, int id, COLORREF colour_) : ChildWindow(owner, 0, id), colour(colour_) {}
    const char* ClassName() override { return "TavrixWin"; }
    void Paint(HDC dc, const RECT& update) override {
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &update, b);
        DeleteObject(b);
    }
    using ChildObject::Paint;
    void GetMinMaxInfo(int*, int* minH, int*, int*) override { *minH = 30; }
    COLORREF colour;
};

class Doc : public SplitWindow {
public:
    // The flags are sized from names, since names_ has been moved from by then.
    explicit Doc(std::vector<std::string> names_) : SplitWindow(nullptr, 0), names(std::move(names_)) {
        flags.assign(names.size(), 0);
    }
    // The base constructor gets the stream and runs before names and flags exist. Virtual calls
    // made during it reach the base versions, not the overrides below, so what it takes from the
    // record cannot depend on the panes of this class.
    Doc(std::vector<std::string> names_, Stream& placement)
        : SplitWindow(nullptr, 0, placement), names(std::move(names_)) {
        flags.assign(names.size(), 0);
    }
    int Count() override { return static_cast<int>(names.size()); }
    // The pane is handed to the caller and Doc keeps no pointer to it. The colours repeat after
    // four panes: pane 5 gets id 105 and the colour of pane 1.
    ChildObject* CreateItem(int i) override {
        static const COLORREF colours[] = {RGB(255, 255, 224), RGB(224, 255, 224), RGB(224, 240, 255),
                                           RGB(255, 228, 228)};
        return new ColourPane(this, 100 + i, colours[i % 4]);
    }
    const char* ItemName(int i) override { return names[i].c_str(); }
    int PaneFlags(int i) override { return flags[i]; }
    int WindowNumber() override { return number; }
    std::vector<std::string> names;
    std::vector<int> flags;
    int number = 0;
};

class SplitFrame : public MDIframe {
public:
    SplitFrame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

class SplitWindowTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::gdi::SetTestFont(true);
        LoadMainResourceLibrary();
        frame.Create({0, 0, 800, 600}, nullptr);
    }
    void TearDown() override {
        frame.DestroyWindow();
        DialogTest::TearDown();
    }
    // WS_VISIBLE has to be in the style before Create uses it. The closing Loop and UpdateWindow
    // let pending messages and painting finish before a test looks.
    void Open(Doc& doc, RECT rect = {10, 10, 400, 300}) {
        doc.style |= WS_VISIBLE;
        doc.Create(rect, frame.client.handle);
        doc.Show(SW_SHOW);
        Loop();
        UpdateWindow(frame.handle);
    }
    // The screen rectangle is turned into client coordinates of the document corner by corner, so
    // it compares directly with SplitterTop and BarTop. A pane that is missing or has no handle
    // gives an all-zero rectangle.
    static RECT PaneRect(Doc& doc, int i) {
        Window* w = doc.Get(i, 1) ? doc.Get(i, 1)->GetWindow() : nullptr;
        RECT r{};
        if (!w || !w->handle) return r;
        GetWindowRect(w->handle, &r);
        POINT p{r.left, r.top}, q{r.right, r.bottom};
        ScreenToClient(doc.handle, &p);
        ScreenToClient(doc.handle, &q);
        return RECT{p.x, p.y, q.x, q.y};
    }
    static bool PaneShown(Doc& doc, int i) {
        ChildObject* p = doc.Get(i, 1);
        return p && p->GetWindow()->handle && IsWindowVisible(p->GetWindow()->handle);
    }
    static POINT At(Doc& doc, int x, int y) { return headless::ScreenPoint(doc.handle, x, y); }
    // Loop runs after each event so that the press, the move and the release are handled one at a
    // time.
    static void Drag(Doc& doc, int fromY, int toY) {
        const POINT a = At(doc, 50, fromY), b = At(doc, 50, toY);
        headless::MouseDown(headless::Button::Left, a.x, a.y);
        Loop();
        headless::MouseMove(b.x, b.y);
        Loop();
        headless::MouseUp(headless::Button::Left, b.x, b.y);
        Loop();
    }
    SplitFrame frame;
};

TEST_F(SplitWindowTest, OnePaneHasNoTabsNorSplitterAndASecondBringsTheBarBack) {
    Doc doc({"&Text", "&Attributes"});
    doc.flags[1] = SplitWindow::kHiddenPane;
    Open(doc);
    RECT c;
    GetClientRect(doc.handle, &c);
    EXPECT_EQ(doc.Mode(), SplitWindow::kModeSingle);
    // Without a splitter the position is -1, and the bar starts at the client bottom, which leaves
    // it no height. The row 2 pixels above the bottom would otherwise be inside the bar, so TabAt
    // must find nothing there.
    EXPECT_EQ(doc.SplitterTop(), -1);
    EXPECT_EQ(doc.BarTop(), c.bottom);
    EXPECT_EQ(doc.TabAt(20, c.bottom - 2), -1);
    EXPECT_EQ(PaneRect(doc, 0).bottom, c.bottom);  // the pane takes everything

    // Changing the flag alters only the test data; the mode and the bar follow it once ResetPanes
    // is called.
    doc.flags[1] = 0;
    doc.ResetPanes();
    EXPECT_NE(doc.Mode(), SplitWindow::kModeSingle);
    EXPECT_LT(doc.BarTop(), c.bottom);
    const int left = doc.TabLeft(1);
    ASSERT_GE(left, 0);
    // The tab of the new pane shows it.
    const POINT p = At(doc, left + doc.tabWidths[1] / 2 + 4, doc.BarTop() + doc.barHeight / 2);
    headless::Click(headless::Button::Left, p.x, p.y);
    Loop();
    EXPECT_EQ(doc.currentPane, 1);
    EXPECT_TRUE(PaneShown(doc, 1));
    EXPECT_EQ(PaneRect(doc, 1).bottom, doc.BarTop());
}

TEST_F(SplitWindowTest, SplitterDragCollapsesTheTopPaneAndDragsItBack) {
    Doc doc({"&Text", "&Attributes", "&Lists"});
    Open(doc);
    doc.ShowPane(1, 2);
    doc.SetMode(SplitWindow::kModeSplit);
    doc.splitPos = 150;
    doc.Layout(1);
    UpdateWindow(frame.handle);
    ASSERT_EQ(doc.Mode(), SplitWindow::kModeSplit);
    EXPECT_TRUE(PaneShown(doc, 0));
    EXPECT_TRUE(PaneShown(doc, 1));
    const int band = doc.SplitterTop() + doc.splitterHeight / 2;
    EXPECT_EQ(PaneRect(doc, 0).bottom, doc.SplitterTop());
    EXPECT_EQ(PaneRect(doc, 1).top, doc.SplitterTop() + doc.splitterHeight);
    EXPECT_EQ(PaneRect(doc, 1).bottom, doc.BarTop());

    // During the drag the band shows in the window's pixels; a release at the
    // start changes nothing and leaves no trace.
    const POINT a = At(doc, 50, band), b = At(doc, 50, band + 40);
    const uint32_t before = Pixel(doc.handle, 60, band + 40);
    headless::MouseDown(headless::Button::Left, a.x, a.y);
    Loop();
    headless::MouseMove(b.x, b.y);
    Loop();
    EXPECT_EQ(doc.bandY, band + 40);
    EXPECT_NE(Pixel(doc.handle, 60, band + 40), before);
    // Drawing the XOR band a second time in the same place restores the pixels, so the old band
    // must be taken away exactly once.
    headless::MouseMove(a.x, a.y);
    headless::MouseUp(headless::Button::Left, a.x, a.y);
    Loop();
    EXPECT_EQ(Pixel(doc.handle, 60, band + 40), before);
    EXPECT_EQ(doc.Mode(), SplitWindow::kModeSplit);
    EXPECT_EQ(GetCapture(), nullptr);

    // Above half of the top limit: the top pane collapses.
    const int half = doc.limitTop / 2;
    Drag(doc, band, half - 2);
    EXPECT_EQ(doc.Mode(), SplitWindow::kModeCurrent);
    EXPECT_FALSE(PaneShown(doc, 0));
    EXPECT_TRUE(PaneShown(doc, 1));
    // Back between the limits: split again at the band.
    const int s = doc.SplitterTop() + doc.splitterHeight / 2;
    Drag(doc, s, 120);
    EXPECT_EQ(doc.Mode(), SplitWindow::kModeSplit);
    EXPECT_TRUE(PaneShown(doc, 0));
    EXPECT_EQ(doc.SplitterTop() + doc.splitterHeight / 2, 120);
    EXPECT_EQ(PaneRect(doc, 1).top, doc.SplitterTop() + doc.splitterHeight);

    // Near the bottom: the top pane alone above a raised bar, the lower pane
    // kept as partner; back up: split with the partner below.
    RECT c;
    GetClientRect(doc.handle, &c);
    Drag(doc, 120, c.bottom - 3);
    EXPECT_EQ(doc.Mode(), SplitWindow::kModeTop);
    EXPECT_EQ(doc.partnerPane, 1);
    EXPECT_TRUE(PaneShown(doc, 0));
    EXPECT_FALSE(PaneShown(doc, 1));
    // In this mode the bar ends one splitter height above the client bottom, and the top pane ends
    // at the bar.
    EXPECT_EQ(doc.BarTop(), c.bottom - doc.splitterHeight - doc.barHeight);
    EXPECT_EQ(PaneRect(doc, 0).bottom, doc.BarTop());
    Drag(doc, doc.SplitterTop() + doc.splitterHeight / 2, 110);
    EXPECT_EQ(doc.Mode(), SplitWindow::kModeSplit);
    EXPECT_EQ(doc.currentPane, 1);
    EXPECT_TRUE(PaneShown(doc, 0));
    EXPECT_TRUE(PaneShown(doc, 1));
    EXPECT_EQ(doc.SplitterTop() + doc.splitterHeight / 2, 110);
}

TEST_F(SplitWindowTest, AltDownStepsTheSplitterByOneTwoThreeAndTheReleaseApplies) {
    Doc doc({"&Text", "&Attributes"});
    Open(doc);
    doc.ShowPane(1, 2);
    doc.SetMode(SplitWindow::kModeSplit);
    doc.splitPos = 150;
    doc.Layout(1);
    doc.SetFocus();
    Loop();
    const int start = doc.SplitterTop() + doc.splitterHeight / 2;
    headless::KeyDown(VK_MENU);
    int moved = 0;
    // The step grows by one with each Down while Alt is held, so the offsets are 1, 3 and 6.
    for (int step = 1; step <= 3; ++step) {
        headless::KeyDown(VK_DOWN);
        Loop();
        moved += step;
        EXPECT_EQ(doc.dragState, 2);
        EXPECT_EQ(doc.bandY, start + moved) << step;
    }
    EXPECT_EQ(doc.splitPos, 150);  // nothing applied yet
    // Both keys are up before the result is checked, so the test does not fix which release
    // applies the drag.
    headless::KeyUp(VK_DOWN);
    Loop();
    headless::KeyUp(VK_MENU);
    Loop();
    EXPECT_EQ(doc.dragState, 0);
    // splitPos counts from below: moving the splitter down by 1 + 2 + 3 = 6 takes it from 150 to
    // 144, while the row of the splitter grows by 6.
    EXPECT_EQ(doc.splitPos, 150 - 6);
    EXPECT_EQ(doc.SplitterTop() + doc.splitterHeight / 2, start + 6);
}

// The shortcut filter of a shell: records the keys it is offered and takes
// Ctrl+letter and Ctrl+Tab, as the program's shortcuts do.
class HotKeyShell : public ShellServices {
public:
    int TranslateHotKey(MSG* msg) override {
        if (msg->message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return 0;
        if (msg->wParam != 'F' && msg->wParam != 'O' && msg->wParam != VK_TAB) return 0;
        // Only a key that passed both tests is recorded. An empty list therefore means that none
        // was taken, not that none was offered.
        taken.push_back(static_cast<unsigned>(msg->wParam));
        return 1;
    }
    std::vector<unsigned> taken;
};

// Window > Split starts a keyboard drag of the splitter; it holds Up and
// Down, Enter applies and Esc drops it, and every other key ends it and
// does its usual work: Alt+letter reaches the menu bar, Ctrl+F, Ctrl+O and
// Ctrl+Tab the shortcuts, Tab the focused pane. A click ends it too.
TEST_F(SplitWindowTest, SplitTakesNoKeysButItsOwnAndEveryOtherKeyActsAfterIt) {
    HotKeyShell shell;
    SetShellServices(&shell);
    Doc doc({"&Text", "&Links"});
    Open(doc);
    doc.ShowPane(1, 2);
    doc.SetMode(SplitWindow::kModeSplit);
    doc.splitPos = 150;
    doc.Layout(1);
    Window* pane = doc.Get(1, 1)->GetWindow();
    // The focus is put back first because the key before may have moved it, and the Tab case needs
    // it on the pane. The ASSERT leaves only this lambda, so a failure does not end the test.
    auto split = [&] {
        ::SetFocus(pane->handle);
        Loop();
        doc.OnCommand(SplitWindow::kSplitterCommand);
        Loop();
        ASSERT_EQ(doc.dragState, 2);
    };
    auto ctrl = [](UINT vk) {
        headless::KeyDown(VK_CONTROL);
        headless::PressKey(vk);
        headless::KeyUp(VK_CONTROL);
    };
    struct Key {
        const char* name;
        std::function<void()> press;
        std::function<bool()> acted;
    };
    const Key keys[] = {
        {"Alt+F",
         [] {
             headless::KeyDown(VK_MENU);
             headless::PressKey('F');
             headless::KeyUp(VK_MENU);
         },
         [&] {
             // WM_SYSCOMMAND uses the low four bits of wParam internally, so they are masked off
             // before comparing. Setting bit 0x20 makes the letter lower case: 'F' is 0x46 and
             // becomes 0x66, 'f'.
             for (const MSG& m : headless::Received(frame.handle))
                 if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_KEYMENU && (m.lParam | 0x20) == 'f')
                     return true;
             return false;
         }},
        {"Ctrl+F", [&] { ctrl('F'); }, [&] { return shell.taken == std::vector<unsigned>{'F'}; }},
        {"Ctrl+O", [&] { ctrl('O'); }, [&] { return shell.taken == std::vector<unsigned>{'O'}; }},
        {"Ctrl+Tab", [&] { ctrl(VK_TAB); }, [&] { return shell.taken == std::vector<unsigned>{VK_TAB}; }},
        // Tab reaches the focused pane, whose own key it is.
        {"Tab", [] { headless::PressKey(VK_TAB); },
         [&] {
             for (const MSG& m : headless::Received(pane->handle))
                 if (m.message == WM_KEYDOWN && m.wParam == VK_TAB) return true;
             return false;
         }},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        // The drag starts before the records are cleared, so messages caused by starting it cannot
        // pass for the effect of the key.
        split();
        shell.taken.clear();
        headless::ClearReceived();
        key.press();
        Loop();
        EXPECT_EQ(doc.dragState, 0);
        EXPECT_TRUE(key.acted());
    }
    // Its own keys: Down moves the band, Esc drops it, Enter applies it.
    const int start = doc.SplitterTop() + doc.splitterHeight / 2;
    split();
    // Two separate presses still step by 1 and then 2, and their releases do not apply the drag,
    // unlike the releases after Alt+Down.
    headless::PressKey(VK_DOWN);
    headless::PressKey(VK_DOWN);
    Loop();
    EXPECT_EQ(doc.dragState, 2);
    EXPECT_EQ(doc.bandY, start + 3);
    headless::PressKey(VK_ESCAPE);
    Loop();
    EXPECT_EQ(doc.dragState, 0);
    EXPECT_EQ(doc.SplitterTop() + doc.splitterHeight / 2, start);
    split();
    headless::PressKey(VK_DOWN);
    headless::PressKey(VK_RETURN);
    Loop();
    EXPECT_EQ(doc.dragState, 0);
    EXPECT_EQ(doc.SplitterTop() + doc.splitterHeight / 2, start + 1);
    EXPECT_TRUE(shell.taken.empty());
    // A click in the pane ends it as well.
    split();
    const POINT inPane = headless::ScreenPoint(pane->handle, 20, 20);
    headless::Click(headless::Button::Left, inPane.x, inPane.y);
    Loop();
    EXPECT_EQ(doc.dragState, 0);
    // The shell is a local of this test, so the pointer to it has to be cleared before the test
    // returns.
    SetShellServices(nullptr);
}

TEST_F(SplitWindowTest, EightPanesInANarrowWindowShowTheButtonsAndNextKeepsTheTabVisible) {
    Doc doc({"&Text", "&Attributes", "&Lists", "&Notes", "&Links", "&History", "&Folders", "&Bookmarks"});
    Open(doc, RECT{10, 10, 260, 200});
    EXPECT_TRUE(doc.splitWord & SplitWindow::kNavigation);
    // A button is as wide as a scroll bar arrow and the buttons stand side by side from the left,
    // so x = 2 * d + 2 lies in the third, index 2.
    const int d = GetSystemMetrics(SM_CXHSCROLL);
    EXPECT_EQ(doc.NavigationButtonAt(2 * d + 2, doc.BarTop() + 2), 2);
    // The loop goes to 8 although the last index is 7: the extra click on the last pane must leave
    // it current, min(8, 7) = 7.
    for (int expected = doc.currentPane + 1; expected <= 8; ++expected) {
        SCOPED_TRACE(expected);
        EXPECT_GE(doc.TabLeft(doc.currentPane), 0);
        const POINT p = At(doc, 2 * d + d / 2, doc.BarTop() + doc.barHeight / 2);
        headless::Click(headless::Button::Left, p.x, p.y);
        Loop();
        EXPECT_EQ(doc.currentPane, std::min(expected, 7));
    }
    EXPECT_GT(doc.firstTab, 0);  // the tabs scrolled
    EXPECT_GE(doc.TabLeft(7), 0);
    // First goes back to the start.
    const POINT first = At(doc, d / 2, doc.BarTop() + doc.barHeight / 2);
    headless::Click(headless::Button::Left, first.x, first.y);
    Loop();
    EXPECT_EQ(doc.currentPane, 0);
    EXPECT_EQ(doc.firstTab, 0);
    // Wide enough for every tab: no buttons.
    MoveWindow(doc.handle, 10, 10, 780, 300, TRUE);
    Loop();
    EXPECT_FALSE(doc.splitWord & SplitWindow::kNavigation);
}

TEST_F(SplitWindowTest, CaptionsAreShortenedAndNumbered) {
    struct Case {
        const char* text;
        const char* shown;
    } const cases[] = {
        {"", "Untitled"},
        {"Short", "Short"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcde..."},
    };
    for (const Case& c : cases) {
        char out[80];
        // The limit of 60 counts the dots but not the ending NUL. The last text has 68 characters
        // and no blank, so 57 of them and three dots remain.
        ShortenText(c.text, out, 60);
        EXPECT_STREQ(out, c.shown);
    }
    Doc doc({"&Text"});
    doc.number = 3;
    Open(doc);
    // 80 characters, blanks every 10.
    std::string title;
    for (int i = 0; i < 8; ++i) title += std::string(9, static_cast<char>('a' + i)) + " ";
    title.pop_back();
    title += "z";
    ASSERT_EQ(title.size(), 80u);
    SetWindowTextA(doc.handle, title.c_str());
    const std::string shown = TextOf(doc.handle);
    // The cut falls on the blank at index 49 and drops it: 49 characters, three dots and the four
    // of the number make 56.
    EXPECT_EQ(shown, title.substr(0, 49) + "..." + " : 3");
    // Read back and numbered again: the old number goes first.
    SendMessageA(doc.handle, WM_SETTEXT, 0, -1);
    // Taking off the four characters of the suffix and adding them again gives shown itself, so
    // the number must not appear twice.
    EXPECT_EQ(TextOf(doc.handle), shown.substr(0, shown.size() - 4) + " : 3");
}

class ScreenShell : public ShellServices {
public:
    void SavedScreenSize(int* w, int* h) override {
        *w = width;
        *h = height;
    }
    int width = 0, height = 0;
};

TEST_F(SplitWindowTest, RecordsReadBackEqualAndScaleWithTheScreen) {
    Doc doc({"&Text", "&Attributes", "&Lists"});
    Open(doc, RECT{20, 30, 300, 240});
    doc.ShowPane(2, 2);
    doc.SetMode(SplitWindow::kModeSplit);
    doc.splitPos = 90;
    doc.Layout(2);
    doc.derivedValue = 77;
    VirtualText placement, state;
    doc.SavePlacement(placement);
    doc.WriteSplitState(state);
    EXPECT_EQ(placement.Size(), 12u);
    EXPECT_EQ(state.Size(), 14u);

    // The expected factor is the present screen size over the saved one: from 512 by 384 the
    // values double, 4 halves, so a left edge of 20 becomes 40 and splitPos 90 becomes 180. A
    // saved size of 0 by 0 leaves the record unscaled.
    struct Case {
        int savedW, savedH, scale;  // scale in halves: 2 = as saved
    } const cases[] = {{0, 0, 2}, {1024, 768, 2}, {512, 384, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedW);
        ScreenShell shell;
        shell.width = c.savedW;
        shell.height = c.savedH;
        // The shell has to be in place first, because the constructor of again reads and scales
        // the record.
        SetShellServices(&shell);
        placement.Seek(0);
        Doc again({"&Text", "&Attributes", "&Lists"}, placement);
        ASSERT_NE(again.savedRect, nullptr);
        EXPECT_EQ(again.savedRect->left, 20 * c.scale / 2);
        EXPECT_EQ(again.savedRect->top, 30 * c.scale / 2);
        EXPECT_EQ(again.savedRect->right, 300 * c.scale / 2);   // width
        EXPECT_EQ(again.savedRect->bottom, 240 * c.scale / 2);  // height
        EXPECT_EQ(again.splitPos, 90 * c.scale / 2);
        EXPECT_EQ(again.minimized, 0);
        SetShellServices(nullptr);
    }
    state.Seek(0);
    Doc other({"&Text", "&Attributes", "&Lists"});
    // This document is never opened, so the split state is read and later written without a
    // window.
    other.ReadSplitState(state);
    EXPECT_EQ(other.splitPos, 90);
    EXPECT_EQ(other.Mode(), SplitWindow::kModeSplit);
    EXPECT_EQ(other.partnerPane, doc.partnerPane);
    EXPECT_EQ(other.derivedValue, 77);
    EXPECT_EQ(other.currentPane, 2);
    EXPECT_EQ(other.focusPlace, doc.focusPlace);
    EXPECT_EQ(other.firstTab, doc.firstTab);
    // A single-pane window is written as mode 2.
    other.SetMode(SplitWindow::kModeSingle);
    VirtualText single;
    other.WriteSplitState(single);
    single.Seek(0);
    Doc third({"&Text"});
    third.ReadSplitState(single);
    // The record does not keep kModeSingle; it comes back as kModeTop even with one pane.
    EXPECT_EQ(third.Mode(), SplitWindow::kModeTop);
}

}  // namespace
}  // namespace gui_test
