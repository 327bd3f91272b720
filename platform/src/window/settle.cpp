// SettlePaints and SyncDisplay: let every pending message and paint run before another client reads the screen.
#include "platform/settle.h"

#include "window/Manager.h"
#include "platform/messages.h"
#include "platform/system.h"

namespace platform {

bool SettlePaints(DWORD timeout) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        bool any = false;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            DispatchMessageA(&m);
        }
        // A paint comes out of the queue last: none left means none pending.
        if (!any && !PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) return true;
        if (GetTickCount() - start >= timeout) return false;
    }
}

void SyncDisplay() {
    if (win::M().backend) win::M().backend->Sync();
}

}  // namespace platform
