// The clipboard: formats offered in order, each with its data or announced
// for delayed rendering, and one owner window that renders them on request.
//
// States and transitions:
//   closed  --OpenClipboard(w)-->  open by w  --CloseClipboard-->  closed
//   open:   EmptyClipboard sends WM_DESTROYCLIPBOARD to the old owner,
//           frees every format's data and makes w the owner (a null w
//           leaves the clipboard without owner, and SetClipboardData then
//           fails). SetClipboardData(format, data) puts or replaces a
//           format; a null data announces it for delayed rendering.
//   reading GetClipboardData of an announced format sends WM_RENDERFORMAT
//           (wParam the format) to the owner, which answers with
//           SetClipboardData (without opening the clipboard).
//   owner destroyed: WM_RENDERALLFORMATS first; formats still without data
//           are then dropped and the clipboard has no owner.
//
// Data belongs to the clipboard once set: global memory blocks
// (globalmem.h) for every format except CF_BITMAP and CF_PALETTE (drawing
// objects, deleted with DeleteObject), CF_METAFILEPICT (a block holding a
// METAFILEPICT whose metafile is deleted too) and the private range
// CF_PRIVATEFIRST..CF_PRIVATELAST (never freed: its owner frees it on
// WM_DESTROYCLIPBOARD).
//
// Headless, the clipboard lives in this process. With the X11 backend it is
// also the display's CLIPBOARD selection: what this program puts is offered
// to other clients (CF_TEXT as UTF-8 text, "Rich Text Format" as text/rtf,
// CF_DIB as image/bmp, registered formats under their own names), and what
// another client offers is read through the same calls; a client taking
// the selection counts as a new owner emptying the clipboard.
//
// Failures answer 0/null/FALSE: 1418 the clipboard is not open (by this
// caller), 5 it is open by another window, 87 a bad format, 1400 a bad
// window.
#pragma once

#include "platform/globalmem.h"
#include "platform/types.h"
#include "platform/wintypes.h"

enum : DWORD { ERROR_CLIPBOARD_NOT_OPEN = 1418 };

enum : UINT {
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_METAFILEPICT = 3,
    CF_SYLK = 4,
    CF_DIF = 5,
    CF_TIFF = 6,
    CF_OEMTEXT = 7,
    CF_DIB = 8,
    CF_PALETTE = 9,
    CF_PENDATA = 10,
    CF_RIFF = 11,
    CF_WAVE = 12,
    CF_UNICODETEXT = 13,
    CF_ENHMETAFILE = 14,
    CF_HDROP = 15,
    CF_LOCALE = 16,
    CF_OWNERDISPLAY = 0x0080,
    CF_DSPTEXT = 0x0081,
    CF_DSPBITMAP = 0x0082,
    CF_DSPMETAFILEPICT = 0x0083,
    CF_PRIVATEFIRST = 0x0200,
    CF_PRIVATELAST = 0x02FF,
    CF_GDIOBJFIRST = 0x0300,
    CF_GDIOBJLAST = 0x03FF,
};

// Fails with 5 while another window has the clipboard open; opening it
// again from the same window succeeds.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Answers data (null too for an announcement) with error 0, or null with
// an error. Allowed while the clipboard is open or while the owner renders.
HANDLE SetClipboardData(UINT format, HANDLE data);
// Requires the clipboard open. An announced format is rendered first; null
// when the format is absent or the owner did not render it. The handle
// stays the clipboard's: lock it, read it, unlock it, never free it.
HANDLE GetClipboardData(UINT format);
// Requires the clipboard open: the format after `format` in the order the
// formats were first put (0: the first); 0 with error 0 after the last.
UINT EnumClipboardFormats(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

// Beyond Win32, where the clipboard always outlives its owner: on X the
// content goes with the program unless a clipboard manager keeps it.
// ClipboardKeeperPresent answers whether the program's content can be kept
// after it ends (a manager runs and this program holds the clipboard);
// KeepClipboardContent hands every format offered now to the manager
// (announced formats are rendered as it asks), TRUE when it took them.
BOOL ClipboardKeeperPresent();
BOOL KeepClipboardContent();
// Numbers 0xC000-0xFFFF shared with the atom table: the same name (any
// case) answers the same number.
UINT RegisterClipboardFormatA(const char* name);
// The name of a registered format; 0 for a predefined one.
int GetClipboardFormatNameA(UINT format, char* buffer, int bufferMax);
