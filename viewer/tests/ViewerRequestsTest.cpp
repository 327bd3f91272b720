// The view's requests (context marks, going to a place, script errors),
// the edit-mode switch, deleting a display line and the spelling walk over
// the view's paragraphs.
#include <string>
#include <vector>

#include "ViewerWindowFixture.h"
#include "database/fields/WordAnchor.h"
#include "search/SpellChecker.h"
#include "viewer/EditUndo.h"
#include "viewer/PrintContext.h"
#include "viewer/ViewerSpelling.h"

namespace viewer_window_test {
namespace {

// Keeps the codes of the errors shown.
class ErrorShell : public FrameShell {
public:
    void ShowError(const Error& error) override { codes.push_back(error.code); }
    std::vector<int> codes;
};

// The tests start in edit mode with a shell that records errors, so a test can read which codes
// were shown.
class ViewerRequestsTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        pane.edit = 1;
        errorShell.frame = &frame;
        SetShellServices(&errorShell);
    }
    // Hard line ends stay as "\n" and carriage returns become spaces, so expected texts can be
    // written plainly. The object must be a text paragraph, as the cast's result is used
    // unchecked.
    static std::string Plain(ScreenObj* o) {
        std::string out;
        for (uint8_t b : dynamic_cast<ScrObjText*>(o)->Bytes()) out += char(b == 13 ? ' ' : b);
        return out;
    }
    ErrorShell errorShell;
};

TEST_F(ViewerRequestsTest, ContextMarksGoByKindAndAnUnknownPlaceMovesNothing) {
    for (int i = 0; i < 30; i++) Paragraph("line " + std::to_string(i));
    TestViewer& v = Open(400, 100);
    gsTable* marks = text.Text().marks;
    ASSERT_NE(marks, nullptr);
    for (gsPtr m : {gsPtr{0, 7, 0}, gsPtr{2, 3, 9}, gsPtr{4, 8, 0}}) marks->InsertSorted(&m, m);
    // Of the codes 7, 3 and 8 only 3 survives, so the request picks marks by their code and not by
    // their position.
    EXPECT_EQ(v.Notify(kRequestDropContextMarks, 0, 0), 1);
    ASSERT_EQ(marks->Count(), 1u);
    EXPECT_EQ((*marks)[0].code, 3);

    // The top is first moved away from the start, so a failed request that jumped to the beginning
    // would be noticed. The request answers 0 and leaves the top at 12.
    v.SetTop(12, 0);
    WordAnchor nowhere{};
    nowhere.hashes[0] = 0x12345678u;
    EXPECT_EQ(v.Notify(kRequestGoToPlace, intptr_t(&nowhere), 0), 0);
    EXPECT_EQ(v.topObject, 12);
    EXPECT_EQ(v.Notify(kRequestSetTop, 3, 0), 1);
    EXPECT_EQ(v.topObject, 3);
    EXPECT_EQ(v.topLine, 0);
}

TEST_F(ViewerRequestsTest, AScriptErrorSelectsItsRangeAndIsShown) {
    Paragraph("abc\n");
    Paragraph("defgh");
    TestViewer& v = Edit();
    // Offsets in the field's text: "defgh" starts at 4.
    const ScriptErrorRange range{1603, 5, 2};
    // Place 5 in the field is one character into "defgh", which starts at 4. Selection offsets
    // count from 1, so the range starts at 2, and a length of 2 puts its end at 4.
    EXPECT_EQ(v.Notify(kRequestScriptError, intptr_t(&range), 0), 1);
    ASSERT_EQ(v.selection.Count(), 1u);
    const SelectionEl e = v.selection.At(0);
    EXPECT_EQ(e.startObject, 1);
    EXPECT_EQ(e.endObject, 1);
    const uint32_t from = e.startOffset, to = e.endOffset;
    // Compared through min and max because the selection may run in either direction.
    EXPECT_EQ(std::min(from, to), 2u);
    EXPECT_EQ(std::max(from, to), 4u) << "the range's end is one past its length";
    EXPECT_EQ(v.current, 1);
    EXPECT_EQ(errorShell.codes, std::vector<int>{1603});
    // A range past the text is clamped to its end.
    const ScriptErrorRange beyond{600, 7, 100};
    // The start, 7, is still inside "defgh" but the length runs far past it. The error must be
    // shown all the same.
    v.Notify(kRequestScriptError, intptr_t(&beyond), 0);
    EXPECT_EQ(errorShell.codes.size(), 2u);
}

TEST_F(ViewerRequestsTest, DeleteStringTakesTheCaretsLineAndSwitchingToEditModePlacesTheCaret) {
    ScrObjText* p = Paragraph("one\ntwo\nthree");
    // Offset 6 is inside "two", which takes 5 to 7 after "one" and its line end. The command
    // removes the whole line together with one line end.
    TestViewer& v = Edit(0, 6);
    v.OnCommand(2725);
    EXPECT_EQ(Plain(p), "one\nthree");
    // An empty line goes with its line end.
    ScrObjText* q = Paragraph("a\n\nb");
    // The second paragraph was added after the view was opened, so it is laid out before it is
    // made current.
    v.Relayout();
    v.SetCurrent(1);
    // Offset 3 is the second line end, which is all that the empty line consists of.
    q->SetCaret(3, 0);
    v.OnCommand(2725);
    EXPECT_EQ(Plain(q), "a\nb");
    pane.edit = 0;
    int state = 0;
    v.CommandState(2725, &state);
    EXPECT_EQ(state, 0) << "read mode";

    // 2715 hands the switch to the parent; 2716 settles the view after it.
    EXPECT_EQ(v.OnCommand(2715), 0);
    // Until 2716 arrives no object is current. The test sets the pane's mode by hand in between,
    // in the parent's place.
    EXPECT_EQ(v.current, -1);
    pane.edit = 1;
    EXPECT_EQ(v.OnCommand(2716), 1);
    EXPECT_EQ(v.current, 0) << "the object at the screen's top takes the caret";
}

// Answers every unknown word: the one misspelt word is replaced, others
// are skipped.
class ScriptedPrompt : public SpellPrompt {
public:
    bool AskYesNo(const char*, const char*) override { return true; }
    Reply Ask(SpellChecker&, const char* word, int, int, std::string& replacement) override {
        // Noted before the decision, so the list holds skipped words as well as the replaced one.
        asked.push_back(word);
        if (word != wrong) return Reply::Skip;
        replacement = right;
        return Reply::Replace;
    }
    void ShowBusy(bool) override {}
    std::string wrong, right;
    std::vector<std::string> asked;
};

TEST_F(ViewerRequestsTest, TheSpellingWalkSelectsAMisspeltWordScrollsToItAndReplacesIt) {
    for (int i = 0; i < 20; i++) Paragraph(Cp1251("Текст"));
    ScrObjText* last = Paragraph(Cp1251("Вот ДРМА стоит"));
    TestViewer& v = Edit();
    ScriptedPrompt prompt;
    prompt.wrong = Cp1251("ДРМА");
    prompt.right = Cp1251("ДОМА");
    ViewerSpellCheck walk(v);
    // Twenty filler paragraphs and the last one, whose index is therefore 20. They push it off the
    // first screen, so selecting the word has to scroll.
    EXPECT_EQ(walk.ObjectCount(), 21u);
    // The misspelt word is selected and brought onto the screen.
    uint32_t position = 0, length = 0;
    SpellChecker checker(nullptr);
    ASSERT_NE(walk.CheckSpelling(20, position, length, checker), SpellChecker::kKnown);
    // Positions here count from 0: the first word and the blank take 0 to 3. The text has one byte
    // per letter, so the length is 4 as well.
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(length, 4u);
    int top = 0, bottom = 0;
    walk.SelectWord(20, position, length, top, bottom);
    EXPECT_GT(v.topObject, 0);
    EXPECT_LT(top, bottom);
    EXPECT_FALSE(v.SelectionIsEmpty());

    // Walks all the paragraphs from the start with the scripted answers, independently of the
    // selection made by hand above.
    SpellCheckDocument(nullptr, walk, prompt);
    EXPECT_EQ(Plain(last), Cp1251("Вот ДОМА стоит"));
    // Asked about exactly once: after the replacement the walk does not come back to the old word.
    EXPECT_EQ(std::count(prompt.asked.begin(), prompt.asked.end(), prompt.wrong), 1);
    // Without dictionaries the command stays disabled.
    int state = 0;
    v.CommandState(2365, &state);
    EXPECT_EQ(state, 0);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

struct BookmarkCall {
    int from, to;
    uint32_t key;
    int target, notes;
};
// The hook lambdas capture nothing, so they leave their calls in these globals, which SetUp
// empties before each test.
std::vector<BookmarkCall> gBookmarks;
std::vector<uint32_t> gEdited;

class BookmarkTest : public ViewerRequestsTest {
protected:
    void SetUp() override {
        ViewerRequestsTest::SetUp();
        gBookmarks.clear();
        gEdited.clear();
        BookmarkHooks& h = TheBookmarkHooks();
        // Accepts only a range of at least one character, so an empty selection can't lead to a
        // new bookmark.
        h.canSetBookmark = [](ScrObjText&, int from, int to) { return to > from ? 1 : 0; };
        h.setBookmark = [](ScrObjText&, int from, int to, uint32_t key, int target, int notes) {
            gBookmarks.push_back({from, to, key, target, notes});
        };
        h.editBookmark = [](Viewer&, uint32_t key) { gEdited.push_back(key); };
    }
    void TearDown() override {
        // The hooks are shared by the whole program, so they go back to their empty state before
        // the base fixture is taken down.
        TheBookmarkHooks() = BookmarkHooks{};
        ViewerRequestsTest::TearDown();
    }
    int State(Viewer& v, int id) {
        // Starts at 0, so a command the view leaves untouched reads as disabled.
        int state = 0;
        v.CommandState(id, &state);
        return state;
    }
};

TEST_F(BookmarkTest, ASelectionInADocumentGetsItsBookmarkAndWithoutOneTheWholeDocumentIsEdited) {
    ScrObjText* p = Paragraph("some plain words");
    ScreenDoc doc;
    doc.SetNumber(77);
    // The view is built by hand because it needs a document, whose number becomes the bookmark's
    // key.
    view = std::make_unique<TestViewer>(&pane, &doc, &text, nullptr);
    view->MoveChild(RECT{0, 0, 400, 200});
    TestViewer& v = *view;
    ::SetFocus(v.handle);
    headless::Pump();
    v.SetCurrent(0);
    p->SetCaret(1, 0);
    // 2920 is enabled with or without a selection and chooses between editing and setting when it
    // runs, while 2610 needs a selection.
    EXPECT_EQ(State(v, 2920), 1) << "an empty selection";
    EXPECT_EQ(State(v, 2610), 0);
    v.OnCommand(2920);
    EXPECT_EQ(gEdited, std::vector<uint32_t>{77}) << "no current link: the whole document";

    // Selects "plain": it takes offsets 6 to 10, and the end is one past, 11.
    v.StartSelection(6, 11, p, 1);
    EXPECT_EQ(State(v, 2920), 1);
    EXPECT_EQ(State(v, 2610), 1);
    v.OnCommand(2920);
    ASSERT_EQ(gBookmarks.size(), 1u);
    EXPECT_EQ(std::min(gBookmarks[0].from, gBookmarks[0].to), 6);
    EXPECT_EQ(gBookmarks[0].key, 77u);
    EXPECT_EQ(gBookmarks[0].target, 0);
    EXPECT_EQ(gBookmarks[0].notes, 1);
    // A document without a number has nowhere to keep bookmarks.
    doc.SetNumber(0);
    EXPECT_EQ(State(v, 2920), 0);
    // The view belongs to the fixture and would outlive the local document it points to, so it is
    // destroyed first.
    view.reset();
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(ViewerRequestsTest, PrintingFromPastTheTextAnswersDoneAtOnce) {
    ScrObjText* p = Paragraph("abc");
    Open();
    PrintContext context;
    // The page has ample room, so the end is reported because of the start offset, 100 in a text
    // of three characters, and not because the page is full.
    context.bottom = 1000;
    context.right = 500;
    int start = 100;
    EXPECT_EQ(p->PrintPart(&context, &start, 0, 0, nullptr, 0), 0);
    // -1 in start marks the paragraph as finished, so a caller has no offset left to continue
    // from.
    EXPECT_EQ(start, -1);
    EXPECT_EQ(context.y, 0) << "nothing measured";
}

}  // namespace
}  // namespace viewer_window_test
