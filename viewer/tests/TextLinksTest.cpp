// Links of screen text: hit testing, the current link, following links with
// a test owner that records requests, the link text copied into LinkTarget,
// the commands a text answers and removing note runs.
#include <cstring>

#include "ViewerFixture.h"
#include "core/ByteOrder.h"
#include "core/VirtualText.h"
#include "gui/Window.h"

namespace viewer_test {
namespace {

class TextLinksTest : public ViewerTest {
protected:
    // A press and a release at two points of the text (first line, middle).
    static void Click(ScreenText& t, int x, int upX = -1) {
        t.Mouse(WM_LBUTTONDOWN, x, 5);
        t.Mouse(WM_LBUTTONUP, upX < 0 ? x : upX, 5);
    }
};

bool VisitedSeven(uint32_t document, uint16_t) { return document == 7; }

TEST_F(TextLinksTest, PositionAreaAndCursorOverATableOfPoints) {
    SetVisitedDocHook(VisitedSeven);
    // ab |cd| |ef| |gh| ij kl   (c at 24, e at 48, g at 72, i at 96)
    Para p(field);
    p.Text("ab ").Link(3, "cd").Text(" ").Link(7, "ef").Text(" ").Note(44, "gh").Text(" ").Hit("ij").Text(" kl");
    DocTextField f2(5);
    Para unformatted(f2, kUnformattedParagraph);
    unformatted.Text("xy");
    DocTextField f3(5);
    Para withBox(f3);
    withBox.Text("z").Object(new InlineBox(2 * kCell, kLine));
    const HCURSOR none = nullptr, link = LinkCursor(), cross = LoadCursorA(nullptr, IDC_CROSS);
    struct Case {
        const char* what;
        Para* para;
        int x, y;
        int position, area;
        HCURSOR cursor;
    };
    const Case cases[] = {
        {"text", &p, 2, 5, 1, kStyleNormal, none},
        {"text, right half", &p, 6, 5, 2, kStyleNormal, none},
        {"link", &p, 26, 5, 5, kStyleLink, link},
        {"visited link", &p, 50, 5, 10, kStyleVisitedLink, link},
        {"note", &p, 74, 5, 15, kStyleNote, link},
        {"context hit", &p, 98, 5, 19, kStyleContextHit, none},
        {"past the line end", &p, 300, 5, 24, kStyleNormal, none},
        {"below the text", &p, 10, 100, 24, kStyleNormal, none},
        {"unformatted line", &unformatted, 3, 5, 1, kStyleUnformatted, none},
        {"inline object", &withBox, 12, 5, 2, kStyleNormal, cross},
    };
    for (const Case& c : cases) {
        ScreenText& t = *c.para->text;
        EXPECT_EQ(t.PositionAt(c.x, c.y, 0, 0), c.position) << c.what;
        EXPECT_EQ(t.AreaKindAt(c.x, c.y), c.area) << c.what;
        EXPECT_EQ(t.CursorAt(c.x, c.y), c.cursor) << c.what;
    }
    // In edit mode the I-beam, but an object keeps its own.
    p.owner->edit = 1;
    EXPECT_EQ(p.text->CursorAt(26, 5), LoadCursorA(nullptr, IDC_IBEAM));
}

TEST_F(TextLinksTest, ClickOnALinkPostsTheCommand) {
    Para p(field);
    p.Text("see ").Link(123, "the law").Text(" here");
    Click(*p.text, 5 * kCell);
    ASSERT_EQ(p.owner->requests.size(), 1u);
    EXPECT_EQ(p.owner->requests[0].first, kCmdOpenLink);
    EXPECT_EQ(p.owner->requests[0].second, reinterpret_cast<intptr_t>(&TheLinkTarget()));
    const LinkTarget& t = TheLinkTarget();
    EXPECT_EQ(t.document, 123u);
    EXPECT_STREQ(t.text, "the law");
    EXPECT_EQ(t.busy, 1u);
    EXPECT_EQ(p.text->CurrentLink(), 1);
    // While the document window has not handled it, a second does nothing.
    Click(*p.text, 5 * kCell);
    EXPECT_EQ(p.owner->requests.size(), 1u);
    EXPECT_EQ(p.text->Command(kCmdOpenLink), 1);
    EXPECT_EQ(p.owner->requests.size(), 1u);

    // Shift+click: a new window.
    TheLinkTarget().busy = 0;
    Window window(nullptr, nullptr, WS_POPUP | WS_VISIBLE);
    window.Create(RECT{0, 0, 200, 100}, nullptr);
    window.SetFocus();
    headless::KeyDown(VK_SHIFT);
    headless::Pump();
    Click(*p.text, 5 * kCell);
    headless::KeyUp(VK_SHIFT);
    headless::Pump();
    ASSERT_EQ(p.owner->requests.size(), 2u);
    EXPECT_EQ(p.owner->requests[1].first, kCmdOpenLinkNewWindow);
    window.DestroyWindow();
}

TEST_F(TextLinksTest, PressOnALinkAndReleaseElsewhereOnlyMakesItCurrent) {
    Para p(field);
    p.Text("see ").Link(123, "law").Text(" here");
    Click(*p.text, 5 * kCell, 10 * kCell);
    EXPECT_TRUE(p.owner->requests.empty());
    EXPECT_EQ(p.text->CurrentLink(), 1);
    int state = 0;
    EXPECT_EQ(p.text->CommandState(kCmdOpenLink, &state), 1);
    EXPECT_EQ(state, 1);
    // A press beside every link leaves the current link alone.
    EXPECT_EQ(p.text->Mouse(WM_LBUTTONDOWN, 1, 5), 0);
    EXPECT_EQ(p.text->CurrentLink(), 1);
    // A double click beside the links selects the word.
    EXPECT_EQ(p.text->Mouse(WM_LBUTTONDBLCLK, 4, 5), 1);
    EXPECT_EQ(p.owner->started, std::make_pair(1, 4));
    EXPECT_TRUE(p.owner->requests.empty());
}

TEST_F(TextLinksTest, LinkTextCopiedIntoTheTarget) {
    const std::string thirtyEight(38, 'x');
    struct Case {
        const char* what;
        std::string text;
        int cells;  // room of the owner, for a wrapped link
        std::string copied;
    };
    const Case cases[] = {
        {"38 bytes whole", thirtyEight, 80, thirtyEight},
        {"39 bytes cut at the last blank", "aaaa bbbb " + std::string(29, 'c'), 80, "aaaa bbbb"},
        {"longer, cut at the last blank in 39", std::string(20, 'a') + " " + std::string(30, 'b'), 80,
         std::string(20, 'a')},
        {"no blank: 39 bytes kept", std::string(45, 'z'), 80, std::string(39, 'z')},
        {"wrapped: the soft line end reads as a blank", "first second", 7, "first second"},
        {"a TAB is a blank", "one\ttwo", 80, "one two"},
    };
    for (const Case& c : cases) {
        DocTextField f(5);
        Para p(f);
        p.Link(9, c.text);
        p.owner->width = 24 + c.cells * kCell;
        p.text->LineCount();
        TheLinkTarget().busy = 0;
        p.text->SetCurrentLink(1);
        p.text->Command(kCmdOpenLink);
        EXPECT_STREQ(TheLinkTarget().text, c.copied.c_str()) << c.what;
        EXPECT_EQ(TheLinkTarget().document, 9u) << c.what;
    }
}

TEST_F(TextLinksTest, PlaceLinksAndNotes) {
    Para p(field);
    ContextMark mark{};
    mark.document = 77;
    mark.anchor.hashes[0] = 0x11223344;
    mark.offset = 0x55667788;
    mark.length = 0x99AA;
    p.paragraph->ContextMarks().InsertAt(0, 1);
    p.paragraph->ContextMarks()[0] = mark;
    p.Run(kRunMarker | kMarkContext, 0, "place").Text(" ").Note(31, "note").Text(" ");
    p.Run(kRunMarker | kMarkContext, 5, "lost");
    // A place link: the whole entry goes into the target.
    p.text->SetCurrentLink(1);
    p.text->FollowLink();
    ASSERT_EQ(p.owner->requests.size(), 1u);
    const LinkTarget& t = TheLinkTarget();
    EXPECT_EQ(t.document, 77u);
    uint32_t first = 0;
    std::memcpy(&first, t.place, 4);
    EXPECT_EQ(first, 0x11223344u);
    EXPECT_EQ(t.entryTail[0] | t.entryTail[1] << 8, 0x99AA);
    // A note asks the owner for request 0 with the note's number.
    TheLinkTarget().busy = 0;
    p.text->SetCurrentLink(2);
    p.text->FollowLink();
    ASSERT_EQ(p.owner->requests.size(), 2u);
    EXPECT_EQ(p.owner->requests[1], (std::pair<int, intptr_t>{0, 31}));
    // A place link whose entry is missing sends nothing and leaves the
    // target free for later links.
    p.text->SetCurrentLink(3);
    p.text->FollowLink();
    EXPECT_EQ(p.owner->requests.size(), 2u);
    EXPECT_EQ(TheLinkTarget().busy, 0u);
}

TEST_F(TextLinksTest, EditModeClickOnlyPlacesTheCaret) {
    Para p(field);
    p.Text("see ").Link(123, "law");
    p.owner->edit = 1;
    EXPECT_EQ(p.text->Mouse(WM_LBUTTONDOWN, 5 * kCell, 5), 1);
    p.text->Mouse(WM_LBUTTONUP, 5 * kCell, 5);
    EXPECT_TRUE(p.owner->requests.empty());
    EXPECT_EQ(p.text->CurrentLink(), 0);
}

TEST_F(TextLinksTest, StepsAndBands) {
    Para p(field);
    p.Text("a ").Link(1, "bb").Text(" ").Font(FontRecord{1, 0, 0, 0}, "cc").Text(" ").Link(2, "dd dd");
    p.owner->width = 24 + 7 * kCell;
    EXPECT_EQ(p.text->LinkCount(), 2);
    EXPECT_EQ(p.text->NextLink(1), 1);
    p.text->SetCurrentLink(1);
    EXPECT_EQ(p.text->NextLink(1), 3);  // the font run is no link
    EXPECT_EQ(p.text->NextLink(0), 0);
    // "a bb cc" / "dd dd": the second link lies on line 1.
    EXPECT_EQ(p.text->LinkInBand(0, 0, 2 * kLine, 1), 3);
    EXPECT_EQ(p.text->LinkInBand(0, 0, kLine, 1), 1);
    int y = 100, bottom = 0, link = 3;
    p.text->LinkExtent(0, &y, &bottom, &link, nullptr);
    EXPECT_EQ(y, 100 + kLine);
    EXPECT_EQ(bottom, 100 + 2 * kLine);
    int start = -1, end = 0;
    p.text->LinkExtent(0, &y, &bottom, &start, &end);
    EXPECT_EQ(start, 4);  // just after the opening byte
    EXPECT_EQ(end, 6);    // at the closing byte
    // Down steps to the next link while its band is in view; Enter follows.
    p.text->Activate();
    int key = VK_DOWN;
    p.text->KeyDown(&key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(p.text->CurrentLink(), 3);
    key = VK_DOWN;
    p.text->KeyDown(&key);
    EXPECT_EQ(key, VK_DOWN);  // left to the viewer
    key = VK_RETURN;
    p.text->KeyDown(&key);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(p.owner->requests.size(), 1u);
    EXPECT_EQ(TheLinkTarget().document, 2u);
    // The view state keeps the current link.
    VirtualText state;
    EXPECT_EQ(p.text->HasState(), 1);
    p.text->SaveState(state);
    p.text->SetCurrentLink(0);
    state.Seek(0);
    p.text->LoadState(state);
    EXPECT_EQ(p.text->CurrentLink(), 3);
}

TEST_F(TextLinksTest, RemoveLinksToTakesNoteRunsOfTheKey) {
    Para p(field);
    p.Text("a").Note(5, "x").Text("b").Link(5, "y").Note(6, "z").Note(5, "w");
    p.text->SetCurrentLink(4);  // the last note
    EXPECT_TRUE(p.text->RemoveLinksTo(5));
    EXPECT_EQ(p.Bytes(), std::string("axb\0y\1\4z\5w", 10));
    EXPECT_EQ(p.paragraph->Markers().Count(), 2u);
    EXPECT_EQ(p.text->CurrentLink(), 0);
    EXPECT_FALSE(p.text->RemoveLinksTo(5));
}

TEST_F(TextLinksTest, CommandsOfTheText) {
    Para p(field);
    auto* box = new InlineBox(2 * kCell, kLine);
    p.Text("a").Object(box, 0).Text("b");
    int state = 0;
    // The field picker is not there yet: "Insert field" stays disabled.
    p.owner->edit = 1;
    EXPECT_EQ(p.text->CommandState(kCmdInsertField, &state), 1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(p.text->Command(kCmdInsertField), 0);
    // Drag vertical needs a current inline object.
    EXPECT_EQ(p.text->Command(kCmdDragVertical), 0);
    p.text->SetCurrent(0);
    state = 0;
    EXPECT_EQ(p.text->CommandState(kCmdDragVertical, &state), 1);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(p.text->Command(kCmdDragVertical), 1);
    EXPECT_EQ(p.text->DragState(), 1);
    // Press on the object, move 5 down, release: Escape ends the drag and
    // the object's offset grows by 5.
    p.text->Mouse(WM_LBUTTONDOWN, kCell + 2, 5);
    EXPECT_EQ(p.text->DragState(), 2);
    p.text->Mouse(WM_MOUSEMOVE, kCell + 2, 10);
    int key = VK_ESCAPE;
    p.text->KeyDown(&key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(p.text->DragState(), 0);
    EXPECT_EQ(int16_t(p.paragraph->Markers()[0].value & 0xFFFF), 5);
    EXPECT_EQ(p.owner->relayouts, 1);
    // Outside edit mode none of them is answered.
    p.owner->edit = 0;
    state = 0;
    EXPECT_EQ(p.text->CommandState(kCmdDragVertical, &state), 0);
}

}  // namespace
}  // namespace viewer_test
