// Bookmarks set over the text of a document window, the whole-document
// comment, and hyperlinks inserted from "Insert hyperlink", on a user volume
// made in a temporary Home.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UserFixture.h"
#include "gui/Edit.h"
#include "database/app/Update.h"
#include "database/app/SearchHooks.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "userfolders/Bookmarks.h"
#include "userfolders/FolderDialogs.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"

namespace user_test {
namespace {

// The tests store documents in volume 0, open them in windows and call SetBookmark or EditBookmark
// on them. Dialogs are answered by callbacks queued in steps, so an answer has to be pushed before
// the call that opens its dialog; an empty steps afterwards shows that the dialog did come up.
// Results are read back from the paragraph's markers and bytes, from the bookmark documents found
// in the database, and from shell.errors. As called here, a last argument of 1 to SetBookmark
// leads to "Set bookmark" and 0 to "Insert hyperlink".
constexpr const char* kAct = "The quick brown fox jumps over the lazy dog";

class BookmarksTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        OpenUserVolume(0);
        ASSERT_EQ(UserVolumeReady(), 1);
        RegisterBookmarks();
        // The choices outlive a dialog and preset the next one, so a box ticked in one test would
        // otherwise decide how another begins.
        RememberedBookmarkChoices() = BookmarkChoices{};
    }
    void TearDown() override {
        TheBookmarkHooks() = BookmarkHooks{};
        // The folder names typed here stay out of the other tests.
        ParentFolderHistory().SetDefaults();
        UserTest::TearDown();
    }

    // Stores a document in area 1 with its name in field 1 and its text in field 4, and returns
    // its number. Each line becomes its own DocObjText, so paragraph n of the window is line n of
    // the text.
    uint32_t StoreAct(const std::string& name, const std::string& text) {
        Doc doc(database.get());
        doc.SetArea(1);
        doc.SetStringField(1, name.c_str());
        auto* field = new DocTextField(4);
        doc.AddField(field);
        // One paragraph a line.
        size_t at = 0;
        // The body runs before the test, so an empty text still gets one empty paragraph. A final
        // line end adds none: for "a\n" the first round sets at to 2, which is the size, and the
        // loop ends.
        do {
            // On the last line find gives npos, which min cuts down to the text's size.
            const size_t end = std::min(text.find('\n', at), text.size());
            // Count() is taken before the insertion, so it is the index the new paragraph will
            // have.
            auto* p = new DocObjText(field, int32_t(field->Count()));
            field->InsertObject(p, -1);
            if (end > at) p->Text().Write(text.data() + at, uint32_t(end - at));
            at = end + 1;
        } while (at < text.size());
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // The new window of the document.
    DocWindow* Show(uint32_t number, int edit = 0) {
        // The document may already be open, so the new window is told apart by comparing with the
        // windows that stood before, not by document number.
        const std::vector<DocWindow*> before = AllDocWindows();
        OpenDocumentByNumber(1, number, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        Loop();
        for (DocWindow* w : AllDocWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) {
                // Tests that pass edit find w->editMode set after this command.
                if (edit) w->OnCommand(2715);
                return w;
            }
        return nullptr;
    }

    // Gives the first object of the first pane, or null when there is no window, no viewer or the
    // object is not text; callers check for null before use.
    static ScrObjText* Paragraph(DocWindow* w) {
        Viewer* v = w ? w->PaneViewer(0) : nullptr;
        return v ? dynamic_cast<ScrObjText*>(v->ObjectAt(0)) : nullptr;
    }

    // {kind, value} of each marker.
    static std::vector<std::pair<uint16_t, uint32_t>> Markers(ScrObjText* text) {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (uint32_t i = 0; i < text->Markers().Count(); i++) {
            // What the value means depends on the kind: the bookmark's number for kMarker, the
            // target document's number for kDocumentLink, and an index into ContextMarks() for
            // kPlaceLink.
            const DocMarker m = text->Markers()[i];
            out.emplace_back(uint16_t(m.kind), uint32_t(m.value));
        }
        return out;
    }

    // The paragraph's bytes with soft line ends as blanks and without the
    // blank that ends a paragraph.
    static std::string Shown(ScrObjText* text) {
        // Soft line ends depend on how the text was wrapped, so folding them lets windows be
        // compared with each other and with the stored text. The bytes \x04 and \x05 around a
        // marked place are kept.
        const std::vector<uint8_t> bytes = text->Bytes();
        std::string s(bytes.begin(), bytes.end());
        for (char& c : s)
            if (c == '\r') c = ' ';
        if (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // Searches the bookmark area for cards whose kTarget link names the document. Place bookmarks
    // and whole-document ones are both found, so the counts in the tests cover the two kinds.
    DocArray BookmarksOf(uint32_t document) {
        Template card(kBookmarkArea);
        auto* link = new LinkCondition(bookmark::kTarget);
        card.AddField(link);
        link->Targets().Insert(document);
        DocArray found;
        card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
        return found;
    }

    // Answers "Set bookmark" with these texts (null: left as proposed).
    void AnswerSetBookmark(const char* name, const char* comment, const char* folderName,
                           std::string* proposed = nullptr, int deleteIt = 0) {
        // The lambda copies the pointers, not what they point to, so the texts and the proposed
        // string must live until the dialog has run.
        steps.push_back([=](Window* w) {
            auto* d = dynamic_cast<UserComDlg*>(w);
            ASSERT_NE(d, nullptr);
            char text[200] = "";
            // The proposal is read before SetText replaces it.
            d->nameEdit.GetText(text, sizeof text);
            if (proposed) *proposed = text;
            if (name) d->nameEdit.SetText(name);
            if (comment) d->commentEdit.SetText(comment);
            if (folderName) d->folder.SetText(folderName);
            // The button press is posted, not called, so it is handled after this step has
            // returned.
            PostMessageA(w->handle, WM_COMMAND, deleteIt ? UserComDlg::kDeleteId : IDOK, 0);
        });
    }

    // Answers "Insert hyperlink": the folder's first bookmark with the two
    // check boxes.
    void AnswerInsertLink(const char* folderName, int byPlace, int deleteMark) {
        // The folder is shown first and the boxes are set after it, so the state at OK is the one
        // the test asked for.
        steps.push_back([=](Window* w) {
            auto* d = dynamic_cast<GetMarkDlg*>(w);
            ASSERT_NE(d, nullptr);
            d->folder.SetText(folderName);
            d->ShowFolder();
            d->byPlaceBox.SetCheck(byPlace);
            d->deleteBox.SetCheck(deleteMark);
            PostMessageA(w->handle, WM_COMMAND, IDOK, 0);
        });
    }

    // Follows the bookmark's kFolder link to the folder's name; a bookmark without that link gives
    // an empty string.
    std::string FolderOf(uint32_t mark) {
        Doc doc(database.get());
        doc.Read(mark);
        TavrixField* f = doc.FindField(kLinkFieldType, bookmark::kFolder);
        return f ? NameOfFolder(f->GetValue()) : "";
    }
};

// Needs no database, so it runs without the fixture. Leading blanks and box characters go, and a
// run of blanks and box characters between words becomes one blank. A control byte turns into one
// blank of its own: "one \r\ntwo" keeps its blank and gains two, three in all, and a leading \x01
// leaves a blank that stays.
TEST(CopyBookmarkText, BlanksBoxCharactersAndControlBytesFold) {
    struct Case {
        std::string in;
        int max;
        std::string out;
    };
    // The two ends of the box range, 129 and 143; the case with \x80 and \x90 takes the neighbours
    // just outside it, which are kept.
    const std::string box = "\x81\x8F";
    const Case cases[] = {
        {"   Article one", 120, "Article one"},
        {box + " " + box + "Article", 120, "Article"},
        {"one  " + box + "  two", 120, "one two"},
        {"one\t\ttwo", 120, "one  two"},
        {"one \r\ntwo", 120, "one   two"},
        {"\x01one", 120, " one"},
        {"abc\x80\x90", 120, "abc\x80\x90"},
        {std::string(200, 'x'), 120, std::string(120, 'x')},
        {"", 120, ""},
    };
    for (const Case& c : cases) {
        // The function returns an array the caller must free with delete[], hence the char[] form
        // of unique_ptr. Empty input gives an empty string, not null.
        std::unique_ptr<char[]> got(CopyBookmarkText(c.in.data(), int(c.in.size()), c.max));
        EXPECT_EQ(std::string(got.get()), c.out) << c.in;
    }
    EXPECT_EQ(IsBoxChar(128), 0);
    EXPECT_EQ(IsBoxChar(129), 1);
    EXPECT_EQ(IsBoxChar(143), 1);
    EXPECT_EQ(IsBoxChar(144), 0);
}

// Offset 6 is the "i" of "quick" and 13 the "w" of "brown"; the bookmark widens both ways to bytes
// 4 up to 15, "quick brown". The test then follows that range into the stored card, the bytes of
// the open window and a second window.
TEST_F(BookmarksTest, ASelectionInsideWordsBecomesABookmarkThatIsMarkedAgainWhenShown) {
    const uint32_t act = StoreAct("Act", kAct);
    DocWindow* w = Show(act);
    ScrObjText* text = Paragraph(w);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(CanSetBookmark(*text, 6, 13), 1);
    std::string proposed;
    AnswerSetBookmark(nullptr, "Note on the fox", "Acts", &proposed);
    // From inside "quick" to inside "brown": both words whole.
    SetBookmark(*text, 6, 13, act, 0, 1);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_EQ(proposed, "quick brown");

    DocArray marks = BookmarksOf(act);
    ASSERT_EQ(marks.Count(), 1);
    const uint32_t mark = marks.GetAt(0);
    Doc doc(database.get());
    doc.Read(mark);
    char name[200] = "";
    doc.FindField(kStringFieldType, bookmark::kName)->GetText(name, sizeof name);
    EXPECT_STREQ(name, "quick brown");
    ASSERT_NE(doc.FindField(kDateFieldType, bookmark::kWords), nullptr);
    // The word count sits in a field of date type, whose value is read here as a plain number.
    EXPECT_EQ(doc.FindField(kDateFieldType, bookmark::kWords)->GetValue(), 2u);
    EXPECT_NE(doc.FindField(kMarkFieldType, bookmark::kPlace), nullptr);
    // rfind with position 0 is a "begins with" test, so whatever the field's text has after the
    // comment does not matter.
    EXPECT_EQ(FieldText(doc, bookmark::kComment).rfind("Note on the fox", 0), 0u);
    // A new folder under the root.
    EXPECT_EQ(FolderOf(mark), "Acts");
    EXPECT_TRUE(TheVisitedDocs().ContainsDoc(mark, kBookmarkArea));

    const std::string shown = Shown(text);
    // Marking puts two bytes into the paragraph, so offsets behind them move: "quick" now starts
    // at 5 instead of 4, and "fox" at 18 instead of 16. Later calls on the same paragraph must
    // count them.
    EXPECT_EQ(shown, std::string("The \x04quick brown\x05 fox jumps over the lazy dog"));
    ASSERT_EQ(Markers(text).size(), 1u);
    EXPECT_EQ(Markers(text)[0].first, bookmark::kMarker);
    EXPECT_EQ(Markers(text)[0].second, mark);

    // Shown again in another window: the mark is placed over the same words.
    DocWindow* again = Show(act);
    // The first window is still open, so its paragraph can't stand in for the one examined next.
    ASSERT_NE(again, w);
    ScrObjText* second = Paragraph(again);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Markers(second).size(), 1u);
    EXPECT_EQ(Markers(second)[0].second, mark);
    EXPECT_EQ(Shown(second), shown);
}

// Passing the existing bookmark's number, not 0, makes SetBookmark change that bookmark instead of
// adding one. The number has to stay the same, since the paragraph's marker refers to it.
TEST_F(BookmarksTest, SettingAgainRewritesTheBookmarkUnderItsNumberAndDeleteRemovesIt) {
    const uint32_t act = StoreAct("Act", kAct);
    DocWindow* w = Show(act);
    ScrObjText* text = Paragraph(w);
    ASSERT_NE(text, nullptr);
    AnswerSetBookmark("first", nullptr, nullptr);
    SetBookmark(*text, 5, 10, act, 0, 1);
    const uint32_t mark = BookmarksOf(act).GetAt(0);
    ASSERT_NE(mark, 0u);
    // The range holding it, widened to three words.
    std::string proposed;
    AnswerSetBookmark("second", nullptr, nullptr, &proposed);
    // The offsets count the \x04 already in the text: "quick" starts at 5 and "fox" ends just
    // before 21, which gives the three words checked below.
    SetBookmark(*text, 5, 21, act, mark, 1);
    EXPECT_EQ(proposed, "first");  // the existing bookmark's name
    DocArray marks = BookmarksOf(act);
    ASSERT_EQ(marks.Count(), 1);
    EXPECT_EQ(marks.GetAt(0), mark);
    Doc doc(database.get());
    doc.Read(mark);
    EXPECT_EQ(doc.FindField(kDateFieldType, bookmark::kWords)->GetValue(), 3u);
    // Still one marker: the wider range replaces the old mark and does not nest around it.
    ASSERT_EQ(Markers(text).size(), 1u);

    AnswerSetBookmark(nullptr, nullptr, nullptr, nullptr, 1);
    // The dialog is answered with its delete button this time, so both the stored card and the
    // marker in the open paragraph have to go.
    SetBookmark(*text, 6, 20, act, mark, 1);
    EXPECT_FALSE(Holds(mark));
    EXPECT_EQ(Markers(text).size(), 0u);
    EXPECT_TRUE(shell.errors.empty());
}

// EditBookmark works from the document number alone, with no window open. The first run finds no
// bookmark and proposes the document's name; the second finds the stored one, fills in its name
// and comment, and saves under the same number.
TEST_F(BookmarksTest, TheWholeDocumentBookmarkProposesTheNameThenTheStoredComment) {
    const uint32_t act = StoreAct("Law on dogs", kAct);
    std::string proposed;
    AnswerSetBookmark(nullptr, "Read it twice", nullptr, &proposed);
    EditBookmark(act);
    EXPECT_EQ(proposed, "Law on dogs");
    DocArray marks = BookmarksOf(act);
    ASSERT_EQ(marks.Count(), 1);
    const uint32_t mark = marks.GetAt(0);
    steps.push_back([](Window* w) {
        auto* d = dynamic_cast<UserComDlg*>(w);
        ASSERT_NE(d, nullptr);
        char name[200] = "", comment[200] = "";
        d->nameEdit.GetText(name, sizeof name);
        d->commentEdit.GetText(comment, sizeof comment);
        EXPECT_STREQ(name, "Law on dogs");
        EXPECT_STREQ(comment, "Read it twice");
        // The delete button is on view here because a bookmark already exists.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(w->handle, UserComDlg::kDeleteId)));
        PostMessageA(w->handle, WM_COMMAND, IDOK, 0);
    });
    EditBookmark(act);
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(BookmarksOf(act).Count(), 1);
    EXPECT_EQ(BookmarksOf(act).GetAt(0), mark);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(BookmarksTest, AnEmptyFolderNameIsRefusedAndTheDialogStays) {
    const uint32_t act = StoreAct("Act", kAct);
    steps.push_back([](Window* w) {
        auto* d = dynamic_cast<UserComDlg*>(w);
        ASSERT_NE(d, nullptr);
        d->folder.SetText("");
        // OnOK is called directly so that its result and done can be checked while the dialog is
        // still up. The refusal reports kMsgFolderNotFound once, and the cancel that follows
        // stores nothing.
        EXPECT_EQ(d->OnOK(), 0);
        EXPECT_EQ(d->done, 0);
        EXPECT_FALSE(ComboText(d->folder).empty());  // the root again
        PostMessageA(w->handle, WM_COMMAND, IDCANCEL, 0);
    });
    EditBookmark(act);
    EXPECT_EQ(shell.errors, std::vector<int>{kMsgFolderNotFound});
    EXPECT_EQ(BookmarksOf(act).Count(), 0);
}

// Both cases link the same range 5 to 10, which works only because each round undoes its link and
// so restores the offsets. The deleting case has to come last, as it removes the bookmark that
// both take from the folder.
TEST_F(BookmarksTest, InsertedHyperlinksByPlaceAndByDocumentAndTheirUndo) {
    const uint32_t target = StoreAct("Target", "Alpha beta gamma delta epsilon");
    const uint32_t act = StoreAct("Act", kAct);
    // A place bookmark and a whole-document one in folder "Links".
    DocWindow* tw = Show(target);
    AnswerSetBookmark("gamma", nullptr, "Links");
    // 12 lies inside "gamma", which covers bytes 11 up to 16, and 17 is where "delta" begins.
    SetBookmark(*Paragraph(tw), 12, 17, target, 0, 1);
    const uint32_t placed = BookmarksOf(target).GetAt(0);
    ASSERT_NE(placed, 0u);

    DocWindow* w = Show(act, 1);
    ASSERT_EQ(w->editMode, 1);
    ScrObjText* text = Paragraph(w);
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* what;
        int byPlace;
        int deleteMark;
        uint16_t kind;
    };
    const Case cases[] = {{"by document", 0, 0, bookmark::kDocumentLink},
                          {"by place, deleting the bookmark", 1, 1, bookmark::kPlaceLink}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerInsertLink("Links", c.byPlace, c.deleteMark);
        SetBookmark(*text, 5, 10, act, 0, 0);
        EXPECT_TRUE(steps.empty());
        ASSERT_EQ(Markers(text).size(), 1u);
        const auto [kind, value] = Markers(text)[0];
        EXPECT_EQ(kind, c.kind);
        if (c.kind == bookmark::kPlaceLink) {
            // For a place link the value is an index, so it is checked against the count before At
            // uses it.
            ASSERT_LT(value, text->ContextMarks().Count());
            const ContextMark& place = text->ContextMarks().At(value);
            // The paragraph's own ContextMarks hold the target and the anchor, so the link keeps
            // its place even though the bookmark it came from is deleted in this case.
            EXPECT_EQ(place.document, target);
            EXPECT_FALSE(place.anchor.IsEmpty());
        } else {
            EXPECT_EQ(value, target);
        }
        EXPECT_EQ(Holds(placed), !c.deleteMark);
        EXPECT_EQ(RememberedBookmarkChoices().byPlace, c.byPlace);
        EXPECT_EQ(RememberedBookmarkChoices().deleteBookmark, c.deleteMark);
        // Undo takes the link out again.
        ASSERT_TRUE(w->HasUndo());
        SendMessageA(w->handle, WM_COMMAND, kDocCmdUndo, 0);
        Loop();
        // The paragraph is fetched again after the undo; the pointer from before it is not used
        // any more.
        text = Paragraph(w);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Markers(text).size(), 0u);
        EXPECT_EQ(Shown(text), kAct);
    }
    EXPECT_TRUE(shell.errors.empty());
}

// EditBookmark stores a bookmark with no place in the text. Linking by place from it still makes a
// kPlaceLink with the right document, but the anchor is empty, and the remembered choice falls
// back to 0 although the box was ticked.
TEST_F(BookmarksTest, ABookmarkWithoutAPlaceLinksWithZerosAndTurnsByPlaceOff) {
    const uint32_t target = StoreAct("Target", "Alpha beta");
    const uint32_t act = StoreAct("Act", kAct);
    AnswerSetBookmark("whole", nullptr, "Whole");
    EditBookmark(target);
    DocWindow* w = Show(act, 1);
    ScrObjText* text = Paragraph(w);
    ASSERT_NE(text, nullptr);
    AnswerInsertLink("Whole", 1, 0);
    SetBookmark(*text, 5, 10, act, 0, 0);
    ASSERT_EQ(Markers(text).size(), 1u);
    EXPECT_EQ(Markers(text)[0].first, bookmark::kPlaceLink);
    const ContextMark& place = text->ContextMarks().At(Markers(text)[0].second);
    EXPECT_EQ(place.document, target);
    EXPECT_TRUE(place.anchor.IsEmpty());
    EXPECT_EQ(RememberedBookmarkChoices().byPlace, 0);
    // The next run starts with the check box off.
    steps.push_back([](Window* w) {
        auto* d = dynamic_cast<GetMarkDlg*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->byPlaceBox.GetCheck(), 0);
        PostMessageA(w->handle, WM_COMMAND, IDCANCEL, 0);
    });
    // This run is only there to open the dialog; the queued step looks at the box and cancels.
    SetBookmark(*text, 20, 25, act, 0, 0);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace user_test

namespace user_test {
namespace {

// Copying, filing the document and marking it keep to the user's volume and
// the clipboard: closing asks nothing. A typed character still asks.
TEST_F(BookmarksTest, CopyingFilingAndMarkingLeaveTheDocumentUnchanged) {
    std::string text;
    for (int i = 0; i < 60; i++) text += "Paragraph number " + std::to_string(i) + " of a long act\n";
    // Gives 61 paragraphs, kAct and the 60 numbered lines; the last line end adds no empty one.
    const uint32_t act = StoreAct("Act", kAct + std::string("\n") + text);
    DocWindow* w = Show(act);
    ASSERT_NE(w, nullptr);
    // The starting state: a document just opened has nothing to save, so a later true comes from
    // the step before it.
    EXPECT_FALSE(w->CanSave());
    Viewer* v = w->PaneViewer(0);
    ASSERT_NE(v, nullptr);
    SendMessageA(v->handle, WM_COMMAND, kCmdSelectAll, 0);
    SendMessageA(v->handle, WM_COMMAND, kCmdCopy, 0);
    Loop();
    EXPECT_FALSE(w->CanSave()) << "after Select All and Copy";

    DocArray one;
    one.Insert(act);
    PlaceDocuments(CreateFolder("Acts", kRootFolder), 1, one, nullptr);
    // Pending updates are delivered and the messages handled before the check, so a change that
    // reaches the window late is still seen.
    FlushDocUpdates();
    Loop();
    EXPECT_FALSE(w->CanSave()) << "after Put in folder";

    ScrObjText* first = Paragraph(w);
    ASSERT_NE(first, nullptr);
    AnswerSetBookmark(nullptr, "A note", "Acts");
    SetBookmark(*first, 6, 13, act, 0, 1);
    FlushDocUpdates();
    Loop();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_FALSE(w->CanSave()) << "after Set bookmark";
    EXPECT_TRUE(w->MayClose());

    // An edit of the text asks.
    w->OnCommand(2715);
    ASSERT_TRUE(w->editMode);
    // The viewer is fetched anew after the switch to edit mode, and it needs the focus before text
    // is typed.
    v = w->PaneViewer(0);
    ASSERT_NE(v, nullptr);
    ::SetFocus(v->handle);
    headless::TypeText("x");
    Loop();
    EXPECT_TRUE(w->CanSave()) << "after a typed character";
}

}  // namespace
}  // namespace user_test

namespace user_test {
namespace {

// A bookmark's mark is placed each time its document is shown: in the same
// window again, and after the program started anew; the note shows the
// comment.
TEST_F(BookmarksTest, AMarkIsShownEachTimeAndAfterARestart) {
    // A short English act, and a long Russian one marked from the first
    // word of a paragraph far down.
    std::string russian;
    // Line i starts with a six-letter word, a blank and the number i, one byte a character.
    for (int i = 0; i < 40; i++)
        russian += "\xD1\xF2\xE0\xF2\xFC\xFF " + std::to_string(i) +
                   ". \xCF\xF0\xE0\xE2\xEE \xE3\xF0\xE0\xE6\xE4\xE0\xED \xED\xE0 \xF2\xF0\xF3\xE4 "
                   "\xE8 \xEE\xF2\xE4\xFB\xF5 \xEE\xF5\xF0\xE0\xED\xFF\xE5\xF2\xF1\xFF \xE7\xE0\xEA\xEE\xED\xEE\xEC.\n";
    struct Case {
        const char* name;
        std::string text;
        int paragraph, from, to;
    };
    // In the long text paragraph 30 starts with the six-letter word, then "30." at bytes 7 to 9.
    // The range 1 to 10 thus runs from inside the first word to just behind that full stop.
    const Case cases[] = {{"short", kAct, 0, 6, 13}, {"long", russian, 30, 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t act = StoreAct(c.name, c.text);
        DocWindow* w = Show(act);
        ASSERT_NE(w, nullptr);
        // Looks the paragraph up again in whichever window is passed, as each showing has objects
        // of its own.
        auto paragraph = [&](DocWindow* window) -> ScrObjText* {
            Viewer* v = window ? window->PaneViewer(0) : nullptr;
            return v ? dynamic_cast<ScrObjText*>(v->ObjectAt(c.paragraph)) : nullptr;
        };
        ASSERT_NE(paragraph(w), nullptr);
        AnswerSetBookmark(nullptr, "Note on the place", "Acts");
        SetBookmark(*paragraph(w), c.from, c.to, act, 0, 1);
        ASSERT_TRUE(steps.empty());
        const DocArray marks = BookmarksOf(act);
        ASSERT_EQ(marks.Count(), 1);
        const uint32_t mark = marks.GetAt(0);
        // Taken with the mark in place, so later windows must match in the mark's position as well
        // as in the words.
        const std::string shown = Shown(paragraph(w));
        auto check = [&](DocWindow* window, const char* when) {
            SCOPED_TRACE(when);
            ScrObjText* text = paragraph(window);
            ASSERT_NE(text, nullptr);
            ASSERT_EQ(Markers(text).size(), 1u);
            EXPECT_EQ(Markers(text)[0].first, bookmark::kMarker);
            EXPECT_EQ(Markers(text)[0].second, mark);
            EXPECT_EQ(Shown(text), shown);
            // Placing the mark on show must not count as an edit, or closing would ask to save.
            EXPECT_FALSE(window->CanSave());
        };
        // The window closed and the document shown again.
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
        FlushDocUpdates();
        check(Show(act), "shown again");

        // A new start: the database and the user's volume opened anew.
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
        DetachUserVolume();
        // The windows are gone and the user volume is detached by now. The application's pointer
        // is cleared before the assignment below destroys the old database, so it never points to
        // a dead one.
        SetAppDataBase(nullptr);
        database = std::make_unique<myDataBase>();
        SetAppDataBase(database.get());
        database->AddVolume(folder.SystemPath("base.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // Reset so that the 1 asserted below comes from this opening and is not left over from
        // SetUp.
        UserVolumeReady() = 0;
        OpenUserVolume(0);
        ASSERT_EQ(UserVolumeReady(), 1);
        check(Show(act), "after a restart");
        Doc doc(database.get());
        doc.Read(mark);
        EXPECT_EQ(FieldText(doc, bookmark::kComment).rfind("Note on the place", 0), 0u);
        // Leaves no window open for the next case.
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
    }
}

}  // namespace
}  // namespace user_test
