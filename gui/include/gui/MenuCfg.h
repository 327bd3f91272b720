// A menu the library shows: the frame's menu bar and the context menus of
// windows. The window base needs its handle (built on first use), the window
// its commands go to, and its answers to the menu messages while it is
// tracked; the menu classes of the library build on this base.
#pragma once

#include "platform/menus.h"
#include "platform/messages.h"

class Window;

class MenuCfg {
public:
    MenuCfg() = default;
    MenuCfg(const MenuCfg&) = delete;
    MenuCfg& operator=(const MenuCfg&) = delete;
    virtual ~MenuCfg() = default;

    // The menu's handle, built when needed; it stays the menu's.
    virtual HMENU GetHandle() = 0;
    // WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUCHAR and
    // WM_ENTERIDLE while this menu is tracked.
    virtual LRESULT OnInitMenu(UINT msg, WPARAM wParam, LPARAM lParam);

    Window* target = nullptr;  // the window whose commands it shows
};
