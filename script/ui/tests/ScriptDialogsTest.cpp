// The script dialogs and progress over a headless main window: file
// dialogs and message boxes answered through scripted input, the status
// line's progress, the stop dialog polled by a looping script, the update
// packages' entry, the toolbar text with its handler runs, and the menu
// documents' code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/LangDll.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/DBaseStyles.h"
#include "database/documents/Doc.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "gui/FileDialog.h"
#include "gui/Gui.h"
#include "gui/MessageLoop.h"
#include "platform/combobox.h"
#include "platform/commdlg.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "script/ScriptLibrary.h"
#include "MenuScriptRunner.h"
#include "scriptui/ScriptDialogs.h"
#include "scriptui/ShellObj.h"
#include "ToolbarText.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "shell/StatusBar.h"
#include "shell/ToolBars.h"
#include "testsupport/ModalAnswers.h"
#include "viewer/ScreenDoc.h"
#include "testsupport/TestFolder.h"

namespace {

namespace headless = platform::headless;
using librarytest::Compile;
using librarytest::SourceRun;

// Clicks Stop of the running progress box; the click waits in the queue.
void PostStop(Executor& ex) {
    // With no progress box up, or one whose Stop button has no window yet, no click is queued and
    // the script simply carries on. A looping script then has to end by its own limit.
    if (auto* box = dynamic_cast<ProcessDlg*>(ModalDialog()); box && box->stop.handle) {
        RECT r;
        GetWindowRect(box->stop.handle, &r);
        headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The result is pushed on both paths, so the calling script finds one whether or not a click
    // was queued.
    ex.Push(Val::Undefined());
}
// Gives scripts the name TestPostStop for the function above.
FuncGlobal postStopGlobal("TestPostStop", PostStop);

int gMenuRuns = 0;
// Leaves a count as its only trace, so a test can tell that a menu document's code ran, and that
// it ran exactly once. Tests set the counter to 0 first, because it is shared by the whole
// process.
void MenuHit(Executor& ex) {
    ++gMenuRuns;
    ex.Push(Val::Undefined());
}
FuncGlobal menuHitGlobal("TestMenuHit", MenuHit);

// What the update dialog's registration was handed.
std::vector<std::string> gUpdateFiles;
// Starts at -1, so the 1 a test expects can only have come from the runner.
int gUpdateFlag = -1;

// Brings up the GUI, the shell and a visible main window for each test, and lets modal dialogs be
// answered without a user. A test queues steps or answers before it runs the script. While the
// script waits inside a dialog, the idle hook calls Answer, which works through them. The message
// boxes' texts are collected in asked.
class ScriptDialogsTest : public ::testing::Test, public ModalAnswers {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        headless::Reset();
        // Set before the GUI, shell and script library start, so that their start-up already sees
        // the test's own folder.
        platform::SetConfigFolder(folder.HostPath("").string());
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        InitShell();
        InitScriptLibrary();
        LinkScriptUiClasses();
        LoadMainResourceLibrary();  // the progress box's animation
        main.Show(SW_SHOWNORMAL);
        // The messages from showing the window are handled before the hook goes in, so the hook is
        // not called for them.
        headless::Pump();
        // The hook keeps a pointer to this fixture, which is why TearDown removes it before
        // anything else.
        headless::SetIdleHook([this] { return Answer(); });
        (void)postStopGlobal;
        (void)menuHitGlobal;
    }
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        SetModalDialog(nullptr);
        if (main.handle) main.DestroyWindow();
        DoneShell();
        // A pass of the deferred work may throw. The exception is dropped and the loop goes on, so
        // one failing item does not stop the later passes or the rest of the clean-up.
        for (int i = 0; i < 4; ++i) {
            try {
                FlushDeferred();
            } catch (...) {
            }
        }
        headless::Reset();
        platform::SetConfigFolder("");
    }
    // The running file dialog's system window.
    static HWND System() {
        // The hook window is a child of the system dialog, so its parent is the window that holds
        // the standard controls. The result is null while the modal dialog is of another kind or
        // absent.
        auto* dialog = dynamic_cast<ComDlgOpen*>(ModalDialog());
        return dialog ? GetParent(dialog->hookWindow) : nullptr;
    }
    // Call it from a step, while the file dialog is up: it puts the path in the name box and
    // presses Enter as a user would.
    static void Confirm(const std::string& path) {
        SetWindowTextA(GetDlgItem(System(), edt1), path.c_str());
        headless::PressKey(VK_RETURN);
    }

    // Runs source, which must not fail.
    void Ok(const std::string& source) {
        // Fails returns the error code of the run, and 0 stands for a run without an error.
        const int32_t code = run.Fails(source);
        EXPECT_EQ(code, 0) << source << ": " << run.error.Argument();
    }

    // Declared first and so destroyed last, after the main window and the script run.
    TestFolder folder;
    MainWindow main{nullptr};
    SourceRun run;
};

TEST_F(ScriptDialogsTest, FileDialogRunsByModeAndKeepsItsFields) {
    folder.Write("Work/Note.TXT", "x");
    platform::MapDrive("D", folder.HostPath("").string().c_str());
    Ok("f = new FileDialog('Open', 0); f.setFilenameFilter('Texts (*.txt)Documents (*.doc;*.rtf)');");
    // The filter gives two types; choosing the second one and a file.
    LRESULT types = -1;
    // This only queues the step; it runs inside the later f.show(), so the variables it captures
    // by reference must live until then. Down moves the choice from the first type to the second,
    // which getIndexType reports as 1 because it counts from 0.
    steps.push_back([&](Window*) {
        types = SendDlgItemMessageA(System(), cmb1, CB_GETCOUNT, 0, 0);
        SetFocus(GetDlgItem(System(), cmb1));
        headless::PressKey(VK_DOWN);
    });
    steps.push_back([&](Window*) { Confirm("D:\\Work\\Note.TXT"); });
    Ok("f.show();");
    // Nothing separates the types in the filter string but the closing bracket, so "Texts
    // (*.txt)Documents (*.doc;*.rtf)" splits after ".txt)". The semicolon stays inside the second
    // type.
    EXPECT_EQ(types, 2);
    EXPECT_EQ(run.Text("return f.isOk() + ' ' + f.getFile() + ' ' + f.getDirectory() + ' ' + f.getIndexType();"),
              "True D:\\Work\\Note.TXT D:\\Work 1");
    // With the OEM box ticked the type index keeps its old value.
    Ok("f.setOutDosCheck(true);");
    // Up moves the choice back to the first type, index 0. The script still has to read 1, which
    // shows that the index was not taken over from this run.
    steps.push_back([&](Window* modal) {
        dynamic_cast<ComDlgOpen*>(modal)->checkState = 1;
        SetFocus(GetDlgItem(System(), cmb1));
        headless::PressKey(VK_UP);
    });
    steps.push_back([&](Window*) { Confirm("D:\\Work\\Note.TXT"); });
    Ok("f.show();");
    EXPECT_EQ(run.Text("return f.getDosCheck() + ' ' + f.getIndexType();"), "True 1");
    // A cancelled run changes nothing; the ok flag stays.
    steps.push_back([&](Window*) { headless::PressKey(VK_ESCAPE); });
    Ok("f.show();");
    EXPECT_EQ(run.Text("return f.isOk() + ' ' + f.getFile();"), "True D:\\Work\\Note.TXT");
    // The drive letter is unmapped again, as it points into this test's temporary folder.
    platform::MapDrive("D", nullptr);

    // The folder chooser's placeholder goes when it is cancelled.
    steps.push_back([&](Window*) { headless::PressKey(VK_ESCAPE); });
    EXPECT_EQ(run.Text("g = new FileDialog('Folder', 2); g.setFile('_'); g.show(); return '[' + g.getFile() + ']' + g.isOk();"),
              "[]False");
    // Mode 7 shows nothing (an unanswered run would fail the test).
    EXPECT_EQ(run.Text("h = new FileDialog('T', 7); h.show(); return h.isOk() + ' ' + h.getMode();"), "False 7");
}

TEST_F(ScriptDialogsTest, FileDialogMembersAndErrors) {
    EXPECT_EQ(run.Text("f = new FileDialog(); return (f.getFilenameFilter() == undefined) + ' ' + f.getMode() + ' ' +"
                       " f.isModal() + ' ' + f.isResizable() + ' [' + f.getTitle() + ']';"),
              "True 0 True False []");
    // Before any call the filter is undefined; a call without an argument turns it into an empty
    // string.
    EXPECT_EQ(run.Text("f.setFilenameFilter(); return '[' + f.getFilenameFilter() + ']';"), "[]");
    // In this test 7002 answers an argument of the wrong type, such as 1 where a boolean is
    // needed, and 7010 answers a member that does not exist or cannot be assigned.
    EXPECT_EQ(run.Fails("f.setOutDosCheck(1);"), 7002);
    EXPECT_EQ(run.Fails("f.title = 'x';"), 7010);
    EXPECT_EQ(run.Fails("f.nothing();"), 7010);
    EXPECT_EQ(run.Fails("new FileDialog('T', 'x');"), 7002);
    // An overlong title is cut without an error: of 300 letters 255 remain, both through setTitle
    // and through the constructor.
    const std::string longTitle(300, 'a');
    EXPECT_EQ(run.Text("f.setTitle('" + longTitle + "'); return f.getTitle().length;"), "255");
    EXPECT_EQ(run.Text("return new FileDialog('" + longTitle + "').getTitle().length;"), "255");
}

TEST_F(ScriptDialogsTest, AlertAnswers) {
    EXPECT_EQ(run.Text("return Alert();"), "0");
    // Used up in order, one for each box. Yes gives 1 and No gives 0. A cancelled box gives 0 when
    // a title was passed, but 2, the value of IDCANCEL, when only the text was.
    answers = {IDYES, IDNO, IDCANCEL, IDCANCEL};
    EXPECT_EQ(run.Text("return Alert('q', 't', 4);"), "1");
    EXPECT_EQ(run.Text("return Alert('q', 't', 4);"), "0");
    EXPECT_EQ(run.Text("return Alert('q', 't');"), "0");
    EXPECT_EQ(run.Text("return Alert('q');"), "2");
    // Four entries for five calls so far: Alert without arguments put up no box.
    EXPECT_EQ(asked, (std::vector<std::string>{"q", "q", "q", "q"}));
    EXPECT_EQ(run.Fails("Alert('q', 't', 'x');"), 7002);
}

TEST_F(ScriptDialogsTest, GaugeShowsProgressOnTheStatusLineUntilItsLastRelease) {
    EXPECT_EQ(run.Fails("new Gauge('m', 'r');"), 7002);
    // The refused constructor must not leave a progress display behind.
    EXPECT_EQ(IsStatusProgressActive(), 0);
    // Both names refer to one gauge, so clearing g alone must not end the progress. Only clearing
    // h as well drops the last reference.
    run.Eval("g = new Gauge('Copying', '100%', 10); h = g;");
    EXPECT_EQ(IsStatusProgressActive(), 1);
    EXPECT_EQ(run.Fails("g.Out('5%');"), 7002);
    EXPECT_EQ(run.Fails("return g.Out;"), 7010);
    EXPECT_EQ(run.Fails("g.Out = 1;"), 7010);
    run.Eval("g.Out('50%', 5);");
    EXPECT_EQ(GetStatusProgress(), 5);
    run.Eval("g = 0;");
    EXPECT_EQ(IsStatusProgressActive(), 1) << "h still holds it";
    run.Eval("h = 0;");
    EXPECT_EQ(IsStatusProgressActive(), 0);
}

TEST_F(ScriptDialogsTest, ProcessDlgIsStoppedThroughTheLoopCheck) {
    // The error comes from the second statement, so d already holds the dialog and the next run
    // can go on using it. Stop accepts a boolean only, and the number 1 is refused.
    EXPECT_EQ(run.Fails("d = new ProcessDlg('Caption', 'Label'); d.Stop = 1;"), 7002);
    // Reading Text gives back the caption here, not the 'Label' passed to the constructor.
    EXPECT_EQ(run.Text("d.Stop = true; return d.Stop + ' ' + d.Text + ' ' + d.Caption;"), "True Caption Caption");
    EXPECT_EQ(run.Fails("d.Other = 1;"), 7010);
    run.Eval("d = 0;");
    EXPECT_EQ(ModalDialog(), nullptr);

    // The click is queued before the loop starts, so d.Stop can turn true only if the running loop
    // lets messages through. The limit of 1000 keeps a missed click from hanging the test: n would
    // reach 1000 and the second value would be False.
    EXPECT_EQ(run.Text("d = new ProcessDlg('Copying', 'Wait'); TestPostStop(); var n = 0;"
                       "while (!d.Stop && n < 1000) n++; d.Text = 'Stopped'; return d.Stop + ' ' + (n < 1000);"),
              "True True");
    Window* dialog = ModalDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindow(dialog->handle)) << "the click leaves the dialog up";
    auto* box = dynamic_cast<CancelDlg*>(dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->label.handle, GetDlgItem(dialog->handle, ProcessDlg::kLabelId));
    char label[64] = "";
    box->label.GetText(label, sizeof label);
    // Assigning Text changes the label, while the window title checked next keeps the
    // constructor's caption.
    EXPECT_STREQ(label, "Stopped");
    char title[64] = "";
    GetWindowTextA(dialog->handle, title, sizeof title);
    EXPECT_STREQ(title, "Copying");
    // The handle is copied because releasing d ends the dialog, after which the dialog and box
    // pointers must not be used.
    HWND window = dialog->handle;
    run.Eval("d = 0;");
    EXPECT_EQ(ModalDialog(), nullptr) << "the last release ends the modal state";
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ScriptDialogsTest, GetWhereAndUpdates) {
    // Without a database the scope dialog gives up: undefined.
    EXPECT_EQ(run.Text("return GetWhere(false, new Array(3, 'x', 5)) == undefined;"), "True");
    // A wrong argument type is an error even without a database, unlike the valid call above,
    // which returns undefined.
    EXPECT_EQ(run.Fails("GetWhere(false, 5);"), 7002);
    EXPECT_EQ(run.Fails("GetWhere(1);"), 7002);

    // Replaces the real dialog with one that records its arguments. The runner is shared by the
    // process, so it is taken out again at the end.
    SetUpdateDialogRunner([](const char*, const std::vector<std::string>& files, int flag) {
        gUpdateFiles = files;
        gUpdateFlag = flag;
    });
    std::filesystem::create_directories(folder.HostPath("upd"));
    const std::string upd = folder.SystemPath("upd");
    // The folder exists but holds no update file yet, which is an error of its own.
    EXPECT_EQ(run.Fails("ProcessOperUpdate('" + upd + "', false);"), 1608);
    // Written in the order b, a, c. The runner must get a.upo and b.upo, sorted by name and
    // without their folder, and c.txt must be left out.
    folder.Write("upd/b.upo", "x");
    folder.Write("upd/a.upo", "x");
    folder.Write("upd/c.txt", "x");
    EXPECT_EQ(run.Fails("ProcessOperUpdate('" + upd + "', 1);"), 7002);
    run.Eval("ProcessOperUpdate('" + upd + "', true);");
    EXPECT_EQ(gUpdateFiles, (std::vector<std::string>{"a.upo", "b.upo"}));
    EXPECT_EQ(gUpdateFlag, 1);
    SetUpdateDialogRunner(nullptr);
}

// Adds a process-wide scope holding two handler functions and makes the test's script run share
// it. A handler assigned from script source can then be called later by the control itself,
// outside that run.
class ToolbarTextTest : public ScriptDialogsTest {
protected:
    void SetUp() override {
        ScriptDialogsTest::SetUp();
        CreateGlobalScope();
        // A function of a start-up unit, kept in the process-wide scope.
        const std::vector<uint8_t> code =
            Compile("function drawIt() { this.Text = 'drawn ' + this.Width; }"
                    "function busy() { for (var i = 0; i < 200; i++) this.Text = 'busy'; }");
        scripttest::ByteStream stream(code);
        // The result of Execute belongs to the caller, and only the function definitions matter
        // here, so it is freed at once.
        free(GetGlobalScope()->Execute(stream, 1, 0, 3, nullptr, nullptr, nullptr, 0));
        // The run gives up its own library and takes the global one. AddRef gives it a reference
        // of its own, so the scope's reference stays untouched when the run lets go.
        run.library->Release();
        run.library = GetGlobalScope();
        run.library->AddRef();
    }
    void TearDown() override {
        // The control is dropped while the scope that holds its handlers still exists; the scope
        // goes next, and the windows and shell last.
        run.Eval("T = 0;");
        ReleaseGlobalScope();
        ScriptDialogsTest::TearDown();
    }
    // The pointer is borrowed: the script variable T keeps the control alive, and assigning T anew
    // can end it. The result is null when T holds no toolbar text.
    SToolbarText* Control() {
        Val t = run.Eval("return T;");
        return dynamic_cast<SToolbarText*>(t.Object());
    }
};

TEST_F(ToolbarTextTest, TextWidthAndHandlerRuns) {
    Ok("T = new ToolbarText(); T.Text = 'set'; T.Width = 120;");
    SToolbarText* control = Control();
    ASSERT_NE(control, nullptr);
    EXPECT_GE(control->id, 116);
    EXPECT_EQ(ToolBarCtl::Find(control->id), control);
    EXPECT_EQ(run.Fails("T.Width = '200';"), 7002);
    EXPECT_EQ(control->UpdateState(), 1);
    EXPECT_STREQ(control->GetText(), "set") << "without onDraw the text stays";

    // The handler runs with the control as this, so it reads Width 120 and sets "drawn 120". The
    // text changes on UpdateState, not on the assignment.
    Ok("T.onDraw = drawIt;");
    control->UpdateState();
    EXPECT_STREQ(control->GetText(), "drawn 120");
    EXPECT_EQ(run.Text("return T.Text;"), "drawn 120");

    // A key waiting in the queue aborts the handler's loop: the text is empty.
    Ok("T.onDraw = busy;");
    PostMessageA(main.handle, WM_KEYDOWN, 'A', 0);
    control->UpdateState();
    EXPECT_STREQ(control->GetText(), "");
    // Pumping takes the key out of the queue. The next update then finds nothing waiting, and the
    // 200 rounds run to their end.
    headless::Pump();
    control->UpdateState();
    EXPECT_STREQ(control->GetText(), "busy");

    // A function of the run's own unit 0 cannot run there: its error is the text.
    Ok("function mine() { this.Text = 'mine'; } T.onDraw = mine;");
    control->UpdateState();
    // The wording of the error is left open: the text only has to be neither empty nor what the
    // handler would have set.
    EXPECT_STRNE(control->GetText(), "mine");
    EXPECT_STRNE(control->GetText(), "");

    // Saved first, because clearing T destroys the control. Its number must then no longer be
    // found.
    const int id = control->id;
    Ok("T = 0;");
    EXPECT_EQ(ToolBarCtl::Find(id), nullptr);
}

TEST_F(ToolbarTextTest, WaitYieldAbortsOnAWaitingKey) {
    YieldNoWaitingUserObj* yield = YieldNoWaitingUserObj::Instance();
    EXPECT_EQ(yield, YieldNoWaitingUserObj::Instance());
    EXPECT_NO_THROW(yield->Flush());
    PostMessageA(main.handle, WM_KEYDOWN, 'A', 0);
    // The waiting key makes Flush throw error 666, which is how a handler's loop gets broken off.
    // Once the pump has taken the key, Flush returns normally again.
    EXPECT_EQ(CodeOf([&] { yield->Flush(); }), 666);
    headless::Pump();
    EXPECT_NO_THROW(yield->Flush());
}

// Builds menu documents in memory on top of the shared scope, so their commands run without a
// database.
class MenuScriptsTest : public ToolbarTextTest {
protected:
    // Stores one script twice under the same field number: compiled, to be run, and as source
    // text, from which an error message can quote the failing line.
    static void AddCode(Doc& doc, uint16_t number, const std::string& source) {
        std::vector<uint8_t> code = Compile(source);
        auto field = std::make_unique<BinField>(number, 0);
        field->SetBytes(code.data(), uint32_t(code.size()));
        doc.AddField(field.get());
        // Released only after AddField has returned, so the field is still freed if adding it
        // throws. Afterwards it belongs to the document.
        field.release();
        auto text = std::make_unique<DocTextField>(number);
        text->Text().Write(source.data(), uint32_t(source.size()));
        doc.AddField(text.get());
        text.release();
    }
};

TEST_F(MenuScriptsTest, DocumentCommandsRunTheirCode) {
    RegisterMenuScripts();
    MenuScripts& scripts = GetMenuScripts();
    Doc doc(nullptr);
    // Field 10 is the command itself. Field 11 returns the title and sets Prompt on the way, and
    // field 12 gives the state, where false becomes 0.
    AddCode(doc, 10, "TestMenuHit();");
    AddCode(doc, 11, "Prompt = 'Runs the test'; return 'Test &command';");
    AddCode(doc, 12, "return false;");
    gMenuRuns = 0;
    scripts.execute(doc);
    EXPECT_EQ(gMenuRuns, 1);
    std::string title, prompt;
    EXPECT_EQ(scripts.title(doc, &title, &prompt), MenuScripts::kText);
    EXPECT_EQ(title, "Test &command");
    EXPECT_EQ(prompt, "Runs the test");
    EXPECT_EQ(scripts.state(doc), 0);

    // A failing command: the error names the failing token and its line.
    Doc failing(nullptr);
    // The failing call stands on the second line, so the error has to find that line rather than
    // quote the start of the source.
    AddCode(failing, 10, "var a = 1;\nnoSuchFunction(a);\nvar b = 2;");
    AddCode(failing, 11, "return false;");
    AddCode(failing, 12, "return 1 / 0;");
    try {
        scripts.execute(failing);
        ADD_FAILURE() << "the command ran";
    } catch (const Error& error) {
        char text[600];
        const std::string shown = Error::GetText(error, text, sizeof text);
        EXPECT_NE(shown.find("noSuchFunction"), std::string::npos) << shown;
        EXPECT_NE(shown.find("noSuchFunction(a);"), std::string::npos) << shown;
    }
    // A title script that returns false means the menu gets no item for this document.
    EXPECT_EQ(scripts.title(failing, &title, &prompt), MenuScripts::kNoItem);
    EXPECT_EQ(scripts.state(failing), 1) << "a failing state enables";
    // The handlers are process-wide, so they are emptied again for the tests that follow.
    GetMenuScripts() = MenuScripts{};
}

// The menu command as the main window runs it: the document's code, and a
// failure shown in the error box with the failing line.
TEST_F(MenuScriptsTest, TheMainMenusRunADocumentCommandAndShowItsError) {
    RegisterMenuScripts();
    MainMenus menus;
    auto runs = std::make_shared<ScreenDoc>(nullptr);
    AddCode(*runs, 10, "TestMenuHit();");
    auto failing = std::make_shared<ScreenDoc>(nullptr);
    AddCode(*failing, 10, "var a = 1;\nnoSuchFunction(a);\nvar b = 2;");
    // Filling the cache by hand lets the menus find documents 901 and 902 by number without
    // loading them.
    menus.cache = {{901, runs}, {902, failing}};
    DocCommandTable().assign(2, DocCommandEntry{});
    // A command's number is kDocCommandBase plus its index in this table, so the base runs
    // document 901 and the base plus 1 runs 902.
    DocCommandTable()[0].menuDocument = 901;
    DocCommandTable()[1].menuDocument = 902;

    gMenuRuns = 0;
    EXPECT_EQ(menus.ExecCommand(kDocCommandBase), 1);
    EXPECT_EQ(gMenuRuns, 1);
    EXPECT_TRUE(asked.empty());
    // Answers the error box that the second command brings up. ExecCommand still returns 1 for it,
    // so the return value does not tell a failed command from a successful one.
    answers = {IDOK};
    EXPECT_EQ(menus.ExecCommand(kDocCommandBase + 1), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("noSuchFunction(a);"), std::string::npos) << asked[0];
    // Only the failing line is quoted, and the line after it must not appear.
    EXPECT_EQ(asked[0].find("var b"), std::string::npos) << asked[0];
    DocCommandTable().clear();
    GetMenuScripts() = MenuScripts{};
}

}  // namespace
