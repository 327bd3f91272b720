// The "Look in" dialog on a real X server (Xvfb): the tree of search
// objects with its lines and minus boxes, a partly chosen group, a chosen
// object with a name wrapped over two lines, the show-first check box. The
// X side runs in a child under xvfb-run; the parent renders the same dialog
// headless and compares the client areas pixel by pixel, and keeps the
// capture as screenshots/lookin-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CondDlgFixture.h"
#include "database/app/SearchHooks.h"
#include "platform/paint.h"
#include "searchcards/WhereDlg.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace searchcards_test {
namespace {

constexpr const char* kScopeScreen = "1024x768x24";

// All objects > Документ > {Кодексы > Кодексы о труде..., Законы}, the
// long-named object chosen, the dialog shown modeless.
struct ScopeScene {
    ScopeScene() {
        const std::string path = folder.SystemPath("laws.db4");
        DefAreas* structure = LawStructure();
        MakeVolumeFile(path, structure);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        PrepareSearchObjects(database, nullptr);
        SearchObjectTable& table = SearchObjectTable::Of(database);
        const int32_t codes = AddSearchObject(table, SearchObjectKey{1, 1, kLawArea}, "\xCA\xEE\xE4\xE5\xEA\xF1\xFB",
                                              new Template(kLawArea), 1, nullptr, {});
        // Кодексы о труде, о земле и о семье, с изменениями последних лет
        AddSearchObject(table, SearchObjectKey{1, 3, kLawArea},
                        "\xCA\xEE\xE4\xE5\xEA\xF1\xFB \xEE \xF2\xF0\xF3\xE4\xE5, \xEE \xE7\xE5\xEC\xEB\xE5 \xE8 \xEE "
                        "\xF1\xE5\xEC\xFC\xE5, \xF1 \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF\xEC\xE8 "
                        "\xEF\xEE\xF1\xEB\xE5\xE4\xED\xE8\xF5 \xEB\xE5\xF2",
                        new Template(kLawArea), codes, nullptr, {});
        AddSearchObject(table, SearchObjectKey{1, 2, kLawArea}, "\xC7\xE0\xEA\xEE\xED\xFB", new Template(kLawArea), 1,
                        nullptr, {});
        objects.Add(3);
        dialog = std::make_unique<WhereDlg>(objects, database);
        dialog->Create(RECT{}, nullptr);
        ShowWindow(dialog->handle, SW_SHOW);
        dialog->grid->SetCurrentCell(0, 4, 0);
        SetFocus(dialog->grid->handle);
    }
    ~ScopeScene() {
        dialog->DestroyWindow();
        dialog.reset();
    }
    TestFolder folder;
    myDataBase database;
    WhereObjs objects;
    std::unique_ptr<WhereDlg> dialog;
};

TEST(LookInX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by LookInScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    {
        ScopeScene scene;
        PumpFor(500);
        ASSERT_TRUE(DumpWindows(out, {scene.dialog->handle}));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using LookInScreenshotTest = searchui_test::SearchUiTest;

TEST_F(LookInScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;
    ASSERT_TRUE(capture.Take("lookin_x11", "LookInX11Child.DISABLED_Run", 1, kScopeScreen));
    const RECT& x11Rect = capture.rects[0];
    const XScreen& shot = capture.screen;
    EXPECT_TRUE(shot.Keep(x11Rect.left - 10, x11Rect.top - 40, x11Rect.left + x11Rect.right + 10,
                          x11Rect.top + x11Rect.bottom + 10, "lookin-x11.png"));

    RegisterSearchEngine();
    LoadMainResourceLibrary();
    ScopeScene scene;
    EXPECT_EQ(scene.dialog->grid->states, (std::vector<int>{2, 2, 1, 1, 0}));
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    const HWND window = scene.dialog->handle;
    InvalidateRect(window, nullptr, TRUE);
    for (int i = 0; i < 5; ++i) PumpMessage(0, nullptr);
    EXPECT_TRUE(SameAsCapture(window, x11Rect, shot));
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace searchcards_test
