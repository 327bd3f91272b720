// Menus: menu bars and popup menus, their items and states, loading them
// from menu templates, the drawn menu bar of a window, the system menu, and
// the modal loop that tracks a menu with the mouse and the keyboard.
//
// A menu is a list of items addressed by position (MF_BYPOSITION) or by
// command id (MF_BYCOMMAND, searched depth first through the submenus). An
// item is a text (Windows-1251, '&' marks the mnemonic, a "\t" puts the rest
// right-aligned as the shortcut text), a separator, or a bitmap (an
// HBITMAP or one of the HBMMENU_ pictures), and it may open a submenu
// (MF_POPUP, whose id argument is the HMENU); an MF_OWNERDRAW item keeps
// its datum but is drawn empty (menus send no WM_DRAWITEM). A menu belongs
// to whoever made it until it is given to a window (SetMenu) or put into
// another menu as a submenu: DestroyMenu, DeleteMenu and DestroyWindow then
// destroy it with its submenus; RemoveMenu hands a submenu back.
//
// Tracking (TrackPopupMenu, or the menu bar entered with the mouse, Alt,
// F10 or Alt+mnemonic): a modal loop on the calling thread that runs until
// an item is chosen or the menu is left. The owner window gets, in order:
//   WM_ENTERMENULOOP   wParam TRUE for TrackPopupMenu
//   WM_INITMENU        the bar or the tracked popup
//   WM_INITMENUPOPUP   (popup, MAKELPARAM(position in its parent, system
//                      menu flag)) each time a popup opens
//   WM_MENUSELECT      (MAKEWPARAM(id, or the position of a popup item,
//                      MF_ flags | MF_HILITE), the menu holding it) on every
//                      highlight change; (MAKEWPARAM(0, 0xFFFF), 0) at the end
//   WM_ENTERIDLE       (MSGF_MENU, the popup window) each time the queue runs
//                      empty while the menu waits
//   WM_MENUCHAR        (MAKEWPARAM(character, MF_POPUP or MF_SYSMENU), menu)
//                      for a character no item's mnemonic matches; answer
//                      MAKELRESULT(position, MNC_)
//   WM_EXITMENULOOP
// and then, posted, WM_COMMAND (MAKEWPARAM(id, 0), 0) for a chosen item, or
// WM_SYSCOMMAND (id) to the window whose system menu it came from. Keys:
// arrows move and open, Enter chooses, Esc closes one level, a character
// chooses the item of that mnemonic (several: selects the next), Alt or F10
// leaves the bar. Other messages are dispatched as usual meanwhile.
//
// Failures answer 0/null/FALSE (or -1 where noted) and set the last error:
// 1401 a bad menu handle, 1400 a bad window, 1446 a menu is already being
// tracked, 87 a bad argument.
#pragma once

#include "platform/resources.h"
#include "platform/types.h"
#include "platform/window.h"
#include "platform/wintypes.h"

enum : DWORD { ERROR_INVALID_MENU_HANDLE = 1401, ERROR_POPUP_ALREADY_ACTIVE = 1446 };

enum : UINT {
    MF_INSERT = 0x0000,
    MF_CHANGE = 0x0080,
    MF_APPEND = 0x0100,
    MF_DELETE = 0x0200,
    MF_REMOVE = 0x1000,
    MF_BYCOMMAND = 0x0000,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
    MF_ENABLED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_UNCHECKED = 0x0000,
    MF_CHECKED = 0x0008,
    MF_USECHECKBITMAPS = 0x0200,
    MF_STRING = 0x0000,
    MF_BITMAP = 0x0004,
    MF_OWNERDRAW = 0x0100,
    MF_POPUP = 0x0010,
    MF_MENUBARBREAK = 0x0020,
    MF_MENUBREAK = 0x0040,
    MF_UNHILITE = 0x0000,
    MF_HILITE = 0x0080,
    MF_DEFAULT = 0x1000,
    MF_SYSMENU = 0x2000,
    MF_HELP = 0x4000,  // on a bar: this item and those after it go to the right end
    MF_RIGHTJUSTIFY = 0x4000,
    MF_MOUSESELECT = 0x8000,
    MF_END = 0x0080,  // templates: the last item of a level
};

// Pictures a bitmap item may name instead of an HBITMAP: the leading item of
// a maximised MDI child (its system menu) and the child's buttons at the
// right end of the bar.
#define HBMMENU_SYSTEM (reinterpret_cast<HBITMAP>(intptr_t(1)))
#define HBMMENU_MBAR_RESTORE (reinterpret_cast<HBITMAP>(intptr_t(2)))
#define HBMMENU_MBAR_MINIMIZE (reinterpret_cast<HBITMAP>(intptr_t(3)))
#define HBMMENU_MBAR_CLOSE (reinterpret_cast<HBITMAP>(intptr_t(5)))

enum : UINT {
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,  // the right button chooses too
    TPM_LEFTALIGN = 0x0000,
    TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008,
    TPM_TOPALIGN = 0x0000,
    TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020,
    TPM_NONOTIFY = 0x0080,   // no messages to the owner, nothing posted
    TPM_RETURNCMD = 0x0100,  // answer the chosen id instead of posting it
};
// WM_MENUCHAR answers (high word).
enum : WORD { MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3 };

HMENU CreateMenu();       // a menu bar
HMENU CreatePopupMenu();  // a popup (also what a bar's items open)
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// newItem is the text, the HBITMAP (MF_BITMAP) or the item data
// (MF_OWNERDRAW); id is the command id or, with MF_POPUP, the submenu.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* newItem);
// Before the item at `position` (MF_BYPOSITION; past the end or -1 appends)
// or before the item with that command (in whichever submenu holds it).
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* newItem);
// Replaces the item whole; a submenu it opened is destroyed unless the
// new item opens the same one.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* newItem);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a submenu
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps it

// Answer the previous MF_GRAYED|MF_DISABLED (MF_CHECKED) bits, -1 when
// there is no such item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
// 0xFFFFFFFF for an item that opens a submenu or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item's MF_ flags (kind and state, MF_HILITE while highlighted); for
// an item opening a submenu the submenu's item count in the high byte.
// 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies at most bufferMax - 1 bytes of the item's text and a NUL; with a
// null buffer answers the length. 0 for a bitmap or separator.
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int bufferMax, UINT flags);

// The bar of a window that is not a child; SetMenu puts it (null removes
// it) and lays the window's frame out again. The old bar is not destroyed.
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
// Repaints the bar after its items changed.
BOOL DrawMenuBar(HWND hwnd);
// The window's own system menu (made on first use: Restore, Move, Size,
// Minimize, Maximize, Close; an MDI child's also "Next"); revert TRUE
// drops a changed copy and answers null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// Tracks a popup at a screen point (x, y aligned by the TPM_ flags, kept on
// the screen). Answers the chosen id with TPM_RETURNCMD (0 when nothing was
// chosen), else TRUE when an item was chosen (its WM_COMMAND posted).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Leaves the menu being tracked, as Esc would all the way out.
BOOL EndMenu();

// Menu templates as resources store them (resources.h): a header of two
// words (version 0, offset of the items after the header), then items
// {u16 flags, u16 id unless MF_POPUP, UTF-16 text}, each level ended by an
// item with MF_END; an item with id 0 and no text is a separator. Null for
// a damaged template (87).
namespace platform {
// Loads a template of `size` bytes, read within them (LoadMenuA reads
// resources through it).
HMENU LoadMenuTemplate(const void* menuTemplate, size_t size);
}  // namespace platform
