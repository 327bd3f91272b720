// The colours of the pictures a document window shows: each picture's
// palette merged into the window's, and the frame told when it changed.
#include "docwindows/DocWindow.h"

#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "platform/mdi.h"
#include "platform/window.h"

int DocWindow::MergePalette(HPALETTE picture) {
    const UINT count = picture ? GetPaletteEntries(picture, 0, 0, nullptr) : 0;
    if (!count) return 0;
    Palette colours(static_cast<int>(count));
    GetPaletteEntries(picture, 0, count, colours.entries.data());
    if (!pictureColours) pictureColours = std::make_unique<Palette>(colours);
    else pictureColours->Merge(colours);
    palette = pictureColours->GetHandle();
    return 1;
}

void DocWindow::PaletteChanged() {
    MDIframe* frame = Shell().MainWindow();
    if (!frame || !frame->handle || !handle) return;
    HWND active = frame->client.handle ? HWND(SendMessageA(frame->client.handle, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (active == handle) SendMessageA(frame->handle, WM_QUERYNEWPALETTE, 0, 0);
    else SendMessageA(frame->handle, WM_PALETTECHANGED, WPARAM(handle), 0);
}

void DocWindow::DropPalette() {
    palette = nullptr;
    pictureColours.reset();
}
