// The COMBOBOX class (combobox.h): a field, a button and a LISTBOX (Lists.h).
//
// The combo box keeps the current item itself; its list shows it, except
// while the dropped list follows the mouse. Dropping:
//   closed   --Drop (button, F4, Alt+Down, Down in extended mode,
//              CB_SHOWDROPDOWN)-->  dropped: CBN_DROPDOWN, list shown, list
//              takes the mouse
//   dropped  --Close(ok) (item clicked, Enter, Alt+Up, F4, the button)
//            --Close(cancel) (Esc, a press outside, focus or capture lost)
//              -->  closed: CBN_SELENDOK / CBN_SELENDCANCEL, CBN_CLOSEUP
#include <algorithm>
#include <string>

#include "controls/Controls.h"
#include "controls/Draw.h"
#include "controls/Lists.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace platform::ctl {

namespace {

// Combines a field, a drop button and a list box into one control. ComboBoxProc takes the window's
// messages and passes the CB_ range to ComboMessage, which forwards item work to the list; keys
// typed in the edit reach the same OnKey through EditProc. Choosing an item goes through Commit,
// which brings the list, sel and the field into step. Drop and Close show and hide the list, and
// both reset its selection from sel, so following the mouse changes nothing until an item is
// chosen. OnCreate must have made the list before items can be used.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr int kBorder = 2;  // the sunken edge around the field

// The list's own selection may differ from sel while it is dropped, and sel is the one that
// counts. It is an index, so inserting or deleting items has to adjust it.
struct ComboState : ControlState {
    HWND edit = nullptr;
    // A child window for CBS_SIMPLE, otherwise a popup; null again after WM_DESTROY.
    HWND list = nullptr;
    WNDPROC editProc = nullptr;  // the edit's own procedure under ours
    int sel = -1;                // the current item
    bool dropped = false;
    bool extendedUi = false;
    bool focused = false;
    // Set around the combo box's own writes, because the edit reports them just like typing.
    bool settingText = false;    // the combo box writes the field: no CBN_EDIT...
    // Includes the edge and one pixel of room above and below: a text height of 16 gives 16 + 4 +
    // 2 = 22.
    int fieldHeight = 20;        // the window's height (CBS_SIMPLE: the field's part)
    int droppedHeight = 100;     // the dropped list's height
    bool listScrollBar = false;  // WS_VSCROLL was asked: the list's
};

ComboState* ComboOf(HWND hwnd) { return StateAs<ComboState>(hwnd); }
DWORD ComboStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
// The low two style bits hold the kind: 1 simple, 2 drop-down, 3 drop-down list.
DWORD ComboKind(HWND hwnd) { return ComboStyle(hwnd) & 3; }
bool OwnerDraw(HWND hwnd) { return ComboStyle(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
// An owner-drawn list without CBS_HASSTRINGS stores just a data value for each item, so there is
// no text to ask for.
bool HasStrings(HWND hwnd) { return !OwnerDraw(hwnd) || (ComboStyle(hwnd) & CBS_HASSTRINGS); }
LRESULT ToList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(ComboOf(hwnd)->list, msg, wParam, lParam);
}
int Count(HWND hwnd) { return static_cast<int>(ToList(hwnd, LB_GETCOUNT, 0, 0)); }

std::string ItemText(HWND hwnd, int index) {
    LRESULT n = ToList(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // A bad index makes the list answer a negative length, which ends here as an empty text.
    if (n < 0 || !HasStrings(hwnd)) return {};
    // One character more than the text, for the zero that LB_GETTEXT writes; resize drops it
    // again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    ToList(hwnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

RECT ButtonRect(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    int w = GetSystemMetrics(SM_CXVSCROLL);
    // Uses fieldHeight rather than the client's height, as a simple combo box has its list below.
    // With width 120, a button of 17 and height 22 the button spans 101 to 118 and 2 to 20.
    return RECT{client.right - kBorder - w, kBorder, client.right - kBorder, ComboOf(hwnd)->fieldHeight - kBorder};
}

// The field inside the edge, less the button.
RECT FieldRect(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    RECT r{kBorder, kBorder, client.right - kBorder, ComboOf(hwnd)->fieldHeight - kBorder};
    // A simple combo box has no button, so its field takes the full width.
    if (ComboKind(hwnd) != CBS_SIMPLE) r.right = ButtonRect(hwnd).left;
    return r;
}

void Layout(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    if (s->edit) {
        RECT f = FieldRect(hwnd);
        // Leaves one pixel free at the left of the edit.
        MoveWindow(s->edit, f.left + 1, f.top, f.right - f.left - 1, f.bottom - f.top, TRUE);
    }
    // Only the list of a simple combo box is placed here; a popup list gets its place in Drop. A
    // window lower than the field gives the list height 0.
    if (ComboKind(hwnd) == CBS_SIMPLE && s->list)
        MoveWindow(s->list, 0, s->fieldHeight, client.right, std::max<int>(0, client.bottom - s->fieldHeight), TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Notify(HWND hwnd, WORD code) { NotifyParent(hwnd, code); }

void SetFieldText(HWND hwnd, const std::string& text) {
    ComboState* s = ComboOf(hwnd);
    // Without an edit the text is drawn by PaintField, so there is nothing to write.
    if (!s->edit) return;
    s->settingText = true;
    SetWindowTextA(s->edit, text.c_str());
    // Selects the whole text, so that typing replaces it.
    SendMessageA(s->edit, EM_SETSEL, 0, -1);
    s->settingText = false;
}

// Makes an item current; the user's changes report CBN_SELCHANGE.
void Commit(HWND hwnd, int index, bool byUser) {
    ComboState* s = ComboOf(hwnd);
    // -1 is allowed and clears the choice; anything else outside the list is ignored.
    if (index < -1 || index >= Count(hwnd)) return;
    // Done even if the item stays the same, as the list's selection may have moved away with the
    // mouse.
    ToList(hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    bool changed = index != s->sel;
    // Stored before the notification, so that a parent asking CB_GETCURSEL in its handler gets the
    // new item.
    s->sel = index;
    // The user choosing the item again puts its text back into the field.
    if (changed || byUser) SetFieldText(hwnd, index >= 0 ? ItemText(hwnd, index) : std::string());
    // Choosing the current item again refreshes the field but reports no CBN_SELCHANGE.
    if (!changed) return;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (byUser) Notify(hwnd, CBN_SELCHANGE);
}

RECT DroppedRect(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    RECT w;
    GetWindowRect(hwnd, &w);
    int items = 0;
    // Stops as soon as the sum reaches the allowed height, so a long list isn't walked to its end.
    for (int k = 0, n = Count(hwnd); k < n && items < s->droppedHeight; ++k)
        items += static_cast<int>(ToList(hwnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(k), 0));
    int itemHeight = static_cast<int>(ToList(hwnd, LB_GETITEMHEIGHT, 0, 0));
    // The 2 is the list's border. Three items of 16 give 50; with twenty and a dropped height of
    // 100 the sum stops at 112, and 114 is cut to 100. There is room for one item even if the
    // dropped height is smaller.
    int height = std::clamp(items + 2, itemHeight + 2, std::max(s->droppedHeight, itemHeight + 2));
    RECT r{w.left, w.bottom, w.right, w.bottom + height};
    // Opens upwards if the list would pass the bottom of the screen, but only where it fits above
    // the field.
    if (r.bottom > GetSystemMetrics(SM_CYSCREEN) && w.top - height >= 0)
        r = RECT{w.left, w.top - height, w.right, w.top};
    return r;
}

void Drop(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    if (s->dropped || ComboKind(hwnd) == CBS_SIMPLE || !IsWindowEnabled(hwnd)) return;
    Notify(hwnd, CBN_DROPDOWN);  // the parent may fill the list now
    // The handler of CBN_DROPDOWN may have destroyed the combo box or dropped the list itself.
    if (!IsWindow(hwnd) || s->dropped) return;
    // Measured after the notification, so items just added by the parent count.
    RECT r = DroppedRect(hwnd);
    ToList(hwnd, LB_SETCURSEL, static_cast<WPARAM>(s->sel), 0);
    s->dropped = true;
    // Shown without activation: the keyboard stays with the combo box while the list gets the
    // mouse by capture.
    SetWindowPos(s->list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Done after the resize, as the number of rows that fit depends on the list's height.
    if (s->sel >= 0) ToList(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(s->sel), 0);
    SetCapture(s->list);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Close(HWND hwnd, bool ok) {
    ComboState* s = ComboOf(hwnd);
    // A closed list sends no notifications, so callers such as the focus handlers need not check
    // first.
    if (!s->dropped) return;
    s->dropped = false;  // first: hiding the list takes its capture, which must not close it again
    if (GetCapture() == s->list) ReleaseCapture();
    SetWindowPos(s->list, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    // Discards the item the list marked while following the mouse.
    ToList(hwnd, LB_SETCURSEL, static_cast<WPARAM>(s->sel), 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Tells whether the choice was accepted; CBN_CLOSEUP follows in both cases.
    Notify(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(hwnd, CBN_CLOSEUP);
}

void Toggle(HWND hwnd) {
    if (ComboOf(hwnd)->dropped)
        Close(hwnd, true);
    else
        Drop(hwnd);
}

// Moves the current item by the user's key.
void Move(HWND hwnd, int to) {
    int n = Count(hwnd);
    // With no items the clamp below would have an upper bound of -1, under its lower one.
    if (n == 0) return;
    // Steps past an end stay on the last item there: with 5 items, 7 becomes 4.
    Commit(hwnd, std::clamp(to, 0, n - 1), true);
    if (ComboOf(hwnd)->dropped) ToList(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(ComboOf(hwnd)->sel), 0);
}

// Keys of the combo box, from itself or its edit field; true when taken.
bool OnKey(HWND hwnd, WPARAM vk, bool alt) {
    ComboState* s = ComboOf(hwnd);
    // With a closed list and an edit field, Home, End and the page keys belong to the text.
    bool listKeys = ComboKind(hwnd) == CBS_DROPDOWNLIST || s->dropped;
    int sel = s->sel;
    // One item less than fits, so that one stays in view: 100 / 16 = 6 gives a page of 5. The
    // inner max keeps an error or zero height from the list out of the division.
    int page = std::max(
        1, static_cast<int>(s->droppedHeight / std::max<LRESULT>(1, ToList(hwnd, LB_GETITEMHEIGHT, 0, 0))) - 1);
    switch (vk) {
    case VK_F4:
        // Alt+F4 has to pass on to the system, where it closes the window.
        if (s->extendedUi || alt) return false;
        Toggle(hwnd);
        return true;
    case VK_DOWN:
        if (alt) {
            Toggle(hwnd);
            return true;
        }
        if (s->extendedUi && !s->dropped && ComboKind(hwnd) != CBS_SIMPLE) {
            Drop(hwnd);
            return true;
        }
        // With nothing chosen sel is -1, so this lands on item 0.
        Move(hwnd, sel + 1);
        return true;
    case VK_UP:
        if (alt) {
            Toggle(hwnd);
            return true;
        }
        Move(hwnd, sel < 0 ? 0 : sel - 1);
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (!listKeys) return false;
        Move(hwnd, sel + (vk == VK_NEXT ? page : -page));
        return true;
    case VK_HOME:
    case VK_END:
        if (!listKeys) return false;
        Move(hwnd, vk == VK_HOME ? 0 : Count(hwnd) - 1);
        return true;
    case VK_RETURN:
    case VK_ESCAPE:
        // With the list closed these keys are not taken, so a dialog can use them for its default
        // and cancel buttons.
        if (!s->dropped) return false;
        Close(hwnd, vk == VK_RETURN);
        return true;
    }
    return false;
}

LRESULT DlgCode(HWND hwnd, const MSG* msg) {
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Asks the dialog for Enter and Esc only while the list is open; otherwise the dialog would
    // close or press its default button instead of the list closing. msg is null when no
    // particular message is asked about.
    if (ComboOf(hwnd)->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
    return code;
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(edit);
    ComboState* s = combo ? ComboOf(combo) : nullptr;
    WNDPROC base = s && s->editProc ? s->editProc : DefWindowProcA;
    // Without the combo box's state there is nothing to add, so the message just passes through.
    if (!s) return CallWindowProcA(base, edit, msg, wParam, lParam);
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A key the combo box takes doesn't reach the edit, so Up and Down don't also move the
        // caret.
        if (OnKey(combo, wParam, msg == WM_SYSKEYDOWN)) return 0;
        break;
    case WM_CHAR:
        if (s->dropped && (wParam == '\r' || wParam == 27)) return 0;
        break;
    case WM_GETDLGCODE:
        // Keeps the edit's own answer and adds nothing but the claim on Enter and Esc.
        return CallWindowProcA(base, edit, msg, wParam, lParam) |
               (DlgCode(combo, reinterpret_cast<const MSG*>(lParam)) & DLGC_WANTMESSAGE);
    }
    return CallWindowProcA(base, edit, msg, wParam, lParam);
}

// ---- Owner drawing and painting ----

int MeasureField(HWND hwnd, int height) {
    HWND parent = GetParent(hwnd);
    if (!OwnerDraw(hwnd) || !parent) return height;
    RECT client;
    GetClientRect(hwnd, &client);
    // The item number 0xFFFFFFFF stands for the field instead of a list item. The height is filled
    // in beforehand, so it holds if the parent doesn't change it.
    MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                          static_cast<UINT>(GetDlgCtrlID(hwnd)),
                          0xFFFFFFFF,
                          static_cast<UINT>(client.right),
                          static_cast<UINT>(height),
                          0};
    SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // A parent answering 0 still gets a field one pixel high.
    return std::max<int>(1, static_cast<int>(mis.itemHeight));
}

void PaintField(HWND hwnd, HDC dc) {
    ComboState* s = ComboOf(hwnd);
    RECT f = FieldRect(hwnd);
    HBRUSH background = ControlColors(hwnd, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &f, background);
    // For the other kinds the edit child covers this area and draws the text.
    if (ComboKind(hwnd) != CBS_DROPDOWNLIST) return;
    RECT inner{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
    // While the list is open the highlight is shown there, not in the field.
    bool hot = s->focused && !s->dropped;
    if (OwnerDraw(hwnd)) {
        UINT state = ODS_COMBOBOXEDIT | (hot ? UINT{ODS_SELECTED | ODS_FOCUS} : 0u) |
                     (IsWindowEnabled(hwnd) ? 0u : UINT{ODS_DISABLED});
        ULONG_PTR data =
            s->sel >= 0 ? static_cast<ULONG_PTR>(ToList(hwnd, LB_GETITEMDATA, static_cast<WPARAM>(s->sel), 0)) : 0;
        // With nothing chosen sel is -1, so the item number becomes 0xFFFFFFFF and the data 0; the
        // parent's drawing code has to expect this.
        DRAWITEMSTRUCT dis{ODT_COMBOBOX,
                           static_cast<UINT>(GetDlgCtrlID(hwnd)),
                           static_cast<UINT>(s->sel),
                           ODA_DRAWENTIRE,
                           state,
                           hwnd,
                           dc,
                           inner,
                           data};
        if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Taken after ControlColors, so it is the colour the parent may have set that is put back.
    COLORREF oldText = GetTextColor(dc);
    if (hot) {
        FillSolid(dc, inner, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!IsWindowEnabled(hwnd)) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    std::string text = s->sel >= 0 ? ItemText(hwnd, s->sel) : std::string();
    RECT t{inner.left + 1, inner.top, inner.right - 1, inner.bottom};
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an ampersand in the item as it is instead of underlining the next letter.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldText);
    if (hot) DrawFocusRect(dc, &inner);
}

void PaintCombo(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    // Limited to the field's height, so the sunken edge doesn't run around a simple combo box's
    // list.
    RECT field{0, 0, client.right, s->fieldHeight};
    PaintField(hwnd, dc);
    DrawEdge3D(dc, field, Edge::Sunken);
    if (ComboKind(hwnd) != CBS_SIMPLE) {
        RECT b = ButtonRect(hwnd);
        FillSolid(dc, b, COLOR_BTNFACE);
        DrawEdge3D(dc, b, s->dropped ? Edge::Sunken : Edge::Raised);
        RECT arrow = b;
        if (s->dropped) OffsetRect(&arrow, 1, 1);
        DrawArrow(dc, arrow, Direction::Down, IsWindowEnabled(hwnd));
    }
    EndPaint(hwnd, &ps);
}

// ---- Creation ----

void OnCreate(HWND hwnd, const CREATESTRUCTA* cs) {
    ComboState* s = ComboOf(hwnd);
    DWORD style = static_cast<DWORD>(cs->style);
    FontMetrics m;
    MeasureFont(FontOf(hwnd), &m);
    // Set before the children are made, since their sizes and the WM_WINDOWPOSCHANGING handler use
    // it.
    s->fieldHeight = MeasureField(hwnd, m.height) + 2 * kBorder + 2;
    // The list takes its behaviour from the combo box's matching styles. LBS_COMBOBOX, with hwnd
    // as creation parameter below, makes it report here.
    DWORD listStyle = LBS_COMBOBOX | LBS_NOTIFY | WS_BORDER | (s->listScrollBar ? WS_VSCROLL : 0u) |
                      ((style & CBS_SORT) ? LBS_SORT : 0u) | ((style & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0u) |
                      ((style & CBS_OWNERDRAWVARIABLE) ? LBS_OWNERDRAWVARIABLE : 0u) |
                      ((style & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0u) |
                      ((style & CBS_NOINTEGRALHEIGHT) ? LBS_NOINTEGRALHEIGHT : 0u) |
                      ((style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0u);
    DWORD kind = style & 3;
    if (kind != CBS_DROPDOWNLIST) {
        // The edit field comes first, so that it is the combo box's first child.
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_LEFT | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0u);
        // Created without a size; Layout at the end gives it one.
        s->edit = CreateWindowExA(0, WC_EDITA, "", editStyle, 0, 0, 0, 0, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), cs->hInstance, nullptr);
        if (s->edit)
            s->editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(s->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    }
    if (kind == CBS_SIMPLE) {
        s->list = CreateWindowExA(0, WC_LISTBOXA, "", listStyle | WS_CHILD | WS_VISIBLE, 0, s->fieldHeight, cs->cx,
                                  std::max(0, cs->cy - s->fieldHeight), hwnd,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), cs->hInstance, hwnd);
    } else {
        // A popup, so it can reach beyond the parent's client area. Its height of 100 is
        // provisional, as Drop sizes it each time.
        s->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_LISTBOXA, "", listStyle | WS_POPUP, 0, 0, cs->cx,
                                  100, hwnd, nullptr, cs->hInstance, hwnd);
        // The window keeps the field's height; the rest is the dropped list's.
        SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, cs->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout(hwnd);
}

void OnSetFont(HWND hwnd, WPARAM font, LPARAM redraw) {
    ComboState* s = ComboOf(hwnd);
    if (s->edit) SendMessageA(s->edit, WM_SETFONT, font, redraw);
    if (s->list) SendMessageA(s->list, WM_SETFONT, font, redraw);
    // An owner-drawn field keeps the height its parent gave it, whatever the font.
    if (!OwnerDraw(hwnd)) {
        FontMetrics m;
        MeasureFont(reinterpret_cast<HFONT>(font), &m);
        s->fieldHeight = m.height + 2 * kBorder + 2;
        if (ComboKind(hwnd) != CBS_SIMPLE) {
            RECT w;
            GetWindowRect(hwnd, &w);
            // The height passed equals fieldHeight, so WM_WINDOWPOSCHANGING leaves the dropped
            // list's height alone.
            SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, s->fieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    Layout(hwnd);
}

// ---- Messages ----

void OnCommand(HWND hwnd, WORD code, HWND from) {
    ComboState* s = ComboOf(hwnd);
    // The null check matters because list and edit can be null themselves, and a command without a
    // control would then match them.
    if (from && from == s->list) {
        switch (code) {
        case LBN_SELCHANGE:
            // The dropped list follows the mouse without changing the item.
            if (ComboKind(hwnd) == CBS_SIMPLE) Commit(hwnd, static_cast<int>(ToList(hwnd, LB_GETCURSEL, 0, 0)), true);
            break;
        case LBN_DBLCLK:
            if (ComboKind(hwnd) == CBS_SIMPLE) Notify(hwnd, CBN_DBLCLK);
            break;
        case kListChosen:
            if (s->dropped) {
                // Must come before Close, which sets the list's selection back to sel and would
                // lose the chosen item.
                Commit(hwnd, static_cast<int>(ToList(hwnd, LB_GETCURSEL, 0, 0)), true);
                Close(hwnd, true);
            }
            break;
        case kListCancel: Close(hwnd, false); break;
        }
        return;
    }
    if (from && from == s->edit) {
        switch (code) {
        case EN_UPDATE:
            // Changes made by SetFieldText are not the user's and stay unreported.
            if (!s->settingText) Notify(hwnd, CBN_EDITUPDATE);
            break;
        case EN_CHANGE:
            if (!s->settingText) Notify(hwnd, CBN_EDITCHANGE);
            break;
        case EN_SETFOCUS:
            // The edit holds the keyboard focus on behalf of the whole combo box, so its focus
            // notices are passed on as the combo box's own.
            s->focused = true;
            Notify(hwnd, CBN_SETFOCUS);
            break;
        case EN_KILLFOCUS:
            s->focused = false;
            // An open list is closed as cancelled before the parent hears of the lost focus.
            Close(hwnd, false);
            Notify(hwnd, CBN_KILLFOCUS);
            break;
        }
    }
}

void OnButtonDown(HWND hwnd, LPARAM lParam) {
    ComboState* s = ComboOf(hwnd);
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HWND focusTo = s->edit ? s->edit : hwnd;
    if (GetFocus() != focusTo) SetFocus(focusTo);
    RECT b = ButtonRect(hwnd);
    // On a drop-down list the whole field works as the button. On an editable one a press beside
    // the button only moves the focus, and a simple one has nothing to drop.
    if (ComboKind(hwnd) == CBS_DROPDOWNLIST || (ComboKind(hwnd) == CBS_DROPDOWN && PtInRect(&b, pt))) Toggle(hwnd);
}

LRESULT ComboMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ComboState* s = ComboOf(hwnd);
    // Read as signed, so that a wParam of -1 compares as -1 below.
    int index = static_cast<int>(static_cast<intptr_t>(wParam));
    switch (msg) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        LRESULT r = ToList(hwnd, msg == CB_ADDSTRING ? LB_ADDSTRING : LB_INSERTSTRING, wParam, lParam);
        // An item put at or before the current one moves it down: with sel 2 and a new item at 1,
        // sel becomes 3. With no choice sel is -1 and stays so.
        if (r >= 0 && s->sel >= r) s->sel++;
        return r;
    }
    case CB_DELETESTRING: {
        LRESULT r = ToList(hwnd, LB_DELETESTRING, wParam, lParam);
        if (r >= 0) {
            // Deleting the current item leaves none chosen, while deleting an earlier one moves
            // sel up by one.
            if (index == s->sel)
                s->sel = -1;
            else if (index < s->sel)
                s->sel--;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return r;
    }
    case CB_RESETCONTENT:
        ToList(hwnd, LB_RESETCONTENT, 0, 0);
        s->sel = -1;
        // The field is emptied along with the list, without CBN_EDITUPDATE or CBN_EDITCHANGE.
        SetFieldText(hwnd, std::string());
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT: return ToList(hwnd, LB_GETCOUNT, 0, 0);
    case CB_GETLBTEXT: return ToList(hwnd, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(hwnd, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA: return ToList(hwnd, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: return ToList(hwnd, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return ToList(hwnd, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(hwnd, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETTOPINDEX: return ToList(hwnd, LB_GETTOPINDEX, wParam, lParam);
    case CB_SETTOPINDEX: return ToList(hwnd, LB_SETTOPINDEX, wParam, lParam);
    case CB_GETCURSEL: return s->sel >= 0 ? s->sel : CB_ERR;
    case CB_SETCURSEL:
        if (index == -1) {
            // Set by the program rather than the user, so no CBN_SELCHANGE is sent.
            Commit(hwnd, -1, false);
            return CB_ERR;  // as the system answers, although nothing failed
        }
        if (index < 0 || index >= Count(hwnd)) return CB_ERR;
        Commit(hwnd, index, false);
        return index;
    case CB_SELECTSTRING: {
        LRESULT k = ToList(hwnd, LB_FINDSTRING, wParam, lParam);
        if (k < 0) return CB_ERR;
        // Commit also writes the full item text to the field, so the caller needs to give just its
        // beginning.
        Commit(hwnd, static_cast<int>(k), false);
        return k;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(hwnd);
        else
            Close(hwnd, true);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (!lParam) return CB_ERR;
        *reinterpret_cast<RECT*>(lParam) = DroppedRect(hwnd);
        return TRUE;
    case CB_SETEXTENDEDUI: s->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extendedUi ? TRUE : FALSE;
    case CB_SETEDITSEL: {
        if (!s->edit) return CB_ERR;
        // The halves are sign-extended because -1 has a meaning for EM_SETSEL: 0xFFFF0000 gives
        // start 0 and end -1, which selects everything.
        int start = static_cast<SHORT>(LOWORD(lParam)), end = static_cast<SHORT>(HIWORD(lParam));
        SendMessageA(s->edit, EM_SETSEL, static_cast<WPARAM>(start), end);
        return TRUE;
    }
    case CB_GETEDITSEL:
        if (!s->edit) return CB_ERR;
        return SendMessageA(s->edit, EM_GETSEL, wParam, lParam);
    case CB_LIMITTEXT:
        if (!s->edit) return CB_ERR;
        SendMessageA(s->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_SETITEMHEIGHT:
        // -1 addresses the field, and other indexes the list's items.
        if (index == -1) {
            int h = LOWORD(lParam);
            if (h <= 0 || h > 255) return CB_ERR;
            // The caller gives the height inside the edge: 20 makes a field of 26.
            // CB_GETITEMHEIGHT takes the same 6 off again.
            s->fieldHeight = h + 2 * kBorder + 2;
            if (ComboKind(hwnd) != CBS_SIMPLE) {
                RECT w;
                GetWindowRect(hwnd, &w);
                SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, s->fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            Layout(hwnd);
            return CB_OKAY;
        }
        return ToList(hwnd, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETITEMHEIGHT:
        if (index == -1) return s->fieldHeight - 2 * kBorder - 2;
        return ToList(hwnd, LB_GETITEMHEIGHT, wParam, 0);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        AttachState(hwnd, new ComboState);
        // Scroll bars asked of a combo box are its list's.
        DWORD style = ComboStyle(hwnd);
        // Remembered before the style bits are removed, since OnCreate needs it for the list and
        // the combo box itself must not show scroll bars.
        ComboOf(hwnd)->listScrollBar = style & WS_VSCROLL;
        if (style & (WS_VSCROLL | WS_HSCROLL))
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
    }
    ComboState* s = ComboOf(hwnd);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Handled apart from the other common messages, because the children need the font too and the
    // field's height follows it.
    if (msg == WM_SETFONT) {
        LRESULT ignored;
        CommonMessage(hwnd, msg, wParam, lParam, &ignored);
        OnSetFont(hwnd, wParam, lParam);
        return 0;
    }
    LRESULT result;
    if (CommonMessage(hwnd, msg, wParam, lParam, &result)) {
        // Disabling the combo box doesn't disable the list popup or the edit by itself, so both
        // are told, and an open list is closed as cancelled.
        if (msg == WM_ENABLE) {
            if (s->edit) EnableWindow(s->edit, wParam != 0);
            if (s->list) EnableWindow(s->list, wParam != 0);
            if (!wParam) Close(hwnd, false);
        }
        return result;
    }
    // Messages in this range that ComboMessage has no case for end in the default procedure there.
    if (msg >= CB_GETEDITSEL && msg <= CB_SETTOPINDEX) return ComboMessage(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: OnCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam)); return 0;
    case WM_DESTROY:
        // The dropped list belongs to the desktop: it goes with its combo box.
        if (s->list && !(GetWindowLongA(s->list, GWL_STYLE) & WS_CHILD)) DestroyWindow(s->list);
        // Cleared so that later messages don't use a destroyed window.
        s->list = nullptr;
        break;
    case WM_NCDESTROY: DeleteState(hwnd); break;
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Any new height is read as field plus dropped list: 150 with a field of 22 sets the list
        // to 128 and the window back to 22. A height equal to the field's leaves the list's as it
        // was.
        if (ComboKind(hwnd) != CBS_SIMPLE && !(wp->flags & SWP_NOSIZE) && wp->cy != s->fieldHeight) {
            s->droppedHeight = std::max(wp->cy - s->fieldHeight, 0);
            wp->cy = s->fieldHeight;
        }
        break;
    }
    case WM_SIZE: Layout(hwnd); break;
    case WM_PAINT: PaintCombo(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DlgCode(hwnd, reinterpret_cast<const MSG*>(lParam));
    case WM_SETFOCUS:
        // Hands the focus on to the edit, whose EN_SETFOCUS then brings CBN_SETFOCUS; sending it
        // here as well would report it twice.
        if (s->edit) {
            SetFocus(s->edit);
            return 0;
        }
        s->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // With an edit this is just the focus moving on to it, and EN_KILLFOCUS reports the real
        // loss.
        if (s->edit) return 0;
        s->focused = false;
        Close(hwnd, false);
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnButtonDown(hwnd, lParam); return 0;
    case WM_MOUSEWHEEL:
        // The wheel scrolls an open list (from the field or the list alike)
        // and leaves the current item alone.
        if (s->dropped && s->list) {
            SendMessageA(s->list, msg, wParam, lParam);
            return 0;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnKey(hwnd, wParam, msg == WM_SYSKEYDOWN)) return 0;
        break;
    case WM_CHAR:
        if (ComboKind(hwnd) == CBS_DROPDOWNLIST && wParam >= ' ') {
            std::string prefix(1, static_cast<char>(wParam));
            // The search starts after the current item, so typing the same letter again steps
            // through the items beginning with it.
            LRESULT k =
                ToList(hwnd, LB_FINDSTRING, static_cast<WPARAM>(s->sel), reinterpret_cast<LPARAM>(prefix.c_str()));
            if (k >= 0) Commit(hwnd, static_cast<int>(k), true);
        }
        return 0;
    case WM_COMMAND: OnCommand(hwnd, HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
    case WM_SETTEXT:
        if (s->edit) return SendMessageA(s->edit, WM_SETTEXT, wParam, lParam);
        if (ComboKind(hwnd) == CBS_DROPDOWNLIST) {
            // Without an edit the text can only be one of the items, so the exact match is
            // searched from the start and becomes current.
            LRESULT k = ToList(hwnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
            if (k < 0) return CB_ERR;
            Commit(hwnd, static_cast<int>(k), false);
            return TRUE;
        }
        break;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        // With an edit, the window's text is whatever stands in the field, which need not be an
        // item.
        if (s->edit) return SendMessageA(s->edit, msg, wParam, lParam);
        std::string text = s->sel >= 0 ? ItemText(hwnd, s->sel) : std::string();
        if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
        auto* buffer = reinterpret_cast<char*>(lParam);
        // A size of 0 has no room even for the closing zero, and wParam - 1 below would wrap
        // around.
        if (!buffer || wParam == 0) return 0;
        // Cuts the text to fit: "Berlin" into a buffer of 4 gives "Ber" and a result of 3.
        size_t n = std::min(text.size(), static_cast<size_t>(wParam - 1));
        text.copy(buffer, n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // The field and the list take their colours from the combo box's parent.
        if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterComboBoxClass() {
    WNDCLASSA wc{};
    // CS_DBLCLKS makes the second of two fast presses arrive as WM_LBUTTONDBLCLK, which is handled
    // like the first, so the list toggles on each.
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = ComboBoxProc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_COMBOBOXA;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl
