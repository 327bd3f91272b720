// The message loop of the one thread: the main loop, the one-pass pump that
// the main loop and every modal run call, the deferred deletions and the
// rethrow of exceptions stored by the window procedure, the idle handlers
// (IdleLoop), message hooks, F1 help and help mode, the mouse filter of a
// modal dialog, the wait cursor, layouts deferred to the end of a size/move
// loop and the mouse wheel.
//
// One pass of PumpMessage:
//   1. FlushDeferred;
//   2. take a message (GetMessageA when waiting is allowed and no idle work
//      is pending, else PeekMessageA; nothing queued: idle handlers, done);
//   3. for it and every further queued one: WM_QUIT (QuitApp, or dropped
//      inside a modal run), hooks, F1, the modal filter, pre-translation up
//      the parents, the shell's shortcuts, dispatch, FlushDeferred;
//   4. idle handlers once.
// Help mode: off --Shift+F1 (no modal run)--> on --Esc, a command, a system
// command, a help click on the main frame--> off.
//
// One thread; everything here is process-wide and unlocked, and the pump is
// re-entrant.
#pragma once

#include "platform/messages.h"
#include "platform/wintypes.h"

class Window;
class ChildWindow;

// Runs until WM_QUIT (outside a modal run) or a stored QuitApp; an Error that
// reaches it is shown and the loop goes on. Answers 0.
int RunMainLoop(int cmdShow);
// One pass. wait 1 may block in GetMessageA when no idle work is pending; a
// given running flag stops the pass once it drops to 0. Errors: rethrown
// stored exceptions; QuitApp on WM_QUIT outside a modal run.
void PumpMessage(int wait, int* running);
// Deletes the queued windows, then rethrows one stored exception (Error, else
// ErrCancel, else QuitApp).
void FlushDeferred();
// Deletes the queued windows only.
void DeleteQueuedWindows();
// One round of the idle list; answers the flags of the last handler run.
int RunIdleHandlers();

// Stores an exception caught by the window procedure (a later Error replaces
// an earlier one not yet rethrown).
void StoreError(const class Error& error);
void StoreCancel();
void StoreQuit();

// A hooked window's PreTranslate(msg, handled, 1) sees every queued message
// first; newest hook first; a window is hooked at most once.
void AddMessageHook(Window* window);
void RemoveMessageHook(Window* window);

// The running modal dialog (null: none); dialogs set it around their run.
Window* ModalDialog();
void SetModalDialog(Window* dialog);
// 1 when a modal dialog runs and hwnd is not that dialog (the focus then goes
// into the dialog); else 0.
int ActivateModalDialog(HWND hwnd);

bool HelpMode();
void SetHelpMode(bool on);

// Queues window (once) for an OnResize when the size/move loop ends;
// RunDeferredLayout runs them newest first and empties the queue.
void DeferLayout(ChildWindow* window);
void RunDeferredLayout();
// Forgets window in the queue (its destructor calls it).
void CancelDeferredLayout(ChildWindow* window);

// WM_SETCURSOR to the window under the mouse; the arrow when it answers 0.
void UpdateCursorAtPoint();

// The wait (kind 1) or app-starting (kind 0) cursor while guards live; the
// wait cursor wins.
class BusyCursor {
public:
    enum Kind { kAppStarting = 0, kWait = 1 };
    explicit BusyCursor(int kind = kWait);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    int kind;
};

// Records whether the program is active; a change repaints the captions of
// the floating toolbars.
void SetAppActive(int active);
bool AppActive();

// The wheel: mode 2 (WM_MOUSEWHEEL) when the system has a wheel, else 0.
void InitMouseWheel();
