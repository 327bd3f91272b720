// The print dialogs on a real X server (Xvfb): the print dialog over the
// printers of a cupsd of the test's own with "Print to file" checked, beside
// the print settings dialog on its "Format" page and on its "Header and
// footer" page with a Russian template, and under the print dialog its
// "Print attributes" grid with the second part current. The X side runs in a child under
// xvfb-run; the parent renders the same windows headless and compares them
// pixel by pixel, and keeps the capture as screenshots/print-dialogs-x11.png
// in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PrintFixture.h"
#include "print/PrintDialogs.h"
#include "print/PrintSetup.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace print_test {
namespace {

constexpr const char* kScreen = "1600x1200x24";


struct PrintScene {
    PrintScene() : print(job, &parts, 2002), attributes(parts) {
        PrintCfg& cfg = ThePrintCfg();
        // "%n — стр. %p", "Подвал\rстр. %p"
        cfg.header = std::make_unique<std::string>("%n \x97 \xF1\xF2\xF0. %p");
        cfg.footer = std::make_unique<std::string>("\xCF\xEE\xE4\xE2\xE0\xEB\\r\xF1\xF2\xF0. %p");
        parts.parts = {PartPrint{1, 0, 1, 0, "&\xD2\xE5\xEA\xF1\xF2"}, PartPrint{0, 0, 0, 1, "&\xD0\xE5\xEA\xE2\xE8\xE7\xE8\xF2\xFB"}};
        parts.what = 2;
        print.Show(SW_SHOW);
        Place(print.handle, 10, 10);
        CheckDlgButton(print.handle, PrintDialog::kToFile, BST_CHECKED);
        print.OnCommand(PrintDialog::kToFile);
        RECT p;
        GetWindowRect(print.handle, &p);
        format.Show(SW_SHOW);
        format.tabs.Select(1);
        Place(format.handle, p.right + 10, 10);
        titles.Show(SW_SHOW);
        titles.tabs.Select(3);
        RECT f;
        GetWindowRect(format.handle, &f);
        Place(titles.handle, p.right + 10, f.bottom + 10);
        attributes.Show(SW_SHOW);
        Place(attributes.handle, 10, p.bottom + 10);
        attributes.grid.SetCurrentCell(2, 1, 0);
        ::SetFocus(print.printers.handle);
    }
    ~PrintScene() {
        attributes.DestroyWindow();
        titles.DestroyWindow();
        format.DestroyWindow();
        print.DestroyWindow();
    }
    static void Place(HWND h, int x, int y) {
        RECT r;
        GetWindowRect(h, &r);
        MoveWindow(h, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    }
    PrintJob job;
    PartPrn parts;
    PrintDialog print;
    PrintSetup format, titles;
    SelectPartDialog attributes;
};

// The cupsd and its queue, on both sides alike.
bool StartPrinters(pp::TestCupsServer& server, std::string* why) {
    pp::UseOnlyTestDevices(false);
    if (!server.Start(why) || !server.AddQueue("Office", true)) return false;
    ThePrinter().Free();
    ThePrinter().ReadDefaultDevice(0);
    return true;
}

TEST(PrintDialogsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by PrintDialogsScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    LoadMainResourceLibrary();
    pp::TestCupsServer server;
    std::string why;
    ASSERT_TRUE(StartPrinters(server, &why)) << why;
    {
        PrintScene scene;
        PumpFor(600);
        ASSERT_TRUE(
            DumpWindows(out, {scene.print.handle, scene.format.handle, scene.titles.handle, scene.attributes.handle}));
    }
    server.Stop();
    UnbindLanguage();
}

class PrintDialogsScreenshotTest : public PrintTest {};

TEST_F(PrintDialogsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    pp::TestCupsServer server;
    std::string why;
    if (!StartPrinters(server, &why)) GTEST_SKIP() << why;
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("print_dialogs_x11", "PrintDialogsX11Child.DISABLED_Run", 4, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    EXPECT_TRUE(capture.Keep(capture.Right() + 20, capture.Bottom() + 20, "print-dialogs-x11.png"));

    headless::SetScreenSize(1600, 1200);
    PrintScene scene;
    Pump();
    EXPECT_EQ(TextOf(scene.print.fileName.handle), "tavrix.prn");
    const HWND windows[4] = {scene.print.handle, scene.format.handle, scene.titles.handle, scene.attributes.handle};
    for (int i = 0; i < 4; ++i) {
        UpdateWindow(windows[i]);
        EXPECT_TRUE(SameAsCapture(windows[i], x11Rects[i], capture.screen)) << "window " << i;
    }
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace print_test
