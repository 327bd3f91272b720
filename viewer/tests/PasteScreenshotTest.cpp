// Paste Special on a real X server (Xvfb): a viewer in edit mode into which
// Russian text was pasted from the clipboard, and above it the "Insert
// Object" dialog listing the clipboard's pasteable formats. The X side runs
// in a child under xvfb-run; the parent renders the same scene headless,
// compares the frame and the dialog pixel by pixel and keeps the capture as
// screenshots/viewer-paste-special-x11.png.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "PasteClipboardDlg.h"
#include "ViewerWindowFixture.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ViewerClipboard.h"

namespace fs = std::filesystem;

namespace viewer_paste_screenshot_test {
namespace {

using namespace viewer_window_test;

// Builds one scene twice, from the same PasteScene class and the same SetSceneStyles call: once in
// a child process on the X server and once headless in the parent. The child writes the rectangles
// of the windows in Compared() and then a dump of the whole screen; the parent starts the child,
// reads both back and compares window by window. The styles have to be set before a scene is
// built, and the order of Compared() ties each rectangle to its window.
constexpr const char* kScreen = "1400x600x24";

void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    SetStyle(kStyleTitle, 10, 0, false, "Arial", true);
    ViewerFontMetrics::Update();
}

// The caller must have opened and emptied the clipboard. On success SetClipboardData takes over
// the memory block, so it is not freed here. The block is exactly as long as the string, so text
// has to bring its own closing zero.
void Put(UINT format, const std::string& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    SetClipboardData(format, h);
}

// A packed DIB: the pixels follow the header directly, as 24-bit colour needs no palette. Rows are
// padded to four bytes: 8 pixels take 24 bytes and need no padding, 5 pixels would take 15 and
// become 16.
std::string Dib(int w, int h) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(size_t((w * 3 + 3) & ~3) * size_t(h), '\x60');
    return bytes;
}

class PasteScene {
public:
    PasteScene() {
        RegisterScreenFieldTypes();
        RegisterViewerClipboard();
        frame.Create(RECT{0, 0, 640, 420}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        pane.edit = 1;
        pane.Create(RECT{0, 0, 620, 360}, nullptr);
        auto* p = new ScrObjText(&field, 0);
        field.InsertObject(static_cast<DocObjText*>(p), -1);
        p->SetStyle(kAlignJustified);
        const std::string intro = Cp1251("Вставлено из буфера обмена: ");
        p->Text().Write(intro.data(), uint32_t(intro.size()));
        view = std::make_unique<Viewer>(&pane, nullptr, &field, nullptr);
        pane.view = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
        view->SetCurrent(0);
        // The intro is 28 bytes, one per character in Windows-1251, so the caret goes to position
        // 29, behind the last one, and the paste continues the sentence.
        p->SetCaret(int(intro.size()) + 1, 0);

        // Russian text pasted as another program left it, CR LF and all.
        owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        OpenClipboard(owner);
        // Emptying hands the clipboard to the window that opened it; without an owner window
        // SetClipboardData would fail.
        EmptyClipboard();
        Put(CF_TEXT, Cp1251("порядок рассмотрения обращений граждан.\r\nОтвет направляется в течение тридцати "
                            "дней.") + std::string(1, '\0'));
        CloseClipboard();
        view->Paste();

        // Then a clipboard with a picture and text: the dialog lists both.
        OpenClipboard(owner);
        EmptyClipboard();
        Put(CF_DIB, Dib(8, 8));
        // Length 2 takes in the literal's closing zero.
        Put(CF_TEXT, std::string("x", 2));
        CloseClipboard();
        dialog = std::make_unique<PasteClipboardDlg>();
        dialog->Create(RECT{0, 0, 0, 0}, nullptr);
        // SWP_NOSIZE ignores the two zero sizes. At x = 660 the dialog stands clear of the 640
        // wide frame, so neither hides pixels of the other.
        SetWindowPos(dialog->handle, nullptr, 660, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(dialog->handle, SW_SHOW);
    }
    // The dialog and the viewer go before the pane, and the field's objects only after the viewer
    // that shows them. The shell pointer is cleared while the member it points to still exists.
    ~PasteScene() {
        dialog.reset();
        view.reset();
        pane.DestroyWindow();
        field.DeleteAll();
        DestroyWindow(owner);
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    std::vector<HWND> Compared() const { return {frame.handle, dialog->handle}; }

    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    SDocTextField field{5};
    std::unique_ptr<Viewer> view;
    std::unique_ptr<PasteClipboardDlg> dialog;
    HWND owner = nullptr;
};

// The DISABLED_ prefix keeps this out of ordinary runs; started without the output folder in the
// environment, it skips itself.
TEST(ViewerPasteX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by PasteScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetSceneStyles();
    {
        PasteScene scene;
        PumpFor(500);
        std::ofstream rects(fs::path(out) / "rects.txt");
        for (HWND h : scene.Compared()) WriteClientRect(rects, h);
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class PasteScreenshotTest : public ViewerTest {};

TEST_F(PasteScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("viewer_paste_x11", "ViewerPasteX11Child.DISABLED_Run", 2, kScreen));
    const std::vector<RECT>& x11 = capture.rects;
    EXPECT_TRUE(capture.Keep(1400, 480, "viewer-paste-special-x11.png"));

    // The same size as in kScreen; the two have to change together.
    headless::SetScreenSize(1400, 600);
    SetSceneStyles();
    PasteScene scene;
    headless::Pump();
    // The pasted text came in as Windows-1251 without the CR.
    auto* p = dynamic_cast<ScrObjText*>(scene.view->ObjectAt(0));
    ASSERT_NE(p, nullptr);
    std::string bytes;
    // A carriage return that survived the paste would become a blank, giving "граждан. \n", and
    // the search below would fail.
    for (uint8_t b : p->Bytes()) bytes += char(b == 13 ? ' ' : b);
    EXPECT_NE(bytes.find(Cp1251("граждан.\nОтвет")), std::string::npos);
    HWND list = GetDlgItem(scene.dialog->handle, PasteClipboardDlg::kListId);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);

    const std::vector<HWND> windows = scene.Compared();
    // Index i means the same window on both sides, because the child wrote its rectangles in
    // Compared() order too; the 2 passed to Take is the length of that list.
    for (size_t i = 0; i < windows.size(); i++) {
        UpdateWindow(windows[i]);
        EXPECT_TRUE(SameAsCapture(windows[i], x11[i], capture.screen)) << "window " << i;
    }
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace viewer_paste_screenshot_test
