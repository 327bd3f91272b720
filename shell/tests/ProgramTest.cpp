// The program's start and end in a forked process on the headless backend,
// with a fresh Home: the splash during the configuration's load, the
// maximised frame titled "Tavrix" with the splash gone, the configuration
// written at close; no splash and a minimised frame when started minimised;
// exit code 1 and no frame when the configuration cannot load; the
// command-line options acting.
#include <cstring>
#include <functional>
#include <sstream>

#include "ShellFixture.h"
#include "core/Saved.h"
#include "database/app/DataBaseHooks.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/SysFont.h"
#include "shell/FontStyle.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "shell/Splash.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/PlaceProgram.h"

namespace shell_test {
namespace {

std::string gSeen;        // what the probe saw while the configuration loaded
bool gFailLoad = false;   // the probe's record fails to load
bool gClosing = false;

// A settings record: LoadConfig reaches it in start-up step 8.
class Probe : public Saved {
public:
    Probe() : Saved(59999) {}
    int SetDefaults() override {
        std::ostringstream seen;
        HWND splash = FindWindowA("TavrixPopup", nullptr);
        seen << "splash=" << (Splash() && splash ? 1 : 0);
        if (splash) {
            RECT r;
            GetWindowRect(splash, &r);
            const int w = r.right - r.left, h = r.bottom - r.top;
            const bool centred = r.left == (GetSystemMetrics(SM_CXSCREEN) - (w - 2)) / 2;
            // The 300 x 120 picture, a frame and the text strip.
            seen << " centred=" << centred << " visible=" << (IsWindowVisible(splash) ? 1 : 0) << " w=" << w
                 << " strip=" << (h - 120 - 4 > 0);
        }
        seen << " frame=" << (FindWindowA("TavrixWin", nullptr) ? 1 : 0);
        gSeen = seen.str();
        if (gFailLoad) throw ErrCancel();  // the language library cannot be bound
        return 1;
    }
};

std::string RunProgram(TestFolder& folder, int show, bool failLoad) {
    ChildProcess child([&](ChildProcess::Link&) -> std::string {
        headless::Reset();
        platform::SetConfigFolder(folder.HostPath("").string());
        std::filesystem::create_directories(folder.HostPath("home"));
        folder.Write("win.ini", "[Tavrix]\nHome=" + folder.SystemPath("home") + "\n");
        InitGui();
        static Probe probe;
        gFailLoad = failLoad;
        std::ostringstream end;
        headless::SetIdleHook([&end] {
            // No database here: the start's box about the empty folder.
            if (auto* box = dynamic_cast<MessageDialog*>(ModalDialog()); box && box->handle) {
                end << " box";
                PostMessageA(box->handle, WM_COMMAND, IDOK, 0);
                return true;
            }
            MainWindow* main = TheMainWindow();
            if (!main || !main->handle || gClosing) return false;
            gClosing = true;
            char title[64] = "";
            GetWindowTextA(main->handle, title, sizeof title);
            end << " title=" << title << " zoomed=" << (IsZoomed(main->handle) ? 1 : 0)
                << " iconic=" << (IsIconic(main->handle) ? 1 : 0) << " splashGone=" << (Splash() == nullptr);
            PostMessageA(main->handle, WM_CLOSE, 0, 0);
            return true;
        });
        const int rc = WinMain(GetModuleHandleA(nullptr), nullptr, "", show);
        const bool config = std::filesystem::exists(folder.HostPath("home") / UserConfigFileName('G'));
        return "rc=" + std::to_string(rc) + " " + gSeen + end.str() + " config=" + std::to_string(config);
    });
    return child.Result(60);
}

class ProgramTest : public ShellTest {};

// The start's box about the empty folder needs a program folder without a
// database: these run from a folder of their own.
TEST_F(ProgramTest, StartsWithSplashAndEndsWritingTheConfiguration) {
    if (!RunningPlaced()) {
        EXPECT_EQ(RunPlaced(TAVRIX_PROGRAM, folder.HostPath("prog")), 0);
        return;
    }
    const std::string seen = RunProgram(folder, SW_SHOWNORMAL, false);
    EXPECT_EQ(seen,
              "rc=0 splash=1 centred=1 visible=1 w=302 strip=1 frame=0 box title=Tavrix zoomed=1 iconic=0 "
              "splashGone=1 config=1");
}

TEST_F(ProgramTest, StartedMinimisedShowsNoSplash) {
    if (!RunningPlaced()) {
        EXPECT_EQ(RunPlaced(TAVRIX_PROGRAM, folder.HostPath("prog")), 0);
        return;
    }
    const std::string seen = RunProgram(folder, SW_MINIMIZE, false);
    EXPECT_EQ(seen, "rc=0 splash=0 frame=0 box title=Tavrix zoomed=0 iconic=1 splashGone=1 config=1");
}

// Runs the program with a command line from a fresh Home ("home"; the
// registry's profile "office" names "office" instead); at its first idle
// moment probe reports what it sees, then the frame closes.
std::string RunWithLine(TestFolder& folder, const std::string& line, std::function<std::string()> probe) {
    ChildProcess child([&](ChildProcess::Link&) -> std::string {
        headless::Reset();
        platform::SetConfigFolder(folder.HostPath("").string());
        for (const char* home : {"home", "office"}) std::filesystem::create_directories(folder.HostPath(home));
        // Only "home" keeps its configuration from run to run.
        std::filesystem::remove(folder.HostPath("office") / UserConfigFileName('G'));
        folder.Write("win.ini", "[Tavrix]\nHome=" + folder.SystemPath("home") + "\n");
        folder.Write("registry.ini", "[HKLM\\SOFTWARE\\Tavrix\\office]\nHome=" + folder.SystemPath("office") + "\n");
        InitGui();
        std::string seen;
        bool closing = false;
        headless::SetIdleHook([&] {
            // No database here: the start's box about the empty folder.
            if (auto* box = dynamic_cast<MessageDialog*>(ModalDialog()); box && box->handle) {
                PostMessageA(box->handle, WM_COMMAND, IDOK, 0);
                return true;
            }
            MainWindow* main = TheMainWindow();
            if (!main || !main->handle || closing) return false;
            closing = true;
            seen = probe();
            PostMessageA(main->handle, WM_CLOSE, 0, 0);
            return true;
        });
        const int rc = WinMain(GetModuleHandleA(nullptr), nullptr, line.c_str(), SW_SHOWNORMAL);
        headless::SetIdleHook(nullptr);
        std::string where;
        for (const char* home : {"home", "office"})
            if (std::filesystem::exists(folder.HostPath(home) / UserConfigFileName('G'))) where += home;
        return "rc=" + std::to_string(rc) + " " + seen + " config in " + where;
    });
    return child.Result(60);
}

// Every option the README lists, acting: "g:" takes Home from the profile,
// "fonts" ignores the saved fonts once, "config" has the configuration's
// writers leave the user's records out.
TEST_F(ProgramTest, TheCommandLineOptionsAct) {
    EXPECT_EQ(RunWithLine(folder, "g:office", [] { return std::string(); }), "rc=0  config in office");

    // A font saved by one run comes back in the next, unless "fonts" is given.
    auto style6 = [] { return std::string("style6 ") + (DisplayStyle(6)->stock ? "stock" : "saved"); };
    EXPECT_EQ(RunWithLine(folder, "",
                          [] {
                              LOGFONTA font{};
                              font.lfHeight = -20;
                              font.lfWeight = 700;
                              std::strcpy(font.lfFaceName, "DejaVu Serif");
                              DisplayStyle(6)->SetLogFont(&font);
                              return std::string("set");
                          }),
              "rc=0 set config in home");
    EXPECT_EQ(RunWithLine(folder, "", style6), "rc=0 style6 saved config in home");
    EXPECT_EQ(RunWithLine(folder, "-fonts", style6), "rc=0 style6 stock config in home");

    auto configMode = [] {
        DataBaseHooks& hooks = GetDataBaseHooks();
        return "config " + std::to_string(Shell().ConfigMode()) + std::to_string(hooks.configOption && hooks.configOption());
    };
    EXPECT_EQ(RunWithLine(folder, "/config", configMode), "rc=0 config 11 config in home");
    EXPECT_EQ(RunWithLine(folder, "", configMode), "rc=0 config 00 config in home");
}

TEST_F(ProgramTest, AConfigurationThatCannotLoadEndsWithOne) {
    const std::string seen = RunProgram(folder, SW_SHOWNORMAL, true);
    // (A new user's file is made from the defaults as the load begins.)
    EXPECT_EQ(seen.substr(0, seen.find(" config=")), "rc=1 splash=1 centred=1 visible=1 w=302 strip=1 frame=0");
}

}  // namespace
}  // namespace shell_test
