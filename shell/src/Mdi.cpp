#include "shell/Mdi.h"

#include <algorithm>
#include <cstdio>

#include "gui/Draw.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/scrollbars.h"
#include "platform/window.h"

namespace {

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
        InvalidateRect(window, nullptr, TRUE);
    }
    HWND window;
};

}  // namespace

const TileLayout* TileLayoutFor(int n) { return n >= 1 && n <= 8 ? &kLayouts[n - 1] : nullptr; }

int& ClosingAll() { return gClosingAll; }

HWND GetFocusChild(HWND client) {
    HWND w = GetFocus();
    while (w && GetParent(w) != client) w = GetParent(w);
    return w;
}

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
    ShowScrollBar(client, SB_BOTH, FALSE);
    RECT rc;
    GetClientRect(client, &rc);
    const int W = rc.right, H = rc.bottom;
    for (size_t i = 0; i < windows.size(); ++i) {
        HWND w = windows[i];
        if (!IsWindow(w) || !ObjectOf(w)) continue;
        SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
        SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(w), 0);
        const TileCell& c = layout->cells[i];
        const int left = c.x * W / layout->columns, top = c.y * H / layout->rows;
        int width = W * c.w / layout->columns, height = c.h * H / layout->rows;
        MINMAXINFO info{};
        info.ptMaxTrackSize = POINT{W, H};
        info.ptMinTrackSize = POINT{0, 0};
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
    if (command == 2403) return true;
    Window* w = ObjectOf(child);
    return !w || w->Notify(kIsDocWindow, 0, 0) != 0;
}

}  // namespace

int CloseAllWindows(MDIframe& frame, int command) {
    HWND client = frame.client.handle;
    if (!client || !frame.QueryCloseAll()) return 0;
    {
        LockRedraw lock(client);
        ClosingAllScope closing;
        for (;;) {
            HWND target = nullptr;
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
    if (Window* modal = ModalDialog(); modal && modal->handle) SetFocus(modal->handle);
    return 1;
}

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
    for (HWND first = GetWindow(client, GW_CHILD); first && ObjectOf(first); first = GetWindow(client, GW_CHILD)) {
        SendMessageA(first, WM_CLOSE, 0, 0);
        if (IsWindow(first) && GetWindow(client, GW_CHILD) == first) break;  // it stays open
    }
}

void WindowMenuList(HWND client, HMENU menu) {
    for (int id = kWindowListFirst; id < kWindowListFirst + kWindowListMax; ++id) DeleteMenu(menu, id, MF_BYCOMMAND);
    HWND focus = GetFocusChild(client);
    int k = 0;
    for (HWND child : ListedChildren(client)) {
        if (k == kWindowListMax) break;
        char title[80] = "";
        GetWindowTextA(child, title, 77);
        char item[96];
        snprintf(item, sizeof item, "&%u %s", static_cast<unsigned>(k + 1), title);
        AppendMenuA(menu, static_cast<UINT>(MF_STRING) | (child == focus ? static_cast<UINT>(MF_CHECKED) : 0u), kWindowListFirst + k, item);
        ++k;
    }
}
