// A viewer in an MDI frame on a real X server (Xvfb) showing Russian
// paragraphs around three screen tables read from a volume: a bordered
// table with a cell spanning three columns and cells of several lines, a
// right-aligned table without borders in edit mode (the active table shows
// its grid dotted), and a table holding a nested table with a selected
// block. The X side runs in a child under xvfb-run; the parent renders the
// same frame headless, compares the two pixel by pixel and keeps the
// capture as screenshots/screen-tables-x11.png.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TableFixture.h"
#include "ViewerWindowFixture.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace table_screenshot_test {
namespace {

using namespace viewer_window_test;
using namespace table_test;

constexpr RECT kFrame{0, 0, 760, 720};

// Windows-1251: the articles of a decree on land fees and its tables.
const std::string kIntro = "\xD1\xF2\xE0\xF2\xFC\xFF 1. \xD0\xE0\xE7\xEC\xE5\xF0 \xEF\xEB\xE0\xF2\xFB \xE7\xE0 \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xED\xE8\xE5 \xE7\xE5\xEC\xE5\xEB\xFC\xED\xFB\xEC\xE8 \xF3\xF7\xE0\xF1\xF2\xEA\xE0\xEC\xE8 \xEE\xEF\xF0\xE5\xE4\xE5\xEB\xFF\xE5\xF2\xF1\xFF \xEF\xEE \xF2\xE0\xE1\xEB\xE8\xF6\xE5:";
const std::string kMerged = "\xD0\xE0\xE7\xEC\xE5\xF0 \xEF\xEB\xE0\xF2\xFB \xEF\xEE \xEA\xE0\xF2\xE5\xE3\xEE\xF0\xE8\xFF\xEC \xE7\xE5\xEC\xE5\xEB\xFC";
const std::string kCategory = "\xCA\xE0\xF2\xE5\xE3\xEE\xF0\xE8\xFF \xE7\xE5\xEC\xE5\xEB\xFC";
const std::string kRate = "\xD1\xF2\xE0\xE2\xEA\xE0, \xF0\xF3\xE1\xEB\xE5\xE9 \xE7\xE0 \xE3\xE5\xEA\xF2\xE0\xF0";
const std::string kNote = "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5";
const std::string kFarmLand = "\xC7\xE5\xEC\xEB\xE8 \xF1\xE5\xEB\xFC\xF1\xEA\xEE\xF5\xEE\xE7\xFF\xE9\xF1\xF2\xE2\xE5\xED\xED\xEE\xE3\xEE \xED\xE0\xE7\xED\xE0\xF7\xE5\xED\xE8\xFF";
const std::string kRateValue = "1 250";
const std::string kNoteValue = "\xD3\xF1\xF2\xE0\xED\xE0\xE2\xEB\xE8\xE2\xE0\xE5\xF2\xF1\xFF \xE5\xE6\xE5\xE3\xEE\xE4\xED\xEE \xEE\xF0\xE3\xE0\xED\xEE\xEC \xEC\xE5\xF1\xF2\xED\xEE\xE3\xEE \xF1\xE0\xEC\xEE\xF3\xEF\xF0\xE0\xE2\xEB\xE5\xED\xE8\xFF \xF1 \xF3\xF7\xB8\xF2\xEE\xEC \xE8\xED\xF4\xEB\xFF\xF6\xE8\xE8.";
const std::string kSecond = "\xD1\xF2\xE0\xF2\xFC\xFF 2. \xD1\xE2\xE5\xE4\xE5\xED\xE8\xFF \xEE \xE7\xE0\xFF\xE2\xE8\xF2\xE5\xEB\xE5 \xF3\xEA\xE0\xE7\xFB\xE2\xE0\xFE\xF2\xF1\xFF \xE1\xE5\xE7 \xF0\xE0\xEC\xEE\xEA:";
const std::string kSurname = "\xD4\xE0\xEC\xE8\xEB\xE8\xFF";
const std::string kSurnameValue = "\xC8\xE2\xE0\xED\xEE\xE2";
const std::string kName = "\xC8\xEC\xFF";
const std::string kNameValue = "\xCF\xB8\xF2\xF0";
const std::string kThird = "\xD1\xF2\xE0\xF2\xFC\xFF 3. \xD1\xE2\xEE\xE4\xED\xFB\xE5 \xEF\xEE\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xE8 \xEF\xEE \xEA\xE2\xE0\xF0\xF2\xE0\xEB\xE0\xEC:";
const std::string kIndicator = "\xCF\xEE\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xFC";
const std::string kValue = "\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5";
const std::string kTotals = "\xC8\xF2\xEE\xE3\xE8 \xEF\xEE \xEA\xE2\xE0\xF0\xF2\xE0\xEB\xE0\xEC";
const std::string kQ1 = "I \xEA\xE2.";
const std::string kQ2 = "II \xEA\xE2.";
const std::string kEnd = "\xD1\xF2\xE0\xF2\xFC\xFF 4. \xCD\xE0\xF1\xF2\xEE\xFF\xF9\xE5\xE5 \xF0\xE5\xF8\xE5\xED\xE8\xE5 \xE2\xF1\xF2\xF3\xEF\xE0\xE5\xF2 \xE2 \xF1\xE8\xEB\xF3 \xF1\xEE \xE4\xED\xFF \xE5\xE3\xEE \xEE\xF4\xE8\xF6\xE8\xE0\xEB\xFC\xED\xEE\xE3\xEE \xEE\xEF\xF3\xE1\xEB\xE8\xEA\xEE\xE2\xE0\xED\xE8\xFF.";


void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    SetStyle(kStyleTitle, 10, 0, false, "Arial", true);
    ViewerFontMetrics::Update();
}

class TableScene {
public:
    TableScene() {
        SDocTextField* stored = volume.Store([](SDocTextField& f) {
            AddParagraph(f, kIntro + " ", kAlignJustified);
            AddTable(f, TableSpec{
                            RowSpec{20, 4, {CellSpec{480, kAllBorders, {kMerged}}}},
                            RowSpec{20, 4, {CellSpec{150, kAllBorders, {kCategory}}, CellSpec{130, kAllBorders, {kRate}},
                                            CellSpec{200, kAllBorders, {kNote}}}},
                            RowSpec{20, 4, {CellSpec{150, kAllBorders, {kFarmLand}}, CellSpec{130, kAllBorders, {kRateValue}},
                                            CellSpec{200, kAllBorders, {kNoteValue}}}},
                        });
            AddParagraph(f, kSecond + " ");
            AddTable(f, TableSpec{RowSpec{0, 4, {CellSpec{110, 0, {kSurname}}, CellSpec{140, 0, {kSurnameValue}}}},
                                  RowSpec{0, 4, {CellSpec{110, 0, {kName}}, CellSpec{140, 0, {kNameValue}}}}},
                     2);
            AddParagraph(f, kThird + " ");
            ScrObjTable* t = AddTable(f, TableSpec{
                                             RowSpec{20, 4, {CellSpec{200, kAllBorders, {kIndicator}},
                                                             CellSpec{220, kAllBorders, {kValue}}}},
                                             RowSpec{20, 4, {CellSpec{200, kAllBorders, {kTotals}},
                                                             CellSpec{220, kAllBorders, {}}}},
                                         });
            t->Cell(1, 1)->objects = 1;
            AddTable(*static_cast<DocObjTable*>(t),
                     TableSpec{RowSpec{0, 3, {CellSpec{90, kAllBorders, {kQ1}}, CellSpec{90, kAllBorders, {kQ2}}}},
                               RowSpec{0, 3, {CellSpec{90, kAllBorders, {"120"}}, CellSpec{90, kAllBorders, {"135"}}}}});
            AddParagraph(f, kEnd + " ", kAlignJustified);
        });
        tables = TableVolume::Tables(*stored);
        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        pane.Create(RECT{0, 0, kFrame.right - 40, kFrame.bottom - 60}, nullptr);
        pane.edit = 1;
        view = std::make_unique<Viewer>(&pane, volume.doc.get(), stored, nullptr);
        pane.view = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        // The second table is the active one; the third shows a block.
        tables[1]->Activate();
        ShowWindow(view->handle, SW_SHOW);
        // A range from the first cell into the second selects both.
        ScrObjTable& third = *tables[2];
        third.EnsureLayout(false);
        const int second = int(third.CellObjectIndex(1, 0));
        view->StartSelection(third.PositionOf(0) + 2, third.PositionOf(second) + 2, &third, 1);
        SetActiveWindow(frame.handle);
    }
    ~TableScene() {
        view.reset();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }

    TableVolume volume;
    std::vector<ScrObjTable*> tables;
    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    std::unique_ptr<Viewer> view;
};

TEST(TableX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by TableScreenshotTest";
    ASSERT_FALSE(headless::Active());
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetSceneStyles();
    {
        TableScene scene;
        PumpFor(300);
        std::ofstream rect(fs::path(out) / "rect.txt");
        WriteClientRect(rect, scene.frame.handle);
        rect.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class TableScreenshotTest : public ViewerTest {};

TEST_F(TableScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("screen_tables_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "TableX11Child.DISABLED_Run", &log, "800x760x24"), 0) << log;
    int left = 0, top = 0, w = 0, h = 0;
    std::ifstream(dir / "rect.txt") >> left >> top >> w >> h;
    ASSERT_GT(w, 0) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    ASSERT_TRUE(left + w <= width && top + h <= height);
    auto x11 = [&](int x, int y) { return screen[size_t(top + y) * size_t(width) + size_t(left + x)]; };
    EXPECT_TRUE(KeepScreenshot(screen, width, left, top, w, h, "screen-tables-x11.png"));

    headless::SetScreenSize(800, 760);
    SetSceneStyles();
    TableScene scene;
    headless::Pump();
    UpdateWindow(scene.frame.handle);
    RECT client;
    GetClientRect(scene.frame.handle, &client);
    ASSERT_EQ(client.right, w);
    ASSERT_EQ(client.bottom, h);
    const HWND frameHandle = scene.frame.handle;
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((headless::PixelAt(frameHandle, x, y) & 0xFFFFFF) != x11(x, y) && differ++ < 5)
                ADD_FAILURE() << "differs at " << x << "," << y;
    EXPECT_EQ(differ, 0);
    // The selected block shows in the highlight colour.
    const uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t rgb = (highlight & 0xFF) << 16 | (highlight & 0xFF00) | (highlight >> 16 & 0xFF);
    int selected = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) selected += x11(x, y) == rgb;
    EXPECT_GT(selected, 1000);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace table_screenshot_test
