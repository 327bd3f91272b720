// What the main window does with its document windows: tile layouts for one to eight, closing all or the chosen
// ones, and the window list of the menu.
#include "shell/Mdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/listbox.h"
#include "platform/mdi.h"
#include "platform/modules.h"
#include "platform/scrollbars.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "gui/CommandIds.h"

namespace {

// Each entry gives columns, rows and then one cell per window as x, y, width and height in grid
// units. Five windows use a 6 by 5 grid, because 6 divides by both 3 and 2: three cells of 2 by 3
// on top and two of 3 by 2 below, 18 + 12 = 30 units, the full grid. A new layout must cover its
// grid in the same way.
const TileLayout kLayouts[8] = {
    {1, 1, {{0, 0, 1, 1}}},
    {1, 2, {{0, 0, 1, 1}, {0, 1, 1, 1}}},
    {2, 3, {{0, 0, 1, 2}, {1, 0, 1, 2}, {0, 2, 2, 1}}},
    {2, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}},
    {6, 5, {{0, 0, 2, 3}, {2, 0, 2, 3}, {4, 0, 2, 3}, {0, 3, 3, 2}, {3, 3, 3, 2}}},
    {3, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}},
    {6, 7, {{0, 0, 2, 3}, {2, 0, 2, 3}, {4, 0, 2, 3}, {0, 3, 3, 2}, {3, 3, 3, 2}, {0, 5, 3, 2}, {3, 5, 3, 2}}},
    {6, 8,
     {{0, 0, 2, 3}, {2, 0, 2, 3}, {4, 0, 2, 3}, {0, 3, 2, 3}, {2, 3, 2, 3}, {4, 3, 2, 3}, {0, 6, 3, 2}, {3, 6, 3, 2}}},
};

// A plain on/off flag and not a count: the end of any ClosingAllScope sets it to 0, so scopes must
// not be nested.
int gClosingAll = 0;

// Sets the closing-all flag for a scope, also when an exception leaves it.
struct ClosingAllScope {
    ClosingAllScope() { gClosingAll = 1; }
    ~ClosingAllScope() { gClosingAll = 0; }
};

Window* ObjectOf(HWND hwnd) { return Window::FromHandle(hwnd); }

// Redraw of a window locked for a scope (no object: nothing).
struct LockRedraw {
    explicit LockRedraw(HWND hwnd) : window(hwnd) { SendMessageA(window, WM_SETREDRAW, FALSE, 0); }
    ~LockRedraw() {
        SendMessageA(window, WM_SETREDRAW, TRUE, 0);
        // Whatever changed while redraw was off has not been drawn, so the whole window is
        // invalidated once redraw is on again.
        InvalidateRect(window, nullptr, TRUE);
    }
    HWND window;
};

}  // namespace

// Null for 0 or for more than eight windows; callers must test it. One window uses entry 0.
const TileLayout* TileLayoutFor(int n) { return n >= 1 && n <= 8 ? &kLayouts[n - 1] : nullptr; }

int& ClosingAll() { return gClosingAll; }

// Climbs from the focused control to the direct child of the client that contains it. The result
// is null when the focus is outside the client or on the client itself, as the climb then runs out
// of parents.
HWND GetFocusChild(HWND client) {
    HWND w = GetFocus();
    while (w && GetParent(w) != client) w = GetParent(w);
    return w;
}

// A snapshot in z-order, topmost first, without owned windows. Callers can activate or close
// windows while going through it, which would upset a walk along the live sibling chain.
std::vector<HWND> ListedChildren(HWND client) {
    std::vector<HWND> children;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (!GetWindow(h, GW_OWNER)) children.push_back(h);
    return children;
}

void TileWindows(HWND client, const std::vector<HWND>& windows) {
    const TileLayout* layout = TileLayoutFor(static_cast<int>(windows.size()));
    if (!layout) return;
    LockRedraw lock(client);
    // Hidden before the client area is measured, so that the tiles also cover the space the bars
    // took.
    ShowScrollBar(client, SB_BOTH, FALSE);
    RECT rc;
    GetClientRect(client, &rc);
    const int W = rc.right, H = rc.bottom;
    for (size_t i = 0; i < windows.size(); ++i) {
        HWND w = windows[i];
        // A window that has gone is skipped but its cell is not given to another, so the rest keep
        // their places and a gap remains.
        if (!IsWindow(w) || !ObjectOf(w)) continue;
        // Each window is activated in turn, so the last one in the list ends up active. A
        // maximised or minimised window must be restored before it can take a tile's size.
        SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
        SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(w), 0);
        const TileCell& c = layout->cells[i];
        // Multiplying before dividing keeps the precision. For the second of five windows in an
        // area of 1000 by 600, left is 2 * 1000 / 6 = 333, the width is also 333 and the height is
        // 3 * 600 / 5 = 360.
        const int left = c.x * W / layout->columns, top = c.y * H / layout->rows;
        int width = W * c.w / layout->columns, height = c.h * H / layout->rows;
        MINMAXINFO info{};
        info.ptMaxTrackSize = POINT{W, H};
        info.ptMinTrackSize = POINT{0, 0};
        // The window may tighten the limits filled in above. A tile 333 wide with a minimum of 400
        // becomes 400 and overlaps its neighbour; if the limits conflict, the maximum wins because
        // it is applied last.
        SendMessageA(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        width = std::min(std::max(width, static_cast<int>(info.ptMinTrackSize.x)), static_cast<int>(info.ptMaxTrackSize.x));
        height = std::min(std::max(height, static_cast<int>(info.ptMinTrackSize.y)), static_cast<int>(info.ptMaxTrackSize.y));
        MoveWindow(w, left, top, width, height, TRUE);
    }
}

namespace {

// Whether the close loop of command takes child (2450/2451 leave windows
// that say they are not document windows).
bool Closes(int command, HWND child) {
    if (command == cmd::kOriginalState) return true;
    Window* w = ObjectOf(child);
    // A child without a Window object cannot be asked, so it is closed along with the documents.
    return !w || w->Notify(kIsDocWindow, 0, 0) != 0;
}

}  // namespace

// Returns 0 if the frame refuses or a window stays open, and the frame is then not told to carry
// out the command. Windows closed before the one that stayed are not brought back.
int CloseAllWindows(MDIframe& frame, int command) {
    HWND client = frame.client.handle;
    if (!client || !frame.QueryCloseAll()) return 0;
    {
        // The block ends before the frame is notified, so redraw is on and the closing flag is off
        // again when the frame starts to open windows.
        LockRedraw lock(client);
        ClosingAllScope closing;
        for (;;) {
            HWND target = nullptr;
            // The search starts afresh after each close. Closing one window may reorder or destroy
            // others, so no sibling handle is kept across the message.
            for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if (Closes(command, h)) {
                    target = h;
                    break;
                }
            if (!target) break;
            SendMessageA(target, WM_CLOSE, 0, 0);
            // A window that stayed open would be taken again for ever: the
            // rest stay, as for a refusal.
            if (IsWindow(target)) return 0;
        }
    }
    SendMessageA(frame.handle, WM_USER, static_cast<WPARAM>(command), 0);
    // Closing and reopening windows can move the focus, so it is given back to a dialog that is
    // still up.
    if (Window* modal = ModalDialog(); modal && modal->handle) SetFocus(modal->handle);
    return 1;
}

// Works in two passes: every window is asked first, and a single refusal leaves them all open. The
// handles are tested again in the second pass, because closing one window may take another with
// it. The result 1 means that none refused, not that all have gone.
int CloseSelectedWindows(const std::vector<HWND>& windows) {
    for (HWND w : windows) {
        Window* object = IsWindow(w) ? ObjectOf(w) : nullptr;
        if (object && !object->Notify(Window::kMayClose, 0, 0)) return 0;
    }
    ClosingAllScope closing;
    for (HWND w : windows)
        if (IsWindow(w)) SendMessageA(w, WM_CLOSE, 0, 0);
    return 1;
}

void CloseFirstChildren(HWND client) {
    LockRedraw lock(client);
    ClosingAllScope closing;
    // Takes whatever child is first after each close and stops at one without a Window object.
    for (HWND first = GetWindow(client, GW_CHILD); first && ObjectOf(first); first = GetWindow(client, GW_CHILD)) {
        SendMessageA(first, WM_CLOSE, 0, 0);
        // If the same window is still first, the loop would pick it for ever.
        if (IsWindow(first) && GetWindow(client, GW_CHILD) == first) break;  // it stays open
    }
}

void WindowMenuList(HWND client, HMENU menu) {
    // The popup may hold entries from the last time it opened. The whole id range is deleted, as
    // the number of old entries is not known; deleting an absent id does nothing.
    for (int id = kWindowListFirst; id < kWindowListFirst + kWindowListMax; ++id) DeleteMenu(menu, id, MF_BYCOMMAND);
    HWND focus = GetFocusChild(client);
    int k = 0;
    for (HWND child : ListedChildren(client)) {
        if (k == kWindowListMax) break;
        char title[80] = "";
        // At most 76 characters and the terminator are copied. With the ampersand, a number and a
        // space, the text fits the 96 bytes of item.
        GetWindowTextA(child, title, 77);
        char item[96];
        snprintf(item, sizeof item, "&%u %s", static_cast<unsigned>(k + 1), title);
        // The id encodes the position: the third child gets kWindowListFirst + 2 and the text "&3"
        // with its title. MDIclient::OnCommand turns the id back into a position in
        // ListedChildren().
        AppendMenuA(menu, static_cast<UINT>(MF_STRING) | (child == focus ? static_cast<UINT>(MF_CHECKED) : 0u), kWindowListFirst + k, item);
        ++k;
    }
}

// The list travels as a message's lParam and ends with a null handle, so three windows need four
// entries. Ownership goes with the message: TakeHandleList() frees it.
HWND* NewHandleList(const std::vector<HWND>& windows) {
    HWND* list = new HWND[windows.size() + 1];
    std::copy(windows.begin(), windows.end(), list);
    list[windows.size()] = nullptr;
    return list;
}

namespace {

constexpr int32_t kErrCreateWindow = 685;
constexpr int kClientEnabled = 1;
// The first child window id given to the platform's client, which numbers its children upwards
// from it.
constexpr int kFirstListed = 10100;
constexpr UINT kCloseFocusChild = 62209, kNextChild = 62210;

// Takes over a handle list of WM_USER 1002 or 1003.
std::vector<HWND> TakeHandleList(LPARAM lParam) {
    std::vector<HWND> windows;
    HWND* list = reinterpret_cast<HWND*>(lParam);
    if (!list) return windows;
    // Copied up to the null handle and then freed, so a list may be taken only once. A null lParam
    // gives an empty vector.
    for (HWND* h = list; *h; ++h) windows.push_back(*h);
    delete[] list;
    return windows;
}

}  // namespace

// --- MDIclient ---

MDIclient::MDIclient(MDIframe& frame_) : frame(frame_) { helpTopic = kHelpTopic; }

MDIclient::~MDIclient() {
    // The window library's object must not keep (or unbind) this handle.
    if (frame.client.handle == handle) {
        frame.client.handle = nullptr;
        frame.client.oldProc = nullptr;
    }
}

const char* MDIclient::ClassName() { return WC_MDICLIENTA; }

void MDIclient::Create(const RECT& rect, HWND parent) {
    // The platform's client shows no scroll bars of its own: none are asked for.
    CLIENTCREATESTRUCT ccs{nullptr, static_cast<UINT>(kFirstListed)};
    // The right and bottom values are passed as width and height, so the rectangle must start at
    // 0, 0, as the one from Desctop::OnCreate does.
    HWND hwnd = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_CLIPCHILDREN, rect.left, rect.top, rect.right,
                                rect.bottom, parent, nullptr, GetModuleHandleA(nullptr), &ccs);
    if (!hwnd) ThrowError(kErrCreateWindow, 0, WC_MDICLIENTA);
    Attach(hwnd);
}

void MDIclient::Attach(HWND hwnd) {
    Window::Attach(hwnd);
    // The frame's own client object stays on the same handle, unbound: what
    // it is asked goes through the window procedure to this object.
    frame.client.handle = hwnd;
    // Read after Window::Attach(), so that it is the procedure in force from then on. A null
    // handle clears the pointer as well.
    frame.client.oldProc = hwnd ? reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) : nullptr;
}

void MDIclient::Paint(HDC dc, const RECT&) {
    RECT rc;
    GetClientRect(handle, &rc);
    // The clip exclusions below must not stay in the caller's device context; RestoreDC removes
    // them.
    const int saved = SaveDC(dc);
    for (HWND child = GetWindow(handle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT r;
        GetWindowRect(child, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(handle, &a);
        ScreenToClient(handle, &b);
        // Visible children are cut out of the clip region, so the background fill leaves them
        // untouched and they do not flicker.
        ExcludeClipRect(dc, a.x, a.y, b.x, b.y);
    }
    // Without a brush of the frame's own, the empty workspace shows the
    // desktop's application-workspace colour.
    FillRect(dc, &rc, (frame.background ? frame.background : &SysColorBrush(COLOR_APPWORKSPACE))->handle);
    RestoreDC(dc, saved);
}

LRESULT MDIclient::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS:
        // With no child there is nothing to pass the focus to, so the default handling is skipped.
        if (!GetWindow(handle, GW_CHILD)) return 0;
        break;
    case WM_ERASEBKGND: return 1;  // Paint fills what the children leave
    case WM_COMMAND:
        if (LOWORD(wParam) == kTakeFocus) {
            // Refused while a modal dialog is up, which must keep the focus. The command counts as
            // handled anyway.
            if (!ModalDialog()) ::SetFocus(handle);
            return 0;
        }
        break;
    case WM_MDIDESTROY: {
        BOOL maximised = FALSE;
        SendMessageA(handle, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
        if (!maximised) break;
        // A maximised desktop stays maximised when a window closes.
        RedrawLock lock(this);
        // The closing child is restored before the base destroys it. Afterwards the first
        // remaining child with a Window object is maximised, and the active one is activated
        // again.
        SendMessageA(handle, WM_MDIRESTORE, wParam, 0);
        const LRESULT r = Window::HandleMessage(msg, wParam, lParam);
        for (HWND h = GetWindow(handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            if (FromHandle(h)) {
                SendMessageA(handle, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(h), 0);
                break;
            }
        if (HWND active = reinterpret_cast<HWND>(SendMessageA(handle, WM_MDIGETACTIVE, 0, 0)))
            SendMessageA(handle, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(active), 0);
        // The flag belongs to the frame's placement. It is set even when no child is left, so the
        // workspace is still remembered as maximised after its last window closes.
        if (childrenMaximised) *childrenMaximised = 1;
        return r;
    }
    case WM_MDIMAXIMIZE: ShowScrollBar(handle, SB_BOTH, FALSE); break;
    case WM_USER:
        switch (wParam) {
        case kCloseSelected: {
            // The list is taken over at once, so the memory is freed whatever the closing does.
            const std::vector<HWND> windows = TakeHandleList(lParam);
            RedrawLock lock(this);
            return CloseSelectedWindows(windows);
        }
        case kTileSelected: TileWindows(handle, TakeHandleList(lParam)); return 0;
        case cmd::kOriginalState: CloseFirstChildren(handle); return 1;
        case cmd::kReloadDesktop:
        case cmd::kReloadDesktopKeep: return CloseAllWindows(frame, static_cast<int>(wParam));
        default: break;
        }
        break;
    case kRelayout: {
        HWND top = GetWindow(handle, GW_CHILD);
        // Starts at the second child: the topmost one is left out of this pass.
        for (HWND h = top ? GetWindow(top, GW_HWNDNEXT) : nullptr; h; h = GetWindow(h, GW_HWNDNEXT))
            if (Window* w = FromHandle(h)) w->OnResize();
        return 0;
    }
    default: break;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}

int MDIclient::OnCommand(int id) {
    switch (id) {
    case cmd::kCascade: SendMessageA(handle, WM_MDICASCADE, 0, 0); return 1;
    case cmd::kArrangeIcons: SendMessageA(handle, WM_MDIICONARRANGE, 0, 0); return 1;
    // Once the windows are closed, the number 2403 reaches the frame as the wParam of WM_USER.
    case cmd::kOriginalState: CloseAllWindows(frame, 2403); return 1;
    case cmd::kWindowsList: {
        MoreWindowsDialog dialog(handle);
        dialog.Execute();
        Shell().ResetToolBarsOnIdle(4);
        return 1;
    }
    case cmd::kTile: {
        std::vector<HWND> windows;
        // Minimised windows and those without a Window object are left out. With more than eight
        // left, the list is still sent and freed, but TileWindows() finds no layout and moves
        // nothing.
        for (HWND h : ListedChildren(handle))
            if (FromHandle(h) && !IsIconic(h)) windows.push_back(h);
        if (!windows.empty()) SendMessageA(handle, WM_USER, kTileSelected, reinterpret_cast<LPARAM>(NewHandleList(windows)));
        return 1;
    }
    case cmd::kReloadDesktop:
    case cmd::kReloadDesktopKeep: CloseAllWindows(frame, id); return 1;
    case kCloseFocusChild:
        if (HWND focus = GetFocusChild(handle)) SendMessageA(focus, WM_CLOSE, 0, 0);
        return 1;
    // The last argument of WM_MDINEXT chooses the direction: 0 goes to the next window and nonzero
    // to the previous one.
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
        // The default shortcuts Ctrl+Tab and Ctrl+Shift+Tab, as Ctrl+F6 does.
        if (HWND active = reinterpret_cast<HWND>(SendMessageA(handle, WM_MDIGETACTIVE, 0, 0)))
            SendMessageA(handle, WM_MDINEXT, reinterpret_cast<WPARAM>(active), id == SC_PREVWINDOW);
        return 1;
    case kNextChild: {
        std::vector<HWND> listed = ListedChildren(handle);
        HWND focus = GetFocusChild(handle);
        HWND next = nullptr;
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i] == focus && i + 1 < listed.size()) next = listed[i + 1];
        ::SetFocus(next);
        return 1;
    }
    default: break;
    }
    if (id >= kWindowListFirst && id < kWindowListFirst + kWindowListMax) {
        // Read again, since windows may have closed after the menu was built. An id past the end
        // is consumed without effect, and a minimised window is restored before it gets the focus.
        std::vector<HWND> listed = ListedChildren(handle);
        const size_t k = static_cast<size_t>(id - kWindowListFirst);
        if (k < listed.size()) {
            if (IsIconic(listed[k])) SendMessageA(handle, WM_MDIRESTORE, reinterpret_cast<WPARAM>(listed[k]), 0);
            ::SetFocus(listed[k]);
        }
        return 1;
    }
    return 0;
}

int MDIclient::CommandState(int id, int* state) {
    switch (id) {
    case cmd::kCascade:
    case cmd::kArrangeIcons:
    case cmd::kWindowsList:
    case cmd::kTile:
        if (handle && GetWindow(handle, GW_CHILD)) *state |= kClientEnabled;
        return 1;
    case cmd::kOriginalState: *state |= kClientEnabled; return 1;
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW: {
        const std::vector<HWND> listed = ListedChildren(handle);
        // Switching needs at least two windows.
        if (listed.size() > 1) *state |= kClientEnabled;
        return 1;
    }
    default: break;
    }
    return id >= kWindowListFirst && id < kWindowListFirst + kWindowListMax ? 1 : 0;
}

int MDIclient::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // The window's own handling comes first. Only messages it leaves are tried as MDI system keys,
    // such as Ctrl+F4.
    if (Window::PreTranslate(msg, handled, fromHook)) return 1;
    return handle && TranslateMDISysAccel(handle, msg) ? 1 : 0;
}

// --- The "Windows" dialog ---

namespace {
// Rows vary in height because long titles wrap. LBS_HASSTRINGS keeps the texts in the list
// although it is drawn by its owner, and LBS_EXTENDEDSEL allows several rows to be chosen with
// Shift and Ctrl.
constexpr DWORD kWndListStyle = LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_EXTENDEDSEL;
}

WndListBox::WndListBox(Window* owner, int id) : ListBox(owner, id, WS_BORDER | WS_VSCROLL | WS_TABSTOP | kWndListStyle) {}

const char* WndListBox::TemplateClass(DLGITEMTEMPLATE* item) {
    // Sorting has to go: the dialog adds windows in z-order and remembers the row of the focused
    // one, which later insertions would shift. Fixed-height drawing conflicts with the variable
    // style.
    item->style = (item->style & ~(LBS_SORT | LBS_OWNERDRAWFIXED)) | kWndListStyle;
    return ListBox::TemplateClass(item);
}

int WndListBox::MeasureItem(int index) {
    // The dialog sets measured only after all titles have been added, so rows have height 0 until
    // then.
    if (!measured || !handle || index < 0 || index >= count) return 0;
    char text[512] = "";
    GetItemText(text, sizeof text, index);
    RECT rc;
    GetClientRect(handle, &rc);
    // The 6 pixels are the margins of 3 on each side in DrawItem. Both must use the same width, or
    // the text would wrap differently from how it was measured.
    RECT calc{0, 0, std::max(1, static_cast<int>(rc.right) - 6), 0};
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(handle, WM_GETFONT, 0, 0)));
    // DT_CALCRECT draws nothing and only extends calc.bottom. Two lines of 16 pixels give 32, and
    // 4 are added for the space above and below: 36.
    DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    return static_cast<int>(calc.bottom - calc.top) + 4;
}

void WndListBox::DrawItem(HDC dc, const RECT& rect, int index, UINT state) {
    char text[512] = "";
    // An index outside the list leaves the text empty, so only the background and possibly the
    // focus frame are drawn.
    if (index >= 0 && index < count) GetItemText(text, sizeof text, index);
    const bool selected = state & ODS_SELECTED;
    FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT inner{rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom};
    DrawTextA(dc, text, -1, &inner, DT_WORDBREAK);
    if (state & ODS_FOCUS) DrawFocusRect(dc, &rect);
}

int WndListBox::OnNotify(int code) {
    const int r = ListBox::OnNotify(code);
    if (code == LBN_SELCHANGE)
        if (auto* dialog = dynamic_cast<MoreWindowsDialog*>(owner)) dialog->UpdateButtons();
    return r;
}

void WndListBox::OnDoubleClicked() {
    // Goes through the dialog's OK command, so the same test for exactly one chosen window
    // applies.
    if (owner) owner->OnCommand(IDOK);
}

MoreWindowsDialog::MoreWindowsDialog(HWND client_) : Dialog(kTemplate), client(client_), list(this, kList) {}

void MoreWindowsDialog::OnCreate() {
    Dialog::OnCreate();
    const HWND focus = GetFocusChild(client);
    int focusItem = 0;
    for (HWND child : ListedChildren(client)) {
        char title[512] = "";
        // The window is asked for its title first. The terminator is forced in case the buffer was
        // filled to the end, and an empty answer falls back to the caption.
        if (Window* w = FromHandle(child)) w->Notify(kTitleRequest, reinterpret_cast<intptr_t>(title), 0);
        title[sizeof title - 1] = 0;
        if (!title[0]) GetWindowTextA(child, title, sizeof title);
        const int at = list.AddString(title);
        // The handle is kept with the row, so Selected() can return windows without comparing
        // titles.
        list.SetItemData(reinterpret_cast<LPARAM>(child), at);
        if (child == focus) focusItem = at;
    }
    // Measuring is enabled only now, and the resize that follows lets the list use the real
    // heights.
    list.measured = 1;
    list.OnResize();
    if (list.count > 0) {
        // Preselects the window that has the focus, or the first row if none has. UpdateButtons()
        // must come after this, as it counts the selection.
        SendMessageA(list.handle, LB_SETSEL, TRUE, focusItem);
        SendMessageA(list.handle, LB_SETCARETINDEX, static_cast<WPARAM>(focusItem), 0);
    }
    UpdateButtons();
    CenterWindow(handle);
}

std::vector<HWND> MoreWindowsDialog::Selected() {
    std::vector<HWND> windows;
    if (!list.handle) return windows;
    const int n = static_cast<int>(SendMessageA(list.handle, LB_GETSELCOUNT, 0, 0));
    if (n <= 0) return windows;
    std::vector<int> items(static_cast<size_t>(n));
    SendMessageA(list.handle, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data()));
    // Puts the windows in list order. For tiling this decides which window gets which cell.
    std::sort(items.begin(), items.end());
    for (int i : items) windows.push_back(reinterpret_cast<HWND>(list.GetItemData(i)));
    return windows;
}

void MoreWindowsDialog::UpdateButtons() {
    if (!handle) return;
    const size_t n = Selected().size();
    EnableWindow(GetDlgItem(handle, IDOK), n == 1);
    EnableWindow(GetDlgItem(handle, kClose), n >= 1);
    // Eight is the largest number TileLayoutFor() has a layout for; OnCommand repeats the limit.
    EnableWindow(GetDlgItem(handle, kTile), n >= 1 && n <= 8);
}

int MoreWindowsDialog::OnOK() {
    // Read before Dialog::OnOK() ends the dialog, because the selection is taken from the list box
    // itself. Unless exactly one row is chosen, it returns without ending the dialog.
    const std::vector<HWND> windows = Selected();
    if (windows.size() != 1) return 0;
    Dialog::OnOK();
    HWND w = windows[0];
    // The window may have gone while the dialog was open.
    if (!IsWindow(w)) return 1;
    if (IsIconic(w)) SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(w), 0);
    ::SetFocus(w);
    return 1;
}

int MoreWindowsDialog::OnCommand(int id) {
    if (id == kClose || id == kTile) {
        const std::vector<HWND> windows = Selected();
        if (windows.empty() || (id == kTile && windows.size() > 8)) return 1;
        // Posted, so the client acts from the message loop and not inside this handler. The handle
        // list now belongs to the message, and MDIclient frees it on arrival.
        PostMessageA(client, WM_USER, static_cast<WPARAM>(id == kClose ? kCloseSelected : kTileSelected),
                     reinterpret_cast<LPARAM>(NewHandleList(windows)));
        Dialog::OnOK();
        return 1;
    }
    return Dialog::OnCommand(id);
}
