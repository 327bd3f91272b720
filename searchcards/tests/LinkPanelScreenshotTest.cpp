// The link panel on a real X server (Xvfb): two chosen documents
// highlighted among the candidates and listed in the chosen grid, the
// type-ahead box open under the candidates grid, and the filter dialog open
// with a text. The X side runs in a child under xvfb-run; the parent
// renders the same windows headless and compares them pixel by pixel, and
// keeps the capture as screenshots/linkpanel-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DocGridFixture.h"
#include "InputLink.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace searchcards_test {
namespace link_panel_shot {

constexpr const char* kScreen = "1024x768x24";

const char* const kNames[] = {
    "\xC3\xF0\xE0\xE6\xE4\xE0\xED\xF1\xEA\xE8\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",              // Гражданский кодекс
    "\xD2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",                          // Трудовой кодекс
    "\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",                      // Налоговый кодекс
    "\xC6\xE8\xEB\xE8\xF9\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",                          // Жилищный кодекс
    "\xC7\xE5\xEC\xE5\xEB\xFC\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",                      // Земельный кодекс
    "\xD1\xE5\xEC\xE5\xE9\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",                          // Семейный кодекс
    "\xCE\xE1 \xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xED\xE8\xE8",                              // Об образовании
};

class FixedLink : public InputLink {
public:
    FixedLink(Window* owner, const DocArray& offered_)
        : InputLink(owner, nullptr, 1000, 7, kArea, nullptr, nullptr), offered(offered_) {}
    void LoadCandidates() override { grids.SetCandidates(kArea, offered); }
    DocArray offered;
};

// A framed window holding the panel; two documents chosen, "Н" typed into
// the candidates grid, and the filter dialog shown with a text.
struct Scene {
    Scene() {
        const std::string path = folder.SystemPath("v.db4");
        DefAreas* structure = searchui_test::SortStructure();
        const IndexedAttribute indexed[] = {{kArea, kName}};
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        DocArray offered;
        for (const char* name : kNames) {
            Doc doc(&database);
            doc.SetArea(kArea);
            auto field = std::make_unique<StringField>(name, kName);
            doc.AddField(field.get());
            field.release();
            doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            numbers.push_back(doc.Number());
            offered.Insert(doc.Number());
        }
        FlushDocUpdates();
        frame.Create({40, 40, 460, 330}, nullptr);
        panel = std::make_unique<FixedLink>(&frame, offered);
        RECT c;
        GetClientRect(frame.handle, &c);
        panel->Create(c, frame.handle);
        ShowWindow(panel->handle, SW_SHOW);
        DocArray chosen;
        chosen.Insert(numbers[1]);
        chosen.Insert(numbers[4]);
        panel->grids.AddChosen(chosen);
        DocGrid& left = panel->grids.candidatesGrid;
        left.OnIdle();
        panel->grids.chosenGrid.OnIdle();
        filter = std::make_unique<LinkGridsFilter>(&panel->grids);
        filter->Create(RECT{}, frame.handle);
        filter->combo.SetText("\xEA\xEE\xE4\xE5\xEA\xF1");  // кодекс
        filter->UpdateSetButton();
        ShowWindow(filter->handle, SW_SHOW);
        // The box closes when the grid loses the focus: open it last.
        SetFocus(left.handle);
        unsigned key = 0xCD;  // Н
        left.OnChar(&key);
    }
    ~Scene() {
        filter.reset();
        panel.reset();
        frame.DestroyWindow();
        SetAppDataBase(nullptr);
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            PumpMessage(0, nullptr);
            panel->grids.candidatesGrid.OnIdle();
            panel->grids.chosenGrid.OnIdle();
        }
    }
    // The windows compared: both grids, the type-ahead box, the dialog.
    std::vector<HWND> Windows() {
        return {panel->grids.candidatesGrid.handle, panel->grids.chosenGrid.handle,
                panel->grids.candidatesGrid.TypeAheadBox()->handle, filter->handle};
    }
    TestFolder folder;
    myDataBase database;
    std::vector<uint32_t> numbers;
    gui_test::Log log;
    gui_test::Probe frame{log, "frame", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE};
    std::unique_ptr<FixedLink> panel;
    std::unique_ptr<LinkGridsFilter> filter;
};

TEST(LinkPanelX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by LinkPanelScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    {
        Scene scene;
        PumpFor(300);
        for (int i = 0; i < 5; ++i) {
            scene.Settle();
            PumpFor(60);
        }
        PumpFor(300);
        ASSERT_TRUE(DumpWindows(out, scene.Windows()));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using LinkPanelScreenshotTest = searchui_test::SearchUiTest;

TEST_F(LinkPanelScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    constexpr int kWindows = 4;
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("linkpanel_x11", "LinkPanelX11Child.DISABLED_Run", kWindows, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    const XScreen& shot = capture.screen;
    EXPECT_TRUE(shot.Keep(20, 20, 800, 480, "linkpanel-x11.png"));

    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    platform::gdi::SetTestFont(false);  // the X side measures with the real fonts
    Scene scene;
    scene.Settle();
    ASSERT_NE(scene.panel->grids.candidatesGrid.TypeAheadBox(), nullptr);
    EXPECT_EQ(scene.panel->grids.chosenGrid.rowCount, 2);
    const std::vector<HWND> windows = scene.Windows();
    for (HWND h : windows) UpdateWindow(h);
    for (int i = 0; i < kWindows; ++i) {
        POINT origin{0, 0};
        ClientToScreen(windows[i], &origin);
        RECT c;
        GetClientRect(windows[i], &c);
        // Each window is compared where the X server placed it.
        EXPECT_NEAR(origin.x, x11Rects[i].left, 1) << i << capture.log;
        EXPECT_NEAR(origin.y, x11Rects[i].top, 1) << i;
        origin = POINT{x11Rects[i].left, x11Rects[i].top};
        ASSERT_EQ(c.right, x11Rects[i].right) << i;
        ASSERT_EQ(c.bottom, x11Rects[i].bottom) << i;
        int differ = 0;
        for (int y = 0; y < c.bottom; ++y)
            for (int x = 0; x < c.right; ++x)
                if (headless::PixelAt(windows[i], x, y) % 0x1000000 != shot.At(origin.x + x, origin.y + y) && differ++ < 5)
                    ADD_FAILURE() << "window " << i << " differs at " << x << "," << y;
        EXPECT_EQ(differ, 0) << i;
    }
    fs::remove_all(capture.dir);
}

}  // namespace link_panel_shot
}  // namespace searchcards_test
