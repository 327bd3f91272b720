// A viewer in an MDI frame on a real X server (Xvfb): a Russian decree of
// the corpus generator (viewer/tests/data) stored in a volume in a temporary
// folder and opened as a screen document: its title and headings as title
// paragraphs, justified articles, two links (one to a visited document), a
// table of box characters, a drawn picture, and the hits of a context query
// highlighted; the view has the focus, so its scroll bar shows the thumb.
// The X side runs in a child under xvfb-run; the parent renders the same
// frame headless, compares the two pixel by pixel and keeps the capture as
// screenshots/viewer-window-x11.png.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CorpusDocument.h"
#include "DataBaseFixture.h"
#include "TestLanguage.h"
#include "TextVolume.h"
#include "ViewerWindowFixture.h"
#include "core/PictureData.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "platform/metafiles.h"
#include "platform/system.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ContextHits.h"
#include "viewer/ScrObjPict.h"

namespace fs = std::filesystem;

namespace viewer_screenshot_test {
namespace {

using namespace viewer_window_test;
using namespace corpus_document;

constexpr RECT kFrame{0, 0, 1000, 960};  // x, y, width, height
constexpr uint16_t kArea = 10;
constexpr uint16_t kText = 5;
constexpr int32_t kKey = 12;

void SetDecreeStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    SetStyle(kStyleTitle, 10, 0, false, "Arial", true);
    SetStyle(kStyleLink, 10, kBlue, true, "Times New Roman");
    SetStyle(kStyleVisitedLink, 10, kMagenta, true, "Times New Roman");
    SetStyle(kStyleContextHit, 10, kRed, false, "Times New Roman", true);
    SetStyle(kStyleUnformatted, 8, 0, false, "Courier New");
    ViewerFontMetrics::Update();
}

bool VisitedDecree(uint32_t document, uint16_t) { return document == 22; }

// A drawing of the kinds the metafile player knows: a framed box, a pie,
// a rounded rectangle, lines and a line of text.
PictureData* DrawnPicture() {
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowExtEx(rec, 240, 80, nullptr);
    HPEN ink = CreatePen(PS_SOLID, 2, RGB(0, 80, 160));
    HBRUSH pale = CreateSolidBrush(RGB(220, 235, 250));
    HBRUSH gold = CreateSolidBrush(RGB(230, 180, 40));
    HGDIOBJ keptPen = SelectObject(rec, ink), keptBrush = SelectObject(rec, pale);
    Rectangle(rec, 1, 1, 239, 79);
    SelectObject(rec, gold);
    Pie(rec, 12, 10, 72, 70, 72, 40, 42, 10);
    RoundRect(rec, 90, 16, 150, 64, 12, 12);
    MoveToEx(rec, 165, 20, nullptr);
    LineTo(rec, 225, 60);
    MoveToEx(rec, 165, 60, nullptr);
    LineTo(rec, 225, 20);
    SelectObject(rec, keptPen);
    SelectObject(rec, keptBrush);
    DeleteObject(ink);
    DeleteObject(pale);
    DeleteObject(gold);
    HMETAFILE mf = CloseMetaFile(rec);
    auto* picture = new PictureData();
    picture->SetMetafile(mf);
    picture->width = 240;
    picture->height = 80;
    DeleteMetaFile(mf);
    return picture;
}

// The decree in a volume, read back as a screen document and shown in a
// viewer of an MDI frame.
class DecreeScene {
public:
    DecreeScene() {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        RegisterSearchEngine();
        RegisterScreenFieldTypes();
        database = OpenTextVolume(folder.SystemPath("v.db4"), kArea, kText);
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());

        const std::string data = TAVRIX_VIEWER_TEST_DATA;
        uint32_t number = 0;
        {
            ScreenDoc made(database.get());
            made.SetArea(kArea);
            made.SetStringField(1, "decree");
            auto* field = dynamic_cast<SDocTextField*>(made.GetTextField(kText, 1));
            AppendCorpusText(*field, ReadFile(data + "/russian-decree.txt"), ReadLinks(data + "/russian-decree.links"));
            auto* picture = new ScrObjPict(field);
            PictureData* drawn = DrawnPicture();
            picture->SetPicture(drawn);
            drawn->Release();
            picture->SetFlags(2);  // centred
            field->InsertObject(picture, 1);
            made.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            made.Store(nullptr);
            made.EndSave();
            number = made.Number();
        }
        doc = std::make_unique<ScreenDoc>(database.get());
        doc->Read(number);
        // The query: government and ministers.
        auto* query = new Fields;
        auto* condition = new ContextCondition;
        condition->AddPattern("\xcf\xd0\xc0\xc2\xc8\xd2\xc5\xcb\xdc\xd1\xd2\xc2\xc0 | \xcc\xc8\xcd\xc8\xd1\xd2\xd0\xce\xc2");
        query->AddField(condition);
        doc->SetQuery(query);
        CntIDs::Table().SetIds(kKey, {0, 1});
        doc->MarkContextHits(kKey, 0);

        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        pane.Create(RECT{0, 0, kFrame.right - 40, kFrame.bottom - 60}, nullptr);
        field = dynamic_cast<SDocTextField*>(doc->GetTextField(kText, 0));
        view = std::make_unique<Viewer>(&pane, doc.get(), field, nullptr);
        pane.view = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
        SetActiveWindow(frame.handle);
        SetFocus(view->handle);
    }
    // What the message loop does when idle: the picture decodes in the
    // view's idle step and shows itself.
    void Settle() {
        for (int i = 0; i < 4; i++) RunIdleHandlers();
    }
    ~DecreeScene() {
        view.reset();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        doc.reset();
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        CntIDs::Table().Clear();
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<ScreenDoc> doc;
    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    SDocTextField* field = nullptr;
    std::unique_ptr<Viewer> view;
};

TEST(ViewerWindowX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ViewerScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetDecreeStyles();
    SetVisitedDocHook(VisitedDecree);
    {
        DecreeScene scene;
        PumpFor(300);
        scene.Settle();
        PumpFor(400);
        ASSERT_TRUE(DumpWindow(out, scene.frame.handle));
    }
    UnbindLanguage();
}

class ViewerScreenshotTest : public ViewerTest {};

TEST_F(ViewerScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    ChildCapture shot;
    ASSERT_TRUE(shot.Take("viewer_window_x11", "ViewerWindowX11Child.DISABLED_Run", "1024x1000x24"));
    const int w = shot.w, h = shot.h;
    auto x11 = [&](int x, int y) { return shot.At(x, y); };
    EXPECT_TRUE(shot.Keep("viewer-window-x11.png"));

    // The same frame here, headless, on a screen of the same size.
    headless::SetScreenSize(1024, 1000);
    SetDecreeStyles();
    SetVisitedDocHook(VisitedDecree);
    DecreeScene scene;
    headless::Pump();
    scene.Settle();
    headless::Pump();
    UpdateWindow(scene.frame.handle);
    EXPECT_TRUE(SameAsChildCapture(scene.frame.handle, shot));

    // Hits in red, links blue and magenta, the table's lines, the picture.
    int red = 0, blue = 0, magenta = 0, gold = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = x11(x, y);
            red += p == 0xFF0000u;
            blue += p == 0x0000FFu;
            magenta += p == 0xFF00FFu;
            gold += p == 0xE6B428u;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    EXPECT_GT(magenta, 20);
    EXPECT_GT(gold, 200);
    // The viewer shows the top of the document with its bar.
    Viewer& v = *scene.view;
    EXPECT_EQ(v.topObject, 0);
    EXPECT_GT(v.ObjectCount(), 20);
    EXPECT_NE(v.scrollFlags & ChildWindow::kVertShown, 0u);
    EXPECT_LT(v.vertPage, 1000);
    fs::remove_all(shot.dir);
}

}  // namespace
}  // namespace viewer_screenshot_test
