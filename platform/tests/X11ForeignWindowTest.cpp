// Windows of another process on the same X display: FindWindowA finds one
// by its class, SendMessageTimeoutA carries integer messages the other
// program accepts and gives up on a stopped process within its limit, and
// restore, raise and focus requests bring the window forward there. The
// headless backend finds no other process's windows.
//
// The X side runs in a child of this program under xvfb-run; the windows
// of "the other process" live in forked children of that child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/headless.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kAsk = 2662, kNotAccepted = 2663, kDifference = 2664;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAsk) return 0x1234;
    if (msg == kNotAccepted) return 77;
    if (msg == kDifference) return static_cast<LRESULT>(static_cast<int>(wParam) - static_cast<int>(lParam));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND OpenPeer(const char* className, int x) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PeerProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    platform::AcceptForeignMessage(kAsk);
    platform::AcceptForeignMessage(kDifference);
    return CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 10, 200, 120, nullptr,
                           nullptr, nullptr, nullptr);
}

void PumpOnce() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(10);
}

}  // namespace

// The X side; started by the test below with TAVRIX_X11_OUT set.
TEST(ForeignChild, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ForeignWindow.FoundAskedAndBroughtForward";
    const fs::path dir(out);
    // A minimised window with the focus on another of its process's windows;
    // it answers once it is restored and focused (or after 10 s).
    ChildProcess peer([](ChildProcess::Link& link) -> std::string {
        HWND other = OpenPeer("OtherWin", 300);
        HWND hwnd = OpenPeer("PeerWin", 10);
        DestroyWindow(other);
        other = CreateWindowExA(0, "OtherWin", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 10, 200, 120,
                                     nullptr, nullptr, nullptr, nullptr);
        SetFocus(other);
        ShowWindow(hwnd, SW_MINIMIZE);
        for (int i = 0; i < 20; ++i) PumpOnce();
        link.Ready();
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 10000 && (IsIconic(hwnd) || GetFocus() != hwnd)) PumpOnce();
        return "iconic=" + std::to_string(IsIconic(hwnd)) + " focus=" + std::to_string(GetFocus() == hwnd) +
               " active=" + std::to_string(GetActiveWindow() == hwnd);
    });
    // A window whose process stops itself once it is found.
    const fs::path pidFile = dir / "stopped.pid";
    ChildProcess stopped([pidFile](ChildProcess::Link& link) -> std::string {
        OpenPeer("StopWin", 10);
        for (int i = 0; i < 20; ++i) PumpOnce();
        std::ofstream(pidFile) << getpid();
        link.Ready();
        raise(SIGSTOP);
        return "continued";
    });
    ASSERT_TRUE(peer.WaitReady(20));
    ASSERT_TRUE(stopped.WaitReady(20));
    ASSERT_FALSE(platform::headless::Active());

    std::ostringstream seen;
    HWND found = FindWindowA("peerwin", nullptr);
    seen << "found=" << (found != nullptr) << " local=" << IsWindow(found)
         << " none=" << (FindWindowA("NobodyWin", nullptr) == nullptr);
    DWORD_PTR answer = 0;
    seen << " ask=" << SendMessageTimeoutA(found, kAsk, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) << ":" << answer;
    answer = 99;
    seen << " refused=" << SendMessageTimeoutA(found, kNotAccepted, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) << ":"
         << answer;
    seen << " difference="
         << (SendMessageTimeoutA(found, kDifference, 3, 10, SMTO_ABORTIFHUNG, 5000, &answer) ? static_cast<int>(answer)
                                                                                              : 0);
    seen << " iconic=" << IsIconic(found);
    seen << " hide=" << ShowWindow(found, SW_HIDE);
    ShowWindow(found, SW_RESTORE);
    SetWindowPos(found, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(found);
    seen << " peer=(" << peer.Result(20) << ")";

    // The stopped process: no answer, and the wait ends at the limit.
    HWND halted = FindWindowA("StopWin", nullptr);
    const DWORD start = GetTickCount();
    answer = 0;
    seen << " halted=" << (halted != nullptr) << ":"
         << SendMessageTimeoutA(halted, kAsk, 0, 0, SMTO_ABORTIFHUNG, 400, &answer);
    const DWORD spent = GetTickCount() - start;
    seen << " inTime=" << (spent >= 400 && spent < 3000);
    std::ifstream pid(pidFile);
    pid_t stoppedPid = 0;
    pid >> stoppedPid;
    if (stoppedPid > 0) kill(stoppedPid, SIGCONT);
    seen << " " << stopped.Result(20);
    std::ofstream(dir / "result.txt") << seen.str();
}

TEST(ForeignWindow, FoundAskedAndBroughtForward) {
    if (!InPath("xvfb-run")) GTEST_SKIP() << "needs xvfb-run";
    TestFolder folder;
    fs::path dir = folder.HostPath("x11");
    fs::create_directories(dir);
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ForeignChild.DISABLED_Run", &log), 0) << log;
    std::ifstream resultFile(dir / "result.txt");
    std::string result((std::istreambuf_iterator<char>(resultFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(result,
              "found=1 local=0 none=1 ask=1:4660 refused=1:0 difference=-7 iconic=1 hide=0 "
              "peer=(iconic=0 focus=1 active=1) halted=1:0 inTime=1 continued")
        << log;
}

TEST(ForeignWindow, HeadlessFindsOnlyItsOwnWindows) {
    platform::headless::Reset();
    EXPECT_EQ(FindWindowA("NobodyWin", nullptr), nullptr);
    DWORD_PTR answer = 5;
    EXPECT_EQ(SendMessageTimeoutA(nullptr, kAsk, 0, 0, SMTO_ABORTIFHUNG, 100, &answer), 0);
    EXPECT_EQ(answer, 5u);
    // A window of this process answers at once, whatever it accepts from others.
    HWND local = OpenPeer("LocalWin", 10);
    EXPECT_EQ(SendMessageTimeoutA(local, kNotAccepted, 0, 0, SMTO_ABORTIFHUNG, 100, &answer), 1);
    EXPECT_EQ(answer, 77u);
    platform::headless::Reset();
}
