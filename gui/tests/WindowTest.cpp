// Window objects bound to handles, the exceptions the window procedure
// stores, and the dispatcher's keys, wheel and sizes.
#include <memory>

#include "GuiFixture.h"
#include "gui/MessageDialog.h"
#include "testsupport/RaisedBy.h"

namespace gui_test {
namespace {

// A Probe, which writes what reaches it into a Log, stands for the window object, and the cases
// compare that log, an error or a handle's state with what is expected. The first group binds
// objects to handles and takes them apart again. The second lets errors arise inside the window
// procedure, where they are stored until FlushDeferred throws them or the main loop deals with
// them. The third sends single messages and checks what the dispatcher makes of them. ForeignProc
// only needs an address other than WindowProc, so that a test can tell which procedure a window
// has.
LRESULT ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND PlainWindow() {
    return CreateWindowExA(0, "TavrixWin", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
}

using WindowBinding = GuiTest;

TEST_F(WindowBinding, Cases) {
    struct Case {
        const char* what;
        std::function<void(Log&)> run;
    };
    const Case cases[] = {
        {"a handle subclassed before binding gets that procedure back",
         [](Log& log) {
             HWND hwnd = PlainWindow();
             // Attach must remember this procedure, not the one of the window class, because
             // detaching puts back what it found.
             SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc));
             Probe probe(log, "p");
             probe.Attach(hwnd);
             EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&WindowProc));
             probe.Attach(nullptr);
             EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ForeignProc));
             EXPECT_EQ(Window::FromHandle(hwnd), nullptr);
         }},
        {"an object above 4 GB is found by its handle",
         [](Log& log) {
             auto probe = std::make_unique<Probe>(log, "p");
             // The address must need more than 32 bits for the case to mean anything; a lookup
             // that kept only the low half would return another pointer.
             ASSERT_GT(reinterpret_cast<uintptr_t>(probe.get()), uintptr_t(0xFFFFFFFF));
             probe->Make({0, 0, 50, 50});
             EXPECT_EQ(Window::FromHandle(probe->handle), probe.get());
         }},
        {"WM_NCDESTROY unbinds and the object outlives its handle",
         [](Log& log) {
             Probe probe(log, "p");
             probe.Make({0, 0, 50, 50});
             HWND hwnd = probe.handle;
             ::DestroyWindow(hwnd);
             EXPECT_EQ(probe.handle, nullptr);
             EXPECT_EQ(Window::FromHandle(hwnd), nullptr);
             EXPECT_EQ(log, (Log{"p:destroy"}));
             EXPECT_EQ(probe.Notify(Window::kCloseDropDowns, 0, 0), 0);
         }},
        {"DefaultProc without a handle raises 600",
         [](Log& log) {
             Probe probe(log, "p");
             EXPECT_EQ(CodeOf([&] { probe.DefaultProc(WM_NULL, 0, 0); }), 600);
         }},
        {"a failed Create raises 685 with the class name",
         [](Log& log) {
             Probe probe(log, "p");
             probe.className = "NoSuchClass";
             const Raised raised = RaisedBy([&] { probe.Make({0, 0, 50, 50}); });
             EXPECT_EQ(raised.code, 685);
             EXPECT_EQ(raised.text, "NoSuchClass");
             EXPECT_EQ(probe.handle, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A log of its own keeps entries of one case out of the next; an ASSERT in a case leaves
        // only that case.
        Log caseLog;
        c.run(caseLog);
    }
}

// --- Stored exceptions ---

using StoredExceptions = GuiTest;

TEST_F(StoredExceptions, SenderGetsZeroAndTheNextFlushThrowsTheLaterErrorOnce) {
    Probe probe(log, "p");
    probe.onMessage = [](UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
        if (msg == WM_USER) ThrowError(682, static_cast<int32_t>(wParam));
        return false;
    };
    probe.Make({0, 0, 50, 50});
    EXPECT_EQ(SendMessageA(probe.handle, WM_USER, 1, 0), 0);
    EXPECT_EQ(SendMessageA(probe.handle, WM_USER, 2, 0), 0);
    const Raised first = RaisedBy([] { FlushDeferred(); });
    EXPECT_EQ(first.code, 682);
    EXPECT_EQ(first.argument, 2);  // only the later one is kept
    // Throwing also clears the stored error, so a second flush finds nothing and the code is 0.
    EXPECT_EQ(CodeOf([] { FlushDeferred(); }), 0);
}

TEST_F(StoredExceptions, MainLoopShowsAFailingCommandAndGoesOn) {
    Probe probe(log, "p");
    probe.onCommand = [](int id) {
        if (id == 1) ThrowError(682, 77);
        if (id == 2) throw ErrCancel();
    };
    probe.onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg == WM_USER) log.push_back("later message");
        return false;
    };
    probe.Make({0, 0, 50, 50});
    probe.SetFocus();
    PostMessageA(probe.handle, WM_COMMAND, 1, 0);
    // The error box waits for Esc; then a cancel outside a modal run is
    // ignored and later messages still come.
    std::string caption, shown;
    bool afterBox = false;
    // The hook returns true when it has produced new input and false when there is nothing left to
    // do. While the box is open it reads the texts and presses Esc; the first time after that it
    // posts the second round, and afterBox keeps it from doing so again.
    headless::SetIdleHook([&] {
        if (auto* box = dynamic_cast<MessageDialog*>(ModalDialog())) {
            char text[128] = "";
            GetWindowTextA(box->handle, text, sizeof text);
            caption = text;
            shown = box->message;
            headless::PressKey(VK_ESCAPE);
            return true;
        }
        if (afterBox) return false;
        afterBox = true;
        probe.SetFocus();
        PostMessageA(probe.handle, WM_COMMAND, 2, 0);
        PostMessageA(probe.handle, WM_USER, 0, 0);
        // WM_QUIT is delivered only when no posted message is left, so both messages above are
        // still handled before the loop ends.
        PostQuitMessage(0);
        return true;
    });
    EXPECT_EQ(RunMainLoop(SW_SHOW), 0);

    // (The release of Esc reaches the window that has the focus again.)
    std::erase(log, "p:key " + std::to_string(0x8000 | VK_ESCAPE));
    EXPECT_EQ(log, (Log{"p:command 1", "p:command 2", "later message"}));
    char text[256];
    Error::GetText(Error(682, 77, nullptr), text, sizeof text);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(caption, LoadResString(9001));
    // If the string were missing, both sides of the comparison above could be empty and equal.
    EXPECT_NE(caption, "");
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(StoredExceptions, QuitEndsTheLoopAfterDeletingQueuedWindowsNewestFirst) {
    Probe probe(log, "p");
    auto* older = new Probe(log, "older");
    auto* newer = new Probe(log, "newer");
    probe.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg != WM_USER) return false;
        DeleteLater(older);
        DeleteLater(newer);
        // Quitting is requested while both objects are still queued, so the loop has to delete
        // them on its way out.
        PostQuitMessage(0);
        return true;
    };
    probe.Make({0, 0, 50, 50});
    PostMessageA(probe.handle, WM_USER, 0, 0);
    EXPECT_EQ(RunMainLoop(SW_SHOW), 0);
    EXPECT_EQ(log, (Log{"newer:deleted", "older:deleted"}));
}

// --- Keys, wheel and sizes ---

using Dispatcher = GuiTest;

TEST_F(Dispatcher, KeysWheelAndSizes) {
    Probe probe(log, "p", WS_OVERLAPPED | WS_THICKFRAME | WS_VISIBLE);
    probe.Make({0, 0, 300, 200});
    const HWND h = probe.handle;
    struct Case {
        const char* what;
        std::function<void()> send;
        Log expected;
    };
    // A wheel step is the delta over 120 with the sign turned and the fraction dropped: 240 gives
    // -2, 60 gives 0, -120 gives 1. A key-up adds 0x8000 to the key code: 32768 + 65 for 'A' is
    // 32833.
    const Case cases[] = {
        {"wheel +240", [&] { SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0); }, {"p:wheel -2"}},
        {"wheel +60", [&] { SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0); }, {"p:wheel 0"}},
        {"wheel -120", [&] { SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0); }, {"p:wheel 1"}},
        {"a character repeated 3 times", [&] { SendMessageA(h, WM_CHAR, 'x', 3); },
         {"p:char 120", "p:char 120", "p:char 120"}},
        {"a key-up carries bit 15", [&] { SendMessageA(h, WM_KEYUP, 'A', 0xC0000001); }, {"p:key 32833"}},
        {"WM_SIZE", [&] { SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50)); }, {"p:resize"}},
        {"WM_SIZE with width 0", [&] { SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 50)); }, {}},
        {"WM_SIZE minimised", [&] { SendMessageA(h, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(100, 50)); }, {}},
        {"WM_SIZE while resizing is suppressed",
         [&] {
             // SuppressResize is shared state, so it goes back to 0 at once, or later sizes would
             // be lost as well.
             SuppressResize = 1;
             SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50));
             SuppressResize = 0;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        c.send();
        EXPECT_EQ(log, c.expected);
    }

    // Track sizes are client sizes to the window object.
    RECT window, client;
    GetWindowRect(h, &window);
    GetClientRect(h, &client);
    // The 8 pixels are the frame on both sides together; the client minimum of 200 plus these 8
    // gives the 208 expected below.
    ASSERT_EQ((window.right - window.left) - (client.right - client.left), 8);
    probe.minClientWidth = 200;
    MINMAXINFO info{};
    SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 208);
}

}  // namespace
}  // namespace gui_test
