// The note popup: its place next to the link (below, above near the screen
// bottom, shifted left near the right edge), its height limit and
// scrolling, and the whole road from a click on a note link through a note
// document of a real volume to the popup that the next key closes.
#include "DataBaseFixture.h"
#include "PopupWnd.h"
#include "ViewerWindowFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocTextField.h"
#include "gui/MessageLoop.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/sysmetrics.h"
#include "testsupport/TestFolder.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

// Tests the popup from two sides. The first test calls PopupWnd::ShowText with made-up link
// rectangles and checks position, size and scrolling against the popup's own measurements. The
// second goes through the viewer: NoteDocument stores a note in a fresh volume and makes it the
// application's database, a link marker carries the note's number, and simulated clicks and keys
// open and close the popup. The database therefore has to be in place before the link is clicked,
// and TearDown takes everything apart in the opposite direction.
constexpr uint16_t kNoteArea = 10;
constexpr uint16_t kNoteField = 5;

class PopupWndTest : public ViewerWindowTest {
protected:
    // An open popup is closed while its viewer still exists; view is null if a test ended before
    // opening one. The application's database pointer is cleared before the database it points to
    // is destroyed.
    void TearDown() override {
        if (view) CloseNotePopup(*view);
        SetAppDataBase(nullptr);
        database.reset();
        ViewerWindowTest::TearDown();
    }
    RECT WindowRect(PopupWnd* p) {
        RECT r{};
        GetWindowRect(p->handle, &r);
        return r;
    }
    // A volume whose document holds text in its first paragraph of field 5.
    uint32_t NoteDocument(const std::string& text) {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kNoteField, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kNoteArea, fields);
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        Doc note(database.get());
        note.SetArea(kNoteArea);
        // The field belongs to this function until AddField, where release() hands it to the
        // document.
        auto field = std::make_unique<DocTextField>(kNoteField);
        auto* paragraph = new DocObjText(field.get(), 0);
        field->InsertObject(paragraph, -1);
        paragraph->GetText(0)->Write(text.data(), uint32_t(text.size()));
        note.AddField(field.release());
        note.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        note.Store(nullptr);
        note.EndSave();
        return note.Number();
    }

    // Declared before the database, so it is destroyed after it and the volume file's folder
    // outlives its user.
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
};

TEST_F(PopupWndTest, ThePopupSitsByTheLinkWithinTheScreenAndScrollsATallNote) {
    Paragraph("text");
    TestViewer& v = Open(400, 200);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* what;
        RECT anchor;
        int lines;
    };
    // Anchors are in screen coordinates. In the second case the popup would start at screenHeight
    // - 8, too low for two lines; in the third at screenWidth - 12, too far right for the text.
    const Case cases[] = {
        {"below the link", {100, 100, 140, 116}, 1},
        {"near the screen bottom: above the link", {100, screenHeight - 28, 140, screenHeight - 12}, 2},
        {"near the right edge: ends at the screen edge", {screenWidth - 20, 100, screenWidth - 4, 116}, 1},
        {"taller than the screen", {100, 100, 140, 116}, 200},
    };
    for (const Case& c : cases) {
        std::string text = "A short note";
        for (int i = 1; i < c.lines; i++) text += "\r\nline " + std::to_string(i);
        PopupWnd* p = PopupWnd::ShowText(v, c.anchor, text);
        ASSERT_NE(p, nullptr) << c.what;
        const RECT r = WindowRect(p);
        EXPECT_TRUE(IsWindowVisible(p->handle)) << c.what;
        EXPECT_EQ(r.bottom - r.top, p->visibleHeight + 2) << c.what;
        // The visible part leaves at least 40 pixels of the screen's height free: on a screen 600
        // high a long note shows 560 and scrolls the rest.
        EXPECT_EQ(p->visibleHeight, std::min(p->fullHeight, screenHeight - 40)) << c.what;
        // Below the link needs a gap of 4 plus the visible height. Otherwise the popup goes above,
        // and its bottom, being top + visibleHeight + 2, ends 6 pixels over the link. The tall
        // note fits neither way and is held at 0, where it may cover the link, so that check is
        // left out.
        if (c.anchor.bottom + 4 + p->visibleHeight <= screenHeight) {
            EXPECT_EQ(r.top, c.anchor.bottom + 4) << c.what;
        } else {
            EXPECT_EQ(r.top, std::max<LONG>(0, c.anchor.top - p->visibleHeight - 8)) << c.what;
            if (r.top > 0) {
                EXPECT_LT(r.bottom, c.anchor.top) << c.what;
            }
        }
        // The window normally starts 8 right of the link's left side. The sum is the same as left
        // + 8 + window width, so this asks whether its right side would pass the screen edge.
        if (c.anchor.left + 14 + (r.right - r.left - 6) > screenWidth)
            EXPECT_EQ(r.right, screenWidth) << c.what;
        else
            EXPECT_EQ(r.left, c.anchor.left + 8) << c.what;
        if (c.lines > 100) {
            EXPECT_EQ(p->visibleHeight, screenHeight - 40);
            unsigned key = VK_DOWN;
            p->OnKeyDown(&key);
            EXPECT_EQ(p->offset, p->lineHeight);
            // A page is the visible height less one line, so one line stays in sight. With lines
            // of 16 and 560 visible, the offset goes from 16 by 544 to 560; PgUp from the end
            // takes the same step back.
            key = VK_NEXT;
            p->OnKeyDown(&key);
            EXPECT_EQ(p->offset, p->visibleHeight);
            for (int i = 0; i < 20; i++) p->OnKeyDown(&key);
            EXPECT_EQ(p->offset, p->fullHeight - p->visibleHeight) << "no further than the end";
            key = VK_PRIOR;
            p->OnKeyDown(&key);
            EXPECT_EQ(p->offset, p->fullHeight - 2 * p->visibleHeight + p->lineHeight);
        }
        // Close does not free a popup made by ShowText; here the caller deletes it.
        p->Close();
        delete p;
    }
    EXPECT_EQ(PopupWnd::ShowText(v, RECT{0, 0, 1, 1}, ""), nullptr) << "an empty note shows nothing";
}

TEST_F(PopupWndTest, AClickOnANoteLinkShowsTheNoteAndTheNextLetterKeyClosesItUndelivered) {
    const std::string russian = "\xcf\xf0\xe8\xec\xe5\xf7\xe0\xed\xe8\xe5 \xea \xf1\xf2\xe0\xf2\xfc\xe5";
    const uint32_t number = NoteDocument(russian);
    // Bytes 4 and 5 enclose the link's text, and the marker inserted below gives that link its
    // kind and the number of the note document.
    ScrObjText* p = Paragraph(std::string("see ") + '\x04' + "note" + '\x05');
    auto& markers = p->Markers();
    markers.InsertAt(0, 1);
    markers[0] = DocMarker{uint16_t(kRunMarker | kMarkNote), number};
    TestViewer& v = Open(400, 200);
    ::SetFocus(v.handle);
    headless::Pump();
    // The first click makes the note current, the second opens it.
    const POINT at = headless::ScreenPoint(v.handle, Viewer::kLeftMargin + 5 * kCell + 4, 5);
    for (int i = 0; i < 2; i++) {
        headless::Click(headless::Button::Left, at.x, at.y);
        headless::Pump();
    }
    PopupWnd* popup = OpenNotePopup(v);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->text.substr(0, russian.size()), russian);
    EXPECT_TRUE(IsWindowVisible(popup->handle));
    EXPECT_EQ(GetFocus(), v.handle) << "it never takes the focus";
    RECT link{};
    ASSERT_TRUE(v.ObjectAt(0)->CurrentLinkRect(&link));
    // CurrentLinkRect answers in the viewer's client coordinates, while the popup's rectangle is
    // in screen coordinates, so the corner is converted before comparing.
    POINT linkBottom{link.left, link.bottom};
    ClientToScreen(v.handle, &linkBottom);
    EXPECT_EQ(WindowRect(popup).top, linkBottom.y + 4) << "below the link";
    headless::Pump();
    const DWORD pixel = headless::PixelAt(popup->handle, 1, 1);
    // PixelAt has red in the high byte and a COLORREF has it in the low one, so the channels are
    // reordered first.
    EXPECT_EQ(RGB((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255), GetSysColor(COLOR_INFOBK));

    // Forget the clicks' messages, so that the checks below see only what the key caused. Once the
    // loop has run, popup points to a deleted window and must not be used.
    headless::ClearReceived();
    headless::PressKey('A');
    // The program's own loop, which lets hooked windows see messages first.
    for (int i = 0; i < 5; i++) PumpMessage(0, nullptr);
    EXPECT_EQ(OpenNotePopup(v), nullptr) << "closed and deleted by the view";
    EXPECT_TRUE(headless::ReceivedIds(v.handle, WM_KEYDOWN, WM_KEYDOWN).empty()) << "the key is not delivered";
    EXPECT_TRUE(headless::ReceivedIds(v.handle, WM_CHAR, WM_CHAR).empty()) << "nor its character";

    // A click anywhere closes it too, and the click still arrives.
    ShowNotePopup(v, link, number);
    ASSERT_NE(OpenNotePopup(v), nullptr);
    headless::ClearReceived();
    // A point in the viewer well away from the link, so this click cannot open the note again.
    const POINT elsewhere = headless::ScreenPoint(v.handle, 200, 100);
    headless::Click(headless::Button::Left, elsewhere.x, elsewhere.y);
    for (int i = 0; i < 5; i++) PumpMessage(0, nullptr);
    EXPECT_EQ(OpenNotePopup(v), nullptr);
    EXPECT_FALSE(headless::ReceivedIds(v.handle, WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty());
}

}  // namespace
}  // namespace viewer_window_test
