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

#include "GuiFixture.h"
#include "admin/LongCopy.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace archive_test {
namespace {

namespace headless = platform::headless;
constexpr const char* kScreen = "800x600x24";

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
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    {
        CopyScene scene;
        PumpFor(600);
        std::ofstream rects(fs::path(out) / "rects.txt");
        WriteClientRect(rects, scene.dialog.handle);
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class LongCopyScreenshotTest : public gui_test::GuiTest {};

TEST_F(LongCopyScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("admin_long_copy_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "LongCopyX11Child.DISABLED_Run", &log, kScreen), 0) << log;
    RECT x11Rect{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", &x11Rect, 1)) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, std::min(width, int(x11Rect.left + x11Rect.right + 40)),
                               std::min(height, int(x11Rect.top + x11Rect.bottom + 40)), "admin-long-copy-x11.png"));

    headless::SetScreenSize(800, 600);
    CopyScene scene;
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
    EXPECT_GT(dark, 150);  // the glyphs of two text lines and the button
    fs::remove_all(dir);
}

}  // namespace
}  // namespace archive_test
