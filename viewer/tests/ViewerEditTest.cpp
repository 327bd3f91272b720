// Editing through real keys on the headless backend, and the undo log:
// groups written into the parent's stream and replayed through request
// 2701 back to the exact bytes.
#include "ViewerWindowFixture.h"
#include "gui/Edit.h"
#include "gui/MenuCfg.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "core/PictureData.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

// Spells a paragraph's stored bytes so that they can be compared with a literal: 13 reads as a
// blank and 14 as a tab, while line feeds and the 0 that holds an inline picture's place pass
// through unchanged. Because of that 0, a comparison with a picture in it needs a string of
// explicit length.
std::string Plain(ScrObjText* p) {
    std::string out;
    for (uint8_t b : p->Bytes()) out += char(b == 13 ? ' ' : b == 14 ? '\t' : b);
    return out;
}

// Sets up the state the editing tests share: the undo log started, insert mode on and the pane
// editable. Tests drive the view through the key helpers, which pump the queue, so the effects can
// be checked as soon as a helper returns.
class ViewerEditTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        // InsertMode is global and outlives a test, so it is set here and again in TearDown.
        // Otherwise an overwrite test that failed halfway would leave later tests overwriting.
        InsertMode = 1;
        // Tests of read mode set this back to 0 themselves.
        pane.edit = 1;
    }
    void TearDown() override {
        InsertMode = 1;
        ViewerWindowTest::TearDown();
    }
    // Takes one step back and then pumps, so that messages posted on the way are handled before
    // the test looks at the text.
    void Undo() {
        pane.UndoStep();
        headless::Pump();
    }
    // Sends a whole key stroke, down and up. To hold a modifier over it, call headless::KeyDown
    // before and headless::KeyUp after.
    void Key(UINT vk) {
        headless::PressKey(vk);
        headless::Pump();
    }
    void Type(const char* text) {
        headless::TypeText(text);
        headless::Pump();
    }
};

TEST_F(ViewerEditTest, TypedCharactersChainIntoOneUndoStepAndAnArrowKeyBreaksTheChain) {
    ScrObjText* p = Paragraph("Hello world");
    Paragraph("second");
    // Caret positions count from 1: position 1 is before the first character, and a text of n
    // characters ends at n + 1.
    Edit(0, 1);
    Type("abc");
    EXPECT_EQ(Plain(p), "abcHello world");
    const auto stream = pane.StreamBytes();
    // Each typed letter writes its own group. A lone group closes with mark 34, and one that
    // continues the group before it carries 33, so three letters give two. Counting raw bytes
    // works because nothing else in this short stream has the value 33.
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 33), 2) << "the second and third group continue";
    Undo();
    EXPECT_EQ(Plain(p), "Hello world");
    EXPECT_EQ(pane.undoStream.Size(), 0u) << "replaying wrote nothing";

    Type("ab");
    // The caret goes from 3, after "ab", to 4, after the H, so "c" lands between H and e. The move
    // also breaks the chain, which is why the next Undo takes back the "c" alone.
    Key(VK_RIGHT);
    Type("c");
    EXPECT_EQ(Plain(p), "abHcello world");
    Undo();
    EXPECT_EQ(Plain(p), "abHello world");
    Undo();
    Undo();
    EXPECT_EQ(Plain(p), "Hello world");
}

TEST_F(ViewerEditTest, BackspaceOverCharactersAndALineFeedIsUndoneInThreeSteps) {
    ScrObjText* p = Paragraph("ab\ncde");
    Paragraph("next");
    // Position 7 is the end of the six characters, so six Backspaces empty the paragraph.
    Edit(0, 7);
    for (int i = 0; i < 6; i++) Key(VK_BACK);
    EXPECT_EQ(Plain(p), "");
    // Steps come back newest first. The letters "ab" were deleted last and return first, then the
    // line feed as a step of its own, then "cde" as one chain.
    Undo();
    EXPECT_EQ(Plain(p), "ab");
    Undo();
    EXPECT_EQ(Plain(p), "ab\n");
    Undo();
    EXPECT_EQ(Plain(p), "ab\ncde");
}

// Enter in the middle of "abcdef" breaks the line at the caret. Left and justified paragraphs also
// get five blanks at the start of the new line; right, centred and unformatted ones get none.
TEST_F(ViewerEditTest, EnterIndentsLeftAndJustifiedParagraphsAndIsUndoneAtOnce) {
    struct Case {
        uint16_t style;
        const char* after;
    } cases[] = {
        {kAlignLeftText, "abc\n     def"},
        {kAlignJustified, "abc\n     def"},
        {kAlignRightText, "abc\ndef"},
        {kAlignCentreText, "abc\ndef"},
        {kAlignLeftText | kUnformattedParagraph, "abc\ndef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // The view goes before the objects it shows are deleted; Edit opens a new one for the next
        // case.
        view.reset();
        text.DeleteAll();
        ScrObjText* p = Paragraph("abcdef", c.style);
        Paragraph("x");
        Edit(0, 4);
        Key(VK_RETURN);
        EXPECT_EQ(Plain(p), c.after);
        Undo();
        EXPECT_EQ(Plain(p), "abcdef");
        // The line feed and the indent share one group, so a single Undo empties the log.
        EXPECT_EQ(pane.undoStream.Size(), 0u);
    }
}

TEST_F(ViewerEditTest, TheStreamOfOneTypedCharacterHasTheRecordsNewestFirst) {
    Paragraph("xy");
    Paragraph("z");
    Edit(0, 1);
    Type("a");
    // The whole stream is compared, so a change in a record's size, field order or position shows
    // up here. The insertion happened last but stands first, ahead of the caret position noted
    // when the group opened.
    const std::vector<uint8_t> expected = {
        2, 0, 1, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0,  // inserted; caret after it 2; Backspace undoes it
        1, 0, 1, 0, 0, 1, 0, 0, 0,              // the caret at 1 when the group opened
        34, 0, 0, 0,                            // end mark
    };
    EXPECT_EQ(pane.StreamBytes(), expected);
}

TEST_F(ViewerEditTest, ShiftAloneAndReadModeRecordNothing) {
    Paragraph("abc");
    TestViewer& v = Edit(0, 2);
    // A modifier pressed alone still arrives as a key, but must not leave an empty group that
    // would cost the user an Undo with no effect.
    Key(VK_SHIFT);
    EXPECT_EQ(pane.undoStream.Size(), 0u);
    pane.edit = 0;
    Type("q");
    EXPECT_EQ(pane.undoStream.Size(), 0u);
    EXPECT_EQ(Plain(static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)))), "abc");
}

TEST_F(ViewerEditTest, AnEmptyViewInEditModeGetsOneEmptyParagraphToTypeIn) {
    TestViewer& v = Open(400, 200);
    // This test opens the view with Open instead of Edit, so it names the view for undo itself.
    pane.undoView = &v;
    ::SetFocus(v.handle);
    headless::Pump();
    // The document started with no objects, so the one counted here was made for the focused view.
    ASSERT_EQ(v.ObjectCount(), 1);
    Type("ok");
    EXPECT_EQ(Plain(static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)))), "ok");
}

TEST_F(ViewerEditTest, AScriptPaneStartsUnformattedAndHasItsOwnEditMenu) {
    struct Case {
        int kind;
        int menu;
        const char* afterEnter;
    } cases[] = {
        {0, 102, "ab\n     "},  // a new paragraph is formatted and indents
        {1, 110, "ab\n     "},
        {2, 129, "ab\n"},  // a script's is unformatted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        view.reset();
        text.DeleteAll();
        TestViewer& v = Open(400, 200);
        // The kind has to be set before the focus and the pump, because the new paragraph's format
        // follows from it.
        v.viewKind = c.kind;
        pane.undoView = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        ASSERT_EQ(v.ObjectCount(), 1);
        auto* p = static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)));
        EXPECT_EQ((p->Format() & kUnformattedParagraph) != 0, c.kind == 2);
        // While editing, the menu depends on the view's kind; with editing off, the same call
        // below gives one menu for all three kinds.
        EXPECT_EQ(p->ContextMenu(2, 2, 0)->resourceId, c.menu);
        Type("ab");
        Key(VK_RETURN);
        EXPECT_EQ(Plain(p), c.afterEnter);
        // Read mode: the ordinary menu.
        pane.edit = 0;
        EXPECT_EQ(p->ContextMenu(2, 2, 0)->resourceId, 101);
        // Editing goes back on for the next round, whose empty view needs it to receive a
        // paragraph.
        pane.edit = 1;
    }
}

// Position 1 of object 0 has nothing before it to delete or merge with, so the text, the current
// object and the caret stay as they were.
TEST_F(ViewerEditTest, BackspaceAtTheVeryStartMovesToTheFirstObjectWithLinesAndChangesNothing) {
    ScrObjText* p = Paragraph("abc");
    TestViewer& v = Edit(0, 1);
    Key(VK_BACK);
    EXPECT_EQ(Plain(p), "abc");
    EXPECT_EQ(v.current, 0);
    EXPECT_EQ(p->caret, 1);
}

TEST_F(ViewerEditTest, TypingAtTheEndAppendsInTheLastParagraphAndMovesOnInOthers) {
    ScrObjText* first = Paragraph("ab");
    ScrObjText* second = Paragraph("cd");
    // Position 3 is the end of "ab". Another paragraph follows, so the typed letter goes to the
    // start of that one, which becomes current.
    TestViewer& v = Edit(0, 3);
    Type("x");
    EXPECT_EQ(Plain(first), "ab");
    EXPECT_EQ(Plain(second), "xcd");
    EXPECT_EQ(v.current, 1);
    // Position 4 is the end of "xcd" in the last paragraph. There is nowhere further to go, so the
    // letter is appended.
    second->SetCaret(4, 0);
    Type("y");
    EXPECT_EQ(Plain(second), "xcdy");
}

TEST_F(ViewerEditTest, DeleteRemovesTheNextCharacterAndUndoPutsItBackBeforeTheCaret) {
    ScrObjText* p = Paragraph("abc");
    Paragraph("z");
    Edit(0, 2);
    Key(VK_DELETE);
    // Both Deletes work at position 2 and remove "b", then "c". They chain, so one Undo restores
    // both and leaves the caret in front of them.
    Key(VK_DELETE);
    EXPECT_EQ(Plain(p), "a");
    Undo();
    EXPECT_EQ(Plain(p), "abc");
    EXPECT_EQ(p->caret, 2);
}

TEST_F(ViewerEditTest, OverwriteModeReplacesAndTheInsertKeyUpToggles) {
    ScrObjText* p = Paragraph("abc");
    Paragraph("z");
    Edit(0, 1);
    Key(VK_INSERT);
    EXPECT_EQ(InsertMode, 0);
    // The two letters replace "a" and "b" and chain like inserted ones, so one Undo brings back
    // both old characters.
    Type("xy");
    EXPECT_EQ(Plain(p), "xyc");
    Undo();
    EXPECT_EQ(Plain(p), "abc");
    Key(VK_INSERT);
    EXPECT_EQ(InsertMode, 1);
}

TEST_F(ViewerEditTest, RussianTypedOnTheRussianLayoutIsStoredAsWindows1251AndCtrlArrowsStepOverWords) {
    // The blank keeps the caret at position 1 from being the paragraph's end, where typing would
    // move on to the next paragraph. It stays behind the typed words in the expected text.
    ScrObjText* p = Paragraph(" ");
    Paragraph("z");
    Edit(0, 1);
    headless::SetKeyboardLayout(headless::Layout::Russian);
    Type("\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0");  // two Russian words
    headless::SetKeyboardLayout(headless::Layout::Latin);
    EXPECT_EQ(Plain(p), "\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0 ");
    p->SetCaret(1, 0);
    headless::KeyDown(VK_CONTROL);
    Key(VK_RIGHT);
    // The first word takes positions 1 to 6 and the blank 7, so Ctrl+Right stops at 8, the start
    // of the second word. Ctrl+Left goes back to 1.
    EXPECT_EQ(p->caret, 8);
    Key(VK_LEFT);
    EXPECT_EQ(p->caret, 1);
    headless::KeyUp(VK_CONTROL);
    headless::Pump();
}

TEST_F(ViewerEditTest, EscapePostsCancelToTheParentAndControlLettersTypeNothing) {
    ScrObjText* p = Paragraph("abc");
    Edit(0, 1);
    // Drops what the pane received while the view was being opened, so that the search below sees
    // just the messages Escape caused.
    headless::ClearReceived();
    Key(VK_ESCAPE);
    bool cancel = false;
    for (const MSG& m : headless::Received(pane.handle))
        if (m.message == WM_COMMAND && LOWORD(m.wParam) == IDCANCEL) cancel = true;
    EXPECT_TRUE(cancel);
    headless::KeyDown(VK_CONTROL);
    Key('Q');
    headless::KeyUp(VK_CONTROL);
    headless::Pump();
    EXPECT_EQ(Plain(p), "abc");
}

TEST_F(ViewerEditTest, ASelectionInOneParagraphIsDeletedByTypingAndRestoredByUndo) {
    ScrObjText* p = Paragraph("hello world");
    Paragraph("z");
    TestViewer& v = Edit(0, 1);
    // The end position is not part of the selection: 1 to 7 covers "hello " with its blank, and
    // typing leaves "X" followed by "world".
    v.StartSelection(1, 7, p, ViewerSelection::kModeExact);
    Type("X");
    EXPECT_EQ(Plain(p), "Xworld");
    Undo();
    // The paragraph is looked up again, since the replay may have put another object in its place
    // and the old pointer must not be relied on.
    p = static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)));
    EXPECT_EQ(Plain(p), "hello world");
}

TEST_F(ViewerEditTest, FormatCommandsChangeTheParagraphAtTheCaretAndUndoRestoresTheObjects) {
    ScrObjText* p = Paragraph("first\nsecond\nthird");
    // "second" starts at position 7, so position 9 lies inside the middle line. The command splits
    // the paragraph at its line breaks and changes just that line, giving three objects.
    TestViewer& v = Edit(0, 9);
    // 2906 on a left paragraph: the middle one becomes a centred title.
    EXPECT_EQ(v.OnCommand(kCmdTitle), 1);
    ASSERT_EQ(v.ObjectCount(), 3);
    EXPECT_EQ(v.ObjectAt(1)->Format(), kTitleParagraph | kAlignCentreText);
    EXPECT_EQ(v.ObjectAt(0)->Format(), kAlignLeftText);
    Undo();
    // The one step both merges the three pieces and restores the style.
    ASSERT_EQ(v.ObjectCount(), 1);
    p = static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)));
    EXPECT_EQ(Plain(p), "first\nsecond\nthird");
    EXPECT_EQ(p->Format(), kAlignLeftText);

    // 2905 on an unformatted paragraph (checked) clears the bit.
    view.reset();
    text.DeleteAll();
    Paragraph("abc", kUnformattedParagraph | kAlignRightText);
    TestViewer& w = Edit(0, 2);
    w.OnCommand(kCmdUnformatted);
    EXPECT_EQ(w.ObjectAt(0)->Format(), kAlignRightText);
    // The alignment is replaced while the 0x4000 bit is kept. The next check shows that command
    // 2999 yields 0, not the style 3 passed in.
    EXPECT_EQ(ApplyFormatCommand(kCmdJustify, 0x4000, 0), 0x4003);
    EXPECT_EQ(ApplyFormatCommand(2999, 3, 0), 0);
}

TEST_F(ViewerEditTest, APictureResizeAndATransparencySwitchAreUndone) {
    Paragraph("text");
    auto* picture = new ScrObjPict(&text);
    auto* data = new PictureData(200, 100);
    picture->SetPicture(data);
    // The picture keeps its own reference after SetPicture, so the one from new is given up here.
    data->Release();
    text.InsertObject(picture, -1);
    TestViewer& v = Edit(1, 1);
    ASSERT_EQ(v.ObjectAt(1), static_cast<ScreenObj*>(picture));
    // The numbers are the Windows messages for left button down (513), mouse move (512) and left
    // button up (514). The press is on the last pixel of the 200 by 100 picture, its lower right
    // corner, and the drag to x = 100 makes it 100 wide.
    picture->Mouse(513, 199, 99);
    picture->Mouse(512, 100, 30);
    picture->Mouse(514, 100, 30);
    ASSERT_EQ(picture->Picture()->width, 100);
    EXPECT_EQ(picture->Command(kCmdPictureTransparent), 1);
    EXPECT_TRUE(picture->flags & kPictTransparent);
    // The switch was the later action and is undone first; the width stays 100 until the second
    // Undo.
    Undo();
    EXPECT_FALSE(picture->flags & kPictTransparent);
    EXPECT_EQ(picture->Picture()->width, 100);
    Undo();
    EXPECT_EQ(picture->Picture()->width, 200);
    EXPECT_EQ(picture->Picture()->height, 100);
}

TEST_F(ViewerEditTest, AGroupPastTheLimitAsksAndNoUndoesItWhileYesDropsIt) {
    Paragraph("abc");
    TestViewer& v = Edit(0, 1);
    // Fills one group past the limit. The group closes when the lambda's scope ends, and that is
    // when the question is asked.
    auto bigGroup = [&] {
        UndoGroup group(&v, 0);
        for (int i = 0; i < 12000; i++) {
            UndoRecord* r = nullptr;
            ASSERT_TRUE(EditUndo::NewRecord(&r, &v, 0));
            r->type = 27;
            r->path[0] = 9;  // no such object: replaying does nothing
            r->path[6] = 1;
        }
    };
    auto answer = [&](UINT key) {
        bool asked = false;
        // The hook must be in place before the group closes, since bigGroup does not return until
        // the question is answered. The first idle call presses the key; later calls return false,
        // so the key is sent once.
        headless::SetIdleHook([&] {
            if (asked) return false;
            asked = true;
            headless::PressKey(key);
            return true;
        });
        bigGroup();
        // The hook refers to the local flag, so it is removed before the flag goes out of scope.
        headless::SetIdleHook(nullptr);
        return asked;
    };
    // Yes: the group leaves the stream (the action cannot be undone).
    EXPECT_TRUE(answer(VK_RETURN));
    EXPECT_EQ(pane.undoStream.Size(), 0u);
    // No: the parent is asked to undo it at once.
    EXPECT_TRUE(answer(VK_ESCAPE));
    // The undo is a posted request, so the group is still in the stream here and leaves it when
    // the queue is pumped.
    EXPECT_GT(pane.undoStream.Size(), kUndoGroupLimit);
    headless::Pump();
    EXPECT_EQ(pane.undoStream.Size(), 0u);
}

TEST_F(ViewerEditTest, CompactionCutsOnlyAtBlankLinesPast2048Bytes) {
    std::string plain(5000, 'a');
    std::string blanks;
    // Each round adds 994 bytes. The blank line after the second run comes before byte 2048, too
    // early for a cut, so the first one possible follows the third run, near byte 2980.
    for (int i = 0; i < 5; i++) blanks += std::string(990, 'b') + "\n  \n";
    for (const std::string& body : {plain, blanks}) {
        view.reset();
        text.DeleteAll();
        Paragraph(body);
        Paragraph("z");
        TestViewer& v = Edit(0, 1);
        // Typing a character is what sets off the compaction.
        Type("x");
        if (body == plain) {
            EXPECT_EQ(v.ObjectCount(), 2);
            continue;
        }
        ASSERT_GT(v.ObjectCount(), 2);
        std::string joined;
        // The last object is the separate "z" paragraph and is left out.
        for (int i = 0; i + 1 < v.ObjectCount(); i++) {
            ScrObjText* piece = static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(i)));
            const std::string part = Plain(piece);
            // The first piece starts with the typed letter, not at a cut.
            if (i) {
                EXPECT_EQ(part.find_first_not_of(' '), part.find('\n')) << "starts at a blank line";
            }
            // The last piece is whatever remains after the final cut and may be shorter than 2048
            // bytes.
            if (i + 2 < v.ObjectCount()) {
                EXPECT_GE(part.size(), 2048u);
            }
            joined += part;
        }
        // Five runs of 990 letters make 4950, so no text was lost or doubled at the cuts.
        EXPECT_EQ(std::count(joined.begin(), joined.end(), 'b'), 4950);
    }
}

TEST_F(ViewerEditTest, ReadModeKeys) {
    pane.edit = 0;
    Blocks(3, 10);
    TestViewer& v = Open(400, 16);  // a screen of one line
    ::SetFocus(v.handle);
    headless::Pump();

    // PgDn on a screen of one line moves one line; Shift+PgDn there too.
    Key(VK_NEXT);
    EXPECT_EQ(v.topLine, 1);
    headless::KeyDown(VK_SHIFT);
    Key(VK_NEXT);
    headless::KeyUp(VK_SHIFT);
    headless::Pump();
    EXPECT_EQ(v.topLine, 2);
    // Ctrl+letter never starts find as you type; a letter does.
    headless::KeyDown(VK_CONTROL);
    Key('F');
    headless::KeyUp(VK_CONTROL);
    headless::Pump();
    EXPECT_EQ(v.find.typeAheadOn, 0);
    Type("f");
    EXPECT_EQ(v.find.typeAheadOn, 1);
    // Blocks hold no text: the letter is not found and dropped.
    EXPECT_EQ(v.find.last.text, "");

    // Scrolling and searching leave the undo log empty.
    EXPECT_EQ(pane.undoStream.Size(), 0u);
}

TEST_F(ViewerEditTest, PageKeysCarryTheCaretAPageAtItsColumn) {
    // Each paragraph is one line, so an object's index is also its line number, and the two-digit
    // numbers keep the lines equally long.
    for (int i = 0; i < 40; i++) Paragraph("line " + std::to_string(10 + i));
    TestViewer& v = Edit(0, 3);
    // A page is one line less than the window holds, and part of a line is dropped.
    const int page = (v.clientHeight - kLine) / kLine;
    Key(VK_NEXT);
    EXPECT_EQ(v.current, page);
    auto* p = dynamic_cast<ScrObjText*>(v.ObjectAt(v.current));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->caret, 3) << "the column is kept";
    Key(VK_PRIOR);
    // PgUp rounds up where PgDn rounds down, so the two need not cancel out. In a window of
    // exactly ten lines PgDn moves 9 and PgUp 8, ending on object 1; with half a line more both
    // move 9 and the caret returns to object 0.
    EXPECT_EQ(v.current, page - (v.clientHeight - 2 * kLine + kLine - 1) / kLine);
    EXPECT_EQ(dynamic_cast<ScrObjText*>(v.ObjectAt(v.current))->caret, 3);
    v.SetCurrent(39);
    v.ObjectAt(39)->SetCaret(3, 0);
    Key(VK_NEXT);
    EXPECT_EQ(v.current, 39) << "past the end: the last object";
}

TEST_F(ViewerEditTest, BackspaceAndDeleteAtObjectBordersTakeInPicturesAndDropObjectsThatCannotMerge) {
    auto picture = [&] {
        auto* pict = new ScrObjPict(&text);
        auto* data = new PictureData(40, 20);
        pict->SetPicture(data);
        data->Release();
        return pict;
    };
    // Backspace at a paragraph's start after a picture: it goes inline.
    text.InsertObject(picture(), -1);
    ScrObjText* p = Paragraph("abc");
    TestViewer& v = Edit(1, 1);
    Type("\b");
    ASSERT_EQ(v.ObjectCount(), 1);
    EXPECT_EQ(v.current, 0);
    EXPECT_EQ(p->Bytes()[0], 0) << "the picture's place";
    EXPECT_EQ(p->DocObjOwner::Count(), 1u);
    EXPECT_EQ(p->caret, 2) << "after the picture";

    // Backspace after an object that cannot merge deletes it.
    view.reset();
    text.DeleteAll();
    text.InsertObject(new Block(2), -1);
    p = Paragraph("abc");
    TestViewer& w = Edit(1, 1);
    Type("\b");
    // The block is deleted whole and the paragraph after it stays the same object with the same
    // text.
    ASSERT_EQ(w.ObjectCount(), 1);
    EXPECT_EQ(w.ObjectAt(0), static_cast<ScreenObj*>(p));
    EXPECT_EQ(Plain(p), "abc");

    // Delete at the end of a paragraph before such an object deletes it;
    // at the end of an empty paragraph the paragraph goes.
    view.reset();
    text.DeleteAll();
    p = Paragraph("abc");
    text.InsertObject(new Block(2), -1);
    Paragraph("");
    text.InsertObject(new Block(2), -1);
    TestViewer& x = Edit(0, 4);
    Key(VK_DELETE);
    // Position 4 is the end of "abc", so Delete removed the block after it. What remains is "abc",
    // the empty paragraph and the second block.
    ASSERT_EQ(x.ObjectCount(), 3);
    EXPECT_NE(dynamic_cast<ScrObjText*>(x.ObjectAt(1)), nullptr);
    x.SetCurrent(1);
    x.ObjectAt(1)->SetCaret(1, 0);
    Key(VK_DELETE);
    ASSERT_EQ(x.ObjectCount(), 2);
    EXPECT_NE(dynamic_cast<Block*>(x.ObjectAt(1)), nullptr);
    // The empty paragraph is gone and the block after it has moved up to index 1, which stays
    // current.
    EXPECT_EQ(x.current, 1);
}

TEST_F(ViewerEditTest, AFormatChangeRewritesBlanksAndLineBreaksAndUndoBringsThemBack) {
    struct Case {
        const char* what;
        const char* text;
        uint16_t from, to;
        const char* expected;
    };
    // In the unformatted row the break before "two" becomes a blank, while the one before the
    // indented "  three" stays, along with the three blanks inside that line.
    const Case cases[] = {
        {"justified: runs of blanks shrink, a tab inside a line becomes a blank", "a  b   c\td", kAlignLeftText,
         kAlignJustified, "a b c d"},
        {"right: blanks before line ends go, leading ones stay", "  a b  \nc  ", kAlignLeftText, kAlignRightText,
         "  a b\nc"},
        {"centred: blanks around every line go", "  a  \n  b ", kAlignLeftText, kAlignCentreText, "a\nb"},
        {"leaving unformatted: broken lines join, indented ones stay", "one\ntwo\n  three   four",
         kUnformattedParagraph | kAlignJustified, kAlignJustified, "one two\n  three   four"},
        {"into unformatted: tabs stay, runs of blanks shrink", "a\tb  c", kAlignJustified, kUnformattedParagraph,
         "a\tb c"},
    };
    for (const Case& c : cases) {
        view.reset();
        text.DeleteAll();
        // Empties the log, so that no records about the previous case's deleted objects are left
        // for this case's Undo.
        pane.undoStream.Seek(0);
        pane.undoStream.Erase(pane.undoStream.Size());
        ScrObjText* p = Paragraph(c.text, c.from);
        Paragraph("z");
        Edit(0, 1);
        {
            // The scope closes the group before Undo is called, so the rewritten text and the new
            // style go back as one step.
            UndoGroup group(view.get(), 0);
            p->SetFormat(c.to);
        }
        p = dynamic_cast<ScrObjText*>(view->ObjectAt(0));
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(Plain(p), c.expected) << c.what;
        Undo();
        p = dynamic_cast<ScrObjText*>(view->ObjectAt(0));
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(Plain(p), c.text) << c.what << ": undone";
        EXPECT_EQ(p->Style(), c.from) << c.what << ": undone";
    }
}

TEST_F(ViewerEditTest, TheCaretStepsThroughAnInlinePictureAndParagraphsAppearAtTheDocumentsEdges) {
    ScrObjText* p = Paragraph("ab");
    auto* inline_ = new ScrObjPict(&text);
    auto* data = new PictureData(30, 12);
    inline_->SetPicture(data);
    data->Release();
    p->InsertInlineObject(inline_, 2);
    // The length is given because the 0 byte at the picture's place would otherwise end the
    // literal after "a".
    ASSERT_EQ(Plain(p), std::string("a\0b", 3));
    Edit(0, 2);
    struct Step {
        const char* what;
        UINT key;
        int inlineCurrent, caret;
    };
    // An inline picture takes one caret position but two key presses to cross, one to make it
    // current and one to leave it. An inlineCurrent of -1 means that no picture is current, and a
    // caret of -1 that the caret is not checked.
    const Step steps[] = {
        {"Right into the picture", VK_RIGHT, 0, -1},
        {"Right out after it", VK_RIGHT, -1, 3},
        {"Left into it again", VK_LEFT, 0, -1},
        {"Left out before it", VK_LEFT, -1, 2},
        {"Right into it", VK_RIGHT, 0, -1},
    };
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(p->ScrObjOwner::current, s.inlineCurrent) << s.what;
        if (s.caret > 0) {
            EXPECT_EQ(p->caret, s.caret) << s.what;
        }
    }
    // The last step left the picture current, so Delete applies to it and not to the "b" behind
    // it.
    Key(VK_DELETE);
    EXPECT_EQ(Plain(p), "ab") << "Delete on the current picture deletes it";
    EXPECT_EQ(p->DocObjOwner::Count(), 0u);

    // A picture alone: Down and Up make paragraphs after and before it.
    view.reset();
    text.DeleteAll();
    auto* picture = new ScrObjPict(&text);
    data = new PictureData(40, 20);
    picture->SetPicture(data);
    data->Release();
    text.InsertObject(picture, -1);
    TestViewer& w = Edit(0, 1);
    // Nothing follows the picture, so Down adds an empty paragraph and moves there. The first Up
    // just returns to the picture; the second finds nothing above and adds a paragraph in front,
    // which pushes the picture to index 1.
    Key(VK_DOWN);
    ASSERT_EQ(w.ObjectCount(), 2);
    EXPECT_EQ(w.current, 1);
    EXPECT_NE(dynamic_cast<ScrObjText*>(w.ObjectAt(1)), nullptr);
    Key(VK_UP);
    EXPECT_EQ(w.current, 0) << "back on the picture";
    Key(VK_UP);
    ASSERT_EQ(w.ObjectCount(), 3);
    EXPECT_EQ(w.current, 0);
    EXPECT_NE(dynamic_cast<ScrObjText*>(w.ObjectAt(0)), nullptr);
    // The new first paragraph holds the caret, so it can be typed in at once.
    Type("x");
    EXPECT_EQ(Plain(dynamic_cast<ScrObjText*>(w.ObjectAt(0))), "x");
}

}  // namespace
}  // namespace viewer_window_test
