// The "Windows" dialog on a real X server (Xvfb) over the main window with
// three document windows, two of them selected (one with a long title that
// wraps, one Cyrillic); the capture is kept as
// screenshots/windows-dialog-x11.png for a person to look at, and a few
// pixels show the list's highlighted items and the dialog's face.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "platform/listbox.h"
#include "platform/sysmetrics.h"
#include "shell/Mdi.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

TEST(WindowsDialogX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by WindowsDialogScreenshot";
    platform::SetConfigFolder(out);
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    InitShell();
    {
        MainWindow main{nullptr};
        main.Show(SW_SHOWNORMAL);
        std::vector<std::unique_ptr<Child>> children;
        for (const char* title : {"Civil Code, part one",
                                  "Order of the Ministry of Finance on the forms of the annual accounts of "
                                  "organisations and the rules for filling them in",
                                  "\xC7\xE0\xEA\xEE\xED \xEE \xF1\xF3\xE4\xE0\xF5"}) {  // "Закон о судах"
            children.push_back(std::make_unique<Child>(main, title));
            children.back()->Show(SW_SHOWNORMAL);
        }
        PumpFor(200);
        MoreWindowsDialog dialog(main.client.handle);
        dialog.Show(SW_SHOW);
        SendMessageA(dialog.list.handle, LB_SETSEL, FALSE, -1);
        SendMessageA(dialog.list.handle, LB_SETSEL, TRUE, 0);
        SendMessageA(dialog.list.handle, LB_SETSEL, TRUE, 1);
        dialog.UpdateButtons();
        PumpFor(500);
        std::ofstream rects(fs::path(out) / "rects.txt");
        WriteClientRect(rects, dialog.handle);
        WriteClientRect(rects, dialog.list.handle);
        rects << GetSysColor(COLOR_HIGHLIGHT) << " " << GetSysColor(COLOR_3DFACE) << " 0 0\n";
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
        dialog.DestroyWindow();
    }
    DoneShell();
    UnbindLanguage();
}

TEST(WindowsDialogScreenshot, ListWithTwoSelectedAndTheButtons) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("windows_dialog_x11", "WindowsDialogX11Child.DISABLED_Run", 3, "800x600x24"));
    const std::vector<RECT>& rects = capture.rects;
    const RECT& box = rects[0];
    const RECT& list = rects[1];
    ASSERT_GT(box.right, 0);
    const int left = std::max(0, static_cast<int>(box.left) - 20), top = std::max(0, static_cast<int>(box.top) - 40);
    EXPECT_TRUE(capture.screen.Keep(left, top, std::min(capture.screen.width - left, static_cast<int>(box.right) + 40),
                                    std::min(capture.screen.height - top, static_cast<int>(box.bottom) + 60),
                                    "windows-dialog-x11.png"));

    auto rgb = [](uint32_t colorref) {  // COLORREF (0x00BBGGRR) as the dump's 0xRRGGBB
        return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
    };
    const uint32_t highlight = rgb(static_cast<uint32_t>(rects[2].left)), face = rgb(static_cast<uint32_t>(rects[2].top));
    auto at = [&](int x, int y) { return capture.At(x, y); };
    int selected = 0, faced = 0;
    for (int y = list.top; y < list.top + list.bottom; ++y)
        for (int x = list.left; x < list.left + list.right; ++x) selected += at(x, y) == highlight;
    for (int y = box.top; y < box.top + box.bottom; ++y)
        for (int x = box.left + box.right - 40; x < box.left + box.right; ++x) faced += at(x, y) == face;
    // Two selected items, the second three lines high, fill much of the list.
    EXPECT_GT(selected, list.right * 40);
    EXPECT_GT(faced, box.bottom * 20);
}

}  // namespace
}  // namespace shell_test
