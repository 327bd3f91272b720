// Dialogs: windows built from a dialog template (dlgtemplate.h), the
// default dialog procedure, keyboard navigation between controls, modal
// runs and the helpers that address controls by id.
//
// Creation (CreateDialogIndirectParamA): the template is read (it must fit
// in 4096 bytes), the dialog window is made with the template's class
// ("#32770" when it names none) at its position in dialog units, then each
// item's control in template order. Dialog units come from the system font
// (or the template's DS_SETFONT font): x pixels = x * base width / 4, y
// pixels = y * base height / 8. Every control gets WM_SETFONT with the
// dialog's font; then the dialog gets WM_INITDIALOG (wParam the first tab
// stop, lParam the caller's parameter). When it answers TRUE the focus goes
// to that tab stop. A template with WS_VISIBLE is shown at the end.
//
// The dialog procedure sees every message first through the dialog class's
// window procedure, DefDlgProcA: when it answers FALSE the default
// behaviour follows (background in the WM_CTLCOLORDLG brush, focus kept on a
// control across activation, WM_NEXTDLGCTL, DM_GETDEFID/DM_SETDEFID, WM_CLOSE
// posted as WM_COMMAND IDCANCEL). A TRUE answer ends the message with the
// value the procedure left in DWLP_MSGRESULT.
//
// A DS_CONTROL dialog is a page: a child window with WS_EX_CONTROLPARENT
// whose controls take part in the tab order of the dialog holding it.
//
// Modal runs (DialogBoxIndirectParamA, MessageBoxA):
//   state      entered by                      left by
//   created    CreateDialogIndirectParamA      the run starting: the owner
//                                              is disabled, the dialog shown
//   running    the modal loop                  EndDialog, WM_QUIT (posted
//                                              again for the outer loop), or
//                                              the window being destroyed
//   ended      EndDialog (result kept)         the loop noticing it
//   gone       the loop: owner enabled and     -
//              activated, dialog destroyed
// While the loop waits for input the owner gets WM_ENTERIDLE (MSGF_DIALOGBOX,
// lParam the dialog) once each time the queue runs empty, unless the
// template has DS_NOIDLEMSG.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"
#include "platform/window.h"
#include "platform/wintypes.h"

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// The binary template headers (little-endian, 2-byte aligned), for code
// that reads or writes templates in place; dlgtemplate.h describes the
// whole layout.
#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;  // number of items
    short x;
    short y;
    short cx;
    short cy;
};
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

// Dialog styles (the template's style word).
inline constexpr DWORD DS_ABSALIGN = 0x0001;  // x, y on the screen instead of the owner's client area
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;  // a control that can't be made is left out
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;

// The dialog class and its window bytes (GetWindowLongPtrA).
#define WC_DIALOG MAKEINTATOM(0x8002)
enum : int { DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16, DLGWINDOWEXTRA = 24 };

// Dialog messages.
enum : UINT { DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1 };
enum : WORD { DC_HASDEFID = 0x534B };  // high word of DM_GETDEFID's answer

// WM_GETDLGCODE answers: what a control wants of the keys the dialog
// manager would otherwise take (lParam of the query is the MSG, or null).
enum : LRESULT {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004,
    DLGC_WANTMESSAGE = 0x0004,
    DLGC_HASSETSEL = 0x0008,  // EM_SETSEL selects all when tabbed onto
    DLGC_DEFPUSHBUTTON = 0x0010,
    DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_RADIOBUTTON = 0x0040,
    DLGC_WANTCHARS = 0x0080,
    DLGC_STATIC = 0x0100,
    DLGC_BUTTON = 0x2000,
};

// Creates a modeless dialog; null on failure with the last error: 87 a
// template that is damaged or larger than 4096 bytes, else the error of the
// control or window that could not be made. The template may be freed once
// the call returns.
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam);
// Creates the dialog, runs it modally (see above) and answers the
// EndDialog result, or -1 when it could not be created.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam);
// The window procedure of the dialog class; a dialog of its own class calls
// it for what it doesn't handle.
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Ends a modal run with result (also from inside WM_INITDIALOG). A
// modeless dialog is only hidden; its owner destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result);

// Handles msg when it is meant for the dialog or one of its controls
// (answers FALSE otherwise, and the caller dispatches it itself):
//   Tab / Shift+Tab   next / previous tab stop, unless DLGC_WANTTAB
//   arrow keys        next / previous control of the group, unless
//                     DLGC_WANTARROWS; an automatic radio button is checked
//   Enter             WM_COMMAND with the focused push button's id, else the
//                     default id (DM_GETDEFID), else IDOK, unless
//                     DLGC_WANTALLKEYS
//   Esc               WM_COMMAND IDCANCEL, unless DLGC_WANTALLKEYS
//   Alt+letter, or a letter the focus doesn't want (DLGC_WANTCHARS): the
//                     control whose text marks it with '&' (a button is
//                     clicked; a label passes the focus to the next tab stop)
// Every other message is translated and dispatched here. Pages (DS_CONTROL)
// navigate in the tab order of the outermost dialog holding them.
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
// The next (or previous) visible, enabled WS_TABSTOP control after control
// in tab order, wrapping around; pages' controls are in their place in that
// order. A null control starts at the beginning (or end).
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The same within control's group: from the control with WS_GROUP before it
// to the one before the next WS_GROUP.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Turns a rectangle in the dialog's units into pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);

// Controls by id.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int bufferMax);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks button idCheck and unchecks the other buttons of firstId..lastId.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int idCheck);
