// What the program's start-up gives the scripts and the menus, over a small
// demo database, headless: "AutoHiperLink" in the program binary and the
// demo's menu command that links the document a user reads; a search
// object's script function answering for its object; a date found among
// the words of a text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "HelpVolume.h"
#include "ProgramParts.h"
#include "core/DateTime.h"
#include "core/DocArray.h"
#include "core/PackedDate.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "demo/DemoDatabase.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/MenuCfg.h"
#include "docwindows/DocWindow.h"
#include "gui/MessageLoop.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/headless.h"
#include "platform/menus.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "script/Compiler.h"
#include "script/DocumentRunner.h"
#include "script/GlobalVars.h"
#include "script/Val.h"
#include "search/SearchObjects.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "testsupport/TestFolder.h"

namespace {

namespace fs = std::filesystem;
namespace lc = link_corpus;

// Compiled source as code field number of document.
void AddCode(Doc& document, uint16_t number, const std::string& source) {
    VirtualText text, code;
    text.Write(source.data(), uint32_t(source.size()));
    text.Seek(0);
    ScriptCompiler compiler(text, code);
    ASSERT_TRUE(compiler.CompileUnit());
    std::vector<uint8_t> bytes(code.Size());
    code.Seek(0);
    code.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    auto field = std::make_unique<BinField>(number, 0);
    field->SetBytes(bytes.data(), uint32_t(bytes.size()));
    document.AddField(field.get());
    field.release();
}

// The program's registrations over a fresh demo database, read-write, with
// a headless main window.
class ProgramCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BindLanguage(0);
        LoadMainResourceLibrary();  // the menus
        made = demo::MakeDemoDatabase(folder.HostPath("db").string(), 12, 3);
        platform::headless::Reset();
        RegisterAppClasses(GetModuleHandleA(nullptr));
        RegisterProgramParts();
        InitShell();
        fs::create_directories(folder.HostPath("home"));
        HomeFolder().SetFolder(platform::ToSystemPath(folder.HostPath("home").string()).c_str());
        // As the program opens its database: the scripts' scope first, the
        // script object of the database after it.
        DataBaseHooks& hooks = GetDataBaseHooks();
        ASSERT_NE(hooks.createGlobalScope, nullptr);
        hooks.createGlobalScope();
        database = std::make_unique<myDataBase>();
        database->AddVolume(platform::ToSystemPath(folder.HostPath("db").string() + "/" + demo::kVolumeName).c_str(),
                            kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        if (hooks.createDataBaseObject) hooks.createDataBaseObject(*database);
        main = std::make_unique<MainWindow>(nullptr);
        main->Show(SW_SHOWNORMAL);
        platform::headless::Pump();
        // A box nobody answers fails the test, with its texts.
        platform::headless::SetIdleHook([] {
            Window* modal = ModalDialog();
            if (!modal || !modal->handle) return false;
            std::string texts;
            char text[512];
            for (HWND h = GetWindow(modal->handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if (GetWindowTextA(h, text, sizeof text) > 0) texts += std::string(text) + " | ";
            ADD_FAILURE() << "a modal run waits for input: " << texts;
            ::DestroyWindow(modal->handle);
            return true;
        });
    }
    void TearDown() override {
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        if (main && main->handle) ::DestroyWindow(main->handle);
        main.reset();
        database.reset();  // with the scope and the database's script object
        SetAppDataBase(nullptr);
        DoneShell();
        ReleaseProgramParts();
        HomeFolder().SetFolder(nullptr);
        platform::headless::Reset();
        FreeResourceLibraries();
        UnbindLanguage();
    }
    // Runs source as a document's code 10; answers its result.
    Val Run(const std::string& source) {
        Doc document(database.get());
        AddCode(document, 10, source);
        Val result;
        try {
            RunDocumentCode(document, 10, result, nullptr, nullptr, GetGlobalScope(), nullptr, 0);
        } catch (const Error& error) {
            char text[512] = "";
            ADD_FAILURE() << "error " << error.Code() << " " << Error::GetText(error, text, sizeof text);
        }
        return result;
    }

    TestFolder folder;
    demo::DemoSummary made;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<MainWindow> main;
};

// The program binary holds the class's name, which scripts create it by,
// and, where the binary keeps its symbols, the class and its registration.
TEST(ProgramBinary, HoldsTheAutomaticLinkingClass) {
    std::ifstream program(TAVRIX_PROGRAM, std::ios::binary);
    ASSERT_TRUE(program) << TAVRIX_PROGRAM;
    const std::string bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(std::string("AutoHiperLink") + '\0'), std::string::npos);
    if (std::system("command -v nm > /dev/null 2>&1") != 0) GTEST_SKIP() << "no nm (binutils)";
    const std::string command = std::string("nm -C '") + TAVRIX_PROGRAM + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) symbols += line;
    const int rc = pclose(pipe);
    // A stripped program answers "no symbols": its name above is the check.
    if (symbols.find("no symbols") != std::string::npos) return;
    ASSERT_EQ(rc, 0) << symbols.substr(0, 400);
    EXPECT_NE(symbols.find("AutoHiperLinkClass"), std::string::npos);
    EXPECT_NE(symbols.find("AutoHiperLinkVal::CallMethod"), std::string::npos);
}

// An act saved without links, opened in a document window: the demo's
// command in the Tools menu links it, and the links are saved.
TEST_F(ProgramCommandsTest, TheDemosMenuCommandLinksTheCurrentDocument) {
    const std::vector<demo::DemoAct> acts = demo::GenerateActs(12, 3);
    const demo::DemoAct* law = nullptr;
    for (const demo::DemoAct& act : acts)
        if (act.kind == "закон") law = &act;
    ASSERT_NE(law, nullptr);
    char date[16];
    snprintf(date, sizeof date, "%02d.%02d.%04d", law->day, law->month, law->year);
    lc::Act stored;
    stored.title = lc::ToCp1251("Письмо о применении");
    stored.paragraphs.push_back(lc::ToCp1251("Письмо о применении"));
    stored.paragraphs.push_back(lc::ToCp1251("В соответствии со статьей 1 Федерального закона от " + std::string(date) +
                                             " N " + law->number + " порядок устанавливается отдельно."));
    const uint32_t number = lc::SaveAct(*database, stored);
    FlushDocUpdates();
    {
        Doc before(database.get());
        before.Read(number);
        ASSERT_EQ(before.FindField(kLinkFieldType, lc::kCited), nullptr);
    }
    ASSERT_TRUE(OpenDocumentByNumber(0, number, 0, nullptr, nullptr, 0, nullptr, 0, 0));
    platform::headless::Pump();

    MainMenus menus;
    HMENU bar = menus.GetHandle();
    ASSERT_NE(bar, nullptr);
    HMENU tools = GetSubMenu(bar, 4);
    char text[256] = "";
    GetMenuStringA(bar, 4, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Tools");
    const std::string title = lc::ToCp1251("Связать ссылками текущий документ");
    int command = 0;
    for (int i = 0; i < GetMenuItemCount(tools); ++i) {
        GetMenuStringA(tools, i, text, sizeof text, MF_BYPOSITION);
        if (title == text) command = int(GetMenuItemID(tools, i));
    }
    ASSERT_NE(command, 0);
    const fs::path here = fs::current_path();
    fs::current_path(folder.HostPath(""));  // the pass's log
    EXPECT_EQ(menus.ExecCommand(command), 1);
    fs::current_path(here);
    platform::headless::Pump();
    FlushDocUpdates();
    Doc after(database.get());
    after.Read(number);
    EXPECT_NE(after.FindField(kLinkFieldType, lc::kCited), nullptr);
}

// A search object defined with a function is answered by it, as the
// program builds its table: a definition document of area 8 names a script
// whose entry 3 adds the objects; a list over its own documents gives them.
TEST_F(ProgramCommandsTest, ASearchObjectsFunctionGivesItsDocuments) {
    const SearchObjectHooks hooks = SetSearchObjectHooks(SearchObjectHooks{});
    SetSearchObjectHooks(hooks);
    ASSERT_NE(hooks.runDefinition, nullptr);
    ASSERT_NE(hooks.callFunction, nullptr);
    const uint32_t a = made.startDocument + 1, b = made.startDocument + 2;
    // The definitions in a volume of their own beside the demo's.
    constexpr uint16_t kCode = 3;
    const std::string path = platform::ToSystemPath(folder.HostPath("DEFS.DB4").string());
    {
        auto* definitions = new DefFields;
        definitions->AddAttribute(kCode, new DefNumField("code", kBinFieldType, 0));
        definitions->AddAttribute(SearchObjectTable::kScriptLink, new DefNumField("script", kLinkFieldType, 0));
        auto* structure = new DefAreas;
        structure->AddArea(SearchObjectTable::kDefinitionArea, definitions);
        lc::CreateVolume(path, structure, nullptr, 0);
    }
    database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    DataBaseVolume* volume = database->GetVolume(database->VolumeCount() - 1);
    Doc script(database.get()), definition(database.get());
    script.SetArea(SearchObjectTable::kDefinitionArea);
    AddCode(script, kCode,
            "function chosen(kind, key, number, part) {\n"
            "  var l = new List(1);\n"
            "  if (kind == 3 && key == 77 && part == 1) { l.Add(" + std::to_string(a) + "); l.Add(" +
                std::to_string(b) + "); }\n"
            "  return l;\n"
            "}\n"
            "function none() { }\n"
            "Application.FindObjects.AddObject(77, 0, 1, 'chosen', new List(1), undefined, undefined, chosen);\n"
            "Application.FindObjects.AddObject(78, 0, 1, 'none', new List(1), undefined, undefined, none);\n");
    script.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
    script.Store(nullptr);
    script.EndSave();
    definition.SetArea(SearchObjectTable::kDefinitionArea);
    auto link = std::make_unique<LinkField>(SearchObjectTable::kScriptLink, script.Number());
    definition.AddField(link.get());
    link.release();
    definition.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
    definition.Store(nullptr);
    definition.EndSave();
    FlushDocUpdates();
    PrepareSearchObjects(*database, GetGlobalScope());
    SearchObjectTable& table = SearchObjectTable::Of(*database);
    struct Case {
        int32_t key;
        SearchObjectHooks::FunctionAnswer answer;
        int32_t documents;
    };
    const Case cases[] = {{77, SearchObjectHooks::FunctionAnswer::kDocuments, 2},
                          {78, SearchObjectHooks::FunctionAnswer::kNothing, 0}};
    for (const Case& c : cases) {
        const SearchObject* object = nullptr;
        for (uint32_t i = 0; i < table.Count(); ++i)
            if (table.At(i).id.key == c.key) object = &table.At(i);
        ASSERT_NE(object, nullptr) << c.key;
        EXPECT_EQ(object->document, definition.Number());
        DocArray documents;
        Template* card = nullptr;
        EXPECT_EQ(hooks.callFunction(*database, *object, GetGlobalScope(), documents, card), c.answer) << c.key;
        EXPECT_EQ(documents.Count(), c.documents) << c.key;
        if (c.documents) {
            EXPECT_TRUE(documents.Contains(a));
            EXPECT_TRUE(documents.Contains(b));
        }
        delete card;
    }
}

// A date among words, as the database's word rules read it, directly and
// through the script's "new Date(text)".
TEST_F(ProgramCommandsTest, ADateAmongWords) {
    DateTime date;
    try {
        date.SetFromText(lc::ToCp1251("вступает в силу 12.03.2015 года").c_str(), 0);
    } catch (const Error& error) {
        ADD_FAILURE() << "error " << error.Code();
    }
    EXPECT_EQ(date.ToPacked(), MakePackedDate(2015, 3, 12));
    const Val parsed = Run(lc::ToCp1251("var d = new Date('вступает в силу 12.03.2015 года');\n"
                                        "return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();"));
    EXPECT_EQ(parsed.Int(), 20150312);
}

// A menu text as the user reads it: without its mnemonic and shortcut.
std::string Plain(const char* text) {
    std::string plain;
    for (const char* c = text; *c && *c != '\t'; ++c)
        if (*c != '&') plain += *c;
    return plain;
}

// Every topic of the demo's help that names a command of a menu ('the
// command "Print..." of the "File" menu') names one that menu holds.
TEST_F(ProgramCommandsTest, EveryMenuCommandTheHelpNamesIsInThatMenu) {
    JoinHelpVolume(*database, folder.HostPath("db"));
    MainMenus bar;  // with the items of the menu documents
    HMENU handle = bar.GetHandle();
    ASSERT_NE(handle, nullptr);
    std::map<std::string, std::set<std::string>> menus;
    char text[256];
    for (int i = 0; i < GetMenuItemCount(handle); ++i) {
        GetMenuStringA(handle, UINT(i), text, sizeof text, MF_BYPOSITION);
        std::set<std::string>& items = menus[Plain(text)];
        HMENU popup = GetSubMenu(handle, i);
        for (int k = 0; popup && k < GetMenuItemCount(popup); ++k)
            if (GetMenuStringA(popup, UINT(k), text, sizeof text, MF_BYPOSITION) > 0) items.insert(Plain(text));
    }
    const std::string menuWord = lc::ToCp1251("меню \""), command = lc::ToCp1251("оманд");
    int topics = 0, named = 0;
    for (uint32_t n = demo::kHelpNumberBase + 1; n < demo::kHelpNumberBase + 100; ++n) {
        Doc topic(database.get());
        try {
            topic.Read(n);
        } catch (const Error&) {
            continue;
        }
        auto* field = dynamic_cast<DocTextField*>(topic.FieldOfAttribute(demo::kHelpText));
        if (!field) continue;
        ++topics;
        for (uint32_t i = 0; i < field->Count(); ++i) {
            auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(i));
            if (!paragraph) continue;
            std::string words(paragraph->Text().Size(), '\0');
            paragraph->Text().Seek(0);
            if (!words.empty()) paragraph->Text().Read(words.data(), uint32_t(words.size()), MustFill::Yes);
            // Each sentence naming a menu: the quoted names before it are
            // its commands.
            for (size_t at = words.find(menuWord); at != std::string::npos; at = words.find(menuWord, at + 1)) {
                const size_t open = at + menuWord.size(), close = words.find('"', open);
                const std::string menu = words.substr(open, close - open);
                ASSERT_TRUE(menus.count(menu)) << n << ": " << menu;
                size_t start = words.rfind(". ", at);
                start = start == std::string::npos ? 0 : start;
                const std::string sentence = words.substr(start, at - start);
                if (sentence.find(command) == std::string::npos) continue;
                for (size_t q = sentence.find('"'); q != std::string::npos; q = sentence.find('"', q + 1)) {
                    const size_t end = sentence.find('"', q + 1);
                    if (end == std::string::npos) break;
                    const std::string name = sentence.substr(q + 1, end - q - 1);
                    EXPECT_TRUE(menus[menu].count(name)) << n << ": \"" << name << "\" in " << menu;
                    ++named;
                    q = end;
                }
            }
        }
    }
    EXPECT_GE(topics, 9);
    EXPECT_GE(named, 8);
}

}  // namespace
