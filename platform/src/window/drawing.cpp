// The screen as the drawing layer sees it: its size, and the contexts of
// CreateDCA("DISPLAY"), which draw on the desktop's bitmap.
#include "gdi/Dc.h"
#include "window/Manager.h"

namespace platform::gdi {

using win::DeviceContext;
using win::M;

SIZE ScreenSize() { return M().backend->ScreenSize(); }

HDC CreateScreenDc() {
    HDC handle = win::MakeDC(nullptr, DeviceContext::Kind::Client);
    win::DcOf(handle)->role = Dc::Role::Display;
    return handle;
}

bool DeleteScreenDc(HDC handle) {
    DeviceContext* dc = win::DcOf(handle);
    if (!dc || dc->role != Dc::Role::Display) return false;
    M().dcs.erase(reinterpret_cast<uintptr_t>(handle));
    return true;
}

}  // namespace platform::gdi
