// The script toolkit on the headless window manager: geometry values and
// events, the dialog's modal run with its ids, keys and handlers, the
// container rules, the controls' state with and without windows, and the
// lifetimes of modeless dialogs and checkbox groups.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "core/Error.h"
#include "script/ScriptErrors.h"

namespace toolkit_test {
namespace {

// One row of a table test. A script that fails is compared as text too, so results and errors can
// share one table.
struct Case {
    const char* source;
    const char* expected;  // the returned text, or "error N"
};

// Takes the fixture by reference because the scripts run through its Text(). Script globals
// outlive a run, as the test reading "d" and "b" after a failed show relies on, so a new row
// should create the objects it uses rather than inherit them from an earlier row.
void RunTable(ToolkitTest& t, const char* const what, std::initializer_list<Case> cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the table name and
    // the source identify the row.
    for (const Case& c : cases) EXPECT_EQ(t.Text(c.source), c.expected) << what << ": " << c.source;
}

class GeometryTest : public ToolkitTest {};

// Points take y first: Point(10, 20) has y 10 and x 20, so move(1, 2) and translate(5, 5) leave y
// 6 and x 7. Dimensions and rectangles take the width first, and the third and fourth arguments of
// Rectangle(30, 40, 50, 60) leave its position at 0,0.
TEST_F(GeometryTest, ValuesEventsAndTheirErrors) {
    // The leading '' makes "+" join text instead of adding numbers: clickCount 0, y 3 and target
    // 'x' give "03x", with the unset "arg" adding nothing. Error 7002 stands for a value of the
    // wrong kind, 7010 for a member the object does not have. equals(null) is merely False, while
    // equals(5) raises 7002.
    RunTable(*this, "geometry",
             {
                 {"p = new Point(10, 20); return '' + p.y + ',' + p.x + ',' + p.toString();", "10,20,(10,20)"},
                 {"p = new Point(10, 20); p.move(1, 2); p.translate(5, 5); return '' + p.y + ',' + p.x;", "6,7"},
                 {"r = new Rectangle(30, 40); return '' + r.width + ',' + r.height + ',' + r.y + ',' + r.x;",
                  "30,40,0,0"},
                 {"r = new Rectangle(30, 40, 50, 60); return '' + r.width + ',' + r.height + ',' + r.y + ',' + r.x;",
                  "30,40,0,0"},
                 {"r = new Rectangle(30, 40); r.move(3, 4); return r.toString() + new Rectangle(r).toString();",
                  "(3,4)(30,40)(3,4)(30,40)"},
                 {"a = new Rectangle(1, 2); b = new Rectangle(7, 8); return '' + a.equals(b) + a.equals(null) + "
                  "new Point().equals(a);",
                  "TrueFalseFalse"},
                 {"d = new Dimension(4, 5); d.width = 6; return d.toString() + new Dimension(d).toString() + "
                  "new Dimension().toString();",
                  "(6,5)(6,5)(0,0)"},
                 {"e = new Event(1, 2); e.y = 3; e.target = 'x'; return '' + e.clickCount + e.y + e.target + e.arg;",
                  "03x"},
                 {"new Dimension(new Point());", "error 7002"},
                 {"new Rectangle(new Dimension());", "error 7002"},
                 {"r = new Rectangle(); r.width = 'a';", "error 7002"},
                 {"p = new Point(); p.z = 1;", "error 7010"},
                 {"p = new Point(); p.equals(5);", "error 7002"},
                 {"p = new Point(); p.scale(2);", "error 7010"},
                 {"e = new Event(); return e.controlDown;", "error 7010"},
                 {"e = new Event(); e.shiftDown = 1;", "error 7010"},
                 {"e = new Event(); return e.toString();", "error 7010"},
                 {"e = new Event(); e.clickCount = 'x';", "error 7002"},
             });
}

// ---- The dialog run

class DialogRunTest : public ToolkitTest {
protected:
    // A dialog with a label, a choice and two buttons, the first one
    // default; "ok" logs and answers false, "X" disposes.
    static constexpr const char* kFourControls =
        "function onOk(e) { log = log + 'ok' + d.isOk() + e.clickCount + ';'; return false; }"
        "function onX(e) { d.dispose(); return false; }"
        "d = new Dialog('T'); l = new Label('L'); c = new Choice(); b1 = new Button('OK', true);"
        "b2 = new Button('X'); d.resize(300, 200); b2.reshape(10, 60, 80, 24); d.add(l); d.add(c); d.add(b1);"
        "d.add(b2); log = '';"
        "b1.handleEvent = onOk; b2.handleEvent = onX;";
};

// "d.show()" blocks until the modal run ends, so what the user does is queued in "steps"
// beforehand; each step is called with the dialog's window while the script waits inside show().
TEST_F(DialogRunTest, IdsKeysAndTheEndsOfTheRun) {
    // Ids in the order of "add"; Enter runs the default button's handler
    // without ending the run; "dispose" from a handler ends it confirmed.
    steps.push_back([](Window* modal) {
        // Ids start at 300 and grow by 10 per added component, so the label is 300, the choice 310
        // and the buttons 320 and 330.
        EXPECT_NE(dynamic_cast<Label*>(Window::FromHandle(Control(modal->handle, 300))), nullptr);
        EXPECT_NE(dynamic_cast<ComboBox*>(Window::FromHandle(Control(modal->handle, 310))), nullptr);
        EXPECT_EQ(WindowText(Control(modal->handle, 320)), "OK");
        EXPECT_EQ(WindowText(Control(modal->handle, 330)), "X");
        EXPECT_EQ(WindowText(modal->handle), "T");
        // No button is clicked: Enter has to find b1, created with "true" as the default. Its
        // handler answers false and the dialog must stay open, or the next step would have no
        // window to click.
        headless::PressKey(VK_RETURN);
    });
    steps.push_back([](Window* modal) { ClickAt(Control(modal->handle, 330)); });
    // The log holds "okTrue0;": isOk() is already True inside the handler, and the key press
    // counts 0 clicks. After dispose() come True and 0 components, and the second show() leaves
    // the count at 0.
    EXPECT_EQ(Text(std::string(kFourControls) +
                   "d.show(); r = log + d.isOk() + d.countComponents(); d.show(); return r + d.countComponents();"),
              "okTrue0;True00");

    // Escape and the close box end it unconfirmed, also after Enter; show(false)
    // still runs a modal dialog.
    for (int how : {0, 1}) {
        // Enter comes first so that isOk() has been True during the run; the later False then
        // proves that closing resets it.
        steps.push_back([](Window*) { headless::PressKey(VK_RETURN); });
        // 0 presses Escape, 1 sends the close command of the system menu. Posting it lets the step
        // return before the dialog handles the message.
        steps.push_back([how](Window* modal) {
            if (how == 0)
                headless::PressKey(VK_ESCAPE);
            else
                PostMessageA(modal->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        // The same isOk() reads True in the handler's log and False after show() returns.
        EXPECT_EQ(Text(std::string(kFourControls) + "d.show(false); return log + d.isOk();"), "okTrue0;False") << how;
        // Had show(false) returned without a modal run, its steps would still be queued and would
        // spill into the next round.
        EXPECT_TRUE(steps.empty());
    }
}

TEST_F(DialogRunTest, AHandlersErrorEndsShowWithTheComponentsLetGo) {
    // No closing step follows, so the handler's error alone has to end the modal run.
    steps.push_back([](Window* modal) { ClickAt(Control(modal->handle, 300)); });
    // The error raised in the handler passes out through d.show() and becomes the error of the
    // whole script.
    EXPECT_EQ(Fails("function bad(e) { new Dimension(new Point()); }"
                    "d = new Dialog('E'); b = new Button('B'); d.resize(300, 200); b.resize(80, 24); d.add(b); b.handleEvent = bad; d.show();"),
              kErrCannotCast);
    // A second run reads the globals left by the failed one: the dialog holds 0 components, the
    // button object still knows its text "B", and TestWindow(b) is empty because the window is
    // gone.
    EXPECT_EQ(Text("return '' + d.countComponents() + b.getText() + TestWindow(b);"), "0B");
}

// TestWindow lists y, x, width and height, then two state flags and the id. Windows exist from
// d.add() on, even before show(), which is why these rows can inspect them without a modal run.
TEST_F(DialogRunTest, PlacesWindowsAndKeepsContainerRules) {
    // Index -1 appends and a component may be added twice: a, then b at the end, then a at 0 gives
    // a, a, b, hence count 3 with b at index 2. An index past the end raises 600, but removing a
    // component that was never added changes nothing. A nested container gets no window yet uses
    // up id 300, so the label added after it has 310.
    RunTable(*this, "containers",
             {
                 // "y" = 10 stores only; reshape() moves the window there.
                 {"d = new Dialog('P', false); b = new Button('B'); b.reshape(5, 6, 70, 20); b.disable(); b.hide();"
                  "d.add(b); a = TestWindow(b); b.y = 10; m = TestWindow(b); b.reshape(); "
                  "return a + '|' + m + '|' + TestWindow(b);",
                  "5,6,70,20,1,0,300|5,6,70,20,1,0,300|10,6,70,20,1,0,300"},
                 {"d = new Dialog('P'); b = new Button(); d.add(b); b.resize(new Dimension(40, 30)); b.move(1, 2);"
                  "return TestWindow(b) + ' ' + b.bounds().toString() + b.location().toString() + b.size().toString();",
                  "1,2,40,30,1,1,300 (1,2)(40,30)(1,2)(40,30)"},
                 {"c = new Container(); return '' + c.getComponent(-1) + c.getComponent(0);", ""},
                 {"c = new Container(); a = new Label(); b = new Label(); c.add(a); c.add(b, -1); c.add(a, 0);"
                  "return '' + c.countComponents() + (c.getComponent(2) == b);",
                  "3True"},
                 {"c = new Container(); c.add(new Label(), 5);", "error 600"},
                 {"c = new Container(); c.add(5);", "error 7002"},
                 {"c = new Container(); c.locate(1);", "error 7010"},
                 {"c = new Container(); c.removeAll();", "error 7010"},
                 {"c = new Container(); a = new Label(); c.add(a); c.remove(new Label()); return c.countComponents();",
                  "1"},
                 // A container inside a dialog, and what it holds, get no window.
                 {"d = new Dialog('C'); c = new Container(); a = new Label('x'); c.add(a); d.add(c);"
                  "return '[' + TestWindow(c) + TestWindow(a) + ']' + TestWindow(d.add(new Label('y')));",
                  "[]0,0,0,0,1,1,310"},
                 {"c = new Component(); c.extra = 5; c.width = 7; return '' + c.extra + c.toString();",
                  "5(0,0)(7,0)"},
                 {"function f(e) { return this.width; } c = new Component(); c.width = 3; c.f = f; return c.f(1);",
                  "3"},
                 {"c = new Component(); c.width = 'w';", "error 7002"},
                 {"c = new Component(); c.handleEvent(5);", "error 7002"},
                 {"c = new Component(); return c.handleEvent(new Event());", "False"},
             });
    // A title is cut to 255 characters: 300 go in, 255 come back.
    EXPECT_EQ(Text("d = new Dialog('" + std::string(300, 'x') + "'); return d.getTitle().length;"), "255");
}

// ---- Controls

class ControlsTest : public ToolkitTest {};

// The controls answer from their own stored items until d.add() gives them a window, so several
// calls are tried in both states. A sorted choice without a window still has 'b', the first added,
// at index 0; with one, 'a' is selected at first.
TEST_F(ControlsTest, StateWithAndWithoutWindows) {
    // Item ranges include both ends: delItems(0, 1) empties a list of two and raises 7002 on a
    // list of one, while the reversed delItems(3, 1) removes nothing. addItem with an index
    // replaces, so 'B' takes the place and the selection of 'b' and the count stays 4. In the
    // sorted list of z, y, x the selected indexes read "2,0": the numbers follow the order of
    // adding, their sequence the window's order x, y, z. Label's constructor keeps alignment 7,
    // but setAlignment(4) raises 7002.
    RunTable(*this, "controls",
             {
                 {"c = new Choice(true); c.addItem('b'); c.addItem('a'); c.addItem('c');"
                  "return c.getItem(0) + c.getSelectedIndex();",
                  "b"},
                 {"l = new Listbox(); return l.getSelectedIndex();", "0"},
                 {"c = new Choice(); c.addItem('a'); c.select('a'); return '' + c.getSelectedItem();", "a"},
                 {"c = new Choice(); c.addItem('a'); c.select('z');", "error 7002"},
                 {"c = new Choice(); c.addItem('a'); c.select(1);", "error 7002"},
                 {"c = new Choice(); c.addItem();", "error 7010"},
                 {"c = new Choice(); c.getItem(0);", "error 7002"},
                 // A sorted choice with a window: "select" by text selects the window's item.
                 {"d = new Dialog('C', false); c = new Choice(true); c.addItem('b'); c.addItem('a'); c.addItem('c');"
                  "d.add(c); r = c.getSelectedItem(); c.select('c'); r = r + c.getSelectedItem() + c.getSelectedIndex();"
                  "c.removeAll(); return r + c.countItems() + c.getSelectedIndex();",
                  "ac20"},
                 {"l = new Listbox(4, true); l.addItem('a'); l.addItem('b'); l.addItem('c'); l.addItem('d');"
                  "l.select(1); l.select(2); r = l.getSelectedItems().join(','); l.delItems(3, 1);"
                  "l.addItem('B', 1); return r + '|' + l.countItems() + l.getItem(1) + l.isSelected(1);",
                  "b,c|4BTrue"},
                 {"l = new Listbox(4, true); l.addItem('a'); l.delItems(0, 1);", "error 7002"},
                 {"l = new Listbox(4, true); l.addItem('a'); l.addItem('b'); l.delItems(0, 1); return l.countItems();",
                  "0"},
                 {"l = new Listbox(); l.addItem('a'); l.addItem('b'); l.select('b');"
                  "return '' + l.isSelected(1) + l.isSelected(0) + l.getSelectedIndexes().length;",
                  "TrueFalse0"},
                 // With a window, "select" twice toggles an item of a multiple selection.
                 {"d = new Dialog('L', false); l = new Listbox(4, true, true); l.addItem('z'); l.addItem('y');"
                  "l.addItem('x'); d.add(l); l.select(0); l.select(2); r = l.getSelectedIndexes().join(','); l.select(0);"
                  "r = r + '|' + l.getSelectedItems().join(',') + '|' + l.getSelectedIndex(); l.delItem(1);"
                  "return r + '|' + l.getSelectedItems().join(',') + l.countItems();",
                  "2,0|x|0|x2"},
                 // Replacing an item keeps its place in the window, sorted or not.
                 {"d = new Dialog('R', false); u = new Listbox(); v = new Listbox(3, false, true); d.add(u); d.add(v);"
                  "u.addItem('a'); u.addItem('b'); v.addItem('q'); v.addItem('p'); u.addItem('W', 0); v.addItem('o', 0);"
                  "u.select('W'); v.select('o'); v.select('p');"
                  "return '' + u.getSelectedIndex() + u.getItem(0) + v.getSelectedIndex() + v.getItem(0);",
                  "0W1o"},
                 {"l = new Listbox('n');", "error 7002"},
                 {"l = new Label('x', 7); return l.getAlignment() + l.getText();", "7x"},
                 {"l = new Label('x'); l.setAlignment(4);", "error 7002"},
                 {"l = new Label('x'); l.setText();", "error 7010"},
                 {"d = new Dialog('A', false); l = new Label('x', 1); d.add(l); l.setAlignment(3); l.setText('y');"
                  "return l.getAlignment() + l.getText() + TestWindow(l);",
                  "3y0,0,0,0,1,1,300"},
                 {"b = new Button('b'); b.setText('c'); return b.getText();", "c"},
                 {"c = new Checkbox('x', null, true); c.setState(false); return '' + c.getState() + c.getText();",
                  "Falsex"},
             });
}

TEST_F(ControlsTest, ChoiceFollowsTheUserAndCheckboxHandlersRunOnceOrTwice) {
    // The user picks 'a' of a sorted choice of 'b', 'a', 'c'.
    steps.push_back([](Window* modal) {
        ::SetFocus(Control(modal->handle, 300));
        // The window shows a, b, c, so End selects 'c' and Home then 'a'; each change calls the
        // handler.
        headless::PressKey(VK_END);
        headless::PressKey(VK_HOME);
    });
    // Nothing else closes the dialog, so without this step show() would have no queued end.
    steps.push_back([](Window*) { headless::PressKey(VK_ESCAPE); });
    // The two changes log "c1" and "a1". The final index is 1, the place of 'a' in the order of
    // adding b, a, c, although it stands first in the window; it is still known after the run has
    // closed the window.
    EXPECT_EQ(Text("function picked(e) { log = log + this.getSelectedItem() + e.clickCount; }"
                   "d = new Dialog('C'); c = new Choice(true); c.addItem('b'); c.addItem('a'); c.addItem('c');"
                   "d.add(c); log = ''; c.handleEvent = picked; d.show(); return log + '|' + c.getSelectedIndex();"),
              "c1a1|1");

    // A checkbox handler that does not answer true runs again as the command.
    for (const char* answer : {"false", "1", "true"}) {
        // The number 1 is among the answers to show that it does not count as true.
        steps.push_back([](Window* modal) { ClickAt(Control(modal->handle, 300)); });
        steps.push_back([](Window*) { headless::PressKey(VK_ESCAPE); });
        // The first call has clickCount 1, the repeat 0. The state is True in both, so the box is
        // already checked when the handler first runs and the repeat does not toggle it again.
        EXPECT_EQ(Text(std::string("function f(e) { log = log + e.clickCount + this.getState(); return ") + answer +
                       "; } d = new Dialog('K'); c = new Checkbox('k'); d.resize(300, 200); c.resize(80, 20); d.add(c); log = ''; c.handleEvent = f;"
                       "d.show(); return log;"),
                  std::string(answer) == "true" ? "1True" : "1True0True")
            << answer;
    }
}

// ---- Lifetimes

TEST_F(ToolkitTest, ARunThatCannotBeKeptClosesItsModelessDialog) {
    // A modeless show() returns at once, so TestWindow(b) still finds the window while the script
    // is running. The next run finds both windows gone but 1 component left, unlike a modal run,
    // which empties its dialog.
    EXPECT_EQ(Text("function f(e) { TestLog('clicked'); } d = new Dialog('M', false); b = new Button('B');"
                   "b.reshape(10, 10, 60, 20); d.add(b); b.handleEvent = f; d.show(); return TestWindow(b);"),
              "10,10,60,20,1,1,300");
    // The run has ended: its dialog is closed, a click where it was runs nothing.
    EXPECT_EQ(Text("return '' + d.countComponents() + TestWindow(d) + TestWindow(b);"), "1");
    headless::Click(headless::Button::Left, 100, 100);
    // Queued messages must be delivered before the log is read, or an empty log would prove
    // nothing.
    headless::Pump();
    EXPECT_EQ(gToolkitLog, "");
}

// A group's current member is the checked one, and getCurrent() gives nothing while no member is
// checked.
TEST_F(ToolkitTest, CheckboxGroupsKeepTheirMembers) {
    // Dropping the script's reference to a checkbox must not upset the group that holds it.
    // setCurrent() accepts just the group's own checkboxes: one created without the group raises
    // 7002, as the number 5 does. Groups take new members such as "note", where a Point refuses
    // "z".
    RunTable(*this, "groups",
             {
                 {"g = new CheckboxGroup(); return '' + g.getCurrent();", ""},
                 {"g = new CheckboxGroup(); c = new Checkbox('a', g); c = null; return '' + g.getCurrent();", ""},
                 {"g = new CheckboxGroup(); a = new Checkbox('a', g); b = new Checkbox('b', g, true);"
                  "return g.getCurrent().getText() + a.getState() + b.getState();",
                  "bFalseTrue"},
                 {"g = new CheckboxGroup(); a = new Checkbox('a', g); g.setCurrent(new Checkbox('x'));", "error 7002"},
                 {"g = new CheckboxGroup(); g.setCurrent(5);", "error 7002"},
                 {"g = new CheckboxGroup(); g.note = 'n'; return g.note;", "n"},
             });

    // Three of one group in a dialog: "setCurrent" checks only the second;
    // after the user clicks the third, "getCurrent" gives the third.
    steps.push_back([](Window* modal) {
        // 'a' was created checked and setCurrent(b) ran after the windows existed, so the change
        // has to reach both windows: b gains the mark and a loses it.
        EXPECT_EQ(SendMessageA(Control(modal->handle, 310), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendMessageA(Control(modal->handle, 300), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        ClickAt(Control(modal->handle, 320));
    });
    steps.push_back([](Window*) { headless::PressKey(VK_ESCAPE); });
    // The handler sees 'c' as current already, so the group is updated before it is called;
    // answering true avoids the second call. After the run the states False, False, True and the
    // current 'c' remain, though the windows are gone.
    EXPECT_EQ(Text("function f(e) { seen = g.getCurrent().getText(); return true; }"
                   "d = new Dialog('G'); d.resize(300, 200); g = new CheckboxGroup(); a = new Checkbox('a', g, true);"
                   "b = new Checkbox('b', g); c = new Checkbox('c', g); a.reshape(0, 0, 40, 16); b.reshape(0, 20, 40, 16);"
                   "c.reshape(0, 40, 40, 16); d.add(a); d.add(b); d.add(c); c.handleEvent = f; g.setCurrent(b);"
                   "d.show(); return seen + a.getState() + b.getState() + c.getState() + g.getCurrent().getText();"),
              "cFalseFalseTruec");
}

}  // namespace
}  // namespace toolkit_test
