// What the menu files share: the menu objects behind HMENU handles, item
// geometry for the bar and the popups, painting, and the tracking loop's
// entry points for the window manager's hooks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/menus.h"

namespace platform::menu {

struct Item {
    UINT flags = 0;            // MF_ kind and state bits as given (never MF_BYPOSITION)
    UINT_PTR id = 0;           // command id; 0 for separators and popup items
    HMENU sub = nullptr;       // MF_POPUP
    std::string text;          // MF_STRING
    HBITMAP bitmap = nullptr;  // MF_BITMAP
    ULONG_PTR data = 0;        // MF_OWNERDRAW
    bool hilite = false;
};

struct Menu {
    HMENU handle = nullptr;
    bool popup = false;       // CreatePopupMenu
    HWND systemOf = nullptr;  // the window whose system menu this is
    std::vector<Item> items;
};

Menu* Get(HMENU handle);        // null unless a live menu
Menu* GetOrFail(HMENU handle);  // the same, setting 1401
// The item and the menu that holds it, by position or by command (depth
// first); null when there is none.
Item* Find(HMENU menu, UINT item, UINT flags, Menu** holder = nullptr, size_t* index = nullptr);
inline bool IsSeparator(const Item& i) { return i.flags & MF_SEPARATOR; }
inline bool IsDisabled(const Item& i) { return i.flags & (MF_GRAYED | MF_DISABLED); }

// Geometry. Every rectangle is relative to the bar's or the popup's own
// origin (window coordinates of the bar's window; client of the popup).
HFONT MenuFont();
struct PopupLayout {
    std::vector<RECT> items;  // one per item
    SIZE size{};              // the whole popup window
    int textLeft = 0;         // where item texts start
    int shortcutRight = 0;    // where shortcut texts end
};
PopupLayout LayoutPopup(const Menu& menu);
// The bar's items in barRect; an item past the right edge gets an empty
// rectangle.
std::vector<RECT> LayoutBar(const Menu& menu, const RECT& barRect);
// The window's bar rectangle in window coordinates (empty without a bar).
RECT BarRect(HWND hwnd);

// Painting. `selected` is the highlighted position, -1 for none.
void PaintPopup(HDC dc, const Menu& menu, int selected);
void PaintBar(HWND hwnd, HDC dc, const Menu& menu, int selected);

// Tracking (tracking.cpp).
bool Tracking();
int BarSelection(HWND hwnd);  // the highlighted bar item of a window, -1
// The window manager's default handling: the mouse on the bar, Alt, F10,
// Alt+mnemonic, SC_KEYMENU, SC_MOUSEMENU.
bool DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Hooks every menu file needs in place before a bar can show.
void InstallHooks();

}  // namespace platform::menu
