// What the standard controls and the dialog manager share: the per-window
// state every control keeps, notifying the parent, the font and colour
// queries, and the class registrations the window manager calls.
//
// Each control class reserves one pointer of window bytes for its state
// object, made on WM_NCCREATE and deleted on WM_NCDESTROY; a subclass that
// forwards those two keeps it working.
#pragma once

#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/fonts.h"
#include "platform/scrollbars.h"
#include "platform/window.h"

namespace platform::ctl {

// The part of every control's state that the common handling reads.
struct ControlState {
    virtual ~ControlState() = default;
    HFONT font = nullptr;  // WM_SETFONT; null: the system font
};

// Window bytes of the control classes: the state pointer at offset 0.
constexpr int kStateBytes = sizeof(void*);

ControlState* StateOf(HWND hwnd);
template <class T>
T* StateAs(HWND hwnd) {
    return dynamic_cast<T*>(StateOf(hwnd));
}
// WM_NCCREATE / WM_NCDESTROY: attaches a new state, or deletes it.
void AttachState(HWND hwnd, ControlState* state);
void DeleteState(HWND hwnd);

// Handles what every control answers alike: WM_SETFONT, WM_GETFONT and
// WM_ENABLE (repaint). Answers true with *result set when it did.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
HFONT FontOf(HWND hwnd);  // the control's font, or the system font

// WM_COMMAND (MAKEWPARAM(id, code), control) to the parent.
void NotifyParent(HWND hwnd, WORD code);
// Asks the parent for the colours of msg (WM_CTLCOLOR...) on dc; a parent
// that answers no brush gets the defaults: text in COLOR_WINDOWTEXT on the
// brush of COLOR_WINDOW (edits) or COLOR_BTNFACE (the others).
HBRUSH ControlColors(HWND hwnd, HDC dc, UINT msg);
// The dialog manager's default answer to WM_CTLCOLOR... (DefDlgProcA).
HBRUSH DefaultColors(HDC dc, UINT msg);

// Windows-1251 text of a UTF-16 text (a template's); '?' for what it lacks.
std::string Narrow1251(const std::u16string& text);
// The upper case of a Windows-1251 character, for mnemonics.
unsigned char Upper1251(unsigned char c);
// The character marked by '&' in a control text ("&&" is a plain '&'); 0
// when none.
unsigned char MnemonicOf(const std::string& text);
std::string WindowText(HWND hwnd);

// Whether a control is a push button (by its WM_GETDLGCODE answer); the
// dialog manager's default button and Enter go by it.
bool IsPushButton(HWND hwnd);

// Class registrations (one per control file).
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterScrollBarClass();
void RegisterDialogClass();

// A window's own scroll bars, hooked into the window manager: painted after
// the default frame, tracked from the default WM_NCLBUTTONDOWN.
void PaintWindowBars(HWND hwnd, HDC windowDc);
bool WindowBarsDefault(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Drops the bars of hwnd and its descendants (null: of every window).
void ForgetWindowBars(HWND hwnd);
// Drops the dialog state of hwnd and its descendants (null: every dialog);
// a dialog's WM_NCDESTROY drops its own.
void ForgetDialogs(HWND hwnd);

// A message box drawn as a modal dialog (msgbox.cpp); backends that show
// boxes call it from Backend::MessageBox.
int RunMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace platform::ctl
