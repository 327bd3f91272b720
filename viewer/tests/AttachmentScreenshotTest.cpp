// An act's attached file on a real X server (Xvfb): the end of an act's
// text and, below it, the title of its attached form as the act's form
// shows it, a link in the view that has the focus. The X side runs in a
// child under xvfb-run and keeps the capture as
// screenshots/viewer-attachment-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ViewerWindowFixture.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "docmodel/FormTemplate.h"
#include "gui/MessageLoop.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScreenDoc.h"

namespace fs = std::filesystem;

namespace attachment_screenshot_test {
namespace {

using namespace viewer_window_test;

// Runs in two processes. The parent test starts the disabled child test by its full name, and the
// child builds an ActScene, lets it paint and dumps the frame window to the path in
// TAVRIX_X11_OUT. The parent then keeps the picture and counts its blue pixels, which works
// because SetActStyles gives the link style its own colour.
constexpr RECT kFrame{0, 0, 640, 300};

void SetActStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 11, 0, false, "Times New Roman");
    // Set after the loop, so that the blue holds even if the link style is one of the sixteen.
    SetStyle(kStyleLink, 11, kBlue, true, "Times New Roman");
    ViewerFontMetrics::Update();
}

class ActScene {
public:
    ActScene() {
        auto* file = new BinField(10, 0);
        // The length is 9 + 6 bytes, without the literal's closing NUL.
        file->SetBytes("%PDF-1.4\n%%EOF\n", 15);
        file->SetFileName("FORMA1.PDF");
        file->SetTitle(Cp1251("Форма заявления").c_str());
        doc.AddField(file);
        for (const char* words : {"Статья 5. Настоящее постановление вступает в силу со дня его официального "
                                  "опубликования.",
                                  "Приложение: форма заявления (файл PDF)."})
            Paragraph(Cp1251(words));
        // The bytes 0 and 1 enclose the title as a marked run. They are built as one-character
        // strings because a NUL inside a plain literal would end the text there.
        ScrObjText* line =
            Paragraph(Cp1251("Приложение: ") + std::string(1, '\0') + Cp1251("Форма заявления") + std::string(1, '\1'));
        line->Markers().InsertAt(0, 1);
        // The anchor ties the run to the file field, which is already in the document at this
        // point.
        line->Markers()[0] = DocMarker{kFormAnchorRun, FieldAnchorValue(doc, file)};

        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        // Leaves room in the frame: 600 by 240 inside 640 by 300.
        pane.Create(RECT{0, 0, kFrame.right - 40, kFrame.bottom - 60}, nullptr);
        view = std::make_unique<Viewer>(&pane, &doc, &text, nullptr);
        pane.view = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
        SetActiveWindow(frame.handle);
        SetFocus(view->handle);
    }
    // The viewer goes first, as it was given pointers to the pane, the document and the text. The
    // shell is unset while it still exists, so the services pointer does not outlive it.
    ~ActScene() {
        view.reset();
        text.DeleteAll();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    ScrObjText* Paragraph(const std::string& bytes) {
        // The number passed is the count before insertion, so the first paragraph gets 0.
        auto* p = new ScrObjText(&text, int32_t(text.Count()));
        text.InsertObject(static_cast<DocObjText*>(p), -1);
        p->SetStyle(kAlignLeftText);
        StringsUser& c = p->Text();
        c.Write(bytes.data(), uint32_t(bytes.size()));
        return p;
    }

    ScreenDoc doc;
    SDocTextField text{0xF000};
    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    std::unique_ptr<Viewer> view;
};

// The DISABLED_ prefix keeps this out of ordinary runs, and without the output path it skips
// itself.
TEST(ViewerAttachmentX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by AttachmentScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    RegisterScreenFieldTypes();
    SetActStyles();
    {
        // The inner block destroys the scene and its windows before the language is unbound.
        ActScene scene;
        PumpFor(400);
        ASSERT_TRUE(DumpWindow(out, scene.frame.handle));
    }
    UnbindLanguage();
}

TEST(AttachmentScreenshotTest, TheAttachedFormShowsAsALinkBelowTheText) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    ChildCapture shot;
    ASSERT_TRUE(shot.Take("viewer_attachment_x11", "ViewerAttachmentX11Child.DISABLED_Run", "800x400x24"));
    const int w = shot.w, h = shot.h;
    EXPECT_TRUE(shot.Keep("viewer-attachment-x11.png"));
    // The title is drawn as a link, in blue.
    int blue = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) blue += shot.At(x, y) == 0x0000FFu;
    // The margin of 30 keeps a few stray blue pixels from passing for a title.
    EXPECT_GT(blue, 30);
    fs::remove_all(shot.dir);
}

}  // namespace
}  // namespace attachment_screenshot_test
