// A menu document's picture on its command's toolbar button, on a real X
// server (Xvfb): the picture drawn at the button picture size (as the main
// menus register it) sits on the button between two of the strip's buttons.
// The X side runs in a child under xvfb-run; the capture is kept as
// screenshots/menu-picture-x11.png.
#include <filesystem>
#include <fstream>

#include "ToolBarsFixture.h"
#include "core/PictureData.h"
#include "platform/bitmaps.h"
#include "platform/paint.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScreenDoc.h"

namespace fs = std::filesystem;

namespace shell_test {
namespace {

constexpr int kCommand = 201;

// Puts the two-box picture into a temporary text field and draws it at the manager's current cell
// size, so the bitmap already has the size the button expects. The field's objects are deleted
// only after the drawing, which still uses the picture.
HBITMAP MenuPictureBitmap(ToolBars& manager) {
    SDocTextField text(5);
    auto* picture = new ScrObjPict(&text);
    PictureData* data = TwoBoxPicture();
    picture->SetPicture(data);
    data->Release();
    text.InsertObject(picture, -1);
    int width = 0, height = 0;
    manager.CellSize(&width, &height);
    HBITMAP bitmap = DrawnMenuPicture(*picture, width, height);
    text.DeleteAll();
    return bitmap;
}

// The DISABLED_ prefix keeps GoogleTest from running this in an ordinary pass; the test below
// names it explicitly to run it under Xvfb. Without the output folder in the environment it skips.
TEST(MenuPictureX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by MenuPictureScreenshotTest";
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    BindLanguage(0);
    InitShell();
    LoadMainResourceLibrary();
    RegisterScreenFieldTypes();
    {
        ToolBars manager;
        MainWindow main{nullptr};
        StateWindow focus{&main};
        main.Show(SW_SHOWNORMAL);
        MoveWindow(main.handle, 20, 20, 400, 200, TRUE);
        SetWindowTextA(main.handle, "Tavrix");
        focus.Create(RECT{0, 0, 1, 1}, main.handle);
        focus.states = {{2101, 1}, {kCommand, 1}, {2107, 1}};
        ::SetFocus(focus.handle);
        manager.AddPicture(MenuPictureBitmap(manager), kCommand, 777);
        auto* bar = new ToolBarDef(&main);
        // The order sets the positions: 2101 is at 0, kCommand at 1 and 2107 at 2, which is why
        // ButtonLeft is asked for 1 below.
        for (uint16_t item : {uint16_t(2101), uint16_t(kCommand), uint16_t(2107)}) bar->Insert(bar->items.size(), item);
        main.LayoutClient();
        manager.ResetOnIdle(2);
        manager.Step();
        PumpFor(400);
        std::ofstream rects(fs::path(out) / "rects.txt");
        WriteClientRect(rects, bar->ToolbarWindow());
        rects << bar->window->ButtonLeft(1, 0) << " " << manager.ButtonWidth() << "\n";
        // Closed here so that both lines are on disk before the parent reads them.
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
        focus.DestroyWindow();
        main.DestroyWindow();
    }
    // The block above has ended, so the toolbar manager and both windows are destroyed before the
    // shell's services go.
    DoneShell();
    UnbindLanguage();
}

TEST(MenuPictureScreenshotTest, TheButtonShowsTheMenuDocumentsPicture) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("shell_menu_picture_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "MenuPictureX11Child.DISABLED_Run", &log, "1024x768x24"), 0) << log;
    RECT bar{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", &bar, 1)) << log;
    std::ifstream rects(dir / "rects.txt");
    std::string line;
    // Skips the bar's rectangle, already read by ReadRects; the second line holds the button's
    // left edge and width.
    std::getline(rects, line);
    int left = 0, width = 0;
    rects >> left >> width;
    ASSERT_GT(width, 0) << log;
    int screenWidth = 0, screenHeight = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &screenWidth, &screenHeight, &screen)) << log;
    // The window spans 20 to 420 across and 20 to 220 down, so 440 x 240 keeps a 20 pixel margin.
    // Saved before the colour checks, the capture survives their failure.
    EXPECT_TRUE(KeepScreenshot(screen, screenWidth, 0, 0, 440, 240, "menu-picture-x11.png"));
    // The button holds the picture's blue and red; the strip's buttons beside it do not.
    auto count = [&](int from, int to, uint32_t colour) {
        int n = 0;
        // bar.top is a screen position but bar.bottom serves as a height; from and to are offsets
        // from the bar's left edge, with to excluded.
        for (int y = bar.top; y < bar.top + bar.bottom; ++y)
            for (int x = bar.left + from; x < bar.left + to; ++x)
                n += (screen[size_t(y) * screenWidth + x] & 0xFFFFFF) == colour;
        return n;
    };
    EXPECT_GT(count(left, left + width, 0x0000FF), 20) << "blue";
    EXPECT_GT(count(left, left + width, 0xFF0000), 20) << "red";
    EXPECT_EQ(count(0, left, 0xFF0000), 0);
    // A failed ASSERT returns earlier and leaves the run folder in place; a failed EXPECT does
    // not.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_test
