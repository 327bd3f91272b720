// The saving dialogs on a real X server (Xvfb): "Save to database" over a
// document with a Russian name, its article and its forms list dropped
// down, beside the save-file dialog with the program's part below it (the
// scope buttons, the page width and the Russian size estimate). The X side
// runs in a child under xvfb-run; the parent builds the same dialogs
// headless and compares them pixel by pixel. The capture is kept as
// screenshots/save-dialogs-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DocWindowFixture.h"
#include "core/Resources.h"
#include "database/app/SearchHooks.h"
#include "docwindows/SaveDocument.h"
#include "search/SearchEngine.h"
#include "testsupport/ShotDialog.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace save_dialogs_screenshot_test {
namespace {

using namespace docwindows_test;

constexpr const char* kScreen = "1024x768x24";
constexpr uint16_t kLinked = 20, kArticles = 5, kForms = 1002;

// The save-file dialog tells the scene once it is up, then goes.
class ShotSaveDlg : public ReadyThenCancel<DocSaveDlg, WM_APP + 7, class ShotSaveDlg> {
public:
    using ReadyThenCancel::ReadyThenCancel;
    HWND System() const { return SystemDialog(); }

protected:
    HWND Closer() const override { return SystemDialog(); }
};

class Scene {
public:
    Scene() {
        RegisterScreenFieldTypes();
        RegisterSearchEngine();
        auto* structure = new DefAreas;
        auto* articles = new DefFields;
        articles->AddAttribute(1, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
        structure->AddArea(kArticles, articles);
        auto* forms = new DefFields;
        forms->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        auto* area = new DefNumField("Area", kLinkFieldType, DefNumField::kIndexed);
        forms->AddAttribute(3, area);
        structure->AddArea(kForms, forms);
        auto* linked = new DefFields;
        linked->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        auto* article = new DefNumField("Article", kLinkFieldType, DefNumField::kIndexed);
        article->linkedArea = kArticles;
        linked->AddAttribute(2, article);
        linked->AddAttribute(kMainText, new DefNumField("Text", kTextFieldType, 0));
        structure->AddArea(kLinked, linked);
        const IndexedAttribute indexed[] = {{kArticles, 1}, {kForms, 3}, {kLinked, 2}};
        MakeVolumeFile(folder.SystemPath("v.db4"), structure, indexed, 3);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        // "Гражданское право" (an article), "Основная форма" and "Краткая
        // форма" (forms of the area).
        Put(kArticles, "\xc3\xf0\xe0\xe6\xe4\xe0\xed\xf1\xea\xee\xe5 \xef\xf0\xe0\xe2\xee", 0, 0);
        Put(kForms, "\xce\xf1\xed\xee\xe2\xed\xe0\xff \xf4\xee\xf0\xec\xe0", 3, kLinked);
        Put(kForms, "\xca\xf0\xe0\xf2\xea\xe0\xff \xf4\xee\xf0\xec\xe0", 3, kLinked);
        doc = std::make_unique<Doc>(database.get());
        doc->SetArea(kLinked);
        // "Договор поставки № 17"
        doc->SetStringField(1, "\xc4\xee\xe3\xee\xe2\xee\xf0 \xef\xee\xf1\xf2\xe0\xe2\xea\xe8 \xb9 17");
        base = std::make_unique<SaveBaseDlg>(*doc, "");
        base->Show(SW_SHOW);
        MoveWindowTo(base->handle, 10, 40);
        scope.availability = 3;
        scope.scope = 1;
        for (int i = 0; i < 12; i++) scope.estimates[i] = 250000 + 1000 * i;
        SaveDocSettings().pageWidth = 72;
    }
    ~Scene() {
        if (base && base->handle) base->DestroyWindow();
        base.reset();
        doc.reset();
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
    }
    void Put(uint16_t area, const char* name, uint16_t link, uint32_t value) {
        Doc d(database.get());
        d.SetArea(area);
        d.SetStringField(1, name);
        if (link) {
            TavrixField* f = d.CreateField(kLinkFieldType);
            f->SetFieldNumber(link);
            f->SetValue(value);
            d.AddField(f);
        }
        d.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        d.Store(nullptr);
        d.EndSave();
    }
    // Runs the save-file dialog (text type) beside the other; ready sees
    // both up with the forms list dropped.
    void Run(const std::function<void(ShotSaveDlg*)>& ready) {
        char name[256] = "dogovor.txt";
        ShotSaveDlg file(name, &scope, 3);
        file.ready = [&](ShotSaveDlg* d) {
            RECT b;
            GetWindowRect(base->handle, &b);
            MoveWindowTo(d->System(), 10, b.bottom + 10);
            // The forms list dropped over the running save dialog.
            EnableWindow(base->handle, TRUE);
            base->forms.SetFocus();
            SendMessageA(base->forms.handle, CB_SHOWDROPDOWN, TRUE, 0);
            ready(d);
        };
        file.Run();
    }
    RECT Dropped() {
        RECT r{};
        SendMessageA(base->forms.handle, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<Doc> doc;
    std::unique_ptr<SaveBaseDlg> base;
    SaveScope scope;
};

TEST(SaveDialogsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by SaveDialogsScreenshotTest";
    ASSERT_FALSE(headless::Active());
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    {
        Scene scene;
        bool shot = false;
        scene.Run([&](ShotSaveDlg* d) {
            PumpFor(600);
            shot = DumpAreas(out, {ClientArea(scene.base->handle), ClientArea(d->System()), AreaOf(scene.Dropped())});
        });
        ASSERT_TRUE(shot);
    }
    UnbindLanguage();
}

// Set up as the X child is: the shipped styles, the real fonts.
class SaveDialogsScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        BindLanguage(0);
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        platform::gdi::SetTestFont(false);
    }
    void TearDown() override {
        UnbindLanguage();
        headless::Reset();
    }
};

TEST_F(SaveDialogsScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("save_dialogs_x11", "SaveDialogsX11Child.DISABLED_Run", 3, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    const int keepW = int(std::max(x11Rects[0].left + x11Rects[0].right, x11Rects[1].left + x11Rects[1].right) + 20);
    const int keepH = int(std::max(x11Rects[0].top + x11Rects[0].bottom, x11Rects[1].top + x11Rects[1].bottom) + 20);
    EXPECT_TRUE(capture.Keep(keepW, keepH, "save-dialogs-x11.png"));

    headless::SetScreenSize(1024, 768);
    Scene scene;
    bool compared = false;
    scene.Run([&](ShotSaveDlg* d) {
        headless::Pump();
        UpdateWindow(scene.base->handle);
        UpdateWindow(d->System());
        const RECT dropped = scene.Dropped();
        HWND list = WindowFromPoint(POINT{(dropped.left + dropped.right) / 2, (dropped.top + dropped.bottom) / 2});
        ASSERT_NE(list, nullptr);
        UpdateWindow(list);
        // The dropped list lies over the base dialog: compared on its own.
        EXPECT_TRUE(SameAsCapture(scene.base->handle, x11Rects[0], capture.screen, &dropped)) << "the base dialog";
        EXPECT_TRUE(SameAsCapture(d->System(), x11Rects[1], capture.screen)) << "the save-file dialog";
        EXPECT_TRUE(SameAreaAsCapture(list, AreaOf(dropped), x11Rects[2], capture.screen)) << "the list";
        // The estimate shows (Current text of the text type).
        char text[128] = "";
        d->estimate.GetText(text, sizeof text);
        EXPECT_EQ(std::string(text), EstimateText(scene.scope.estimates[7]));
        EXPECT_TRUE(IsWindowVisible(d->width.handle));
        compared = true;
    });
    EXPECT_TRUE(compared);
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace save_dialogs_screenshot_test
