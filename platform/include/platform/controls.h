// The standard controls BUTTON, STATIC and EDIT: styles, messages and
// notifications (the SCROLLBAR control is in scrollbars.h). The classes are
// registered with the window manager; GetClassInfoA gives their procedures,
// so that a subclass can hand messages on to them.
//
// Shared by all of them: WM_SETFONT (lParam TRUE repaints) and WM_GETFONT,
// the system font until one is set; a change of text, state, font or
// enabling invalidates and painting happens on WM_PAINT; the colours come
// from the parent: WM_CTLCOLORBTN for push buttons, WM_CTLCOLORSTATIC for
// the other buttons, statics and read-only or disabled edits,
// WM_CTLCOLOREDIT for edits (wParam the paint DC, lParam the control; the
// answer is the background brush, and the text colours the parent sets on
// the DC are used). Notifications reach the parent as WM_COMMAND
// (MAKEWPARAM(id, code), lParam the control).
#pragma once

#include "platform/types.h"
#include "platform/window.h"

#define WC_BUTTONA "BUTTON"
#define WC_STATICA "STATIC"
#define WC_EDITA "EDIT"

// ---- BUTTON ----

// Control styles are plain constants, so that they combine with the WS_
// styles without mixing enumerations.

// The low four bits are the kind.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;  // a heavier frame; Enter's button
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;  // toggles when clicked
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;  // a labelled frame; transparent to the mouse
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;  // checks itself and unchecks its group
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_LEFTTEXT = 0x0020;
inline constexpr DWORD BS_NOTIFY = 0x4000;  // push buttons and check boxes report double clicks too
enum : UINT {
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,  // wParam BST_ state; radio and check kinds only
    BM_GETSTATE = 0x00F2,  // check state | BST_PUSHED | BST_FOCUS
    BM_SETSTATE = 0x00F3,  // wParam TRUE: drawn pushed
    BM_SETSTYLE = 0x00F4,  // wParam the new style, lParam TRUE repaints
    BM_CLICK = 0x00F5,     // as a press and release of the mouse
};
enum : WPARAM { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };
// Notifications. A click (mouse release inside, Space released, BM_CLICK)
// reports BN_CLICKED; a double click BN_DOUBLECLICKED for radio buttons
// and BS_NOTIFY buttons (others take it as a second click).
enum : WORD { BN_CLICKED = 0, BN_DOUBLECLICKED = 5 };

// ---- STATIC ----

// The low five bits are the kind. Kinds 4-9 are filled rectangles and
// one-pixel frames: 4/7 in the window-frame colour, 5/8 in the shadow
// colour, 6/9 in the window-background colour.
inline constexpr DWORD SS_LEFT = 0x0000;  // word-wrapped text
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;  // the icon named by the template title; STM_SETICON
inline constexpr DWORD SS_BLACKRECT = 0x0004;
inline constexpr DWORD SS_GRAYRECT = 0x0005;
inline constexpr DWORD SS_WHITERECT = 0x0006;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_GRAYFRAME = 0x0008;
inline constexpr DWORD SS_WHITEFRAME = 0x0009;
inline constexpr DWORD SS_SIMPLE = 0x000B;  // one line, left
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;  // lines cut at the right edge
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;  // '&' is shown as it is
inline constexpr DWORD SS_NOTIFY = 0x0100;  // takes the mouse instead of passing it to the parent
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_SUNKEN = 0x1000;
enum : UINT { STM_SETICON = 0x0170, STM_GETICON = 0x0171 };

// ---- EDIT ----

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_PASSWORD = 0x0020;  // shows every character as '*'; no copying out
// Multi-line: scrolls to the caret; without it a text longer than the
// field is refused.
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
// Scrolls sideways to the caret; without it a single line is limited to the
// field's width and multi-line text wraps at words.
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;  // the selection shows without the focus
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
// Positions are character offsets; a multi-line text breaks lines at "\r\n".
enum : UINT {
    EM_GETSEL = 0x00B0,     // answers MAKELONG(start, end); wParam/lParam DWORD* (may be null)
    EM_SETSEL = 0x00B1,     // wParam start (-1: no selection), lParam end (-1: the end); caret at end
    EM_GETRECT = 0x00B2,    // lParam RECT*: the formatting rectangle
    EM_SETRECT = 0x00B3,    // lParam RECT* (null: the default), repaints
    EM_SETRECTNP = 0x00B4,  // the same without repainting
    EM_LINESCROLL = 0x00B6,  // lParam lines to scroll (multi-line)
    EM_SCROLLCARET = 0x00B7,
    EM_GETMODIFY = 0x00B8,
    EM_SETMODIFY = 0x00B9,
    EM_GETLINECOUNT = 0x00BA,
    EM_LINEINDEX = 0x00BB,   // first character of line wParam (-1: the caret's)
    EM_LINELENGTH = 0x00C1,  // length of the line holding character wParam
    EM_REPLACESEL = 0x00C2,  // lParam the text
    EM_GETLINE = 0x00C4,     // line wParam into lParam, whose first WORD is its size
    EM_LIMITTEXT = 0x00C5,   // wParam the limit (0: the largest)
    EM_SETLIMITTEXT = 0x00C5,
    EM_CANUNDO = 0x00C6,
    EM_UNDO = 0x00C7,
    EM_LINEFROMCHAR = 0x00C9,  // line of character wParam (-1: of the selection start)
    EM_SETPASSWORDCHAR = 0x00CC,
    EM_GETFIRSTVISIBLELINE = 0x00CE,
    EM_SETREADONLY = 0x00CF,
    EM_GETPASSWORDCHAR = 0x00D2,
    EM_GETLIMITTEXT = 0x00D5,
    EM_POSFROMCHAR = 0x00D6,  // MAKELONG(x, y) of character wParam
    EM_CHARFROMPOS = 0x00D7,  // MAKELONG(character, line) nearest to lParam (x, y)
};
// A change made by the user or by EM_REPLACESEL, WM_CUT, WM_PASTE, WM_CLEAR
// (and WM_SETTEXT of a single-line field) reports EN_UPDATE before it is
// shown and EN_CHANGE after; EN_MAXTEXT when the limit (or the field's
// size) cut an insertion short.
enum : WORD {
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_UPDATE = 0x0400,
    EN_ERRSPACE = 0x0500,
    EN_MAXTEXT = 0x0501,
    EN_HSCROLL = 0x0601,
    EN_VSCROLL = 0x0602,
};
