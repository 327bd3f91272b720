// Editing through real keys on the headless backend, and the undo log:
// groups written into the parent's stream and replayed through request
// 2701 back to the exact bytes.
#include "ViewerWindowFixture.h"
#include "gui/Edit.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "viewer/EditUndo.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

std::string Plain(ScrObjText* p) {
    std::string out;
    for (uint8_t b : p->Bytes()) out += char(b == 13 ? ' ' : b == 14 ? '\t' : b);
    return out;
}

class ViewerEditTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        InsertMode = 1;
        pane.edit = 1;
    }
    void TearDown() override {
        InsertMode = 1;
        ViewerWindowTest::TearDown();
    }
    TestViewer& Edit(int current = 0, int caret = 1) {
        TestViewer& v = Open(400, 200);
        pane.undoView = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        v.SetCurrent(current);
        v.ObjectAt(current)->SetCaret(caret, 0);
        return v;
    }
    void Undo() {
        pane.UndoStep();
        headless::Pump();
    }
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
    Edit(0, 1);
    Type("abc");
    EXPECT_EQ(Plain(p), "abcHello world");
    const auto stream = pane.StreamBytes();
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 33), 2) << "the second and third group continue";
    Undo();
    EXPECT_EQ(Plain(p), "Hello world");
    EXPECT_EQ(pane.undoStream.Size(), 0u) << "replaying wrote nothing";

    Type("ab");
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
    Edit(0, 7);
    for (int i = 0; i < 6; i++) Key(VK_BACK);
    EXPECT_EQ(Plain(p), "");
    Undo();
    EXPECT_EQ(Plain(p), "ab");
    Undo();
    EXPECT_EQ(Plain(p), "ab\n");
    Undo();
    EXPECT_EQ(Plain(p), "ab\ncde");
}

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
        view.reset();
        text.DeleteAll();
        ScrObjText* p = Paragraph("abcdef", c.style);
        Paragraph("x");
        Edit(0, 4);
        Key(VK_RETURN);
        EXPECT_EQ(Plain(p), c.after);
        Undo();
        EXPECT_EQ(Plain(p), "abcdef");
        EXPECT_EQ(pane.undoStream.Size(), 0u);
    }
}

TEST_F(ViewerEditTest, TheStreamOfOneTypedCharacterHasTheRecordsNewestFirst) {
    Paragraph("xy");
    Paragraph("z");
    Edit(0, 1);
    Type("a");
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
    Key(VK_SHIFT);
    EXPECT_EQ(pane.undoStream.Size(), 0u);
    pane.edit = 0;
    Type("q");
    EXPECT_EQ(pane.undoStream.Size(), 0u);
    EXPECT_EQ(Plain(static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)))), "abc");
}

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
    TestViewer& v = Edit(0, 3);
    Type("x");
    EXPECT_EQ(Plain(first), "ab");
    EXPECT_EQ(Plain(second), "xcd");
    EXPECT_EQ(v.current, 1);
    second->SetCaret(4, 0);
    Type("y");
    EXPECT_EQ(Plain(second), "xcdy");
}

TEST_F(ViewerEditTest, DeleteRemovesTheNextCharacterAndUndoPutsItBackBeforeTheCaret) {
    ScrObjText* p = Paragraph("abc");
    Paragraph("z");
    Edit(0, 2);
    Key(VK_DELETE);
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
    Type("xy");
    EXPECT_EQ(Plain(p), "xyc");
    Undo();
    EXPECT_EQ(Plain(p), "abc");
    Key(VK_INSERT);
    EXPECT_EQ(InsertMode, 1);
}

TEST_F(ViewerEditTest, RussianTypedOnTheRussianLayoutIsStoredAsWindows1251AndCtrlArrowsStepOverWords) {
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
    EXPECT_EQ(p->caret, 8);
    Key(VK_LEFT);
    EXPECT_EQ(p->caret, 1);
    headless::KeyUp(VK_CONTROL);
    headless::Pump();
}

TEST_F(ViewerEditTest, EscapePostsCancelToTheParentAndControlLettersTypeNothing) {
    ScrObjText* p = Paragraph("abc");
    Edit(0, 1);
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
    v.StartSelection(1, 7, p, ViewerSelection::kModeExact);
    Type("X");
    EXPECT_EQ(Plain(p), "Xworld");
    Undo();
    p = static_cast<ScrObjText*>(static_cast<ScreenText*>(v.ObjectAt(0)));
    EXPECT_EQ(Plain(p), "hello world");
}

}  // namespace
}  // namespace viewer_window_test
