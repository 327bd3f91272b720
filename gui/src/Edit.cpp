// Edit, the text field over the system "EDIT" control: its character filter, the program-wide insert/overwrite
// mode, the context menu, clipboard and ButtonEdit with a button inside.
#include "gui/Edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/ShellServices.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/globalmem.h"
#include "platform/input.h"
#include "platform/paint.h"

// Wraps the system edit control so that typed and pasted characters pass through the virtual
// FilterChar, and changes of text reach the virtual OnTextChanged. ButtonEdit and Spin narrow the
// client area in WM_NCCALCSIZE and paint their button or arrows in the strip this frees. They
// report that strip as a scroll bar in WM_NCHITTEST, so presses arrive as non-client messages, and
// then capture the mouse until release. Key handlers set the key to zero once they have dealt with
// it. The insert mode and the focus flag are shared by all the fields.
int InsertMode = 1;
// Set when a field gains the focus and cleared when it loses it or is destroyed while holding it.
int EditFocus = 0;

// Built on the first call and shared by the fields, whose constructor stores its address.
MenuCfg& EditContextMenu() {
    static MenuCfg menu(kEditMenuId);
    return menu;
}

namespace {

constexpr int kRing = 2;          // the 3-D border around a field
constexpr UINT kSpinTimer = 1;
constexpr UINT kRepeatDelay = 50;  // ms between steps once repeating
// VK_INSERT with bit 15 set, 0x802D. OnKeyDown flips the insert mode on this code and discards the
// plain one.
constexpr int kReleasedInsert = 0x8000 | VK_INSERT;

// The CF_TEXT of the clipboard, or nothing when it holds none.
bool ClipboardText(HWND owner, std::string* out) {
    // On a false return the string is left as it was.
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* text = static_cast<const char*>(GlobalLock(data))) {
            const size_t size = GlobalSize(data);
            // The block's size bounds the search for the terminator, so text without one is not
            // read past its end.
            out->assign(text, strnlen(text, size));
            found = true;
        }
        GlobalUnlock(data);
    }
    // The clipboard must be closed on each path after a successful open, or other programs stay
    // locked out.
    CloseClipboard();
    return found;
}

// Turns a client or screen point into window coordinates, which whole-window drawing uses. If the
// window is at (100,50) and its client origin at (105,52) on the screen, client (0,0) becomes
// (5,2).
void WindowPoint(HWND hwnd, POINT* p, bool fromScreen) {
    RECT w;
    GetWindowRect(hwnd, &w);
    if (!fromScreen) ClientToScreen(hwnd, p);
    p->x -= w.left;
    p->y -= w.top;
}

// The client rectangle in window coordinates.
RECT ClientInWindow(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    POINT origin{0, 0};
    WindowPoint(hwnd, &origin, false);
    OffsetRect(&c, origin.x, origin.y);
    return c;
}

}  // namespace

// --- Edit ---

Edit::Edit(Window* owner_, int id, DWORD style_) : ChildWindow(owner_, style_, id) { contextMenu = &EditContextMenu(); }

// Hook for derived fields, called on EN_UPDATE and after SetText.
void Edit::OnTextChanged() {}

// Returns 0 to keep the character, perhaps rewritten in place, and non-zero to drop it. An
// override may return 2, which ends the text in SetFilteredText and CommandState; in OnChar it
// drops the character like 1.
int Edit::FilterChar(unsigned* ch) {
    if (*ch == '\t') {
        *ch = ' ';
        return 0;
    }
    // Line breaks pass here; SetFilteredText turns them into blanks in a single-line field.
    if (*ch == '\r' || *ch == '\n') return 0;
    return *ch < 32 ? 1 : 0;
}

// Asks the control for its current style, so a later EM_SETREADONLY is seen. Without a window the
// answer is false.
bool Edit::ReadOnly() { return handle && (GetWindowLongA(handle, GWL_STYLE) & ES_READONLY); }

void Edit::DeleteSelection() {
    if (!handle || ReadOnly()) return;
    // TRUE makes the deletion undoable.
    SendMessageA(handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
}

// Filters the text, puts it in place of the selection and selects what was inserted. In a
// single-line field "\t a\r\nb" becomes "a b".
void Edit::SetFilteredText(const char* value) {
    if (!handle || !value) return;
    std::string out;
    for (const char* p = value; *p; ++p) {
        // Through unsigned char, so that characters above 127 do not turn negative and then into
        // huge codes.
        unsigned ch = static_cast<unsigned char>(*p);
        const int r = FilterChar(&ch);
        if (r == 2) break;
        if (r) continue;
        if (ch == ' ' || (!multiLine && ch < 32)) {
            // Runs become one blank; leading blanks go.
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += static_cast<char>(ch);
    }
    DWORD start = 0, end = 0;
    // The start is read before the replacement, which moves the caret. Three characters put over a
    // selection from 3 to 5 end up selected from 3 to 6.
    SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SendMessageA(handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(out.c_str()));
    SendMessageA(handle, EM_SETSEL, start, static_cast<LPARAM>(start + out.size()));
}

void Edit::Create(const RECT& rect, HWND parent) {
    // The control takes ES_MULTILINE only at creation, so the bit has to match the field before
    // the window is made.
    style = multiLine ? (style | ES_MULTILINE) : (style & ~ES_MULTILINE);
    ChildWindow::Create(rect, parent);
}

const char* Edit::TemplateClass(DLGITEMTEMPLATE* item) {
    // A dialog makes the control from its template, so the same bit is set there.
    item->style = multiLine ? (item->style | ES_MULTILINE) : (item->style & ~ES_MULTILINE);
    if (ThreeDDialog(owner)) {
        look3D = 1;
        // The 3-D rings are drawn on the parent around the field, in place of the control's own
        // border.
        item->style &= ~WS_BORDER;
    }
    return ChildWindow::TemplateClass(item);
}

// Shrinks the window by the ring width on each side so that the rings fit in the original
// rectangle: 100 by 20 becomes 96 by 16. A second call would shrink it again, so callers run it
// once.
void Edit::MoveInside() {
    if (!handle || !inset) return;
    const RECT r = GetPlacement();
    MoveWindow(handle, r.left + kRing, r.top + kRing, r.right - r.left - 2 * kRing, r.bottom - r.top - 2 * kRing,
               TRUE);
}

void Edit::OnCreate() {
    ChildWindow::OnCreate();
    if (look3D) MoveInside();
    SetStyleFont(this);
    SendMessageA(handle, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

intptr_t Edit::Notify(int code, intptr_t a, intptr_t b) {
    if (code == Dialog::kDrawBorder) {
        // The check keeps repeated requests from shrinking the field more than once.
        if (!look3D) {
            look3D = 1;
            MoveInside();
        }
        return 1;
    }
    return ChildWindow::Notify(code, a, b);
}

// The dc must be the parent's, as DrawChildBorder works in the parent's client coordinates.
void Edit::Paint(HDC dc, const RECT* update) {
    if (look3D && inset && handle) DrawChildBorder(dc, handle, update);
}

void Edit::OnSetFocus() {
    if (handle) SendMessageA(handle, EM_SETSEL, 0, -1);
    EditFocus = 1;
    // Marks this field as the one that set the shared flag, so that OnDestroy does not clear it
    // for another.
    holdsFocus = 1;
    ChildWindow::OnSetFocus();
}

void Edit::OnKillFocus() {
    EditFocus = 0;
    holdsFocus = 0;
}

// A field whose dialog goes away while it has the focus hears of no focus
// loss: the "Insert" pane would stay lit.
void Edit::OnDestroy() {
    if (holdsFocus) EditFocus = 0;
    holdsFocus = 0;
    ChildWindow::OnDestroy();
}

int Edit::OnNotify(int code) {
    // EN_UPDATE means the text has changed but is not yet redrawn.
    if (code != EN_UPDATE) return 0;
    OnTextChanged();
    return 1;
}

int Edit::OnCommand(int id) {
    switch (id) {
    case kCmdCut: SendMessageA(handle, WM_CUT, 0, 0); return 1;
    case kCmdCopy: SendMessageA(handle, WM_COPY, 0, 0); return 1;
    case kCmdPaste: SendMessageA(handle, WM_PASTE, 0, 0); return 1;
    case kCmdDelete: {
        // Goes through the key handler, so the menu deletes just as the Delete key does: the
        // selection, or else the character after the caret.
        unsigned key = VK_DELETE;
        OnKeyDown(&key);
        return 1;
    }
    case kCmdSelectAll: SetSel(0, -1); return 1;
    default: return 0;
    }
}

// Returns 0 for an id outside the range and 1 when the state was filled in. The range test relies
// on the order of the command ids.
int Edit::CommandState(int id, int* state) {
    if (id < kCmdCut || id > kCmdPaste) return 0;
    // These commands depend on whether there is text, not on a selection.
    if (id != kCmdPaste) {
        *state = GetLength() > 0 ? 1 : 0;
        return 1;
    }
    *state = 0;
    std::string text;
    if (!ClipboardText(handle, &text)) return 1;
    // Paste is offered if some character would get through the filter before a 2. In a Spin, "a7"
    // enables it and "abc" does not.
    for (char c : text) {
        unsigned ch = static_cast<unsigned char>(c);
        const int r = FilterChar(&ch);
        if (r == 2) break;
        if (r == 0) {
            *state = 1;
            break;
        }
    }
    return 1;
}

void Edit::OnKeyDown(unsigned* key) {
    switch (*key) {
    // Backspace is left as it is, here and in OnChar, for the control to act on.
    case VK_BACK: return;
    case VK_RETURN:
        if (multiLine) break;
        [[fallthrough]];
    case VK_ESCAPE: {
        // The owner answers at key-down; the character that follows is
        // swallowed so that it does not answer twice.
        unsigned ch = *key;
        // The owner gets a copy, so clearing it there does not disturb the code remembered below.
        if (owner) owner->OnChar(&ch);
        swallowChar = *key;
        *key = 0;
        return;
    }
    case VK_INSERT: *key = 0; return;
    case kReleasedInsert:
        InsertMode = !InsertMode;
        *key = 0;
        return;
    case VK_DELETE:
        if (handle && !ReadOnly()) {
            // A selection goes as a whole; with none, the character after the caret goes, and at
            // the end of the text nothing happens.
            if (GetSelLength() > 0) {
                SendMessageA(handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
            } else if (GetCaret() < GetLength()) {
                // Removed the way Backspace removes one, so the control
                // keeps its own undo and notifications.
                DefaultProc(WM_KEYDOWN, VK_RIGHT, 1);
                // With "abc" and the caret at 1, Right moves it to 2 and Backspace removes the
                // "b", leaving the caret at 1.
                DefaultProc(WM_CHAR, VK_BACK, 1);
            }
        }
        *key = 0;
        return;
    default: break;
    }
    ChildWindow::OnKeyDown(key);
}

void Edit::OnChar(unsigned* key) {
    if (*key == VK_BACK) return;
    // The key codes of Return and Escape equal their character codes, 13 and 27, so one test
    // serves both and the comparison with swallowChar works.
    if ((*key == VK_RETURN && !multiLine) || *key == VK_ESCAPE) {
        if (swallowChar == *key) {
            swallowChar = 0;
            *key = 0;
            return;
        }
        // No key-down was noted for this character, so the owner is offered it now. If the owner
        // does not zero it, it goes on through the filter.
        if (owner) owner->OnChar(key);
        if (!*key) return;
    }
    // Another character has come, so a stale note must not swallow a later Return or Escape.
    swallowChar = 0;
    unsigned ch = *key;
    // The filter works on a copy, written back only when the character is accepted.
    if (FilterChar(&ch)) {
        *key = 0;
        return;
    }
    *key = ch;
    if (!InsertMode && ch >= 32 && handle && GetSelLength() == 0) {
        const int at = GetCaret();
        // In overwrite mode the next character is selected so that the typed one replaces it: "x"
        // at position 1 of "abc" gives "axc". At the end nothing is selected and the text grows.
        if (at < GetLength()) SendMessageA(handle, EM_SETSEL, static_cast<WPARAM>(at), at + 1);
    }
    ChildWindow::OnChar(key);
}

int Edit::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // Plain Delete is dispatched to the field at once, before the base class can translate it.
    // GetKeyState is negative while a key is down, so combinations with Shift or Ctrl take the
    // base route.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && GetKeyState(VK_SHIFT) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
        return 1;
    }
    return ChildWindow::PreTranslate(msg, handled, fromHook);
}

LRESULT Edit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CUT:
        // Cutting is a copy followed by DeleteSelection, which does nothing in a read-only field;
        // there the text is just copied.
        SendMessageA(handle, WM_COPY, 0, 0);
        DeleteSelection();
        return 0;
    case WM_PASTE: {
        // Multi-line fields paste without the filter; single-line ones go through SetFilteredText.
        if (multiLine) break;
        if (!IsClipboardFormatAvailable(CF_TEXT)) return 0;
        if (ReadOnly()) return DefaultProc(msg, wParam, lParam);
        std::string text;
        if (ClipboardText(handle, &text)) SetFilteredText(text.c_str());
        return 0;
    }
    case WM_CLEAR:
        if (!ReadOnly()) {
            // With no selection, clearing takes the whole text.
            if (GetSelLength() == 0) SetSel(0, -1);
            DeleteSelection();
        }
        return 0;
    // Asks the dialog manager to pass on all keys, so that Return and Escape reach OnKeyDown.
    case WM_GETDLGCODE: return DefaultProc(msg, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_RBUTTONUP:
        if (!(wParam & (MK_LBUTTON | MK_MBUTTON))) {
            // Returning 0 keeps the message from the control, whose own menu would otherwise
            // appear.
            SetFocus();
            ShowContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        }
        break;
    case WM_SHOWWINDOW:
        if (look3D && inset && GetParent(handle)) {
            RECT r = GetPlacement();
            // The rings lie on the parent, outside this window, so showing or hiding the field
            // does not repaint them; the parent's area is invalidated with the ring width added.
            InflateRect(&r, kRing, kRing);
            InvalidateRect(GetParent(handle), &r, TRUE);
        }
        break;
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_NCPAINT: return DefaultProc(msg, wParam, lParam);
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

int Edit::GetLength() { return handle ? static_cast<int>(SendMessageA(handle, WM_GETTEXTLENGTH, 0, 0)) : 0; }

// The size includes the terminating zero. The buffer is terminated even when there is no window.
void Edit::GetText(char* buffer, int size) {
    if (size <= 0) return;
    buffer[0] = 0;
    if (handle) SendMessageA(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}

void Edit::SetText(const char* value) {
    if (handle) SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value ? value : ""));
    OnTextChanged();
}

// A negative length selects to the end, so (0, -1) takes everything; a length of 0 just places the
// caret.
void Edit::SetSel(int start, int length) {
    if (!handle) return;
    SendMessageA(handle, EM_SETSEL, static_cast<WPARAM>(start), length < 0 ? -1 : start + length);
}

// This is the start of the selection, and it is the caret when nothing is selected. The callers
// here check GetSelLength first.
int Edit::GetCaret() {
    DWORD start = 0, end = 0;
    if (handle) SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(start);
}

int Edit::GetSelLength() {
    DWORD start = 0, end = 0;
    if (handle) SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end) - static_cast<int>(start);
}

int Edit::GetModified() { return handle ? static_cast<int>(SendMessageA(handle, EM_GETMODIFY, 0, 0)) : 0; }

void Edit::ClearModified() {
    if (handle) SendMessageA(handle, EM_SETMODIFY, 0, 0);
}

// --- ButtonEdit ---

ButtonEdit::ButtonEdit(Window* owner_, int id, DisPicture* picture_, int frame_)
    : Edit(owner_, id), picture(picture_), frame(frame_) {}

ButtonEdit::~ButtonEdit() = default;

void ButtonEdit::OnButton() {
    HWND target = owner && owner->handle ? owner->handle : GetParent(handle);
    // Posted, so the owner acts after the mouse or key handling has finished. The notification
    // code is 0, for which OnNotify calls OnClicked.
    PostMessageA(target, WM_COMMAND, MAKEWPARAM(controlId, 0), reinterpret_cast<LPARAM>(handle));
}

// Zero means there is no strip, and the message handlers then act as for a plain field. A picture
// frame 16 wide gives 20. The width is read after Load.
int ButtonEdit::StripWidth() {
    if (!picture || !shown) return 0;
    picture->Load();
    return picture->frameWidth + 4;
}

void ButtonEdit::RecalcFrame() {
    if (!handle) return;
    RECT r;
    GetWindowRect(handle, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The window is made a pixel wider and then set back. With SWP_FRAMECHANGED the second call
    // brings WM_NCCALCSIZE, where the strip is cut off or given back.
    SetWindowPos(handle, nullptr, 0, 0, w + 1, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(handle, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Takes a frame number counted from 1: 3 shows frame 2. Zero or less hides the button and keeps
// the frame.
void ButtonEdit::SetButton(int n) {
    if (n > 0) frame = n - 1;
    ShowButton(n > 0);
}

void ButtonEdit::ShowButton(int on) {
    // Compared as truth values, so an unchanged state does not resize the window.
    if ((shown != 0) == (on != 0)) return;
    shown = on ? 1 : 0;
    RecalcFrame();
}

void ButtonEdit::OnCreate() {
    Edit::OnCreate();
    RecalcFrame();
}

RECT ButtonEdit::ButtonRect() {
    RECT c = ClientInWindow(handle);
    // WM_NCCALCSIZE ended the client area where the strip begins: a client right of 80 and a strip
    // of 20 give 80 to 100, in window coordinates.
    return RECT{c.right, c.top, c.right + StripWidth(), c.bottom};
}

void ButtonEdit::PaintButton() {
    if (!handle || !StripWidth()) return;
    // The strip is outside the client area, so an ordinary client DC would clip it away.
    WindowDC dc(handle, nullptr, WholeWindow::Yes);
    RECT r = ButtonRect();
    HWND parent = GetParent(handle);
    if (frameInParent && look3D && parent) {
        // The parent's sunken frame runs on above and below the button.
        RECT w;
        GetWindowRect(handle, &w);
        // Adding the window's origin gives screen points, which are then mapped to the parent.
        POINT ends[2] = {{w.left + r.left, w.top + r.top}, {w.left + r.right, w.top + r.bottom}};
        MapWindowPoints(nullptr, parent, ends, 2);
        WindowDC outer(parent);
        outer.SelectPen(SysColorPen(COLOR_BTNSHADOW).handle);
        MoveToEx(outer.dc, ends[0].x, ends[0].y - 1, nullptr);
        LineTo(outer.dc, ends[1].x, ends[0].y - 1);
        outer.SelectPen(SysColorPen(COLOR_BTNHIGHLIGHT).handle);
        MoveToEx(outer.dc, ends[0].x, ends[1].y, nullptr);
        LineTo(outer.dc, ends[1].x, ends[1].y);
    }
    // A shadow line parts the button from the text.
    dc.SelectPen(SysColorPen(COLOR_BTNSHADOW).handle);
    MoveToEx(dc.dc, r.left, r.top, nullptr);
    LineTo(dc.dc, r.left, r.bottom);
    r.left += 1;
    const bool disabled = (GetWindowLongA(handle, GWL_STYLE) & WS_DISABLED) != 0;
    Shell().DrawToolButton(dc.dc, r, picture, frame, pressed && !disabled ? kToolPressed : kToolRaised, disabled);
}

void ButtonEdit::ReleaseButton() {
    // Cleared before painting, so that the button is drawn raised.
    pressed = 0;
    PaintButton();
    if (GetCapture() == handle) ReleaseCapture();
}

LRESULT ButtonEdit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCALCSIZE: {
        // The control takes off its own borders first; the strip then comes from what is left.
        const LRESULT r = DefaultProc(msg, wParam, lParam);
        if (const int strip = StripWidth()) {
            RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                  : reinterpret_cast<RECT*>(lParam);
            // In a window narrower than the strip the client area becomes empty instead of
            // inverted.
            client->right = std::max(client->left, client->right - strip);
        }
        return r;
    }
    case WM_NCHITTEST:
        if (const int strip = StripWidth()) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(handle, &p);
            RECT c;
            GetClientRect(handle, &c);
            // As a "scroll bar" the strip gets its presses as WM_NCLBUTTONDOWN, caught below
            // before the control can look for a real bar.
            if (p.x >= c.right && p.x < c.right + strip - 1 && p.y >= c.top && p.y < c.bottom) return HTVSCROLL;
        }
        break;
    case WM_NCPAINT:
    case WM_ENABLE: {
        const LRESULT r = DefaultProc(msg, wParam, lParam);
        // Painted after the control, which would otherwise draw over the strip; WM_ENABLE changes
        // the button's look too.
        PaintButton();
        return r;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == HTVSCROLL) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Non-client messages carry screen coordinates, while OnMouse expects client ones.
            ScreenToClient(handle, &p);
            OnMouse(WM_NCLBUTTONDOWN, 0, p.x, p.y);
            return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK: return 0;
    default: break;
    }
    return Edit::HandleMessage(msg, wParam, lParam);
}

void ButtonEdit::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        pressed = 1;
        PaintButton();
        // With the capture, moves and the release come here even when the pointer leaves the
        // window.
        SetCapture(handle);
        SetFocus();
        return;
    case WM_MOUSEMOVE:
        if (pressed) {
            POINT p{x, y};
            WindowPoint(handle, &p, false);
            const RECT r = ButtonRect();
            // Leaving the button cancels the press: coming back does not press it again, and the
            // later release is no click.
            if (!PtInRect(&r, p)) ReleaseButton();
            return;
        }
        break;
    case WM_LBUTTONUP:
        if (pressed) {
            // The capture is given up before the owner is told of the click.
            ReleaseButton();
            OnButton();
            return;
        }
        break;
    default: break;
    }
    Edit::OnMouse(msg, keys, x, y);
}

void ButtonEdit::OnKeyDown(unsigned* key) {
    if (*key == VK_F4) {
        OnButton();
        *key = 0;
        return;
    }
    Edit::OnKeyDown(key);
}

int ButtonEdit::OnNotify(int code) {
    if (code == 0) return OnClicked();
    return Edit::OnNotify(code);
}

// --- Spin ---

Spin::Spin(Window* owner_, int id, DWORD style_) : Edit(owner_, id, style_) {}

// Hook called with 1 at the maximum and -1 at the minimum, when the value is already clamped but
// not yet shown.
void Spin::OnClamp(int) {}

void Spin::ShowValue() {
    char text[16];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<unsigned>(value)));
    // Text typed that already reads the value stays, caret and all: typing
    // "17" must not come out as "71".
    char shown[16] = "";
    if (handle) GetText(shown, sizeof shown);
    if (handle && strcmp(shown, text) == 0) return;
    SetText(text);
}

int Spin::FilterChar(unsigned* ch) {
    // The base filter runs first. A tab it turned into a blank is then refused, and so is a minus
    // sign.
    if (const int r = Edit::FilterChar(ch)) return r;
    return (*ch >= '0' && *ch <= '9') ? 0 : 1;
}

// Returns 1 if the value was accepted and 0 if it was clamped. The comparison is unsigned, so -1
// counts as 4294967295. The minimum must not exceed the maximum.
int Spin::SetValue(int v) {
    const unsigned u = static_cast<unsigned>(v);
    if (u > maximum) {
        value = static_cast<int>(maximum);
        OnClamp(1);
        // Shown even if the value was already at the limit, since the text may differ: with a
        // maximum of 100, typing 150 puts 100 back. The value is set first, so the text change
        // this causes finds them equal and stops.
        ShowValue();
        return 0;
    }
    if (u < minimum) {
        value = static_cast<int>(minimum);
        OnClamp(-1);
        ShowValue();
        return 0;
    }
    if (value != v) {
        value = v;
        ShowValue();
    }
    return 1;
}

void Spin::Step(int direction) {
    if (direction < 0 && static_cast<unsigned>(value) == 0) {
        // Below zero would wrap to the largest value and clamp to the
        // maximum: it clamps to the minimum instead.
        value = static_cast<int>(minimum);
        OnClamp(-1);
        ShowValue();
    } else {
        SetValue(value + direction);
    }
    // Everything is selected, so digits typed next replace the number.
    SetSel(0, -1);
}

void Spin::OnTextChanged() {
    char text[16] = "";
    GetText(text, sizeof text);
    // An empty field reads as 0. When the value is clamped the text is rewritten, so the caret is
    // put back at its end.
    if (SetValue(static_cast<int>(atol(text)))) return;
    SetSel(GetLength(), 0);
}

void Spin::RecalcFrame() {
    if (!handle) return;
    RECT r;
    GetWindowRect(handle, &r);
    // The size stays the same; SWP_FRAMECHANGED alone asks for WM_NCCALCSIZE.
    SetWindowPos(handle, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Spin::OnCreate() {
    Edit::OnCreate();
    ShowValue();
    // Edit::OnCreate has already sent the earlier limit, so the field and the control are both
    // updated.
    limit = 12;
    SendMessageA(handle, EM_LIMITTEXT, 12, 0);
    RecalcFrame();
}

RECT Spin::ArrowRect() {
    RECT c = ClientInWindow(handle);
    return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
}

// Takes window coordinates and gives 0 outside, 1 for the upper arrow and 2 for the lower. In a
// strip from 2 to 22 the lower one starts at y = 12.
int Spin::ArrowAt(POINT p) {
    const RECT r = ArrowRect();
    if (!PtInRect(&r, p)) return 0;
    return p.y < r.top + (r.bottom - r.top) / 2 ? 1 : 2;
}

void Spin::PaintArrows() {
    if (!handle) return;
    WindowDC dc(handle, nullptr, WholeWindow::Yes);
    const RECT strip = ArrowRect();
    const int half = (strip.bottom - strip.top) / 2;
    const bool disabled = (GetWindowLongA(handle, GWL_STYLE) & WS_DISABLED) != 0;
    for (int arrow = 1; arrow <= 2; ++arrow) {
        RECT b = strip;
        if (arrow == 1)
            b.bottom = b.top + half;
        else
            b.top += half;
        // The ring moves b in by one pixel, so the triangle is measured inside the frame.
        DrawFrame3D(dc.dc, &b, 1, pressedArrow == arrow ? Sunken::Yes : Sunken::No, Fill::Yes);
        const int bw = b.right - b.left, bh = b.bottom - b.top;
        // Half the triangle's base, and also its height. An inside of 16 by 9 gives min(8, 8) / 2
        // = 4; very small buttons still get 1.
        const int hw = std::max(1, std::min(bw / 2, bh - 1) / 2);
        // A pressed arrow moves one pixel right and down.
        const int cx = (b.left + b.right) / 2 + (pressedArrow == arrow ? 1 : 0);
        const int cy = (b.top + b.bottom) / 2 + (pressedArrow == arrow ? 1 : 0);
        const int tip = arrow == 1 ? cy - hw / 2 : cy + hw / 2;
        const int base = arrow == 1 ? tip + hw : tip - hw;
        const POINT tri[3] = {{cx, tip}, {cx - hw, base}, {cx + hw, base}};
        HBRUSH brush = disabled ? DisabledBrush().handle : SysColorBrush(COLOR_WINDOWTEXT).handle;
        dc.SelectBrush(brush);
        // Without an outline the triangle has just the brush's colour.
        dc.SelectPen(static_cast<HPEN>(GetStockObject(NULL_PEN)));
        Polygon(dc.dc, tri, 3);
    }
}

void Spin::ReleaseArrow() {
    // Cleared before painting so that both arrows are drawn raised, and so that a timer message
    // still waiting does not step.
    pressedArrow = 0;
    PaintArrows();
    if (GetCapture() == handle) ReleaseCapture();
    KillTimer(handle, kSpinTimer);
}

LRESULT Spin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCALCSIZE: {
        const LRESULT r = DefaultProc(msg, wParam, lParam);
        RECT* client =
            wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        client->right = std::max(client->left, client->right - GetSystemMetrics(SM_CXVSCROLL));
        return r;
    }
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Hit testing gets screen coordinates, and ArrowAt works in window ones.
        WindowPoint(handle, &p, true);
        if (ArrowAt(p)) return HTVSCROLL;
        break;
    }
    case WM_NCPAINT:
    case WM_ENABLE: {
        const LRESULT r = DefaultProc(msg, wParam, lParam);
        PaintArrows();
        return r;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == HTVSCROLL) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            WindowPoint(handle, &p, true);
            if (const int arrow = ArrowAt(p)) {
                pressedArrow = arrow;
                PaintArrows();
                SetCapture(handle);
                SetFocus();
                firstRepeat = 1;
                // The first step comes at once, the next after the double-click time, and later
                // ones every kRepeatDelay milliseconds.
                SetTimer(handle, kSpinTimer, GetDoubleClickTime(), nullptr);
                Step(arrow == 1 ? 1 : -1);
            }
            return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK: return 0;
    case WM_TIMER:
        if (wParam == kSpinTimer) {
            // A timer message may still arrive after the release; it just stops the timer.
            if (!pressedArrow) {
                KillTimer(handle, kSpinTimer);
                return 0;
            }
            if (firstRepeat) {
                firstRepeat = 0;
                // Setting a timer with the same id replaces the long first interval with the short
                // one.
                SetTimer(handle, kSpinTimer, kRepeatDelay, nullptr);
            }
            Step(pressedArrow == 1 ? 1 : -1);
            return 0;
        }
        break;
    default: break;
    }
    return Edit::HandleMessage(msg, wParam, lParam);
}

void Spin::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    if (pressedArrow && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP)) {
        POINT p{x, y};
        WindowPoint(handle, &p, false);
        // Sliding off the pressed arrow, even onto the other one, ends the repeat.
        if (msg == WM_LBUTTONUP || ArrowAt(p) != pressedArrow) ReleaseArrow();
        return;
    }
    Edit::OnMouse(msg, keys, x, y);
}

void Spin::OnKeyDown(unsigned* key) {
    if (*key == VK_UP || *key == VK_DOWN) {
        // The key is used up here, so the arrow keys do not also move the caret.
        Step(*key == VK_UP ? 1 : -1);
        *key = 0;
        return;
    }
    Edit::OnKeyDown(key);
}
