// ShellServices: what the window library asks of the application shell (error boxes, tool button drawing, command
// state display), with defaults until the shell registers.
#include "gui/ShellServices.h"

#include <string>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MessageDialog.h"
#include "platform/window.h"

namespace {

constexpr int32_t kErrorCaption = 9001;

ShellServices* registered = nullptr;

}  // namespace

void ShellServices::ShowError(const Error& error) {
    char text[1024];
    Error::GetText(error, text, sizeof text);
    const std::string caption = LoadResString(kErrorCaption);
    try {
        MessageDialog::Run(text, caption.c_str(), kBoxError);
    } catch (const Error&) {
        // No box template (no language library): the error is still told.
        MessageBoxA(nullptr, text, caption.c_str(), MB_OK | MB_ICONERROR);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}

void ShellServices::DrawToolButton(HDC dc, const RECT& rect, DisPicture* picture, int frame, int state, int disabled) {
    RECT r = rect;
    const bool down = (state & (kToolPressed | kToolChecked)) != 0;
    DrawFrame3D(dc, &r, 1, down ? Sunken::Yes : Sunken::No, Fill::Yes);
    if ((state & kToolChecked) && !(state & kToolPressed)) {
        // A checked button that is not held shows the dithered face.
        const COLORREF text = SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
        const COLORREF back = SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        FillRect(dc, &r, CheckerBrush().handle);
        SetTextColor(dc, text);
        SetBkColor(dc, back);
    }
    if (!picture) return;
    if (down) OffsetRect(&r, 1, 1);
    picture->Draw(dc, r, frame, kAlignCentre | kAlignMiddle | (disabled ? kDisabledLook : 0));
}

ShellServices& Shell() {
    static ShellServices least;
    return registered ? *registered : least;
}

void SetShellServices(ShellServices* services) { registered = services; }

StateShowFlags& StateShow() {
    static StateShowFlags flags;
    return flags;
}
