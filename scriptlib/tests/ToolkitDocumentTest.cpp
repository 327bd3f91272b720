// Script dialogs made by the code of documents, run as the menu commands
// run it: a modal dialog the user fills in, whose answers the script writes
// into a new document of the volume, and modeless dialogs that outlive the
// run that showed them or close with it.
#include <gtest/gtest.h>

#include "ScriptDataBaseFixture.h"
#include "ToolkitFixture.h"
#include "database/fields/StringField.h"
#include "script/DocumentRunner.h"
#include "scriptlib/DocVal.h"

namespace toolkit_test {
namespace {

using scriptdb::kActs;

// TestSaveDoc(text): saves a new act named text into the test's database
// and answers its number (what the script "Document" class will do).
void TestSaveDoc(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> text(args.GetString(0));
    Doc doc(scriptdb::gTestDb);
    doc.SetArea(kActs);
    doc.SetStringField(1, text.get());
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    ex.PushInt(int32_t(doc.Number()));
}
FuncGlobal testSaveDocGlobal("TestSaveDoc", TestSaveDoc);

// TestDocNumber(): the number of the run's "Document", which must still be
// there when a kept run's handler asks after the caller's document is gone.
void TestDocNumber(Executor& ex) {
    NativeArgs args(ex);
    auto* self = dynamic_cast<DocVal*>(ex.Program().WithScope());
    ex.PushInt(self && self->Document() ? int32_t(self->Document()->Number()) : -1);
}
FuncGlobal testDocNumberGlobal("TestDocNumber", TestDocNumber);

class ToolkitDocumentTest : public scriptdb::ScriptDataBaseTest, public ModalAnswers {
protected:
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        headless::Reset();
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        StartScripts(*this);
        CreateGlobalScope();
        // Runs get a "Document" over the caller's document, as the library's
        // document class gives them.
        ScriptDocumentHooks hooks;
        hooks.makeDocument = [](Doc& document) -> ValObj* { return new DocVal(&document); };
        savedHooks = SetScriptDocumentHooks(hooks);
        Open({MakeScriptVolume("toolkit.db4")});
        (void)testSaveDocGlobal;
        (void)testDocNumberGlobal;
    }
    void TearDown() override {
        EXPECT_TRUE(steps.empty());
        Loop();
        SetModalDialog(nullptr);
        headless::SetIdleHook(nullptr);
        headless::Reset();
        ReleaseGlobalScope();
        SetScriptDocumentHooks(savedHooks);
        ScriptDataBaseTest::TearDown();
    }
    // Runs the messages that are ready and the idle handlers through the
    // library's loop.
    static void Loop() {
        for (int i = 0; i < 8; ++i) {
            try {
                PumpMessage(0, nullptr);
            } catch (const Error& e) {
                ADD_FAILURE() << "error " << e.Code();
            }
        }
    }
    // Runs source as code 10 of an act, as a menu command does; keep, when
    // given, takes the run. Answers the result's text.
    std::string RunCode(const std::string& source, KeptRun* keep = nullptr) {
        Doc doc(database.get());
        doc.SetArea(kActs);
        scriptdb::AddCode(doc, 10, source);
        Val result;
        try {
            EXPECT_TRUE(RunDocumentScript(doc, 10, result, nullptr, GetGlobalScope(), keep));
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return librarytest::TextOf(result);
    }

    ScriptDocumentHooks savedHooks;
};

TEST_F(ToolkitDocumentTest, AModalDialogsAnswersReachANewDocument) {
    steps.push_back([](Window* modal) {
        ::SetFocus(Control(modal->handle, 310));
        headless::PressKey(VK_END);
        headless::PressKey(VK_HOME);  // 'a', the first of the sorted items
        ClickListItem(Control(modal->handle, 320), 0);
        ClickListItem(Control(modal->handle, 320), 2);
        ClickAt(Control(modal->handle, 330));
        headless::PressKey(VK_RETURN);
    });
    const std::string answers = RunCode(
        "function onOk(e) { d.dispose(); return true; }"
        "d = new Dialog('Pick'); d.resize(360, 260); l = new Label('Choose'); l.reshape(10, 10, 200, 16); d.add(l);"
        "c = new Choice(true); c.addItem('b'); c.addItem('a'); c.addItem('c'); c.reshape(10, 30, 120, 100); d.add(c);"
        "s = new Listbox(4, true); s.addItem('x'); s.addItem('y'); s.addItem('z'); s.reshape(10, 60, 120, 80);"
        "d.add(s); k = new Checkbox('Tick'); k.reshape(150, 30, 100, 20); d.add(k);"
        "ok = new Button('OK', true); ok.reshape(150, 100, 80, 24); ok.handleEvent = onOk;"
        "d.add(ok); d.show();"
        "r = '' + c.getSelectedIndex() + '|' + s.getSelectedItems().join(',') + '|' + k.getState() + '|' + d.isOk();"
        "return TestSaveDoc(r);");
    const uint32_t number = uint32_t(std::stoul(answers));
    Doc saved(database.get());
    saved.Read(number);
    auto* field = dynamic_cast<StringField*>(saved.FieldOfAttribute(1));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Text(), "1|x,z|True|True");
}

// A modeless dialog keeps the run that showed it while it has a window;
// closing it, by the close box or by "dispose" from its own handler, lets
// the run go.
TEST_F(ToolkitDocumentTest, AModelessDialogKeepsItsRunUntilItCloses) {
    for (int how : {0, 1}) {
        gSentinelsGone = 0;
        gToolkitLog.clear();
        EXPECT_EQ(RunCode("function clicked(e) { TestLog('clicked ' + e.clickCount + ' ' + TestDocNumber()); return false; }"
                          "function closing(e) { d.dispose(); TestLog('disposed'); }"
                          "keep = TestSentinel(); d = new Dialog('M', false); d.resize(200, 100);"
                          "b = new Button('B'); b.reshape(10, 10, 60, 20); b.handleEvent = clicked; d.add(b);"
                          "x = new Button('X'); x.reshape(80, 10, 60, 20); x.handleEvent = closing; d.add(x);"
                          "d.show(); TestWindow(b); return TestWindow(x);"),
                  "80,10,60,20,1,1,310");
        HWND closer = gLastWindow;
        HWND dialog = GetParent(closer);
        ClickAt(GetDlgItem(dialog, 300));
        Loop();
        EXPECT_EQ(gToolkitLog, "clicked 0 0;");
        EXPECT_EQ(gSentinelsGone, 0);
        if (how == 0)
            PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            ClickAt(closer);
        Loop();
        EXPECT_FALSE(IsWindow(dialog)) << how;
        EXPECT_EQ(gSentinelsGone, 1) << how;
        EXPECT_EQ(gToolkitLog, how == 0 ? "clicked 0 0;" : "clicked 0 0;disposed;");
    }
}

// A caller that keeps the run itself ends it later: the dialog closes then,
// and a click where it was runs nothing.
TEST_F(ToolkitDocumentTest, ARunTheCallerKeepsClosesItsDialogAtItsEnd) {
    KeptRun keep;
    EXPECT_EQ(RunCode("function clicked(e) { TestLog('clicked'); } d = new Dialog('K', false); d.resize(200, 100);"
                      "b = new Button('B'); b.reshape(10, 10, 60, 20); b.handleEvent = clicked; d.add(b); d.show();"
                      "return TestWindow(b);",
                      &keep),
              "10,10,60,20,1,1,300");
    HWND button = gLastWindow;
    RECT r;
    GetWindowRect(button, &r);
    keep = KeptRun();
    EXPECT_FALSE(IsWindow(button));
    headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Loop();
    EXPECT_EQ(gToolkitLog, "");
}

}  // namespace
}  // namespace toolkit_test
