// Find, headings and font attributes on a real X server (Xvfb): one viewer
// reads a Russian text with a found hit selected and the find dialog
// beside it holding Russian text; another edits a document with heading
// markers and its contents, with the font-attributes dialog open and its
// colour list dropped. The X side runs in a child under xvfb-run; the
// parent renders the same scene headless, compares the frame and the
// dialogs pixel by pixel and keeps the capture as
// screenshots/viewer-find-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SearchDlg.h"
#include "ViewerWindowFixture.h"
#include "platform/combobox.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/FindText.h"
#include "viewer/FontAttrDlg.h"
#include "viewer/ScrObjHeader.h"

namespace fs = std::filesystem;

namespace viewer_find_screenshot_test {
namespace {

using namespace viewer_window_test;

constexpr const char* kScreen = "1200x900x24";

void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    SetStyle(kStyleTitle, 10, 0, false, "Arial", true);
    SetStyle(kStyleLink, 10, kBlue, true, "Times New Roman");
    SetStyle(5, 10, 0, false, "Arial");
    ViewerFontMetrics::Update();
}

void AddParagraph(SDocTextField& field, const std::string& bytes, uint16_t style = kAlignLeftText) {
    auto* p = new ScrObjText(&field, int32_t(field.Count()));
    field.InsertObject(static_cast<DocObjText*>(p), -1);
    p->SetStyle(style);
    StringsUser& c = p->Text();
    c.Seek(c.Length());
    c.Write(bytes.data(), uint32_t(bytes.size()));
}

void AddHeading(SDocTextField& field, const char* utf8) {
    auto* h = static_cast<ScrObjHeader*>(field.CreateObject(kDocObjHeader));
    h->SetName(Cp1251(utf8).c_str());
    field.InsertObject(h, -1);
}

// One viewer in an MDI child of the frame.
struct Pane {
    Pane(Frame& frame, const RECT& place, int edit) : window(frame) {
        window.edit = edit;
        window.Create(place, nullptr);
        document.AddField(field);
    }
    void Show() {
        view = std::make_unique<Viewer>(&window, &document, field, nullptr);
        window.view = view.get();
        RECT c;
        GetClientRect(window.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
    }
    ~Pane() {
        view.reset();
        window.DestroyWindow();
        document.DeleteAll();
    }
    DocPane window;
    TavrixFields document;
    SDocTextField* field = new SDocTextField(5);
    std::unique_ptr<Viewer> view;
};

class FindScene {
public:
    FindScene() {
        RegisterScreenFieldTypes();
        frame.Create(RECT{0, 0, 1000, 520}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        reading = std::make_unique<Pane>(frame, RECT{0, 0, 480, 470}, 0);
        editing = std::make_unique<Pane>(frame, RECT{490, 0, 490, 470}, 1);

        SDocTextField& r = *reading->field;
        AddParagraph(r, Cp1251("О порядке рассмотрения обращений граждан"), kTitleParagraph | kAlignCentreText);
        AddParagraph(r, Cp1251("   Настоящий закон регулирует правоотношения, связанные с реализацией гражданами "
                               "права на обращение в государственные органы."),
                     kAlignJustified);
        AddParagraph(r, Cp1251("   Ответ на обращение направляется в письменной форме в течение тридцати дней со "
                               "дня регистрации; закон устанавливает и иные сроки."),
                     kAlignJustified);
        reading->Show();

        SDocTextField& e = *editing->field;
        auto* contents = static_cast<ScrObjContens*>(e.CreateObject(kDocObjContens));
        e.InsertObject(contents, -1);
        AddParagraph(e, Cp1251("Положение о закупках"), kTitleParagraph | kAlignCentreText);
        AddHeading(e, "Общие положения (вводная часть)");
        AddParagraph(e, Cp1251("   Положение определяет порядок подготовки и проведения закупок."), kAlignJustified);
        AddHeading(e, "Способы закупок");
        AddParagraph(e, Cp1251("   Закупки проводятся конкурсом, аукционом или запросом котировок."),
                     kAlignJustified);
        editing->Show();
        contents->SetDocument(&editing->document);
        editing->view->Relayout();

        char text[kFindPatternLimit + 8];
        std::snprintf(text, sizeof text, "%s", Cp1251("закон").c_str());
        reading->view->FindText(text, kFindIgnoreCase, 0, 0, 0, nullptr);

        SearchDlg* find = ShowSearchDialog();
        find->SetText(Cp1251("закон").c_str());
        SetWindowPos(find->handle, nullptr, 20, 560, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        search = find->handle;

        fontDialog = std::make_unique<FontAttrDlg>(FontRecord{1, 0, 0, 255}, kCommonTracing | kCommonColour);
        fontDialog->Create(RECT{0, 0, 0, 0}, nullptr);
        SetWindowPos(fontDialog->handle, nullptr, 600, 560, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(fontDialog->handle, SW_SHOW);
    }
    // Drops the colour list once the windows have settled; answers the
    // list's screen rectangle.
    RECT DropColours() {
        SetFocus(fontDialog->colour.handle);
        SendMessageA(fontDialog->colour.handle, CB_SHOWDROPDOWN, TRUE, 0);
        RECT r{};
        SendMessageA(fontDialog->colour.handle, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&r));
        return r;
    }
    ~FindScene() {
        fontDialog.reset();
        if (SearchDlg* d = OpenSearchDialog()) d->DestroyWindow();
        reading.reset();
        editing.reset();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    // The windows compared: the frame, the find dialog, the font dialog.
    std::vector<HWND> Compared() const { return {frame.handle, search, fontDialog->handle}; }

    Frame frame;
    FrameShell shell;
    std::unique_ptr<Pane> reading, editing;
    HWND search = nullptr;
    std::unique_ptr<FontAttrDlg> fontDialog;
};

TEST(ViewerFindX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by FindScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetSceneStyles();
    {
        FindScene scene;
        PumpFor(400);
        const RECT list = scene.DropColours();
        PumpFor(400);
        std::ofstream rects(fs::path(out) / "rects.txt");
        for (HWND h : scene.Compared()) WriteClientRect(rects, h);
        rects << list.left << " " << list.top << " " << list.right << " " << list.bottom << "\n";
        rects.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class FindScreenshotTest : public ViewerTest {};

TEST_F(FindScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("viewer_find_x11", "ViewerFindX11Child.DISABLED_Run", 4, kScreen));
    const std::vector<RECT>& x11 = capture.rects;
    EXPECT_TRUE(capture.Keep(1150, 900, "viewer-find-x11.png"));
    auto x11At = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < capture.screen.width && y < capture.screen.height ? capture.At(x, y) : 0u;
    };

    headless::SetScreenSize(1200, 900);
    SetSceneStyles();
    FindScene scene;
    headless::Pump();
    const RECT list = scene.DropColours();
    headless::Pump();
    EXPECT_EQ(list.left, x11[3].left);
    EXPECT_EQ(list.bottom, x11[3].bottom);
    const std::vector<HWND> windows = scene.Compared();
    // The dropped list lies over the font dialog: that part is left out.
    RECT dropped = list;
    InflateRect(&dropped, 2, 2);
    for (size_t i = 0; i < windows.size(); i++) {
        UpdateWindow(windows[i]);
        EXPECT_TRUE(SameAsCapture(windows[i], x11[i], capture.screen, &dropped)) << "window " << i;
    }

    // The dropped list shows the colour samples (pure red and yellow among
    // them); the selected hit in the reading view is highlighted.
    int red = 0, yellow = 0;
    for (int y = list.top; y < list.bottom; ++y)
        for (int x = list.left; x < list.right; ++x) {
            red += x11At(x, y) == 0xFF0000u;
            yellow += x11At(x, y) == 0xFFFF00u;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(yellow, 20);
    SelectionEl* hit = scene.reading->view->selection.Current();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->startObject, 1);
    EXPECT_EQ(scene.editing->view->ObjectAt(2)->LineCount(), 1);
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace viewer_find_screenshot_test
