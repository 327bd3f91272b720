// Help and the information bar on a real X server (Xvfb), on a demo
// database made in a temp folder: first a document window of an act, too
// narrow for its information line, with the bar's popup over the text; then
// F1 over the main window opens the help viewer on the main window's Russian
// topic with its toolbar. The X side runs in a child under xvfb-run; the
// parent builds the same scenes headless and compares the windows pixel by
// pixel. The captures are kept as screenshots/info-bar-x11.png and
// screenshots/help-viewer-x11.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HelpVolume.h"
#include "ProgramParts.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "demo/DemoDatabase.h"
#include "docwindows/DocWindow.h"
#include "docwindows/InfoBar.h"
#include "gui/MessageLoop.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "shell/FontStyle.h"
#include "shell/Help.h"
#include "shell/HotKeys.h"
#include "shell/MainWindow.h"
#include "shell/Mdi.h"
#include "shell/Program.h"
#include "shell/ToolBars.h"
#include "shell/ToolsStyle.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace help_infobar_screenshot {
namespace {

namespace fs = std::filesystem;
namespace headless = platform::headless;

constexpr uint32_t kActs = 12, kSeed = 3;
constexpr UINT kReady = WM_APP + 11;

// Takes the message posted behind F1: it arrives inside the viewer's modal
// run, once the viewer is made.
class ReadyWindow : public ChildWindow {
public:
    ReadyWindow() : ChildWindow(nullptr, 0, 0) { style = WS_POPUP; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != kReady) return ChildWindow::HandleMessage(msg, wParam, lParam);
        auto* viewer = dynamic_cast<HelpDlg*>(ModalDialog());
        if (ready) ready(viewer);
        if (viewer && viewer->handle) PostMessageA(viewer->handle, WM_CLOSE, 0, 0);
        return 0;
    }
    std::function<void(HelpDlg*)> ready;
};

// The program's parts and configuration as its start makes them: an empty
// Home, the demo database as the Base.
struct Program {
    explicit Program(const fs::path& dir) {
        RegisterAppClasses(GetModuleHandleA(nullptr));
        RegisterProgramParts();
        BindLanguage(0);
        InitShell();
        LoadMainResourceLibrary();
        LoadResDll();
        fs::create_directories(dir / "home");
        HomeFolder().SetFolder(platform::ToSystemPath((dir / "home").string()).c_str());
        DataBaseFolder().SetFolder(platform::ToSystemPath((dir / "db").string()).c_str());
        GetToolsStyle();
        GetMenuStyle();
        GetFontStyle();
        LoadConfig(3);
        // The program finds the help volume in its own folder.
        if (myDataBase* database = AppDataBase()) {
            JoinHelpVolume(*database, dir / "db");
            dbaseStyles.helpAttached = 1;  // as the program's own join marks it
        }
    }
    ~Program() {
        CloseAppDataBase();
        // The settings as the start found them: a program started later in
        // this process (or a child forked from it) loads its own, and lists
        // no volume of this test's removed folder.
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
        dbaseStyles.helpAttached = dbaseStyles.helpFlagged = 0;
        for (Saved* o = SavedList(); o; o = o->next) o->loaded = 0;
        HomeFolder().SetFolder(nullptr);
        DataBaseFolder().SetFolder(nullptr);
        FreeResourceLibraries();
        DoneShell();
        UnbindLanguage();
        ReleaseProgramParts();
    }
    ToolBars toolbars;
};

// The main window with a document window of the first act after the start
// document; wait lets time pass (the real clock on X, the virtual one
// headless) with the windows' messages handled.
class Scene {
public:
    explicit Scene(void (*wait)(DWORD)) {
        TheHelpDlgState().rect = RECT{470, 10, 1014, 600};
        main.Show(SW_SHOWNORMAL);
        MoveWindow(main.handle, 0, 0, 1024, 700, TRUE);
        // What the main window does after the start.
        ViewerFontMetrics::Update();
        if (ToolBars* manager = TheToolBars()) {
            manager->PlaceControls();
            manager->ResetOnIdle(255);
        }
        SetAppActive(1);
        ready.Create(RECT{0, 0, 1, 1}, nullptr);
        wait(100);
        if (!OpenAct()) return;
        // Too narrow for the line: the popup shows it whole.
        MoveWindow(window->handle, 10, 10, 340, 330, TRUE);
        window->CurrentViewer()->SetFocus();
        bar = dynamic_cast<AtWnd*>(window->header);
        if (!bar) return;
        wait(200);
        UpdateWindow(bar->handle);
        const RECT text = bar->TextFrame();
        POINT over{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
        ClientToScreen(bar->handle, &over);
        SetCursorPos(over.x, over.y);
        bar->OnIdle();
        wait(AtWnd::kPopupDelay + 50);
        bar->OnIdle();
        wait(100);
    }
    ~Scene() {
        ClosingAll() = 1;
        for (DocWindow* w : AllDocWindows()) ::DestroyWindow(w->handle);
        ClosingAll() = 0;
        DeleteQueuedWindows();
        ready.DestroyWindow();
        main.DestroyWindow();
        HelpHistory().Clear();
        SetAppActive(0);
    }
    // The first generated act with keywords, found by its designation.
    bool OpenAct() {
        std::string name;
        for (const demo::DemoAct& act : demo::GenerateActs(kActs, kSeed))
            if (!act.keywords.empty()) {
                name = link_corpus::ToCp1251(act.name);
                break;
            }
        for (uint32_t n = 1; n < 400 && !name.empty(); n++) {
            try {
                Doc probe(AppDataBase());
                probe.Read(n);
                TavrixField* field = probe.Area() == 1 ? probe.FindField(kStringFieldType, 1) : nullptr;
                if (!field) continue;
                char text[512] = "";
                field->GetText(text, sizeof text);
                if (text != name) continue;
            } catch (const Error&) {
                continue;
            }
            if (!OpenDocumentByNumber(1, n, 0, nullptr, nullptr, 0, nullptr, 0, 0)) return false;
            auto all = AllDocWindows();
            window = all.empty() ? nullptr : all.front();
            return window != nullptr;
        }
        return false;
    }
    // F1 over the main window; ready runs while the viewer is open, then it
    // closes.
    void PressF1(std::function<void(HelpDlg*)> onReady) {
        ::SetFocus(main.handle);
        ready.ready = std::move(onReady);
        PostMessageA(main.handle, WM_KEYDOWN, VK_F1, 1);
        PostMessageA(main.handle, WM_KEYUP, VK_F1, LPARAM(0xC0000001));
        PostMessageA(ready.handle, kReady, 0, 0);
        PumpMessage(0, nullptr);
    }
    // The idle work a quiet loop does: toolbar states, the bar's tip.
    static void Settle() {
        for (int i = 0; i < 4; i++) RunIdleHandlers();
        if (ToolBars* t = TheToolBars()) t->UpdateAllStates();
    }

    MainWindow main{nullptr};
    ReadyWindow ready;
    DocWindow* window = nullptr;
    AtWnd* bar = nullptr;
};

// The real clock on X: the program's own loop, idle work included.
void RunFor(DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(10)) PumpMessage(0, nullptr);
}

void WriteRects(const fs::path& file, std::vector<HWND> windows) {
    std::ofstream rects(file);
    for (HWND w : windows) WriteClientRect(rects, w);
}

TEST(HelpInfoBarX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by HelpInfoBarScreenshot";
    ASSERT_FALSE(headless::Active());
    const fs::path dir = out;
    Program program(dir);
    {
        ASSERT_NE(AppDataBase(), nullptr);
        Scene scene(RunFor);
        ASSERT_NE(scene.bar, nullptr);
        ASSERT_NE(scene.bar->popup, nullptr);
        WriteRects(dir / "rects1.txt", {scene.main.handle, scene.bar->popup->handle});
        ASSERT_TRUE(DumpScreen(dir / "screen1.xwd"));
        bool shot = false;
        scene.PressF1([&](HelpDlg* viewer) {
            if (!viewer) return;
            Scene::Settle();
            PumpFor(300);
            WriteRects(dir / "rects2.txt", {scene.main.handle, viewer->handle});
            shot = DumpScreen(dir / "screen2.xwd");
        });
        ASSERT_TRUE(shot);
    }
}

TEST(HelpInfoBarScreenshot, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("help_infobar_x11");
    BindLanguage(0);
    demo::MakeDemoDatabase((dir / "db").string(), kActs, kSeed);
    UnbindLanguage();
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "HelpInfoBarX11Child.DISABLED_Run", &log, "1024x768x24"), 0) << log;
    RECT rects[2][2]{};
    XScreen shots[2];
    for (int i = 0; i < 2; i++) {
        const std::string n = std::to_string(i + 1);
        ASSERT_TRUE(ReadRects(dir / ("rects" + n + ".txt"), rects[i], 2)) << log;
        ASSERT_TRUE(shots[i].Read(dir / ("screen" + n + ".xwd"))) << log;
    }
    EXPECT_TRUE(shots[0].Keep(0, 0, 1024, 700, "info-bar-x11.png"));
    EXPECT_TRUE(shots[1].Keep(0, 0, 1024, 700, "help-viewer-x11.png"));

    headless::Reset();
    headless::SetScreenSize(1024, 768);
    {
        Program program(dir);
        ASSERT_NE(AppDataBase(), nullptr);
        Scene scene([](DWORD ms) {
            headless::AdvanceClock(ms);
            headless::Pump();
            Scene::Settle();
        });
        ASSERT_NE(scene.bar, nullptr);
        EXPECT_EQ(scene.bar->overflow, 1);
        ASSERT_NE(scene.bar->popup, nullptr);
        RECT popup;
        GetWindowRect(scene.bar->popup->handle, &popup);
        EXPECT_TRUE(SameAsCapture(scene.main.handle, rects[0][0], shots[0], &popup));
        EXPECT_TRUE(SameAsCapture(scene.bar->popup->handle, rects[0][1], shots[0]));

        bool compared = false;
        scene.PressF1([&](HelpDlg* viewer) {
            ASSERT_NE(viewer, nullptr);
            Scene::Settle();
            headless::Pump();
            // The main window's own topic, in Russian, from the database.
            ASSERT_NE(viewer->Document(), nullptr);
            EXPECT_EQ(viewer->Document()->Number(), FindHelpTopic(MainWindow::kHelpTopic));
            char title[128] = "";
            GetWindowTextA(viewer->handle, title, sizeof title);
            EXPECT_STREQ(title, "Help: \xc3\xeb\xe0\xe2\xed\xee\xe5 \xee\xea\xed\xee");  // Главное окно
            RECT over;
            GetWindowRect(viewer->handle, &over);
            EXPECT_TRUE(SameAsCapture(scene.main.handle, rects[1][0], shots[1], &over));
            EXPECT_TRUE(SameAsCapture(viewer->handle, rects[1][1], shots[1]));
            compared = true;
        });
        EXPECT_TRUE(compared);
    }
    headless::Reset();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace help_infobar_screenshot
