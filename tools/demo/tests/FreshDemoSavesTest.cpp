// A fresh demo database opened as the program's first start opens it (its
// folder's volume list, no user configuration), headless: an act taken
// into edit mode, changed and saved from its window, a new act saved, and
// the demo's linking command, each succeed; with the volume locked as the
// database setup locks it, the refusal names the volume and where the lock
// is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProgramParts.h"
#include "core/Error.h"
#include "core/LayerHooks.h"
#include "core/Arrays.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/DataBaseErrors.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "demo/DemoDatabase.h"
#include "docwindows/DocWindow.h"
#include "gui/MessageLoop.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/headless.h"
#include "platform/menus.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScreenDoc.h"

namespace {

namespace fs = std::filesystem;
namespace lc = link_corpus;

// The message is rendered into a local buffer and handed back as a std::string, so the caller
// holds its own copy after the buffer is gone.
std::string TextOf(const Error& error) {
    char text[1024] = "";
    return Error::GetText(error, text, sizeof text);
}

// Runs the program's start in process for each test, over a temp folder with its own database. The
// shell, the styles and the folders are global, so whatever SetUp changes has to be undone in
// TearDown, or the next test would start from it.
class FreshDemo : public ::testing::Test {
protected:
    void SetUp() override {
        BindLanguage(0);
        LoadMainResourceLibrary();
        // Twelve acts from seed 3. The tests count document numbers from the summary's
        // startDocument.
        made = demo::MakeDemoDatabase(folder.HostPath("db").string(), 12, 3);
        platform::headless::Reset();
        RegisterAppClasses(GetModuleHandleA(nullptr));
        RegisterProgramParts();
        InitShell();
        // Home is created empty, so no user settings are found. Both folders are set before the
        // first AppDataBase() call below, which has to find the demo database through them.
        fs::create_directories(folder.HostPath("home"));
        HomeFolder().SetFolder(platform::ToSystemPath(folder.HostPath("home").string()).c_str());
        DataBaseFolder().SetFolder(platform::ToSystemPath(folder.HostPath("db").string()).c_str());
        // The settings records the list waits for are not read here.
        GetLayerHooks().fontSettingsLoaded = nullptr;
        GetDataBaseHooks().scriptConfigLoaded = nullptr;
        // A failed ASSERT here leaves SetUp at once and skips the test body, but TearDown still
        // runs, with main still null.
        ASSERT_EQ(dbaseStyles.SetDefaults(), 1);
        ASSERT_NE(AppDataBase(), nullptr);
        main = std::make_unique<MainWindow>(nullptr);
        main->Show(SW_SHOWNORMAL);
        platform::headless::Pump();
        // A box nobody answers fails the test, with its texts.
        platform::headless::SetIdleHook([] {
            // With no modal window up the hook returns false, having done nothing; true means it
            // closed a box.
            Window* modal = ModalDialog();
            if (!modal || !modal->handle) return false;
            std::string texts;
            char text[512];
            // Walks the direct children only. Controls without text return 0 and are left out.
            for (HWND h = GetWindow(modal->handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if (GetWindowTextA(h, text, sizeof text) > 0) texts += std::string(text) + " | ";
            // ADD_FAILURE does not return, so the box is still destroyed below and the test goes
            // on instead of waiting for an answer.
            ADD_FAILURE() << "a box shown: " << texts;
            ::DestroyWindow(modal->handle);
            return true;
        });
    }
    void TearDown() override {
        // Document windows go first, while the main window and the database they show still exist.
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        // main is null when SetUp stopped early, and its handle may already be gone, so both are
        // checked.
        if (main && main->handle) ::DestroyWindow(main->handle);
        main.reset();
        CloseAppDataBase();
        // dbaseStyles is global and outlives the fixture: without this the next test would find
        // the entries and scan mark of a database whose folder has been removed.
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
        dbaseStyles.changeCounter = 0;
        DataBaseFolder().SetFolder(nullptr);
        DoneShell();
        ReleaseProgramParts();
        HomeFolder().SetFolder(nullptr);
        platform::headless::Reset();
        FreeResourceLibraries();
        UnbindLanguage();
    }
    DataBaseVolume* DemoVolume() {
        // Compares just the file name part, since a volume's name can carry its folder; null if no
        // volume matches.
        for (uint32_t i = 0; i < AppDataBase()->VolumeCount(); ++i)
            if (FileNamePart(AppDataBase()->GetVolume(i)->Name()) == std::string(demo::kVolumeName))
                return AppDataBase()->GetVolume(i);
        return nullptr;
    }
    std::string TitleOf(uint32_t number) {
        // Reads through a new Doc rather than the window's, so the tests see what reached the
        // database. A document without a title field gives an empty string.
        Doc doc(AppDataBase());
        doc.Read(number);
        char text[1024] = "";
        if (TavrixField* f = doc.FieldOfAttribute(lc::kTitle)) f->GetText(text, sizeof text);
        return text;
    }
    DocWindow* Open(uint32_t number) {
        if (!OpenDocumentByNumber(0, number, 0, nullptr, nullptr, 0, nullptr, 0, 0)) return nullptr;
        platform::headless::Pump();
        // Takes the front window as the one just opened; each test calls Open once, with no
        // document window up before.
        const std::vector<DocWindow*> windows = AllDocWindows();
        return windows.empty() ? nullptr : windows.front();
    }

    TestFolder folder;
    demo::DemoSummary made;
    std::unique_ptr<MainWindow> main;
};

TEST_F(FreshDemo, EditSaveNewDocumentAndTheLinkingCommandSucceed) {
    DataBaseVolume* volume = DemoVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Flags() & kVolumeReadOnly, 0u) << "the shipped list names the volume writable";
    // The document right after the start document is an act: a start document numbered 1 would
    // give 2.
    const uint32_t act = made.startDocument + 1;

    // Edit > Edit, a change, File > Save to Database (the dialog not asked).
    DocWindow* window = Open(act);
    ASSERT_NE(window, nullptr);
    // Entering edit mode also begins the save, which the next line checks before the title is
    // changed.
    window->SetEditMode(1, nullptr);
    ASSERT_TRUE(window->Document()->SaveBegun());
    const std::string edited = lc::ToCp1251("Правка пользователя");
    window->Document()->SetStringField(lc::kTitle, edited.c_str());
    window->SaveToDatabase(0);
    platform::headless::Pump();
    // Pending updates are flushed before TitleOf reads the act back.
    FlushDocUpdates();
    EXPECT_EQ(TitleOf(act), edited);
    // Edit mode ends before the linking command below works on the same act.
    window->SetEditMode(0, nullptr);

    // A new document of the acts' area goes into the demo volume.
    Doc fresh(AppDataBase());
    // A new Doc has no Read to give it an area, so it is set before BeginSave. Its number is asked
    // for only after the save has ended.
    fresh.SetArea(lc::kActs);
    fresh.SetStringField(lc::kTitle, lc::ToCp1251("Новый документ").c_str());
    fresh.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    fresh.Store(nullptr);
    fresh.EndSave();
    FlushDocUpdates();
    EXPECT_EQ(TitleOf(fresh.Number()), lc::ToCp1251("Новый документ"));

    // Tools > "Связать ссылками текущий документ" on the act in the window.
    MainMenus menus;
    HMENU tools = GetSubMenu(menus.GetHandle(), 4);
    const std::string title = lc::ToCp1251("Связать ссылками текущий документ");
    // The command is looked up by its caption, so the test does not depend on its id; 0 stays when
    // no item matches.
    int command = 0;
    char text[256];
    for (int i = 0; i < GetMenuItemCount(tools); ++i) {
        GetMenuStringA(tools, i, text, sizeof text, MF_BYPOSITION);
        if (title == text) command = int(GetMenuItemID(tools, i));
    }
    ASSERT_NE(command, 0);
    // The current folder belongs to the whole process, so it is put back right after the command;
    // a failed EXPECT does not skip that.
    const fs::path here = fs::current_path();
    fs::current_path(folder.HostPath(""));  // the pass's log
    EXPECT_EQ(menus.ExecCommand(command), 1);
    fs::current_path(here);
    platform::headless::Pump();
    FlushDocUpdates();
    // Linking the act must leave the title saved earlier as it was.
    EXPECT_EQ(TitleOf(act), edited);
}

TEST_F(FreshDemo, ALockedVolumeIsNamedWithWhereItsLockIsOpened) {
    DataBaseVolume* volume = DemoVolume();
    ASSERT_NE(volume, nullptr);
    // As the read-only mark of Tools > Database setup sets it.
    volume->SetFlags((volume->Flags() & ~uint32_t(kVolumeWritable)) | kVolumeReadOnly);
    struct Case {
        const char* what;
        uint32_t number;  // 0: a new document
    };
    // Both ways into a save are tried: an act read from the volume, and a Doc that has only its
    // area.
    for (const Case& c : {Case{"an act", made.startDocument + 1}, Case{"a new act", 0}}) {
        SCOPED_TRACE(c.what);
        Doc doc(AppDataBase());
        if (c.number)
            doc.Read(c.number);
        else
            doc.SetArea(lc::kActs);
        try {
            // The refusal has to come here, before anything is stored. If BeginSave returns, the
            // next line records the failure.
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            ADD_FAILURE() << "saved into a read-only volume";
        } catch (const Error& error) {
            EXPECT_EQ(error.Code(), kErrVolumeReadOnly);
            const std::string text = TextOf(error);
            EXPECT_NE(text.find(demo::kVolumeName), std::string::npos) << text;
            EXPECT_NE(text.find("Tools > Database setup"), std::string::npos) << text;
        }
    }
    // Edit > Edit on the act's window: the box the user reads says the same.
    static std::string shown;
    // The hook's lambda captures nothing, so the text lives in a static, which keeps its value
    // between runs and is emptied first.
    shown.clear();
    // Takes the place of the fixture's hook, which would count the box expected here as a failure.
    platform::headless::SetIdleHook([] {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        char text[512];
        for (HWND h = GetWindow(modal->handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            if (GetWindowTextA(h, text, sizeof text) > 0) shown += std::string(text) + "\n";
        ::DestroyWindow(modal->handle);
        return true;
    });
    DocWindow* window = Open(made.startDocument + 1);
    ASSERT_NE(window, nullptr);
    // The refusal shows its box inside this call or the pump below; the hook collects the texts
    // and closes it, so the test gets control back.
    window->SetEditMode(1, nullptr);
    platform::headless::Pump();
    // Refused edit mode must leave no save begun on the document.
    EXPECT_FALSE(window->Document()->SaveBegun());
    EXPECT_NE(shown.find(demo::kVolumeName), std::string::npos) << shown;
    EXPECT_NE(shown.find("Tools > Database setup"), std::string::npos) << shown;
}

}  // namespace
