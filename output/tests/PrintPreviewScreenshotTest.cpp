// The print preview on a real X server (Xvfb): two previews of a Russian
// act with a header, a footer and a table, on a 300-dpi A4 test printer,
// the first fitted, the second zoomed by a click on its paper. The X side
// runs in a child under xvfb-run; the parent builds the same scene headless
// and compares both windows pixel by pixel, and keeps the capture as
// screenshots/print-preview-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PrintRunFixture.h"
#include "core/Resources.h"
#include "output/print/PrintJob.h"
#include "print/PrintPreview.h"
#include "output/print/PrintSettings.h"
#include "platform/print.h"
#include "screentables/ScrObjTable.h"
#include "shell/ToolBars.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerFontMetrics.h"

namespace fs = std::filesystem;

namespace print_preview_screenshot_test {
namespace {

using namespace docwindows_test;
namespace pp = platform::print;
using print_run_test::Laser;

constexpr const char* kScreen = "1024x768x24";

void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) viewer_test::SetStyle(s, 10, 0, false, "Times New Roman");
    ViewerFontMetrics::Update();
}

class Scene {
public:
    Scene() {
        LoadMainResourceLibrary();
        LoadResDll();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        RegisterScrObjTable();
        frame.Create(RECT{0, 0, 400, 300}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        MakeAct();
        pp::UseOnlyTestDevices(true);
        pp::AddTestDevice(Laser());
        PrintCfg& cfg = ThePrintCfg();
        cfg.Clear();
        // "%n — стр. %p" above a line, "Подвал, стр. %p" under one.
        cfg.header = std::make_unique<std::string>("%n \x97 \xF1\xF2\xF0. %p");
        cfg.footer = std::make_unique<std::string>("\xCF\xEE\xE4\xE2\xE0\xEB, \xF1\xF2\xF0. %p");
        cfg.lineBelowHeader = cfg.lineAboveFooter = 1;
        ThePrinter().Free();
        ThePrinter().ReadDefaultDevice(0);
        if (!window) return;
        window->FillPrintParts(parts);
        parts.what = 0;
        job.documentName = "\xc0\xea\xf2";  // Акт
        job.parts = &parts;
        job.ReopenPrinter(nullptr);
        job.Prepare();
        fitted = Preview(RECT{10, 10, 500, 740});
        zoomed = Preview(RECT{520, 10, 1010, 740});
        PreviewDlg::PreviewWnd& v = zoomed->view;
        const int x = v.paper.left + (v.paper.right - v.paper.left) / 4;
        const int y = v.paper.top + (v.paper.bottom - v.paper.top) / 10;
        SendMessageA(v.handle, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        while (zoomed->Turn()) {
        }
        for (PreviewDlg* p : {fitted.get(), zoomed.get()}) {
            SetModalDialog(p);
            toolbars.UpdateAllStates();
        }
        SetModalDialog(nullptr);
    }
    ~Scene() {
        zoomed.reset();
        fitted.reset();
        if (job.printerDc) DeleteDC(job.printerDc);
        job.printerDc = job.dc = job.measure = nullptr;
        pp::RemoveTestDevices();
        ThePrintCfg().Clear();
        ThePrinter().Free();
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        FreeResourceLibraries();
    }
    std::unique_ptr<PreviewDlg> Preview(const RECT& at) {
        ThePreviewDlgState().rect = at;
        auto p = std::make_unique<PreviewDlg>(job, nullptr, window);
        p->Show(SW_SHOW);
        while (p->Turn()) {
        }
        return p;
    }
    void MakeAct() {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kMainText, new DefNumField("\xd2\xe5\xea\xf1\xf2", kTextFieldType, 0));  // Текст
        structure->AddArea(kArea, fields);
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(1, "\xc0\xea\xf2");
        auto* text = new DocTextField(kMainText);
        doc.AddField(text);
        // "The act of acceptance of works", articles, and the table of terms.
        AddTextParagraph(*text, "\xc0\xea\xf2 \xef\xf0\xe8\xb8\xec\xea\xe8 \xf0\xe0\xe1\xee\xf2");
        for (int i = 1; i <= 6; ++i)
            AddTextParagraph(*text, "\xd1\xf2\xe0\xf2\xfc\xff " + std::to_string(i) +
                                        ". \xd0\xe0\xe1\xee\xf2\xfb \xe2\xfb\xef\xee\xeb\xed\xe5\xed\xfb "
                                        "\xe2 \xf1\xf0\xee\xea \xe8 \xef\xf0\xe8\xed\xff\xf2\xfb "
                                        "\xe7\xe0\xea\xe0\xe7\xf7\xe8\xea\xee\xec \xe1\xe5\xe7 "
                                        "\xe7\xe0\xec\xe5\xf7\xe0\xed\xe8\xe9.");
        AddTermsTable(*text);
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        OpenDocumentByNumber(1, doc.Number(), 0, nullptr, nullptr, 0, nullptr, 0, 0);
        auto all = AllDocWindows();
        if (!all.empty()) window = all.front();
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    Frame frame;
    RecordingShell shell;
    ToolBars toolbars;  // the buttons' pictures and states
    DocWindow* window = nullptr;
    PartPrn parts;
    PrintJob job;
    std::unique_ptr<PreviewDlg> fitted, zoomed;
};

TEST(PrintPreviewX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by PrintPreviewScreenshotTest";
    ASSERT_FALSE(headless::Active());
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetSceneStyles();
    {
        Scene scene;
        ASSERT_NE(scene.zoomed, nullptr);
        PumpFor(600);
        ASSERT_TRUE(DumpWindows(out, {scene.fitted->handle, scene.zoomed->handle}));
    }
    UnbindLanguage();
}

class PrintPreviewScreenshotTest : public viewer_test::ViewerTest {};

TEST_F(PrintPreviewScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("print_preview_x11", "PrintPreviewX11Child.DISABLED_Run", 2, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    EXPECT_TRUE(capture.Keep(1024, 768, "print-preview-x11.png"));

    headless::SetScreenSize(1024, 768);
    SetSceneStyles();
    Scene scene;
    ASSERT_NE(scene.zoomed, nullptr);
    headless::Pump();
    EXPECT_EQ(scene.fitted->view.zoomed, 0);
    EXPECT_EQ(scene.zoomed->view.zoomed, 1);
    EXPECT_NE(scene.zoomed->view.bitmap, nullptr);
    const HWND windows[2] = {scene.fitted->handle, scene.zoomed->handle};
    for (int i = 0; i < 2; ++i) {
        UpdateWindow(windows[i]);
        EXPECT_TRUE(SameAsCapture(windows[i], x11Rects[i], capture.screen)) << "window " << i;
    }
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace print_preview_screenshot_test
