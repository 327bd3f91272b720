// The table commands on a real X server (Xvfb): a viewer in edit mode with
// Russian text and a table just made by "Insert table" (grid on, Russian
// typed into its first cell), the "Insert table" dialog and the "Change
// grid" dialog open beside it. The X side runs in a child under xvfb-run;
// the parent renders the same scene headless, compares the two pixel by
// pixel and keeps the capture as screenshots/table-commands-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TableDialogs.h"
#include "ViewerWindowFixture.h"
#include "platform/system.h"
#include "screentables/ScrObjTable.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace table_commands_screenshot_test {
namespace {

using namespace viewer_window_test;

// Has to fit the 1024 by 640 screen that both renders use, because the frame's rectangle is cut
// out of the screen capture.
constexpr RECT kFrame{0, 0, 960, 560};

// Windows-1251: "Article 5. Rates of the fee by zones:" and "Zone".
const std::string kArticle =
    "\xD1\xF2\xE0\xF2\xFC\xFF 5. \xD1\xF2\xE0\xE2\xEA\xE8 \xF1\xE1\xEE\xF0\xE0 \xEF\xEE \xE7\xEE\xED\xE0\xEC:";
const std::string kZone = "\xC7\xEE\xED\xE0";

// Both processes call this before they build the scene. The font metrics are updated last, after
// the sixteen styles have changed; different styles on the two sides would shift the text and
// break the pixel comparison.
void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    ViewerFontMetrics::Update();
}

// The constructor builds and shows the whole scene and the destructor takes it down. The X child
// and the headless parent both use this class, so any change to the scene reaches both renders.
class CommandsScene {
public:
    CommandsScene() {
        RegisterScrObjTable();
        auto* p = new ScrObjText(&text, 0);
        text.InsertObject(static_cast<DocObjText*>(p), -1);
        StringsUser& c = p->Text();
        c.Write(kArticle.data(), uint32_t(kArticle.size()));
        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        pane.Create(RECT{0, 0, kFrame.right - 40, kFrame.bottom - 60}, nullptr);
        pane.edit = 1;
        view = std::make_unique<Viewer>(&pane, nullptr, &text, nullptr);
        pane.view = view.get();
        RECT client;
        GetClientRect(pane.handle, &client);
        view->MoveChild(client);
        ShowWindow(view->handle, SW_SHOW);
        view->SetCurrent(0);
        // With the caret at the end of the paragraph the new table follows it, which is why the
        // table is looked up as object 1 below.
        p->SetCaret(static_cast<ScreenObj*>(p)->PositionCount(), 0);
        ScrObjTable::InsertTableAtCaret(*view, 3, 3, 90, 2, 1);
        if (auto* t = dynamic_cast<ScrObjTable*>(view->ObjectAt(1))) {
            auto* first = dynamic_cast<ScrObjText*>(t->ObjectAt(0));
            StringsUser& cell = first->Text();
            cell.Seek(0);
            cell.Write(kZone.data(), uint32_t(kZone.size()));
            // The text was written straight into the cell's strings, so the layout made at
            // insertion no longer fits and has to be dropped before the viewer lays out again.
            t->InvalidateLayout();
            view->Relayout();
        }
        insert.Create(RECT{0, 0, 0, 0}, frame.handle);
        // SWP_NOSIZE makes the call ignore the two zero sizes, so the dialog keeps the size it was
        // created with and is only moved.
        SetWindowPos(insert.handle, nullptr, 20, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        grid.Create(RECT{0, 0, 0, 0}, frame.handle);
        SetWindowPos(grid.handle, nullptr, 470, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(insert.handle, SW_SHOW);
        // The grid dialog is created and shown second. The comparison counts on it lying over the
        // "Insert table" dialog wherever the two overlap.
        ShowWindow(grid.handle, SW_SHOW);
        SetActiveWindow(frame.handle);
    }
    ~CommandsScene() {
        if (grid.handle) ::DestroyWindow(grid.handle);
        if (insert.handle) ::DestroyWindow(insert.handle);
        // The viewer was given a pointer to the text and the pane, so it goes before either is
        // emptied or destroyed.
        view.reset();
        text.DeleteAll();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }

    SDocTextField text{5};
    Frame frame;
    FrameShell shell;
    // The pane is built from the frame, so the frame must be declared first; members are also
    // destroyed in reverse order, the pane before the frame.
    DocPane pane{frame};
    std::unique_ptr<Viewer> view;
    InsTableDlg insert;
    TableGridsDlg grid{0x0F, 0};
};

TEST(TableCommandsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by TableCommandsScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetSceneStyles();
    {
        CommandsScene scene;
        // Gives the windows time to be drawn before the screen is dumped.
        PumpFor(300);
        std::ofstream rect(fs::path(out) / "rect.txt");
        // The parent reads the rectangles back in this order: frame, viewer, "Insert table"
        // dialog, grid dialog.
        for (HWND h : {scene.frame.handle, scene.view->handle, scene.insert.handle, scene.grid.handle})
            WriteClientRect(rect, h);
        rect.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class TableCommandsScreenshotTest : public ViewerTest {};

// The child's run leaves rect.txt and screen.xwd in the folder. The parent then builds the scene
// itself and compares three windows, after checking that each has the same origin and size on both
// sides.
TEST_F(TableCommandsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("table_commands_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "TableCommandsX11Child.DISABLED_Run", &log, "1024x640x24"), 0) << log;
    RECT x11Rects[4] = {};
    std::ifstream rects(dir / "rect.txt");
    for (RECT& r : x11Rects) rects >> r.left >> r.top >> r.right >> r.bottom;
    // The rectangles start as zeros, so a missing or empty rect.txt is caught here.
    ASSERT_GT(x11Rects[0].right, 0) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    const RECT& f = x11Rects[0];
    // Right and bottom hold the client width and height, not screen coordinates, so they are added
    // to the origin.
    ASSERT_TRUE(f.left + f.right <= width && f.top + f.bottom <= height);
    auto x11 = [&](int x, int y) { return screen[size_t(y) * size_t(width) + size_t(x)]; };
    EXPECT_TRUE(KeepScreenshot(screen, width, f.left, f.top, f.right, f.bottom, "table-commands-x11.png"));

    headless::SetScreenSize(1024, 640);
    SetSceneStyles();
    CommandsScene scene;
    headless::Pump();
    const HWND windows[3] = {scene.view->handle, scene.insert.handle, scene.grid.handle};
    for (HWND h : windows) UpdateWindow(h);
    RECT covered[2];
    GetWindowRect(scene.insert.handle, &covered[0]);
    GetWindowRect(scene.grid.handle, &covered[1]);
    for (int i = 0; i < 3; ++i) {
        POINT origin{0, 0};
        ClientToScreen(windows[i], &origin);
        RECT c;
        GetClientRect(windows[i], &c);
        const RECT& x = x11Rects[i + 1];
        // Origins and sizes are asserted before any pixel is read: with a shifted window every
        // pixel would differ, and the screen index might leave the capture.
        ASSERT_EQ(origin.x, x.left) << i << log;
        ASSERT_EQ(origin.y, x.top) << i;
        ASSERT_EQ(c.right, x.right) << i;
        ASSERT_EQ(c.bottom, x.bottom) << i;
        int differ = 0;
        for (int y = 0; y < c.bottom; ++y)
            for (int xx = 0; xx < c.right; ++xx) {
                const int sx = origin.x + xx, sy = origin.y + y;
                // The dialogs lie over the viewer, the grid dialog over the
                // other: each part is compared where it shows.
                const POINT pt{sx, sy};
                if (i == 0 && (PtInRect(&covered[0], pt) || PtInRect(&covered[1], pt))) continue;
                if (i == 1 && PtInRect(&covered[1], pt)) continue;
                // The caret blinks.
                if (i == 0 && headless::Caret().owner == windows[0]) {
                    // The caret's rectangle is in client coordinates, so it is tested against xx
                    // and y and not against the screen point.
                    RECT cr = headless::Caret().rect;
                    if (PtInRect(&cr, POINT{xx, y})) continue;
                }
                // The mask drops the top byte, which carries no colour. The counter moves only
                // when pixels differ, so the first five are reported singly and the rest are just
                // counted.
                if ((headless::PixelAt(windows[i], xx, y) & 0xFFFFFF) != x11(sx, sy) && differ++ < 5)
                    ADD_FAILURE() << "window " << i << " differs at " << xx << "," << y;
            }
        EXPECT_EQ(differ, 0) << i;
    }
    // A failed ASSERT returns before this line and leaves the run's folder in place.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace table_commands_screenshot_test
