// The message loop of the one thread: the main loop, the one-pass pump every modal run calls, windows deleted
// later, and errors, cancels and quits stored until the loop can raise them.
#include "gui/MessageLoop.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/Error.h"
#include "core/IdleLoop.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/system.h"

namespace {

struct DeferredDelete {
    Window* window;
    DeferredDelete* next;
};

// Process-wide state of the loop; one thread, every nesting level shares it.
struct LoopState {
    DeferredDelete* deletions = nullptr;  // newest first
    std::optional<Error> storedError;
    bool storedCancel = false;
    bool storedQuit = false;
    bool idlePending = false;
    std::vector<Window*> hooks;              // newest last
    std::vector<ChildWindow*> deferred;      // newest last
    Window* modal = nullptr;
    bool helpMode = false;
    bool appActive = false;
    int wheelMode = 0;
    int waitGuards = 0;
    int appStartingGuards = 0;
};

LoopState& S() {
    static LoopState state;
    return state;
}

constexpr uint32_t kCompactEvery = 0x7FF;  // heap compaction when the low 11 bits of the pass count are 0

bool IsMouseMessage(UINT msg) {
    return (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) || (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCRBUTTONUP);
}

// A window the modal filter lets through: the dialog, a window inside it, or
// a list dropped down from it, which lives on the desktop (a child of the
// desktop, or a popup owned by the dialog or one of its controls).
bool PassesModalFilter(HWND hwnd, HWND dialog) {
    if (!hwnd || hwnd == dialog || IsChild(dialog, hwnd)) return true;
    if (GetAncestor(hwnd, GA_PARENT) != GetDesktopWindow()) return false;
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return true;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    return owner && (owner == dialog || IsChild(dialog, owner));
}

void ShowCursorFor(int waitGuards, int appStartingGuards) {
    const char* id = waitGuards ? IDC_WAIT : appStartingGuards ? IDC_APPSTARTING : IDC_ARROW;
    SetCursor(LoadCursorA(nullptr, id));
}

POINT WindowCentre(HWND hwnd) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Steps 3.1-3.7 of a pass for one message.
void HandleQueued(MSG& msg) {
    LoopState& s = S();
    if (msg.message == WM_QUIT) {
        if (!s.modal) throw QuitApp();
        return;
    }
    for (auto it = s.hooks.rbegin(); it != s.hooks.rend(); ++it) {
        int handled = 0;
        if ((*it)->PreTranslate(&msg, &handled, 1)) return;
    }
    if (msg.wParam == VK_F1 && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)) {
        if (msg.message == WM_KEYDOWN) return;
        if (GetKeyState(VK_SHIFT) < 0 && !s.modal) {
            s.helpMode = true;
            UpdateCursorAtPoint();
        } else if (!s.helpMode) {
            Shell().ContextHelp(msg.hwnd, WindowCentre(msg.hwnd));
            return;
        }
    }
    if (s.modal && s.modal->handle && IsMouseMessage(msg.message) && !PassesModalFilter(msg.hwnd, s.modal->handle)) {
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) MessageBeep(0);
        return;
    }
    if (s.helpMode) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            s.helpMode = false;
            Shell().ResetToolBarsOnIdle(4);
            UpdateCursorAtPoint();
        }
    } else {
        for (HWND h = msg.hwnd; h; h = GetParent(h)) {
            Window* w = Window::FromHandle(h);
            if (w && w->handle) {
                int handled = 0;
                if (w->PreTranslate(&msg, &handled, 0) || handled) {
                    FlushDeferred();
                    return;
                }
            }
            if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
        }
    }
    if (!Shell().TranslateHotKey(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    FlushDeferred();
}

}  // namespace

// --- Deferred deletion and stored exceptions ---

void DeleteLater(Window* window) { S().deletions = new DeferredDelete{window, S().deletions}; }

void DeleteQueuedWindows() {
    LoopState& s = S();
    while (DeferredDelete* node = s.deletions) {
        s.deletions = node->next;
        std::unique_ptr<DeferredDelete> free(node);
        delete node->window;
    }
}

void FlushDeferred() {
    DeleteQueuedWindows();
    LoopState& s = S();
    if (s.storedError) {
        Error error = *s.storedError;
        s.storedError.reset();
        throw error;
    }
    if (s.storedCancel) {
        s.storedCancel = false;
        throw ErrCancel();
    }
    if (s.storedQuit) {
        s.storedQuit = false;
        throw QuitApp();
    }
}

void StoreError(const Error& error) { S().storedError.emplace(error); }
void StoreCancel() { S().storedCancel = true; }
void StoreQuit() { S().storedQuit = true; }

// --- The pump ---

int RunMainLoop(int cmdShow) {
    if (MDIframe* frame = Shell().MainWindow()) {
        frame->Show(cmdShow);
        frame->AfterStart();
    }
    Shell().DeleteSplash();
    SetAppActive(1);
    for (uint32_t pass = 0;; ++pass) {
        try {
            PumpMessage(1, nullptr);
        } catch (const QuitApp&) {
            DeleteQueuedWindows();
            return 0;
        } catch (const Error& error) {
            // Ending here would close the program with unsaved work: show it
            // and go on.
            Shell().ShowError(error);
        } catch (const ErrCancel&) {
            // Nothing to cancel outside a modal run.
        }
        if ((pass & kCompactEvery) == 0) HeapCompact(GetProcessHeap(), 0);
    }
}

void PumpMessage(int wait, int* running) {
    LoopState& s = S();
    FlushDeferred();
    MSG msg;
    if (wait == 1 && !s.idlePending) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            if (!s.modal) throw QuitApp();
            if (platform::headless::Unattended()) {
                // A run without a person ends: a dialog waiting for one ends
                // unconfirmed, and the loops around it end after it.
                if (running) *running = 0;
                PostQuitMessage(0);
                return;
            }
            msg.message = WM_QUIT;
        }
    } else if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        RunIdleHandlers();
        return;
    }
    for (;;) {
        HandleQueued(msg);
        if (running && !*running) break;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    }
    RunIdleHandlers();
}

int RunIdleHandlers() {
    LoopState& s = S();
    s.idlePending = false;
    int flags = 0;
    for (IdleLoop* h = IdleLoop::First(); h;) {
        IdleLoop* next = h->Next();
        flags = h->Step();
        if (flags & IdleLoop::kDelete) delete h;
        if (flags & IdleLoop::kStopAndPoll) {
            // A handler that deleted itself as the last one leaves nothing
            // to poll for.
            if (!(flags & IdleLoop::kDelete) || IdleLoop::First()) s.idlePending = true;
            break;
        }
        if (flags & IdleLoop::kPollAgain) s.idlePending = true;
        h = next;
    }
    return flags;
}

// --- Hooks, modal dialog, help mode ---

void AddMessageHook(Window* window) {
    auto& hooks = S().hooks;
    for (Window* w : hooks)
        if (w == window) return;
    hooks.push_back(window);
}

void RemoveMessageHook(Window* window) { std::erase(S().hooks, window); }

Window* ModalDialog() { return S().modal; }
void SetModalDialog(Window* dialog) { S().modal = dialog; }

int ActivateModalDialog(HWND hwnd) {
    Window* modal = S().modal;
    if (!modal || !modal->handle || hwnd == modal->handle) return 0;
    HWND focus = GetFocus();
    if (focus != modal->handle && !IsChild(modal->handle, focus)) ::SetFocus(modal->handle);
    return 1;
}

bool HelpMode() { return S().helpMode; }
void SetHelpMode(bool on) { S().helpMode = on; }

// --- Deferred layout ---

void DeferLayout(ChildWindow* window) {
    auto& list = S().deferred;
    for (ChildWindow* w : list)
        if (w == window) return;
    list.push_back(window);
}

void RunDeferredLayout() {
    auto& list = S().deferred;
    // Taken one by one: a layout may queue or delete others.
    while (!list.empty()) {
        ChildWindow* w = list.back();
        list.pop_back();
        w->OnResize();
    }
}

void CancelDeferredLayout(ChildWindow* window) { std::erase(S().deferred, window); }

// --- Cursors and activation ---

void UpdateCursorAtPoint() {
    POINT at{0, 0};
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    LRESULT answer = 0;
    if (under) {
        const LRESULT hit = SendMessageA(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
        answer = SendMessageA(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                              MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    }
    if (!answer) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

BusyCursor::BusyCursor(int kind_) : kind(kind_) {
    LoopState& s = S();
    if (kind == kWait) {
        if (s.waitGuards++ == 0) ShowCursorFor(1, 0);
    } else if (s.appStartingGuards++ == 0 && s.waitGuards == 0) {
        ShowCursorFor(0, 1);
    }
}

BusyCursor::~BusyCursor() {
    LoopState& s = S();
    if (kind == kWait) {
        if (--s.waitGuards == 0) ShowCursorFor(0, s.appStartingGuards);
    } else if (--s.appStartingGuards == 0 && s.waitGuards == 0) {
        ShowCursorFor(0, 0);
    }
}

void SetAppActive(int active) {
    LoopState& s = S();
    if (s.appActive == (active != 0)) return;
    s.appActive = active != 0;
    for (HWND bar : Shell().FloatingToolBars())
        if (IsWindow(bar)) SendMessageA(bar, WM_NCPAINT, 1, 0);
}

bool AppActive() { return S().appActive; }

// --- The wheel ---

void InitMouseWheel() { S().wheelMode = GetSystemMetrics(SM_MOUSEWHEELPRESENT) ? 2 : 0; }
