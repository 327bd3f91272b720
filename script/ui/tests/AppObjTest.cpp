// "Application" over a headless main window, document windows opened from a
// one-volume database and their viewers: its variables across runs, its
// texts and folders, commands along the focus chain (and a modal dialog
// ending the walk), opening documents, the members served by the script
// document library (absent, then a test host), selections down to text
// objects, the toolbars, and objects kept after their window or toolbar went.
#include <memory>
#include <string>
#include <vector>

#include "DocWindowFixture.h"
#include "LibraryTestSupport.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/DBaseStyles.h"
#include "docmodel/Form.h"
#include "gui/Edit.h"
#include "gui/Dialog.h"
#include "script/ConfigVars.h"
#include "core/VirtualText.h"
#include "core/StreamInts.h"
#include "search/SearchObjects.h"
#include "searchcards/WhereDlg.h"
#include "searchui/FindBtn.h"
#include "scriptui/ScriptDialogs.h"
#include "ToolbarText.h"
#include "testsupport/RaisedBy.h"
#include "script/DocumentRunner.h"
#include "search/SearchEngine.h"
#include "script/GlobalVars.h"
#include "script/SearchObjectClasses.h"
#include "screentables/ScrObjTable.h"
#include "script/ImageObj.h"
#include "scriptui/AppObj.h"
#include "core/PictureData.h"
#include "database/documents/DocCaches.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "scriptui/ShellObj.h"
#include "scriptlib/DocVal.h"
#include "docmodel/DocObjText.h"
#include "viewer/ScreenText.h"
#include "scriptlib/DocumentLibrary.h"
#include "scriptlib/STextField.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Splash.h"
#include "shell/StatusBar.h"
#include "shell/ToolBars.h"

namespace docwindows_test {
namespace {

using librarytest::SourceRun;

// The shell services a main window needs, with help topics recorded.
class AppShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return TheMainWindow(); }
    void ShowError(const Error& e) override { errors.push_back(e.Code()); }
    void ShowHelpTopic(int topic) override { topics.push_back(topic); }
    void SetStatusText(const char* text, int throughSetText, int repaintNow) override {
        ::SetStatusText(text, throughSetText, repaintNow);
    }
    void PlaceToolBars(MDIframe& frame, RECT& rc) override {
        if (auto* owner = dynamic_cast<ToolBarOwner*>(&frame)) owner->Layout(rc);
    }
    std::vector<int> errors;
    std::vector<int> topics;
};

// A form program whose document value holds "r" when set.
class RazdelProgram final : public FormProgram {
public:
    explicit RazdelProgram(const FormScriptValue* r) : r(r) {}
    void SetThis(FormDocValue*) override {}
    int CallByName(const char*, FormScriptValue*) override { return 0; }
    int CallTextFunction(const char*, DocTextField&, const char*, FormScriptValue&) override { return 0; }
    int CallListFunction(const char*, FormScriptValue&) override { return 0; }
    void GetVariable(const char*, FormScriptValue& out) override { out.Reset(); }
    void ClearVariable(const char*) override {}
    void SetVariableInt(const char*, int32_t) override {}
    bool ThisHasMember(const char* name) override { return r && !strcmp(name, "r"); }
    void GetThisMember(const char* name, FormScriptValue& out) override {
        out.Reset();
        if (r && !strcmp(name, "r")) {
            out.defined = r->defined;
            out.isInt = r->isInt;
            out.intValue = r->intValue;
            out.text = r->text;
        }
    }
    void SetThisMemberInt(const char*, int32_t) override {}
    void SetThisMemberText(const char*, const char*) override {}
    int CopyFromPrevious(ValObj*, const char*, bool) override { return 0; }
    void SetPrevious(ValObj*) override {}
    void SetStartScript(Stream&, uint32_t, DataBase*, uint16_t) override {}
    int RunStartScript(FormErrorCallback, void*, DocObjOwner*, Executor*) override { return 1; }
    const FormScriptValue* r;
};

class RazdelHost final : public FormScriptHost {
public:
    RazdelHost() { old = SetFormScriptHost(this); }
    ~RazdelHost() override { SetFormScriptHost(old); }
    std::unique_ptr<FormProgram> NewProgram(FormDocValue*, RunContext*) override {
        return std::make_unique<RazdelProgram>(present ? &r : nullptr);
    }
    FormScriptValue r;
    bool present = false;
    FormScriptHost* old = nullptr;
};

// Stands for the script document library: plain objects of named classes
// that remember what they were made over.
ClassPtr testDocumentClass("TestDocument", nullptr);
ClassPtr testFieldClass("TestTextField", nullptr);
ClassPtr testListClass("TestList", nullptr);
Doc* lastDocument = nullptr;
DocTextField* lastField = nullptr;
uint16_t lastArea = 0;
int32_t lastCount = 0;

ValObj* MakeNamed(ClassPtr& cls) { return new VarsObj(cls.GetClass()); }
ValObj* MakeDocument(Doc& doc) {
    lastDocument = &doc;
    return MakeNamed(testDocumentClass);
}
// Documents that script objects stand for in the test.
std::vector<std::pair<ValObj*, Doc*>> documentObjects;
Doc* DocumentOfObject(ValObj* object) {
    for (auto& [obj, doc] : documentObjects)
        if (obj == object) return doc;
    return nullptr;
}
ValObj* MakeTextField(DocTextField& field, ValObj*) {
    lastField = &field;
    return MakeNamed(testFieldClass);
}
// A "TextObject" stand-in holding the object's index as "Text" and "Rows".
int liveParts = 0;
class TestPart : public VarsObj {
public:
    explicit TestPart(uint32_t index) : VarsObj(nullptr) {
        ++liveParts;
        Val v;
        v.SetInt(int32_t(index));
        SetElement(uint32_t(FindMember("Text", true)), v);
        SetElement(uint32_t(FindMember("Rows", true)), v);
    }
    ~TestPart() override { --liveParts; }
};
ValObj* MakePart(ValObj*, uint32_t index) { return new TestPart(index); }
DataBase* lastDatabase = nullptr;
ValObj* MakeDataBase(DataBase& database) {
    lastDatabase = &database;
    return MakeNamed(testListClass);
}
ValObj* MakeList(uint16_t area, DataBase&, const DocArray& documents) {
    lastArea = area;
    lastCount = documents.Count();
    return MakeNamed(testListClass);
}

// A window that answers for a list of documents of area 10.
class ListWindow : public ChildWindow {
public:
    explicit ListWindow(Window* parent) : ChildWindow(parent, WS_CHILD | WS_VISIBLE, 0) {}
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code != 0x6009) return ChildWindow::Notify(code, a, b);
        for (uint32_t n : numbers) reinterpret_cast<DocArray*>(a)->Insert(n);
        return kArea;
    }
    std::vector<uint32_t> numbers;
};

class AppObjTest : public DocWindowTest {
protected:
    void SetUp() override {
        RegisterSearchEngine();  // before the database: it registers the table of search objects
        DocWindowTest::SetUp();
        LinkScriptUiClasses();
        LoadMainResourceLibrary();  // the progress box's animation
        frame.DestroyWindow();
        SetShellServices(&appShell);
        main = std::make_unique<MainWindow>(nullptr);
        main->Show(SW_SHOWNORMAL);
        Loop();
    }
    void TearDown() override {
        SetScriptDocumentHooks({});
        SetDocumentLibraryHooks({});
        SetDocListHooks({});
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
        if (main->handle) ::DestroyWindow(main->handle);
        // The main window's end posts the quit message.
        for (int i = 0; i < 8; ++i) {
            try {
                PumpMessage(0, nullptr);
            } catch (...) {
            }
        }
        main.reset();
        DocWindowTest::TearDown();
    }
    static Viewer* ViewerOf(DocWindow* w) {
        return reinterpret_cast<Viewer*>(w->Notify(kDocNoticeCurrentPane, 0, 0));
    }
    // A window over a stored document of n paragraphs, its viewer focused.
    Viewer* OpenFocused(int paragraphs = 6) {
        DocWindow* w = Open(Store("Title", kArea, paragraphs));
        if (!w) return nullptr;
        Viewer* v = ViewerOf(w);
        if (v) SetFocus(v->handle);
        Loop();
        return v;
    }
    static void Select(Viewer& v, SelectionEl range) {
        v.selection.Clear();
        v.selection.At(0) = range;
    }
    // Whether expression gives undefined.
    bool Undefined(const std::string& expression) { return run.Eval("return " + expression + ";").IsUndefined(); }
    // Whether expression gives an object of the class.
    bool IsOf(const std::string& expression, ClassPtr& cls) {
        Val v = run.Eval("return " + expression + ";");
        return v.Object() && v.Object()->ClassObject() == cls.GetClass();
    }
    void RegisterTestLibrary() {
        ScriptDocumentHooks documents;
        documents.makeDocument = MakeDocument;
        documents.documentOf = DocumentOfObject;
        SetScriptDocumentHooks(documents);
        DocumentLibraryHooks library;
        library.makeTextField = MakeTextField;
        library.makeDataBase = MakeDataBase;
        library.makePart = MakePart;
        SetDocumentLibraryHooks(library);
        DocListHooks lists;
        lists.fromDocuments = MakeList;
        SetDocListHooks(lists);
    }

    AppShell appShell;
    std::unique_ptr<MainWindow> main;
    SourceRun run{nullptr};
};

TEST_F(AppObjTest, VariablesLiveAcrossRunsBesideTheMembers) {
    {
        SourceRun first;
        EXPECT_EQ(first.Text("Application.myValue = 41; return Application.myValue + 1;"), "42");
    }
    SourceRun later;
    EXPECT_EQ(later.Text("return Application.myValue;"), "41");
    EXPECT_EQ(later.Text("var s = ''; for (var n in Application) if (n == 'myValue') s = n; return s;"), "myValue");
    EXPECT_EQ(later.Text("return Application.Name;"), "TAVRIX");
    EXPECT_EQ(later.Fails("return Application.NoSuchMethod();"), 7010);
    EXPECT_EQ(later.Fails("Application.Name = 'x';"), 7010);
    EXPECT_EQ(later.Text("return Application.Name;"), "TAVRIX");
    // "Procs" is a class without objects.
    EXPECT_FALSE(Undefined("Procs"));
    EXPECT_EQ(later.Fails("new Procs();"), 7026);
    // The same object for every run.
    ValObj* a = AppObj::Instance();
    ValObj* b = AppObj::Instance();
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
}

// The program's end drops the object with the values scripts kept on it.
TEST(AppObjEndTest, TheProgramsEndReleasesTheObjectAndItsVariables) {
    liveParts = 0;
    ValObj* app = AppObj::Instance();
    {
        Val kept;
        auto* part = new TestPart(1);
        kept.SetObject(part);
        part->Release();
        static_cast<Vars*>(app)->SetElement(uint32_t(app->FindMember("kept", true)), kept);
    }
    app->Release();
    EXPECT_EQ(liveParts, 1) << "the process holds the object";
    ValObj* again = AppObj::Instance();
    EXPECT_EQ(again, app);
    AppObj::ReleaseInstance();
    AppObj::ReleaseInstance();  // once only: the reference below stays good
    EXPECT_EQ(liveParts, 1);
    EXPECT_NE(again->FindMember("kept", false), -1);
    again->Release();
    EXPECT_EQ(liveParts, 0);
    // A later start makes a new object without the old variables.
    ValObj* fresh = AppObj::Instance();
    EXPECT_EQ(fresh->FindMember("kept", false), -1);
    fresh->Release();
}

TEST_F(AppObjTest, TextsFoldersAndHelp) {
    EXPECT_EQ(run.Text("return Application.Version;"), VersionText());
    EXPECT_EQ(run.Text("Application.Status = 'Working'; return Application.Status;"), "");
    ASSERT_NE(MainStatusBar(), nullptr);
    EXPECT_EQ(MainStatusBar()->MessageLine(), "Working");

    const std::string os = run.Text("return Application.OSversion;");
    EXPECT_EQ(os.rfind("Windows NT ", 0), 0u) << os;
    EXPECT_NE(os.find("  Build "), std::string::npos) << os;
    EXPECT_NE(os.find(" (Linux "), std::string::npos) << os;
    EXPECT_EQ(run.Text("return Application.LanguageID();"), std::to_string(GetLanguageId()));

    folder.Write("home/keep", "");
    HomeFolder().SetFolder(folder.SystemPath("home").c_str());
    EXPECT_EQ(run.Text("return Application.configPath;"), folder.SystemPath("home"));
    EXPECT_EQ(run.Text("return Application.homePath;"), folder.SystemPath("home"));
    HomeFolder().SetFolder((folder.SystemPath("home") + "\\").c_str());
    EXPECT_EQ(run.Text("return Application.configPath;"), folder.SystemPath("home"));
    HomeFolder().SetFolder(nullptr);
    EXPECT_EQ(run.Text("return Application.operUpPath;"), GetUpdateFolder());
    EXPECT_EQ(run.Text("return Application.updatePath;"), "");
    AppHooks old = SetAppHooks(AppHooks{[] { return "UPDATE"; }});
    EXPECT_EQ(run.Text("return Application.updatePath;"), "UPDATE");
    SetAppHooks(old);

    EXPECT_TRUE(Undefined("Application.ShowHelp('12')"));
    run.Eval("Application.ShowHelp(12); Application.ShowHelp('  -7x'); Application.ShowHelp('x7');");
    EXPECT_EQ(appShell.topics, (std::vector<int>{12, 12, -7, 0}));
    // "Config" is the configuration's one object, or undefined without it.
    ValObj* config = GetConfigVarsObject();
    EXPECT_EQ(run.Eval("return Application.Config;").Object(), config);
    if (config) config->Release();
}

TEST_F(AppObjTest, TheFormsRazdel) {
    RazdelHost host;
    struct Case {
        bool present;
        bool isInt;
        int32_t value;
        const char* text;
        const char* answer;
    } cases[] = {
        {false, false, 0, "", nullptr},  // no variable
        {true, true, 0, "0", nullptr},   // 0 is none
        {true, true, 12, "12", "12"},
        {true, false, 0, "7 acts", "7"},  // a text's leading number
    };
    // Without a document window there is nothing.
    EXPECT_TRUE(Undefined("Application.GetCurrentRazdel()"));
    for (const Case& c : cases) {
        host.present = c.present;
        host.r.Reset();
        host.r.defined = true;
        host.r.isInt = c.isInt;
        host.r.intValue = c.value;
        host.r.text = c.text;
        ASSERT_NE(OpenFocused(), nullptr);
        if (c.answer)
            EXPECT_EQ(run.Text("return Application.GetCurrentRazdel();"), c.answer) << c.text;
        else
            EXPECT_TRUE(Undefined("Application.GetCurrentRazdel()")) << c.text;
    }
}

TEST_F(AppObjTest, SearchObjectsOfTheRunsDatabase) {
    SourceRun withBase(database.get());
    EXPECT_EQ(withBase.Fails("Application.GetFindObjects(1);"), 7002);
    EXPECT_EQ(withBase.Fails("Application.GetFindObjects(null, 5);"), 7002);
    // "All objects" and one object per area.
    EXPECT_EQ(withBase.Text("var n = 0; for (var i in Application.GetFindObjects()) n++; return n;"), "3");
    EXPECT_EQ(withBase.Text("var n = 0; for (var i in Application.GetFindObjects(null, new Array())) n++; return n;"),
              "3");
    // Without a database in the run there is none.
    EXPECT_TRUE(Undefined("Application.GetFindObjects()"));
    EXPECT_EQ(run.Text("var f = Application.FindObjects; var n = 0; for (var i in f) n++; return n;"), "0");
    EXPECT_TRUE(Undefined("Application.DataBase"));
}

TEST_F(AppObjTest, CommandsGoAlongTheFocusChainUpToTheModalDialog) {
    Viewer* v = OpenFocused();
    ASSERT_NE(v, nullptr);
    const std::string copy = std::to_string(kCmdCopy), selectAll = std::to_string(kCmdSelectAll);
    EXPECT_EQ(run.Text("return Application.DoCommand(0);"), "False");
    EXPECT_EQ(run.Text("return Application.EnableCommand(3999);"), "False");
    EXPECT_EQ(run.Text("return Application.DoCommand(3999);"), "False");
    // The viewer answers for copying and enables it only with a selection.
    EXPECT_EQ(run.Text("return Application.EnableCommand(" + copy + ");"), "False");
    Select(*v, SelectionEl{1, 1, 2, 3});
    EXPECT_EQ(run.Text("return Application.EnableCommand(" + copy + ");"), "True");
    EXPECT_EQ(run.Fails("Application.DoCommand('x');"), 7002);

    // A modal dialog (the script's progress box runs as one) ends the walks.
    v->CollapseSelection();
    Dialog box(0);
    box.Create(RECT{0, 0, 200, 100}, main->handle);
    SetModalDialog(&box);
    EXPECT_EQ(run.Text("return Application.DoCommand(" + selectAll + ");"), "False");
    EXPECT_EQ(run.Text("return Application.EnableCommand(" + selectAll + ");"), "False");
    SetFocus(box.handle);
    EXPECT_EQ(run.Text("return Application.DoCommand(" + selectAll + ");"), "False");
    SetModalDialog(nullptr);
    ::DestroyWindow(box.handle);
    Loop();
    EXPECT_NE(v->SelectionIsEmpty(), 0);
    // Without it the viewer carries the command out.
    SetFocus(v->handle);
    EXPECT_EQ(run.Text("return Application.DoCommand(" + selectAll + ");"), "True");
    EXPECT_EQ(v->SelectionIsEmpty(), 0);
}

TEST_F(AppObjTest, ShowDocOpensByNumberAndNothingForAnUnreadableOne) {
    const uint32_t number = Store("Shown");
    EXPECT_TRUE(Undefined("Application.ShowDoc(" + std::to_string(number) + ")"));
    Loop();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Document()->Number(), number);
    EXPECT_TRUE(Undefined("Application.ShowDoc(" + std::to_string(number + 1000) + ")"));
    Loop();
    EXPECT_EQ(AllDocWindows().size(), 1u);
    EXPECT_TRUE(appShell.errors.empty());
    // Without the document library no object is a "Document".
    EXPECT_EQ(run.Fails("Application.ShowDoc(new Array());"), 7002);
    EXPECT_EQ(run.Fails("Application.ShowDoc('" + std::to_string(number) + "');"), 7002);
}

TEST_F(AppObjTest, TheDocumentLibrarysMembersAnswerThroughItsHooks) {
    Viewer* v = OpenFocused();
    ASSERT_NE(v, nullptr);
    const char* sources[] = {"Application.GetCurrentDoc()", "Application.GetCurrentList()",
                             "Application.GetCurrentText()", "Application.DataBase"};
    for (const char* s : sources) EXPECT_TRUE(Undefined(s)) << s;

    RegisterTestLibrary();
    DocWindow* window = AllDocWindows().front();
    lastDocument = nullptr;
    EXPECT_TRUE(IsOf("Application.GetCurrentDoc()", testDocumentClass));
    EXPECT_EQ(lastDocument, window->Document());
    EXPECT_TRUE(IsOf("Application.GetCurrentText()", testFieldClass));
    EXPECT_EQ(lastField, v->Field());
    // No window answers for a list.
    EXPECT_TRUE(Undefined("Application.GetCurrentList()"));
    // The property over the application's database, the method over the run's.
    EXPECT_FALSE(Undefined("Application.DataBase"));
    EXPECT_EQ(lastDatabase, database.get());
    EXPECT_TRUE(Undefined("Application.DataBase()"));
    myDataBase other;
    SourceRun otherRun(&other);
    EXPECT_FALSE(otherRun.Eval("return Application.DataBase();").IsUndefined());
    EXPECT_EQ(lastDatabase, &other);
}

TEST_F(AppObjTest, SelectionsWalkDownToTextObjects) {
    Viewer* v = OpenFocused(7);
    ASSERT_NE(v, nullptr);
    // Collapsed: nothing.
    Select(*v, SelectionEl{3, 4, 3, 4});
    EXPECT_TRUE(Undefined("Application.GetSelection()"));

    // From the middle of object 3 to the middle of object 5.
    Select(*v, SelectionEl{3, 4, 5, 6});
    run.Eval("sel = Application.GetSelection();");
    EXPECT_TRUE(IsOf("sel", SelectionPartClass));
    EXPECT_EQ(run.Text("var s = ''; for (var i in sel) s += i; return s;"), "0");
    EXPECT_TRUE(IsOf("sel[0]", SelectionClass));
    EXPECT_EQ(run.Text("return sel[0].StartObj + ',' + sel[0].EndObj;"), "3,5");
    EXPECT_EQ(run.Text("var s = ''; for (var k in sel[0]) s += k; return s;"), "345");
    EXPECT_TRUE(Undefined("sel[1]"));
    EXPECT_TRUE(Undefined("sel[0][2]"));
    auto* four = dynamic_cast<DocObjText*>(v->ObjectAt(4)->AsDocObject());
    ASSERT_NE(four, nullptr);
    const std::string length = std::to_string(four->Text().Length());
    EXPECT_EQ(run.Text("var p = sel[0][4]; return p.StartPos + ',' + p.EndPos;"), "0," + length);
    EXPECT_EQ(run.Text("var p = sel[0][3]; return p.StartPos + ',' + p.EndPos;"), "3," + std::to_string(
        dynamic_cast<DocObjText*>(v->ObjectAt(3)->AsDocObject())->Text().Length()));
    EXPECT_EQ(run.Text("var p = sel[0][5]; return p.StartPos + ',' + p.EndPos;"), "0,5");
    // A text part has no table or picture members, and nothing is written.
    for (const char* member : {"FirstRow", "Image", "Name", "Rows", "Text"})
        EXPECT_TRUE(Undefined(std::string("sel[0][4].") + member)) << member;
    EXPECT_EQ(run.Fails("sel[0][4].StartPos = 1;"), 7010);
    EXPECT_EQ(run.Fails("sel[0].StartObj = 1;"), 7010);

    // "Text" reads a part object made for the object; each read drops the
    // one made before.
    RegisterTestLibrary();
    liveParts = 0;
    run.Eval("part = sel[0][4];");
    EXPECT_EQ(run.Text("return part.Text;"), "4");
    EXPECT_EQ(run.Text("return part.Text;"), "4");
    EXPECT_EQ(liveParts, 1);
    EXPECT_TRUE(Undefined("part.Rows"));  // a text object is no table
    run.Eval("part = null;");
    EXPECT_EQ(liveParts, 0);

    // The whole selection hands its ranges to a text field's export.
    Val kept;
    ASSERT_NE(run.scope.scope->FindMember("sel", false), -1);
    run.scope.scope->GetMember(run.scope.scope->FindMember("sel", false), kept);
    EXPECT_EQ(SelVal::FirstTextPart(kept), &v->selection);

    // "ClearSelection" collapses it.
    run.Eval("Application.ClearSelection(); Application.RefreshWindows();");
    EXPECT_NE(v->SelectionIsEmpty(), 0);
    EXPECT_TRUE(Undefined("Application.GetSelection()"));
}

// A command that rewrites the shown document in edit mode and stores it,
// as the demo's linking command does: what it stored is no change left to
// save, and "RefreshWindows" lays every line out again on the new text.
TEST_F(AppObjTest, ACommandThatStoresTheShownDocumentLeavesNothingToSaveAndIsLaidOutAgain) {
    InitDocumentLibrary();
    std::string title;
    for (int i = 0; i < 40; ++i) title += "word" + std::to_string(i) + " ";
    DocWindow* w = Open(Store(title, kArea, 2));
    ASSERT_NE(w, nullptr);
    Viewer* v = ViewerOf(w);
    ASSERT_NE(v, nullptr);
    SetFocus(v->handle);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    Loop();
    ASSERT_EQ(w->editMode, 1);
    auto* text = dynamic_cast<ScreenText*>(v->ObjectAt(0));
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->LineCount(), 1);
    const uint32_t second = text->LineStart(1);
    // A link run over the first word: two bytes more before every break.
    auto* paragraph = dynamic_cast<DocObjText*>(text->AsDocObject());
    ASSERT_NE(paragraph, nullptr);
    paragraph->InsertRun(uint16_t(kRunMarker | kMarkLink), 7, 0, 5);
    w->Document()->SetModified(1);
    run.Eval("var d = Application.GetCurrentDoc(); d.Lock(); d.Write(); d.Unlock(); Application.RefreshWindows();");
    Loop();
    EXPECT_EQ(text->LineStart(1), second + 2);
    EXPECT_FALSE(w->Document()->IsModified());
    int state = 0;
    w->CommandState(kDocCmdSave, &state);
    EXPECT_EQ(state & 1, 0);
    EXPECT_EQ(w->Notify(kDocNoticeMayClose, 0, 0), 1);
    SetScriptDocumentHooks({});
}

TEST_F(AppObjTest, TheCurrentTextIsATextFieldThatExportsTheSelection) {
    Viewer* v = OpenFocused(4);
    ASSERT_NE(v, nullptr);
    DocumentLibraryHooks library;
    library.makeTextField = [](DocTextField& field, ValObj* document) -> ValObj* {
        return new STextField(field, dynamic_cast<DocVal*>(document));
    };
    library.makePart = [](ValObj* textField, uint32_t index) -> ValObj* {
        auto* field = dynamic_cast<STextField*>(textField);
        DocObject* part = field ? field->At(index) : nullptr;
        return part ? field->ScriptObject(*part) : nullptr;
    };
    SetDocumentLibraryHooks(library);
    EXPECT_EQ(run.Text("return Application.GetCurrentText().TextLength();"), std::to_string(v->Field()->Text().Size()));
    auto* one = dynamic_cast<DocObjText*>(v->ObjectAt(1)->AsDocObject());
    ASSERT_NE(one, nullptr);
    const std::vector<uint8_t> bytes = one->Bytes();
    ASSERT_GE(bytes.size(), 6u);
    // Positions count from 1: the third to the fifth byte.
    Select(*v, SelectionEl{1, 3, 1, 6});
    EXPECT_EQ(run.Text("sel = Application.GetSelection(); t = Application.GetCurrentText(); w = new VirtualText();"
                       "r = t.ToStream(w, 'TEXT', sel); return r + '|' + w.readLine() + '|' + w.readLine();"),
              "False|" + std::string(bytes.begin() + 2, bytes.begin() + 5) + "|");
    EXPECT_EQ(run.Fails("t.ToStream(w, 'TEXT', t);"), 7001);
}

TEST_F(AppObjTest, PartsKeptAfterTheirWindowClosedReadUndefined) {
    Viewer* v = OpenFocused();
    ASSERT_NE(v, nullptr);
    Select(*v, SelectionEl{1, 2, 3, 2});
    run.Eval("sel = Application.GetSelection(); range = sel[0]; part = range[2];");
    EXPECT_EQ(run.Text("return range.StartObj;"), "1");
    Val kept;
    run.scope.scope->GetMember(run.scope.scope->FindMember("sel", false), kept);
    DestroyDocWindowsUnasked();
    Loop();
    DeleteQueuedWindows();
    EXPECT_TRUE(Undefined("sel[0]"));
    EXPECT_TRUE(Undefined("range.StartObj"));
    EXPECT_TRUE(Undefined("part.StartPos"));
    EXPECT_EQ(run.Text("var n = 0; for (var i in sel) n++; for (var k in range) n++; return n;"), "0");
    EXPECT_EQ(SelVal::FirstTextPart(kept), nullptr);
    run.Eval("Application.ClearSelection();");
    EXPECT_TRUE(Undefined("Application.GetSelection()"));
}

TEST_F(AppObjTest, ToolbarsAddDeleteAndButtons) {
    ToolBarOwner& owner = ScriptToolBarOwner();
    ASSERT_EQ(&owner, static_cast<ToolBarOwner*>(main.get()));
    const int before = owner.Count();
    run.Eval("bars = Application.Toolbar; added = bars.Add('Mine');");
    ASSERT_EQ(owner.Count(), before + 1);
    ToolBarDef* made = owner.GetToolbar(0);
    EXPECT_EQ(made->name, "Mine");
    EXPECT_EQ(made->visible, 0);
    EXPECT_EQ(made->type, 1);
    EXPECT_EQ(run.Text("return bars[0].Name + ',' + bars[0].Visible;"), "Mine,False");
    EXPECT_EQ(run.Fails("added.Visible = 1;"), 7002);
    EXPECT_EQ(made->visible, 0);
    run.Eval("added.Visible = true; added.Name = 'Renamed';");
    EXPECT_EQ(made->visible, 1);
    EXPECT_EQ(made->name, "Renamed");
    EXPECT_EQ(run.Text("var n = 0; for (var i in bars) n++; return n;"), std::to_string(before + 1));
    EXPECT_TRUE(Undefined("bars[" + std::to_string(before + 1) + "]"));

    // Buttons: a separator, a control, a command and a document command.
    DocCommandTable().push_back(DocCommandEntry{});
    DocCommandTable().back().menuDocument = 777;
    made->items = {kToolSeparator, kToolPlaceholder, uint16_t(2703 | kToolDisabled), 200};
    made->keys = {5};
    EXPECT_EQ(run.Text("return added[0].Type;"), "3");
    EXPECT_TRUE(IsOf("added[0]", TButtonClass));
    EXPECT_TRUE(IsOf("added", ToolbarClass));
    EXPECT_TRUE(Undefined("added[1]"));
    EXPECT_EQ(run.Text("return added[2].Type + ',' + added[2].Command;"), "1,2703");
    EXPECT_TRUE(Undefined("added[2].Link"));
    EXPECT_EQ(run.Text("return added[3].Type + ',' + added[3].Link;"), "1,777");
    EXPECT_TRUE(Undefined("added[3].Command"));
    EXPECT_TRUE(Undefined("added[4]"));
    EXPECT_EQ(run.Text("var s = ''; for (var j in added) s += j; return s;"), "023");
    DocCommandTable().pop_back();
    made->items.clear();
    made->keys.clear();

    // Past the last one nothing is deleted.
    EXPECT_EQ(run.Text("return bars.Delete(" + std::to_string(before + 1) + ");"), "False");
    EXPECT_EQ(owner.Count(), before + 1);
    EXPECT_EQ(run.Text("return bars.Delete(0);"), "True");
    EXPECT_EQ(owner.Count(), before);
    // The kept object reads undefined and writes nothing.
    EXPECT_TRUE(Undefined("added.Name"));
    EXPECT_EQ(run.Text("added.Name = 'x'; added.Visible = true; var n = 0; for (var j in added) n++; return n;"),
              "0");
    EXPECT_TRUE(Undefined("added.Visible"));
    EXPECT_EQ(run.Fails("bars.reset(); bars.Add = 1;"), 7010);
}


// A stored document of a paragraph, a 2 x 3 table of "cell" paragraphs, a
// picture, a heading and a paragraph, shown in a focused window.
TEST_F(AppObjTest, TablePictureAndHeadingParts) {
    RegisterScrObjTable();
    Doc doc(database.get());
    doc.SetArea(kArea);
    doc.SetStringField(1, "Parts");
    auto* text = new DocTextField(kMainText);
    doc.AddField(text);
    AddTextParagraph(*text, "Before the table.");
    auto* table = new DocObjTable(text);
    text->InsertObject(table, -1);
    for (int r = 0; r < 2; r++) {
        auto row = std::make_unique<TableRow>();
        row->cells.Grow(3);
        for (uint32_t k = 0; k < 3; k++) row->cells[k] = TableCell{96, 1, kAllBorders};
        table->Rows().InsertRow(row.release(), -1);
        for (int k = 0; k < 3; k++) {
            auto* p = new DocObjText(table, int32_t(table->Count()));
            table->InsertObject(p, -1);
            p->Text().Write("cell text", 9);
        }
    }
    auto* picture = new DocObjPict(text);
    text->InsertObject(picture, -1);
    auto* contents = new PictureData(16, 8);
    picture->SetPicture(contents);
    contents->Release();
    auto* heading = new DocObjHeader(text);
    text->InsertObject(heading, -1);
    heading->SetName("Chapter one");
    AddTextParagraph(*text, "After.");
    doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    DocWindow* w = Open(doc.Number());
    ASSERT_NE(w, nullptr);
    Viewer* v = ViewerOf(w);
    ASSERT_NE(v, nullptr);
    auto* shown = dynamic_cast<ScrObjTable*>(v->ObjectAt(1));
    ASSERT_NE(shown, nullptr);

    // Inside the table: from the middle of cell (0, 1) to the middle of
    // cell (1, 2).
    Select(*v, SelectionEl{1, uint32_t(shown->PositionOf(1) + 3), 1, uint32_t(shown->PositionOf(5) + 3)});
    run.Eval("part = Application.GetSelection()[0][1];");
    EXPECT_EQ(run.Text("return part.FirstRow + ',' + part.AfterLastRow + ',' + part.FirstColumn + ',' + "
                       "part.AfterLastColumn;"),
              "0,2,1,3");
    EXPECT_TRUE(Undefined("part.StartPos"));
    // The table's own cells have no selection of their own here.
    EXPECT_EQ(run.Text("var n = 0; for (var i in part) n++; return n;"), "0");

    // A range over the whole table and on: its rows, and the column after
    // the last; the picture and the heading on the way.
    Select(*v, SelectionEl{0, 3, 4, 2});
    run.Eval("sel = Application.GetSelection()[0];");
    EXPECT_EQ(run.Text("var t = sel[1]; return t.FirstRow + ',' + t.AfterLastRow + ',' + t.FirstColumn + ',' + "
                       "t.AfterLastColumn;"),
              "0,2,0,3");
    EXPECT_EQ(run.Text("return sel[3].Name;"), "Chapter one");
    EXPECT_TRUE(Undefined("sel[3].Image"));
    EXPECT_TRUE(Undefined("sel[2].Name"));
    Val image = run.Eval("return sel[2].Image;");
    auto* drawn = dynamic_cast<ImageObj*>(image.Object());
    ASSERT_NE(drawn, nullptr);
    auto* shownPicture = dynamic_cast<DocObjPict*>(v->ObjectAt(2)->AsDocObject());
    ASSERT_NE(shownPicture, nullptr);
    EXPECT_EQ(&drawn->Contents(), shownPicture->Picture());
    // What one "Image" draws, another one reads: both are the shown picture.
    EXPECT_EQ(run.Fails("sel[2].Image.setPixel(3, 2, 1193046);"), 0) << run.error.Code();
    EXPECT_EQ(run.Text("return sel[2].Image.getPixel(3, 2);"), std::to_string(0x123456));
    EXPECT_EQ(run.Text("return sel[2].Image.Width;"), "16");
}

TEST_F(AppObjTest, CurrentListOfTheFocusedWindow) {
    RegisterTestLibrary();
    ListWindow list(main.get());
    list.Create(RECT{0, 0, 50, 50}, main->handle);
    SetFocus(list.handle);
    // A list window without documents gives none.
    EXPECT_TRUE(Undefined("Application.GetCurrentList()"));
    list.numbers = {5, 9};
    lastArea = 0;
    EXPECT_TRUE(IsOf("Application.GetCurrentList()", testListClass));
    EXPECT_EQ(lastArea, kArea);
    EXPECT_EQ(lastCount, 2);
    ::DestroyWindow(list.handle);
}

TEST_F(AppObjTest, ShowDocCopiesADocumentAndItsForm) {
    RegisterTestLibrary();
    const uint32_t number = Store("Shown"), formNumber = Store("Form");
    Doc shown(database.get()), form(database.get());
    shown.Read(number);
    form.Read(formNumber);
    ValObj* shownObject = MakeNamed(testDocumentClass);
    ValObj* formObject = MakeNamed(testDocumentClass);
    documentObjects = {{shownObject, &shown}, {formObject, &form}};
    Val a, b;
    a.SetObject(shownObject);
    b.SetObject(formObject);
    shownObject->Release();
    formObject->Release();
    run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember("d", true)), a);
    run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember("f", true)), b);

    EXPECT_EQ(run.Text("return Application.ShowDoc(d, f) == d;"), "True");
    Loop();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    ScreenDoc* copy = all[0]->Document();
    EXPECT_EQ(copy->Number(), number);
    EXPECT_NE(copy->IsModified(), 0);  // a copy of a stored document
    ASSERT_NE(copy->shared, nullptr);
    EXPECT_EQ(copy->shared->Get()->Number(), number);
    EXPECT_EQ(run.Fails("Application.ShowDoc(d, 5);"), 7002);
    documentObjects.clear();
}

TEST_F(AppObjTest, PutFindEntersTheNearestDocumentInTheSearchHistory) {
    // The history starts empty: a count of entries and two sizes, all 0.
    VirtualText empty;
    for (int i = 0; i < 3; ++i) WriteU32(empty, 0);
    empty.Seek(0);
    FindButton(FindBtn::kCards)->history.ReadFromStream(empty, true);
    // Without a document window nothing is entered.
    EXPECT_TRUE(Undefined("Application.PutFind()"));
    EXPECT_EQ(FindButton(FindBtn::kCards)->Fill(), 0);
    ASSERT_NE(OpenFocused(), nullptr);
    ScreenDoc* doc = AllDocWindows().front()->Document();
    EXPECT_TRUE(Undefined("Application.PutFind()"));
    EXPECT_EQ(FindButton(FindBtn::kCards)->Fill(), 1);
    EXPECT_EQ(doc->historyButton, FindBtn::kCards);
    EXPECT_EQ(FindButton(FindBtn::kNatural)->Fill(), 0);
    run.Eval("Application.PutFind();");  // already there
    EXPECT_EQ(FindButton(FindBtn::kCards)->Fill(), 1);
}

// "WaitYield" ends a toolbar handler's run while a document window of the
// frame is being edited.
TEST_F(AppObjTest, WaitYieldAbortsWhileADocumentWindowIsInEditMode) {
    ASSERT_NE(OpenFocused(), nullptr);
    DocWindow* w = AllDocWindows().front();
    ASSERT_EQ(GetParent(w->handle), main->client.handle);
    YieldNoWaitingUserObj* yield = YieldNoWaitingUserObj::Instance();
    EXPECT_NO_THROW(yield->Flush());
    w->SetEditMode(1, nullptr);
    Loop();
    ASSERT_EQ(w->editMode, 1);
    EXPECT_EQ(CodeOf([&] { yield->Flush(); }), 666);
    // The handler's run ends the same way: the control's text is emptied.
    CreateGlobalScope();
    {
        const std::vector<uint8_t> code =
            librarytest::Compile("function busy() { for (var i = 0; i < 50; i++) this.Text = 'busy'; }");
        scripttest::ByteStream stream(code);
        free(GetGlobalScope()->Execute(stream, 1, 0, 3, nullptr, nullptr, nullptr, 0));
        SourceRun withLibrary;
        withLibrary.library->Release();
        withLibrary.library = GetGlobalScope();
        withLibrary.library->AddRef();
        withLibrary.Eval("T = new ToolbarText(); T.onDraw = busy;");
        auto* control = dynamic_cast<SToolbarText*>(withLibrary.Eval("return T;").Object());
        ASSERT_NE(control, nullptr);
        control->UpdateState();
        EXPECT_STREQ(control->GetText(), "");
        w->SetEditMode(0, nullptr);
        Loop();
        EXPECT_NO_THROW(yield->Flush());
        control->UpdateState();
        EXPECT_STREQ(control->GetText(), "busy");
        withLibrary.Eval("T = 0;");
    }
    ReleaseGlobalScope();
}

TEST_F(AppObjTest, AProgressBoxOfTheRunStopsTheCommandsAtItsWindow) {
    Viewer* v = OpenFocused();
    ASSERT_NE(v, nullptr);
    const std::string selectAll = std::to_string(kCmdSelectAll);
    run.Eval("d = new ProcessDlg('Working', 'Wait');");
    ASSERT_NE(dynamic_cast<CancelDlg*>(ModalDialog()), nullptr);
    EXPECT_EQ(run.Text("return Application.DoCommand(" + selectAll + ");"), "False");
    EXPECT_EQ(run.Text("return Application.EnableCommand(" + selectAll + ");"), "False");
    EXPECT_NE(v->SelectionIsEmpty(), 0);
    run.Eval("d = 0;");
    EXPECT_EQ(ModalDialog(), nullptr);
    SetFocus(v->handle);
    EXPECT_EQ(run.Text("return Application.DoCommand(" + selectAll + ");"), "True");
}

// "GetWhere" hands the integers of its list to the scope dialog and answers
// the numbers chosen there, or undefined when the dialog is closed.
TEST_F(AppObjTest, GetWhereRunsTheScopeDialogOverTheGivenObjects) {
    DefaultScope().Clear();  // the dialog shows in mode 1
    std::vector<int32_t> handed;
    auto seen = [&](Window* modal) {
        auto* dialog = dynamic_cast<WhereDlg*>(modal);
        if (!dialog) return false;
        handed.assign(dialog->objects.begin(), dialog->objects.end());
        return true;
    };
    steps.push_back([&](Window* modal) {
        EXPECT_TRUE(seen(modal));
        PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(Undefined("GetWhere(false, new Array(1, 'x', 2))"));
    EXPECT_EQ(handed, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(steps.empty());

    handed.clear();
    steps.push_back([&](Window* modal) {
        EXPECT_TRUE(seen(modal));
        PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
    });
    // Confirmed: the ticked objects in the table's order.
    EXPECT_EQ(run.Text("var a = GetWhere(true, new Array(2, 1)); var s = ''; for (var i in a) s += a[i] + ';';"
                       "return s;"),
              "1;2;");
    EXPECT_EQ(handed, (std::vector<int32_t>{2, 1}));
}

}  // namespace
}  // namespace docwindows_test
