// The dialog class: creation from a template, the default dialog
// procedure, EndDialog, the modal loop and the helpers by control id.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "controls/Controls.h"
#include "controls/Dialog.h"
#include "controls/Draw.h"
#include "platform/dlgtemplate.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/resources.h"

namespace platform::ctl {

namespace {

// A template must fit the block the program rewrites templates into.
constexpr size_t kTemplateLimit = 4096;

// The state sits behind a unique_ptr, so a DialogInfo pointer keeps its address while the map
// grows; it dies only when its entry is erased.
std::unordered_map<HWND, std::unique_ptr<DialogInfo>>& Dialogs() {
    static std::unordered_map<HWND, std::unique_ptr<DialogInfo>> dialogs;
    return dialogs;
}

// Deletes the font made from the template, not one the program set with WM_SETFONT, which stays
// the program's. Only the iterator passed in becomes invalid.
void Drop(std::unordered_map<HWND, std::unique_ptr<DialogInfo>>::iterator it) {
    if (it->second->ownedFont) DeleteObject(it->second->ownedFont);
    Dialogs().erase(it);
}

// The dialog procedure and DWLP_MSGRESULT live in the window bytes when the
// class has them (the dialog class does), else beside the window.
bool HasDialogBytes(HWND hwnd) { return GetClassLongPtrA(hwnd, GCL_CBWNDEXTRA) >= DLGWINDOWEXTRA; }

// The window bytes win over the stored proc, so a program that replaces DWLP_DLGPROC takes effect
// at the next message. Null sends the message straight to the default handling.
DLGPROC ProcOf(HWND hwnd, const DialogInfo* info) {
    if (HasDialogBytes(hwnd)) return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
    return info ? info->proc : nullptr;
}

// The pointer returned for a named class points into storage, so the caller must keep that string
// alive, and unchanged, until the window is created. An ordinal outside the six predefined ones is
// passed on as a class atom.
const char* ItemClass(const TemplateName& name, std::string& storage) {
    if (name.isOrdinal) {
        switch (name.ordinal) {
        case 0x80: return WC_BUTTONA;
        case 0x81: return WC_EDITA;
        case 0x82: return WC_STATICA;
        case 0x83: return "LISTBOX";
        case 0x84: return WC_SCROLLBARA;
        case 0x85: return "COMBOBOX";
        }
        return MAKEINTATOM(name.ordinal);
    }
    storage = Narrow1251(name.text);
    return storage.c_str();
}

// Dialog units to pixels: a horizontal unit is a quarter of the base width (per 4), a vertical one
// an eighth of the base height (per 8). MulDiv rounds to nearest: 7 units at a base width of 6 are
// 42 / 4 = 10.5, so 11 pixels.
int Dlu(int value, LONG unit, int per) { return MulDiv(value, static_cast<int>(unit), per); }

// The dialog window's rectangle: the template's client area in pixels,
// grown by the frame, placed in the parent's client area (a child), at
// the owner's client origin (a popup) or on the screen.
RECT PlaceDialog(const DialogTemplate& d, DWORD style, DWORD exStyle, SIZE units, HWND parent) {
    int x = Dlu(d.x, units.cx, 4), y = Dlu(d.y, units.cy, 8);
    // The size is scaled by itself and then added to x and y, so rounding of the position can't
    // change the dialog's width or height.
    RECT r{x, y, x + Dlu(d.cx, units.cx, 4), y + Dlu(d.cy, units.cy, 8)};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // A child's coordinates are already relative to the parent's client area, so the screen
    // placement below doesn't apply to it.
    if (style & WS_CHILD) return r;
    // Measured after the frame was added, so that centring and the screen limits count the whole
    // window.
    int width = r.right - r.left, height = r.bottom - r.top;
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // Centring is on the screen, even with an owner, and overrides the template's x and y.
    if (d.style & DS_CENTER) {
        OffsetRect(&r, (screenW - width) / 2 - r.left, (screenH - height) / 2 - r.top);
    } else if (parent && !(d.style & DS_ABSALIGN)) {
        // Without DS_ABSALIGN the template's position counts from the owner's client corner; with
        // it, or without an owner, it is a screen position already.
        POINT origin{0, 0};
        ClientToScreen(parent, &origin);
        OffsetRect(&r, origin.x, origin.y);
    }
    // Keep it on the screen.
    OffsetRect(&r, std::max<LONG>(0, std::min<LONG>(r.left, screenW - width)) - r.left,
               std::max<LONG>(0, std::min<LONG>(r.top, screenH - height)) - r.top);
    // On a screen 800 wide, a window 300 wide at left 600 has moved to 500. One wider than the
    // screen starts at 0 and runs off the right, since the lower limit is applied last and keeps
    // the caption's start in view.
    return r;
}

HWND CreateItem(HWND dialog, HINSTANCE instance, const DialogItemTemplate& item, SIZE units) {
    std::string className, title;
    const char* cls = ItemClass(item.windowClass, className);
    if (!item.title.isOrdinal) title = Narrow1251(item.title.text);
    // The creation data reaches WM_CREATE as it is stored: its size word first.
    std::vector<BYTE> data;
    // The size word counts its own two bytes and is stored low byte first: three bytes of data
    // give 05 00 and then the data. An item without data passes a null pointer instead of an empty
    // block.
    if (!item.creationData.empty()) {
        WORD size = static_cast<WORD>(item.creationData.size() + 2);
        data = {static_cast<BYTE>(size), static_cast<BYTE>(size >> 8)};
        data.insert(data.end(), item.creationData.begin(), item.creationData.end());
    }
    HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, cls, title.c_str(), item.style | WS_CHILD,
                                   Dlu(item.x, units.cx, 4), Dlu(item.y, units.cy, 8), Dlu(item.cx, units.cx, 4),
                                   Dlu(item.cy, units.cy, 8), dialog,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance,
                                   data.empty() ? nullptr : data.data());
    // An ordinal title names an icon resource only for a static of type SS_ICON; for other
    // controls it is ignored and the text stays empty. An icon that fails to load leaves the
    // control in place without one.
    if (control && item.title.isOrdinal && item.windowClass.isOrdinal && item.windowClass.ordinal == 0x82 &&
        (item.style & SS_TYPEMASK) == SS_ICON)
        if (HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(item.title.ordinal)))
            SendMessageA(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return control;
}

// ---- The default dialog procedure's handlers ----

LRESULT OnEraseBackground(HWND hwnd, HDC dc) {
    // Sent to the dialog itself rather than answered here, so that the dialog procedure can choose
    // the brush.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(hwnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    if (!brush) brush = DefaultColors(dc, WM_CTLCOLORDLG);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    return 1;
}

// Puts the focus back on the control that had it, else on the first tab stop.
void RestoreFocus(HWND hwnd, DialogInfo* info) {
    // The saved control may have been destroyed, hidden or disabled while the dialog was inactive,
    // so it is checked again before it gets the focus.
    HWND saved = info ? info->focus : nullptr;
    if (saved && IsChild(hwnd, saved) && IsWindowVisible(saved) && IsWindowEnabled(saved)) {
        SetFocus(saved);
        return;
    }
    if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE)) SetDialogFocus(first);
}

void OnActivate(HWND hwnd, DialogInfo* info, WPARAM wParam) {
    // Remembers the focused control on the way out, for RestoreFocus to use on the way back in. A
    // focus outside the dialog leaves the earlier record as it was.
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (info && focus && IsChild(hwnd, focus)) info->focus = focus;
        return;
    }
    HWND focus = GetFocus();
    // A focus already inside the dialog is left where it is.
    if (!focus || !IsChild(hwnd, focus)) RestoreFocus(hwnd, info);
}

// Closing is turned into a posted Cancel command, so the dialog procedure decides what happens;
// nothing is destroyed here. A disabled Cancel button blocks closing, while a dialog without one
// still gets the command, with a null control.
void OnClose(HWND hwnd) {
    HWND cancel = GetDlgItem(hwnd, IDCANCEL);
    if (!cancel || IsWindowEnabled(cancel))
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

void OnNextControl(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    HWND target;
    // A non-zero low word of lParam means wParam is the window to focus; otherwise wParam is a
    // direction, non-zero for the previous tab stop.
    if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
    } else {
        HWND focus = GetFocus();
        // A focus outside the dialog is no starting point, so the search begins as if nothing were
        // focused.
        if (focus && !IsChild(hwnd, focus)) focus = nullptr;
        target = GetNextDlgTabItem(hwnd, focus, wParam != 0);
    }
    if (target && IsWindow(target)) SetDialogFocus(target);
}

void OnSetDefaultId(HWND hwnd, DialogInfo* info, WORD id) {
    if (!info) return;
    info->defId = id;
    HWND focus = GetFocus();
    UpdateDefaultButton(hwnd, focus && IsChild(hwnd, focus) ? focus : nullptr);
}

// Cases that return are finished here; those that break, and messages not listed, go on to
// DefWindowProcA.
LRESULT DefaultMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogInfo* info = DialogOf(hwnd);
    switch (msg) {
    case WM_ERASEBKGND: return OnEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return reinterpret_cast<LRESULT>(DefaultColors(reinterpret_cast<HDC>(wParam), msg));
    case WM_ACTIVATE: OnActivate(hwnd, info, wParam); return 0;
    case WM_SETFOCUS: RestoreFocus(hwnd, info); return 0;
    case WM_CLOSE: OnClose(hwnd); return 0;
    case WM_NEXTDLGCTL: OnNextControl(hwnd, wParam, lParam); return 0;
    // An id of 0 stands for "no default button", so the answer is then a plain 0 without the
    // DC_HASDEFID mark.
    case DM_GETDEFID: return info && info->defId ? MAKELONG(info->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID: OnSetDefaultId(hwnd, info, static_cast<WORD>(wParam)); return TRUE;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(info ? info->font : nullptr);
    case WM_SETFONT:
        // Replaces only the font in use. The template's font stays in ownedFont until the dialog
        // is dropped, and the base units are not measured again.
        if (info) info->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    // This frees info, so nothing after it may use that pointer.
    case WM_NCDESTROY: ForgetDialogs(hwnd); break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Null for a window that is not a known dialog or whose state was dropped. Look the state up again
// after calls that can run the program's code, since those may destroy the dialog.
DialogInfo* DialogOf(HWND hwnd) {
    auto it = Dialogs().find(hwnd);
    return it == Dialogs().end() ? nullptr : it->second.get();
}

void ForgetDialogs(HWND hwnd) {
    auto& dialogs = Dialogs();
    for (auto it = dialogs.begin(); it != dialogs.end();) {
        // Taken before Drop, which invalidates the current iterator but not the others.
        auto next = std::next(it);
        if (!hwnd || it->first == hwnd || IsChild(hwnd, it->first)) Drop(it);
        it = next;
    }
}

// Runs until EndDialog marks the state, the state disappears or WM_QUIT arrives, then destroys the
// dialog. The last two cases answer fallback.
INT_PTR RunModalLoop(HWND dialog, HWND owner, INT_PTR fallback) {
    DialogInfo* info = DialogOf(dialog);
    if (!info) return fallback;
    // Tells EndDialog to leave the window alone, as this loop destroys it.
    info->modal = true;
    // An owner that was already disabled, say by another modal dialog, must still be disabled
    // afterwards, so only a change made here is undone.
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled) EnableWindow(owner, FALSE);
    // EndDialog may have been called during WM_INITDIALOG; the dialog is then not shown, and the
    // loop below is skipped with the result already set.
    if (!info->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        if (!(GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD)) SetActiveWindow(dialog);
    }
    bool idleSent = false;
    MSG msg;
    // Looked up on each round because a dispatched message may have destroyed the dialog and its
    // state.
    while ((info = DialogOf(dialog)) && !info->ended) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // Once each time the queue runs empty, the owner may do idle work.
            if (!idleSent && owner && info->idleMessages) {
                idleSent = true;
                // The owner's handler may post messages or end the dialog, so the loop starts over
                // and tests both. With idleSent set, an empty queue then leads to the blocking
                // GetMessageA.
                SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
                continue;
            }
        }
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        idleSent = false;
        // Keyboard messages used for dialog navigation are consumed here and must not be
        // dispatched a second time.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Copied out now, because destroying the window drops the state that holds the result.
    INT_PTR result = info && info->ended ? info->result : fallback;
    // Comes before the activation below, as a disabled window can't properly take over from the
    // dialog.
    if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    // The owner takes the activation back before the dialog goes, so that it
    // doesn't wander to another window.
    if (owner && IsWindow(owner) && GetActiveWindow() == dialog) SetActiveWindow(owner);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

void RegisterDialogClass() {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcA;
    // Makes room for the dialog procedure and message result; HasDialogBytes recognizes the class
    // by this size.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_DIALOG;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl

using namespace platform::ctl;

// Builds the dialog hidden: state and font first, then the window, its controls in template order,
// WM_INITDIALOG, and only then showing it. Answers null on failure or if the program's code
// destroys the dialog on the way.
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam) {
    platform::DialogTemplate d;
    if (!dialogTemplate || !platform::ParseDialogTemplate(dialogTemplate, kTemplateLimit, d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Dialogs of classes that never call DefDlgProcA miss WM_NCDESTROY's
    // clean-up: drop what is left of them now and then.
    std::erase_if(Dialogs(), [](const auto& entry) { return !IsWindow(entry.first); });
    auto info = std::make_unique<DialogInfo>();
    info->proc = dialogProc;
    info->idleMessages = !(d.style & DS_NOIDLEMSG);
    if (d.style & DS_SETFONT) {
        std::string face = Narrow1251(d.faceName);
        HDC screen = GetDC(nullptr);
        // Points to pixels, negative to ask for character height rather than cell height: 9 points
        // at 96 dpi give -(9 * 96 / 72) = -12.
        int height = -MulDiv(d.pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        info->font = info->ownedFont = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0,
                                                   VARIABLE_PITCH | FF_SWISS, face.c_str());
    }
    // Must follow the font, since these units scale the dialog and every control in it.
    info->units = BaseUnitsOf(info->font);

    std::string className;
    const char* cls = WC_DIALOG;
    if (d.windowClass.isOrdinal || !d.windowClass.text.empty()) cls = ItemClass(d.windowClass, className);
    // Kept hidden while the controls are made; the template's own d.style still holds WS_VISIBLE
    // for the decision at the end.
    DWORD style = d.style & ~WS_VISIBLE;
    DWORD exStyle = d.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    // A dialog used as a page inside another loses its caption, and WS_EX_CONTROLPARENT lets
    // tabbing in the outer dialog reach its controls.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    RECT r = PlaceDialog(d, style, exStyle, info->units, parent);
    std::string caption = Narrow1251(d.caption);
    HWND dialog = CreateWindowExA(exStyle, cls, caption.c_str(), style, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, parent, nullptr, instance, nullptr);
    if (!dialog) {
        // The state is not in the map yet, so Drop won't see it and the font has to be deleted
        // here.
        if (info->ownedFont) DeleteObject(info->ownedFont);
        return nullptr;
    }
    // Stays valid after the move below, which hands over ownership without moving the object.
    DialogInfo* di = info.get();
    Dialogs()[dialog] = std::move(info);
    // Only from here on does the procedure receive messages; those sent during CreateWindowExA got
    // the default handling.
    if (HasDialogBytes(dialog)) SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialogProc));
    if (di->font) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(di->font), FALSE);

    HFONT font = di->font ? di->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    for (const platform::DialogItemTemplate& item : d.items) {
        HWND control = CreateItem(dialog, instance, item, di->units);
        // Creating a control can run program code that destroys the dialog, so both the window and
        // its state are checked before going on.
        if (!IsWindow(dialog) || !(di = DialogOf(dialog))) return nullptr;
        if (!control) {
            if (d.style & DS_NOFAILCREATE) continue;
            // Saved first because DestroyWindow may overwrite it; the caller should see why the
            // control failed.
            DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error ? error : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The first control that reports itself as the default push button supplies the default
        // id; later ones don't replace it.
        if (!di->defId && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) di->defId = item.id;
    }

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A non-zero answer asks for the focus to go to the first tab stop; zero means the procedure
    // has placed the focus itself.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) && first &&
        IsWindow(first))
        SetDialogFocus(first);
    if (!IsWindow(dialog)) return nullptr;
    // A dialog already ended during WM_INITDIALOG stays hidden.
    if ((d.style & WS_VISIBLE) && !(DialogOf(dialog) && DialogOf(dialog)->ended)) ShowWindow(dialog, SW_SHOWNORMAL);
    return IsWindow(dialog) ? dialog : nullptr;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam) {
    // The top-level window becomes the owner, because disabling just a child would leave the rest
    // of its window usable.
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    HWND dialog = CreateDialogIndirectParamA(instance, dialogTemplate, owner, dialogProc, initParam);
    if (!dialog) return -1;
    // The fallback of 0 is the answer when the dialog goes away without EndDialog, or the program
    // quits; -1 above is for a dialog that wasn't created.
    return RunModalLoop(dialog, owner, 0);
}

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (DLGPROC proc = ProcOf(hwnd, DialogOf(hwnd))) {
        // Cleared so that a procedure that answers TRUE without setting a result yields 0. A
        // message sent to the same dialog from inside the procedure clears it too, so the result
        // has to be set last.
        if (HasDialogBytes(hwnd)) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        if (handled) {
            // For these messages the procedure's return value is itself the answer, such as a
            // brush, and DWLP_MSGRESULT is not consulted.
            switch (msg) {
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_QUERYDRAGICON:
            case WM_INITDIALOG: return handled;
            }
            return IsWindow(hwnd) && HasDialogBytes(hwnd) ? GetWindowLongPtrA(hwnd, DWLP_MSGRESULT) : 0;
        }
        // The procedure may have destroyed the window even while answering 0; the default handling
        // must not run on it then.
        if (!IsWindow(hwnd)) return 0;
    }
    return DefaultMessage(hwnd, msg, wParam, lParam);
}

// Only marks the state, so the calling procedure can finish with its window still there;
// RunModalLoop sees the mark and destroys the dialog. Outside that loop, which includes
// WM_INITDIALOG, the window is hidden and not destroyed.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogInfo* info = DialogOf(dialog);
    if (!info) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    info->ended = true;
    info->result = result;
    if (!info->modal) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogInfo* info = DialogOf(dialog);
    if (!info || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Edges are scaled one by one, with the units measured at creation: at units of 6 by 13, a
    // right edge of 40 becomes 60 and a bottom of 16 becomes 26.
    rect->left = Dlu(rect->left, info->units.cx, 4);
    rect->right = Dlu(rect->right, info->units.cx, 4);
    rect->top = Dlu(rect->top, info->units.cy, 8);
    rect->bottom = Dlu(rect->bottom, info->units.cy, 8);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    // A missing control gives 0, which the caller can't tell from a control that answered 0.
    return control ? SendMessageA(control, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
    HWND control = GetDlgItem(dialog, id);
    return control && SetWindowTextA(control, text);
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int bufferMax) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // Leaves an empty string rather than the buffer's old contents when the control doesn't
        // exist.
        if (buffer && bufferMax > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, buffer, bufferMax));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    // TRUE says that the control exists, not that it took the check state.
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    // A missing control reads as 0, the same as BST_UNCHECKED.
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int idCheck) {
    bool found = false;
    // Both ends are included and ids without a control are skipped. With 10 to 12 and idCheck 11,
    // 10 and 12 are cleared and 11 is checked; an idCheck outside the range clears the whole group
    // and gives FALSE.
    for (int id = firstId; id <= lastId; ++id)
        if (HWND control = GetDlgItem(dialog, id)) {
            SendMessageA(control, BM_SETCHECK, id == idCheck ? BST_CHECKED : BST_UNCHECKED, 0);
            found |= id == idCheck;
        }
    return found;
}
