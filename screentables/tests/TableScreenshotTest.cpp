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
#include <functional>

#include "TableFixture.h"
#include "ViewerWindowFixture.h"
#include "gui/MenuCfg.h"
#include "platform/menus.h"
#include "platform/system.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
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
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetSceneStyles();
    {
        TableScene scene;
        PumpFor(300);
        ASSERT_TRUE(DumpWindow(out, scene.frame.handle));
    }
    UnbindLanguage();
}

class TableScreenshotTest : public ViewerTest {};

TEST_F(TableScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    ChildCapture shot;
    ASSERT_TRUE(shot.Take("screen_tables_x11", "TableX11Child.DISABLED_Run", "800x760x24"));
    const int w = shot.w, h = shot.h;
    auto x11 = [&](int x, int y) { return shot.At(x, y); };
    EXPECT_TRUE(shot.Keep("screen-tables-x11.png"));

    headless::SetScreenSize(800, 760);
    SetSceneStyles();
    TableScene scene;
    headless::Pump();
    UpdateWindow(scene.frame.handle);
    EXPECT_TRUE(SameAsChildCapture(scene.frame.handle, shot));
    // The selected block shows in the highlight colour.
    const uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t rgb = (highlight & 0xFF) << 16 | (highlight & 0xFF00) | (highlight >> 16 & 0xFF);
    int selected = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) selected += x11(x, y) == rgb;
    EXPECT_GT(selected, 1000);
    fs::remove_all(shot.dir);
}

// ---- Edit mode: the caret in a cell, a column line dragged, the menu ----

// A viewer in edit mode over a Russian table; the caret in its middle
// cell, the line between the first two columns held 30 pixels to the left,
// and the table's context menu open over the last column.
class EditScene {
public:
    EditScene() {
        SDocTextField* stored = volume.Store([](SDocTextField& f) {
            AddParagraph(f, kIntro + " ", kAlignJustified);
            AddTable(f, TableSpec{
                            RowSpec{20, 4, {CellSpec{150, kAllBorders, {kCategory}}, CellSpec{130, kAllBorders, {kRate}},
                                            CellSpec{200, kAllBorders, {kNote}}}},
                            RowSpec{20, 4, {CellSpec{150, kAllBorders, {kFarmLand}},
                                            CellSpec{130, kAllBorders, {kRateValue}},
                                            CellSpec{200, kAllBorders, {kNoteValue}}}},
                        });
            AddParagraph(f, kEnd + " ", kAlignJustified);
        });
        table = TableVolume::Tables(*stored)[0];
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
        ShowWindow(view->handle, SW_SHOW);
        watch.Create(RECT{0, 0, 10, 10}, nullptr);
        SetActiveWindow(frame.handle);
        view->SetFocus();
    }
    ~EditScene() {
        watch.DestroyWindow();
        view.reset();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    // The caret, the drag and the menu; shown is called with the menu's
    // window while it is on the screen.
    void Stage(const std::function<void(HWND)>& shown, const std::function<void()>& pump) {
        table->EnsureLayout(false);
        // A click in the middle cell puts the caret there; the viewer moves
        // it when it is idle.
        const int cx = table->CellX(1, 1) + 20, cy = table->RowY(1) + 6;
        SendMessageA(view->handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx, cy));
        SendMessageA(view->handle, WM_LBUTTONUP, 0, MAKELPARAM(cx, cy));
        pump();
        // What the message loop's idle step does: a paint places it too.
        InvalidateRect(view->handle, nullptr, FALSE);
        UpdateWindow(view->handle);
        caretObject = table->ScrObjOwner::current;
        const int line = table->CellX(0, 0) + table->Cell(0, 0)->width, y = table->RowY(1) + 6;
        SendMessageA(view->handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(line, y));
        SendMessageA(view->handle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(line - 30, y));
        dragging = table->Dragging();
        // The menu of the last column's cell as a right click asks for it.
        const int mx = table->CellX(0, 2) + 20, my = table->RowY(0) + 8;
        view->contextMenu = table->ContextMenu(mx, my - view->ObjectTop(table, 0), 0);
        watch.shown = shown;
        SetTimer(watch.handle, MenuWatch::kTimer, 300, nullptr);
        view->ShowContextMenu(mx, my);
        KillTimer(watch.handle, MenuWatch::kTimer);
        view->contextMenu = nullptr;
    }
    // The caret's rectangle in the frame's client coordinates.
    RECT CaretRect() {
        POINT p{};
        GetCaretPos(&p);
        MapWindowPoints(view->handle, frame.handle, &p, 1);
        return RECT{p.x - 2, p.y - 2, p.x + 4, p.y + 24};
    }

    class MenuWatch : public Window {
    public:
        static constexpr UINT_PTR kTimer = 9;
        MenuWatch() : Window(nullptr, nullptr, WS_POPUP) {}
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
            if (msg != WM_TIMER || wParam != kTimer) return Window::HandleMessage(msg, wParam, lParam);
            KillTimer(handle, kTimer);
            // The menu loop holds the capture in its popup.
            if (shown) shown(GetCapture());
            EndMenu();
            return 0;
        }
        std::function<void(HWND)> shown;
    };

    TableVolume volume;
    ScrObjTable* table = nullptr;
    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    std::unique_ptr<Viewer> view;
    MenuWatch watch;
    bool dragging = false;
    int caretObject = -1;
};

void WriteRect(const fs::path& file, const RECT& r) {
    std::ofstream(file) << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
}

TEST(TableEditX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by TableScreenshotTest";
    ASSERT_FALSE(headless::Active());
    BindLanguage(0);
    LoadMainResourceLibrary();
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetSceneStyles();
    // The caret held on while captured.
    SetCaretBlinkTime(600000);
    {
        EditScene scene;
        PumpFor(300);
        std::ofstream rect(fs::path(out) / "rect.txt");
        WriteClientRect(rect, scene.frame.handle);
        rect.close();
        scene.Stage([&](HWND popup) {
            PumpFor(200);
            RECT m{};
            GetWindowRect(popup, &m);
            WriteRect(fs::path(out) / "menu.txt", m);
            WriteRect(fs::path(out) / "caret.txt", scene.CaretRect());
            ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
        }, [] { PumpFor(200); });
        EXPECT_TRUE(scene.dragging);
    }
    UnbindLanguage();
}

TEST_F(TableScreenshotTest, EditModeCaretDraggedLineAndMenuEqualTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("screen_tables_edit_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "TableEditX11Child.DISABLED_Run", &log, "800x760x24"), 0) << log;
    RECT client{}, menu{}, caret{};
    ASSERT_TRUE(ReadRects(dir / "rect.txt", &client, 1) && ReadRects(dir / "menu.txt", &menu, 1) &&
                ReadRects(dir / "caret.txt", &caret, 1))
        << log;
    const int left = client.left, top = client.top, w = client.right, h = client.bottom;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    ASSERT_TRUE(left + w <= width && top + h <= height);
    EXPECT_TRUE(KeepScreenshot(screen, width, left, top, w, h, "screen-tables-edit-x11.png"));
    auto x11 = [&](int x, int y) { return screen[size_t(y) * size_t(width) + size_t(x)]; };
    // The menu opened inside the frame, with the table's commands after
    // the paragraph's: a long popup.
    ASSERT_TRUE(menu.left >= left && menu.right <= left + w && menu.bottom <= top + h) << log;
    EXPECT_GT(menu.bottom - menu.top, 200);

    // The same headless, in a process of its own: the menus it builds stay
    // out of the later tests.
    ChildProcess render([&](ChildProcess::Link&) -> std::string {
        LoadMainResourceLibrary();
        headless::SetScreenSize(800, 760);
        SetSceneStyles();
        EditScene scene;
        headless::Pump();
        UpdateWindow(scene.frame.handle);
        RECT c;
        GetClientRect(scene.frame.handle, &c);
        if (c.right != w || c.bottom != h) return "client " + std::to_string(c.right) + "x" + std::to_string(c.bottom);
        int frameDiffers = -1, menuDiffers = -1, xorLine = 0;
        std::string where;
        RECT headlessMenu{}, shownCaret{};
        scene.Stage(
            [&](HWND popup) {
                headless::Pump();
                GetWindowRect(popup, &headlessMenu);
                shownCaret = scene.CaretRect();
                // The frame outside the menu, the caret left out.
                frameDiffers = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const POINT p{x, y}, s{left + x, top + y};
                        if (PtInRect(&caret, p) || PtInRect(&menu, s)) continue;
                        if ((headless::PixelAt(scene.frame.handle, x, y) & 0xFFFFFF) != x11(s.x, s.y) &&
                            frameDiffers++ < 3)
                            where += " frame " + std::to_string(x) + "," + std::to_string(y);
                    }
                menuDiffers = 0;
                for (int y = menu.top; y < menu.bottom; ++y)
                    for (int x = menu.left; x < menu.right; ++x)
                        if ((headless::PixelAt(popup, x - menu.left, y - menu.top) & 0xFFFFFF) != x11(x, y) &&
                            menuDiffers++ < 3)
                            where += " menu " + std::to_string(x) + "," + std::to_string(y);
                // The dragged line: inverted pixels down the column where
                // the pointer holds it.
                POINT held{scene.table->CellX(0, 0) + scene.table->Cell(0, 0)->width - 30, 0};
                MapWindowPoints(scene.view->handle, scene.frame.handle, &held, 1);
                for (int y = 0; y < h; ++y)
                    xorLine += x11(left + held.x, top + y) != x11(left + held.x + 3, top + y);
            },
            [] { headless::Pump(); });
        const bool caretInCell = scene.caretObject == int(scene.table->CellObjectIndex(1, 1));
        return std::to_string(scene.dragging) + std::to_string(caretInCell) +
               std::to_string(EqualRect(&headlessMenu, &menu)) + std::to_string(EqualRect(&shownCaret, &caret)) +
               " " + std::to_string(frameDiffers) + " " + std::to_string(menuDiffers) + " " +
               std::to_string(xorLine > 100) + where;
    });
    // Dragging, the caret in the middle cell, the menu and the caret where
    // X put them; no pixel differs; the line shows.
    EXPECT_EQ(render.Result(), "1111 0 0 1");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace table_screenshot_test
