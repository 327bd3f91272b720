// ProcessDlg: the progress box of long operations with its animation and StopButton.
#include "gui/ProcessDlg.h"

#include <cstring>

#include "core/Resources.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "platform/fonts.h"
#include "platform/messages.h"
#include "platform/paint.h"

namespace {

// Screen coordinates are turned into the dialog's client coordinates, which MoveWindow expects for
// a child.
RECT ChildRect(HWND dialog, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT p{r.left, r.top}, q{r.right, r.bottom};
    ScreenToClient(dialog, &p);
    ScreenToClient(dialog, &q);
    return RECT{p.x, p.y, q.x, q.y};
}

}  // namespace

StopButton::StopButton(ProcessDlg* box_, int id) : Button(box_, id), box(box_) {}

int StopButton::OnClicked() {
    // The box's own command 2, so that a box that takes the command itself
    // decides what Stop does.
    box->OnCommand(IDCANCEL);
    return 1;
}

ProcessDlg::ProcessDlg(int captionId_)
    : Dialog(kTemplate),
      animation(this, kAnimationId, &frameCounter),
      label(this, kLabelId),
      captionId(captionId_),
      stop(this, IDCANCEL) {
    label.wrap = 1;
    label.format = kLabelWordWrap;
}

// Destroyed here and not left to the base destructor, because by then calls would no longer reach
// this class's overrides.
ProcessDlg::~ProcessDlg() { DestroyWindow(); }

void ProcessDlg::OnCreate() {
    Dialog::OnCreate();
    if (captionId) {
        LoadResStringTo(captionId, caption, sizeof caption);
        // The message is the resource right after the caption, so caption 100 goes with message
        // 101, filled in with the two arguments.
        FormatResStringTo(captionId + 1, message, sizeof message, arguments[0], arguments[1]);
    } else {
        // strncpy does not touch the last byte here, so a text that fills the buffer relies on
        // that byte already being zero.
        std::strncpy(caption, captionText ? captionText : "", sizeof caption - 1);
        std::strncpy(message, messageText ? messageText : "", sizeof message - 1);
    }
    SetWindowTextA(handle, caption);
    label.SetText(message);

    // The box grows with the message.
    RECT labelRect = ChildRect(handle, label.handle);
    const int labelWidth = labelRect.right - labelRect.left;
    const int labelHeight = labelRect.bottom - labelRect.top;
    int growth = 0;
    {
        MemoryDC mem;
        // A new memory context starts with the system font, so the dialog's font has to be
        // selected for the measurement to fit.
        mem.SelectFont(StyleFontOf(this));
        RECT calc{0, 0, labelWidth, 1000};
        DrawTextA(mem.dc, message, -1, &calc, DT_CALCRECT | DT_WORDBREAK);
        // A text 39 high in a label 26 high gives 39 + 6 - 26 = 19. A short text gives a negative
        // value, and the box shrinks by the same steps.
        growth = calc.bottom + 6 - labelHeight;
    }
    if (growth) {
        RECT w;
        GetWindowRect(handle, &w);
        MoveWindow(handle, w.left, w.top, w.right - w.left, w.bottom - w.top + growth, TRUE);
        MoveWindow(label.handle, labelRect.left, labelRect.top, labelWidth, labelHeight + growth, TRUE);
        if (HWND frame = GetDlgItem(handle, kFrameId)) {
            RECT f = ChildRect(handle, frame);
            MoveWindow(frame, f.left, f.top, f.right - f.left, f.bottom - f.top + growth, TRUE);
        }
        if (stop.handle) {
            RECT s = ChildRect(handle, stop.handle);
            MoveWindow(stop.handle, s.left, s.top + growth, s.right - s.left, s.bottom - s.top, TRUE);
        }
        // Kept in step with the moved label, since the animation is placed from it below.
        labelRect.bottom += growth;
    }
    if (animation.handle) {
        RECT a = ChildRect(handle, animation.handle);
        const int fw = a.right - a.left, fh = a.bottom - a.top;
        // Centred across the strip left of the label, and down between the client top and the
        // label's bottom: with the label's left at 60 and a width of 32, x is (60 - 32) / 2 = 14.
        MoveWindow(animation.handle, (labelRect.left - fw) / 2,
                   (labelRect.top + (labelRect.bottom - labelRect.top) - fh) / 2, fw, fh, TRUE);
    }
    CenterWindow(handle);
    frameCounter = 0;
    SetTimer(handle, kTimer, kStepMs, nullptr);
}

void ProcessDlg::OnDestroy() {
    if (handle) KillTimer(handle, kTimer);
    Dialog::OnDestroy();
}

LRESULT ProcessDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Swallowing system commands keeps the user from moving or closing the box through its title
    // bar or Alt+F4.
    if (msg == WM_SYSCOMMAND) return 0;
    if (msg == WM_TIMER && wParam == kTimer) {
        // Runs 1 to 6 and round again, as 6 % 6 + 1 is 1; 0 occurs only before the first tick.
        frameCounter = frameCounter % 6 + 1;
        if (animation.handle) {
            InvalidateRect(animation.handle, nullptr, FALSE);
            // Paints at once, without waiting for the message queue to run empty.
            UpdateWindow(animation.handle);
        }
        return 1;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

int ProcessDlg::OnCommand(int id) {
    if (id == IDCANCEL) {
        // Only the flag is set; the box stays open and nothing is interrupted from here.
        cancelled = 1;
        return 1;
    }
    return Dialog::OnCommand(id);
}

// The object must come from new and be closed once, since each call queues another delete. The
// delete waits for the queue to be flushed, so methods of the box still on the stack can return
// first.
void ProcessDlg::Close() {
    DestroyWindow();
    DeleteLater(this);
}
