// What the LISTBOX and COMBOBOX files share: the list of a combo box is a
// LISTBOX window made with LBS_COMBOBOX and the combo box as creation
// parameter. Such a list sends its owner-draw and colour messages to the
// combo box's parent in the combo box's name, and reports to the combo box
// itself with WM_COMMAND (MAKEWPARAM(0, code), the list): LBN_SELCHANGE and
// LBN_DBLCLK as usual, and the two codes below while it is dropped down.
#pragma once

#include <string>

#include "platform/combobox.h"
#include "platform/listbox.h"

namespace platform::ctl {

enum : WORD {
    kListChosen = 0x0100,  // the mouse was released on an item of the dropped list
    kListCancel = 0x0101,  // a press outside it, or its capture went
};

void RegisterListBoxClass();
void RegisterComboBoxClass();

// The order of a sorted list: texts compared without regard to case, 'ё'
// right after 'е'. <0, 0, >0.
int CompareItemTexts(const std::string& a, const std::string& b);
// Whether text begins with prefix, any case.
bool StartsWithFolded(const std::string& text, const std::string& prefix);

}  // namespace platform::ctl
