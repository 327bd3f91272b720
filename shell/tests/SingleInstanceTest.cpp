// Two copies of the program on one X display (Xvfb): a second copy brings a
// minimised first copy forward (restored, focused) and ends with 0 before
// making anything of its own; a window of the program's class that answers
// another signature is ignored, and one whose process is stopped lets the
// second copy start once the time limit has passed.
//
// Each case runs in a child of this program under xvfb-run; the first copy
// is a forked child of that child, forked before the child touches the
// window system, and the child itself is the second copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "TestHooks.h"
#include "core/IdleLoop.h"
#include "core/Resources.h"
#include "gui/Gui.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "platform/messages.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "shell/Splash.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// A Home of its own for each copy (its configuration file is written there).
void UseHome(const fs::path& dir) {
    fs::create_directories(dir / "home");
    platform::SetConfigFolder(dir.string());
    std::ofstream(dir / "win.ini") << "[Tavrix]\nHome=" << platform::ToSystemPath((dir / "home").string()) << "\n";
    InitGui();
}

// Calls a test on every idle step of the message loop until it answers
// true; a thread timer makes the loop idle again every 50 ms while nothing
// else happens.
class IdleProbe : public IdleLoop {
public:
    explicit IdleProbe(std::function<bool()> probe_) : probe(std::move(probe_)) {
        timer = SetTimer(nullptr, 0, 50, nullptr);
    }
    ~IdleProbe() override { KillTimer(nullptr, timer); }
    int Step() override {
        // No database here: the start's box about the empty folder is
        // answered first.
        if (auto* box = dynamic_cast<MessageDialog*>(ModalDialog()); box && box->handle) {
            PostMessageA(box->handle, WM_COMMAND, IDOK, 0);
            return 0;
        }
        if (!done) done = probe();
        return 0;
    }
    std::function<bool()> probe;
    bool done = false;
    UINT_PTR timer = 0;
};

// The second copy: WinMain with the main window closed as soon as it shows.
std::string RunSecondCopy(const fs::path& dir) {
    UseHome(dir / "second");
    const DWORD start = GetTickCount();
    DWORD shown = 0;
    IdleProbe closer([&] {
        MainWindow* main = TheMainWindow();
        if (!main || !main->handle || !IsWindowVisible(main->handle) || Splash()) return false;
        shown = GetTickCount() - start;
        PostMessageA(main->handle, WM_CLOSE, 0, 0);
        return true;
    });
    const int rc = WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
    std::ostringstream seen;
    // The limit plus a generous margin: a loaded machine may start slowly,
    // but a copy that waits for ever is a fault.
    seen << "rc=" << rc << " started=" << (shown != 0) << " afterLimit=" << (shown >= RunningCopyWait())
         << " bounded=" << (GetTickCount() - start < RunningCopyWait() + 30000);
    return seen.str();
}

// A stand-in for a first copy: a top-level window of the program's class
// answering the signature request with answer. Stops its process once it is
// up when stop is set; else lives until the file done exists.
std::string StandIn(ChildProcess::Link& link, const fs::path& dir, DWORD answer, bool stop) {
    WNDCLASSA wc{};
    static DWORD theAnswer;
    theAnswer = answer;
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == MainWindow::kSignatureRequest) return static_cast<LRESULT>(theAnswer);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    wc.lpszClassName = GetMainWindowClassName();
    RegisterClassA(&wc);
    platform::AcceptForeignMessage(MainWindow::kSignatureRequest);
    CreateWindowExA(0, wc.lpszClassName, "stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                    nullptr, nullptr, nullptr);
    const DWORD start = GetTickCount();
    auto pump = [] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        Sleep(10);
    };
    for (int i = 0; i < 10; ++i) pump();
    std::ofstream(dir / "standin.pid") << getpid();
    link.Ready();
    if (stop) raise(SIGSTOP);
    while (!fs::exists(dir / "done") && GetTickCount() - start < 20000) pump();
    return "stand-in";
}

}  // namespace

// The X side of each case; TAVRIX_X11_OUT names its folder.
TEST(SingleInstanceX11Child, DISABLED_MinimisedFirstCopy) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SingleInstance";
    const fs::path dir(out);
    ChildProcess first([dir](ChildProcess::Link& link) -> std::string {
        UseHome(dir / "first");
        bool ready = false;
        std::string seen;
        IdleProbe probe([&] {
            MainWindow* main = TheMainWindow();
            if (!main || !main->handle) return false;
            if (!ready) {
                ready = IsIconic(main->handle);
                if (ready) link.Ready();
                return false;
            }
            HWND focus = GetFocus();
            if (IsIconic(main->handle) || !(focus == main->handle || IsChild(main->handle, focus))) return false;
            seen = " restored=1 focused=1 active=" + std::to_string(GetActiveWindow() == main->handle);
            PostMessageA(main->handle, WM_CLOSE, 0, 0);
            return true;
        });
        const int rc = WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_MINIMIZE);
        return "rc=" + std::to_string(rc) + seen;
    });
    ASSERT_TRUE(first.WaitReady(30));
    UseHome(dir / "second");
    const int rc = WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
    std::ofstream(dir / "result.txt") << "second rc=" << rc << " main=" << (TheMainWindow() != nullptr)
                                      << " splash=" << (FindWindowA(GetPopupWindowClassName(), nullptr) != nullptr)
                                      << " second config=" << !fs::is_empty(dir / "second" / "home")
                                      << "; first " << first.Result(30);
}

TEST(SingleInstanceX11Child, DISABLED_OtherSignatureOrStoppedCopy) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SingleInstance";
    const fs::path dir(out);
    const bool stop = fs::exists(dir / "stop");
    ChildProcess standIn([dir, stop](ChildProcess::Link& link) -> std::string {
        // Without a stop the stand-in answers another product's signature.
        LoadResDll();
        const DWORD signature = InstanceSignature(nullptr);
        return StandIn(link, dir, stop ? signature : signature + 1, stop);
    });
    ASSERT_TRUE(standIn.WaitReady(30));
    // Without a stop the copy must start without waiting: a long limit keeps
    // a slow start on a loaded machine from looking like a wait.
    RunningCopyWait() = stop ? 1000 : 60000;
    const std::string seen = RunSecondCopy(dir);
    std::ofstream(dir / "done") << "";
    pid_t pid = 0;
    std::ifstream(dir / "standin.pid") >> pid;
    if (pid > 0) kill(pid, SIGCONT);
    std::ofstream(dir / "result.txt") << seen << "; " << standIn.Result(30);
}

class SingleInstance : public ::testing::Test {
protected:
    std::string Run(const std::string& test, bool stop) {
        TestFolder folder;
        const fs::path dir = folder.HostPath("x11");
        fs::create_directories(dir);
        if (stop) std::ofstream(dir / "stop") << "";
        std::string log;
        EXPECT_EQ(RunUnderXvfb(dir, "SingleInstanceX11Child.DISABLED_" + test, &log), 0) << log;
        std::ifstream in(dir / "result.txt");
        std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (result.empty()) ADD_FAILURE() << log;
        return result;
    }
};

TEST_F(SingleInstance, SecondCopyBringsTheMinimisedFirstForward) {
    if (!InPath("xvfb-run")) GTEST_SKIP() << "needs xvfb-run";
    EXPECT_EQ(Run("MinimisedFirstCopy", false),
              "second rc=0 main=0 splash=0 second config=0; first rc=0 restored=1 focused=1 active=1");
}

TEST_F(SingleInstance, AnotherSignatureOrAStoppedCopyLetsTheSecondStart) {
    if (!InPath("xvfb-run")) GTEST_SKIP() << "needs xvfb-run";
    // Another product's answer: started at once.
    EXPECT_EQ(Run("OtherSignatureOrStoppedCopy", false),
              "rc=0 started=1 afterLimit=0 bounded=1; stand-in");
    // No answer: started once the limit has passed.
    EXPECT_EQ(Run("OtherSignatureOrStoppedCopy", true), "rc=0 started=1 afterLimit=1 bounded=1; stand-in");
}

}  // namespace shell_test
