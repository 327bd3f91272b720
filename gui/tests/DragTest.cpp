// Press and drag on the virtual clock, with injected mouse and keys.
#include "GuiFixture.h"

namespace gui_test {
namespace {

// Drives two probe windows, a source and a target, through a drag and checks the entries they
// write to one shared log. The fixture gives the source the focus and lets it answer kItem, so a
// drag that starts shows up as "enter 5", "move 5" and so on. Press, MoveTo and Release inject one
// event and pump, so a test can read the log straight after them.
constexpr int kItem = 5;

class Drag : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        source.Make({0, 0, 200, 200});
        target.Make({300, 0, 200, 200});
        source.dragAnswer = kItem;
        source.SetFocus();
    }
    // Screen points of the two windows' clients.
    POINT AtSource(int x, int y) { return headless::ScreenPoint(source.handle, x, y); }
    POINT AtTarget(int x, int y) { return headless::ScreenPoint(target.handle, x, y); }
    void Press(POINT p) {
        headless::MouseDown(headless::Button::Left, p.x, p.y);
        Pump();
    }
    void MoveTo(POINT p) {
        headless::MouseMove(p.x, p.y);
        Pump();
    }
    void Release(POINT p) {
        headless::MouseUp(headless::Button::Left, p.x, p.y);
        Pump();
    }
    // Keeps the entries that begin with the window's name and a colon and cuts that prefix off, so
    // "source:repeat 0" comes back as "repeat 0". The press entry is left out because the tests
    // compare whole lists.
    Log Of(const std::string& name) const {
        Log only;
        for (const std::string& entry : log)
            if (entry.rfind(name + ":", 0) == 0 && entry != name + ":press") only.push_back(entry.substr(name.size() + 1));
        return only;
    }

    Probe source{log, "source"};
    Probe target{log, "target"};
};

TEST_F(Drag, PressAndReleaseInPlaceOnlyAsksPhaseZero) {
    Press(AtSource(50, 50));
    Release(AtSource(50, 50));
    EXPECT_EQ(Of("source"), (Log{"repeat 0"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Drag, HoldingOrMovingFarEnoughAsksForADrag) {
    struct Case {
        const char* what;
        std::function<void()> act;
        bool asked;
    };
    // The moves pin a strict limit. With a double-click size of 4, for example, going from 50 to
    // 59 asks for a drag, while stopping at exactly 58 does not.
    const Case cases[] = {
        {"held for three double-click times", [&] {
             headless::AdvanceClock(3 * GetDoubleClickTime());
             Pump();
         }, true},
        {"held a little less", [&] {
             headless::AdvanceClock(3 * GetDoubleClickTime() - 10);
             Pump();
         }, false},
        {"moved past twice the double-click width", [&] { MoveTo(AtSource(50 + 2 * GetSystemMetrics(SM_CXDOUBLECLK) + 1, 50)); }, true},
        {"moved exactly twice the double-click height", [&] { MoveTo(AtSource(50, 50 + 2 * GetSystemMetrics(SM_CYDOUBLECLK))); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::AdvanceClock(GetDoubleClickTime() + 1);  // no double click of the last case's press
        log.clear();
        source.dragAnswer = 0;  // asked, but no drag
        Press(AtSource(50, 50));
        c.act();
        EXPECT_EQ(Of("source"), c.asked ? (Log{"repeat 0", "repeat 1"}) : (Log{"repeat 0"}));
        Release(AtSource(50, 50));
    }
    // A nonzero answer starts the drag over the window under the cursor.
    headless::AdvanceClock(GetDoubleClickTime() + 1);
    log.clear();
    source.dragAnswer = kItem;
    Press(AtSource(50, 50));
    MoveTo(AtSource(70, 50));
    EXPECT_EQ(Of("source"), (Log{"repeat 0", "repeat 1", "enter 5"}));
    EXPECT_EQ(GetCapture(), source.handle);
}

TEST_F(Drag, KeysAreSwallowedAndEscCancels) {
    Press(AtSource(50, 50));
    MoveTo(AtTarget(20, 20));
    // The entries from starting the drag go first, so an empty log after the A key shows that
    // neither window noted it.
    log.clear();
    headless::PressKey('A');
    Pump();
    EXPECT_TRUE(log.empty());
    headless::KeyDown(VK_ESCAPE);
    Pump();
    EXPECT_EQ(Of("target"), (Log{"leave 5"}));
    // Stops the test here if the list is empty, as the next line reads its first element.
    ASSERT_FALSE(Of("source").empty());
    EXPECT_EQ(Of("source")[0], "repeat 3");  // the character Esc gives comes after the drag
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Drag, DropOnAnotherWindow) {
    Press(AtSource(50, 50));
    MoveTo(AtTarget(20, 20));
    MoveTo(AtTarget(30, 20));
    Release(AtTarget(30, 20));
    // The first move both starts the drag and enters the target, so only the second one gives a
    // move. The drop comes before the leave.
    EXPECT_EQ(Of("target"), (Log{"enter 5", "move 5", "drop 5", "leave 5"}));
    // A finished drop ends with phase 2, where Esc ends with phase 3.
    EXPECT_EQ(Of("source"), (Log{"repeat 0", "repeat 1", "repeat 2"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
}  // namespace gui_test
