// The message queue: Win32 order, nested sending, WM_QUIT, filters and
// timers on the virtual clock.
#include <chrono>
#include <string>
#include <utility>

#include "platform/system.h"
#include "WindowFixture.h"

namespace {

// Posts, sends and times messages and checks the order in which GetMessageA and PeekMessageA hand
// them out. Time is virtual: waiting for a timer moves the clock to its due time, so exact ticks
// can be compared. Several tests pump once after creating a window to keep its start-up messages
// out of the results. The onMessage and idle hooks let a test act during dispatch or when the
// queue runs dry. GetMessageA returns FALSE when nothing is left to wait for, so a loop ends
// instead of hanging.
TEST_F(WindowTest, PostedComeBeforePaintWhichComesBeforeTimers) {
    HWND w = Top(0, 0, 200, 100);
    hl::Pump();
    InvalidateRect(w, nullptr, FALSE);
    SetTimer(w, 7, 10, nullptr);
    hl::AdvanceClock(20);
    PostMessageA(w, WM_USER, 1, 0);
    std::vector<UINT> order;
    MSG msg;
    for (int i = 0; i < 3 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        order.push_back(msg.message);
        // Dispatch is needed for the order to go on: WM_PAINT comes back as long as the window has
        // an invalid area and would keep the timer from its turn.
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(msg.wParam, 7u);
    KillTimer(w, 7);
    PostQuitMessage(3);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowTest, PeekKeepsOrTakesAndHonoursRanges) {
    HWND w = Top(0, 0, 200, 100);
    hl::Pump();
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    MSG msg;
    // The range passes over the earlier WM_USER + 1, and PM_NOREMOVE leaves the match queued for
    // the next call to take.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // Messages posted to a window that is gone are never handed out.
    PostMessageA(w, WM_USER, 0, 0);
    DestroyWindow(w);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, NestedSendRunsAtOnce) {
    HWND a = Top(0, 0, 200, 100);
    HWND b = Top(0, 0, 200, 100);
    std::vector<std::string> log;
    onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == a && msg == WM_USER) {
            log.push_back("a in");
            log.push_back("b said " + std::to_string(SendMessageA(b, WM_USER + 1, 0, 0)));
            log.push_back("a out");
            return 5;
        }
        if (h == b && msg == WM_USER + 1) {
            log.push_back("b");
            return 7;
        }
        return std::nullopt;
    };
    PostMessageA(a, WM_USER, 0, 0);
    MSG msg;
    // The filter leaves out other messages, so the dispatch below is certain to run a's handler
    // for WM_USER.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, WM_USER, WM_USER));
    EXPECT_EQ(DispatchMessageA(&msg), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "b", "b said 7", "a out"}));
}

// Sleep is how a lock's retries wait for another process: on the virtual
// clock it still takes real time, and moves the clock on as much.
TEST_F(WindowTest, SleepTakesRealTimeAndMovesTheVirtualClockOn) {
    const DWORD before = GetTickCount();
    const auto start = std::chrono::steady_clock::now();
    Sleep(40);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    // Exact on the virtual clock, while the real wait above may run longer than asked.
    EXPECT_EQ(GetTickCount() - before, 40u);
}

TEST_F(WindowTest, TimersFireInOrderOnTheVirtualClock) {
    HWND w = Top(0, 0, 200, 100);
    hl::Pump();
    DWORD start = GetTickCount();
    SetTimer(w, 1, 50, nullptr);
    SetTimer(w, 2, 30, nullptr);
    std::vector<std::pair<WPARAM, DWORD>> fired;
    MSG msg;
    for (int i = 0; i < 5 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        ASSERT_EQ(msg.message, WM_TIMER);
        fired.emplace_back(msg.wParam, msg.time - start);
    }
    std::vector<std::pair<WPARAM, DWORD>> expected{{2, 30}, {1, 50}, {2, 60}, {2, 90}, {1, 100}};
    EXPECT_EQ(fired, expected);
    // Setting a timer again replaces it; a killed one is gone.
    SetTimer(w, 1, 500, nullptr);
    KillTimer(w, 2);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 1u);
    // The new period counts from when the timer was set again, at tick 100, not from its first
    // start.
    EXPECT_EQ(msg.time - start, 100u + 500u);
    EXPECT_FALSE(KillTimer(w, 2));
    // With nothing left to wait for, the loop under test ends.
    KillTimer(w, 1);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
}

TEST_F(WindowTest, AProgramWaitingOnlyOnAWatchTimerWaitsForTheUser) {
    HWND w = Top(0, 0, 200, 100);
    hl::Pump();
    const DWORD start = GetTickCount();
    SetTimer(w, 1, 30000, nullptr);  // a periodic watch
    SetTimer(w, 2, 100, nullptr);    // settling: runs before any input
    std::vector<std::string> log;
    int idles = 0;
    hl::SetIdleHook([&] {
        log.push_back("idle at " + std::to_string(GetTickCount() - start));
        // The first two idles post a message and return true; the third returns false, which lets
        // the clock run on to the watch at 30000.
        if (++idles > 2) return false;
        PostMessageA(w, WM_USER, 0, 0);
        return true;
    });
    MSG msg;
    for (int i = 0; i < 4 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        // Timers repeat, so without this the short one would fire again at 200 and upset the log.
        if (msg.message == WM_TIMER && msg.wParam == 2) KillTimer(w, 2);
        // Logs a timer by its id and other messages by number; WM_USER is 1024.
        log.push_back(std::to_string(msg.message == WM_TIMER ? msg.wParam : msg.message) + " at " +
                      std::to_string(GetTickCount() - start));
    }
    // The hook captures locals of this test by reference, so it must not outlive them.
    hl::SetIdleHook(nullptr);
    KillTimer(w, 1);
    // Each input comes while the clock stands; a hook with nothing to give
    // lets the watch fire.
    EXPECT_EQ(log, (std::vector<std::string>{"2 at 100", "idle at 100", "1024 at 100", "idle at 100", "1024 at 100",
                                             "idle at 100", "1 at 30000"}));
}

// Globals, because a timer procedure gets no pointer to the test that set it.
UINT_PTR procTimer;
int procCalls;
void CALLBACK OnTimer(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(hwnd, nullptr);
    EXPECT_EQ(msg, WM_TIMER);
    EXPECT_EQ(id, procTimer);
    ++procCalls;
}

TEST_F(WindowTest, ThreadTimerCallsItsProcedure) {
    procCalls = 0;
    // Without a window the id passed in is ignored and a new one is returned, which is the one
    // needed to kill the timer.
    procTimer = SetTimer(nullptr, 0, 100, OnTimer);
    ASSERT_NE(procTimer, 0u);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    // Fetching the message does not run the procedure; DispatchMessageA calls it in place of a
    // window procedure.
    DispatchMessageA(&msg);
    EXPECT_EQ(procCalls, 1);
    KillTimer(nullptr, procTimer);
}

}  // namespace
