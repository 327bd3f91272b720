// The settings dialog on its Fonts page on a real X server (Xvfb): the
// style list, the face list dropped down with its face pictures, weights,
// sizes and the colour sample. The capture is kept as
// screenshots/fonts-page-x11.png for a person to look at; a few pixels
// show the dropped list below the face field.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FontDialog.h"
#include "ShellFixture.h"
#include "gui/SetupDialog.h"
#include "gui/SysFont.h"
#include "platform/combobox.h"
#include "shell/FontStyle.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

TEST(FontsPageX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by FontsPageScreenshot";
    platform::SetConfigFolder(out);
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    InitShell();
    LoadMainResourceLibrary();
    FontStyle& fonts = GetFontStyle();
    {
        // The shipped display styles.
        SavedHeader header{};
        Stream* defaults = nullptr;
        ASSERT_TRUE(fonts.FindDefaultRecord(header, defaults));
        fonts.Load(header, *defaults);
        MainWindow main{nullptr};
        main.Show(SW_SHOWNORMAL);
        PumpFor(200);
        SetupDlgState.currentTab = uint16_t(fonts.PageIndex());
        SetupDialog dialog;
        dialog.Show(SW_SHOW);
        PumpFor(300);
        FontDialog* page = nullptr;
        EnumChildWindows(
            dialog.handle,
            [](HWND h, LPARAM found) -> BOOL {
                auto* w = dynamic_cast<FontDialog*>(Window::FromHandle(h));
                if (w) *reinterpret_cast<FontDialog**>(found) = w;
                return w ? FALSE : TRUE;
            },
            LPARAM(&page));
        ASSERT_NE(page, nullptr);
        // "Links": a blue underlined style.
        for (int i = 0; i < 10; ++i)
            if (page->styles.GetItemData(i) == 3) page->styles.SetCurSel(i);
        page->faces.SetFocus();
        PumpFor(200);
        page->faces.ShowDropDown(1);
        PumpFor(500);
        ASSERT_TRUE(DumpWindows(out, {dialog.handle, page->faces.handle}));
        page->faces.ShowDropDown(0);
        dialog.DestroyWindow();
    }
    for (int n = 1; n <= kDisplayStyleCount; ++n) DisplayStyle(n)->UseStockFont();
    FreeResourceLibraries();
    DoneShell();
    UnbindLanguage();
}

TEST(FontsPageScreenshot, FaceListDroppedWithPictures) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("fonts_page_x11", "FontsPageX11Child.DISABLED_Run", 2, "800x600x24"));
    const std::vector<RECT>& rects = capture.rects;
    const RECT& box = rects[0];
    const RECT& face = rects[1];
    ASSERT_GT(box.right, 0);
    const int left = std::max(0, int(box.left) - 20), top = std::max(0, int(box.top) - 40);
    EXPECT_TRUE(capture.screen.Keep(left, top, std::min(capture.screen.width - left, int(box.right) + 40),
                                    std::min(capture.screen.height - top, int(box.bottom) + 200), "fonts-page-x11.png"));
    // Below the face field the dropped list shows names: dark text on
    // the list's white.
    int dark = 0, light = 0;
    for (int y = face.top + face.bottom + 4; y < face.top + face.bottom + 60 && y < capture.screen.height; ++y)
        for (int x = face.left + 20; x < face.left + face.right - 20; ++x) {
            const uint32_t c = capture.At(x, y);
            dark += (c & 0xC0C0C0) == 0;
            light += c == 0xFFFFFF;
        }
    EXPECT_GT(dark, 40);
    EXPECT_GT(light, 400);
}

}  // namespace
}  // namespace shell_test
