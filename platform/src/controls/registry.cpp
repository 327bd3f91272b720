// Registers the dialog and control classes with the window manager and
// hooks the window scroll bars and the dialogs' state into it.
#include "controls/Controls.h"
#include "controls/Lists.h"
#include "mdi/Mdi.h"
#include "window/Manager.h"

namespace platform::win {

void RegisterStandardClasses() {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        ServiceHooks hooks;
        hooks.windowDestroying = ctl::ForgetWindowBars;
        hooks.defaultProc = ctl::WindowBarsDefault;
        hooks.paintFrame = ctl::PaintWindowBars;
        hooks.reset = [] {
            ctl::ForgetWindowBars(nullptr);
            ctl::ForgetDialogs(nullptr);
        };
        AddServiceHooks(hooks);
    }
    ctl::RegisterButtonClass();
    ctl::RegisterStaticClass();
    ctl::RegisterEditClass();
    ctl::RegisterScrollBarClass();
    ctl::RegisterDialogClass();
    ctl::RegisterListBoxClass();
    ctl::RegisterComboBoxClass();
    mdi::RegisterClientClass();
}

}  // namespace platform::win
