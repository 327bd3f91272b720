// The default sort order page on a real X server (Xvfb): the areas with the
// pointer on the shown one (the hidden area listed in administrator mode),
// the attributes of an area without an order under the placeholder row. The
// X side runs in a child under xvfb-run; the parent renders the same page
// headless and compares them pixel by pixel, and keeps the capture as
// screenshots/sort-page-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OrderSetup.h"
#include "SortOrdersFixture.h"
#include "core/Resources.h"
#include "core/SysStyles.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace searchui_test {
namespace {

constexpr const char* kPageScreen = "800x600x24";
constexpr int kPageScreenW = 800, kPageScreenH = 600;

// The page over a host window, area 10 shown with an empty order.
struct SortPageScene {
    SortPageScene() {
        const std::string path = folder.SystemPath("v.db4");
        DefAreas* structure = SortStructure();
        structure->FindByNumber(kArea)->SetName("Acts");
        auto* archive = new DefFields;
        archive->flags = 1;
        archive->SetName("Archive");
        archive->AddAttribute(kTitle, new DefNumField("Title", kStringFieldType, 1));
        structure->AddArea(kHiddenAreaNo, archive);
        MakeVolumeFile(path, structure);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        sysStyles.adminMode = 1;
        SortStyle::Instance().Rebuild();
        MoveWindow(host.handle, 40, 40, 560, 380, TRUE);
        page.reset(dynamic_cast<OrderSetup*>(SortStyle::Instance().CreatePage(&host)));
        page->Show(SW_SHOW);
        page->fieldsGrid.SetFocus();
    }
    ~SortPageScene() {
        page->DestroyWindow();
        page.reset();
        sysStyles.adminMode = 0;
        SortStyle::Instance().Rebuild();
        SetAppDataBase(nullptr);
    }
    TestFolder folder;
    myDataBase database;
    BroadcastLog host;
    std::unique_ptr<OrderSetup> page;
};

TEST(SortPageX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SortPageScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    LoadMainResourceLibrary();
    {
        SortPageScene scene;
        PumpFor(600);
        ASSERT_TRUE(DumpWindows(out, {scene.page->handle}));
    }
    UnbindLanguage();
}

using SortPageScreenshotTest = SearchUiTest;

TEST_F(SortPageScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("sort_page_x11", "SortPageX11Child.DISABLED_Run", 1, kPageScreen));
    const RECT& x11Rect = capture.rects[0];
    const XScreen& shot = capture.screen;
    EXPECT_TRUE(shot.Keep(20, 20, std::min(shot.width - 20, int(x11Rect.right) + 60),
                          std::min(shot.height - 20, int(x11Rect.bottom) + 60), "sort-page-x11.png"));

    headless::SetScreenSize(kPageScreenW, kPageScreenH);
    LoadMainResourceLibrary();
    SortPageScene scene;
    Pump();
    const HWND page = scene.page->handle;
    UpdateWindow(page);
    EXPECT_TRUE(SameAsCapture(page, x11Rect, shot));
    // The pointer: dark pixels in the first cell of the area grid's first
    // row, none in its second.
    OrderSetup::AreaGrid& areas = scene.page->areaGrid;
    auto darkIn = [&](int row) {
        RECT cell;
        areas.GetCellRect(&cell, row, 0);
        int dark = 0;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x) dark += (headless::PixelAt(areas.handle, x, y) & 0xFFFFFF) < 0x404040;
        return dark;
    };
    EXPECT_GT(darkIn(0), 6);
    EXPECT_EQ(darkIn(1), 0);
    EXPECT_EQ(scene.page->fieldsGrid.rows.front(), OrderSetup::kPlaceholderRow);
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace searchui_test
