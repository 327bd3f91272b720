// MessageBoxA's box: a dialog made from a template built here, laid out in
// pixels from the text's size when it starts, and run modally.
#include <algorithm>
#include <vector>

#include "controls/Controls.h"
#include "controls/Dialog.h"
#include "controls/Draw.h"
#include "platform/dlgtemplate.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/resources.h"

namespace platform::ctl {

namespace {

constexpr WORD kIconId = 20;
// Goes into the template and comes back through GetDlgItem in Layout, so it must differ from
// kIconId and from the button ids.
constexpr WORD kTextId = 0xFFFF;

struct BoxButton {
    int id;
    const char* label;
};

// The order here is the order on screen from left to right, and also the index that the MB_DEFMASK
// bits select. The list is never empty, which BoxProc relies on when it takes size() - 1; an
// unlisted type gets a lone OK.
std::vector<BoxButton> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    }
    return {{IDOK, "OK"}};
}

// What Esc and the close box answer: Cancel, or the box's only way out.
int CancelAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return 0;  // no way out but a button
    }
    return IDOK;
}

// Null means the box has no icon, and Layout then gives its space to the text. A nonzero icon
// value without a case of its own gets the exclamation icon.
const char* IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case 0: return nullptr;
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    }
    return IDI_EXCLAMATION;
}

// Borrows text and caption without copying them. The dialog keeps a raw pointer to this struct in
// DWLP_USER, so struct and strings must stay alive as long as the box can receive messages.
struct Box {
    const char* text;
    const char* caption;
    UINT type;
    std::vector<BoxButton> buttons;
};

// Sizes and places everything once the box exists: margins and buttons in
// dialog units, the text as wide as it needs up to half the screen.
void Layout(HWND box, const Box& b) {
    // MapDialogRect converts in place, scaling x by a quarter and y by an eighth of the dialog's
    // base units. With units of 8 by 16, the margin 7 becomes 14 pixels, and a button of 50 by 14
    // becomes 100 by 28.
    RECT unit{0, 0, 7, 14};  // margin, button height
    MapDialogRect(box, &unit);
    RECT buttonSize{0, 0, 50, 14};
    MapDialogRect(box, &buttonSize);
    int margin = unit.right, gap = margin / 2;
    int buttonW = buttonSize.right, buttonH = buttonSize.bottom;
    HICON icon = IconOf(b.type) ? LoadIconA(nullptr, IconOf(b.type)) : nullptr;
    int iconW = icon ? GetSystemMetrics(SM_CXICON) : 0, iconH = icon ? GetSystemMetrics(SM_CYICON) : 0;

    HWND label = GetDlgItem(box, kTextId);
    HDC dc = GetDC(box);
    // Measured with the label's own font, and with DT_NOPREFIX to match its SS_NOPREFIX style: an
    // ampersand in the message is plain text and takes up width.
    SIZE text = MeasureLabel(dc, FontOf(label), b.text, GetSystemMetrics(SM_CXSCREEN) / 2,
                             DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ReleaseDC(box, dc);

    int n = static_cast<int>(b.buttons.size());
    // Three 100-pixel buttons with gaps of 7 need 314. Beside a 32-pixel icon and a margin of 14,
    // text 200 wide needs only 246, so the buttons decide and the client width is 314 + 28 = 342.
    int buttonsW = n * buttonW + (n - 1) * gap;
    int contentW = (icon ? iconW + margin : 0) + text.cx;
    int clientW = std::max(contentW, buttonsW) + 2 * margin;
    int contentH = std::max<int>(iconH, text.cy);
    int clientH = margin + contentH + margin + buttonH + margin;

    RECT frame{0, 0, clientW, clientH};
    // Grows the client rectangle by caption and borders. Left and top can turn negative, hence the
    // subtractions for width and height.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(box, GWL_EXSTYLE)));
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(box, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                 width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    HWND iconWindow = GetDlgItem(box, kIconId);
    if (icon) {
        SendMessageA(iconWindow, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        MoveWindow(iconWindow, margin, margin + (contentH - iconH) / 2, iconW, iconH, FALSE);
    } else {
        ShowWindow(iconWindow, SW_HIDE);
    }
    int textX = margin + (icon ? iconW + margin : 0);
    // The shorter of icon and text is centred against the taller: 16-pixel text beside a 32-pixel
    // icon starts 8 pixels below the margin.
    MoveWindow(label, textX, margin + (contentH - text.cy) / 2, text.cx, text.cy, FALSE);
    SetWindowTextA(label, b.text);
    int x = (clientW - buttonsW) / 2, y = clientH - margin - buttonH;
    for (const BoxButton& button : b.buttons) {
        MoveWindow(GetDlgItem(box, button.id), x, y, buttonW, buttonH, FALSE);
        x += buttonW + gap;
    }
    SetWindowTextA(box, b.caption);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        const Box& b = *reinterpret_cast<const Box*>(lParam);
        // Only WM_INITDIALOG carries the Box pointer, so it is stored for the WM_COMMAND messages
        // that follow.
        SetWindowLongPtrA(box, DWLP_USER, lParam);
        Layout(box, b);
        // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the end is cut to the last
        // button: MB_DEFBUTTON4 gives 3, which becomes 1 in a Yes/No box.
        size_t which = std::min<size_t>((b.type & MB_DEFMASK) >> 8, b.buttons.size() - 1);
        HWND button = GetDlgItem(box, b.buttons[which].id);
        SendMessageA(box, DM_SETDEFID, static_cast<WPARAM>(b.buttons[which].id), 0);
        SendMessageA(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        // FALSE keeps the dialog manager from moving the focus off the button chosen above.
        return FALSE;
    }
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const Box& b = *reinterpret_cast<const Box*>(GetWindowLongPtrA(box, DWLP_USER));
        int id = LOWORD(wParam);
        // Esc and the close box arrive as IDCANCEL even when there is no such button. A Yes/No box
        // turns that into IDNO; Abort/Retry/Ignore turns it into 0, which matches no button below,
        // so the box stays open.
        if (id == IDCANCEL && !GetDlgItem(box, IDCANCEL)) id = CancelAnswer(b.type);
        bool known = std::any_of(b.buttons.begin(), b.buttons.end(), [id](const BoxButton& x) { return x.id == id; });
        if (known) EndDialog(box, id);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int RunMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Box box{text ? text : "", caption ? caption : "Error", type, ButtonsOf(type)};
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Provisional size; Layout replaces it, and places every item, before the box is shown.
    t.cx = 100;
    t.cy = 50;
    auto item = [](DWORD style, WORD id, WORD cls) {
        DialogItemTemplate i;
        i.style = WS_CHILD | WS_VISIBLE | style;
        i.id = id;
        i.windowClass.isOrdinal = true;
        i.windowClass.ordinal = cls;
        return i;
    };
    // 0x82 and 0x80 are the predefined class ordinals for static and button controls.
    t.items.push_back(item(SS_ICON, kIconId, 0x82));
    t.items.push_back(item(SS_LEFT | SS_NOPREFIX, kTextId, 0x82));
    bool first = true;
    for (const BoxButton& b : box.buttons) {
        // Only the first button opens a group, so the arrow keys move among all of them.
        DialogItemTemplate i = item(WS_TABSTOP | (first ? DWORD{WS_GROUP} : 0), static_cast<WORD>(b.id), 0x80);
        // Widens byte by byte, which is right only while the labels are ASCII.
        for (const char* p = b.label; *p; ++p) i.title.text += static_cast<char16_t>(*p);
        t.items.push_back(i);
        first = false;
    }
    std::vector<BYTE> bytes = WriteDialogTemplate(t);

    // A task-modal box without an owner holds every window of the program.
    std::vector<HWND> held;
    if (!owner && (type & MB_TASKMODAL)) {
        EnumWindows(
            [](HWND hwnd, LPARAM list) {
                // Windows that are already disabled are left out, so the loop at the end doesn't
                // enable something that was disabled before the call. The list is taken before the
                // dialog exists, which keeps the box itself off it.
                if (IsWindowEnabled(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&held));
        for (HWND hwnd : held) EnableWindow(hwnd, FALSE);
    }
    // The owner may be a child control; its top-level window is the one passed on as the dialog's
    // owner.
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    HWND dialog = CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), root,
                                             BoxProc, reinterpret_cast<LPARAM>(&box));
    // Abort/Retry/Ignore has no cancel answer, so IDABORT stands in for the 0, which is the result
    // when the dialog can't be created.
    int fallback = CancelAnswer(type) ? CancelAnswer(type) : IDABORT;
    int result = dialog ? static_cast<int>(RunModalLoop(dialog, root, fallback)) : 0;
    // Runs after a failed creation too, or the held windows would stay disabled. Some may have
    // been destroyed while the box was up, hence the IsWindow test.
    for (HWND hwnd : held)
        if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
    return result;
}

}  // namespace platform::ctl
