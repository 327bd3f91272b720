// Toolbars on a real X server (Xvfb): the main frame with two rows of
// docked toolbars (enabled, disabled, checked and hot buttons, the two find
// combos), a floating toolbar with its caption, the list of a find combo
// open and a tool tip. The X side runs in a child under xvfb-run; the
// parent renders the same windows headless and compares them pixel by
// pixel, and keeps the capture as screenshots/toolbars-x11.png.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ToolBarsFixture.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace shell_test {
namespace {

constexpr const char* kScreen = "1024x768x24";
constexpr int kScreenW = 1024, kScreenH = 768;

// A find combo with a few recent queries in Russian.
class QueryCombo : public ToolbarCombo {
public:
    explicit QueryCombo(int id) : ToolbarCombo(id) {}
    const char* ItemText(int row) override {
        static const char* rows[] = {
            "\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1",  // Налоговый кодекс
            "\xD2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xE4\xEE\xE3\xEE\xE2\xEE\xF0",  // Трудовой договор
            "\xC0\xF0\xE5\xED\xE4\xE0 \xE7\xE5\xEC\xEB\xE8",                  // Аренда земли
        };
        return rows[row];
    }
    int ItemCount(Window*) override { return 3; }
};

// The whole scene; advance waits (the real clock on X, the virtual one
// headless) until the tip is due.
struct ToolBarScene {
    explicit ToolBarScene(void (*advance)(DWORD)) {
        main.Show(SW_SHOWNORMAL);
        MoveWindow(main.handle, 20, 20, 760, 520, TRUE);
        SetWindowTextA(main.handle, "Tavrix");
        focus.Create(RECT{0, 0, 1, 1}, main.handle);
        focus.states = {{2101, 1}, {2304, 3}, {2401, 1}, {2406, 1}, {2501, 1}, {2503, 1}, {2504, 3},
                        {2210, 1}, {2212, 1}, {2220, 1}, {2222, 1}};
        ::SetFocus(focus.handle);
        SetAppActive(1);
        // "Справка" floats; "Базы" and "Окна" share row 0; "Поиск" is row 1.
        help = Add({2501, 2503}, 0, 0, "\xD1\xEF\xF0\xE0\xE2\xEA\xE0");
        search = Add({2210, 2220}, 1, 0, "\xCF\xEE\xE8\xF1\xEA");
        windows = Add({2401, 2406, kToolSeparator, 2304, 2504}, 0, 150, "\xCE\xEA\xED\xE0");
        bases = Add({2101, 2107, 2110}, 0, 0, "\xC1\xE0\xE7\xFB");
        main.LayoutClient();
        help->Place(560, 330);
        manager.ResetOnIdle(2);
        manager.Step();
        UpdateWindow(main.handle);
        UpdateWindow(search->ToolbarWindow());
        main.OnCommand(2212);
        // The pointer rests on the second button of "Окна".
        const POINT over = headless::ScreenPoint(windows->ToolbarWindow(), windows->window->ButtonLeft(1, 0) + 5, 8);
        SetCursorPos(over.x, over.y);
        manager.Step();
        advance(1100);
        manager.Step();
    }
    ~ToolBarScene() {
        focus.DestroyWindow();
        main.DestroyWindow();
    }
    ToolBarDef* Add(std::vector<uint16_t> items, int16_t row, int16_t position, const char* name) {
        auto* t = new ToolBarDef(&main);
        for (uint16_t item : items) t->Insert(t->items.size(), item);
        t->row = row;
        t->position = position;
        t->name = name;
        return t;
    }
    // The windows compared: the frame's client, the floating toolbar, the
    // list, the tip.
    std::vector<HWND> Windows() {
        return {main.handle, help->ToolbarWindow(), find.list ? find.list->handle : nullptr,
                manager.tip ? manager.tip->handle : nullptr};
    }

    ToolBars manager;
    MainWindow main{nullptr};
    StateWindow focus{&main};
    QueryCombo find{2210};
    QueryCombo natural{2220};
    ToolBarDef* help = nullptr;
    ToolBarDef* windows = nullptr;
    ToolBarDef* bases = nullptr;
    ToolBarDef* search = nullptr;
};

TEST(ToolBarsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ToolBarsScreenshotTest";
    ASSERT_FALSE(headless::Active());
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    BindLanguage(0);
    InitShell();
    LoadMainResourceLibrary();
    {
        ToolBarScene scene([](DWORD ms) { PumpFor(ms); });
        PumpFor(400);
        for (HWND w : scene.Windows()) ASSERT_NE(w, nullptr);
        ASSERT_TRUE(DumpWindows(out, scene.Windows()));
    }
    DoneShell();
    UnbindLanguage();
}

class ToolBarsScreenshotTest : public ShellTest {};

TEST_F(ToolBarsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("shell_toolbars_x11", "ToolBarsX11Child.DISABLED_Run", 4, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    EXPECT_TRUE(capture.Keep(800, 580, "toolbars-x11.png"));

    headless::SetScreenSize(kScreenW, kScreenH);
    LoadMainResourceLibrary();
    ToolBarScene scene([](DWORD ms) { headless::AdvanceClock(ms); });
    Pump();
    std::vector<HWND> windows = scene.Windows();
    for (HWND w : windows) {
        ASSERT_NE(w, nullptr);
        UpdateWindow(w);
    }
    // Windows over the frame are left out of its comparison.
    std::vector<RECT> over;
    for (size_t i = 1; i < windows.size(); ++i) {
        RECT r;
        GetWindowRect(windows[i], &r);
        over.push_back(r);
    }
    // Each window without the windows above it.
    for (size_t i = 0; i < windows.size(); ++i) {
        const std::vector<RECT> above(over.begin() + long(i), over.end());
        EXPECT_TRUE(SameAsCapture(windows[i], x11Rects[i], capture.screen, above)) << "window " << i;
    }
    // The scene is what it says: a hot button, a checked one, a tip.
    EXPECT_EQ(scene.manager.hotWindow, scene.windows->window.get());
    EXPECT_EQ(scene.manager.hotIndex, 1);
    EXPECT_EQ(scene.windows->items[3], 2304 | kToolCheckedItem);
    EXPECT_EQ(scene.bases->items[1], 2107 | kToolDisabled);
    EXPECT_EQ(scene.manager.tip->tipText, "Tile");
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace shell_test
