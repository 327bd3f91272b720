// The saved desktop: written by the main window and read back through the
// registered restorers (a test kind of window here), the placement, the
// marker, the reloads, the scaling of saved rectangles, damaged files and
// failed writes.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "TestHooks.h"
#include "core/Error.h"
#include "core/Saved.h"
#include "core/StreamInts.h"
#include "core/SysStyles.h"
#include "gui/SavedRect.h"
#include "gui/SplitWindow.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "searchui/FindBtn.h"
#include "shell/Desktop.h"
#include "shell/Splash.h"
#include "shell/ToolBars.h"
#include "viewer/ContextHits.h"

namespace shell_test {
namespace {

// Saves and restores desktops through real frame windows and compares both the file's bytes and
// the windows that come back. SavedChild writes its title as a record, Record and DesktopBytes
// build the same bytes by hand, and TestRestorer turns each record into a new SavedChild in gMade,
// whose order the tests check. The restorer reaches the running fixture through gMade and gFrame,
// so both must be set before a restore. Histories, the context table, options and hooks are shared
// beyond one test and are put back by the fixture or the test that changes them.
constexpr uint16_t kTestKind = 7;

// A child the desktop keeps: its data is its title.
class SavedChild : public Child, public SavedWindow {
public:
    // The base gets a null title because name is not constructed yet when the base constructor
    // runs. Afterwards text points into name's own buffer, so name must not change while the
    // window lives.
    SavedChild(MDIframe& frame, const std::string& title) : Child(frame, nullptr), name(title) { text = name.c_str(); }
    void SavePlacement(Stream&) override {}
    uint16_t SavedKind() override { return kTestKind; }
    // A 16-bit length, then the characters without a terminator: the layout that
    // TestRestorer::Create reads back.
    void SaveState(Stream& s) override {
        WriteU16(s, uint16_t(name.size()));
        s.Write(name.data(), uint32_t(name.size()));
    }
    std::string name;
};

std::vector<std::unique_ptr<SavedChild>>* gMade = nullptr;
MainWindow* gFrame = nullptr;

class TestRestorer : public CfgWindows {
public:
    TestRestorer() : CfgWindows(kTestKind) {}
    // Reads what SaveState wrote. An empty name skips the read, and a length larger than the data
    // left must fail the read, so that no half-filled window is made. The window belongs to gMade;
    // the caller gets a plain pointer, or null for the name "none".
    Window* Create(Window*, Stream* s) override {
        std::string name(ReadU16(*s), '\0');
        if (!name.empty()) s->Read(name.data(), uint32_t(name.size()), MustFill::Yes);
        if (name == "none") return nullptr;
        gMade->push_back(std::make_unique<SavedChild>(*gFrame, name));
        gMade->back()->Show(SW_SHOWNORMAL);
        return gMade->back().get();
    }
};

// A result list as the find histories keep it.
class Search : public HistoryDocument {
public:
    explicit Search(std::string t) : title(std::move(t)) {}
    std::string Title() override { return title; }
    uint16_t Area() override { return 10; }
    uint32_t ListPosition() override { return 0; }
    void SetListPosition(uint32_t) override {}
    void WriteState(Stream& s) override { s.Write(title.data(), uint32_t(title.size())); }
    void ReadState(Stream&, uint32_t) override {}
    std::string title;
};

// Low byte first, as the file stores numbers: 300 gives the bytes 2C 01.
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }

// A desktop file: head, empty histories and table, then records.
std::string DesktopBytes(uint16_t version, const std::string& records, int16_t left = 100, int16_t top = 50,
                         int16_t width = 500, int16_t height = 400, uint16_t show = 1) {
    // The head takes 18 bytes: signature 4, version 2, four placement numbers 8, show state 2 and
    // a last number 2. The casts keep the bit pattern of negative positions.
    std::string b = "TW40" + U16(version) + U16(uint16_t(left)) + U16(uint16_t(top)) + U16(uint16_t(width)) +
                    U16(uint16_t(height)) + U16(show) + U16(1);
    // Two empty histories of three 32-bit zeros each, then an empty context table. These 28 bytes
    // put the first record at offset 46.
    b += std::string(24, '\0') + U32(0);
    return b + records;
}

// The length counts itself and the kind, 6 bytes, then the name's own length field and the name:
// for "ok" it is 6 + 2 + 2 = 10. A zero length, added by the callers, ends the list.
std::string Record(const std::string& name) {
    return U32(uint32_t(6 + 2 + name.size())) + U16(kTestKind) + U16(uint16_t(name.size())) + name;
}

class DesktopTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        HomeFolder().SetFolder(folder.SystemPath("").c_str());
        gMade = &made;
        gFrame = &main;
        CntIDs::Table().Clear();
        // The histories outlive a test, so each is emptied by reading an empty one: three zeros,
        // the same 12 bytes it takes in a desktop file.
        for (uint16_t id : {FindBtn::kCards, FindBtn::kNatural}) {
            VirtualText empty;
            WriteU32(empty, 0), WriteU32(empty, 0), WriteU32(empty, 0);
            empty.Seek(0);
            FindButton(id)->history.ReadFromStream(empty, true);
        }
    }
    // The write hook goes first so that nothing done here can run into it. The child windows go
    // before the frame that holds them, and the frame's handle is checked because a test may never
    // open it or may close it.
    void TearDown() override {
        SetDesktopWriteHook(nullptr);
        made.clear();
        children.clear();
        if (main.handle) ::DestroyWindow(main.handle);
        gSavedScreenWidth = gSavedScreenHeight = 0;
        DropFindButtons();
        ShellTest::TearDown();
    }
    void Open() {
        main.Show(SW_SHOWNORMAL);
        Pump();
    }
    // Each added window is activated, so the order of the calls is the stacking order from bottom
    // to top. The reference stays good when the vector grows, since the vector holds pointers.
    SavedChild& Add(const char* title) {
        children.push_back(std::make_unique<SavedChild>(main, title));
        children.back()->Show(SW_SHOWNORMAL);
        // On top, as a new document window comes.
        SendMessageA(main.client.handle, WM_MDIACTIVATE, WPARAM(children.back()->handle), 0);
        Pump();
        return *children.back();
    }
    // The letters used here are W for the saved desktop, T for the kept one and L for the marker.
    std::string File(char letter) { return UserConfigFileName(letter); }
    std::vector<std::string> MadeNames() {
        std::vector<std::string> names;
        for (auto& w : made) names.push_back(w->name);
        return names;
    }
    // The records follow the head in the same reader, so the head must be read first. A missing
    // file or a refused head gives -1 and no windows are tried.
    int Restore(int noSaved = 0, int take = 1) {
        std::unique_ptr<ConfigurationReader> reader = LoadDesktopFile('W');
        Placement p;
        if (!reader || !ReadDesktopHead(*reader, &p)) return -1;
        return RestoreSavedWindows(reader.get(), noSaved, take);
    }

    // The frame hands its toolbars to the saved layout as it goes: declared
    // before it, this empties that layout again after it.
    struct SavedToolBarsCleared {
        ~SavedToolBarsCleared() {
            GetSavedToolBars().ClearToolbars();
            GetSavedToolBars().removedKeys.clear();
        }
    } savedToolBarsCleared;
    MainWindow main{nullptr};
    TestRestorer restorer;
    // Declared after the frame so that windows still held are destroyed before it.
    std::vector<std::unique_ptr<SavedChild>> children, made;
};

TEST_F(DesktopTest, ThreeWindowsComeBackInTheirOrderWithTheTopOneFocused) {
    Open();
    Add("first");
    Add("second");
    Add("third");
    main.SaveDesktop(0);
    ASSERT_TRUE(folder.Exists(File('W')));
    const std::string bytes = folder.Read(File('W'));
    EXPECT_EQ(bytes.substr(0, 4), "TW40");
    EXPECT_EQ(bytes.substr(4, 2), U16(87));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), U32(0));
    // The saved windows must be gone, or the checks on the top window and the focus could find an
    // old one.
    children.clear();
    Pump();

    EXPECT_EQ(Restore(), 1);
    EXPECT_EQ(MadeNames(), (std::vector<std::string>{"first", "second", "third"}));
    // GW_CHILD gives the topmost child. The file lists windows from the bottom up, so the one
    // restored last ends on top.
    EXPECT_EQ(GetWindow(main.client.handle, GW_CHILD), made.back()->handle);
    EXPECT_EQ(GetFocus(), made.back()->handle);
    EXPECT_FALSE(folder.Exists(File('L')));
}

TEST_F(DesktopTest, ThePlacementIsReadOnlyFromAFileOfThisVersionWithoutTheMarker) {
    struct Case {
        const char* what;
        uint16_t version;
        bool marker;
        bool taken;
    };
    // An older version and a marker left behind have the same effect: no reader is kept,
    // noSavedDesktop is 1 and the frame opens maximised.
    for (const Case& c : {Case{"version 87", 87, false, true}, Case{"version 86", 86, false, false},
                          Case{"marker present", 87, true, false}}) {
        folder.Write(File('W'), DesktopBytes(c.version, Record("kept") + U32(0)));
        if (c.marker) folder.Write(File('L'), "");
        MainWindow frame{nullptr};
        // Restored children are created in gFrame, so it has to follow the frame of this case.
        gFrame = &frame;
        frame.Show(SW_SHOWNORMAL);
        Pump();
        EXPECT_EQ(frame.noSavedDesktop, c.taken ? 0 : 1) << c.what;
        EXPECT_EQ(frame.desktopReader != nullptr, c.taken) << c.what;
        EXPECT_EQ(IsZoomed(frame.handle) != 0, !c.taken) << c.what;
        if (c.taken) {
            RECT r;
            GetWindowRect(frame.handle, &r);
            EXPECT_EQ((std::vector<long>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
                      (std::vector<long>{100, 50, 500, 400}))
                << c.what;
        } else {
            // Restore gives a centred frame of three quarters of the screen.
            ShowWindow(frame.handle, SW_RESTORE);
            RECT r;
            GetWindowRect(frame.handle, &r);
            // Three quarters of the screen leave an eighth on either side: on a screen 1024 wide,
            // left is 128 and width 768.
            const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
            EXPECT_EQ((std::vector<long>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
                      (std::vector<long>{w / 8, h / 8, w * 3 / 4, h * 3 / 4}))
                << c.what;
            EXPECT_EQ(frame.placement.width, w * 3 / 4) << c.what;
        }
        made.clear();
        // Runs with a null reader too when the file was not taken. No window is made then, but the
        // marker must still be removed, so that it does not block the next start.
        RestoreSavedWindows(frame.desktopReader.get(), frame.noSavedDesktop, 1);
        EXPECT_EQ(made.size(), c.taken ? 1u : 0u) << c.what;
        EXPECT_FALSE(folder.Exists(File('L'))) << c.what;
        made.clear();
        ::DestroyWindow(frame.handle);
        gFrame = &main;
    }
}

TEST_F(DesktopTest, ConfigWritesEmptyHistoriesAndTableButStillTheWindows) {
    Open();
    Search search("found");
    FindButton(FindBtn::kCards)->AddSearch(search);
    CntIDs::Table().SetIds(3, {1, 2});
    Add("one");
    Add("two");
    Options().config = 1;
    main.SaveDesktop(0);
    Options().config = 0;
    const std::string bytes = folder.Read(File('W'));
    ASSERT_GT(bytes.size(), 18u + 28);
    // Offset 18 is the end of the head. With config set, the filled history and table are written
    // as the same 28 zero bytes an empty desktop has, and the records follow at once.
    EXPECT_EQ(bytes.substr(18, 28), std::string(28, '\0'));
    EXPECT_EQ(bytes.substr(18 + 28), Record("one") + Record("two") + U32(0));
}

TEST_F(DesktopTest, AReloadKeepsTheHistoriesInMemoryAndTakesTheContextTable) {
    Open();
    Search saved("saved search");
    FindButton(FindBtn::kCards)->AddSearch(saved);
    CntIDs::Table().SetIds(5, {7});
    Add("window");
    main.SaveDesktop(0);
    children.clear();

    Search later("later search");
    FindButton(FindBtn::kCards)->AddSearch(later);
    const uint32_t inMemory = FindButton(FindBtn::kCards)->history.TextSize();
    CntIDs::Table().Clear();
    CntIDs::Table().SetIds(9, {1});
    // 2450 reloads the W file over the running program. The file knows only the first search and
    // key 5; the histories must keep their size, with the later search, while key 5 replaces key 9
    // in the table.
    SendMessageA(main.handle, WM_USER, 2450, 0);
    EXPECT_EQ(FindButton(FindBtn::kCards)->history.TextSize(), inMemory);
    ASSERT_EQ(CntIDs::Table().Entries().size(), 1u);
    EXPECT_EQ(CntIDs::Table().Entries()[0].key, 5);
    EXPECT_EQ(MadeNames(), std::vector<std::string>{"window"});
    EXPECT_TRUE(folder.Exists(File('W')));
}

TEST_F(DesktopTest, TheKeptDesktopGoesOnlyAfterAWholeRestore) {
    Open();
    // Damaged: a record shorter than its head.
    folder.Write(File('T'), DesktopBytes(87, Record("a") + U32(3) + U16(kTestKind)));
    // 2451 restores the T file. The record length 3 is below the 6 bytes of its own head, so the
    // walk stops after "a" and the file must survive.
    SendMessageA(main.handle, WM_USER, 2451, 0);
    EXPECT_EQ(MadeNames(), std::vector<std::string>{"a"});
    EXPECT_TRUE(folder.Exists(File('T')));
    // Another signature: nothing restored, still kept.
    made.clear();
    folder.Write(File('T'), "XW40" + DesktopBytes(87, Record("b") + U32(0)).substr(4));
    SendMessageA(main.handle, WM_USER, 2451, 0);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(folder.Exists(File('T')));
    // Whole: restored, then deleted.
    folder.Write(File('T'), DesktopBytes(87, Record("c") + U32(0)));
    SendMessageA(main.handle, WM_USER, 2451, 0);
    EXPECT_EQ(MadeNames(), std::vector<std::string>{"c"});
    EXPECT_FALSE(folder.Exists(File('T')));
}

TEST_F(DesktopTest, DamagedWindowListsEndTheirWalkWithTheWindowsReadSoFar) {
    Open();
    const std::string good = Record("ok");
    std::vector<std::pair<std::string, std::string>> cases;
    // Lengths 1 to 5 cannot cover the record's own head. The loop leaves out 0 because that is the
    // proper end mark.
    for (uint32_t n = 1; n < 6; n++) cases.push_back({"length " + std::to_string(n), U32(n) + U16(kTestKind)});
    cases.push_back({"length past the end", U32(1000) + U16(kTestKind) + "xy"});
    cases.push_back({"no end mark", ""});
    cases.push_back({"half a length", "\x09\x00"});
    // The record ends right after the name's length, so the 50 characters must not be taken from
    // the bytes behind it.
    cases.push_back({"name past its record", U32(6 + 2) + U16(kTestKind) + U16(50) + "abc"});
    for (const auto& [what, tail] : cases) {
        made.clear();
        folder.Write(File('W'), DesktopBytes(87, good + tail));
        Restore();
        EXPECT_EQ(MadeNames(), std::vector<std::string>{"ok"}) << what;
    }
    // Truncated anywhere: no hang, nothing read past the data.
    const std::string whole = DesktopBytes(87, good + Record("two") + U32(0));
    // The whole file is 46 + 10 + 11 + 4 = 71 bytes, and the loop cuts it at each length from 0 to
    // 70. Cuts inside the end mark may still give both windows, hence at most two.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        made.clear();
        folder.Write(File('W'), whole.substr(0, cut));
        Restore();
        EXPECT_LE(made.size(), 2u) << cut;
    }
}

// A failed write leaves the old desktop whole, and the error log says why.
TEST_F(DesktopTest, AFailedWriteLeavesTheOldDesktopWhole) {
    // Static because the log name hook below is a lambda without captures and can reach the string
    // in no other way.
    static std::string log;
    log = folder.SystemPath("errors.log");
    const auto oldLogName = GetErrorHooks().logFileName;
    GetErrorHooks().logFileName = [] { return log.c_str(); };
    Open();
    Add("before");
    main.SaveDesktop(0);
    const std::string old = folder.Read(File('W'));
    EXPECT_FALSE(folder.Exists("errors.log"));
    Add("after");
    // The error is raised from inside the write. SaveDesktop has to catch it itself, as the test
    // goes straight on to read the old file.
    SetDesktopWriteHook([](Stream&) { ThrowError(675, 0); });
    main.SaveDesktop(0);
    EXPECT_EQ(folder.Read(File('W')), old);
    // Both hooks are put back before the ASSERT, which would leave the test at once on failure.
    SetDesktopWriteHook(nullptr);
    GetErrorHooks().logFileName = oldLogName;
    ASSERT_TRUE(folder.Exists("errors.log"));
    EXPECT_NE(folder.Read("errors.log").find("The desktop could not be saved:"), std::string::npos);
    size_t files = 0;
    // Counts names that begin with the desktop's file name, so a new file with an added suffix
    // would be found as well.
    for (const auto& entry : std::filesystem::directory_iterator(folder.HostPath("")))
        files += entry.path().filename().string().rfind(File('W'), 0) == 0;
    EXPECT_EQ(files, 1u);  // no new file left beside it
    main.SaveDesktop(0);
    EXPECT_NE(folder.Read(File('W')), old);
}

TEST_F(DesktopTest, AutoSaveAndClosingWriteTheDesktop) {
    Open();
    Add("saved");
    SendMessageA(main.handle, WM_COMMAND, MainWindow::kAutoSave, 0);
    EXPECT_TRUE(folder.Exists(File('W')));
    // Removed so that the last check can tell whether closing wrote a new file. With
    // saveWindowsOnExit off it must not.
    std::filesystem::remove(folder.HostPath(File('W')));
    sysStyles.saveWindowsOnExit = 0;
    SendMessageA(main.handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(folder.Exists(File('W')));
    sysStyles.saveWindowsOnExit = 1;
}

TEST_F(DesktopTest, TheSplashMovesFromFiftyToAHundredWhileTheFileIsRead) {
    HeaderWnd splash;
    SetSplash(&splash);
    folder.Write(File('W'), DesktopBytes(87, Record("a") + Record("b") + U32(0)));
    std::unique_ptr<ConfigurationReader> reader = LoadDesktopFile('W');
    ASSERT_NE(reader, nullptr);
    Placement p;
    ASSERT_TRUE(ReadDesktopHead(*reader, &p));
    // Reading the head has to stop short of 75; restoring the windows brings the bar the rest of
    // the way to 100.
    EXPECT_GE(splash.progress, 50);
    EXPECT_LT(splash.progress, 75);
    Open();
    RestoreSavedWindows(reader.get(), 0, 1);
    EXPECT_EQ(splash.progress, 100);
    SetSplash(nullptr);
}

TEST(ScaleSavedRect, ScalesThenClampsOntoTheScreen) {
    struct App : ShellServices {
        void SavedScreenSize(int* w, int* h) override { *w = sw, *h = sh; }
        int sw = 0, sh = 0;
    } app;
    SetShellServices(&app);
    platform::headless::Reset();
    platform::headless::SetScreenSize(2048, 1536);
    // Taken after the screen size is set, and from the system metrics, so that the expected
    // rectangles follow the platform's minimum sizes.
    const int minH = GetSystemMetrics(SM_CYMINTRACK) + GetSystemMetrics(SM_CYCAPTION);
    const int minW = GetSystemMetrics(SM_CXMINTRACK);
    struct Case {
        const char* what;
        int savedW, savedH;
        RECT in, out;
    };
    // A saved size of 0 by 0 means no scaling; 1024 by 768 on this screen gives a factor of 2. The
    // clamps go by the centre: top -300 and bottom -100 have it at -200, above the screen, so top
    // becomes 0. Past the right edge only left moves, and right stays 2300.
    const Case cases[] = {
        {"twice the screen doubles", 1024, 768, {100, 50, 600, 450}, {200, 100, 1200, 900}},
        {"same screen unchanged", 0, 0, {100, 50, 600, 450}, {100, 50, 600, 450}},
        {"centre above: top 0, minimum height", 0, 0, {10, -300, 400, -100}, {10, 0, 400, minH}},
        {"centre left: left 0, width kept", 0, 0, {-500, 10, -100, 300}, {0, 10, 400, 300}},
        {"narrow grows to the minimum", 0, 0, {10, 10, 11, 300}, {10, 10, 10 + minW, 300}},
        {"past the right edge", 0, 0, {2040, 10, 2300, 300}, {2048 - minW, 10, 2300, 300}},
    };
    for (const Case& c : cases) {
        app.sw = c.savedW, app.sh = c.savedH;
        RECT r = c.in;
        ScaleSavedRect(r, 0);
        EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<long>{c.out.left, c.out.top, c.out.right, c.out.bottom}))
            << c.what;
    }
    // The main window keeps 130 pixels under it.
    app.sw = app.sh = 0;
    RECT tall{0, 0, 800, 3000};
    ScaleSavedRect(tall, 1);
    EXPECT_EQ(tall.bottom, 1536 - GetSystemMetrics(SM_CYCAPTION) - 130);
    // Through a stream: the low 16 bits, sign-extended back.
    VirtualText s;
    // -20 is stored as FFEC; read back without the sign it would become 65516.
    WriteRect16(RECT{-20, 30, 500, 400}, s);
    s.Seek(0);
    RECT back;
    ReadRect16(back, s);
    EXPECT_EQ((std::vector<long>{back.left, back.top, back.right, back.bottom}),
              (std::vector<long>{-20, 30, 500, 400}));
    // The services object is a local of this test, so the shared pointer to it is cleared before
    // it goes.
    SetShellServices(nullptr);
    platform::headless::Reset();
}

}  // namespace
}  // namespace shell_test
