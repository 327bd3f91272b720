// Multiple-document windows: the MDICLIENT window inside a frame and its
// child windows, one of them active.
//
// The client is created as a child of the frame with class "MDICLIENT" and
// a CLIENTCREATESTRUCT as creation parameter. Children come from
// WM_MDICREATE or from CreateWindowExA with WS_EX_MDICHILD and the client
// as parent; each gets the id idFirstChild + n (n counts them in creation
// order). The frame's procedure hands what it does not handle to
// DefFrameProcA, a child's to DefMDIChildProcA (which must see WM_SIZE,
// WM_SETFOCUS, WM_CHILDACTIVATE, WM_GETMINMAXINFO, WM_SYSCOMMAND and
// WM_CLOSE), and the message loop calls TranslateMDISysAccel before
// TranslateMessage.
//
// Activation: the active child is on top of its siblings, has the focus
// while the frame is active, and gets WM_NCACTIVATE and WM_MDIACTIVATE
// (wParam the child losing, lParam the child gaining the activation; the
// losing one gets the same). Maximised: the active child covers the
// client with its frame outside it; the frame's menu bar then starts with
// an item opening the child's system menu and ends with its minimise,
// restore and close buttons, and the frame's title gets " - [child
// title]". Activating another child keeps the maximised state; closing the
// active child activates the next one.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"
#include "platform/window.h"
#include "platform/wintypes.h"

#define WC_MDICLIENTA "MDICLIENT"

struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;  // the popup listing the children (null: none)
    UINT idFirstChild;
};

struct MDICREATESTRUCTA {
    const char* szClass;
    const char* szTitle;
    HANDLE hOwner;
    int x;  // CW_USEDEFAULT: cascaded
    int y;
    int cx;  // CW_USEDEFAULT: three quarters of the client
    int cy;
    DWORD style;
    LPARAM lParam;  // the child's CREATESTRUCTA.lpCreateParams points to this structure
};

// Messages to the client (messages.h has their numbers):
//   WM_MDICREATE      lParam MDICREATESTRUCTA*; answers the child
//   WM_MDIDESTROY     wParam the child
//   WM_MDIACTIVATE    wParam the child
//   WM_MDIRESTORE     wParam the child
//   WM_MDIMAXIMIZE    wParam the child
//   WM_MDINEXT        wParam the child (null: the active one), lParam 0 the
//                     next one below it, nonzero the last one
//   WM_MDIGETACTIVE   lParam BOOL* (may be null) set to the maximised state;
//                     answers the active child
//   WM_MDICASCADE, WM_MDITILE (wParam MDITILE_), WM_MDIICONARRANGE
//   WM_MDISETMENU     wParam the frame's new bar, lParam the new window
//                     popup (either null: unchanged); answers the old bar
//   WM_MDIREFRESHMENU rebuilds the window list; answers the bar
enum : WPARAM { MDITILE_VERTICAL = 0, MDITILE_HORIZONTAL = 1, MDITILE_SKIPDISABLED = 2 };

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 (SC_CLOSE) and Ctrl+F6 (SC_NEXTWINDOW; with Shift SC_PREVWINDOW)
// for a key message of the client or a window inside it: sent to the
// active child as WM_SYSCOMMAND. Answers TRUE when it took the message.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg);
