// The holders on a real X server (Xvfb): the settings dialog with three rows
// of Cyrillic tabs on its General page, a frame holding a split window with
// two panes, its splitter, tabs, navigation buttons and scroll bar, and a
// progress box with a three-line Russian message. The X side runs in a child
// under xvfb-run; the parent renders the same windows headless and compares
// them pixel by pixel, and keeps the capture as
// screenshots/gui-holders-x11.png in the build folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "core/Resources.h"
#include "core/SysStyles.h"
#include "gui/MDIframe.h"
#include "gui/ProcessDlg.h"
#include "gui/SetupDialog.h"
#include "gui/SplitWindow.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace {

constexpr const char* kHoldersScreen = "1024x768x24";
constexpr int kHoldersScreenW = 1024, kHoldersScreenH = 768;

// Settings records with a plain page, titled in Russian.
class ShotStyle : public Style {
public:
    ShotStyle(uint16_t id, const char* title) : Style(id) { SetStringOverride(id, title); }
    ~ShotStyle() override { RemoveStringOverride(id); }
    Window* CreatePage(Window* parent) override { return new ChildDialog(parent, 671, id); }
};

class ShotPane : public ChildWindow {
public:
    ShotPane(Window* owner, int id, COLORREF colour_, int bar_) : ChildWindow(owner, 0, id), colour(colour_), bar(bar_) {}
    const char* ClassName() override { return "TavrixWin"; }
    void OnCreate() override {
        ChildWindow::OnCreate();
        if (bar) ShowHorzScroll(1);
    }
    void Paint(HDC dc, const RECT& update) override {
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &update, b);
        DeleteObject(b);
    }
    using ChildObject::Paint;
    void GetMinMaxInfo(int*, int* minH, int*, int*) override { *minH = 30; }
    COLORREF colour;
    int bar;
};

class ShotDoc : public SplitWindow {
public:
    ShotDoc() : SplitWindow(nullptr, 0) { style |= WS_VISIBLE; }
    int Count() override { return 4; }
    ChildObject* CreateItem(int i) override {
        return new ShotPane(this, 100 + i, i ? RGB(255, 255, 240) : RGB(232, 240, 255), i);
    }
    const char* ItemName(int i) override {
        static const char* const names[] = {
            "&\xD2\xE5\xEA\xF1\xF2",                                // &Текст
            "&\xD0\xE5\xEA\xE2\xE8\xE7\xE8\xF2\xFB",                // &Реквизиты
            "&\xD1\xE2\xFF\xE7\xE8",                                // &Связи
            "&\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xFF"};          // &Примечания
        return names[i];
    }
    int WindowNumber() override { return 1; }
};

class ShotFrame : public MDIframe {
public:
    ShotFrame() : MDIframe(nullptr, "Tavrix", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

// "Копирование документов"; "Скопировано 1250 документов из 4300." /
// "Том: Законодательство России." / "Осталось около двух минут."
const char* const kCopyCaption = "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xEE\xE2";
const char* const kCopyMessage =
    "\xD1\xEA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xEE 1250 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xEE\xE2 \xE8\xE7 4300.\n"
    "\xD2\xEE\xEC: \xC7\xE0\xEA\xEE\xED\xEE\xE4\xE0\xF2\xE5\xEB\xFC\xF1\xF2\xE2\xEE \xD0\xEE\xF1\xF1\xE8\xE8.\n"
    "\xCE\xF1\xF2\xE0\xEB\xEE\xF1\xFC \xEE\xEA\xEE\xEB\xEE \xE4\xE2\xF3\xF5 \xEC\xE8\xED\xF3\xF2.";

struct HolderScene {
    HolderScene() {
        SetStringOverride(kSysStylesId, "&\xCE\xE1\xF9\xE8\xE5");  // &Общие
        SetupDlgState.currentTab = static_cast<uint16_t>(sysStyles.PageIndex());
        SetupDlgState.firstVisible = 0;
        setup.Show(SW_SHOW);
        RECT s;
        GetWindowRect(setup.handle, &s);
        MoveWindow(setup.handle, 10, 10, s.right - s.left, s.bottom - s.top, TRUE);
        GetWindowRect(setup.handle, &s);

        frame.Create({s.right + 10, 10, 380, 330}, nullptr);
        RECT fc;
        GetClientRect(frame.client.handle, &fc);
        doc.Create({0, 0, fc.right, fc.bottom}, frame.client.handle);
        doc.Show(SW_SHOW);
        doc.ShowPane(1, 2);
        doc.SetMode(SplitWindow::kModeSplit);
        doc.splitPos = 150;
        doc.Layout(1);
        SetWindowTextA(doc.handle, "\xC7\xE0\xEA\xEE\xED \xEE\xE1 \xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xED\xE8\xE8");  // Закон об образовании

        copy.captionText = kCopyCaption;
        copy.messageText = kCopyMessage;
        copy.Show(SW_SHOW);
        // One fixed frame of the animation on both sides.
        KillTimer(copy.handle, ProcessDlg::kTimer);
        copy.frameCounter = 2;
        InvalidateRect(copy.animation.handle, nullptr, FALSE);
        RECT p;
        GetWindowRect(copy.handle, &p);
        MoveWindow(copy.handle, 10, s.bottom + 20, p.right - p.left, p.bottom - p.top, TRUE);
        ::SetFocus(setup.tabs.handle);
    }
    ~HolderScene() {
        copy.DestroyWindow();
        doc.DestroyWindow();
        frame.DestroyWindow();
        setup.DestroyWindow();
        RemoveStringOverride(kSysStylesId);
    }
    // Eight records, so that nine pages with Russian titles stack in rows.
    ShotStyle styles[8] = {{5101, "&\xD8\xF0\xE8\xF4\xF2\xFB"},                  // &Шрифты
                           {5102, "&\xCF\xE0\xED\xE5\xEB\xE8"},                  // &Панели
                           {5103, "&\xCA\xEB\xE0\xE2\xE8\xF8\xE8"},              // &Клавиши
                           {5104, "&\xD1\xEE\xF0\xF2\xE8\xF0\xEE\xE2\xEA\xE0"},  // &Сортировка
                           {5105, "&\xCE\xF0\xF4\xEE\xE3\xF0\xE0\xF4\xE8\xFF"},  // &Орфография
                           {5106, "&\xCF\xE5\xF7\xE0\xF2\xFC"},                  // &Печать
                           {5107, "&\xC6\xF3\xF0\xED\xE0\xEB"},                  // &Журнал
                           {5108, "&\xC2\xE8\xE4"}};                             // &Вид
    SetupDialog setup;
    ShotFrame frame;
    ShotDoc doc;
    ProcessDlg copy;
};

TEST(GuiHoldersX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by GuiHoldersScreenshotTest";
    ShootDialogScene([out] {
        HolderScene scene;
        PumpFor(600);
        ASSERT_TRUE(DumpWindows(out, {scene.setup.handle, scene.frame.handle, scene.copy.handle}));
    });
}

class GuiHoldersScreenshotTest : public DialogTest {};

TEST_F(GuiHoldersScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("gui_holders_x11", "GuiHoldersX11Child.DISABLED_Run", 3, kHoldersScreen));
    EXPECT_TRUE(capture.Keep(capture.Right() + 20, capture.Bottom() + 20, "gui-holders-x11.png"));

    headless::SetScreenSize(kHoldersScreenW, kHoldersScreenH);
    LoadMainResourceLibrary();
    HolderScene scene;
    Pump();
    EXPECT_EQ(scene.setup.tabs.rows, 3);
    EXPECT_TRUE(scene.doc.splitWord & SplitWindow::kNavigation);
    EXPECT_EQ(scene.doc.Mode(), SplitWindow::kModeSplit);
    const HWND windows[3] = {scene.setup.handle, scene.frame.handle, scene.copy.handle};
    for (int i = 0; i < 3; ++i) {
        UpdateWindow(windows[i]);
        EXPECT_TRUE(SameAsCapture(windows[i], capture.rects[i], capture.screen)) << "window " << i;
    }
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace gui_test
