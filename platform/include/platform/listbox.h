// The LISTBOX control, and the owner-draw records that list boxes, combo
// boxes and menus send to their parent.
//
// Items are Windows-1251 texts with a pointer-sized datum each. A sorted
// list (LBS_SORT) keeps them in the order of their texts compared without
// regard to case (Windows-1251, 'ё' beside 'е'); an owner-drawn list
// without LBS_HASSTRINGS keeps the datum given in place of the text and
// asks the parent to compare (WM_COMPAREITEM). Item heights come from the
// font, or from the parent (WM_MEASUREITEM, once for LBS_OWNERDRAWFIXED
// and for every item added to LBS_OWNERDRAWVARIABLE).
//
// Painting asks the parent for colours with WM_CTLCOLORLISTBOX (wParam the
// DC, lParam the list); an owner-drawn list has every visible item drawn
// by the parent with WM_DRAWITEM. The user's changes of the selection
// report LBN_SELCHANGE and double clicks LBN_DBLCLK (both only with
// LBS_NOTIFY); changes made through messages report nothing.
//
// Selection: a single-selection list has at most one selected item (the
// current one, LB_GETCURSEL). With LBS_MULTIPLESEL every click or Space
// toggles an item; with LBS_EXTENDEDSEL a click selects one item, Ctrl+
// click toggles, Shift+click selects a range. Both keep a caret item
// (LB_GETCARETINDEX) with the focus rectangle.
//
// Answers: an index, a count or LB_OKAY; LB_ERR for a bad index or a
// message the list's kind does not take; LB_ERRSPACE when memory ran out
// (the parent then also gets LBN_ERRSPACE).
#pragma once

#include "platform/types.h"
#include "platform/window.h"
#include "platform/wintypes.h"

#define WC_LISTBOXA "LISTBOX"

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOREDRAW = 0x0004;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;  // tabs expand every 8 average characters
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr DWORD LBS_NOSEL = 0x4000;
inline constexpr DWORD LBS_COMBOBOX = 0x8000;      // the list of a combo box
inline constexpr DWORD LBS_STANDARD = 0x00A00003;  // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER

enum : UINT {
    LB_ADDSTRING = 0x0180,     // lParam the text; answers its index
    LB_INSERTSTRING = 0x0181,  // wParam the index (-1: the end), lParam the text
    LB_DELETESTRING = 0x0182,  // answers the items left
    LB_RESETCONTENT = 0x0184,
    LB_SETSEL = 0x0185,     // multiple selection: wParam TRUE/FALSE, lParam the index (-1: all)
    LB_SETCURSEL = 0x0186,  // single selection: wParam the index (-1: none)
    LB_GETSEL = 0x0187,     // wParam the index; answers 1 or 0
    LB_GETCURSEL = 0x0188,  // the selected item (multiple selection: the caret item), LB_ERR for none
    LB_GETTEXT = 0x0189,    // wParam the index, lParam the buffer (LB_GETTEXTLEN + 1 bytes)
    LB_GETTEXTLEN = 0x018A,
    LB_GETCOUNT = 0x018B,
    LB_SELECTSTRING = 0x018C,  // as LB_FINDSTRING, then selects it
    LB_GETTOPINDEX = 0x018E,
    LB_FINDSTRING = 0x018F,  // wParam the item before the first one looked at (-1: from the start),
                             // lParam a prefix; wraps round
    LB_GETSELCOUNT = 0x0190,
    LB_GETSELITEMS = 0x0191,  // wParam the room, lParam int*: the selected indexes
    LB_SETTOPINDEX = 0x0197,
    LB_GETITEMRECT = 0x0198,  // wParam the index, lParam RECT* (client coordinates)
    LB_GETITEMDATA = 0x0199,
    LB_SETITEMDATA = 0x019A,   // wParam the index, lParam the datum
    LB_SELITEMRANGE = 0x019B,  // wParam TRUE/FALSE, lParam MAKELPARAM(first, last)
    LB_SETANCHORINDEX = 0x019C,
    LB_GETANCHORINDEX = 0x019D,
    LB_SETCARETINDEX = 0x019E,
    LB_GETCARETINDEX = 0x019F,
    LB_SETITEMHEIGHT = 0x01A0,  // wParam the index (a fixed-height list: any), lParam the height
    LB_GETITEMHEIGHT = 0x01A1,
    LB_FINDSTRINGEXACT = 0x01A2,  // as LB_FINDSTRING for a whole text (any case)
    LB_ITEMFROMPOINT = 0x01A9,    // lParam a client point; answers MAKELONG(index, 1 when outside)
};
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
enum : WORD {
    LBN_ERRSPACE = 0xFFFE,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    LBN_SELCANCEL = 3,
    LBN_SETFOCUS = 4,
    LBN_KILLFOCUS = 5
};

// ---- Owner draw ----

enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : UINT { ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004 };
enum : UINT {
    ODS_SELECTED = 0x0001,
    ODS_GRAYED = 0x0002,
    ODS_DISABLED = 0x0004,
    ODS_CHECKED = 0x0008,
    ODS_FOCUS = 0x0010,
    ODS_COMBOBOXEDIT = 0x1000,  // the selection field of a combo box
};

// WM_MEASUREITEM (wParam the control id, lParam this): itemHeight comes
// filled with the default; the parent may change it.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;  // the item, or 0xFFFFFFFF for a combo box's selection field
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};

// WM_DRAWITEM (wParam the control id, lParam this): draw item itemID (-1
// for an empty list with the focus) into rcItem on hDC.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

// WM_COMPAREITEM (wParam the control id, lParam this): answer -1, 0 or 1
// as item 1 sorts before, with or after item 2.
struct COMPAREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    HWND hwndItem;
    UINT itemID1;
    ULONG_PTR itemData1;
    UINT itemID2;
    ULONG_PTR itemData2;
    DWORD dwLocaleId;
};

// WM_DELETEITEM (wParam the control id, lParam this) for each item of an
// owner-drawn list as it is deleted.
struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
};
