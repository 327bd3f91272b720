// The long-copy dialog on a real X server (Xvfb): the part and the volume
// in its text, the "Abort" button. The X side runs in a child under
// xvfb-run; the parent renders the same dialog headless, compares the
// client areas pixel by pixel and keeps the capture as
// screenshots/admin-long-copy-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogCaptureFixture.h"
#include "LongCopy.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace archive_test {
namespace {

// The dialog shown (not run) at a fixed place, copying the second part.
struct CopyScene {
    CopyScene() : dialog("D:\\DISK1\\LAWS.UP4", "C:\\TAVRIX\\BASE\\LAWS.DB4", false) {
        dialog.Show(SW_SHOW);
        dialog.SetPartName("E:\\LAWS.U01");
        RECT r;
        GetWindowRect(dialog.handle, &r);
        MoveWindow(dialog.handle, 30, 40, r.right - r.left, r.bottom - r.top, TRUE);
    }
    ~CopyScene() { dialog.DestroyWindow(); }
    LongCopyDlg dialog;
};

TEST(LongCopyX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by LongCopyScreenshotTest";
    admin_capture::ShowAndDump<CopyScene>(out);
}

class LongCopyScreenshotTest : public gui_test::GuiTest {};

TEST_F(LongCopyScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    int dark = 0;
    ASSERT_NO_FATAL_FAILURE(admin_capture::CompareWithCapture<CopyScene>("admin_long_copy_x11", "LongCopyX11Child.DISABLED_Run",
                                                                  "admin-long-copy-x11.png", &dark));
    EXPECT_GT(dark, 150);  // the glyphs of two text lines and the button
}

}  // namespace
}  // namespace archive_test
