// The COMBOBOX control: a selection field over a list of items.
//
// Kinds (the low two bits of the style): CBS_SIMPLE shows an edit field
// and the list under it at all times; CBS_DROPDOWN an edit field and a
// button that drops the list down; CBS_DROPDOWNLIST a read-only field
// showing the current item, with the same button. The edit field is a real
// EDIT child window (id 1001, the first child of the combo box); the list
// is a LISTBOX window: a child of the combo box for CBS_SIMPLE, otherwise a
// pop-up window of the desktop that never takes the activation, shown while
// the list is dropped. The height given at creation is the field's plus the
// dropped list's; the window keeps only the field's.
//
// Items, sorting (CBS_SORT), owner drawing (CBS_OWNERDRAWFIXED /
// VARIABLE, WM_MEASUREITEM and WM_DRAWITEM with ODT_COMBOBOX and the combo
// box's id; the selection field is item -1 to measure and is drawn with
// ODS_COMBOBOXEDIT) and the answers are those of the LISTBOX (listbox.h),
// with CB_ERR and CB_ERRSPACE.
//
// The user: the button, F4 or Alt+Down drops the list and Alt+Up, Enter,
// Esc, F4, a click outside or the loss of the focus closes it; Up and
// Down (in the field or the dropped list) change the current item; a
// character selects the next item it begins (CBS_DROPDOWNLIST); a click on
// an item of the dropped list makes it current and closes the list. With
// the extended interface (CB_SETEXTENDEDUI) Down drops a closed list
// instead and F4 does nothing. The field of an editable combo box shows
// the current item's text, all of it selected.
//
// Notifications to the parent (WM_COMMAND): CBN_DROPDOWN before the list
// shows, CBN_SELCHANGE when the user changes the current item,
// CBN_SELENDOK or CBN_SELENDCANCEL and then CBN_CLOSEUP as it closes,
// CBN_DBLCLK for a double click in the list of CBS_SIMPLE, CBN_EDITUPDATE
// and CBN_EDITCHANGE as the user edits the field (not when the combo box
// sets it), CBN_SETFOCUS and CBN_KILLFOCUS.
#pragma once

#include "platform/listbox.h"

#define WC_COMBOBOXA "COMBOBOX"

inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;  // the field scrolls sideways as the user types past its end
inline constexpr DWORD CBS_OEMCONVERT = 0x0080;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
inline constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;

enum : UINT {
    CB_GETEDITSEL = 0x0140,  // wParam, lParam DWORD* (may be null); answers MAKELONG(start, end)
    CB_LIMITTEXT = 0x0141,
    CB_SETEDITSEL = 0x0142,  // lParam MAKELPARAM(start, end)
    CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149,
    CB_INSERTSTRING = 0x014A,
    CB_RESETCONTENT = 0x014B,
    CB_FINDSTRING = 0x014C,
    CB_SELECTSTRING = 0x014D,
    CB_SETCURSEL = 0x014E,     // wParam the index (-1: none; the field is emptied)
    CB_SHOWDROPDOWN = 0x014F,  // wParam TRUE drops the list, FALSE closes it
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
    CB_GETDROPPEDCONTROLRECT = 0x0152,  // lParam RECT*: the dropped list on the screen
    CB_SETITEMHEIGHT = 0x0153,          // wParam -1: the field, else an item
    CB_GETITEMHEIGHT = 0x0154,
    CB_SETEXTENDEDUI = 0x0155,
    CB_GETEXTENDEDUI = 0x0156,
    CB_GETDROPPEDSTATE = 0x0157,
    CB_FINDSTRINGEXACT = 0x0158,
    CB_GETTOPINDEX = 0x015B,
    CB_SETTOPINDEX = 0x015C,
};
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
enum : WORD {
    CBN_ERRSPACE = 0xFFFF,
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    CBN_EDITUPDATE = 6,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
    CBN_SELENDCANCEL = 10,
};
