// The main menus over a volume with menu documents (area 1003) and a test
// registration standing for the script runner: items, texts and hints,
// states, running a command, removal parking the toolbar button, the table's
// limit, the start document and the help topics.
#include <functional>
#include <map>
#include <stdexcept>

#include "DataBaseFixture.h"
#include "ToolBarsFixture.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "docmodel/BinField.h"
#include "search/SearchEngine.h"
#include "shell/HotKeys.h"
#include "shell/MainMenus.h"
#include "core/PictureData.h"
#include "gui/Bitmap.h"
#include "platform/bitmaps.h"
#include "platform/paint.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScreenDoc.h"

namespace shell_test {
namespace {

// Documents stored in this area are opened through openDocument, while targets in kHelpTopicArea
// go to showHelpDocument. The tests use the two areas to tell these routes apart.
constexpr uint16_t kTargetArea = 10;

// What the test scripts answer, by menu document number.
struct Script {
    MenuScripts::Title kind = MenuScripts::kNoText;
    std::string title, prompt;
    int state = 1;          // -1: the state code fails
    int executed = 0;
};
// The callbacks read this with operator[], so a document without an entry here gets a default
// Script: kNoText, state 1 and nothing executed.
std::map<uint32_t, Script> gScripts;
std::vector<std::pair<uint32_t, int>> gOpened;  // number, new window
std::vector<uint32_t> gHelpShown;

// Tests store their menu documents first and then call Start(), which builds the menus over the
// open volume. What they check afterwards is global: the command table, the string overrides and
// the lists filled by the callbacks below. TearDown therefore has to empty these, or one test's
// documents would show up in the next one.
class MainMenusTest : public ToolBarsTest {
protected:
    void SetUp() override {
        ToolBarsTest::SetUp();
        RegisterSearchEngine();
        MakeDatabase();
        MenuScripts& scripts = GetMenuScripts();
        // The returned kind decides what becomes of the two strings. kNoItem keeps the document
        // out of the menus, kText uses the strings given here, and with kNoText the item takes its
        // title from field 1 and its prompt from field 4.
        scripts.title = [](Doc& doc, std::string* title, std::string* prompt) {
            Script& s = gScripts[doc.Number()];
            *title = s.title;
            *prompt = s.prompt;
            return s.kind;
        };
        scripts.state = [](Doc& doc) {
            const int state = gScripts[doc.Number()].state;
            // A negative state stands for state code that throws. The menus must catch it and
            // report the command with state 1.
            if (state < 0) throw std::runtime_error("state code failed");
            return state;
        };
        scripts.execute = [](Doc& doc) { gScripts[doc.Number()].executed++; };
        ShellCommands& commands = GetShellCommands();
        // The callback owns the ScreenDoc it is handed, so it notes the number and then deletes
        // the document. showHelpDocument below works the same way.
        commands.openDocument = [](ScreenDoc* doc, int newWindow) {
            gOpened.emplace_back(doc->Number(), newWindow);
            delete doc;
        };
        commands.showHelpDocument = [](ScreenDoc* doc) {
            gHelpShown.push_back(doc->Number());
            delete doc;
        };
    }
    void TearDown() override {
        // The main window only borrows the pointer to menus, so it is cleared before menus.reset()
        // destroys the object.
        main->frameMenu = nullptr;
        ToolBarsTest::TearDown();
        menus.reset();
        // Table entry i owns two string overrides: the prompt at kDocCommandBase + i and the title
        // 1000 above it. The loop takes its count from the table, so it must run before the table
        // is cleared.
        for (size_t i = 0; i < DocCommandTable().size(); ++i) {
            RemoveStringOverride(int(i) + kDocCommandBase);
            RemoveStringOverride(int(i) + kDocCommandBase + 1000);
        }
        DocCommandTable().clear();
        GetDocumentCommands().count = 0;
        GetMenuScripts() = MenuScripts{};
        GetShellCommands().openDocument = nullptr;
        GetShellCommands().showHelpDocument = nullptr;
        GetMenuStyle().keys.clear();
        gScripts.clear();
        gOpened.clear();
        gHelpShown.clear();
        // The application's database pointer is taken back before the database it points to is
        // destroyed.
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
    }

    // Writes a volume file with the menu, target and help topic areas and opens it as the
    // application's database. In the menu area the tests use field 1 for the name, 3 for the
    // target link, 4 for the prompt, 5 for the picture, 6 for the help topic, 7 for the popup and
    // 12 for the state code.
    void MakeDatabase() {
        auto* structure = new DefAreas;
        auto* menu = new DefFields;
        menu->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        menu->AddAttribute(3, new DefNumField("Target", kLinkFieldType, 0));
        for (uint16_t n : {4, 6, 7, 8}) menu->AddAttribute(n, new DefNumField("Text", kStringFieldType, 0));
        menu->AddAttribute(5, new DefNumField("Picture", kTextFieldType, 0));
        menu->AddAttribute(12, new DefNumField("State", kBinFieldType, 0));
        structure->AddArea(kMenuDocumentArea, menu);
        for (uint16_t area : {kTargetArea, kHelpTopicArea}) {
            auto* fields = new DefFields;
            fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
            structure->AddArea(area, fields);
        }
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
    }

    // Stores a document of area with string fields (number -> text), an
    // optional target link and state code.
    uint32_t Store(uint16_t area, std::map<uint16_t, std::string> strings, uint32_t target = 0, bool stateCode = false) {
        Doc doc(database.get());
        doc.SetArea(area);
        for (auto& [number, text] : strings) doc.AddField(new StringField(text.c_str(), number));
        // A target of 0 means no link field at all; running such a command executes its script
        // instead of opening a document.
        if (target) doc.AddField(new LinkField(3, target));
        // The field is added without content. Its presence alone makes the menus ask the state
        // callback, whose answer comes from gScripts.
        if (stateCode) doc.AddField(new BinField(12));
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        // The number is read once the document has been saved. Tests use it as the key into
        // gScripts and to find the command with CommandOf().
        return doc.Number();
    }

    // A menu document whose text field 5 begins with the two-box picture.
    uint32_t StorePictured(const char* name) {
        RegisterScreenFieldTypes();
        Doc doc(database.get());
        doc.SetArea(kMenuDocumentArea);
        doc.AddField(new StringField(name, 1));
        auto* text = new SDocTextField(5);
        PictureData* data = TwoBoxPicture();
        auto* picture = new ScrObjPict(text);
        picture->SetPicture(data);
        // The local reference is given up here, so from now on the picture object is what keeps
        // the data alive.
        data->Release();
        // The picture is the only object in the text, so ExpectedPicture finds it again as
        // ObjectAt(0).
        text->InsertObject(picture, -1);
        doc.AddField(text);
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // What DrawPicture makes of the stored picture at the button picture size.
    std::vector<COLORREF> ExpectedPicture(uint32_t number, int width, int height) {
        ScreenDoc doc(database.get());
        doc.Read(number);
        auto* text = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 5));
        auto* picture = text ? dynamic_cast<ScrObjPict*>(text->ObjectAt(0)) : nullptr;
        // An empty result stands for a missing field or picture. The caller's check of the pixel
        // count then fails before any pixels are compared.
        if (!picture) return {};
        HBITMAP bitmap = DrawnMenuPicture(*picture, width, height);
        std::vector<COLORREF> pixels = Pixels(bitmap, width, height);
        DeleteObject(bitmap);
        return pixels;
    }
    // Reads the bitmap row by row, so pixel (x, y) ends up at index y * width + x. The old object
    // is selected back before the DC goes, which leaves the bitmap free for the caller to delete.
    static std::vector<COLORREF> Pixels(HBITMAP bitmap, int width, int height) {
        std::vector<COLORREF> pixels;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteDC(dc);
        return pixels;
    }

    // Menu documents must be stored before this call to be picked up as items here; later ones
    // need AddDocumentItem. The menu is handed to the main window before Open() shows it.
    void Start() {
        menus = std::make_unique<MainMenus>();
        main->frameMenu = menus.get();
        Open();
    }
    HMENU Popup(int k) { return GetSubMenu(menus->GetHandle(), k); }
    static std::vector<int> Ids(HMENU popup) {
        std::vector<int> ids;
        // GetMenuItemID gives 0 for a separator, so separators appear as 0 in the list and their
        // places can be checked too.
        for (int i = 0; i < GetMenuItemCount(popup); ++i) ids.push_back(int(GetMenuItemID(popup, i)));
        return ids;
    }
    // The command of a menu document; 0 when it has no entry.
    static int CommandOf(uint32_t number) {
        // The position in the table is the command: entry i answers to kDocCommandBase + i. Freed
        // or reused entries therefore change which command a document has.
        for (size_t i = 0; i < DocCommandTable().size(); ++i)
            if (DocCommandTable()[i].menuDocument == number) return kDocCommandBase + int(i);
        return 0;
    }
    static int State(int command) {
        int state = 0;
        EXPECT_EQ(TheMainMenus()->QueryCommand(command, &state), 1);
        return state;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<MainMenus> menus;
};

TEST_F(MainMenusTest, MenuDocumentsBecomeItemsWithTheirTextsAndPlaces) {
    const uint32_t refused = Store(kMenuDocumentArea, {{1, "Refused"}});
    gScripts[refused].kind = MenuScripts::kNoItem;
    const uint32_t plain = Store(kMenuDocumentArea, {{1, "Plain"}, {4, "Plain prompt"}});
    const uint32_t last = Store(kMenuDocumentArea, {{1, "Last"}, {7, "9"}});
    gScripts[last] = Script{MenuScripts::kText, "Scripted &title", "Scripted prompt"};
    Start();
    EXPECT_EQ(CommandOf(refused), 0);
    // Three documents were stored, but the one answered with kNoItem takes no table entry.
    EXPECT_EQ(DocCommandTable().size(), 2u);
    const int a = CommandOf(plain), b = CommandOf(last);
    ASSERT_TRUE(a && b);
    // No field 7: the end of popup 2 (Search).
    EXPECT_EQ(Ids(Popup(2)).back(), a);
    // 9 of seven popups: the last, before its last separator.
    const std::vector<int> help = Ids(Popup(6));
    // The 0 is the separator, and the new command b stands directly in front of it.
    EXPECT_EQ(help, (std::vector<int>{2501, 2510, b, 0, 2504, 2503}));
    // The title is kept as string command + 1000 and the prompt as string command. For the plain
    // document they come from fields 1 and 4, for the other one from the script, although it has a
    // name in field 1 as well.
    EXPECT_STREQ(LoadResString(a + 1000), "Plain");
    EXPECT_STREQ(LoadResString(a), "Plain prompt");
    EXPECT_STREQ(LoadResString(b + 1000), "Scripted &title");
    EXPECT_STREQ(LoadResString(b), "Scripted prompt");
    char text[64] = "";
    GetMenuStringA(Popup(6), UINT(b), text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Scripted &title");
}

TEST_F(MainMenusTest, StatesAndRunningACommand) {
    const uint32_t target = Store(kTargetArea, {{1, "Target"}});
    const uint32_t topic = Store(kHelpTopicArea, {{1, "Topic"}});
    const uint32_t opens = Store(kMenuDocumentArea, {{1, "Opens"}}, target, true);
    const uint32_t helps = Store(kMenuDocumentArea, {{1, "Helps"}}, topic, true);
    const uint32_t runs = Store(kMenuDocumentArea, {{1, "Runs"}});
    gScripts[opens].state = 0;
    gScripts[helps].state = -1;
    // If this 0 were used, the command would report 0. It reports 1 below because the document was
    // stored without field 12.
    gScripts[runs].state = 0;  // no state code (field 12): never asked
    Start();
    EXPECT_EQ(State(CommandOf(opens)), 0);
    EXPECT_EQ(State(CommandOf(helps)), 1);
    EXPECT_EQ(State(CommandOf(runs)), 1);
    int header = 0;
    // A return of 0 means the command is not one of the document commands. For 2200 the state is
    // nevertheless set to 1.
    EXPECT_EQ(menus->QueryCommand(2200, &header), 0);
    EXPECT_EQ(header, 1);
    EXPECT_EQ(menus->QueryCommand(2101, &header), 0);

    EXPECT_EQ(menus->ExecCommand(CommandOf(opens)), 1);
    // The Shift state is only seen after messages have been processed, hence the Loop() after
    // pressing and after releasing the key. The second run then asks for a new window, giving
    // {target, 1} after {target, 0}.
    headless::KeyDown(VK_SHIFT);
    Loop();
    EXPECT_EQ(menus->ExecCommand(CommandOf(opens)), 1);
    headless::KeyUp(VK_SHIFT);
    Loop();
    EXPECT_EQ(gOpened, (std::vector<std::pair<uint32_t, int>>{{target, 0}, {target, 1}}));
    // The target lies in the help topic area, so the document is shown as help and not opened as a
    // window.
    EXPECT_EQ(menus->ExecCommand(CommandOf(helps)), 1);
    EXPECT_EQ(gHelpShown, std::vector<uint32_t>{topic});
    // Through the frame's command routing.
    SendMessageA(main->handle, WM_COMMAND, WPARAM(CommandOf(runs)), 0);
    // This document has no target, so its script is executed. SendMessageA returns after the
    // command has been handled, so the count can be read at once.
    EXPECT_EQ(gScripts[runs].executed, 1);
    // Only three entries exist, so index 50 lies beyond the table and the command is refused with
    // 0.
    EXPECT_EQ(menus->ExecCommand(kDocCommandBase + 50), 0);
}

TEST_F(MainMenusTest, RemovingParksTheButtonAndAddingPutsItBack) {
    const uint32_t doc = Store(kMenuDocumentArea, {{1, "Doc"}});
    Start();
    const int command = CommandOf(doc);
    ToolBarDef* bar = Add({2101, uint16_t(command), 2107});
    Relayout();
    menus->RemoveDocumentItem(doc);
    EXPECT_EQ(CommandOf(doc), 0);
    // The placeholder keeps the button's position between 2101 and 2107. The document number goes
    // into the bar's keys, so that adding the same document again can find the place.
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, kToolPlaceholder, 2107}));
    EXPECT_EQ(bar->keys, std::vector<uint32_t>{doc});
    const std::vector<int> search = Ids(Popup(2));
    EXPECT_EQ(std::find(search.begin(), search.end(), command), search.end());
    menus->AddDocumentItem(doc);
    EXPECT_EQ(CommandOf(doc), command);  // the freed entry is reused
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, uint16_t(command), 2107}));
    // A change notification after the document is gone removes the item.
    DeleteDocument(doc, database.get(), nullptr, nullptr, 1);
    // The notification carries only the number and area and is handled at the flush. By then the
    // document can no longer be read, so its item is removed instead of refreshed.
    QueueDocUpdate(doc, kMenuDocumentArea);
    FlushDocUpdates();
    EXPECT_EQ(CommandOf(doc), 0);
}

TEST_F(MainMenusTest, APictureInTextField5BecomesTheButtonPictureAndComesBackWithTheDocument) {
    const uint32_t doc = StorePictured("Pictured");
    const uint32_t plain = Store(kMenuDocumentArea, {{1, "Plain"}});
    Start();
    int width = 0, height = 0;
    manager->CellSize(&width, &height);
    ASSERT_GT(width, 0);
    const std::vector<COLORREF> expected = ExpectedPicture(doc, width, height);
    // An empty expectation would match a missing button picture, since both helpers return an
    // empty vector then. This check rules that out.
    ASSERT_EQ(expected.size(), size_t(width * height));
    // Two blank bitmaps would also compare equal, so blue and red pixels are required first to
    // prove that both boxes were really drawn.
    EXPECT_NE(std::count(expected.begin(), expected.end(), RGB(0, 0, 255)), 0) << "the picture is drawn";
    EXPECT_NE(std::count(expected.begin(), expected.end(), RGB(255, 0, 0)), 0);
    const int command = CommandOf(doc);
    // Gives the pixels of the picture registered for the command, or an empty vector if there is
    // none, and checks that it is keyed by the document and has exactly the cell size.
    auto buttonPicture = [&] {
        ToolBarPict* own = manager->FindPicture(command);
        if (!own || !own->picture) return std::vector<COLORREF>{};
        EXPECT_EQ(own->key, doc);
        EXPECT_EQ(own->picture->frameWidth, width);
        EXPECT_EQ(own->picture->height, height);
        return Pixels(own->picture->handle, width, height);
    };
    EXPECT_EQ(buttonPicture(), expected);
    EXPECT_EQ(manager->FindPicture(CommandOf(plain)), nullptr) << "no picture, none registered";
    int cell = -1;
    EXPECT_EQ(ToolPicture(manager.get(), command, &cell), manager->FindPicture(command)->picture.get());

    // Deleted: a placeholder keyed by the document; added again: the button
    // and its picture are back.
    ToolBarDef* bar = Add({2101, uint16_t(command)});
    Relayout();
    menus->RemoveDocumentItem(doc);
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, kToolPlaceholder}));
    EXPECT_EQ(bar->keys, std::vector<uint32_t>{doc});
    // As a rebuild does: the pictures no control holds go first.
    manager->PurgePictures();
    EXPECT_EQ(manager->FindPicture(command), nullptr);
    menus->AddDocumentItem(doc);
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, uint16_t(CommandOf(doc))}));
    EXPECT_EQ(CommandOf(doc), command);
    // The purge has dropped the registered picture, so these pixels can only come from the
    // document being read and drawn again.
    EXPECT_EQ(buttonPicture(), expected);
}

TEST_F(MainMenusTest, TheTableStopsAt400Entries) {
    Start();
    // Fills the table directly instead of storing 400 documents. The numbers from 900000 on only
    // have to differ from the number of the document stored next, so that CommandOf() cannot find
    // it by accident.
    DocCommandTable().assign(kMaxDocCommands, DocCommandEntry{});
    for (int i = 0; i < kMaxDocCommands; ++i) DocCommandTable()[size_t(i)].menuDocument = 900000 + uint32_t(i);
    const uint32_t doc = Store(kMenuDocumentArea, {{1, "One too many"}, {4, "Would overwrite string 600"}});
    // The string is read before the attempt, because a refused document must leave it untouched as
    // well as the table.
    const std::string before = LoadResString(600);
    menus->AddDocumentItem(doc);
    EXPECT_EQ(DocCommandTable().size(), size_t(kMaxDocCommands));
    EXPECT_EQ(CommandOf(doc), 0);
    EXPECT_EQ(LoadResString(600), before);
}

TEST_F(MainMenusTest, TheStartDocumentHasTheBestPriority) {
    const uint32_t first = Store(kTargetArea, {{1, "First"}});
    const uint32_t second = Store(kTargetArea, {{1, "Second"}});
    const uint32_t topic = Store(kHelpTopicArea, {{1, "Topic"}});
    Start();
    // Builds a table entry by hand, so that targets and priorities can be set without storing menu
    // documents for them.
    auto entry = [](uint32_t target, int priority) {
        DocCommandEntry e;
        e.menuDocument = 700000 + target;
        e.target = target;
        e.startPriority = priority;
        return e;
    };
    // Priority 0 is still a valid candidate when nothing better is there.
    DocCommandTable() = {entry(first, 0)};
    EXPECT_EQ(menus->StartDocument(), first);
    // The topic has the highest priority, 9, but lies in the help area and is passed over. Of the
    // two entries with 5 the earlier one wins.
    DocCommandTable() = {entry(topic, 9), entry(first, 5), entry(second, 5)};
    EXPECT_EQ(menus->StartDocument(), first);
    // Target 77777 has priority 8 but no such document was stored, so the next best, 6, is taken.
    DocCommandTable() = {entry(second, 6), entry(first, 5), entry(77777, 8)};
    EXPECT_EQ(menus->StartDocument(), second);
    DocCommandTable().clear();
    EXPECT_EQ(menus->StartDocument(), 0u);
}

TEST_F(MainMenusTest, HelpTopicsAndShortcutsInTheFileMenu) {
    const uint32_t doc = Store(kMenuDocumentArea, {{1, "Doc"}, {6, "4321"}});
    // The shortcut texts come from the menu style's keys, so the defaults are set before the menus
    // are built. TearDown clears the keys again.
    GetMenuStyle().SetDefaults();
    Start();
    // Window list commands such as 10105 share topic 10100, system commands map to small numbers
    // of their own, and the unlisted 0xF1F0 gives 0. A menu document's topic is the number written
    // in its field 6.
    const struct {
        int command, topic;
    } cases[] = {{10105, 10100}, {10100, 10100}, {SC_CLOSE, 10}, {SC_SIZE, 17}, {SC_RESTORE, 13},
                 {2101, 2101},   {0xF1F0, 0},    {CommandOf(doc), 4321}};
    for (auto c : cases) EXPECT_EQ(Shell().HelpTopicOfCommand(WPARAM(c.command)), c.topic) << c.command;
    char text[64] = "";
    GetMenuStringA(Popup(0), 2101, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Open\tCtrl+O");
}

}  // namespace
}  // namespace shell_test
