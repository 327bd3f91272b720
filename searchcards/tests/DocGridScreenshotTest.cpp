// The document grid with Russian names on a real X server (Xvfb): an
// unsorted list with a two-line row, the current row highlighted and the
// type-ahead box open under the grid with a completed word. The X side runs
// in a child under xvfb-run; the parent renders the same windows headless
// and compares them pixel by pixel, and keeps the capture as
// screenshots/docgrid-x11.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DocGridFixture.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace searchcards_test {
namespace {

constexpr const char* kScreen = "1024x768x24";

const std::vector<std::vector<std::string>> kNames = {
    {"\xC3\xF0\xE0\xE6\xE4\xE0\xED\xF1\xEA\xE8\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"},  // Гражданский кодекс
    {"\xD2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"},              // Трудовой кодекс
    {"\xCA\xEE\xE4\xE5\xEA\xF1 \xEE\xE1 \xE0\xE4\xEC\xE8\xED\xE8\xF1\xF2\xF0\xE0\xF2\xE8\xE2\xED\xFB\xF5 "
     "\xEF\xF0\xE0\xE2\xEE\xED\xE0\xF0\xF3\xF8\xE5\xED\xE8\xFF\xF5",
     "\xCA\xEE\xC0\xCF"},  // Кодекс об административных правонарушениях / КоАП
    {"\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1, \xF7\xE0\xF1\xF2\xFC "
     "\xEF\xE5\xF0\xE2\xE0\xFF"},  // Налоговый кодекс, часть первая
    {"\xCE \xE1\xE0\xED\xEA\xE0\xF5 \xE8 \xE1\xE0\xED\xEA\xEE\xE2\xF1\xEA\xEE\xE9 "
     "\xE4\xE5\xFF\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xE8"},                                // О банках и банковской деятельности
    {"\xCE\xE1 \xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xED\xE8\xE8"},                           // Об образовании
    {"\xCE \xE7\xE0\xF9\xE8\xF2\xE5 \xEF\xF0\xE0\xE2 \xEF\xEE\xF2\xF0\xE5\xE1\xE8\xF2\xE5\xEB\xE5\xE9"},  // О защите прав потребителей
    {"\xC6\xE8\xEB\xE8\xF9\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"},                        // Жилищный кодекс
    {"\xC7\xE5\xEC\xE5\xEB\xFC\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"},                    // Земельный кодекс
    {"\xD1\xE5\xEC\xE5\xE9\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1"},                        // Семейный кодекс
};

// A framed window with the grid over the documents; "Н" typed into it opens
// the box, whose idle search completes "Налоговый".
struct Scene {
    Scene() {
        const std::string path = folder.SystemPath("v.db4");
        DefAreas* structure = searchui_test::SortStructure();
        const IndexedAttribute indexed[] = {{kArea, kName}};
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        std::vector<uint32_t> numbers;
        for (const auto& names : kNames) {
            Doc doc(&database);
            doc.SetArea(kArea);
            for (const std::string& name : names) {
                auto field = std::make_unique<StringField>(name.c_str(), kName);
                doc.AddField(field.get());
                field.release();
            }
            doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            numbers.push_back(doc.Number());
        }
        FlushDocUpdates();
        frame.Create({60, 50, 420, 300}, nullptr);
        grid = std::make_unique<DocGrid>(&frame, 100);
        RECT c;
        GetClientRect(frame.handle, &c);
        grid->placeX = 0;
        grid->placeY = 0;
        grid->placeWidth = c.right;
        grid->placeHeight = c.bottom - 40;
        grid->Create(RECT{}, nullptr);
        DocArray* set = new DocArray;
        for (uint32_t n : numbers) set->Insert(n);
        DocArray* select = new DocArray;
        select->Insert(numbers[1]);
        grid->SetDocuments(set, select, kArea);
        grid->OnIdle();
        SetFocus(grid->handle);
        unsigned key = 0xCD;  // Н
        grid->OnChar(&key);
    }
    ~Scene() {
        grid.reset();
        frame.DestroyWindow();
        SetAppDataBase(nullptr);
    }
    TestFolder folder;
    myDataBase database;
    gui_test::Log log;
    gui_test::Probe frame{log, "frame", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE};
    std::unique_ptr<DocGrid> grid;
};

TEST(DocGridX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by DocGridScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(gui_test::StartX11Child());
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    {
        Scene scene;
        PumpFor(300);
        for (int i = 0; i < 5; ++i) {
            scene.grid->OnIdle();
            PumpFor(60);
        }
        PumpFor(300);
        ASSERT_TRUE(DumpWindows(out, {scene.grid->handle, scene.grid->TypeAheadBox()->handle}));
    }
    SetMainKeyFactory(nullptr);
    UnbindLanguage();
}

using DocGridScreenshotTest = searchui_test::SearchUiTest;

TEST_F(DocGridScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    AreasCapture capture;  // client areas: the grid, the type-ahead box
    ASSERT_TRUE(capture.Take("docgrid_x11", "DocGridX11Child.DISABLED_Run", 2, kScreen));
    const std::vector<RECT>& x11Rects = capture.rects;
    const XScreen& shot = capture.screen;
    EXPECT_TRUE(shot.Keep(40, 20, 460, 340, "docgrid-x11.png"));

    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterSearchCards();
    Scene scene;
    for (int i = 0; i < 5; ++i) {
        PumpMessage(0, nullptr);
        scene.grid->OnIdle();
    }
    ASSERT_NE(scene.grid->TypeAheadBox(), nullptr);
    const HWND box = scene.grid->TypeAheadBox()->handle;
    EXPECT_EQ(TextOf(box), "\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9");  // Налоговый
    EXPECT_EQ(scene.grid->currentRow, 3);
    UpdateWindow(scene.grid->handle);
    UpdateWindow(box);
    const HWND windows[2] = {scene.grid->handle, box};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(SameAsCapture(windows[i], x11Rects[i], shot)) << i;
    }
    fs::remove_all(capture.dir);
}

}  // namespace
}  // namespace searchcards_test
