// A viewer in an MDI frame on a real X server (Xvfb) showing a search
// result: a weighted list of Russian documents with their weight lines, one
// visited document, the current line and two selected lines. The X side
// runs in a child under xvfb-run; the parent renders the same frame
// headless, compares the two pixel by pixel and keeps the capture as
// screenshots/list-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DataBaseFixture.h"
#include "TestLanguage.h"
#include "ViewerWindowFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/TermWeights.h"
#include "platform/system.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XCapture.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerHooks.h"

namespace fs = std::filesystem;

namespace list_screenshot_test {
namespace {

using namespace viewer_window_test;

constexpr RECT kFrame{0, 0, 720, 520};
// The area added to the volume's structure and the area of the stored documents must be the same
// number.
constexpr uint16_t kArea = 10;

// The child and the parent both call this before building the scene. The two pictures can only
// match if their fonts, sizes and colours do.
void SetListStyles() {
    platform::gdi::SetTestFont(false);
    // The general styles are set first, so that the special ones below win if their numbers fall
    // in this range.
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    SetStyle(kStyleTitle, 12, 0, false, "Arial", true);
    SetStyle(ScrObjList::kStyleLine, 10, kBlue, false, "Times New Roman");
    SetStyle(ScrObjList::kStyleVisited, 10, kMagenta, true, "Times New Roman");
    // The metrics are refreshed last, once all the styles are in place.
    ViewerFontMetrics::Update();
}

// ListScene sets this before anything is painted. The hook below compares document numbers with it
// and ignores its second argument.
uint32_t gVisited = 0;
bool Visited(uint32_t document, uint16_t) { return document == gVisited; }

// The order matters: documents are stored in this order with falling weights, and the number of
// entries is the line count the test expects.
const char* const kNames[] = {
    "\xCE \xEF\xEE\xF0\xFF\xE4\xEA\xE5 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xEE\xE2",
    "\xCE\xE1 \xF3\xF2\xE2\xE5\xF0\xE6\xE4\xE5\xED\xE8\xE8 \xEF\xF0\xE0\xE2\xE8\xEB \xF1\xE4\xE0\xF7\xE8 \xEE\xF2\xF7\xB8\xF2\xED\xEE\xF1\xF2\xE8",
    "\xCE \xE2\xED\xE5\xF1\xE5\xED\xE8\xE8 \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xE9 \xE2 \xEF\xEE\xF0\xFF\xE4\xEE\xEA \xF3\xF7\xB8\xF2\xE0",
    "\xCF\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5 \xEE \xEC\xE5\xF0\xE0\xF5 \xEF\xEE\xE4\xE4\xE5\xF0\xE6\xEA\xE8",
    "\xD0\xE0\xF1\xEF\xEE\xF0\xFF\xE6\xE5\xED\xE8\xE5 \xEE \xF1\xEE\xE7\xE4\xE0\xED\xE8\xE8 \xEA\xEE\xEC\xE8\xF1\xF1\xE8\xE8",
    "\xCF\xE8\xF1\xFC\xEC\xEE \xEE \xEF\xF0\xE8\xEC\xE5\xED\xE5\xED\xE8\xE8 \xF2\xE0\xF0\xE8\xF4\xEE\xE2",
};

// The documents in a volume, the result as a weighted list in a viewer.
class ListScene {
public:
    // The order is fixed by what each part needs: field types before the volume, documents before
    // the weighted list that names them, and the frame and shell before the pane and viewer.
    ListScene() {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2");
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        structure->AddArea(kArea, fields);
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        auto* weights = new TermWeights;
        // The weights are 97, 84, 71, 58, 45 and 32, all different, so the order of the list is
        // definite. The type is unsigned: an eighth name would get 6, and a ninth would wrap round
        // to a huge value.
        uint32_t weight = 97;
        for (const char* name : kNames) {
            ScreenDoc made(database.get());
            made.SetArea(kArea);
            made.SetStringField(1, name);
            made.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            made.Store(nullptr);
            made.EndSave();
            // The number is read after the save has ended, so the weight is tied to the document
            // as stored.
            weights->Add({made.Number(), weight}, 0);
            weight -= 13;
        }
        // This must be the number of one of the documents stored above, or no line would be drawn
        // in the visited style.
        gVisited = 3;

        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        pane.Create(RECT{0, 0, kFrame.right - 40, kFrame.bottom - 60}, nullptr);
        list = static_cast<ScrObjList*>(CreateScrObjList(&text));
        text.InsertObject(list, -1);
        list->SetQueryWeighted(weights, nullptr, nullptr);
        view = std::make_unique<Viewer>(&pane, nullptr, &text, nullptr);
        // The pane gets a plain pointer; the scene keeps ownership of the viewer.
        pane.view = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
        SetActiveWindow(frame.handle);
        SetFocus(view->handle);
        view->SetCurrent(0);
        list->SetCurrentLink(2);
        view->StartSelection(4, 5, list, 1);
        list->ShowStatus(1);
        InvalidateRect(view->handle, nullptr, TRUE);
    }
    // The viewer goes first because it was built on the pane and the text. The windows follow,
    // then the global pointers to the shell and the database are cleared before those objects
    // cease to exist.
    ~ListScene() {
        view.reset();
        text.DeleteAll();
        pane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the database
    // whose file it holds. The frame likewise stands before the pane that is built from it.
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    SDocTextField text{5};
    ScrObjList* list = nullptr;
    std::unique_ptr<Viewer> view;
};

// The DISABLED_ prefix keeps this out of ordinary runs; the parent test starts it by name. Without
// the output path in the environment it skips itself.
TEST(ListX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ListScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetListStyles();
    SetVisitedDocHook(Visited);
    {
        // The inner block destroys the scene, with its windows and database, before the language
        // is unbound.
        ListScene scene;
        // A real X server answers asynchronously, so messages are pumped for a while instead of
        // once before the window is captured.
        PumpFor(500);
        ASSERT_TRUE(DumpWindow(out, scene.frame.handle));
    }
    UnbindLanguage();
}

class ListScreenshotTest : public ViewerTest {};

TEST_F(ListScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    ChildCapture shot;
    ASSERT_TRUE(shot.Take("list_x11", "ListX11Child.DISABLED_Run", "800x600x24"));
    const int w = shot.w, h = shot.h;
    auto x11 = [&](int x, int y) { return shot.At(x, y); };
    // The capture is kept before the comparison, so the picture is there to look at when the two
    // differ.
    EXPECT_TRUE(shot.Keep("list-x11.png"));

    // The size must match the screen given to the child above, so that both scenes are laid out on
    // equal screens.
    headless::SetScreenSize(800, 600);
    SetListStyles();
    SetVisitedDocHook(Visited);
    ListScene scene;
    headless::Pump();
    UpdateWindow(scene.frame.handle);
    EXPECT_TRUE(SameAsChildCapture(scene.frame.handle, shot));

    // Six lines, each with its weight line; the status line counts them.
    EXPECT_EQ(scene.list->Lines(), 6);
    EXPECT_EQ(scene.list->ScreenLines(0), 3);
    EXPECT_EQ(scene.list->SelectedLineCount(), 2);
    EXPECT_NE(scene.shell.status.find("2/6(2)"), std::string::npos) << scene.shell.status;
    int blue = 0, magenta = 0, highlight = 0;
    const uint32_t select = GetSysColor(COLOR_HIGHLIGHT);
    // GetSysColor holds red in the low byte, while the captured pixels hold it in the high one, so
    // red and blue change places: 0xD77800 becomes 0x0078D7.
    const uint32_t selectRgb = ((select & 0xFF) << 16) | (select & 0xFF00) | ((select >> 16) & 0xFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = x11(x, y);
            // Only exact colours count, so blended edge pixels of the letters are left out.
            blue += p == 0x0000FFu;
            magenta += p == 0xFF00FFu;
            highlight += p == selectRgb;
        }
    // These limits guard against two renders that are equal but both lack the list. Text needs
    // only a few pure pixels, while the highlight fills the background of two lines and so must
    // give many more.
    EXPECT_GT(blue, 20);
    EXPECT_GT(magenta, 5);
    EXPECT_GT(highlight, 1000);
    fs::remove_all(shot.dir);
}

}  // namespace
}  // namespace list_screenshot_test
