// StatusBar: the bar along the bottom of the main window with the message line, command hints, the progress gauge
// (GaugeCells) and the state panes.
#include "shell/StatusBar.h"

#include <algorithm>
#include <cstring>

#include "core/Resources.h"
#include "gui/Controls.h"
#include "gui/Edit.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

namespace {

// Lays out and paints a one-line bar with a message pane, a label pane and two state panes, and
// turns the message pane into a progress display while count is not negative. OnResize computes
// the pane rectangles that Paint, the clicks and the partial repaints share, so it has to run
// again whenever the size or the font changes. Step polls the edit states and the part under the
// pointer and repaints only what changed. The global functions reach the bar through gBar by way
// of MainStatusBar. A progress run goes from BeginProgress through StepProgress to EndProgress.
StatusBar* gBar = nullptr;
constexpr int kStatusStyle = 2;

HFONT BarFont(Window* w) { return StyleFontOf(w); }

// Measures in whatever font dc holds at the moment, so callers select BarFont first.
int TextWidth(HDC dc, const char* text) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    return size.cx;
}

// Each LineTo goes on from where the last one stopped, even across the change of pen: shadow up
// the left side and along the top, highlight down the right side and back along the bottom.
void SunkenFrame(HDC dc, const RECT& r) {
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ kept = SelectObject(dc, shadow);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, light);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    // The pens must be out of the DC before they are deleted; GDI does not delete a selected pen.
    SelectObject(dc, kept);
    DeleteObject(shadow);
    DeleteObject(light);
}

// The widest of count strings from base in the bar's font.
int MaxTextWidth(HDC dc, int base, int count) {
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, TextWidth(dc, LoadResString(base + i)));
    return widest;
}

}  // namespace

int GaugeCells::CellsFor(int w, int h) {
    // A cell is h - 8 wide: a gauge 8 pixels high or less holds none.
    if (h <= 8 || w + 2 <= 0) return 0;
    // A cell is h - 8 wide plus a gap of 2, and the last one needs no gap, hence w + 2. With w =
    // 100 and h = 18 that is 102 / 12 = 8 cells, which take 8 * 10 + 7 * 2 = 94 pixels; a ninth
    // would need 106.
    return (w + 2) / (h - 6);
}

// Returns true only when the number of filled cells changes, so that the caller repaints the gauge
// just then. With no total or no cells nothing is filled.
bool GaugeCells::Step(uint32_t done) {
    int now = 0;
    if (total > 0 && cells > 0) {
        // Both numbers are halved together, which keeps their ratio while they come into the range
        // of int. A total of 100000 with 50000 done becomes 25000 and 12500, which fills 4 of 8
        // cells. MulDiv rounds to the nearest, so a cell lights up once half of it is reached.
        uint32_t t = total, d = std::min(done, total);
        while (t >= 0x8000) {
            t /= 2;
            d /= 2;
        }
        now = t ? std::min(MulDiv(static_cast<int>(d), cells, static_cast<int>(t)), cells) : 0;
    }
    if (now == filled) return false;
    filled = now;
    return true;
}

// The result is a string number for SetHint, 0 for no hint, or one of the marks kAskClient and
// kAskParent, which HintUnderPointer resolves before anything is shown.
int HintOfHitCode(int hit) {
    switch (hit) {
    case HTCLIENT: return kAskClient;
    case HTSYSMENU: return 62208;
    case HTGROWBOX: return 61728;
    case HTMINBUTTON: return 61472;
    case HTMAXBUTTON: return 61488;
    case HTCLOSE: return 61536;
    case HTHELP: return 62211;
    case HTTRANSPARENT: return kAskParent;
    default: return 0;
    }
}

StatusBar::StatusBar(Window* frame_) : ChildWindow(frame_, 0, 0), frame(frame_) {
    helpTopic = kHelpTopic;
    styleNumber = kStatusStyle;
    gBar = this;
    // Kept so that HintUnderPointer stays quiet until the pointer has first left this place.
    GetCursorPos(&startPointer);
}

StatusBar::~StatusBar() {
    // A bar created later may have taken over gBar; then it stays registered.
    if (gBar == this) gBar = nullptr;
}

// Null also while the bar has no window, so callers can use the handle without a check of their
// own.
StatusBar* MainStatusBar() { return gBar && gBar->handle ? gBar : nullptr; }

int StatusBar::Maximised() { return frame && frame->handle && IsZoomed(frame->handle); }

int StatusBar::TextHeight() {
    HDC dc = GetDC(handle);
    HGDIOBJ kept = SelectObject(dc, BarFont(this));
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, "A", 1, &size);
    SelectObject(dc, kept);
    ReleaseDC(handle, dc);
    return size.cy;
}

// The maximised bar is SM_CYFRAME - 1 higher, and OnResize takes the same amount off the panes
// again. With text 16 high and a frame of 4 the bar is 18 or 21 high, and the panes are 16 in both
// cases. Change the two together.
int StatusBar::GetHeight() {
    const int t = TextHeight();
    if (frame && frame->handle && !Maximised()) return t + 2;
    return t + GetSystemMetrics(SM_CYFRAME) + 1;
}

void StatusBar::Create(const RECT&, HWND) {
    // The rectangle and parent passed in are not used: the window starts empty under the frame,
    // and FitHeight gives it its place once the font is known.
    CreateHandle(0, RECT{0, 0, 0, 0}, frame->handle, nullptr);
    FitHeight();
}

void StatusBar::OnCreate() {
    ChildWindow::OnCreate();
    SetStyleFont(this);
}

void StatusBar::FitHeight() {
    if (!handle || !frame || !frame->handle) return;
    RECT client;
    GetClientRect(frame->handle, &client);
    const int h = GetHeight();
    MoveWindow(handle, 0, client.bottom - h, client.right, h, TRUE);
    if (auto* mdi = dynamic_cast<MDIframe*>(frame)) mdi->LayoutClient();
    // Called directly because a MoveWindow that changes nothing sends no WM_SIZE, while a new font
    // can still change the pane widths.
    OnResize();
}

void StatusBar::OnStyleChanged(int code, intptr_t number) {
    ChildWindow::OnStyleChanged(code, number);
    // Code 1000 refits whatever the number is, code 1001 only for the bar's own style.
    if (code == 1000 || (code == 1001 && number == kStatusStyle)) FitHeight();
}

void StatusBar::OnResize() {
    if (!handle) return;
    RECT rc;
    GetClientRect(handle, &rc);
    const int top = 2;
    const int height = rc.bottom - 2 - (Maximised() ? GetSystemMetrics(SM_CYFRAME) - 1 : 0);
    // A restored window keeps a strip as wide as a scroll bar free at the right for the size grip.
    const int r = rc.right - (Maximised() ? 0 : GetSystemMetrics(SM_CXVSCROLL));
    HDC dc = GetDC(handle);
    HGDIOBJ kept = SelectObject(dc, BarFont(this));
    // Each state pane is as wide as the wider of its two texts, so switching a state never moves
    // the panes.
    const int b1 = MaxTextWidth(dc, kInsertBase, 2), b2 = MaxTextWidth(dc, kViewBase, 2);
    SelectObject(dc, kept);
    ReleaseDC(handle, dc);
    // The panes are placed from the right. With r = 600, b1 = 30 and b2 = 40, e is 513: the state
    // panes span 563 to 597 and 516 to 560, the label 385 to 513 and the message 20 to 372. In a
    // narrow window the message pane shrinks to width 0 rather than turning inside out.
    const int e = r - b1 - b2 - 17;
    stateRect[0] = RECT{r - b1 - 7, top, r - 3, top + height};
    stateRect[1] = RECT{r - b1 - b2 - 14, top, r - b1 - 10, top + height};
    messageRect = RECT{20, top, 20 + std::max(0, e - e / 4 - 33), top + height};
    labelRect = RECT{e - e / 4, top, e, top + height};
    InvalidateRect(handle, nullptr, TRUE);
}

// The window text wins over a text hint, and that over a numbered hint. A progress message is
// window text, so it hides hints until EndProgress empties it.
std::string StatusBar::MessageLine() {
    char text[257] = "";
    if (handle) GetWindowTextA(handle, text, sizeof text);
    if (text[0]) return text;
    if (!hintText.empty()) return hintText;
    if (hintId) return LoadResString(hintId);
    return {};
}

void StatusBar::RepaintNow(const RECT& rect) {
    if (!handle) return;
    InvalidateRect(handle, &rect, FALSE);
    // Paints at once, so progress shows even while the caller handles no messages.
    UpdateWindow(handle);
}

void StatusBar::Paint(HDC dc, const RECT&) {
    RECT rc;
    GetClientRect(handle, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ keptFont = SelectObject(dc, BarFont(this));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    auto frameAround = [&](const RECT& pane, int leftMargin, int extraRight) {
        SunkenFrame(dc, RECT{pane.left - leftMargin, pane.top - 1, pane.right + 1 + extraRight, pane.bottom + 1});
    };
    frameAround(messageRect, 10, 0);
    frameAround(labelRect, 10, 0);
    frameAround(stateRect[1], 1, 0);
    const bool grip = !Maximised();
    // On a restored window this frame runs on to the right, around the strip with the grip.
    frameAround(stateRect[0], 1, grip ? GetSystemMetrics(SM_CXVSCROLL) + 2 : 0);

    RECT text = messageRect;
    if (count >= 0) {
        // The message, the gauge after it, the progress text at the right.
        std::string message = MessageLine();
        DrawTextA(dc, message.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        RECT right = progressRect;
        DrawTextA(dc, progressText.c_str(), -1, &right, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        const int h = gaugeRect.bottom - gaugeRect.top;
        if (h - 6 > 0) {
            // The same step as in CellsFor; if they differ, the cells no longer fit the gauge.
            const int cellStep = h - 6;
            HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ keptPen = SelectObject(dc, shadow);
            for (int i = 0; i < gauge.cells; ++i) {
                const int x = gaugeRect.left + i * cellStep;
                RECT inside{x + 1, gaugeRect.top + 5, x + h - 8, gaugeRect.bottom - 5};
                MoveToEx(dc, x, gaugeRect.bottom - 5, nullptr);
                LineTo(dc, x, gaugeRect.top + 4);
                LineTo(dc, x + h - 8, gaugeRect.top + 4);
                FillRect(dc, &inside, GetSysColorBrush(i < gauge.filled ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            }
            SelectObject(dc, keptPen);
            DeleteObject(shadow);
        }
    } else {
        std::string message = MessageLine();
        DrawTextA(dc, message.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    for (int i = 0; i < 2; ++i) {
        RECT pane = stateRect[i];
        DrawTextA(dc, stateText[i].c_str(), -1, &pane, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (grip) {
        const int frameHeight = stateRect[0].bottom - stateRect[0].top + 2;
        const int s = std::min({GetSystemMetrics(SM_CXVSCROLL), frameHeight - 2, 12});
        const int cx = rc.right - 1, cy = rc.bottom - 1;
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        // Three diagonal stripes, each a highlight with its shadow nearer the corner. With s = 12
        // the shadows start 10, 6 and 2 pixels from the corner and the highlights 12, 8 and 4.
        const int shadows[3] = {5 * s / 6, 5 * s / 6 - s / 3, 5 * s / 6 - 2 * s / 3};
        const int lights[3] = {s, 2 * s / 3, s / 3};
        HGDIOBJ keptPen = SelectObject(dc, shadow);
        for (int len : shadows) {
            MoveToEx(dc, cx - len, cy, nullptr);
            LineTo(dc, cx + 1, cy - len - 1);
        }
        SelectObject(dc, light);
        for (int len : lights) {
            MoveToEx(dc, cx - len, cy, nullptr);
            LineTo(dc, cx + 1, cy - len - 1);
        }
        SelectObject(dc, keptPen);
        DeleteObject(shadow);
        DeleteObject(light);
    }
    SelectObject(dc, keptFont);
}

LRESULT StatusBar::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: {
        LRESULT r = ChildWindow::HandleMessage(msg, wParam, lParam);
        // The window text is the message line, so a new one needs a repaint, after the base class
        // has stored it.
        InvalidateRect(handle, &messageRect, FALSE);
        return r;
    }
    case WM_NCHITTEST:
        if (!Maximised()) {
            RECT w;
            GetWindowRect(handle, &w);
            const int x = static_cast<short>(LOWORD(lParam));
            // Over the grip the bar lets the hit through to the frame beneath. The cast to short
            // above keeps coordinates left of the primary screen negative.
            if (x >= w.right - GetSystemMetrics(SM_CXVSCROLL)) return HTTRANSPARENT;
        }
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return 0;
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void StatusBar::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    if (msg == WM_LBUTTONDOWN) {
        POINT p{x, y};
        StateShowFlags& flags = StateShow();
        if (PtInRect(&stateRect[0], p) && EditFocus) {
            InsertMode = InsertMode ? 0 : 1;
            // Shows the new mode right away instead of at the next Step.
            RefreshStates();
            return;
        }
        if (PtInRect(&stateRect[1], p) && flags.viewFocused) {
            // Posted, so this handler returns before the command is carried out.
            PostMessageA(handle, WM_COMMAND, kSwitchEditCommand, 0);
            return;
        }
    }
    ChildWindow::OnMouse(msg, keys, x, y);
}

void StatusBar::RefreshStates() {
    const StateShowFlags& flags = StateShow();
    const int shown[2] = {EditFocus, flags.viewFocused};
    const int value[2] = {InsertMode ? 1 : 0, flags.editing ? 1 : 0};
    const int base[2] = {kInsertBase, kViewBase};
    for (int i = 0; i < 2; ++i) {
        // 0 stands for an empty pane, 1 and 2 for the two values. With the focus in an edit and
        // InsertMode on, want is 2 and the text is string kInsertBase + 1. Comparing it with
        // lastShown keeps repeated calls from loading and repainting.
        const int want = shown[i] ? value[i] + 1 : 0;
        if (want == lastShown[i]) continue;
        lastShown[i] = want;
        stateText[i] = want ? LoadResString(base[i] + value[i]) : "";
        if (handle) InvalidateRect(handle, &stateRect[i], FALSE);
    }
}

void StatusBar::HintUnderPointer() {
    POINT p;
    if (!GetCursorPos(&p)) return;
    // Once the pointer has moved, coming back to the starting place counts as well.
    if (!pointerMoved && p.x == startPointer.x && p.y == startPointer.y) return;
    pointerMoved = true;
    HWND w = WindowFromPoint(p);
    // Over no window of the program the hint of the part it left (a
    // minimise button that went with its window) would stay for ever.
    if (!w) {
        SetHint(0);
        return;
    }
    while (w && !Window::FromHandle(w)) w = GetParent(w);
    // A window that answers HTTRANSPARENT passes the question to its parent. When no parent is
    // left, the hint stays as it was.
    for (; w; w = GetParent(w)) {
        const int hit = static_cast<int>(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
        int id = HintOfHitCode(hit);
        if (id == kAskParent) continue;
        if (id == kAskClient) id = static_cast<int>(SendMessageA(w, kCommandAtPoint, 0, MAKELPARAM(p.x, p.y)));
        SetHint(id);
        return;
    }
}

int StatusBar::Step() {
    RefreshStates();
    // Without the program in front, the pointer does not change the hint.
    if (AppActive()) HintUnderPointer();
    return 0;
}

void StatusBar::SetHint(int id) {
    // A text hint leaves hintId at 0, so SetHint(0) after it would look like no change and leave
    // the old text on screen. freed forces the repaint.
    const bool freed = !hintText.empty();
    hintText.clear();
    if (id == hintId && !freed) return;
    hintId = id;
    if (handle) InvalidateRect(handle, &messageRect, FALSE);
}

// text must not be null; SetStatusText passes an empty string instead.
void StatusBar::SetHint(const char* text) {
    hintId = 0;
    if (hintText == text) return;
    hintText = text;
    if (handle) InvalidateRect(handle, &messageRect, FALSE);
}

// sample is the widest progress text expected; its width is reserved at the right and the gauge
// gets what lies between it and the message. With a pane from 20 to 372 and 16 high, a message 60
// wide and a sample 40 wide, the text gets 332 to 372 and the gauge 82 to 330, which holds 250 /
// 10 = 25 cells.
void StatusBar::BeginProgress(const char* message, const char* sample, uint32_t total) {
    gauge.filled = 0;
    gauge.total = total;
    SetWindowTextA(handle, message ? message : "");
    HDC dc = GetDC(handle);
    HGDIOBJ kept = SelectObject(dc, BarFont(this));
    const int sampleWidth = TextWidth(dc, sample ? sample : "");
    const int messageWidth = TextWidth(dc, message ? message : "");
    SelectObject(dc, kept);
    ReleaseDC(handle, dc);
    progressRect = RECT{messageRect.right - sampleWidth, messageRect.top, messageRect.right, messageRect.bottom};
    progressText.clear();
    gaugeRect = RECT{messageRect.left + messageWidth + 2, messageRect.top, progressRect.left - 2, messageRect.bottom};
    gauge.cells = GaugeCells::CellsFor(gaugeRect.right - gaugeRect.left, gaugeRect.bottom - gaugeRect.top);
    // From here on Paint draws the gauge and IsStatusProgressActive answers 1.
    count = 0;
    RepaintNow(messageRect);
    if (frame && frame->handle) UpdateWindow(frame->handle);
}

// A null text leaves the last one standing. The gauge is painted only when another cell fills or
// empties, however often this is called.
void StatusBar::StepProgress(const char* text, uint32_t done) {
    if (text) {
        progressText = text;
        RepaintNow(progressRect);
    }
    count = static_cast<int32_t>(done);
    if (gauge.Step(done)) {
        ++gaugePaints;
        RepaintNow(gaugeRect);
    }
}

void StatusBar::EndProgress() {
    count = -1;
    progressText.clear();
    // With the window text empty, MessageLine falls back to the hints.
    SetWindowTextA(handle, "");
    RepaintNow(messageRect);
}

// --- The global functions ---

void SetStatusText(const char* text, int throughWindowText, int paintNow) {
    StatusBar* bar = MainStatusBar();
    if (!bar) return;
    // Window text stays in front of all hints until it is emptied; a text set as a hint gives way
    // to the next hint.
    if (throughWindowText) {
        SetWindowTextA(bar->handle, text ? text : "");
    } else {
        bar->SetHint(text ? text : "");
    }
    if (paintNow) UpdateWindow(bar->handle);
}

void ShowMenuHint(intptr_t textOrId) {
    StatusBar* bar = MainStatusBar();
    if (!bar) return;
    // Values below 0x10000 are string numbers and the rest are pointers, as with MAKEINTRESOURCE:
    // Windows keeps the lowest 64 KB of addresses unused.
    if (textOrId >= 0 && textOrId < 0x10000) {
        bar->SetHint(static_cast<int>(textOrId));
    } else {
        bar->SetHint(reinterpret_cast<const char*>(textOrId));
    }
}

void BeginStatusBarProgress(const char* message, const char* sample, uint32_t total) {
    if (StatusBar* bar = MainStatusBar()) bar->BeginProgress(message, sample, total);
}

void BeginStatusBarProgress(int messageId, const char* sample, uint32_t total) {
    if (!MainStatusBar()) return;
    std::string message = LoadResString(messageId);
    BeginStatusBarProgress(message.c_str(), sample, total);
}

void StepStatusBarProgress(const char* text, uint32_t done) {
    if (StatusBar* bar = MainStatusBar()) bar->StepProgress(text, done);
}

void EndStatusBarProgress() {
    if (StatusBar* bar = MainStatusBar()) bar->EndProgress();
}

int32_t GetStatusProgress() {
    StatusBar* bar = MainStatusBar();
    return bar ? bar->count : -1;
}

int32_t QueryStatusProgress() { return GetStatusProgress(); }

// Without a bar the answer is -1, which also passes a plain truth test, so compare with 1.
int IsStatusProgressActive() {
    StatusBar* bar = MainStatusBar();
    if (!bar) return -1;
    return bar->count >= 0 ? 1 : 0;
}

