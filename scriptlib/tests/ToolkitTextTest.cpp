// The typed-input controls of script dialogs on the headless window
// manager: text fields and areas with their clear-only, password and
// button modes, the text kept after a modal run, the date field's size,
// validation and storing, and the text combo's modes and history.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "ToolkitText.h"
#include "core/Resources.h"
#include "platform/fonts.h"

namespace toolkit_test {
namespace {

struct TextCase {
    const char* source;
    const char* expected;  // the returned text, or "error N"
};

// Test globals that reach a component's window while the script runs.
HWND WindowOf(const NativeArgs& args) {
    auto* c = args.Get(0).Tag() == kTagObject ? dynamic_cast<ComponentVal*>(args.Get(0).Object()) : nullptr;
    return c ? c->Handle() : nullptr;
}
void PushText(Executor& ex, const std::string& text) {
    Val v;
    v.SetString(text.c_str());
    ex.Push(v);
}
// TestPeer(c): "style limit shown-button ave-width line-height" of its window.
void TestPeer(Executor& ex) {
    NativeArgs args(ex);
    HWND h = WindowOf(args);
    std::string text;
    if (h) {
        auto* edit = dynamic_cast<Edit*>(Window::FromHandle(h));
        auto* button = dynamic_cast<ButtonEdit*>(edit);
        TEXTMETRICA tm{};
        HDC dc = GetDC(h);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc, &tm);
        ReleaseDC(h, dc);
        text = std::to_string(GetWindowLongA(h, GWL_STYLE)) + " " + std::to_string(edit ? edit->limit : -1) + " " +
               std::to_string(button && button->shown && button->ButtonRect().right > button->ButtonRect().left) +
               " " + std::to_string(tm.tmAveCharWidth) + " " + std::to_string(tm.tmHeight);
    }
    PushText(ex, text);
}
// TestInput(c, what): focuses the window, then "key:N" presses key N,
// "char:C" types C, "text:T" sets the text as the program does, "blur"
// takes the focus away. Answers the window's text afterwards.
void TestInput(Executor& ex) {
    NativeArgs args(ex);
    HWND h = WindowOf(args);
    std::unique_ptr<char, FreeDeleter> what(args.GetString(1));
    const std::string w = what.get();
    if (h) {
        ::SetFocus(h);
        if (w.rfind("key:", 0) == 0) headless::PressKey(UINT(std::stoi(w.substr(4))));
        else if (w.rfind("char:", 0) == 0) headless::TypeChar(static_cast<unsigned char>(w[5]));
        else if (w.rfind("text:", 0) == 0) dynamic_cast<Edit*>(Window::FromHandle(h))->SetText(w.substr(5).c_str());
        else if (w == "blur") ::SetFocus(nullptr);
        headless::Pump();
    }
    PushText(ex, std::string(h ? WindowText(h) : "") + (h && GetFocus() == h ? "*" : ""));
}
// TestCombo(c): "mode area attribute" of a text combo, then its list items.
void TestCombo(Executor& ex) {
    NativeArgs args(ex);
    HWND h = WindowOf(args);
    auto* combo = h ? dynamic_cast<LTextComboJ*>(Window::FromHandle(h)) : nullptr;
    std::string text;
    if (combo) {
        text = std::to_string(combo->mode) + " " + std::to_string(combo->area) + " " + std::to_string(combo->attribute);
        const int count = int(SendMessageA(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char item[300] = "";
            SendMessageA(h, CB_GETLBTEXT, WPARAM(i), LPARAM(item));
            text += std::string("|") + item;
        }
    }
    PushText(ex, text);
}
// TestFlags(c): R, P and M for the read-only, password and multi-line
// styles of its window.
void TestFlags(Executor& ex) {
    NativeArgs args(ex);
    const DWORD style = DWORD(GetWindowLongA(WindowOf(args), GWL_STYLE));
    PushText(ex, std::string(style & ES_READONLY ? "R" : "") + (style & ES_PASSWORD ? "P" : "") +
                     (style & ES_MULTILINE ? "M" : ""));
}
FuncGlobal testFlagsGlobal("TestFlags", TestFlags);
FuncGlobal testPeerGlobal("TestPeer", TestPeer);
FuncGlobal testInputGlobal("TestInput", TestInput);
FuncGlobal testComboGlobal("TestCombo", TestCombo);

class TextControlsTest : public ToolkitTest {
protected:
    // The fields' drop button pictures live in the program's main library.
    static void SetUpTestSuite() {
        ToolkitTest::SetUpTestSuite();
        LoadMainResourceLibrary();
    }

    void Table(std::initializer_list<TextCase> cases) {
        for (const TextCase& c : cases) EXPECT_EQ(Text(c.source), c.expected) << c.source;
    }
};

TEST_F(TextControlsTest, ArgumentsAndStoredState) {
    Table({
        {"t = new TextComponent(); return '' + t.isEditable() + t.getText().length;", "False0"},
        {"t = new TextComponent(); t.setText('q'); return t.getText();", "q"},
        {"f = new TextField('abc', -1); return '' + f.isEditable() + f.getText();", "Falseabc"},
        {"f = new TextField('abc'); f.setEditable(false); return '' + f.isEditable();", "False"},
        {"f = new TextField('abc'); f.setText();", "error 7010"},
        {"f = new TextField('abc'); f.setEditable();", "error 7010"},
        {"f = new TextField('abc'); f.button = 'x';", "error 7002"},
        {"f = new TextField('abc'); f.button = 2; return '' + (f.button == undefined);", "True"},
        {"f = new TextField('abc', 'p');", "error 7002"},
        {"a = new TextArea('x', 'y');", "error 7002"},
        {"a = new TextArea('xy', 40); return a.getText().length;", "2"},
        {"e = new DateEdit(5);", "error 7002"},
        {"e = new DateEdit(); return '' + (e.getDate() == undefined);", "True"},
        {"e = new DateEdit(new Date(2021, 4, 17)); g = e.getDate();"
         "return g.getFullYear() + '/' + g.getMonth() + '/' + g.getDate() + '/' + g.getHours();",
         "2021/4/17/0"},
        {"e = new DateEdit(new Date(2021, 4, 17)); e.setDate(undefined); return '' + (e.getDate() == undefined);",
         "True"},
        {"e = new DateEdit(new Date(2021, 4, 17)); e.erase(); return '' + (e.getDate() == undefined);", "True"},
        {"e = new DateEdit(); e.setDate();", "error 7010"},
        {"e = new DateEdit(); e.setDate('2020');", "error 7002"},
        {"t = new TextEdit(); return '' + (t.getText() == undefined);", "True"},
        {"t = new TextEdit('x'); t.setText(); r = '' + (t.getText() == undefined); t.setText('y');"
         "t.addString('z'); return r + t.getText();",
         "Truey"},
    });
}

TEST_F(TextControlsTest, FieldWindowsKeepTheirModes) {
    // Clear-only: read-only, and Delete, Backspace or '.' empty it.
    for (const char* key : {"key:46", "key:8", "char:."}) {
        EXPECT_EQ(Text(std::string("d = new Dialog('T', false); f = new TextField('abc', -1); d.add(f);")
                       + "s = TestFlags(f); r = TestInput(f, '" + key + "');"
                       + "return s + r + f.getText().length;"),
                  "R*0")
            << key;
    }
    // Password fields with the default limit or the given one; the
    // editable flag leaves a shown window as it is.
    Table({
        {"d = new Dialog('P', false); f = new TextField('abc', true); d.add(f); p = TestPeer(f).split(' ');"
         "return TestFlags(f) + p[1];",
         "P32767"},
        {"d = new Dialog('P', false); f = new TextField('abc', 10, true); d.add(f); p = TestPeer(f).split(' ');"
         "return TestFlags(f) + p[1];",
         "P10"},
        {"d = new Dialog('E', false); f = new TextField('abc'); d.add(f); f.setEditable(false);"
         "return TestFlags(f) + f.isEditable();",
         "False"},
        {"d = new Dialog('A', false); a = new TextArea('x'); d.add(a); return TestFlags(a);",
         "M"},
        {"d = new Dialog('B', false); f = new TextField('x'); f.resize(120, 24); d.add(f); r = TestPeer(f).split(' ')[2];"
         "f.button = 2; r = r + TestPeer(f).split(' ')[2]; f.button = 0; return r + TestPeer(f).split(' ')[2];",
         "010"},
        // "setText" shows the text; the window's changes follow into the field.
        {"d = new Dialog('S', false); f = new TextField('x'); d.add(f); f.setText('yz'); r = TestInput(f, 'text:q');"
         "return r + f.getText();",
         "q*q"},
    });
}

TEST_F(TextControlsTest, TypedTextAndTheButtonInAModalRun) {
    // 600 characters typed; F4 on the field's button calls its handler,
    // which reads them all while the window lives.
    steps.push_back([](Window* modal) {
        ::SetFocus(Control(modal->handle, 300));
        headless::TypeText(std::string(600, 'w').c_str());
        headless::PressKey(VK_F4);
    });
    steps.push_back([](Window*) { headless::PressKey(VK_ESCAPE); });
    EXPECT_EQ(Text("function f(e) { log = log + this.getText().length + e.clickCount + d.isOk(); }"
                   "d = new Dialog('F'); t = new TextField(''); t.button = 2; t.resize(200, 24); d.add(t);"
                   "log = ''; t.handleEvent = f; d.show(); return log + '|' + t.getText().length;"),
              "6000True|600");
    // Without a read while the window lived, the run keeps the first 511.
    steps.push_back([](Window* modal) {
        ::SetFocus(Control(modal->handle, 300));
        headless::TypeText(std::string(600, 'w').c_str());
    });
    steps.push_back([](Window*) { headless::PressKey(VK_ESCAPE); });
    EXPECT_EQ(Text("d = new Dialog('F'); t = new TextField(''); t.resize(200, 24); d.add(t); d.show();"
                   "return t.getText().length + '' + d.isOk();"),
              "511False");
}

TEST_F(TextControlsTest, DateFieldsSizeValidateAndStore) {
    // Always 10 average characters wide and 1.2 lines high.
    const std::string peer = Text("d = new Dialog('D', false); e = new DateEdit(new Date(2021, 0, 5)); e.resize(300, 70);"
                                  "d.add(e); return TestPeer(e) + ' ' + e.width + ' ' + e.height + ' ' + TestWindow(e);");
    int style, limit, shown, average, line, width, height;
    ASSERT_EQ(sscanf(peer.c_str(), "%d %d %d %d %d %d %d", &style, &limit, &shown, &average, &line, &width, &height), 7)
        << peer;
    EXPECT_EQ(width, 10 * average);
    EXPECT_EQ(height, line * 12 / 10);
    EXPECT_NE(peer.find("," + std::to_string(width) + "," + std::to_string(height) + ","), std::string::npos) << peer;
    // An invalid live text: "getDate" raises 1601 and keeps the stored date;
    // Enter shows 1601 once per change and keeps the focus; leaving the
    // field with a valid text stores it.
    EXPECT_EQ(Text("d = new Dialog('D', false); e = new DateEdit(); d.add(e); TestInput(e, 'text:99.99.9999');"
                   "e.getDate();"),
              "error 1601");
    answers = {IDCANCEL, IDCANCEL};
    EXPECT_EQ(Text("d = new Dialog('D', false); e = new DateEdit(new Date(2021, 0, 5)); d.add(e); d.show(true);"
                   "TestInput(e, 'text:99.99.9999'); try { e.getDate(); r = 'kept'; } catch (x) { r = 'raised'; }"
                   "r = r + TestInput(e, 'key:13') + TestInput(e, 'key:13'); TestInput(e, 'text:88.88.8888');"
                   "TestInput(e, 'key:13'); TestInput(e, 'blur'); d.dispose(); return r + e.getDate().getDate();"),
              "raised99.99.9999*99.99.9999*5");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Text("d = new Dialog('D', false); e = new DateEdit(); d.add(e); e.setDate(new Date(2022, 2, 9));"
                   "TestInput(e, 'blur'); d.dispose(); g = e.getDate(); return g.getMonth() + '/' + g.getDate();"),
              "2/9");
}

TEST_F(TextControlsTest, TextCombosCheckWordsOrCompleteValues) {
    Table({
        {"d = new Dialog('W', false); t = new TextEdit('x', 5); d.add(t); return TestCombo(t);", "1 65535 65535"},
        {"d = new Dialog('W', false); t = new TextEdit('x', 10, 2); d.add(t); return TestCombo(t) + '|' + t.getText();",
         "2 10 2|x"},
        // Only "getText" and "setText" store the combo's text.
        {"d = new Dialog('W', false); t = new TextEdit('x', 10, 2); d.add(t); t.setText('first');"
         "t.addString('offered'); r = TestCombo(t); d.dispose(); return r + '|' + t.getText();",
         "2 10 2|offered|first"},
        // "putStringToHistory" offers the text to the next combo.
        {"d = new Dialog('H', false); t = new TextEdit('remembered words', 10, 2); d.add(t); t.putStringToHistory();"
         "d.dispose(); d = new Dialog('N', false); n = new TextEdit('', 10, 2); d.add(n); return TestCombo(n);",
         "2 10 2|remembered words"},
    });
}

}  // namespace
}  // namespace toolkit_test
