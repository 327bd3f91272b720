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

#include "GuiFixture.h"
#include "admin/OperUpdates.h"
#include "database/app/DBaseStyles.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace update_test {
namespace {

namespace headless = platform::headless;
constexpr const char* kScreen = "800x600x24";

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
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    {
        SetupScene scene;
        PumpFor(600);
        std::ofstream rects(fs::path(out) / "rects.txt");
        WriteClientRect(rects, scene.dialog.handle);
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class UpdateFilesScreenshotTest : public gui_test::GuiTest {};

TEST_F(UpdateFilesScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("admin_update_files_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "UpdateFilesX11Child.DISABLED_Run", &log, kScreen), 0) << log;
    RECT x11Rect{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", &x11Rect, 1)) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, std::min(width, int(x11Rect.left + x11Rect.right + 40)),
                               std::min(height, int(x11Rect.top + x11Rect.bottom + 40)), "admin-update-files-x11.png"));

    headless::SetScreenSize(800, 600);
    SetupScene scene;
    Pump();
    UpdateWindow(scene.dialog.handle);
    POINT origin{0, 0};
    ClientToScreen(scene.dialog.handle, &origin);
    RECT c;
    GetClientRect(scene.dialog.handle, &c);
    ASSERT_EQ(origin.x, x11Rect.left) << log;
    ASSERT_EQ(origin.y, x11Rect.top);
    ASSERT_EQ(c.right, x11Rect.right);
    ASSERT_EQ(c.bottom, x11Rect.bottom);
    int differ = 0, dark = 0;
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x) {
            const uint32_t p = screen[size_t(origin.y + y) * size_t(width) + size_t(origin.x + x)];
            dark += p == 0;
            if ((headless::PixelAt(scene.dialog.handle, x, y) & 0xFFFFFF) != p && differ++ < 5)
                ADD_FAILURE() << "differs at " << x << "," << y;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(dark, 150);  // the label, the folder and the buttons' texts
    fs::remove_all(dir);
}

}  // namespace
}  // namespace update_test
