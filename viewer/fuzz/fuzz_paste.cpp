// Arbitrary bytes pasted into a viewer in edit mode as one of the formats
// another program may put on the clipboard: the first byte picks CF_TEXT,
// CF_DIB or CF_METAFILEPICT (the metafile's bits and its extents from the
// bytes), the rest is the block. Pasting may show an error; nothing else
// may happen, and nothing is read outside the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Gui.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/globalmem.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/metafiles.h"
#include "platform/window.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerClipboard.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// Drops the errors that pasting reports, so refused data ends quietly and the run goes on.
class FuzzShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    void ShowError(const Error&) override {}
    MDIframe* frame = nullptr;
};

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW) {}
};

// Plays the document window: edit mode is on.
class Pane : public ChildWindow {
public:
    explicit Pane(MDIframe& frame) : ChildWindow(&frame.client, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0) {}
    // MDI children need this default procedure in place of DefWindowProc, since it handles their
    // activation, sizing and menu messages.
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return DefMDIChildProcA(handle, msg, wParam, lParam);
    }
    // The parent argument is ignored: the window always goes into the frame's client window, its
    // owner.
    void Create(const RECT& rect, HWND) override { CreateHandle(WS_EX_MDICHILD, rect, owner->handle, nullptr); }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        return code == kNoticeEditAvailable ? 1 : ChildWindow::Notify(code, a, b);
    }
};

// Copies the bytes into a movable global block, the form the clipboard takes. An empty input still
// allocates one byte, because a movable block of size 0 is created as discarded. Answers null when
// the allocation fails.
HGLOBAL Block(const uint8_t* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (h && size) {
        std::memcpy(GlobalLock(h), data, size);
        GlobalUnlock(h);
    }
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the format, so at least one is needed; the cap of 65536 bytes bounds
    // the work per input.
    if (size < 1 || size > (1u << 16)) return 0;
    static FuzzShell shell;
    // Runs for the first accepted input only; later inputs share this frame and the registrations.
    // The shell gets its frame before it is installed, so MainWindow() answers the frame from the
    // start.
    static Frame* frame = [] {
        setenv("TAVRIX_HEADLESS", "1", 0);
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        platform::gdi::SetTestFont(true);
        ViewerFontMetrics::Update();
        RegisterScreenFieldTypes();
        RegisterViewerClipboard();
        EditUndo::Init();
        auto* made = new Frame();
        made->Create(RECT{0, 0, 640, 480}, nullptr);
        shell.frame = made;
        SetShellServices(&shell);
        return made;
    }();
    static const UINT kFormats[] = {CF_TEXT, CF_DIB, CF_METAFILEPICT};
    const UINT format = kFormats[data[0] % 3];
    // The size may now be 0, which stands for an empty block.
    data++, size--;

    Pane pane(*frame);
    pane.Create(RECT{0, 0, 400, 300}, nullptr);
    SDocTextField text(5);
    auto* paragraph = new ScrObjText(&text, 0);
    text.InsertObject(static_cast<DocObjText*>(paragraph), -1);
    paragraph->Text().Write("ab\ncd", 5);
    {
        // The view lives in this inner block so that it is gone before its text is emptied and its
        // parent window destroyed.
        Viewer view(&pane, nullptr, &text, nullptr);
        view.MoveChild(RECT{0, 0, 400, 300});
        view.SetCurrent(0);
        paragraph->SetCaret(3, 0);
        if (OpenClipboard(pane.handle)) {
            // Makes the pane the clipboard's owner and removes what was there, so the paste cannot
            // see older data.
            EmptyClipboard();
            if (format == CF_METAFILEPICT) {
                METAFILEPICT m{};
                m.mm = MM_ANISOTROPIC;
                // With fewer than 8 bytes the extents stay 0 and all of them become metafile bits.
                // An input of 20 bytes splits into 1 for the format, 8 for the extents and 11 for
                // the bits.
                if (size >= 8) {
                    std::memcpy(&m.xExt, data, 4);
                    std::memcpy(&m.yExt, data + 4, 4);
                    data += 8, size -= 8;
                }
                m.hMF = SetMetaFileBitsEx(UINT(size), data);
                // When the bits give no metafile, nothing is put on the clipboard and the paste
                // below runs without data.
                if (m.hMF) SetClipboardData(format, Block(reinterpret_cast<const uint8_t*>(&m), sizeof m));
            } else {
                // A block that the clipboard accepts belongs to it, so it is not freed here.
                SetClipboardData(format, Block(data, size));
            }
            CloseClipboard();
        }
        {
            ClipboardOpen clipboard(view.handle);
            if (clipboard.IsOpen()) view.PasteFormat(clipboard, format);
        }
        // Laying out and painting at once also puts the pasted content through the drawing code,
        // as UpdateWindow does not wait for the message queue.
        view.Relayout();
        UpdateWindow(view.handle);
    }
    // Empties the clipboard again so that no block is carried over to the next input.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    text.DeleteAll();
    pane.DestroyWindow();
    return 0;
}
