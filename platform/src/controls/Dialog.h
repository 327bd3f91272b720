// The dialog manager's own view of a dialog: what it keeps beside the
// window bytes, and the navigation pieces shared by the default dialog
// procedure, IsDialogMessageA and the message box.
#pragma once

#include <vector>

#include "platform/dialogs.h"
#include "platform/fonts.h"

namespace platform::ctl {

struct DialogInfo {
    DLGPROC proc = nullptr;     // for classes without the dialog window bytes
    HFONT font = nullptr;       // the font given to the controls (null: the system font)
    HFONT ownedFont = nullptr;  // the template's DS_SETFONT font, deleted with the dialog
    SIZE units{8, 16};          // base units for dialog units
    WORD defId = 0;             // DM_SETDEFID, else the template's first BS_DEFPUSHBUTTON
    HWND focus = nullptr;       // the focus when the dialog was last deactivated
    bool modal = false;         // run by the modal loop
    bool ended = false;         // EndDialog was called
    INT_PTR result = 0;         // EndDialog's result
    bool idleMessages = true;   // WM_ENTERIDLE to the owner while the loop waits
};

// Null for a window that is not a dialog made by CreateDialogIndirectParamA.
DialogInfo* DialogOf(HWND hwnd);

// The outermost dialog whose tab order a dialog's controls belong to: a
// page (WS_EX_CONTROLPARENT child) belongs to its parent's.
HWND NavigationRoot(HWND dialog);
// The controls of a dialog in tab order, the controls of its pages in the
// pages' places.
std::vector<HWND> DialogControls(HWND dialog);
// Focuses a control as the dialog manager does: an edit (DLGC_HASSETSEL)
// gets its whole text selected, and the default push button follows the
// focus (a focused push button is drawn as the default one).
void SetDialogFocus(HWND control);
// Draws the focused push button as the default one, or, when the focus is
// on something else (or null), the button of the dialog's default id.
void UpdateDefaultButton(HWND dialog, HWND focus);

// Runs a created dialog modally (dialogs.h) and answers its result, or
// fallback when the loop ended without EndDialog.
INT_PTR RunModalLoop(HWND dialog, HWND owner, INT_PTR fallback);

}  // namespace platform::ctl
