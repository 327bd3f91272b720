// The documents visited in a run: the record, where visits are recorded,
// and the "Visited documents" pseudo-document and its window.
#include "UserFixture.h"
#include "core/Saved.h"
#include "core/VirtualText.h"
#include "database/documents/DocKinds.h"
#include "database/fields/ArrayField.h"
#include "database/fields/LinkField.h"
#include "platform/input.h"
#include "viewer/ViewerHooks.h"

namespace user_test {
namespace {

class VisitedDocsTest : public UserTest {
protected:
    void SetUp() override {
        // The base fixture comes first, then the volume that the stored documents need. The
        // restorer is registered so that CreateCfgWindow can rebuild document windows from their
        // saved state.
        UserTest::SetUp();
        OpenUserVolume(0);
        RegisterDocWindowRestorer();
    }

    // The numbers of a BrowsedDoc's lists, in field order.
    static std::vector<uint16_t> ListFields(Doc& doc) {
        // The numbers are kept in the order met and not sorted, so that callers can check the
        // order of the fields too.
        std::vector<uint16_t> out;
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
            if (f->TypeCode() == kArrayFieldType) out.push_back(f->FieldNumber());
        return out;
    }
};

TEST_F(VisitedDocsTest, TheRecordKeepsOneMemberPerAreaWithTheNewestStamp) {
    VisitedDocs record;
    // AddVisit answers 1 for a document new to its area and 0 for a repeated one. The three visits
    // are stamped 1, 2 and 3: document 40 moves from 1 to 3, 41 keeps 2, and the count stays at 2.
    EXPECT_EQ(record.AddVisit(40, 3), 1);
    EXPECT_EQ(record.AddVisit(41, 3), 1);
    EXPECT_EQ(record.AddVisit(40, 3), 0);
    const BrowseDocArea* area = record.Find(3);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->visited->Count(), 2);
    EXPECT_EQ(area->weights->Count(), 2u);
    EXPECT_EQ(area->weights->Find(40), 3u);
    EXPECT_EQ(area->weights->Find(41), 2u);

    // Area 0xFFFF matches a document in whichever area it was recorded. Areas 2 and 4 lie on
    // either side of the recorded 3 and must not match.
    struct Case {
        uint32_t document;
        uint16_t area;
        int found;
    } cases[] = {{40, 3, 1}, {40, 0xFFFF, 1}, {40, 4, 0}, {42, 0xFFFF, 0}, {40, 2, 0}};
    for (const Case& c : cases) EXPECT_EQ(record.ContainsDoc(c.document, c.area), c.found) << c.document << "/" << c.area;
    // Areas go in sorted, whatever the order of visits.
    record.AddVisit(7, 9);
    // After area 3, area 9 goes in behind it and area 1 in front, so both ends of the sorted list
    // are tried.
    record.AddVisit(8, 1);
    EXPECT_TRUE(record.ContainsDoc(8, 1) && record.ContainsDoc(7, 9) && record.ContainsDoc(41, 3));
}

TEST_F(VisitedDocsTest, OpeningRestoringAndBookmarksRecordVisits) {
    const uint32_t act = StoreDocument(5, "act");
    const uint32_t other = StoreDocument(1, "other");
    // Storing a document is not a visit, so the record found later must come from the opening.
    EXPECT_FALSE(IsVisitedDoc(act));

    // Opening by number.
    ASSERT_EQ(OpenDocumentByNumber(1, act, 0, nullptr, nullptr, 0, nullptr, 0, 0), 1);
    // Pending messages are run before the record is looked at, here and after each later opening.
    Loop();
    EXPECT_TRUE(TheVisitedDocs().ContainsDoc(act, 5));
    EXPECT_TRUE(IsVisitedDoc(act));  // a link to it is drawn as visited

    // A window restored from its state record.
    OpenDocumentByNumber(1, other, 0, nullptr, nullptr, 0, nullptr, 0, 0);
    Loop();
    DocWindow* shown = AllDocWindows().front();
    VirtualText saved;
    shown->SaveState(saved);
    // Opening the document has already recorded it. With the record emptied, only the restored
    // window can put it back.
    TheVisitedDocs().Clear();
    saved.Seek(0);
    Window* restored = CreateCfgWindow(nullptr, DocWindow::kSavedKind, &saved);
    Loop();
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(TheVisitedDocs().ContainsDoc(other, 1));

    // A bookmark: the bookmark itself is recorded in area 1001.
    UserDoc mark(database.get());
    mark.SetArea(kBookmarkArea);
    mark.SetStringField(1, "mark");
    // Field 3 links to the marked document, but the number expected below is that of the bookmark,
    // not of act.
    mark.AddField(new LinkField(3, act));
    mark.AddField(new LinkField(kFolderParent, kRootFolder));
    DocNumberRange range(kUserNumbers);
    mark.BeginSave(&range, nullptr, Doc::LockNumber::kYes);
    mark.Store(nullptr);
    mark.EndSave();
    OpenDocumentByNumber(1, mark.Number(), 0, nullptr, nullptr, 0, nullptr, 0, 0);
    Loop();
    EXPECT_TRUE(TheVisitedDocs().ContainsDoc(mark.Number(), kBookmarkArea));
}

TEST_F(VisitedDocsTest, TheVisitedDocumentsListPerAreaInStructureOrder) {
    {
        BrowsedDoc empty;
        EXPECT_EQ(empty.Area(), kFolderArea);
        char name[64] = "";
        empty.FindField(kStringFieldType, 1)->GetText(name, sizeof name);
        EXPECT_STREQ(name, "Visited documents");
        EXPECT_EQ(empty.FindField(kLinkFieldType, BrowsedDoc::kFormLinkField)->GetValue(), kVisitedForm);
        // Only the name and the form link: with no visits there are no list fields, not even empty
        // ones.
        EXPECT_EQ(empty.FieldCount(), 2u);
        // A BrowsedDoc is on the list that FirstBrowsedDoc starts from for as long as it lives;
        // leaving the block takes it off again.
        EXPECT_EQ(FirstBrowsedDoc(), &empty);
    }
    EXPECT_EQ(FirstBrowsedDoc(), nullptr);

    const uint32_t act5 = StoreDocument(5, "five"), act1 = StoreDocument(1, "one");
    // Area 5 is visited before area 1, yet the lists must come as 21 and 25, each numbered 20 plus
    // its area.
    TheVisitedDocs().AddVisit(act5, 5);
    TheVisitedDocs().AddVisit(act1, 1);
    BrowsedDoc doc;
    EXPECT_EQ(ListFields(doc), (std::vector<uint16_t>{21, 25}));
    auto* five = dynamic_cast<ArrayField*>(doc.FindField(kArrayFieldType, 25));
    ASSERT_NE(five, nullptr);
    EXPECT_TRUE(five->Documents().Contains(act5));
    ASSERT_NE(five->Weights(), nullptr);
    // The list carries the visit stamps as weights; act5 was the first visit recorded, hence 1.
    EXPECT_EQ(five->Weights()->Find(act5), 1u);

    // Its window cannot be saved; Shift asks for a new one.
    // Its form's area captions are panes of their own.
    ASSERT_EQ(OpenVisitedDocs(0), 1);
    EXPECT_TRUE(shell.errors.empty());
    Loop();
    ASSERT_EQ(AllDocWindows().size(), 1u);
    DocWindow* w = AllDocWindows().front();
    // Comparing with the whole mask demands both flags; a plain test for non-zero would pass with
    // either one.
    EXPECT_EQ(w->flags & (DocWindow::kCannotSave | DocWindow::kVisited), DocWindow::kCannotSave | DocWindow::kVisited);
    int state = 0;
    w->CommandState(kDocCmdSaveToDatabase, &state);
    EXPECT_FALSE(state & 1);
    // The argument 1 stands for Shift, so a second window appears beside the first.
    OpenVisitedDocs(1);
    Loop();
    EXPECT_EQ(AllDocWindows().size(), 2u);

    // Restored, it is built anew from the record of this run.
    VirtualText saved;
    w->SaveState(saved);
    // Stored and visited after the state was saved, so the restored window can show it only if its
    // lists are built from the current record and not from the saved bytes.
    const uint32_t act5b = StoreDocument(5, "five b");
    TheVisitedDocs().AddVisit(act5b, 5);
    saved.Seek(0);
    auto* restored = dynamic_cast<DocWindow*>(CreateCfgWindow(nullptr, DocWindow::kSavedKind, &saved));
    Loop();
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->Document(), nullptr);
    auto* list = dynamic_cast<ArrayField*>(restored->Document()->FindField(kArrayFieldType, 25));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Documents().Contains(act5b));
}

}  // namespace
}  // namespace user_test
