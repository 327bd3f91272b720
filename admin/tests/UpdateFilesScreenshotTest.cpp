// The "Update files" dialog on a real X server (Xvfb): the folder of the
// update volumes in its edit with the browse button, OK, Cancel, Help and
// Compress. The X side runs in a child under xvfb-run; the parent renders
// the same dialog headless, compares the client areas pixel by pixel and
// keeps the capture as screenshots/admin-update-files-x11.png in the build
// folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogCaptureFixture.h"
#include "admin/OperUpdates.h"
#include "database/app/DBaseStyles.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace update_test {
namespace {

// The dialog shown (not run) at a fixed place over a fixed folder.
struct SetupScene {
    SetupScene() : folder(GetUpdateFolder()) {
        dbaseStyles.SetUpdateFolder("C:\\TAVRIX\\OPERUP");
        dialog.Show(SW_SHOW);
        RECT r;
        GetWindowRect(dialog.handle, &r);
        MoveWindow(dialog.handle, 30, 40, r.right - r.left, r.bottom - r.top, TRUE);
    }
    ~SetupScene() {
        dialog.DestroyWindow();
        dbaseStyles.SetUpdateFolder(folder.c_str());
    }
    std::string folder;
    OperSetupDlg dialog;
};

TEST(UpdateFilesX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by UpdateFilesScreenshotTest";
    admin_capture::ShowAndDump<SetupScene>(out);
}

class UpdateFilesScreenshotTest : public gui_test::GuiTest {};

TEST_F(UpdateFilesScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    int dark = 0;
    ASSERT_NO_FATAL_FAILURE(admin_capture::CompareWithCapture<SetupScene>("admin_update_files_x11", "UpdateFilesX11Child.DISABLED_Run",
                                                                  "admin-update-files-x11.png", &dark));
    EXPECT_GT(dark, 150);  // the label, the folder and the buttons' texts
}

}  // namespace
}  // namespace update_test
