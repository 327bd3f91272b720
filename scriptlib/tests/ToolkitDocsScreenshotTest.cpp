// A script dialog with the typed-input and document controls on a real X
// server (Xvfb): a text field with its drop button, a text area, a date
// field, a text combo, a document grid with chosen rows and a document
// combo over Russian names; then the combo's drop-down dialog. The X side
// runs in a child under xvfb-run; the parent renders the same windows
// headless, compares them pixel by pixel and keeps the captures as
// screenshots/scriptlib-docs-x11.png and scriptlib-docs-dropdown-x11.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ToolkitDocsFixture.h"
#include "platform/paint.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace toolkit_docs {
namespace {

using scriptdb::W;
using librarytest::SourceRun;
namespace headless = platform::headless;

constexpr const char* kScreen = "800x600x24";

// TestShot(dialog, combo): what the side under test does with the dialog
// and then with the combo's drop-down.
std::function<void(HWND, DocComboDJ*)> gShot;
void TestShot(Executor& ex) {
    NativeArgs args(ex);
    auto* dialog = dynamic_cast<ComponentVal*>(args.Get(0).Object());
    auto* combo = dynamic_cast<ComponentVal*>(args.Get(1).Object());
    if (gShot && dialog && dialog->Handle() && combo)
        gShot(dialog->Handle(), dynamic_cast<DocComboDJ*>(combo->Peer()));
    ex.Push(Val::Undefined());
}
FuncGlobal testShotGlobal("TestDocsShot", TestShot);

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const char* name : {"Гражданский кодекс", "Трудовой кодекс", "Налоговый кодекс", "Жилищный кодекс",
                             "Семейный кодекс"})
        names.push_back(W(name));
    return names;
}

std::string SceneSource() {
    return W("d = new Dialog('Документы', false); d.reshape(40, 40, 520, 300);"
             "f = new TextField('Договор поставки'); f.button = 2; f.reshape(12, 12, 220, 24); d.add(f);"
             "a = new TextArea('Стороны договора'); a.reshape(12, 44, 220, 50); d.add(a);"
             "e = new DateEdit(new Date(2021, 2, 5)); e.reshape(12, 104, 0, 0); d.add(e);"
             "t = new TextEdit('кодекс', 5); t.reshape(12, 136, 220, 0); d.add(t);"
             "g = new DocGrid(new List(10), true); g.select(0); g.select(2); g.reshape(250, 12, 250, 150); d.add(g);"
             "c = new DocCombo(new List(10), 'Выбор документа'); c.select(1); c.reshape(250, 176, 250, 24); d.add(c);"
             "ok = new Button('Готово', true); ok.reshape(410, 220, 90, 26); d.add(ok);"
             "d.show(); g.requestFocus(); TestDocsShot(d, c); d.dispose();");
}

// Lets the grids measure their rows.
void Settle() {
    for (int i = 0; i < 4; ++i) RunIdleHandlers();
}

TEST(ToolkitDocsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ToolkitDocsScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    StartDocumentControls();
    InitScriptLibrary();
    InitDocumentLibrary();
    RegisterWordIndex();
    (void)testShotGlobal;
    std::ofstream rects(fs::path(out) / "rects.txt");
    gShot = [&](HWND dialog, DocComboDJ* combo) {
        Settle();
        PumpFor(600);
        WriteClientRect(rects, dialog);
        EXPECT_TRUE(DumpScreen(fs::path(out) / "dialog.xwd"));
        DlgGrid box(combo, std::string(W("Выбор документа")));
        box.Show(SW_SHOW);
        Settle();
        PumpFor(600);
        WriteClientRect(rects, box.handle);
        EXPECT_TRUE(DumpScreen(fs::path(out) / "dropdown.xwd"));
        box.DestroyWindow();
    };
    {
        DocsVolume volume(Names());
        SourceRun run(&volume.database);
        EXPECT_EQ(run.Fails(SceneSource()), 0);
    }
    rects.close();
    gShot = nullptr;
    SetWordIndexFactory(nullptr);
    UnbindLanguage();
}

using ToolkitDocsScreenshotTest = ToolkitDocsTest;

TEST_F(ToolkitDocsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("scriptlib_docs_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ToolkitDocsX11Child.DISABLED_Run", &log, kScreen), 0) << log;
    RECT x11[2]{};  // client areas: the dialog, the drop-down
    ASSERT_TRUE(ReadRects(dir / "rects.txt", x11, 2)) << log;
    XScreen dialogShot, dropShot;
    ASSERT_TRUE(dialogShot.Read(dir / "dialog.xwd")) << log;
    ASSERT_TRUE(dropShot.Read(dir / "dropdown.xwd")) << log;
    EXPECT_TRUE(dialogShot.Keep(x11[0].left - 10, x11[0].top - 30, x11[0].right + 20, x11[0].bottom + 40,
                                "scriptlib-docs-x11.png"));
    EXPECT_TRUE(dropShot.Keep(x11[1].left - 10, x11[1].top - 30, x11[1].right + 20, x11[1].bottom + 40,
                              "scriptlib-docs-dropdown-x11.png"));

    headless::SetScreenSize(800, 600);
    Open(Names());
    int compared = 0;
    gShot = [&](HWND dialog, DocComboDJ* combo) {
        Settle();
        UpdateWindow(dialog);
        EXPECT_TRUE(SameAsCapture(dialog, x11[0], dialogShot));
        EXPECT_TRUE(headless::SaveWindowPng(dialog, (dir / "dialog.png").string()));
        DlgGrid box(combo, std::string(W("Выбор документа")));
        box.Show(SW_SHOW);
        Settle();
        UpdateWindow(box.handle);
        EXPECT_TRUE(SameAsCapture(box.handle, x11[1], dropShot));
        EXPECT_TRUE(headless::SaveWindowPng(box.handle, (dir / "dropdown.png").string()));
        box.DestroyWindow();
        ++compared;
    };
    EXPECT_EQ(Text(SceneSource()), "");
    gShot = nullptr;
    EXPECT_EQ(compared, 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace toolkit_docs
