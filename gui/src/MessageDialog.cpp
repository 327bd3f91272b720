// MessageDialog, the program's own message box sized to its text, and AskMessage, the one-call question by string
// id.
#include "gui/MessageDialog.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/paint.h"

namespace {

constexpr int32_t kContinueText = 1, kCancelText = 2, kProductName = 9005;
constexpr int kTextMax = 512, kCaptionMax = 80;
constexpr int kYes = 6, kNo = 7;

// The previous procedure of a frame static, whole (never split in halves).
constexpr const char* kFrameProperty = "TavrixFrameProc";

// The low four bits of a style choose the buttons and the next four the icon, so one number
// carries both.
int Buttons(unsigned style) { return static_cast<int>(style & 0x0F); }

// The buttons a style shows, left to right as placed in the template.
std::vector<int> Shown(unsigned style) {
    switch (Buttons(style)) {
    // The only button here is the template's Cancel, relabelled in OnCreate; pressing it and
    // pressing Esc give the same answer.
    case kBoxContinue: return {IDCANCEL};
    case kBoxYesNoCancel: return {kYes, kNo, IDCANCEL};
    default: return {kYes, kNo};
    }
}

const char* IconOf(unsigned style) {
    switch (style & 0xF0) {
    case kBoxError: return IDI_HAND;
    case kBoxQuestion: return IDI_QUESTION;
    case kBoxInformation: return IDI_ASTERISK;
    default: return IDI_EXCLAMATION;
    }
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, GetParent(child), corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool IsStaticClass(HWND hwnd) {
    // A class name longer than the buffer is cut off, and what is left is too long to equal
    // STATIC.
    char name[16] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return strcasecmp(name, "STATIC") == 0;
}

}  // namespace

MessageDialog::MessageDialog(const char* text_, const char* caption_, unsigned style_)
    : Dialog(kTemplate), message(text_), caption(caption_), boxStyle(style_), label(this, kLabelId) {
    // A box closed without a button answers what Esc would.
    const int buttons = Buttons(boxStyle);
    // Where Cancel is hidden the answer has to be No, because the caller of such a box doesn't
    // expect IDCANCEL.
    result = buttons == kBoxYesNo || buttons == kBoxContinueCancel ? kNo : IDCANCEL;
    label.format = kLabelWordWrap;
}

// Pixels that Layout adds to the content height beyond the text; the plain box needs none.
int MessageDialog::ExtraHeight(int) { return 0; }

int MessageDialog::Run(const char* text, const char* caption, unsigned style) {
    if (platform::headless::Unattended()) {
        // Nobody would see the box: its text goes to the log and standard
        // error, and its default button answers.
        const bool error = (style & 0xF0) == kBoxError;
        std::string line = caption && *caption ? std::string(caption) + ": " : std::string();
        WriteLog((line + (text ? text : "")).c_str(), 1);
        platform::headless::NoteUnattendedBox(caption, text, error);
        // Any box with a choice is answered with Yes, so AskMessage returns 1 in an unattended
        // run.
        return Buttons(style) == kBoxContinue ? IDCANCEL : kYes;
    }
    MessageDialog box(text, caption, style);
    box.Execute();
    // Paints at once what the box had covered, rather than leaving a hole until the caller gets
    // back to its message loop.
    if (MDIframe* frame = Shell().MainWindow(); frame && frame->handle) UpdateWindow(frame->handle);
    return box.result;
}

void MessageDialog::SetText(const char* text_) {
    message = text_;
    // Before the window exists the text is only stored, and OnCreate lays it out later.
    if (!handle) return;
    Layout();
    label.SetText(message);
    Invalidate(nullptr, 1);
}

void MessageDialog::OnCreate() {
    Dialog::OnCreate();
    // Must come before CenterWindow, which needs the final size.
    Layout();
    label.SetText(message);
    SetWindowTextA(handle, caption ? caption : "");
    CenterWindow(handle);
    HWND yes = GetDlgItem(handle, kYes), no = GetDlgItem(handle, kNo), cancel = GetDlgItem(handle, IDCANCEL);
    HWND first = yes;
    switch (Buttons(boxStyle)) {
    case kBoxContinue:
        ShowWindow(yes, SW_HIDE);
        ShowWindow(no, SW_HIDE);
        SetWindowTextA(cancel, LoadResString(kContinueText));
        first = cancel;
        break;
    case kBoxContinueCancel:
        // Yes and No are reused under other labels, so this box still answers kYes or kNo.
        SetWindowTextA(yes, LoadResString(kContinueText));
        SetWindowTextA(no, LoadResString(kCancelText));
        ShowWindow(cancel, SW_HIDE);
        break;
    case kBoxYesNo: ShowWindow(cancel, SW_HIDE); break;
    default: break;
    }
    // This message makes the button the default one as well as giving it the focus, which SetFocus
    // alone would not do.
    if (first) SendMessageA(handle, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

void MessageDialog::Layout() {
    if (!handle) return;
    const int frameW = GetSystemMetrics(SM_CXDLGFRAME), frameH = GetSystemMetrics(SM_CYDLGFRAME);
    const int iconW = GetSystemMetrics(SM_CXICON), iconH = GetSystemMetrics(SM_CYICON);
    const int captionH = GetSystemMetrics(SM_CYCAPTION);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    HWND yes = GetDlgItem(handle, kYes);
    const RECT yesRect = yes ? ChildRect(yes) : RECT{0, 0, 0, 0};
    const int buttonH = yesRect.bottom - yesRect.top;

    // 1. The margin and the room for the text.
    const int margin = 2 * (iconW + 3 * frameW);
    // With an icon 32 wide and a frame of 3, the margin is 2 * (32 + 9) = 82, so a screen of 1920
    // leaves 1838 for the text.
    const int maxW = std::max(1, screenW - margin);
    const int maxH = std::max(1, screenH - 8 * frameH - buttonH - captionH);

    // 2. The text measured as the label wraps it.
    RECT text{0, 0, maxW, 0};
    {
        WindowDC dc(handle, StyleFontOf(&label));
        // Only measures: the rectangle shrinks to the longest line and grows to the height needed.
        // Font and wrapping have to match the label's own, or the text would be cut off;
        // DT_NOPREFIX counts an ampersand as a character.
        DrawTextA(dc.dc, message ? message : "", -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    int textW = text.right - text.left;
    const int textH = std::min(static_cast<int>(text.bottom - text.top), maxH);
    const int extra = ExtraHeight(maxH);
    // A single line still gets the height of the icon. With content 60 high, an icon of 32 and a
    // frame of 3, the icon starts at 3 + 14 = 17.
    const int contentH = std::max(textH + extra, iconH);
    iconY = frameH + (contentH - iconH) / 2;

    // 3. At least as wide as the buttons.
    RECT group{0, 0, 0, 0};
    bool any = false;
    // Bounds the shown buttons only; a hidden one must not widen the box or pull the group off
    // centre.
    for (int id : Shown(boxStyle)) {
        HWND b = GetDlgItem(handle, id);
        if (!b) continue;
        const RECT r = ChildRect(b);
        if (!any) {
            group = r;
            any = true;
        } else {
            UnionRect(&group, &group, &r);
        }
    }
    const int groupW = group.right - group.left;
    // Buttons spanning 240, with a frame of 3 and an icon of 32, need a text width of at least 240
    // + 6 - 32 = 214, so a text of 100 is widened to that.
    textW = std::max(textW, groupW + 2 * frameW - iconW);

    // 4. The box, grown downward no further than the screen.
    const int boxW = textW + margin;
    const int boxH = 8 * frameH + buttonH + contentH + captionH;
    // The new size has to be in force before step 6 reads the client area.
    SetWindowPos(handle, nullptr, 0, 0, boxW, boxH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // 5. The label and the frame around it.
    if (label.handle)
        MoveWindow(label.handle, iconW * 3 / 2 + 2 * frameW, 2 * frameH + (contentH - extra - textH) / 2, textW,
                   textH, TRUE);
    if (HWND frame = GetDlgItem(handle, kFrameId))
        MoveWindow(frame, iconW + frameW, frameH, textW + 2 * frameW + iconW, contentH + 2 * frameH, TRUE);

    // 6. The buttons as a group, centred, one frame height above the bottom.
    RECT client;
    GetClientRect(handle, &client);
    // One shift for the whole group keeps the gaps between the buttons. In a client area 290 wide,
    // a group of 240 starting at 20 moves by 25 - 20 = 5.
    const int dx = (client.right - groupW) / 2 - group.left;
    const int top = client.bottom - frameH - buttonH;
    for (int id : Shown(boxStyle)) {
        HWND b = GetDlgItem(handle, id);
        if (!b) continue;
        const RECT r = ChildRect(b);
        MoveWindow(b, r.left + dx, top + (r.top - group.top), r.right - r.left, r.bottom - r.top, TRUE);
    }
}

void MessageDialog::Paint(HDC dc, const RECT&) {
    // An icon set on the box takes precedence over the one its style chooses.
    HICON icon_ = boxIcon ? boxIcon : LoadIconA(nullptr, IconOf(boxStyle));
    if (icon_) DrawIcon(dc, 0, iconY, icon_);
}

int MessageDialog::OnCommand(int id) {
    if (id != IDOK && id != IDCANCEL && id != kYes && id != kNo) return 0;
    const int buttons = Buttons(boxStyle);
    // Stored before the window goes, because Run reads it once Execute has returned.
    result = id;
    // Enter can arrive as IDOK, though no button has that id; in a box with a choice it counts as
    // Yes.
    if (id == IDOK && (buttons == kBoxContinueCancel || buttons == kBoxYesNoCancel || buttons == kBoxYesNo))
        result = kYes;
    // Esc arrives as IDCANCEL even where the Cancel button is hidden, and then means No.
    if (id == IDCANCEL && (buttons == kBoxContinueCancel || buttons == kBoxYesNo)) result = kNo;
    DestroyWindow();
    return 1;
}

// Returns 1 for Yes and 0 for No, and throws ErrCancel on Cancel. The arguments after withCancel
// fill the placeholders of string id.
int AskMessage(int id, int withCancel, ...) {
    char text[kTextMax];
    va_list args;
    va_start(args, withCancel);
    FormatResStringV(id, text, sizeof text, args);
    va_end(args);
    char caption[kCaptionMax] = "";
    // The caption is the string after the text: question 4000 looks for its caption in 4001. If
    // that is absent or empty, the product name is used.
    if (!LoadOptionalResStringTo(id + 1, caption, sizeof caption) || !*caption)
        LoadResStringTo(kProductName, caption, sizeof caption);
    const int answer = MessageDialog::Run(text, caption, withCancel ? kBoxQuestion | kBoxYesNoCancel
                                                                    : kBoxQuestion | kBoxYesNo);
    // Reached only when withCancel is set, since a plain Yes/No box turns closing and Esc into No.
    if (answer == IDCANCEL) throw ErrCancel();
    return answer == kYes ? 1 : 0;
}

// --- 3-D frame statics ---

void Subclass3DFrames(HWND dialog) {
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // A static already hooked is skipped. Hooking it twice would store Frame3DProc as its own
        // predecessor, and the forwarded calls would never end.
        if (!IsStaticClass(child) || GetPropA(child, kFrameProperty)) continue;
        const DWORD kind = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)) & SS_TYPEMASK;
        if (kind != 4 && kind != 6 && kind != 7 && kind != 9) continue;
        const LONG_PTR previous = GetWindowLongPtrA(child, GWLP_WNDPROC);
        // Stored before the procedure is switched, because Frame3DProc looks it up from its first
        // message on.
        SetPropA(child, kFrameProperty, reinterpret_cast<HANDLE>(previous));
        SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Frame3DProc));
    }
}

LRESULT Frame3DProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kFrameProperty));
    if (!previous) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        {
            // The inner scope ends the holder before EndPaint takes the DC back.
            DCHolder holder(dc);
            holder.SelectDefaults();
            // The numbers decide, whatever the kinds are called: 4 and 7
            // sunken, 6 and 9 raised.
            const DWORD kind = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & SS_TYPEMASK;
            RECT r;
            GetClientRect(hwnd, &r);
            DrawFrame3D(dc, &r, 1, kind == 4 || kind == 7 ? Sunken::Yes : Sunken::No, Fill::No);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        // The predecessor was read on entry, so the property can go now. With the old procedure
        // back in place, the messages still to come after this one reach it directly.
        RemovePropA(hwnd, kFrameProperty);
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    default: return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    }
}
