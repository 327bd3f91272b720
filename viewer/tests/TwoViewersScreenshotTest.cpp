// Two viewers in one MDI frame on a real X server (Xvfb). The left one is
// in edit mode: Russian text typed into its first paragraph, a selection
// across two paragraphs and a picture with its frame and resize handles.
// The right one is in read mode with the note popup of its note link open.
// The X side runs in a child under xvfb-run; the parent builds the same
// scene headless and compares the frame and the popup pixel by pixel,
// leaving out the caret, which the backend draws over the window. The
// capture is kept as screenshots/two-viewers-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PopupWnd.h"
#include "ViewerWindowFixture.h"
#include "core/PictureData.h"
#include "gui/MessageLoop.h"
#include "platform/metafiles.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"

namespace fs = std::filesystem;

namespace two_viewers_screenshot_test {
namespace {

using namespace viewer_window_test;

// Fits inside the 1024x768 screen that both the X child and the headless side are given, so no
// part of the frame is cut off in the capture.
constexpr RECT kFrame{0, 0, 1000, 640};

// Both sides call this before they build the scene, because the line breaks and every glyph pixel
// depend on the faces set here. The loop gives all sixteen styles a base face first; the calls
// after it override single styles, so they must stay below it, and the metrics are updated once
// the last style is set.
void SetSceneStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 10, 0, false, "Times New Roman");
    SetStyle(2, 10, 0, false, "Arial");
    SetStyle(kStyleLink, 10, kBlue, true, "Times New Roman");
    SetStyle(kStyleNote, 10, kDarkGreen, false, "Times New Roman");
    ViewerFontMetrics::Update();
}

// A framed box with a gold disc.
PictureData* Drawing() {
    // The drawing is recorded as a metafile. The window extent matches the width and height given
    // to the picture below, so the coordinates used here run over 160 by 60 units.
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowExtEx(rec, 160, 60, nullptr);
    HPEN ink = CreatePen(PS_SOLID, 2, RGB(0, 80, 160));
    HBRUSH pale = CreateSolidBrush(RGB(220, 235, 250));
    HBRUSH gold = CreateSolidBrush(RGB(230, 180, 40));
    // The recording's own pen and brush are kept so that they can be selected back before the
    // deletes: a GDI object must not be deleted while a device context still has it selected.
    HGDIOBJ keptPen = SelectObject(rec, ink), keptBrush = SelectObject(rec, pale);
    Rectangle(rec, 1, 1, 159, 59);
    SelectObject(rec, gold);
    // The box is 44 by 44 units (104 - 60 and 52 - 8), which makes the ellipse a circle.
    Ellipse(rec, 60, 8, 104, 52);
    SelectObject(rec, keptPen);
    SelectObject(rec, keptBrush);
    DeleteObject(ink);
    DeleteObject(pale);
    DeleteObject(gold);
    HMETAFILE mf = CloseMetaFile(rec);
    auto* picture = new PictureData();
    picture->SetMetafile(mf);
    picture->width = 160;
    picture->height = 60;
    // This function keeps ownership of the metafile handle and deletes it itself. The picture goes
    // back with a reference that the caller has to release.
    DeleteMetaFile(mf);
    return picture;
}

// Appends a paragraph to the field and returns it so that the caller can add markers. The index is
// taken from Count() before the insertion, so it equals the place the new object gets; the text is
// written only after the paragraph is in the field.
ScrObjText* AddParagraph(SDocTextField& field, const std::string& bytes, uint16_t style = kAlignJustified) {
    auto* p = new ScrObjText(&field, int32_t(field.Count()));
    field.InsertObject(static_cast<DocObjText*>(p), -1);
    p->SetStyle(style);
    StringsUser& c = p->Text();
    c.Write(bytes.data(), uint32_t(bytes.size()));
    return p;
}

// The scene that the X child and the parent both build, so that any differing pixel comes from the
// drawing backend and not from the setup. The constructor fills the fields, places the viewers,
// types, selects and opens the popup in that order; callers then pump messages and call Settle
// before they read pixels.
class TwoViewersScene {
public:
    TwoViewersScene() {
        RegisterScreenFieldTypes();
        EditUndo::Init();
        frame.Create(kFrame, nullptr);
        shell.frame = &frame;
        // The services point at a member of this scene, so the destructor has to set them back to
        // null.
        SetShellServices(&shell);
        editPane.edit = 1;
        // The panes are given as x, y, width and height: the right one starts at 450, ten pixels
        // after the left one ends, and reaches 450 + 440 = 890, inside the frame's 1000.
        editPane.Create(RECT{0, 0, 440, 560}, nullptr);
        readPane.Create(RECT{450, 0, 440, 560}, nullptr);

        // "The draft" and the paragraph the selection ends in.
        AddParagraph(editText, "\xcf\xf0\xee\xe5\xea\xf2: .");
        AddParagraph(editText,
                     "\xc2\xf2\xee\xf0\xee\xe9 \xe0\xe1\xe7\xe0\xf6 \xf2\xe5\xea\xf1\xf2\xe0 \xe4\xeb\xff "
                     "\xe2\xfb\xe4\xe5\xeb\xe5\xed\xe8\xff.");
        auto* picture = new ScrObjPict(&editText);
        PictureData* drawn = Drawing();
        picture->SetPicture(drawn);
        // Drops the reference that Drawing() returned, now that the picture object has been given
        // the drawing.
        drawn->Release();
        editText.InsertObject(picture, -1);
        AddParagraph(editText, "\xd2\xf0\xe5\xf2\xe8\xe9 \xe0\xe1\xe7\xe0\xf6.");
        // "See the note" with a note run.
        ScrObjText* noted = AddParagraph(readText, std::string("\xd1\xec. ") + '\x04' +
                                                       "\xef\xf0\xe8\xec\xe5\xf7\xe0\xed\xe8\xe5" + '\x05' +
                                                       " \xea \xf1\xf2\xe0\xf2\xfc\xe5.");
        // The \x04 and \x05 bytes bracket the note's words in the text, while the kind of the run
        // is kept in the marker list. The text has one run, so one marker goes in at index 0.
        auto& markers = noted->Markers();
        markers.InsertAt(0, 1);
        markers[0] = DocMarker{uint16_t(kRunMarker | kMarkNote), 7};
        AddParagraph(readText, "\xd2\xe5\xea\xf1\xf2 \xf1\xf2\xe0\xf2\xfc\xe8 \xef\xee\xf1\xeb\xe5 "
                               "\xef\xf0\xe8\xec\xe5\xf7\xe0\xed\xe8\xff.");

        editView = Place(editPane, editText);
        readView = Place(readPane, readText);
        SetActiveWindow(frame.handle);
        // Focus goes to the edit view before any typing, and the test later checks that opening
        // the popup did not give the focus to the popup.
        SetFocus(editView->handle);

        // Russian typed after "The draft: ".
        editView->SetCurrent(0);
        // Caret positions count from 1. The first paragraph holds nine bytes, the last of them a
        // full stop, so position 9 lies after the first eight bytes and the typed text lands
        // before the full stop.
        editView->ObjectAt(0)->SetCaret(9, 0);
        // The bytes are read as unsigned char because these letters lie above 0x7F: a signed 0xEF
        // would widen to 0xFFFFFFEF instead of 0xEF. OnChar takes the key by pointer, hence the
        // local variable.
        for (unsigned char ch : std::string("\xef\xee\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed\xe8\xe5 \xee "
                                            "\xf1\xf0\xee\xea\xe0\xf5")) {
            unsigned key = ch;
            editView->OnChar(&key);
        }
        // From the typed word into the second paragraph.
        ViewerSelection old;
        // The new selection is written straight into the view's own member, so the former one is
        // copied first and handed to SetSelection, which could not learn it otherwise.
        old.Assign(editView->selection);
        editView->selection.Clear();
        editView->selection.SetPoint(0, 9, ViewerSelection::kModeExact, 0);
        editView->selection.SetActiveEnd(1, 14, nullptr);
        editView->selection.extending = 0;
        editView->SetSelection(old);
        // The picture is current: its frame and handles show.
        editView->SetCurrent(2);
        // Object 2 is the picture, since two paragraphs were added before it. This comes after the
        // typing and the selecting, which work on the paragraphs, and it must leave the selection
        // in place: the test checks for both.
        editView->ObjectAt(2)->SetCaret(1, 0);

        // The note link current and its popup open.
        readView->SetCurrent(0);
        readView->ObjectAt(0)->SetCurrentLink(1);
        RECT link{};
        readView->ObjectAt(0)->CurrentLinkRect(&link);
        // The link's rectangle is in the viewer's client coordinates. Its two corners are mapped
        // to the screen (a null target window) because the popup is a window of its own and is
        // placed against a screen rectangle.
        POINT corners[2] = {{link.left, link.top}, {link.right, link.bottom}};
        MapWindowPoints(readView->handle, nullptr, corners, 2);
        popup = PopupWnd::ShowText(*readView, RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y},
                                   "\xcf\xf0\xe8\xec\xe5\xf7\xe0\xed\xe8\xe5: \xf1\xf2\xe0\xf2\xfc\xff "
                                   "\xe2\xf1\xf2\xf3\xef\xe0\xe5\xf2 \xe2 \xf1\xe8\xeb\xf3 \xf1\xee \xe4\xed\xff "
                                   "\xee\xf4\xe8\xf6\xe8\xe0\xeb\xfc\xed\xee\xe3\xee "
                                   "\xee\xef\xf3\xe1\xeb\xe8\xea\xee\xe2\xe0\xed\xe8\xff \xe8 "
                                   "\xef\xf0\xe8\xec\xe5\xed\xff\xe5\xf2\xf1\xff \xea "
                                   "\xee\xf2\xed\xee\xf8\xe5\xed\xe8\xff\xec, "
                                   "\xe2\xee\xe7\xed\xe8\xea\xf8\xe8\xec \xef\xee\xf1\xeb\xe5 "
                                   "\xfd\xf2\xee\xe3\xee \xe4\xed\xff.");
    }
    // Teardown runs from the inside out: the popup opened on the read view, then the viewers, then
    // the panes that hold them, then the frame. The shell services are cleared last, after the
    // windows are gone.
    ~TwoViewersScene() {
        delete popup;
        editView.reset();
        readView.reset();
        editPane.DestroyWindow();
        readPane.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    // Runs several idle passes, so that work which one pass leaves for the next is done before
    // pixels are read. Callers pump messages again afterwards to get the resulting paints done.
    void Settle() {
        for (int i = 0; i < 4; i++) RunIdleHandlers();
    }

    Frame frame;
    FrameShell shell;
    DocPane editPane{frame}, readPane{frame};
    SDocTextField editText{5}, readText{5};
    std::unique_ptr<Viewer> editView, readView;
    PopupWnd* popup = nullptr;

private:
    // Creates a viewer that fills the pane's client area and makes it both the pane's view and its
    // undo target. The pane gets plain pointers; the scene keeps ownership through the returned
    // unique_ptr.
    static std::unique_ptr<Viewer> Place(DocPane& pane, SDocTextField& field) {
        auto view = std::make_unique<Viewer>(&pane, nullptr, &field, nullptr);
        pane.view = view.get();
        pane.undoView = view.get();
        RECT c;
        GetClientRect(pane.handle, &c);
        view->MoveChild(c);
        ShowWindow(view->handle, SW_SHOW);
        return view;
    }
};

// The DISABLED_ prefix keeps this out of ordinary runs, and without the output folder in the
// environment it skips even when disabled tests are asked for.
TEST(ViewerTwoViewsX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by TwoViewersScreenshotTest";
    // A failed ASSERT inside a helper returns only from the helper, so the wrapper is needed to
    // stop this test as well.
    ASSERT_NO_FATAL_FAILURE(viewer_test::StartX11Child());
    SetSceneStyles();
    {
        TwoViewersScene scene;
        PumpFor(300);
        scene.Settle();
        // The second pump lets paints caused by the idle handlers reach the X server before the
        // screen is dumped.
        PumpFor(400);
        // Three rectangles are written in the order the parent reads them: the frame's client
        // area, the popup's client area and the popup's whole window.
        std::ofstream rect(fs::path(out) / "rect.txt");
        WriteClientRect(rect, scene.frame.handle);
        WriteClientRect(rect, scene.popup->handle);
        RECT w{};
        GetWindowRect(scene.popup->handle, &w);
        rect << w.left << " " << w.top << " " << w.right << " " << w.bottom << "\n";
        rect.close();
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    }
    UnbindLanguage();
}

class TwoViewersScreenshotTest : public ViewerTest {};

TEST_F(TwoViewersScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("viewer_two_views_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ViewerTwoViewsX11Child.DISABLED_Run", &log, "1024x768x24"), 0) << log;
    RECT rects[3];
    ASSERT_TRUE(ReadRects(dir / "rect.txt", rects, 3)) << log;
    // The first two rectangles hold a screen origin in left and top but a width and height in
    // right and bottom. The third holds real screen corners, so it is the one used for the test of
    // overlap.
    const RECT frameRect = rects[0], popupRect = rects[1], popupWindow = rects[2];
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    auto x11 = [&](int x, int y) { return screen[size_t(y) * size_t(width) + size_t(x)]; };
    EXPECT_TRUE(KeepScreenshot(screen, width, frameRect.left, frameRect.top, frameRect.right, frameRect.bottom,
                               "two-viewers-x11.png"));

    // The headless screen gets the size of the X screen before the scene is built, as the popup is
    // placed in screen coordinates and its position is compared below.
    headless::SetScreenSize(1024, 768);
    SetSceneStyles();
    TwoViewersScene scene;
    headless::Pump();
    scene.Settle();
    headless::Pump();
    UpdateWindow(scene.frame.handle);
    UpdateWindow(scene.popup->handle);
    RECT client;
    GetClientRect(scene.frame.handle, &client);
    // The pixel loops take their bounds from the child's rectangles and use them to read the
    // window here, so a different size has to stop the test first.
    ASSERT_EQ(client.right, frameRect.right);
    ASSERT_EQ(client.bottom, frameRect.bottom);
    POINT frameOrigin{0, 0};
    ClientToScreen(scene.frame.handle, &frameOrigin);
    // The caret in frame coordinates.
    RECT caret{};
    const headless::CaretState state = headless::Caret();
    // Without a caret the rectangle stays empty, and the half-open test in inside() then matches
    // no pixel, so nothing is left out. With one, its two corners are mapped from the owner's
    // client area to the frame's.
    if (state.owner) {
        caret = state.rect;
        MapWindowPoints(state.owner, scene.frame.handle, reinterpret_cast<POINT*>(&caret), 2);
    }
    RECT popupHere{};
    GetWindowRect(scene.popup->handle, &popupHere);
    EXPECT_EQ(popupHere.left, popupWindow.left);
    EXPECT_EQ(popupHere.top, popupWindow.top);
    auto inside = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };

    int differ = 0;
    for (int y = 0; y < frameRect.bottom; ++y)
        for (int x = 0; x < frameRect.right; ++x) {
            if (inside(caret, x, y)) continue;
            // The popup lies over the frame on the X screen.
            if (inside(popupWindow, frameRect.left + x, frameRect.top + y)) continue;
            const uint32_t here = headless::PixelAt(scene.frame.handle, x, y) & 0xFFFFFF;
            // Every differing pixel is counted, but only the first five are reported, so that a
            // shifted layout does not flood the log.
            if (here != x11(frameRect.left + x, frameRect.top + y) && differ++ < 5)
                ADD_FAILURE() << "frame differs at " << x << "," << y;
        }
    EXPECT_EQ(differ, 0);
    differ = 0;
    int infoBack = 0;
    const uint32_t info = GetSysColor(COLOR_INFOBK);
    // A COLORREF holds blue in the high byte and the capture holds red there, so the two are
    // swapped: 0xE1FFFF becomes 0xFFFFE1.
    const uint32_t infoRgb = ((info & 0xFF) << 16) | (info & 0xFF00) | ((info >> 16) & 0xFF);
    for (int y = 0; y < popupRect.bottom; ++y)
        for (int x = 0; x < popupRect.right; ++x) {
            const uint32_t there = x11(popupRect.left + x, popupRect.top + y);
            infoBack += there == infoRgb;
            if ((headless::PixelAt(scene.popup->handle, x, y) & 0xFFFFFF) != there && differ++ < 5)
                ADD_FAILURE() << "popup differs at " << x << "," << y;
        }
    EXPECT_EQ(differ, 0);
    // Guards against two equally blank popups passing the comparison: more than half of the client
    // area must have the info colour.
    EXPECT_GT(infoBack, popupRect.right * popupRect.bottom / 2) << "the note on the info colour";

    // Typed, selected and current as set up.
    const std::vector<uint8_t> typed = dynamic_cast<ScrObjText*>(scene.editView->ObjectAt(0))->Bytes();
    // The first eight bytes are the paragraph's own and the ninth is the first typed one, which
    // proves that the typing went in before the full stop.
    EXPECT_EQ(std::string(typed.begin(), typed.end()).substr(0, 9), "\xcf\xf0\xee\xe5\xea\xf2: \xef");
    EXPECT_FALSE(scene.editView->SelectionIsEmpty());
    EXPECT_EQ(scene.editView->current, 2);
    EXPECT_NE(GetFocus(), scene.popup->handle);
    // Reached only when no ASSERT has failed, so after such a failure the child's files stay in
    // the folder for inspection.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace two_viewers_screenshot_test
