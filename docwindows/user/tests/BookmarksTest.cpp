// Bookmarks set over the text of a document window, the whole-document
// comment, and hyperlinks inserted from "Insert hyperlink", on a user volume
// made in a temporary Home.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UserFixture.h"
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

constexpr const char* kAct = "The quick brown fox jumps over the lazy dog";

class BookmarksTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        OpenUserVolume(0);
        ASSERT_EQ(UserVolumeReady(), 1);
        RegisterBookmarks();
        RememberedBookmarkChoices() = BookmarkChoices{};
    }
    void TearDown() override {
        TheBookmarkHooks() = BookmarkHooks{};
        // The folder names typed here stay out of the other tests.
        ParentFolderHistory().SetDefaults();
        UserTest::TearDown();
    }

    uint32_t StoreAct(const std::string& name, const std::string& text) {
        Doc doc(database.get());
        doc.SetArea(1);
        doc.SetStringField(1, name.c_str());
        auto* field = new DocTextField(4);
        doc.AddField(field);
        auto* p = new DocObjText(field, 0);
        field->InsertObject(p, -1);
        p->Text().Write(text.data(), uint32_t(text.size()));
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // The new window of the document.
    DocWindow* Show(uint32_t number, int edit = 0) {
        const std::vector<DocWindow*> before = AllDocWindows();
        OpenDocumentByNumber(1, number, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        Loop();
        for (DocWindow* w : AllDocWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) {
                if (edit) w->OnCommand(2715);
                return w;
            }
        return nullptr;
    }

    static ScrObjText* Paragraph(DocWindow* w) {
        Viewer* v = w ? w->PaneViewer(0) : nullptr;
        return v ? dynamic_cast<ScrObjText*>(v->ObjectAt(0)) : nullptr;
    }

    // {kind, value} of each marker.
    static std::vector<std::pair<uint16_t, uint32_t>> Markers(ScrObjText* text) {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (uint32_t i = 0; i < text->Markers().Count(); i++) {
            const DocMarker m = text->Markers()[i];
            out.emplace_back(uint16_t(m.kind), uint32_t(m.value));
        }
        return out;
    }

    // The paragraph's bytes with soft line ends as blanks and without the
    // blank that ends a paragraph.
    static std::string Shown(ScrObjText* text) {
        const std::vector<uint8_t> bytes = text->Bytes();
        std::string s(bytes.begin(), bytes.end());
        for (char& c : s)
            if (c == '\r') c = ' ';
        if (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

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
        steps.push_back([=](Window* w) {
            auto* d = dynamic_cast<UserComDlg*>(w);
            ASSERT_NE(d, nullptr);
            char text[200] = "";
            d->nameEdit.GetText(text, sizeof text);
            if (proposed) *proposed = text;
            if (name) d->nameEdit.SetText(name);
            if (comment) d->commentEdit.SetText(comment);
            if (folderName) d->folder.SetText(folderName);
            PostMessageA(w->handle, WM_COMMAND, deleteIt ? UserComDlg::kDeleteId : IDOK, 0);
        });
    }

    // Answers "Insert hyperlink": the folder's first bookmark with the two
    // check boxes.
    void AnswerInsertLink(const char* folderName, int byPlace, int deleteMark) {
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

    std::string FolderOf(uint32_t mark) {
        Doc doc(database.get());
        doc.Read(mark);
        TavrixField* f = doc.FindField(kLinkFieldType, bookmark::kFolder);
        return f ? NameOfFolder(f->GetValue()) : "";
    }
};

TEST(CopyBookmarkText, BlanksBoxCharactersAndControlBytesFold) {
    struct Case {
        std::string in;
        int max;
        std::string out;
    };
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
        std::unique_ptr<char[]> got(CopyBookmarkText(c.in.data(), int(c.in.size()), c.max));
        EXPECT_EQ(std::string(got.get()), c.out) << c.in;
    }
    EXPECT_EQ(IsBoxChar(128), 0);
    EXPECT_EQ(IsBoxChar(129), 1);
    EXPECT_EQ(IsBoxChar(143), 1);
    EXPECT_EQ(IsBoxChar(144), 0);
}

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
    EXPECT_EQ(doc.FindField(kDateFieldType, bookmark::kWords)->GetValue(), 2u);
    EXPECT_NE(doc.FindField(kMarkFieldType, bookmark::kPlace), nullptr);
    EXPECT_EQ(FieldText(doc, bookmark::kComment).rfind("Note on the fox", 0), 0u);
    // A new folder under the root.
    EXPECT_EQ(FolderOf(mark), "Acts");
    EXPECT_TRUE(TheVisitedDocs().ContainsDoc(mark, kBookmarkArea));

    const std::string shown = Shown(text);
    EXPECT_EQ(shown, std::string("The \x04quick brown\x05 fox jumps over the lazy dog"));
    ASSERT_EQ(Markers(text).size(), 1u);
    EXPECT_EQ(Markers(text)[0].first, bookmark::kMarker);
    EXPECT_EQ(Markers(text)[0].second, mark);

    // Shown again in another window: the mark is placed over the same words.
    DocWindow* again = Show(act);
    ASSERT_NE(again, w);
    ScrObjText* second = Paragraph(again);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Markers(second).size(), 1u);
    EXPECT_EQ(Markers(second)[0].second, mark);
    EXPECT_EQ(Shown(second), shown);
}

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
    SetBookmark(*text, 5, 21, act, mark, 1);
    EXPECT_EQ(proposed, "first");  // the existing bookmark's name
    DocArray marks = BookmarksOf(act);
    ASSERT_EQ(marks.Count(), 1);
    EXPECT_EQ(marks.GetAt(0), mark);
    Doc doc(database.get());
    doc.Read(mark);
    EXPECT_EQ(doc.FindField(kDateFieldType, bookmark::kWords)->GetValue(), 3u);
    ASSERT_EQ(Markers(text).size(), 1u);

    AnswerSetBookmark(nullptr, nullptr, nullptr, nullptr, 1);
    SetBookmark(*text, 6, 20, act, mark, 1);
    EXPECT_FALSE(Holds(mark));
    EXPECT_EQ(Markers(text).size(), 0u);
    EXPECT_TRUE(shell.errors.empty());
}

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
        EXPECT_EQ(d->OnOK(), 0);
        EXPECT_EQ(d->done, 0);
        EXPECT_FALSE(ComboText(d->folder).empty());  // the root again
        PostMessageA(w->handle, WM_COMMAND, IDCANCEL, 0);
    });
    EditBookmark(act);
    EXPECT_EQ(shell.errors, std::vector<int>{kMsgFolderNotFound});
    EXPECT_EQ(BookmarksOf(act).Count(), 0);
}

TEST_F(BookmarksTest, InsertedHyperlinksByPlaceAndByDocumentAndTheirUndo) {
    const uint32_t target = StoreAct("Target", "Alpha beta gamma delta epsilon");
    const uint32_t act = StoreAct("Act", kAct);
    // A place bookmark and a whole-document one in folder "Links".
    DocWindow* tw = Show(target);
    AnswerSetBookmark("gamma", nullptr, "Links");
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
            ASSERT_LT(value, text->ContextMarks().Count());
            const ContextMark& place = text->ContextMarks().At(value);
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
        text = Paragraph(w);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Markers(text).size(), 0u);
        EXPECT_EQ(Shown(text), kAct);
    }
    EXPECT_TRUE(shell.errors.empty());
}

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
    SetBookmark(*text, 20, 25, act, 0, 0);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace user_test
