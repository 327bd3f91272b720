// Keyboard and mouse: virtual keys, key state, focus and activation, mouse
// capture, the cursor and the caret.
//
// Keyboard messages carry the virtual key in wParam and in lParam the repeat
// count (bits 0-15), the scan code (16-23), the extended-key flag (24), the
// Alt flag (29), the previous key state (30) and the transition (31, set for
// key-up). Characters are Windows-1251 bytes, Cyrillic included.
//
// Mouse messages carry MK_ flags in wParam and client coordinates as signed
// 16-bit halves of lParam; a second press of the same button within the
// double-click time and rectangle (SM_CXDOUBLECLK x SM_CYDOUBLECLK around the
// first) becomes WM_xBUTTONDBLCLK only for classes with CS_DBLCLKS. Outside
// the client area the WM_NC messages carry the hit-test code in wParam and
// screen coordinates in lParam. WM_MOUSEWHEEL goes to the focus window with
// the signed delta (120 per notch) in the high word of wParam.
//
// Before a mouse message is handed out the window under the mouse gets
// WM_SETCURSOR (wParam the window, lParam hit test | message << 16), and a
// press in a top-level window that is not active first sends
// WM_MOUSEACTIVATE; MA_NOACTIVATE keeps the activation where it is and the
// ...ANDEAT answers drop the press.
#pragma once

#include "platform/modules.h"
#include "platform/types.h"
#include "platform/wintypes.h"

enum : UINT {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_PRINT = 0x2A,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,       // ;:  (Russian: Ж)
    VK_OEM_PLUS = 0xBB,    // =+
    VK_OEM_COMMA = 0xBC,   // ,<  (Б)
    VK_OEM_MINUS = 0xBD,   // -_
    VK_OEM_PERIOD = 0xBE,  // .>  (Ю)
    VK_OEM_2 = 0xBF,       // /?
    VK_OEM_3 = 0xC0,       // `~  (Ё)
    VK_OEM_4 = 0xDB,       // [{  (Х)
    VK_OEM_5 = 0xDC,       // \|
    VK_OEM_6 = 0xDD,       // ]}  (Ъ)
    VK_OEM_7 = 0xDE,       // '"  (Э)
    VK_PACKET = 0xE7,      // a character with no key of its own
};
// Letters and digits are their ASCII capitals: 'A'..'Z', '0'..'9'.

enum : WPARAM { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
#define WHEEL_DELTA 120
#ifndef GET_WHEEL_DELTA_WPARAM
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<SHORT>(HIWORD(wp)))
#define GET_KEYSTATE_WPARAM(wp) (LOWORD(wp))
#endif

// Key state: 0x8000 while down, bit 0 toggled by each press (Caps Lock).
// GetKeyState follows the messages taken from the queue, GetAsyncKeyState
// the input as it arrives. Mouse buttons are VK_LBUTTON, VK_RBUTTON,
// VK_MBUTTON.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// Focus: WM_KILLFOCUS (wParam the new focus) to the old window, then
// WM_SETFOCUS (wParam the old focus) to the new one; the new window's
// top-level window is activated first. Answers the previous focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Activation of top-level windows: WM_NCACTIVATE and WM_ACTIVATE to the
// window losing and the window gaining it, WM_ACTIVATEAPP when the program
// gains or loses the activation as a whole. The default WM_ACTIVATE gives
// the focus to the activated window.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);

// Capture: every mouse message goes to the captor in its client
// coordinates. The window losing the capture gets WM_CAPTURECHANGED (lParam
// the new captor); the default WM_CANCELMODE releases it.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Cursor position and confinement (screen coordinates; null: no limit).
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);  // moves the mouse: a WM_MOUSEMOVE follows
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);

// Cursors. The system cursors come from a null instance; cursors of a
// module's resources come with the resource layer.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);  // answers the previous cursor
HCURSOR GetCursor();

// Double clicks.
UINT GetDoubleClickTime();

// The caret: one per thread, owned by one window. CreateCaret replaces the
// old caret and leaves the new one hidden (hide count 1); ShowCaret and
// HideCaret count (a null hwnd means the owner); width or height 0 take the
// border size. The bitmap (HBITMAP)1 makes a grey caret: only every other
// pixel (those whose x + y from the caret's top-left is even) is inverted;
// any other bitmap gives a solid one. The caret blinks every GetCaretBlinkTime while shown; it is
// drawn over the window by the backend and never enters the backing bitmap.
// It goes when its window is destroyed.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);  // client coordinates of the owner
BOOL GetCaretPos(POINT* point);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);
