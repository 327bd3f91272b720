// The viewer's read-mode keys over links and its mouse, with real input on
// the headless backend: link stepping with scrolling, Tab through the
// parent, dragging below the window, clicks below the text, Ctrl-clicks
// into several ranges and the right click that selects first.
#include "ViewerWindowFixture.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/moduleformat.h"
#include "platform/modules.h"

// Resource data that supplies the test menus. The two right-click tests install it with
// SetProgramResources before the click, and TearDown takes it out again.
extern "C" const TavrixResourceDirectory ViewerTestResources;

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

constexpr int kTestMenu = 31001;  // tests/data/menus.rc

// Input goes in through the headless queue in screen coordinates and is then pumped. Checks made
// straight after a helper therefore see a view that has already handled the message.
class ViewerMouseTest : public ViewerWindowTest {
protected:
    // The idle hook and the program resources outlive a single test, so both are cleared here as
    // well. An ASSERT that leaves a test early would otherwise hand them to the next one.
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        platform::SetProgramResources(nullptr);
        ViewerWindowTest::TearDown();
    }
    // A paragraph of one line: before, then a link to document.
    ScrObjText* LinkLine(const std::string& before, uint32_t document) {
        // The link's text sits between a 0 byte and a 1 byte, and its target is kept apart in the
        // marker list. The marker is appended, so it matches this link only because the paragraph
        // has just one.
        ScrObjText* p = Paragraph(before + std::string(1, '\0') + "link" + std::string(1, '\1'));
        auto& markers = p->Markers();
        markers.InsertAt(markers.Count(), 1);
        markers[markers.Count() - 1] = DocMarker{kLinkKind, document};
        return p;
    }
    // A view whose client area shows lines lines (a horizontal bar may take
    // some of its height).
    TestViewer& Show(int lines) {
        TestViewer& v = Open(400, lines * kLine);
        ::SetFocus(v.handle);
        headless::Pump();
        // Grows the window by exactly the height the bar took: if 80 pixels are wanted and 64 are
        // left, the new height is 160 - 64 = 96, which leaves 80 for the text.
        if (v.clientHeight < lines * kLine) v.MoveChild(RECT{0, 0, 400, 2 * lines * kLine - v.clientHeight});
        headless::Pump();
        EXPECT_EQ(v.clientHeight, lines * kLine);
        return v;
    }
    // The modifier goes down before the key and up after it, and its release is handled by the
    // same Pump. A test that needs Shift held over several keys must press it itself.
    void Key(UINT vk, UINT modifier = 0) {
        if (modifier) headless::KeyDown(modifier);
        headless::PressKey(vk);
        if (modifier) headless::KeyUp(modifier);
        headless::Pump();
    }
    // Dispatches queued messages up to and including the next mouse move;
    // false when none was queued.
    static bool NextMouseMove() {
        // Returning at the first move leaves the one the view posts while handling it in the
        // queue, so a test can look at the view between two scroll steps.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (m.message == WM_MOUSEMOVE) return true;
        }
        return false;
    }
    POINT At(TestViewer& v, int x, int y) { return headless::ScreenPoint(v.handle, x, y); }
    // Client x of character i of a paragraph (8-pixel cells after the
    // 14-pixel margin), in its middle.
    static int Column(int i) { return Viewer::kLeftMargin + kCell * i + kCell / 2; }
};

// The steps share one view, and each starts from the link and the top line the previous one left.
// Links are in objects 0, 2, 3 and 4, and the screen holds four lines.
TEST_F(ViewerMouseTest, ReadModeKeysStepThroughLinksAndScrollWhenTheyRunOut) {
    LinkLine("a ", 10);  // 0
    Paragraph("plain");  // 1
    LinkLine("b ", 12);  // 2
    LinkLine("c ", 13);  // 3 (the last line of the screen)
    LinkLine("d ", 14);  // 4
    Paragraph("plain");  // 5
    Paragraph("plain");  // 6
    TestViewer& v = Show(4);
    struct Step {
        const char* what;
        UINT key, modifier;
        int current, topObject;
    };
    // With top 0 the screen ends at object 3, so the fourth step must scroll to reach the link in
    // 4. The next scroll brings in only object 5, which has no link, and the current link stays at
    // 4. After the last step the current link, in object 2, lies above the top line, 3.
    const Step steps[] = {
        {"Tab picks the first link on the screen", VK_TAB, 0, 0, 0},
        {"Down skips the line without a link", VK_DOWN, 0, 2, 0},
        {"Down", VK_DOWN, 0, 3, 0},
        {"Down on the last link scrolls a line and picks the next", VK_DOWN, 0, 4, 1},
        {"Down with no link appearing only scrolls", VK_DOWN, 0, 4, 2},
        {"Up picks the link above", VK_UP, 0, 3, 2},
        {"Shift+Tab goes back a link", VK_TAB, VK_SHIFT, 2, 2},
        {"Ctrl+Down scrolls without moving the link", VK_DOWN, VK_CONTROL, 2, 3},
    };
    for (const Step& s : steps) {
        Key(s.key, s.modifier);
        EXPECT_EQ(v.current, s.current) << s.what;
        EXPECT_EQ(v.topObject, s.topObject) << s.what;
        // The object is looked up through the view's own current index, so the two records of the
        // current link, in the view and in the object, are checked against each other.
        ScreenObj* o = v.ObjectAt(v.current);
        ASSERT_NE(o, nullptr) << s.what;
        EXPECT_EQ(o->CurrentLink(), 1) << s.what;
    }
    EXPECT_EQ(v.ObjectAt(0)->CurrentLink(), 0) << "one current link in the view";

    // Shift+Down starts a selection by lines; Shift's release forgets the
    // keyboard anchor.
    Key(VK_DOWN, VK_SHIFT);
    EXPECT_FALSE(v.SelectionIsEmpty());
    EXPECT_EQ(v.savedSelection.Count(), 0u);

    // Esc posts IDCANCEL to the parent in read mode too.
    headless::ClearReceived();
    Key(VK_ESCAPE);
    bool cancel = false;
    // Looks through what the parent received since ClearReceived. Only the low word of wParam is
    // compared, as that is where WM_COMMAND carries the command id.
    for (const MSG& m : headless::Received(pane.handle))
        if (m.message == WM_COMMAND && LOWORD(m.wParam) == IDCANCEL) cancel = true;
    EXPECT_TRUE(cancel);
}

// The sibling needs the tab stop style and must be visible to be a place where the focus can go.
// The focus is checked before the key so that the move is known to start at the view.
TEST_F(ViewerMouseTest, TabWithoutALinkOnTheScreenMovesTheFocusOnThroughTheParent) {
    Paragraph("no links here");
    ChildWindow next(&pane, WS_TABSTOP, 77);
    next.MoveChild(RECT{0, 300, 100, 20});
    ShowWindow(next.handle, SW_SHOW);
    TestViewer& v = Show(4);
    ASSERT_EQ(GetFocus(), v.handle);
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), next.handle);
}

TEST_F(ViewerMouseTest, HoldingTheButtonBelowTheWindowScrollsALinePerMoveAndTakesEachNewLine) {
    for (int i = 0; i < 10; i++) Paragraph("line " + std::to_string(i) + " text");  // 11 characters
    TestViewer& v = Show(4);
    const POINT press = At(v, Column(1), 5);
    headless::MouseDown(headless::Button::Left, press.x, press.y);
    headless::Pump();
    ASSERT_EQ(GetCapture(), v.handle);
    // A point 20 pixels under the four visible lines. The mouse is moved there once; the later
    // moves come from the view itself while the button is held.
    const POINT below = At(v, 100, 4 * kLine + 20);
    headless::MouseMove(below.x, below.y);
    for (int step = 1; step <= 3; step++) {
        ASSERT_TRUE(NextMouseMove()) << "the view posts itself the next move, step " << step;
        EXPECT_EQ(v.topObject, step);
        const SelectionEl e = *v.selection.Current();
        EXPECT_EQ(int(e.startObject), 0);
        EXPECT_EQ(uint32_t(e.startOffset), 1u);
        // Four lines are visible, so the lowest is the top plus 3: after the first step the top is
        // 1 and the selection ends in object 4.
        EXPECT_EQ(int(e.endObject), step + 3) << "the line that came into view";
        // Offsets count from 1, so the end of an 11-character line is 12.
        EXPECT_EQ(uint32_t(e.endOffset), 12u) << "to its end";
    }
    headless::MouseUp(headless::Button::Left, below.x, below.y);
    headless::Pump();
    EXPECT_EQ(v.selection.extending, 0);
    EXPECT_NE(GetCapture(), v.handle);
    // Taken after the release has been handled. A move still being posted would scroll during the
    // next Pump and change it.
    const int top = v.topObject;
    headless::Pump();
    EXPECT_EQ(v.topObject, top) << "no more scrolling once the button is up";
}

TEST_F(ViewerMouseTest, AClickBelowTheTextHitsTheLastVisibleObject) {
    Paragraph("first");
    Paragraph("second");
    TestViewer& v = Show(12);
    int index = -1, line = -1;
    // The third argument limits the search to the screen. Below the last line both forms have an
    // object to give; above the first, the limited one returns null and the other falls back to
    // object 0.
    EXPECT_EQ(v.ObjectAtY(150, &index, 1, &line), v.ObjectAt(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(v.ObjectAtY(-5, &index, 1, &line), nullptr) << "limited: nothing above the screen";
    EXPECT_EQ(v.ObjectAtY(-5, &index, 0, &line), v.ObjectAt(0)) << "the start when nothing lies above";
    // Edit mode is switched on only for the click, which must then make the last paragraph current
    // although it lands well below it.
    pane.edit = 1;
    const POINT p = At(v, 30, 150);
    headless::Click(headless::Button::Left, p.x, p.y);
    headless::Pump();
    EXPECT_EQ(v.current, 1);
}

TEST_F(ViewerMouseTest, CtrlClicksMakeSeveralRangesAndTheReleaseMergesOnlyOverlappingOnes) {
    Paragraph("alpha beta gamma delta");
    TestViewer& v = Show(12);
    // Ctrl stays down from before the press until after the release, so the drag adds a range to
    // the earlier ones. Each stage is pumped on its own, so the view sees press, move and release
    // in turn.
    auto drag = [&](int from, int to) {
        const POINT a = At(v, Column(from), 5), b = At(v, Column(to), 5);
        headless::KeyDown(VK_CONTROL);
        headless::MouseDown(headless::Button::Left, a.x, a.y);
        headless::Pump();
        headless::MouseMove(b.x, b.y);
        headless::Pump();
        headless::MouseUp(headless::Button::Left, b.x, b.y);
        headless::KeyUp(VK_CONTROL);
        headless::Pump();
    };
    auto ranges = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const SelectionEl& e : v.selection) out.push_back({uint32_t(e.startOffset), uint32_t(e.endOffset)});
        // Sorted by start, so the checks don't depend on the order in which the view keeps its
        // ranges.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    // The drag starts and ends inside the word, yet the range covers all of it: "alpha" is offsets
    // 1 to 5, and the end is one past, 6.
    drag(1, 3);  // in "alpha"
    EXPECT_EQ(ranges(), (Ranges{{1, 6}}));
    drag(18, 20);  // in "delta"
    EXPECT_EQ(ranges(), (Ranges{{1, 6}, {18, 23}})) << "apart: two ranges";
    // This drag alone would cover 12 to 23. It overlaps 18 to 23, so the two become one, while 1
    // to 6 stays apart.
    drag(12, 19);  // "gamma" into "delta"
    EXPECT_EQ(ranges(), (Ranges{{1, 6}, {12, 23}})) << "the overlapping pair merged";
}

TEST_F(ViewerMouseTest, ARightClickOutsideTheSelectionSelectsTheClickedObjectBeforeTheMenuOpens) {
    Paragraph("alpha beta");
    Paragraph("gamma");
    Paragraph("delta");
    platform::SetProgramResources(&ViewerTestResources);
    TestViewer& v = Show(12);
    v.StartSelection(1, 6, v.ObjectAt(0), 0);
    ASSERT_FALSE(v.SelectionIsEmpty());
    static int selectedWhileOpen = -1;
    // Reset at each run, because a static would keep its value if the test were repeated in one
    // process. -1 means that the menu has not been seen open yet.
    selectedWhileOpen = -1;
    static TestViewer* seen = nullptr;
    seen = &v;
    // Runs while the menu waits for input. The first call notes the selected object and closes the
    // menu with Esc; later calls see a value of 0 or more and do nothing. With no selection it
    // notes 99, which ends the wait and still fails the check for 2.
    headless::SetIdleHook([] {
        if (selectedWhileOpen >= 0) return false;
        selectedWhileOpen = seen->selection.Count() ? seen->selection.Current()->startObject : 99;
        headless::PressKey(VK_ESCAPE);
        return true;
    });
    const POINT p = At(v, Column(2), 2 * kLine + 5);
    headless::Click(headless::Button::Right, p.x, p.y);
    headless::Pump();
    headless::SetIdleHook(nullptr);
    ASSERT_NE(v.contextMenu, nullptr) << "the text's menu";
    EXPECT_EQ(selectedWhileOpen, 2) << "the menu opened over the new selection";
    const SelectionEl e = *v.selection.Current();
    EXPECT_EQ(int(e.startObject), 2);
    EXPECT_TRUE(IsCollapsed(e));
    EXPECT_EQ(v.buttonDown, 0);
    EXPECT_NE(GetCapture(), v.handle);
    EXPECT_TRUE(headless::MessageBoxes().empty()) << "the menu itself opened";
}

TEST_F(ViewerMouseTest, ShiftWithPageKeysExtendsTheSelectionByScreens) {
    for (int i = 0; i < 20; i++) Paragraph("line " + std::to_string(10 + i));
    TestViewer& v = Show(4);
    // Shift is held over both page keys, since its release would drop the keyboard anchor that the
    // second key still needs.
    headless::KeyDown(VK_SHIFT);
    Key(VK_NEXT);
    ASSERT_FALSE(v.SelectionIsEmpty());
    SelectionEl e = *v.selection.Current();
    EXPECT_EQ(int(e.startObject), 0);
    // At least 3, not exactly 4, so a page step that keeps one line of the old screen passes too.
    EXPECT_GE(v.topObject, 3) << "a screen further";
    EXPECT_EQ(int(e.endObject), v.topObject + 3) << "to the last line of the new screen";
    const int end = e.endObject;
    Key(VK_PRIOR);
    headless::KeyUp(VK_SHIFT);
    headless::Pump();
    e = *v.selection.Current();
    EXPECT_LT(int(e.endObject), end) << "back up a screen";
    EXPECT_EQ(int(e.startObject), 0) << "the anchor stays";
    headless::KeyDown(VK_CONTROL);
    Key(VK_END, VK_SHIFT);
    headless::KeyUp(VK_CONTROL);
    headless::Pump();
    e = *v.selection.Current();
    EXPECT_EQ(int(e.endObject), 19);
    EXPECT_EQ(v.topObject, v.LastTopObject());
}

TEST_F(ViewerMouseTest, AnEmptyViewOffersItsDefaultMenuFromTheCache) {
    platform::SetProgramResources(&ViewerTestResources);
    TestViewer& v = Show(4);
    v.defaultMenu = kTestMenu;
    bool tracked = false;
    static bool* seen = nullptr;
    // The hook writes to the local flag through this pointer, so it has to be removed before the
    // test returns.
    seen = &tracked;
    headless::SetIdleHook([] {
        *seen = true;
        headless::PressKey(VK_ESCAPE);
        return true;
    });
    const POINT p = At(v, 20, 20);
    headless::Click(headless::Button::Right, p.x, p.y);
    headless::Pump();
    headless::SetIdleHook(nullptr);
    ASSERT_NE(v.contextMenu, nullptr);
    EXPECT_TRUE(tracked) << "the menu opened";
    // The same handle as the view's menu shows that a second request for the id gets the menu
    // already made.
    EXPECT_EQ(v.contextMenu, GetPopupMenu(kTestMenu)) << "built once";
    EXPECT_EQ(GetPopupMenu(31999), nullptr) << "no such menu";
}

}  // namespace
}  // namespace viewer_window_test
