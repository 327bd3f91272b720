// The settings dialog over the settings records, in a fresh Home folder: its
// pages, the General page applying and saving, Cancel undoing, opening on a
// page, and a log name that cannot be created.
#include <memory>
#include <string>

#include "DialogFixture.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "core/UserConfig.h"
#include "gui/SetupDialog.h"
#include "platform/profile.h"
#include "testsupport/ResourceGuard.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

// A settings record with a plain page (titles: strings 1011 and 1012).
class PlainStyle : public Style {
public:
    explicit PlainStyle(uint16_t id) : Style(id) {}
    Window* CreatePage(Window* parent) override {
        ++pages;
        return new ChildDialog(parent, 671, id);
    }
    int pages = 0;
};

// A page whose apply tells the windows that the system settings changed, as
// a language switch does.
class BroadcastingPage : public ChildDialog {
public:
    BroadcastingPage(Window* parent, int id, int* applied_) : ChildDialog(parent, 671, id), applied(applied_) {}
    int OnCommand(int id) override {
        if (id != kApplyPage) return ChildDialog::OnCommand(id);
        ++*applied;
        sysStyles.Broadcast(0);
        return 1;
    }
    int* applied;
};

class BroadcastingStyle : public Style {
public:
    explicit BroadcastingStyle(uint16_t id) : Style(id) {}
    Window* CreatePage(Window* parent) override { return new BroadcastingPage(parent, id, &applied); }
    int applied = 0;
};

class SetupDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        LoadMainResourceLibrary();
        platform::SetConfigFolder(windows.HostPath("").string());
        HomeFolder().SetFolder(home.SystemPath().c_str());
        Reload();
        kept = {sysStyles.saveWindowsOnExit, sysStyles.autosaveMinutes, sysStyles.writeErrorLog};
        keptLog = sysStyles.LogName() ? sysStyles.LogName() : "";
        // Applying the page tries the log: it goes to the test's folder.
        sysStyles.SetLogName(home.SystemPath("test.log").c_str());
        SetupDlgState.currentTab = SetupDlgState.firstVisible = 0;
    }
    void TearDown() override {
        sysStyles.saveWindowsOnExit = kept[0];
        sysStyles.autosaveMinutes = kept[1];
        sysStyles.writeErrorLog = kept[2];
        sysStyles.SetLogName(keptLog.c_str());
        HomeFolder().SetFolder(nullptr);
        platform::SetConfigFolder("");
        DialogTest::TearDown();
        BindLanguage(0);
    }
    static void Reload() {
        for (Saved* o = SavedList(); o; o = o->next) o->loaded = 0;
        LoadConfig(3);
    }
    static void Press(int id) {
        HWND d = ModalDialog()->handle;
        PostMessageA(d, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    }
    static SetupDialog* Running() { return dynamic_cast<SetupDialog*>(ModalDialog()); }
    static StyleLangDialog* General() {
        SetupDialog* d = Running();
        return d ? dynamic_cast<StyleLangDialog*>(d->current) : nullptr;
    }
    // Types a value into the minutes field of the General page.
    static void TypeMinutes(const char* text) {
        StyleLangDialog* page = General();
        ASSERT_NE(page, nullptr);
        page->minutes.SetFocus();
        page->minutes.SetSel(0, -1);
        headless::TypeText(text);
    }
    std::string File() { return home.Read(UserConfigFileName('G')); }

    TestFolder home, windows;
    PlainStyle toolbars{1011}, hotKeys{1012};
    std::vector<uint16_t> kept;
    std::string keptLog;
};

TEST_F(SetupDialogTest, OpensCustomizeWithOnePagePerRecordWithAPage) {
    const int pages = CountSetupPages();
    ASSERT_GE(pages, 3);
    std::string caption;
    std::vector<std::string> names;
    int shown = -1;
    Script({[&] {
        SetupDialog* d = Running();
        ASSERT_NE(d, nullptr);
        caption = TextOf(d->handle);
        for (int i = 0; i < d->Count(); ++i) names.push_back(d->ItemName(i));
        shown = d->tabs.rows;
        Press(IDCANCEL);
    }});
    ShowSetupDialog();
    EXPECT_EQ(caption, "Customize");
    ASSERT_EQ(static_cast<int>(names.size()), pages);
    for (int i = 0; i < pages; ++i) EXPECT_EQ(names[i], SavedByPageIndex(i)->Title()) << i;
    EXPECT_NE(std::find(names.begin(), names.end(), "&General"), names.end());
    EXPECT_GE(shown, 1);
    // Only the first page was ever made.
    EXPECT_EQ(toolbars.pages + hotKeys.pages, SavedByPageIndex(0) == &toolbars || SavedByPageIndex(0) == &hotKeys);
}

TEST_F(SetupDialogTest, OkWritesTheNewAutosaveMinutesAndCancelLeavesEverything) {
    sysStyles.autosaveOn = 1;
    sysStyles.autosaveMinutes = 5;
    // OK: the page applies, the configuration is written.
    Script({[&] {
                ASSERT_NE(Running(), nullptr);
                unsigned g = 'g';
                Running()->SelectByMnemonic(&g);
                ASSERT_EQ(g, 0u);
                TypeMinutes("17");
            },
            [&] { Press(IDOK); }});
    ShowSetupDialog();
    EXPECT_EQ(sysStyles.autosaveMinutes, 17);
    sysStyles.autosaveMinutes = 5;
    Reload();
    EXPECT_EQ(sysStyles.autosaveMinutes, 17);

    // Cancel: neither the file nor the records change.
    std::string before;
    Script({[&] {
                before = File();
                unsigned g = 'g';
                Running()->SelectByMnemonic(&g);
                TypeMinutes("42");
                StyleLangDialog* page = General();
                page->saveWindows.SetCheck(!page->saveWindows.GetCheck());
                page->OnCommand(1201);  // stored at once
            },
            [&] {
                EXPECT_NE(sysStyles.saveWindowsOnExit, kept[0]);
                headless::TypeChar(27);
            }});
    const uint16_t saveWindows = sysStyles.saveWindowsOnExit;
    ShowSetupDialog();
    EXPECT_EQ(File(), before);
    EXPECT_EQ(sysStyles.autosaveMinutes, 17);
    EXPECT_EQ(sysStyles.saveWindowsOnExit, saveWindows);
}

TEST_F(SetupDialogTest, ShowSetupPageOpensOnThatPageAndTheStateRemembersIt) {
    const int index = sysStyles.PageIndex();
    ASSERT_GE(index, 0);
    bool onGeneral = false;
    Script({[&] {
        onGeneral = General() != nullptr &&
                    *Running()->tabs.currentIndex == index;
        Press(IDOK);
    }});
    ShowSetupPage(kSysStylesId, 5);
    EXPECT_TRUE(onGeneral);
    EXPECT_EQ(SetupDlgState.currentTab, index);
    EXPECT_EQ(SetupPageArgument, 5);
    // Kept in the configuration (record 7).
    SetupDlgState.currentTab = 0;
    Reload();
    EXPECT_EQ(SetupDlgState.currentTab, index);
}

TEST_F(SetupDialogTest, ALogNameThatCannotBeCreatedBecomesTheDefault) {
    struct Case {
        std::string name;
        std::string kept;
    } const cases[] = {
        {home.SystemPath("missing\\folder\\my.log"), "TAVRIX.LOG"},
        {home.SystemPath("my.log"), home.SystemPath("my.log")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sysStyles.writeErrorLog = 1;
        Script({[&] {
            unsigned g = 'g';
            Running()->SelectByMnemonic(&g);
            General()->logName.SetText(c.name.c_str());
            Press(IDOK);
        }});
        ShowSetupDialog();
        EXPECT_EQ(std::string(sysStyles.LogName()), c.kept);
    }
    // An existing log keeps its lines.
    home.Write("my.log", "line\r\n");
    Script({[&] {
        unsigned g = 'g';
        Running()->SelectByMnemonic(&g);
        Press(IDOK);
    }});
    ShowSetupDialog();
    EXPECT_EQ(home.Read("my.log"), "line\r\n");
}

TEST_F(SetupDialogTest, OkAppliesEveryPageWhenAnEarlierOneSwitchesTheLanguage) {
    BroadcastingStyle switching(5201);  // the newest record: the first page
    sysStyles.autosaveMinutes = 5;
    int shownGeneral = 0;
    Script({[&] {
        unsigned g = 'g';
        Running()->SelectByMnemonic(&g);
        shownGeneral = General() != nullptr;
        TypeMinutes("33");
    },
            [&] {
                Running()->tabs.Select(switching.PageIndex());
                Press(IDOK);
            }});
    ShowSetupDialog();
    EXPECT_EQ(shownGeneral, 1);
    EXPECT_EQ(switching.applied, 1);
    // The General page stayed through the broadcast and was applied.
    EXPECT_EQ(sysStyles.autosaveMinutes, 33);
    // The test's own record has no page title in the language library.
    DrainMadeUpResources({"string 5201"});
}

}  // namespace
}  // namespace gui_test
