// The MDI client, its children and the frame's default procedure (mdi.h).
//
// The client keeps its state in its window bytes: the children in creation
// order (their ids), the active one, whether it is maximised, and what it
// put into the frame's menu bar while it is (the child's system menu, so
// that exactly that item is taken out again even after the child's own
// menu is gone).
#include "platform/mdi.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/menus.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "mdi/Mdi.h"

namespace platform::mdi {

namespace {

// Runs a multiple-document workspace: it creates, activates, arranges and closes child windows and
// keeps the frame's title, menu bar and window list in step. Messages come in through ClientProc,
// DefFrameProcA and DefMDIChildProcA, which work on one Client record per client window. Activate
// is the centre of it: it moves activation, focus and the maximised state from one child to
// another. Maximising is asked for with ShowWindow and recorded when the child's WM_SIZE reaches
// MaximizedChanged. Sent messages can destroy windows or re-enter this code, so handles are tested
// again after them. RegisterClientClass must run before a client is created.
constexpr size_t kWindowListMax = 9;

// Allocated in WM_NCCREATE and deleted in WM_NCDESTROY of the client window, whose extra bytes
// hold the pointer. Menus and windows are kept as plain handles that may die at any time, so they
// are tested before use.
struct Client {
    HWND self = nullptr;
    HWND frame = nullptr;
    HMENU windowMenu = nullptr;
    UINT firstChild = 0;
    std::vector<HWND> children;  // creation order: child k has id firstChild + k
    HWND active = nullptr;
    bool maximized = false;       // the active child is maximised
    HMENU barItemMenu = nullptr;  // the system menu leading the frame's bar
    HMENU bar = nullptr;          // the bar holding it
    std::string frameTitle;       // the frame's title without the suffix
    bool listSeparator = false;   // the window list added a separator
};

// Checks the class name before reading the extra bytes, since in another kind of window they would
// hold something else. The answer is also null while the client has no state yet or has already
// lost it.
Client* StateOf(HWND client) {
    char name[16];
    // A longer class name is cut to 15 characters, still more than WC_MDICLIENTA has, so it can't
    // match by being cut.
    if (!client || !GetClassNameA(client, name, sizeof name)) return nullptr;
    // Class names ignore case, so the name is raised to capitals before comparing.
    for (char* p = name; *p; ++p) *p = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    if (std::string(name) != WC_MDICLIENTA) return nullptr;
    return reinterpret_cast<Client*>(GetWindowLongPtrA(client, 0));
}

Client* ClientOfChild(HWND child) { return StateOf(GetParent(child)); }

void Prune(Client& c) {
    c.children.erase(std::remove_if(c.children.begin(), c.children.end(), [](HWND h) { return !IsWindow(h); }),
                     c.children.end());
    if (c.active && !IsWindow(c.active)) c.active = nullptr;
}

bool Known(const Client& c, HWND h) { return std::find(c.children.begin(), c.children.end(), h) != c.children.end(); }

// The children in Z order, topmost first.
std::vector<HWND> ZOrder(Client& c) {
    Prune(c);
    std::vector<HWND> out;
    // GW_CHILD starts at the topmost window. Child windows of the client that were not registered
    // as MDI children are left out.
    for (HWND h = GetWindow(c.self, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (Known(c, h)) out.push_back(h);
    return out;
}

// Text beyond 255 characters is cut to fit the buffer.
std::string TextOf(HWND hwnd) {
    char buffer[256];
    int n = GetWindowTextA(hwnd, buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

void SetFrameTitle(Client& c) {
    if (!IsWindow(c.frame)) return;
    // The title is built anew from the stored plain one, so suffixes can't pile up: "App" becomes
    // "App - [Doc]" and goes back to "App" later.
    std::string title = c.frameTitle;
    if (c.maximized && c.active) title += " - [" + TextOf(c.active) + "]";
    // Straight to the default: the frame's own WM_SETTEXT would take the
    // suffix for a new title.
    DefWindowProcA(c.frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

// Closes the gap after a removal. With firstChild 100 and three children, losing 101 turns the old
// 102 into 101. DefFrameProcA relies on this when it turns a command id into an index.
void RenumberIds(Client& c) {
    for (size_t k = 0; k < c.children.size(); ++k)
        SetWindowLongPtrA(c.children[k], GWL_ID, static_cast<LONG_PTR>(c.firstChild + k));
}

// Takes the old list out and appends a new one, so it can be called after any change of children,
// titles or activation.
void RebuildWindowList(Client& c) {
    if (!c.windowMenu || !IsMenu(c.windowMenu)) return;
    // Tries all nine possible ids, because the number listed last time isn't kept. Deleting an id
    // that isn't there merely fails.
    for (UINT id = c.firstChild; id < c.firstChild + kWindowListMax; ++id) DeleteMenu(c.windowMenu, id, MF_BYCOMMAND);
    if (c.listSeparator) {
        int n = GetMenuItemCount(c.windowMenu);
        // With the list gone its separator should be the last item. The type is checked first, so
        // an item the application has since appended is not deleted by mistake.
        if (n > 0 && (GetMenuState(c.windowMenu, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
            DeleteMenu(c.windowMenu, static_cast<UINT>(n - 1), MF_BYPOSITION);
        c.listSeparator = false;
    }
    Prune(c);
    if (c.children.empty()) return;
    // A menu holding nothing but the window list gets no separator.
    if (GetMenuItemCount(c.windowMenu) > 0) {
        AppendMenuA(c.windowMenu, MF_SEPARATOR, 0, nullptr);
        c.listSeparator = true;
    }
    // Lists the first nine children in creation order, so that each has a one-digit mnemonic such
    // as "&1 Doc". The item's id equals the child's window id, and choosing it comes back as
    // WM_COMMAND in DefFrameProcA.
    for (size_t k = 0; k < c.children.size() && k < kWindowListMax; ++k) {
        char label[300];
        std::snprintf(label, sizeof label, "&%u %s", static_cast<unsigned>(k + 1), TextOf(c.children[k]).c_str());
        AppendMenuA(c.windowMenu, MF_STRING | (c.children[k] == c.active ? UINT{MF_CHECKED} : 0u), c.firstChild + k,
                    label);
    }
}

// Takes the maximised child's items out of the frame's bar.
void RemoveBarItems(Client& c) {
    // Both fields are cleared before the menu is touched, so a repeated call finds nothing left to
    // remove, and they do not stay set when the bar is already gone.
    HMENU bar = c.bar;
    c.bar = nullptr;
    HMENU sys = c.barItemMenu;
    c.barItemMenu = nullptr;
    if (!bar || !IsMenu(bar)) return;
    // Goes from the end, because removing an item shifts the positions of those after it.
    for (int k = GetMenuItemCount(bar) - 1; k >= 0; --k) {
        bool picture = false;
        UINT state = GetMenuState(bar, static_cast<UINT>(k), MF_BYPOSITION);
        // GetSubMenu answers null for plain items, so without the test of sys a null system menu
        // would match all of them.
        if (GetSubMenu(bar, k) == sys && sys) picture = true;
        UINT id = GetMenuItemID(bar, k);
        // The bitmap flag is required too, so a text item of the application that uses one of
        // these ids stays.
        if ((state & MF_BITMAP) && (id == SC_MINIMIZE || id == SC_RESTORE || id == SC_CLOSE)) picture = true;
        // RemoveMenu detaches a submenu without destroying it. DeleteMenu would destroy the
        // child's system menu, which is still in use by its window.
        if (picture) RemoveMenu(bar, static_cast<UINT>(k), MF_BYPOSITION);
    }
    DrawMenuBar(c.frame);
}

void AddBarItems(Client& c, HWND child) {
    // Clears any earlier set first, so the bar never carries two. A frame without a menu ends up
    // with none, and barItemMenu stays null.
    RemoveBarItems(c);
    HMENU bar = GetMenu(c.frame);
    if (!bar) return;
    HMENU sys = GetSystemMenu(child, FALSE);
    InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(sys),
                reinterpret_cast<const char*>(HBMMENU_SYSTEM));
    // MF_HELP pushes this item and those after it to the right end of the bar, so the order of the
    // three appends matters.
    AppendMenuA(bar, MF_BITMAP | MF_HELP, SC_MINIMIZE, reinterpret_cast<const char*>(HBMMENU_MBAR_MINIMIZE));
    AppendMenuA(bar, MF_BITMAP, SC_RESTORE, reinterpret_cast<const char*>(HBMMENU_MBAR_RESTORE));
    AppendMenuA(bar, MF_BITMAP, SC_CLOSE, reinterpret_cast<const char*>(HBMMENU_MBAR_CLOSE));
    c.bar = bar;
    c.barItemMenu = sys;
    DrawMenuBar(c.frame);
}

// Records the active child's maximised state after its size changed.
void MaximizedChanged(Client& c, HWND child, bool maximized) {
    if (maximized) {
        // A child must be active before its maximised state counts, so callers activate it first.
        if (c.active != child) return;
        c.maximized = true;
        AddBarItems(c, child);
        ShowScrollBar(c.self, SB_BOTH, FALSE);
    } else if (c.maximized && (c.active == child || !c.active)) {
        // Reached for the active child, or when none is active. Another child changing size in the
        // background leaves the bar items alone.
        c.maximized = false;
        RemoveBarItems(c);
    }
    SetFrameTitle(c);
}

// Makes child the active one; null leaves none active. The steps are ordered so that messages sent
// on the way find consistent state: the old child is told first, then the new one is raised,
// maximised if needed, told and given the focus.
void Activate(Client& c, HWND child) {
    Prune(c);
    if (child && !Known(c, child)) return;
    HWND old = c.active;
    if (old == child) {
        // An already active child just gets the focus back, and then only when the client's
        // top-level window is active and the focus isn't inside the child already.
        if (child && GetActiveWindow() == GetAncestor(c.self, GA_ROOT) && !IsChild(child, GetFocus())) SetFocus(child);
        return;
    }
    // Read before any message goes out, since restoring the old child clears the flag.
    bool keepMaximized = c.maximized;
    // Set before the messages below, so that a nested call for the same child, for example from
    // its WM_SETFOCUS, takes the early return above instead of starting over.
    c.active = child;
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (keepMaximized && old && IsWindow(old) && IsZoomed(old)) {
        // The maximised state passes to the new active child.
        c.maximized = false;
        // The flag and the bar items are cleared before the restore, so the old child's WM_SIZE
        // finds nothing left to undo.
        RemoveBarItems(c);
        ShowWindow(old, SW_RESTORE);
    }
    if (!child) {
        SetFrameTitle(c);
        RebuildWindowList(c);
        return;
    }
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!IsWindowVisible(child)) ShowWindow(child, SW_SHOWNOACTIVATE);
    if (keepMaximized && IsWindow(child)) {
        ShowWindow(child, SW_SHOWMAXIMIZED);
        // Normally the child's WM_SIZE has added the bar items by now. A child that was already
        // maximised may get no new WM_SIZE, so the state is recorded here.
        if (IsWindow(child) && IsZoomed(child) && !c.barItemMenu) MaximizedChanged(c, child, true);
    }
    SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    // Both children receive the same pair, the one losing activation in wParam and the one gaining
    // it in lParam. A child compares its own handle with them to see which it is.
    SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    // The focus moves only within the active top-level window, so activating a child doesn't pull
    // the focus away from elsewhere.
    if (IsWindow(child) && GetActiveWindow() == GetAncestor(c.self, GA_ROOT)) SetFocus(child);
    SetFrameTitle(c);
    RebuildWindowList(c);
}

void Register(Client& c, HWND child) {
    // A new child arrives twice, from WM_PARENTNOTIFY while it is being created and from Create
    // afterwards. The second call must not add it again.
    if (Known(c, child)) return;
    c.children.push_back(child);
    RenumberIds(c);
}

// The next child after `from` in Z order (or the last one with previous).
HWND Next(Client& c, HWND from, bool previous) {
    std::vector<HWND> z = ZOrder(c);
    z.erase(std::remove_if(z.begin(), z.end(), [](HWND h) { return !IsWindowVisible(h) || !IsWindowEnabled(h); }),
            z.end());
    if (z.empty()) return nullptr;
    // Going back takes the bottom window. This pairs with WM_MDINEXT, which sends the window it
    // leaves to the bottom when going forward.
    if (previous) return z.back();
    auto it = std::find(z.begin(), z.end(), from);
    // Wraps to the top after the last window, or when from isn't listed. With A, B, C in Z order,
    // A leads to B and C leads to A; a lone window has no next and gives null.
    if (it == z.end() || ++it == z.end()) return z.front() == from ? nullptr : z.front();
    return *it;
}

void ChildGone(Client& c, HWND child) {
    auto it = std::find(c.children.begin(), c.children.end(), child);
    if (it == c.children.end()) return;
    // The notice arrives while the window still exists, so Prune would keep the handle; it is
    // erased by hand.
    c.children.erase(it);
    RenumberIds(c);
    if (c.active != child) {
        RebuildWindowList(c);
        return;
    }
    bool wasMaximized = c.maximized;
    c.active = nullptr;
    c.maximized = false;
    RemoveBarItems(c);
    HWND next = nullptr;
    for (HWND h : ZOrder(c))
        if (h != child && IsWindowVisible(h)) {
            next = h;
            break;
        }
    // Set again just for Activate, which reads it to decide whether the next child is to be
    // maximised. The bar items are already out, so it adds those of the new child.
    c.maximized = wasMaximized && next;
    Activate(c, next);
    // With no next child Activate returns at once, so the suffix is taken off the title here.
    SetFrameTitle(c);
}

POINT DefaultPlace(Client& c) {
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // Steps diagonally by the number of children and starts over after eight. With a step of 30,
    // three children give (90, 90) and eight give (0, 0).
    int n = static_cast<int>(ZOrder(c).size()) % 8;
    return POINT{n * step, n * step};
}

// The order is create hidden, register, show, activate, maximise. The child's own handlers run at
// each of these steps and may destroy it, hence the repeated IsWindow tests.
HWND Create(Client& c, const MDICREATESTRUCTA* mcs) {
    if (!mcs) return nullptr;
    RECT area;
    GetClientRect(c.self, &area);
    POINT at = DefaultPlace(c);
    int x = mcs->x == CW_USEDEFAULT ? at.x : mcs->x;
    int y = mcs->y == CW_USEDEFAULT ? at.y : mcs->y;
    // Each of the four values falls back to its default on its own; the default size is three
    // quarters of the client area.
    int cx = mcs->cx == CW_USEDEFAULT ? area.right * 3 / 4 : mcs->cx;
    int cy = mcs->cy == CW_USEDEFAULT ? area.bottom * 3 / 4 : mcs->cy;
    bool maximize = (mcs->style & WS_MAXIMIZE) || c.maximized;
    // Visible and maximised are taken out of the style, so that the first size and activation
    // messages come when the child is known and can be handled.
    DWORD style = (mcs->style & ~(WS_POPUP | WS_MAXIMIZE | WS_VISIBLE)) | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION |
                  WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    UINT id = c.firstChild + static_cast<UINT>(c.children.size());
    // The MDICREATESTRUCT goes along as the creation parameter, so the child finds it behind
    // lpCreateParams in its own CREATESTRUCT.
    HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, c.self,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                                 static_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCTA*>(mcs));
    if (!child) return nullptr;
    Register(c, child);
    ShowWindow(child, SW_SHOWNOACTIVATE);
    if (!IsWindow(child)) return nullptr;
    Activate(c, child);
    // Activate has already maximised the child if the previous one was. This covers a child that
    // asked for it through its style.
    if (maximize && IsWindow(child) && !IsZoomed(child)) ShowWindow(child, SW_SHOWMAXIMIZED);
    return IsWindow(child) ? child : nullptr;
}

void Cascade(Client& c) {
    RECT area;
    GetClientRect(c.self, &area);
    std::vector<HWND> z = ZOrder(c);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int k = 0;
    // Works from the bottom window up, so the topmost gets the largest offset and the captions of
    // those below stay visible.
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        if (IsIconic(*it) || !IsWindowVisible(*it)) continue;
        // Moving a window that is still maximised would leave it in that state with a smaller
        // size, so it is restored first.
        if (IsZoomed(*it)) ShowWindow(*it, SW_RESTORE);
        MoveWindow(*it, k * step, k * step, area.right * 3 / 4, area.bottom * 3 / 4, TRUE);
        ++k;
    }
}

void Tile(Client& c, bool horizontal) {
    RECT area;
    GetClientRect(c.self, &area);
    std::vector<HWND> tiles;
    for (HWND h : ZOrder(c))
        if (!IsIconic(h) && IsWindowVisible(h)) tiles.push_back(h);
    if (tiles.empty()) return;
    int n = static_cast<int>(tiles.size());
    // Looks for the smallest square grid that holds n, then drops rows not needed. Five windows
    // give 3 columns and 2 rows; horizontal tiling swaps them to 2 columns and 3 rows and fills
    // column by column, so window 4 lands in column 1, row 1.
    int columns = 1;
    while (columns * columns < n) ++columns;
    int rows = (n + columns - 1) / columns;
    if (horizontal) std::swap(columns, rows);
    for (int k = 0; k < n; ++k) {
        if (IsZoomed(tiles[static_cast<size_t>(k)])) ShowWindow(tiles[static_cast<size_t>(k)], SW_RESTORE);
        int col = horizontal ? k / rows : k % columns, row = horizontal ? k % rows : k / columns;
        MoveWindow(tiles[static_cast<size_t>(k)], col * area.right / columns, row * area.bottom / rows,
                   area.right / columns, area.bottom / rows, TRUE);
    }
}

void ArrangeIcons(Client& c) {
    RECT area;
    GetClientRect(c.self, &area);
    int w = GetSystemMetrics(SM_CXMINIMIZED), h = GetSystemMetrics(SM_CYMINIMIZED);
    // Starts in the bottom left corner, fills a row to the right, and moves up a row once another
    // icon would pass the right edge.
    int x = 0, y = area.bottom - h;
    for (HWND child : ZOrder(c)) {
        if (!IsIconic(child)) continue;
        MoveWindow(child, x, y, w, h, TRUE);
        x += w;
        if (x + w > area.right) {
            x = 0;
            y -= h;
        }
    }
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE has stored the state. The value read here isn't refreshed, so
    // WM_NCCREATE itself still goes to the default procedure below.
    Client* c = reinterpret_cast<Client*>(GetWindowLongPtrA(hwnd, 0));
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* state = new Client();
        state->self = hwnd;
        state->frame = GetParent(hwnd);
        // Without creation data there is no window menu, and child ids start at 0.
        if (auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs ? cs->lpCreateParams : nullptr)) {
            state->windowMenu = ccs->hWindowMenu;
            state->firstChild = ccs->idFirstChild;
        }
        // The frame may have had its title before the client existed, so it is fetched here; later
        // changes come through WM_SETTEXT in DefFrameProcA.
        state->frameTitle = state->frame ? TextOf(state->frame) : std::string();
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
        break;
    }
    case WM_NCDESTROY:
        // From here on c must not be read. The second switch has no case for this message, so it
        // goes straight on to the default procedure.
        delete c;
        SetWindowLongPtrA(hwnd, 0, 0);
        break;
    }
    if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
    HWND child = reinterpret_cast<HWND>(wParam);
    switch (msg) {
    case WM_MDICREATE: return reinterpret_cast<LRESULT>(Create(*c, reinterpret_cast<const MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY:
        if (Known(*c, child)) {
            // The bar holds the child's system menu, so the items are taken out while the child
            // still exists. The maximised flag stays set: ChildGone reads it to pass the state on.
            if (c->active == child && c->maximized) RemoveBarItems(*c);
            DestroyWindow(child);
        }
        return 0;
    case WM_MDIACTIVATE:
        if (Known(*c, child)) Activate(*c, child);
        return 0;
    case WM_MDIGETACTIVE:
        Prune(*c);
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = c->maximized && c->active ? TRUE : FALSE;
        return reinterpret_cast<LRESULT>(c->active);
    case WM_MDIMAXIMIZE:
        // Just changes the window; the flag, bar items and title follow when the child's WM_SIZE
        // reaches DefMDIChildProcA.
        if (Known(*c, child)) ShowWindow(child, SW_SHOWMAXIMIZED);
        return 0;
    case WM_MDIRESTORE:
        if (Known(*c, child)) ShowWindow(child, SW_RESTORE);
        return 0;
    case WM_MDINEXT: {
        HWND from = child ? child : c->active;
        HWND next = Next(*c, from, lParam != 0);
        if (next && next != from) {
            Activate(*c, next);
            // Going forward, the one left goes to the bottom so that the
            // next step reaches the others first.
            if (!lParam && from && IsWindow(from))
                SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_MDICASCADE: Cascade(*c); return TRUE;
    case WM_MDITILE: Tile(*c, wParam & MDITILE_HORIZONTAL); return TRUE;
    case WM_MDIICONARRANGE: ArrangeIcons(*c); return 0;
    case WM_MDISETMENU: {
        HMENU old = GetMenu(c->frame);
        auto bar = reinterpret_cast<HMENU>(wParam);
        if (lParam) c->windowMenu = reinterpret_cast<HMENU>(lParam);
        if (bar && bar != old) {
            bool maximized = c->maximized && c->active;
            // The items leave the old bar before the swap, and are added after it because
            // AddBarItems asks the frame for its current menu.
            RemoveBarItems(*c);
            SetMenu(c->frame, bar);
            if (maximized) AddBarItems(*c, c->active);
        }
        RebuildWindowList(*c);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: RebuildWindowList(*c); return reinterpret_cast<LRESULT>(GetMenu(c->frame));
    case WM_PARENTNOTIFY: {
        auto h = reinterpret_cast<HWND>(lParam);
        // Other windows placed in the client lack this style and are not treated as documents. The
        // notice comes during creation, so the child is known before Create gets its handle.
        if (LOWORD(wParam) == WM_CREATE && (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_MDICHILD)) {
            Register(*c, h);
        } else if (LOWORD(wParam) == WM_DESTROY) {
            ChildGone(*c, h);
        }
        return 0;
    }
    case WM_SETFOCUS:
        if (c->active && IsWindow(c->active)) SetFocus(c->active);
        return 0;
    case WM_SIZE:
        if (c->maximized && c->active && IsWindow(c->active)) {
            // Already maximised, the child is given the client's new size.
            if (IsZoomed(c->active)) {
                // Filled with the child's present size in case it leaves the structure alone.
                // Otherwise WM_GETMINMAXINFO in DefMDIChildProcA supplies the place and size for
                // the new client area.
                MINMAXINFO mmi{};
                RECT r;
                GetWindowRect(c->active, &r);
                mmi.ptMaxPosition = POINT{0, 0};
                mmi.ptMaxSize = POINT{r.right - r.left, r.bottom - r.top};
                SendMessageA(c->active, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                if (IsWindow(c->active))
                    SetWindowPos(c->active, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                                 mmi.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                ShowWindow(c->active, SW_SHOWMAXIMIZED);
            }
        }
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Gives the place and size Create uses for CW_USEDEFAULT. On false the four outputs are left
// untouched, and on true none of the pointers may be null.
bool DefaultChildRect(HWND client, int* x, int* y, int* cx, int* cy) {
    Client* c = StateOf(client);
    if (!c) return false;
    RECT area;
    GetClientRect(c->self, &area);
    const POINT at = DefaultPlace(*c);
    *x = at.x;
    *y = at.y;
    *cx = area.right * 3 / 4;
    *cy = area.bottom * 3 / 4;
    return true;
}

void RegisterClientClass() {
    WNDCLASSA wc{};
    // A class that is already registered is left as it is, so repeated calls do no harm.
    if (GetClassInfoA(nullptr, WC_MDICLIENTA, &wc)) return;
    wc = WNDCLASSA{};
    wc.lpfnWndProc = ClientProc;
    // Room for the Client pointer that ClientProc and StateOf read at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = WC_MDICLIENTA;
    RegisterClassA(&wc);
}

}  // namespace platform::mdi

using namespace platform::mdi;

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
    Client* c = StateOf(client);
    if (c) switch (msg) {
        case WM_COMMAND: {
            UINT id = LOWORD(wParam);
            // A zero high word means a menu command. The range covers all children, not just the
            // nine in the list: with firstChild 100 and three children, 100 to 102 are taken and
            // 103 goes on to the default.
            if (HIWORD(wParam) == 0 && id >= c->firstChild && id < c->firstChild + c->children.size()) {
                HWND child = c->children[id - c->firstChild];
                if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
                Activate(*c, child);
                return 0;
            }
            break;
        }
        case WM_NCACTIVATE:
            // Lets the active child's caption change together with the frame's.
            if (c->active && IsWindow(c->active)) SendMessageA(c->active, WM_NCACTIVATE, wParam, lParam);
            break;
        case WM_SETFOCUS: SetFocus(client); return 0;
        case WM_SIZE: MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE); return 0;
        case WM_SETTEXT:
            // Stores the plain title, with null counting as empty; SetFrameTitle then adds the
            // suffix and sets the text.
            c->frameTitle = lParam ? reinterpret_cast<const char*>(lParam) : "";
            SetFrameTitle(*c);
            return TRUE;
        }
    return DefWindowProcA(frame, msg, wParam, lParam);
}

LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
    Client* c = ClientOfChild(child);
    // Messages that arrive before the child is registered or after it is dropped get plain default
    // handling.
    if (!c || !Known(*c, child)) return DefWindowProcA(child, msg, wParam, lParam);
    switch (msg) {
    case WM_SETFOCUS:
    case WM_CHILDACTIVATE:
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (c->active != child) Activate(*c, child);
        if (msg == WM_CHILDACTIVATE) return 0;
        break;
    // Closing goes through the client, so that the bar items are removed before the window is
    // destroyed.
    case WM_CLOSE: SendMessageA(c->self, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system itself and must be masked
        // off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW: SendMessageA(c->self, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 0); return 0;
        case SC_PREVWINDOW: SendMessageA(c->self, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 1); return 0;
        case SC_MAXIMIZE:
        case SC_RESTORE:
            // Activation comes first, because MaximizedChanged ignores a maximised child that
            // isn't active.
            if (c->active != child) Activate(*c, child);
            break;
        }
        break;
    case WM_GETMINMAXINFO: {
        DefWindowProcA(child, msg, wParam, lParam);
        // Maximised, the client area of the child is the MDI client's.
        RECT r;
        GetClientRect(c->self, &r);
        // Grows the client area by the child's borders and caption, which then lie outside the
        // visible part. For 800 by 600 with 4 pixel borders and a 20 pixel caption, the position
        // is (-4, -24) and the size 808 by 628.
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)));
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        mmi->ptMaxPosition = POINT{r.left, r.top};
        mmi->ptMaxSize = POINT{r.right - r.left, r.bottom - r.top};
        return 0;
    }
    case WM_SIZE: {
        LRESULT r = DefWindowProcA(child, msg, wParam, lParam);
        // Read before MaximizedChanged clears the flag; the check for a restored size further down
        // needs the earlier state.
        const bool wasMaximized = c->maximized && c->active == child;
        if (wParam == SIZE_MAXIMIZED && c->active != child) Activate(*c, child);
        MaximizedChanged(*c, child, wParam == SIZE_MAXIMIZED);
        // Restored from maximised to a place it never had (made maximised,
        // or at no size): the client's default place, never a sliver.
        if (wasMaximized && wParam == SIZE_RESTORED) {
            RECT area, now;
            GetClientRect(c->self, &area);
            GetWindowRect(child, &now);
            // Less than a quarter of the client in either direction counts as too small. In a
            // client of 800 by 600, a child under 200 wide or 150 high is reset to 600 by 450.
            if (now.right - now.left < area.right / 4 || now.bottom - now.top < area.bottom / 4) {
                const POINT at = DefaultPlace(*c);
                SetWindowPos(child, nullptr, at.x, at.y, area.right * 3 / 4, area.bottom * 3 / 4,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        return r;
    }
    case WM_SETTEXT: {
        // The default procedure stores the text first, as the title and the window list read it
        // back from the window.
        LRESULT r = DefWindowProcA(child, msg, wParam, lParam);
        if (c->active == child && c->maximized) SetFrameTitle(*c);
        RebuildWindowList(*c);
        return r;
    }
    }
    return DefWindowProcA(child, msg, wParam, lParam);
}

BOOL TranslateMDISysAccel(HWND client, const MSG* msg) {
    Client* c = StateOf(client);
    if (!c || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // Keys meant for windows outside this client are left to the caller.
    if (msg->hwnd != client && !IsChild(client, msg->hwnd)) return FALSE;
    // Control must be down and Alt up, so Alt+F4 is not taken here.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
    HWND active = c->active;
    if (!active || !IsWindow(active) || !IsWindowEnabled(active)) return FALSE;
    WPARAM command;
    if (msg->wParam == VK_F4)
        command = SC_CLOSE;
    else if (msg->wParam == VK_F6)
        command = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
    else
        return FALSE;
    // Sent as a system command, so the child's own procedure sees it first; DefMDIChildProcA turns
    // the two window commands into WM_MDINEXT. TRUE tells the message loop that the key has been
    // used.
    SendMessageA(active, WM_SYSCOMMAND, command, MAKELPARAM(msg->wParam, 1));
    return TRUE;
}
