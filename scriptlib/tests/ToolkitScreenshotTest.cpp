// A script dialog on a real X server (Xvfb): every control of the toolkit
// with Russian texts, a default button, a ticked box, a chosen item and a
// selected line. The X side runs in a child under xvfb-run; the parent runs
// the same script headless, compares the dialog's client area pixel by
// pixel and keeps the capture as screenshots/scriptlib-toolkit-x11.png in
// the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScriptDataBaseFixture.h"
#include "ToolkitFixture.h"
#include "platform/paint.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace toolkit_test {
namespace {

constexpr const char* kScreen = "800x600x24";
constexpr int kScreenW = 800, kScreenH = 600;

// TestShot(dialog): what the side under test does with the dialog's window.
std::function<void(HWND)> gShot;
void TestShot(Executor& ex) {
    NativeArgs args(ex);
    auto* dialog = dynamic_cast<ComponentVal*>(args.Get(0).Object());
    if (gShot && dialog && dialog->Handle()) gShot(dialog->Handle());
    ex.Push(Val::Undefined());
}
FuncGlobal testShotGlobal("TestShot", TestShot);

// "Параметры выборки", "Вид документа:", "Закон", "Указ", "Постановление",
// "Разделы:", "Общие", "Налоги", "Суды", "С учётом редакций", "Действующие",
// "Все", "Искать", "Отмена".
std::string SceneSource() {
    using scriptdb::W;
    return W("d = new Dialog('Параметры выборки', false); d.reshape(40, 40, 420, 260);"
             "l = new Label('Вид документа:'); l.reshape(12, 12, 150, 16); d.add(l);"
             "c = new Choice(true); c.addItem('Указ'); c.addItem('Закон'); c.addItem('Постановление');"
             "c.reshape(170, 10, 220, 120); d.add(c); c.select('Указ');"
             "r = new Label('Разделы:', 3); r.reshape(12, 44, 150, 16); d.add(r);"
             "s = new Listbox(4, true); s.addItem('Общие'); s.addItem('Налоги'); s.addItem('Суды');"
             "s.reshape(170, 42, 220, 70); d.add(s); s.select(1);"
             "k = new Checkbox('С учётом редакций', null, true); k.reshape(12, 124, 200, 20); d.add(k);"
             "g = new CheckboxGroup(); a = new Checkbox('Действующие', g, true); a.reshape(12, 150, 160, 20);"
             "b = new Checkbox('Все', g); b.reshape(180, 150, 100, 20); d.add(a); d.add(b);"
             "ok = new Button('Искать', true); ok.reshape(200, 190, 90, 26); d.add(ok);"
             "no = new Button('Отмена'); no.reshape(300, 190, 90, 26); d.add(no);"
             "d.show(); TestShot(d);");
}

TEST(ToolkitX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ToolkitScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    InitScriptLibrary();
    InitDocumentLibrary();
    (void)testShotGlobal;
    gShot = [out](HWND dialog) {
        PumpFor(600);
        std::ofstream rects(fs::path(out) / "rects.txt");
        WriteClientRect(rects, dialog);
        rects.close();
        EXPECT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    };
    {
        SourceRun run;
        EXPECT_EQ(run.Fails(SceneSource()), 0);
    }
    gShot = nullptr;
    UnbindLanguage();
}

class ToolkitScreenshotTest : public ToolkitTest {};

TEST_F(ToolkitScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("scriptlib_toolkit_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ToolkitX11Child.DISABLED_Run", &log, kScreen), 0) << log;
    RECT x11{};
    ASSERT_TRUE(ReadRects(dir / "rects.txt", &x11, 1)) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, std::min(width, x11.left + x11.right + 20),
                               std::min(height, x11.top + x11.bottom + 20), "scriptlib-toolkit-x11.png"));

    headless::SetScreenSize(kScreenW, kScreenH);
    int compared = 0;
    gShot = [&](HWND dialog) {
        UpdateWindow(dialog);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        RECT c;
        GetClientRect(dialog, &c);
        ASSERT_EQ(origin.x, x11.left);
        ASSERT_EQ(origin.y, x11.top);
        ASSERT_EQ(c.right, x11.right);
        ASSERT_EQ(c.bottom, x11.bottom);
        int differ = 0;
        for (int y = 0; y < c.bottom; ++y)
            for (int x = 0; x < c.right; ++x)
                if ((headless::PixelAt(dialog, x, y) & 0xFFFFFF) !=
                        (screen[size_t(origin.y + y) * size_t(width) + size_t(origin.x + x)] & 0xFFFFFF) &&
                    differ++ < 5)
                    ADD_FAILURE() << "differs at " << x << "," << y;
        EXPECT_EQ(differ, 0);
        EXPECT_TRUE(headless::SaveWindowPng(dialog, (dir / "headless.png").string()));
        ++compared;
    };
    EXPECT_EQ(Text(SceneSource()), "");
    gShot = nullptr;
    EXPECT_EQ(compared, 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace toolkit_test
