// Two document windows on one Russian document of two form panes, with a
// table and an embedded document list in its text, on a real X server
// (Xvfb): the second in edit mode, the first reading and maximised in front,
// captions " : 1" and " : 2". The X side runs in a child under xvfb-run; the parent
// builds the same scene headless and compares the frame pixel by pixel,
// leaving out the caret. The capture is kept as screenshots/doc-windows-x11.png.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DocWindowFixture.h"
#include "core/Resources.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ScrObjList.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ViewerFontMetrics.h"

namespace fs = std::filesystem;

namespace doc_windows_screenshot_test {
namespace {

using namespace docwindows_test;

// Lies wholly inside the 1024x768 screen that the Xvfb run and the headless run both get, so no
// part of the frame falls outside the captured pixels.
constexpr RECT kFrame{0, 0, 1000, 640};

// Called by the child and by the parent before each builds its Scene. A style set on one side only
// would change line breaks or glyphs and show up as differing pixels. The metrics are updated
// last, once all sixteen styles are in place.
void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) viewer_test::SetStyle(s, 10, 0, false, "Times New Roman");
    viewer_test::SetStyle(2, 10, 0, false, "Arial");
    ViewerFontMetrics::Update();
}

// Child and parent build the same object, so a change to the scene reaches both pictures at once.
// The constructor installs process-wide pointers to its own members, which is why the destructor
// has to take them back.
class Scene {
public:
    Scene() {
        LoadResDll();  // the windows' icons
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        RegisterScrObjTable();
        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        // Created with new and given up with Release once the volume file has been made from it.
        // The field definitions are handed to the area and are not released here.
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        // The Russian literals are written as Windows-1251 bytes, one per letter, so they do not
        // depend on the encoding of the source file.
        fields->SetName("\xc4\xee\xea\xf3\xec\xe5\xed\xf2");  // Документ
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kMainText, new DefNumField("\xd2\xe5\xea\xf1\xf2", kTextFieldType, 0));  // Текст
        fields->AddAttribute(kAnnex, new DefNumField("\xcf\xf0\xe8\xeb\xee\xe6\xe5\xed\xe8\xe5", kTextFieldType,
                                                     0));  // Приложение
        structure->AddArea(kArea, fields);
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());

        // The documents the list names.
        DocArray named;
        // These three are stored before the main document because its embedded list refers to them
        // by number, and the number is read from each after its store.
        for (const char* name : {"\xce \xef\xee\xf0\xff\xe4\xea\xe5 \xf0\xe5\xe3\xe8\xf1\xf2\xf0\xe0\xf6\xe8\xe8",
                                 "\xce\xe1 \xf3\xf2\xe2\xe5\xf0\xe6\xe4\xe5\xed\xe8\xe8 \xef\xf0\xe0\xe2\xe8\xeb",
                                 "\xcf\xe8\xf1\xfc\xec\xee \xee \xf2\xe0\xf0\xe8\xf4\xe0\xf5"}) {
            Doc listed(database.get());
            listed.SetArea(kArea);
            listed.SetStringField(1, name);
            listed.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
            listed.Store(nullptr);
            listed.EndSave();
            named.Insert(listed.Number());
        }
        // No name is set in field 1 here, unlike in the listed documents, so the window captions
        // come from the first line of the text.
        Doc doc(database.get());
        doc.SetArea(kArea);
        auto* text = new DocTextField(kMainText);
        doc.AddField(text);
        // "Federal law on document windows", two paragraphs of text.
        AddTextParagraph(*text, "\xd4\xe5\xe4\xe5\xf0\xe0\xeb\xfc\xed\xfb\xe9 \xe7\xe0\xea\xee\xed "
                                           "\xee\xe1 \xee\xea\xed\xe0\xf5 \xe4\xee\xea\xf3\xec\xe5\xed\xf2\xee\xe2");
        AddTextParagraph(*text, "\xd1\xf2\xe0\xf2\xfc\xff 1. \xce\xea\xed\xee \xef\xee\xea\xe0\xe7\xfb"
                                           "\xe2\xe0\xe5\xf2 \xee\xe4\xe8\xed \xe4\xee\xea\xf3\xec\xe5\xed\xf2.");
        AddTextParagraph(*text, "\xd1\xf2\xe0\xf2\xfc\xff 2. \xd0\xe5\xe4\xe0\xea\xf2\xe8\xf0\xee"
                                           "\xe2\xe0\xed\xe8\xe5 \xe8\xe4\xb8\xf2 \xe2\xee \xe2\xf2\xee\xf0\xee"
                                           "\xec \xee\xea\xed\xe5.");
        AddTermsTable(*text);
        auto* list = new DocObjList(text);
        text->InsertObject(list, -1);
        list->SetQuery(kArea, 0, 1);
        // Copies the collected numbers into the list before the document is stored, so they are
        // saved as part of the text field.
        for (int32_t i = 0; i < named.Count(); i++) list->Documents().Insert(named.GetAt(uint32_t(i)));
        auto* annex = new DocTextField(kAnnex);
        doc.AddField(annex);
        AddTextParagraph(*annex, "\xcf\xf0\xe8\xeb\xee\xe6\xe5\xed\xe8\xe5 1.");
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();

        // The same number is opened twice on purpose: two windows on one document are what brings
        // the copy numbers into the captions.
        OpenDocumentByNumber(1, doc.Number(), 0, nullptr, nullptr, 0, nullptr, 0, 0);
        OpenDocumentByNumber(1, doc.Number(), 0, nullptr, nullptr, 0, nullptr, 0, 0);
        // The windows come top first, so all[0] is the one opened last. With any other count than
        // two both pointers stay null, and each test stops at its check of second.
        auto all = AllDocWindows();
        if (all.size() == 2) {
            second = all[0];
            first = all[1];
            // The restored places are set before anything is maximised: x from 0 to 480 and from
            // 490 to 970, side by side in the client area. The second window keeps its place, and
            // the pixel check at x = 600 relies on it.
            MoveWindow(first->handle, 0, 0, 480, 560, TRUE);
            MoveWindow(second->handle, 490, 0, 480, 560, TRUE);
            // Edit mode is switched on first; then the other window is activated and maximised.
            // Maximising comes last so that the reading window ends up in front and covers the
            // edited one.
            SendMessageA(second->handle, WM_COMMAND, kDocCmdEdit, 0);
            SendMessageA(frame.client.handle, WM_MDIACTIVATE, WPARAM(first->handle), 0);
            SendMessageA(frame.client.handle, WM_MDIMAXIMIZE, WPARAM(first->handle), 0);
        }
    }
    // Windows go first because they use the frame, the shell and the database. The global pointers
    // to the shell and database are cleared before those objects die, and the database is closed
    // before the folder holding its file is removed.
    ~Scene() {
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        FreeResourceLibraries();
    }
    // A fixed number of passes, the same in both processes, gives work started by one idle pass
    // the chance to finish in a later one.
    void Settle() {
        for (int i = 0; i < 4; i++) RunIdleHandlers();
    }

    // Declared first and so destroyed last: the volume file must outlive the database that has it
    // open.
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    Frame frame;
    RecordingShell shell;
    DocWindow* first = nullptr;
    DocWindow* second = nullptr;
};

// Captions are cut at 299 characters plus the terminator. The buffer starts empty, so a failed
// call gives an empty string.
std::string CaptionOf(HWND h) {
    char text[300] = "";
    GetWindowTextA(h, text, sizeof text);
    return text;
}

// The DISABLED_ prefix keeps this out of an ordinary run; the parent starts it by its full name.
// TAVRIX_X11_OUT names the folder for the results, and without it the test skips itself even when
// disabled tests are asked for.
TEST(DocWindowsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by DocWindowScreenshotTest";
    ASSERT_FALSE(headless::Active());
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetSceneStyles();
    {
        // The inner block ends the scene, windows and all, before the language is unbound below.
        Scene scene;
        ASSERT_NE(scene.second, nullptr);
        // Events are handled, then the idle work, then events again, so that painting caused by
        // the idle work has reached the X server before the screen is dumped.
        PumpFor(300);
        scene.Settle();
        PumpFor(400);
        // The client rectangle tells the parent where in the full screen dump the frame lies. The
        // file is closed explicitly so that its text is on disk.
        std::ofstream rect(fs::path(out) / "rect.txt");
        WriteClientRect(rect, scene.frame.handle);
        rect.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class DocWindowScreenshotTest : public viewer_test::ViewerTest {};

TEST_F(DocWindowScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("doc_windows_x11");
    std::string log;
    // The child runs to its end before anything is set up here. Its log is attached to each later
    // check that depends on its output files.
    ASSERT_EQ(RunUnderXvfb(dir, "DocWindowsX11Child.DISABLED_Run", &log, "1024x768x24"), 0) << log;
    RECT rects[1];
    ASSERT_TRUE(ReadRects(dir / "rect.txt", rects, 1)) << log;
    // Left and top are the place on the X screen, while right and bottom serve as width and
    // height: the loops below run up to them and add left and top to each point.
    const RECT frameRect = rects[0];
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    // Takes screen coordinates, not frame ones. Pixels lie row by row: on a 1024 wide screen the
    // point (2, 1) is element 1 * 1024 + 2 = 1026.
    auto x11 = [&](int x, int y) { return screen[size_t(y) * size_t(width) + size_t(x)]; };
    EXPECT_TRUE(KeepScreenshot(screen, width, frameRect.left, frameRect.top, frameRect.right, frameRect.bottom,
                               "doc-windows-x11.png"));

    // The same size as the screen given to Xvfb above.
    headless::SetScreenSize(1024, 768);
    SetSceneStyles();
    Scene scene;
    ASSERT_NE(scene.second, nullptr);
    headless::Pump();
    scene.Settle();
    headless::Pump();
    UpdateWindow(scene.frame.handle);
    // Only the last four characters are compared, the length of " : 1", so the check does not
    // depend on the title before them.
    EXPECT_EQ(CaptionOf(scene.first->handle).substr(CaptionOf(scene.first->handle).size() - 4), " : 1");
    EXPECT_EQ(CaptionOf(scene.second->handle).substr(CaptionOf(scene.second->handle).size() - 4), " : 2");
    EXPECT_EQ(scene.second->editMode, 1);
    EXPECT_NE(scene.second->icon, scene.first->icon);  // the edit icon
    EXPECT_TRUE(IsZoomed(scene.first->handle));
    // Activation and stacking are checked separately: the client must name the first window as
    // active, and it must also be the topmost child.
    EXPECT_EQ(HWND(SendMessageA(scene.frame.client.handle, WM_MDIGETACTIVE, 0, 0)), scene.first->handle);
    EXPECT_EQ(GetWindow(scene.frame.client.handle, GW_CHILD), scene.first->handle);
    // The second window's caption lies under the maximised first one.
    POINT under{600, 12};
    // The point is given in the client area, where it falls in the second window's caption (x 490
    // to 970), and is moved to frame coordinates because the pixels are read from the frame. White
    // there means the first window was painted over it.
    MapWindowPoints(scene.frame.client.handle, scene.frame.handle, &under, 1);
    EXPECT_EQ(headless::PixelAt(scene.frame.handle, under.x, under.y) & 0xFFFFFF, 0xFFFFFFu);
    RECT client;
    GetClientRect(scene.frame.handle, &client);
    // These stop the test rather than just fail it, because the loops use the child's size as
    // bounds for both pictures.
    ASSERT_EQ(client.right, frameRect.right);
    ASSERT_EQ(client.bottom, frameRect.bottom);
    // Stays empty when no window owns a caret, and then no pixel is left out. Otherwise the
    // rectangle is mapped as two corner points from the owner to the frame.
    RECT caret{};
    const headless::CaretState state = headless::Caret();
    if (state.owner) {
        caret = state.rect;
        MapWindowPoints(state.owner, scene.frame.handle, reinterpret_cast<POINT*>(&caret), 2);
    }
    auto inside = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    int differ = 0;
    for (int y = 0; y < frameRect.bottom; ++y)
        for (int x = 0; x < frameRect.right; ++x) {
            if (inside(caret, x, y)) continue;
            const uint32_t here = headless::PixelAt(scene.frame.handle, x, y) & 0xFFFFFF;
            // The counter rises only when the pixels differ, and the first five are reported by
            // position. With 8 differing pixels there are five messages and differ ends at 8.
            if (here != x11(frameRect.left + x, frameRect.top + y) && differ++ < 5)
                ADD_FAILURE() << "frame differs at " << x << "," << y;
        }
    EXPECT_EQ(differ, 0);
    // Reached only if no ASSERT stopped the test, so after such a stop the dump and the rectangle
    // file stay on disk for a look.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace doc_windows_screenshot_test
