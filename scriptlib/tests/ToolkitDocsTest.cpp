// The document controls of script dialogs on the headless window manager
// over a volume made by the test: the grid's current row and choice with
// and without a window, Enter toggling rows, the combo's field, keys, drop
// button and drop-down dialog, and lists held and given back.
#include <gtest/gtest.h>

#include "ToolkitDocsFixture.h"
#include "core/PackedDate.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DateField.h"
#include "script/DocumentRunner.h"

namespace toolkit_docs {
namespace {

namespace headless = platform::headless;
using toolkit_test::gToolkitLog;

ComponentVal* ComponentOf(const NativeArgs& args) {
    return args.Get(0).Tag() == kTagObject ? dynamic_cast<ComponentVal*>(args.Get(0).Object()) : nullptr;
}
void PushText(Executor& ex, const std::string& text) {
    Val v;
    v.SetString(text.c_str());
    ex.Push(v);
}

// TestGrid(g): "current/rows:chosen rows" of a grid's window, "" without one.
void TestGrid(Executor& ex) {
    NativeArgs args(ex);
    ComponentVal* c = ComponentOf(args);
    auto* grid = c && c->Handle() ? dynamic_cast<DocGridJ*>(c->Peer()) : nullptr;
    std::string text;
    if (grid) {
        text = std::to_string(grid->currentRow) + "/" + std::to_string(grid->rowCount) + ":";
        for (int row = 0; row < grid->rowCount; ++row)
            if (grid->IsCurrentRow(row)) text += std::to_string(row) + ",";
    }
    PushText(ex, text);
}
// TestKey(c, key): focuses the window and presses the key (a virtual key).
void TestKey(Executor& ex) {
    NativeArgs args(ex);
    ComponentVal* c = ComponentOf(args);
    const int key = args.GetInt(1);
    if (HWND h = c ? c->Handle() : nullptr) {
        ::SetFocus(h);
        headless::PressKey(UINT(key));
        headless::Pump();
    }
    ex.Push(Val::Undefined());
}
// TestCombo(c): "[shown]" of a combo's field, "<none>" when it shows nothing.
void TestCombo(Executor& ex) {
    NativeArgs args(ex);
    ComponentVal* c = ComponentOf(args);
    auto* combo = c ? dynamic_cast<DocComboDJ*>(c->Peer()) : nullptr;
    PushText(ex, !combo ? "" : combo->shown ? "[" + *combo->shown + "]" : "<none>");
}
// TestClick(c, inStrip): a left click in the drop button strip or in the text.
void TestClick(Executor& ex) {
    NativeArgs args(ex);
    ComponentVal* c = ComponentOf(args);
    auto* combo = c ? dynamic_cast<DocComboDJ*>(c->Peer()) : nullptr;
    if (combo && combo->handle) {
        const RECT strip = combo->ButtonStrip();
        const int x = args.GetBool(1) ? (strip.left + strip.right) / 2 : strip.left / 2;
        const POINT p = headless::ScreenPoint(combo->handle, x, strip.bottom / 2);
        headless::Click(headless::Button::Left, p.x, p.y);
        headless::Pump();
    }
    ex.Push(Val::Undefined());
}
// TestRefs(o): the reference count of an object (the argument's own excluded).
void TestRefs(Executor& ex) {
    NativeArgs args(ex);
    ValObj* object = args.Get(0).Object();
    ex.PushInt(object ? int32_t(object->RefCount()) : -1);
}
FuncGlobal testGridGlobal("TestGrid", TestGrid);
FuncGlobal testKeyGlobal("TestKey", TestKey);
FuncGlobal testComboGlobal("TestDocCombo", TestCombo);
FuncGlobal testClickGlobal("TestClick", TestClick);
FuncGlobal testRefsGlobal("TestRefs", TestRefs);

const std::vector<std::string> kNames = {"alpha", "beta", "gamma", "delta"};

// A modeless dialog d showing grid g over every document, handler logging.
const std::string kShownGrid =
    "function ev(e) { TestLog('ev' + e.clickCount); }"
    "d = new Dialog('G', false); d.resize(300, 260); L = new List(10);";
std::string AddGrid(const std::string& made) {
    return kShownGrid + "g = " + made + "; g.reshape(10, 10, 200, 150); g.handleEvent = ev; d.add(g); d.show();";
}

struct Case {
    std::string source;
    std::string expected;
};

class DocGridTest : public ToolkitDocsTest {
protected:
    void Table(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            gToolkitLog.clear();
            EXPECT_EQ(Text(c.source), c.expected) << c.source;
        }
    }
};

TEST_F(DocGridTest, ChoiceCurrentRowAndMembersWithAndWithoutAWindow) {
    Open(kNames);
    const std::string a = N(0), b = N(1), c = N(2), e = N(3);
    Table({
        // "select" before the window: the third row is current and chosen once shown.
        {"L = new List(10); g = new DocGrid(L); g.select(2); d = new Dialog('G', false); d.add(g);"
         "return TestGrid(g) + g.getSelectedIndex();",
         "2/4:2,2"},
        // Never shown: the smallest chosen document, or undefined; index 0, text ''.
        {"g = new DocGrid(new List(10), true); r = '' + (g.getSelectedND() == undefined); g.select(3); g.select(1);"
         "return r + (g.getSelectedND() == " + b + ") + g.getSelectedIndex() + '[' + g.getSelected() + ']' + "
         "g.getSelectedList().Size;",
         "TrueTrue0[]2"},
        // Without the multiple-choice flag "select" keeps one document, "setSelectedList" several.
        {"g = new DocGrid(new List(10)); g.select(0); g.select(2); r = g.getSelectedList().Size;"
         "s = new List(); s.Add(" + a + "); s.Add(" + e + "); g.setSelectedList(s); return r + ' ' + g.getSelectedList().Size;",
         "1 3"},
        // Shown: the current row's document, whatever the choice holds.
        {AddGrid("new DocGrid(L)") + "s = new List(); s.Add(" + e + "); g.setSelectedList(s); g.setDoc(" + c + ");"
         "return TestGrid(g) + ' ' + (g.getSelectedND() == " + c + ") + (g.getCurrentND() == " + c + ") + "
         "g.getSelectedIndex() + g.getSelected();",
         "2/4:2, TrueTrue2gamma"},
        {AddGrid("new DocGrid(L)") + "g.setDoc(999999); g.deselect(7); return TestGrid(g) + g.getSelectedList().Size;",
         "0/4:0"},
        {AddGrid("new DocGrid(L, true)") + "g.select(1); g.select(3); g.deselect(1); r = TestGrid(g); g.deselect();"
         "return r + '|' + TestGrid(g);",
         "3/4:3,|3/4:"},
        // A list given later replaces the rows and empties the choice.
        {AddGrid("new DocGrid(L)") + "g.select(1); s = new List(); s.Add(" + b + "); s.Add(" + c + "); g.setList(s);"
         "return TestGrid(g) + g.getList().Size;",
         "0/2:2"},
        {AddGrid("new DocGrid(new List())") + "g.getSelected();", "error 600"},
        // Without a list: undefined, and nothing changes.
        {"g = new DocGrid(); g.select(0); g.deselect(0); return '' + (g.getList() == undefined) + "
         "(g.getSelectedND() == undefined) + (g.getSelectedList() == undefined);",
         "TrueTrueTrue"},
        {AddGrid("new DocGrid()") + "g.select(0); return TestGrid(g) + (g.getSelectedIndex() == undefined);",
         "0/0:True"},
        {"g = new DocGrid(5);", "error 7002"},
        {"g = new DocGrid(); g.setList(3);", "error 7002"},
        {"g = new DocGrid(); g.setSelectedList(new Object());", "error 7002"},
        {"g = new DocGrid(); g.setDoc();", "error 7010"},
    });
}

TEST_F(DocGridTest, EnterTogglesTheCurrentRowAndCallsTheHandler) {
    Open(kNames);
    Table({
        // Single choice: Enter chooses only that row; Enter again un-chooses it.
        {AddGrid("new DocGrid(L)") + "TestKey(g, 13); r = TestGrid(g); TestKey(g, 40); TestKey(g, 13);"
         "r = r + '|' + TestGrid(g); TestKey(g, 13); return r + '|' + TestGrid(g);",
         "0/4:0,|1/4:1,|1/4:"},
        // Multiple choice: rows accumulate.
        {AddGrid("new DocGrid(L, true)") + "TestKey(g, 13); TestKey(g, 40); TestKey(g, 40); TestKey(g, 13);"
         "return TestGrid(g) + g.getSelectedList().Size;",
         "2/4:0,2,2"},
        // An empty grid still calls the handler.
        {AddGrid("new DocGrid(new List())") + "TestKey(g, 13); return TestGrid(g);", "0/0:"},
    });
    EXPECT_EQ(gToolkitLog, "ev2;");
    gToolkitLog.clear();
    EXPECT_EQ(Text(AddGrid("new DocGrid(L)") + "TestKey(g, 13); TestKey(g, 13); return 1;"), "1");
    EXPECT_EQ(gToolkitLog, "ev2;ev2;");
}

class DocComboTest : public DocGridTest {};

const std::string kShownCombo =
    "function ev(e) { TestLog('ev' + e.clickCount + ' ' + c.getSelected()); }"
    "d = new Dialog('C', false); d.resize(300, 200); L = new List(10);";
std::string AddCombo(const std::string& made) {
    return kShownCombo + "c = " + made + "; c.reshape(10, 10, 200, 24); c.handleEvent = ev; d.add(c); d.show();";
}

TEST_F(DocComboTest, ChoosingStoresAndShowsTheDocument) {
    Open({"alpha", "beta", "#17", "gamma"});
    const std::string a = N(0), b = N(1), unnamed = N(2);
    Table({
        {"c = new DocCombo(); return '' + (c.getSelectedIndex() == undefined) + (c.getSelectedND() == undefined) + "
         "(c.getSelected() == undefined);",
         "TrueTrueTrue"},
        // A document outside the list: index 0, the document itself.
        {"c = new DocCombo(new List(10)); c.setDoc(999); return c.getSelectedIndex() + ' ' + c.getSelectedND() + ' ' + "
         "c.getSelected();",
         "0 999 ???"},
        {"c = new DocCombo(new List(10)); c.select(1); return c.getSelectedIndex() + ' ' + (c.getSelectedND() == " + b +
             ") + ' ' + c.getSelected();",
         "1 True beta"},
        {"c = new DocCombo(new List(10)); c.select(9); return c.getSelectedIndex() + ' ' + c.getSelectedND();", "9 0"},
        {"c = new DocCombo(new List(10)); c.select(1); c.select(); return '' + (c.getSelectedND() == undefined);",
         "True"},
        // Shown: the name, nothing for a document without a string first
        // field, "???" for one that cannot be read.
        {AddCombo("new DocCombo(L)") + "c.select(0); r = TestDocCombo(c); c.setDoc(" + unnamed + ");"
         "r = r + TestDocCombo(c) + '[' + c.getSelected() + ']'; c.setDoc(999); return r + TestDocCombo(c);",
         "[alpha]<none>[][???]"},
        // After "setList": an empty field and nothing chosen.
        {AddCombo("new DocCombo(L)") + "c.setDoc(" + a + "); c.setList(new List(10));"
         "return TestDocCombo(c) + (c.getSelectedND() == undefined);",
         "[]True"},
        // Chosen before the window: shown once made.
        {"L = new List(10); c = new DocCombo(L); c.select(3); d = new Dialog('C', false); d.add(c); return TestDocCombo(c);",
         "[gamma]"},
        {AddCombo("new DocCombo(L)") + "c.disable(); r = TestWindow(c).split(',')[5]; c.enable(); return r + TestWindow(c).split(',')[5];",
         "01"},
        // Escape is the dialog's: a modeless one closes.
        {AddCombo("new DocCombo(L)") + "TestKey(c, 27); return '[' + TestWindow(c) + ']';", "[]"},
        // The combo's first own variable is never found.
        {"c = new DocCombo(); c.mine = 5; c.other = 6; return '' + (c.mine == undefined) + c.other;", "True6"},
        {"c = new DocCombo(); c.setList(4);", "error 7002"},
        {"c = new DocCombo(); c.setDoc();", "error 7010"},
    });
    // Backspace and Delete empty the field and call the handler.
    gToolkitLog.clear();
    EXPECT_EQ(Text(AddCombo("new DocCombo(L)") + "c.select(0); TestKey(c, 8); r = TestDocCombo(c) + "
                   "(c.getSelectedND() == undefined); c.select(1); TestKey(c, 46); return r + TestDocCombo(c);"),
              "[]True[]");
    EXPECT_EQ(gToolkitLog, "ev2 ;ev2 ;");
}

TEST_F(DocComboTest, TheDropDownPicksADocument) {
    Open({"alpha", "beta", "gamma"});
    const std::string a = N(0), c = N(2);
    int area = 0;
    // Down opens the drop-down at the chosen document; "Отменить" keeps the choice.
    steps.push_back([&](Window* modal) {
        auto* box = dynamic_cast<DlgGrid*>(modal);
        ASSERT_NE(box, nullptr);
        area = box->grid.Area();
        EXPECT_EQ(box->grid.currentRow, 1);
        EXPECT_EQ(GetFocus(), box->grid.handle);
        EXPECT_EQ(toolkit_test::WindowText(box->handle), "Pick one");
        PostMessageA(box->handle, WM_COMMAND, IDCANCEL, 0);
    });
    // A click in the button strip opens it; Down and Enter take the third.
    steps.push_back([](Window* modal) {
        auto* box = dynamic_cast<DlgGrid*>(modal);
        ASSERT_NE(box, nullptr);
        ::SetFocus(box->grid.handle);
        headless::PressKey(VK_DOWN);
        headless::PressKey(VK_RETURN);
    });
    // A list of any area lists under the area of its smallest document.
    EXPECT_EQ(Text("s = new List(); s.Add(" + a + "); s.Add(" + N(1) + "); s.Add(" + c + ");" + AddCombo("new DocCombo(s, 'Pick one')") +
                   "c.select(1); TestKey(c, 40); r = TestDocCombo(c); TestClick(c, false); TestClick(c, true);"
                   "return r + TestDocCombo(c) + (c.getSelectedND() == " + c + ") + c.getSelectedIndex();"),
              "[beta][gamma]True2");
    EXPECT_EQ(area, kDocs);
    EXPECT_EQ(gToolkitLog, "ev2 gamma;");
    // "Установить" on an empty list chooses nothing and calls no handler.
    steps.push_back([](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, IDOK, 0); });
    gToolkitLog.clear();
    EXPECT_EQ(Text(AddCombo("new DocCombo(new List())") + "TestKey(c, 40); return TestDocCombo(c) + (c.getSelectedND() == undefined);"),
              "<none>True");
    EXPECT_EQ(gToolkitLog, "");
}

// The combo's window holds its list while it exists and gives it back
// when it goes.
TEST_F(DocComboTest, AClosedDialogGivesTheListBack) {
    Open({"alpha"});
    EXPECT_EQ(Text("L = new List(10); c = new DocCombo(L); before = TestRefs(L); d = new Dialog('C', false); d.add(c);"
                   "shown = TestRefs(L); d.dispose(); d = null; return (shown - before) + ' ' + (TestRefs(L) - before);"),
              "1 0");
    EXPECT_EQ(Text("c = null; return TestRefs(L) - before;"), "-1");
}

// Code 10 of a document builds a modal dialog; the user types a text and a
// date, chooses the first and third rows and presses OK; the script writes
// the answers into a new document, which the engine reads back.
TEST_F(DocGridTest, ADocumentsDialogWritesTheChoiceIntoANewDocument) {
    Open(kNames);
    steps.push_back([](Window* modal) {
        ::SetFocus(toolkit_test::Control(modal->handle, 300));
        headless::TypeText("typed words");
        headless::Pump();
        ::SetFocus(toolkit_test::Control(modal->handle, 310));
        headless::TypeText("05032021");
        headless::Pump();
        ::SetFocus(toolkit_test::Control(modal->handle, 320));
        for (UINT key : {VK_RETURN, VK_DOWN, VK_DOWN, VK_RETURN}) headless::PressKey(key);
        toolkit_test::ClickAt(toolkit_test::Control(modal->handle, 330));
    });
    Doc code(&volume->database);
    code.SetArea(kDocs);
    scriptdb::AddCode(code, scriptdoc::kCode,
                      "function ok(e) { d.dispose(); return true; }"
                      "d = new Dialog('Entry'); d.resize(420, 300);"
                      "t = new TextField(''); t.reshape(10, 10, 200, 24); d.add(t);"
                      "e = new DateEdit(); e.reshape(10, 40, 100, 24); d.add(e);"
                      "g = new DocGrid(new List(10), true); g.reshape(10, 70, 200, 150); d.add(g);"
                      "b = new Button('OK', true); b.reshape(250, 10, 80, 24); b.handleEvent = ok; d.add(b); d.show();"
                      "n = new Document(); n.Area = 10; n.NewField(1, t.getText()); n.NewField(3, e.getDate());"
                      "n.NewField(6, g.getSelectedList()); n.Lock(); n.Write(); n.Unlock(); return n.NumDoc + ' ' + d.isOk();");
    Val result;
    try {
        ASSERT_TRUE(RunDocumentScript(code, scriptdoc::kCode, result, nullptr, runner->library));
    } catch (const Error& e) {
        FAIL() << "error " << e.Code() << " " << (e.Text() ? e.Text() : "");
    }
    const std::string text = librarytest::TextOf(result);
    ASSERT_EQ(text.substr(text.find(' ')), " True") << text;
    Doc made(&volume->database);
    made.Read(uint32_t(std::stoul(text)));
    EXPECT_STREQ(made.GetNameText(0), "typed words");
    TavrixField* date = made.FindField(kDateFieldType, scriptdoc::kDate);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetValue(), MakePackedDate(2021, 3, 5));
    auto* chosen = dynamic_cast<ArrayField*>(made.FindField(kArrayFieldType, scriptdoc::kArray));
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->Documents().Count(), 2);
    EXPECT_EQ(chosen->Documents().GetAt(0), volume->numbers[0]);
    EXPECT_EQ(chosen->Documents().GetAt(1), volume->numbers[2]);
}

}  // namespace
}  // namespace toolkit_docs
