// Keyboard navigation in dialogs: IsDialogMessageA, the tab and group
// orders, mnemonics and the default push button.
#include <algorithm>

#include "controls/Controls.h"
#include "controls/Dialog.h"
#include "platform/input.h"

namespace platform::ctl {

namespace {

bool IsPage(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD);
}

void Collect(HWND parent, std::vector<HWND>& out) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsPage(c))
            Collect(c, out);
        else
            out.push_back(c);
    }
}

// Visible and enabled, and so are the pages holding it up to the dialog;
// the dialog itself may still be hidden (WM_INITDIALOG).
bool Reachable(HWND dialog, HWND control) {
    for (HWND h = control; h && h != dialog; h = GetParent(h))
        if (!(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) || !IsWindowEnabled(h)) return false;
    return true;
}

bool HasStyle(HWND hwnd, DWORD bits) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & bits; }

// The control of the dialog that holds a window (the focus may be a child
// of a control, such as a combo box's edit).
HWND ControlOf(HWND dialog, HWND hwnd) {
    while (hwnd && hwnd != dialog) {
        HWND parent = GetParent(hwnd);
        if (parent == dialog || (parent && IsPage(parent) && IsChild(dialog, parent))) return hwnd;
        hwnd = parent;
    }
    return nullptr;
}

HWND FindById(HWND dialog, int id) {
    if (HWND direct = GetDlgItem(dialog, id)) return direct;
    for (HWND c : DialogControls(dialog))
        if (GetDlgCtrlID(c) == id) return c;
    return nullptr;
}

void Command(HWND target, int id, HWND control) {
    SendMessageA(target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// The default id of a dialog of ours (DM_GETDEFID); 0 when it has none. A
// window that is no dialog is not sent the dialog message.
int DefaultId(HWND root) {
    if (!DialogOf(root)) return 0;
    LRESULT def = SendMessageA(root, DM_GETDEFID, 0, 0);
    return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
}

// Whose default button counts: the navigation root when it is a dialog;
// under a window that is none (a page placed in a plain window), the
// outermost dialog between `from` and that root.
HWND DefaultHolder(HWND root, HWND from) {
    if (DialogOf(root)) return root;
    HWND holder = root;
    for (HWND h = from; h && h != root; h = GetParent(h))
        if (DialogOf(h)) holder = h;
    return holder;
}

// Enter: the focused push button, else the default id, else IDOK.
void PressEnter(HWND root) {
    HWND focus = ControlOf(root, GetFocus());
    if (focus && IsPushButton(focus)) {
        if (IsWindowEnabled(focus)) Command(GetParent(focus), GetDlgCtrlID(focus), focus);
        return;
    }
    HWND holder = DefaultHolder(root, focus ? GetParent(focus) : nullptr);
    int id = DefaultId(holder);
    if (!id) id = IDOK;
    HWND button = FindById(holder, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    Command(holder, id, button);
}

void PressEscape(HWND root) {
    HWND cancel = FindById(root, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return;
    }
    Command(root, IDCANCEL, cancel);
}

void MoveInGroup(HWND root, HWND focus, bool previous) {
    HWND next = GetNextDlgGroupItem(root, focus, previous);
    if (!next || next == focus) return;
    SetDialogFocus(next);
    // An automatic radio button is checked as the focus reaches it.
    LRESULT code = SendMessageA(next, WM_GETDLGCODE, 0, 0);
    if ((code & DLGC_RADIOBUTTON) && (GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessageA(next, BM_CLICK, 0, 0);
}

bool OnKeyDown(HWND root, MSG* msg) {
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTMESSAGE) return false;
    HWND focus = ControlOf(root, GetFocus());
    switch (msg->wParam) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB) return false;
        HWND next = GetNextDlgTabItem(root, focus, GetKeyState(VK_SHIFT) < 0);
        if (next) SetDialogFocus(next);
        return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS) return false;
        if (focus) MoveInGroup(root, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        return true;
    case VK_RETURN: PressEnter(root); return true;
    case VK_ESCAPE: PressEscape(root); return true;
    }
    return false;
}

// The next control after the focus (wrapping) whose label marks ch; only
// buttons and labels have labels.
HWND FindMnemonic(HWND root, HWND focus, unsigned char ch) {
    std::vector<HWND> controls = DialogControls(root);
    auto at = std::find(controls.begin(), controls.end(), focus);
    size_t start = at == controls.end() ? 0 : static_cast<size_t>(at - controls.begin()) + 1;
    for (size_t i = 0; i < controls.size(); ++i) {
        HWND c = controls[(start + i) % controls.size()];
        if (!Reachable(root, c)) continue;
        LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
        if (!(code & (DLGC_BUTTON | DLGC_STATIC))) continue;
        if ((code & DLGC_STATIC) && !(code & DLGC_BUTTON) && HasStyle(c, SS_NOPREFIX)) continue;
        if (MnemonicOf(WindowText(c)) == ch) return c;
    }
    return nullptr;
}

bool OnMnemonic(HWND root, MSG* msg) {
    if (msg->message == WM_CHAR) {
        LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) return false;
    }
    auto ch = static_cast<unsigned char>(msg->wParam);
    if (ch <= ' ') return false;
    HWND target = FindMnemonic(root, ControlOf(root, GetFocus()), Upper1251(ch));
    if (!target) return false;
    LRESULT code = SendMessageA(target, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_STATIC) {
        // A label hands the focus to the control after it.
        if (HWND next = GetNextDlgTabItem(root, target, FALSE)) SetDialogFocus(next);
        return true;
    }
    if (!IsPushButton(target)) SetDialogFocus(target);
    SendMessageA(target, BM_CLICK, 0, 0);
    return true;
}

}  // namespace

HWND NavigationRoot(HWND dialog) {
    HWND root = dialog;
    while (root && IsPage(root)) {
        HWND parent = GetParent(root);
        if (!parent) break;
        root = parent;
    }
    return root;
}

std::vector<HWND> DialogControls(HWND dialog) {
    std::vector<HWND> out;
    Collect(dialog, out);
    return out;
}

void UpdateDefaultButton(HWND dialog, HWND focus) {
    HWND root = NavigationRoot(dialog);
    HWND holder = DefaultHolder(root, dialog);
    int id = DefaultId(holder);
    HWND defButton = id ? FindById(holder, id) : nullptr;
    bool focusIsPush = focus && IsPushButton(focus);
    for (HWND c : DialogControls(root)) {
        if (!IsPushButton(c)) continue;
        bool wanted = focusIsPush ? c == focus : c == defButton;
        DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        DWORD kind = wanted ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((style & BS_TYPEMASK) != kind) SendMessageA(c, BM_SETSTYLE, (style & 0xFFF0) | kind, TRUE);
    }
}

void SetDialogFocus(HWND control) {
    if (!control) return;
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    if (HWND parent = GetParent(control)) UpdateDefaultButton(parent, control);
}

}  // namespace platform::ctl

using namespace platform::ctl;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls = DialogControls(dialog);
    int n = static_cast<int>(controls.size());
    if (n == 0) return nullptr;
    // A window inside a control (a combo box's edit) moves on from its control.
    HWND from = control;
    if (std::find(controls.begin(), controls.end(), from) == controls.end())
        if (HWND holder = ControlOf(dialog, control)) from = holder;
    auto at = std::find(controls.begin(), controls.end(), from);
    int start = at == controls.end() ? (previous ? n : -1) : static_cast<int>(at - controls.begin());
    int step = previous ? -1 : 1;
    for (int i = 1; i <= n; ++i) {
        HWND c = controls[static_cast<size_t>(((start + step * i) % n + n) % n)];
        if (HasStyle(c, WS_TABSTOP) && Reachable(dialog, c)) return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls = DialogControls(dialog);
    auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end()) return GetNextDlgTabItem(dialog, nullptr, FALSE);
    int i = static_cast<int>(at - controls.begin());
    int first = i;
    while (first > 0 && !HasStyle(controls[static_cast<size_t>(first)], WS_GROUP)) --first;
    int end = i + 1;
    while (end < static_cast<int>(controls.size()) && !HasStyle(controls[static_cast<size_t>(end)], WS_GROUP)) ++end;
    int size = end - first, step = previous ? -1 : 1;
    for (int k = 1; k < size; ++k) {
        HWND c = controls[static_cast<size_t>(first + (((i - first) + step * k) % size + size) % size)];
        if (Reachable(dialog, c)) return c;
    }
    return control;
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
    if (!msg || !dialog || !IsWindow(dialog) || !msg->hwnd) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    HWND root = NavigationRoot(dialog);
    switch (msg->message) {
    case WM_KEYDOWN:
        if (OnKeyDown(root, msg)) return TRUE;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (OnMnemonic(root, msg)) return TRUE;
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}
