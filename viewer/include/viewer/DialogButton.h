// A button of a dialog whose clicks reach the dialog's OnCommand with the
// button's id (a plain button object keeps its clicks to itself).
#pragma once

#include "gui/Controls.h"

template <class ButtonClass>
class DialogButton : public ButtonClass {
public:
    using ButtonClass::ButtonClass;
    int OnClicked() override { return this->owner ? this->owner->OnCommand(this->controlId) : 0; }
};
