// The folder tree and its dialogs on a user volume made in a temporary Home.
#include <algorithm>

#include "UserFixture.h"
#include "database/documents/DocKinds.h"
#include "database/fields/ArrayField.h"
#include "database/fields/LinkField.h"
#include "userfolders/FolderDialogs.h"
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"

namespace user_test {
namespace {

// Checks folder creation, filing and the folder window against a user volume that each test opens
// anew. The helpers read results back from the database through a fresh Doc, so a check sees what
// was stored and not what a dialog still holds: a parent is a link field, a folder's contents are
// array fields, one for each area. Tests of dialogs queue a step before the modal call starts; the
// fixture's idle hook runs it while the dialog waits, and the step has to bring the dialog to its
// end. Errors shown to the user gather in the shell, so tests clear that list between cases.
class FoldersTest : public UserTest {
protected:
    // The base fixture has to run first, since it sets the Home folder and the database the user
    // volume is opened with. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override {
        UserTest::SetUp();
        OpenUserVolume(0);
        ASSERT_EQ(UserVolumeReady(), 1);
    }

    // Gives 0 when the folder has no parent link, so a missing link and a link to 0 look the same
    // to the caller.
    uint32_t Parent(uint32_t folder) {
        Doc doc(database.get());
        doc.Read(folder);
        TavrixField* link = doc.FindField(kLinkFieldType, kFolderParent);
        return link ? link->GetValue() : 0;
    }

    // The documents of the folder's list 20 + area.
    std::vector<uint32_t> List(uint32_t folder, uint16_t area) {
        Doc doc(database.get());
        doc.Read(folder);
        // FindField returns the base field type, hence the cast. A folder that never got a list
        // for this area gives null and so an empty result, the same as a list with nothing in it.
        auto* list = dynamic_cast<ArrayField*>(doc.FindField(kArrayFieldType, uint16_t(20 + area)));
        std::vector<uint32_t> out;
        if (list) list->Documents().ForEach([&](uint32_t n) { out.push_back(n); });
        return out;
    }

    uint32_t Weight(uint32_t folder, uint16_t area, uint32_t document) {
        Doc doc(database.get());
        doc.Read(folder);
        auto* list = dynamic_cast<ArrayField*>(doc.FindField(kArrayFieldType, uint16_t(20 + area)));
        // Weights are optional on a list. 0 covers no list, no weights and no entry, so a test
        // must file with a weight other than 0 to prove anything.
        return list && list->Weights() ? list->Weights()->Find(document) : 0;
    }

    // Writes the parent link straight into the document, past the checks PlaceDocuments makes.
    // That is how a test can build a cycle of parents, which the normal way refuses.
    void SetParent(uint32_t folder, uint32_t parent) {
        UserDoc doc(database.get());
        doc.Read(folder);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.FindField(kLinkFieldType, kFolderParent)->SetValue(parent);
        doc.FindField(kLinkFieldType, kFolderParent)->SetModified(1);
        doc.Store(nullptr);
        doc.EndSave();
    }

    // Makes the least a bookmark needs here: its area, a name and a link to its folder. The link
    // has the same field number as a folder's parent link, so Parent() reads bookmarks too.
    uint32_t StoreBookmark(uint32_t folder) {
        UserDoc doc(database.get());
        doc.SetArea(kBookmarkArea);
        doc.SetStringField(1, "mark");
        doc.AddField(new LinkField(kFolderParent, folder));
        // A new document needs a number, drawn from the user range during the save. Number() is
        // therefore read only after EndSave.
        DocNumberRange range(kUserNumbers);
        doc.BeginSave(&range, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // Runs "Place document in folder" for the document with the text typed.
    void PlaceDocument(uint32_t document, uint16_t area, const std::string& text) {
        // The step runs later, from inside Execute, so it keeps its own copy of the text.
        steps.push_back([text](Window* w) {
            auto* dialog = dynamic_cast<AddFolderDlg*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->folder.SetText(text.c_str());
            // Posted and not sent: the step returns first, and the dialog's own message loop then
            // handles OK as if it had been clicked.
            PostMessageA(w->handle, WM_COMMAND, IDOK, 0);
        });
        AddFolderDlg dialog(document, area);
        dialog.Execute();
        // A step still queued means the dialog never came up. It would otherwise answer the next
        // dialog by mistake.
        EXPECT_TRUE(steps.empty());
    }
};

// Each row runs a new dialog. A missing name leaves the typed parent alone, while an unknown or
// empty parent is replaced by the main folder as a proposal. The last row shows that the parent
// may be a mask: "La*" finds "Laws", and the folder is created there.
TEST_F(FoldersTest, CreateFolderRefusesAndProposesAsTheCasesSay) {
    const uint32_t laws = CreateFolder("Laws", kRootFolder);
    struct Case {
        const char* name;
        const char* parent;
        int error;             // 0: created
        const char* parentAfter;  // the parent combo afterwards
    } cases[] = {
        {"", "Laws", kMsgNoFolderName, "Laws"},
        {"New", "Nowhere", kMsgFolderNotFound, "Main folder"},
        {"New", "", kMsgFolderNotFound, "Main folder"},
        {"Laws", "Main folder", kMsgFolderExists, "Main folder"},
        {"Decrees", "La*", 0, nullptr},
    };
    for (const Case& c : cases) {
        shell.errors.clear();
        std::string after;
        NewFolderDlg dialog(0, 2);
        steps.push_back([&](Window* w) {
            // With no window to reuse, the box is checked and disabled, so the user can't choose
            // otherwise. The created row later expects newWindow to be 1 for the same reason.
            EXPECT_EQ(dialog.newWindowBox.GetCheck(), 1);
            EXPECT_FALSE(IsWindowEnabled(dialog.newWindowBox.handle));
            dialog.name.SetText(c.name);
            dialog.parentCombo.SetText(c.parent);
            // OnOK is called directly to see its result. 0 means the entry was refused and the
            // dialog is still up, so the step reads the corrected parent and then cancels; without
            // that Execute would not return.
            const int closed = dialog.OnOK();
            char text[256] = "";
            dialog.parentCombo.GetText(text, sizeof text);
            after = text;
            if (!closed) PostMessageA(w->handle, WM_COMMAND, IDCANCEL, 0);
        });
        dialog.Execute();
        // Null marks the row that creates a folder, where the text left in the combo is not
        // checked.
        if (c.parentAfter) {
            EXPECT_EQ(after, c.parentAfter) << c.name << "/" << c.parent;
        }
        if (c.error) {
            // Compares the whole list, so a second message for the same mistake fails as well.
            EXPECT_EQ(shell.errors, std::vector<int>{c.error}) << c.name << "/" << c.parent;
            EXPECT_EQ(dialog.created, 0u);
        } else {
            EXPECT_TRUE(shell.errors.empty());
            ASSERT_NE(dialog.created, 0u);
            EXPECT_GT(dialog.created, kRootFolder);
            EXPECT_EQ(Parent(dialog.created), laws);
            EXPECT_EQ(FindFolderByName(c.name), dialog.created);
            EXPECT_EQ(dialog.newWindow, 1);
        }
    }
    // No window to reuse: the new folder opens in a window of its own.
    steps.push_back([](Window* w) {
        auto* dialog = dynamic_cast<NewFolderDlg*>(w);
        dialog->name.SetText("Opened");
        PostMessageA(w->handle, WM_COMMAND, IDOK, 0);
    });
    shell.errors.clear();
    // The step types only a name. The parent comes from the folder given here, which the last
    // check of this test confirms.
    RunNewFolderDlg(laws);
    Loop();
    EXPECT_TRUE(shell.errors.empty());  // the folder form's captions make panes
    ASSERT_EQ(AllDocWindows().size(), 1u);
    EXPECT_GT(AllDocWindows().front()->Count(), 1);
    ScreenDoc* shown = AllDocWindows().front()->Document();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Number(), FindFolderByName("Opened"));
    EXPECT_EQ(Parent(shown->Number()), laws);
}

// Covers the dialog for filing one document: filing twice, a folder name that does not exist yet,
// and folders that must not end up inside themselves.
TEST_F(FoldersTest, PlacingADocumentAsTheCasesSay) {
    const uint32_t act = StoreDocument(5, "act");
    const uint32_t laws = CreateFolder("Laws", kRootFolder);
    const uint32_t sub = CreateFolder("Sub", laws);

    // The second call finds the document already listed. The exact comparison below would fail on
    // a list holding it twice.
    PlaceDocument(act, 5, "Laws");
    PlaceDocument(act, 5, "Laws");
    EXPECT_EQ(List(laws, 5), std::vector<uint32_t>{act});

    // An unknown name makes the folder under the root.
    PlaceDocument(act, 5, "Fresh");
    const uint32_t fresh = FindFolderByName("Fresh");
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(Parent(fresh), kRootFolder);
    EXPECT_EQ(List(fresh, 5), std::vector<uint32_t>{act});
    EXPECT_TRUE(shell.errors.empty());

    struct Refused {
        uint32_t document;
        const char* into;
    } refused[] = {
        {laws, "Laws"},          // into itself
        {laws, "Sub"},           // into its own sub-folder
        {kRootFolder, "Sub"},    // the root anywhere
        {kRootFolder, "Other"},  // nor into a folder made for it
    };
    // Every row must end in the same single error, whether the target is the folder itself, a
    // folder below it or one not made yet.
    for (const Refused& r : refused) {
        shell.errors.clear();
        PlaceDocument(r.document, kFolderArea, r.into);
        EXPECT_EQ(shell.errors, std::vector<int>{kMsgFolderInItself}) << r.into;
    }
    // Unlike "Fresh" above, "Other" must not exist afterwards: the root is refused before a folder
    // is created for the typed name.
    EXPECT_EQ(FindFolderByName("Other"), 0u);
    EXPECT_TRUE(List(sub, kFolderArea).empty());
}

// PlaceDocuments treats areas differently: folders and bookmarks have one parent link that is
// changed, while other documents are added to an array of the target folder and may be in several
// folders.
TEST_F(FoldersTest, PlaceInFolderMovesRefilesAndSpreads) {
    const uint32_t laws = CreateFolder("Laws", kRootFolder);
    const uint32_t sub = CreateFolder("Sub", laws);
    const uint32_t other = CreateFolder("Other", kRootFolder);

    // Folders: moved under the target, never under themselves.
    EXPECT_EQ(CodeOf([&] { PlaceDocuments(sub, kFolderArea, [&] {
                  DocArray d;
                  d.Insert(laws);
                  return d;
              }(), nullptr); }),
              kMsgFolderInItself);
    // The refusal must come before anything is written, so the old parent still stands.
    EXPECT_EQ(Parent(laws), kRootFolder);
    DocArray moved;
    moved.Insert(sub);
    EXPECT_TRUE(PlaceDocuments(other, kFolderArea, moved, nullptr));
    EXPECT_EQ(Parent(sub), other);

    // Bookmarks: re-filed.
    const uint32_t mark = StoreBookmark(laws);
    DocArray marks;
    marks.Insert(mark);
    PlaceDocuments(other, kBookmarkArea, marks, nullptr);
    EXPECT_EQ(Parent(mark), other);

    // A mixed list: each document into the list of its area, with weights;
    // documents of areas the structure lacks are left out.
    const uint32_t act1 = StoreDocument(1, "one"), act5 = StoreDocument(5, "five");
    {
        // Area 3 lives only in a volume kept out of the merged structure.
        DefAreas* side = BaseStructure({3});
        const IndexedAttribute indexed[] = {{3, 1}};
        MakeVolumeFile(folder.SystemPath("side.db4"), side, indexed, 1);
        // BaseStructure hands its caller a new structure. It is released once the file has been
        // written, as in AddBaseVolume.
        side->Release();
        const std::string sidePath = folder.SystemPath("side.db4");
        // First added without flags at index 0, so that GetVolume(0) can be the target of the
        // save. It is then removed and added again as a program folder volume: the stray document
        // can be found by number, but its area is not in the merged structure.
        database->AddVolume(sidePath.c_str(), 0, kNextNumber, OpenAccess::kReadWrite, 0);
        Doc stray(database.get());
        stray.SetArea(3);
        stray.SetStringField(1, "stray");
        stray.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        stray.Store(nullptr);
        stray.EndSave();
        database->RemoveVolume(0);
        database->AddVolume(sidePath.c_str(), 0, kNextNumber, OpenAccess::kReadWrite, kVolumeProgramFolder);
        DocArray mixed;
        mixed.Insert(act1);
        mixed.Insert(act5);
        mixed.Insert(stray.Number());
        TermWeights weights;
        weights.Add({act1, 7}, 0);
        weights.Add({act5, 9}, 0);
        // The call returns false for this list, yet the checks below expect both known documents
        // to be filed. The result must not be read as "nothing was done".
        EXPECT_FALSE(PlaceDocuments(laws, 0xFFFF, mixed, &weights));
    }
    EXPECT_EQ(List(laws, 1), std::vector<uint32_t>{act1});
    EXPECT_EQ(List(laws, 5), std::vector<uint32_t>{act5});
    EXPECT_EQ(Weight(laws, 5, act5), 9u);
    EXPECT_TRUE(List(laws, 3).empty());

    // Any other area: added to its list, united with what is there.
    const uint32_t act5b = StoreDocument(5, "five b");
    DocArray more;
    more.Insert(act5);
    more.Insert(act5b);
    PlaceDocuments(laws, 5, more, nullptr);
    // act5 is in the old list and in the new one. A plain append would give three entries; the
    // union gives two.
    EXPECT_EQ(List(laws, 5), (std::vector<uint32_t>{act5, act5b}));
}

// A folder or bookmark that cannot be moved is reported, not dropped; the
// others still move, also those after it.
TEST_F(FoldersTest, PlaceInFolderReportsWhatCannotBeMovedAndMovesTheRest) {
    const uint32_t from = CreateFolder("From", kRootFolder);
    const uint32_t to = CreateFolder("To", kRootFolder);
    constexpr uint32_t kMissing = 7;  // no document has it; sorts before the others
    // Both kinds are moved by changing a parent link, one document at a time, so both need the
    // same behaviour on a failure.
    for (const uint16_t area : {kFolderArea, kBookmarkArea}) {
        SCOPED_TRACE(area);
        // Starts out under "From", so finding it under "To" proves a real move.
        const uint32_t moved = area == kFolderArea ? CreateFolder("Moved", from) : StoreBookmark(from);
        DocArray documents;
        documents.Insert(kMissing);
        documents.Insert(moved);
        // Only the fact of an error is required, not which one. Since the missing document is
        // first in order, a loop that stopped there would leave the other one under "From".
        EXPECT_NE(CodeOf([&] { PlaceDocuments(to, area, documents, nullptr); }), 0);
        EXPECT_EQ(Parent(moved), to);
    }
}

TEST_F(FoldersTest, AFolderWindowListsItsSubFoldersAndItsDocuments) {
    const uint32_t laws = CreateFolder("Laws", kRootFolder);
    // A grandchild of the root. It must be in none of the lists, since a folder window shows
    // direct sub-folders only.
    const uint32_t deep = CreateFolder("Deep", laws);
    const uint32_t notes = CreateFolder("Notes", kRootFolder);
    const uint32_t act = StoreDocument(5, "act");
    PlaceDocument(act, 5, "Main folder");
    ASSERT_EQ(OpenDocumentByNumber(1, kRootFolder, 0, nullptr, nullptr, 0, nullptr, 0, 0), 1);
    Loop();
    ASSERT_EQ(AllDocWindows().size(), 1u);
    DocWindow* w = AllDocWindows().front();
    EXPECT_TRUE(shell.errors.empty());
    // Every list of the panes, by the documents it shows.
    std::vector<std::vector<uint32_t>> lists;
    for (int i = 0; i < w->Count(); ++i) {
        Viewer* v = w->PaneViewer(i);
        // A pane may have no viewer, so v is tested before its objects are counted.
        for (int k = 0; v && k < v->ObjectCount(); ++k)
            if (auto* list = dynamic_cast<ScrObjList*>(v->ObjectAt(k))) {
                std::vector<uint32_t> shown;
                for (int line = 0; line < list->Lines(); ++line) shown.push_back(list->DocumentAt(line));
                // Sorted by number because the order of lines is not under test. The expected pair
                // below relies on "Laws" having the lower number.
                std::sort(shown.begin(), shown.end());
                lists.push_back(shown);
                // Every list of the folder form carries "\edit", as an option;
                // its kind stays the one of its list command.
                EXPECT_TRUE(list->Options() & ScrObjList::kOptEdit) << list->Area();
                const uint16_t kind = list->Area() == ScrObjList::kAreaFolders ? ScrObjList::kKindOffered : ScrObjList::kKindForward;
                EXPECT_EQ(list->Flags(), kind) << list->Area();
            }
    }
    // Searched for among all lists, so the order of the panes doesn't matter.
    EXPECT_NE(std::find(lists.begin(), lists.end(), std::vector<uint32_t>{laws, notes}), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), std::vector<uint32_t>{act}), lists.end());
    for (const auto& shown : lists) EXPECT_EQ(std::count(shown.begin(), shown.end(), deep), 0);
}

TEST_F(FoldersTest, PlaceInFolderFromAFolderListRefusesItsOwnFolderAndMovesTheSelection) {
    const uint32_t src = CreateFolder("Src", kRootFolder);
    DocArray acts;
    for (const char* name : {"a1", "a2", "a3"}) acts.Insert(StoreDocument(5, name));
    PlaceDocuments(src, 5, acts, nullptr);
    ASSERT_EQ(OpenDocumentByNumber(1, src, 0, nullptr, nullptr, 0, nullptr, 0, 0), 1);
    Loop();
    DocWindow* w = AllDocWindows().front();
    ScrObjList* list = nullptr;
    // Takes the first list of area 5 in any pane; both loops stop as soon as it is found.
    for (int i = 0; i < w->Count() && !list; ++i)
        if (Viewer* v = w->PaneViewer(i))
            for (int k = 0; k < v->ObjectCount() && !list; ++k)
                if (auto* l = dynamic_cast<ScrObjList*>(v->ObjectAt(k)); l && l->Area() == 5) list = l;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Lines(), 3);
    // The form's "\edit" made the list editable.
    ASSERT_TRUE(list->Options() & ScrObjList::kOptEdit);
    // The middle one of three lines, so the check sees a removal with neighbours on both sides.
    const uint32_t second = list->DocumentAt(1);
    DocArray selection;
    selection.Insert(second);

    steps.push_back([](Window* w) {
        auto* dialog = dynamic_cast<MakeFolderDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(IsWindowVisible(dialog->move.handle));
        EXPECT_EQ(dialog->selected.GetCheck(), 1);
        dialog->folder.SetText("Src");
        // The refusal leaves the dialog open, so this same step can go on with another folder
        // name.
        EXPECT_EQ(dialog->OnOK(), 0);  // the folder that shows the list
        dialog->folder.SetText("Dest");
        dialog->selected.SetCheck(0);
        // Copying and removing are separate choices: with "full" checked all three documents go to
        // "Dest", while the move takes only the selection out of the source list.
        dialog->full.SetCheck(1);
        dialog->OnCommand(MakeFolderDlg::kMoveId);
    });
    // src tells the dialog which folder shows the list. It is what the entry "Src" is refused
    // against.
    RunMakeFolderDlg(*list, selection, 1, src);
    Loop();
    EXPECT_EQ(shell.errors, std::vector<int>{kMsgAlreadyInFolder});
    const uint32_t dest = FindFolderByName("Dest");
    ASSERT_NE(dest, 0u);
    EXPECT_EQ(Parent(dest), kRootFolder);
    EXPECT_EQ(List(dest, 5).size(), 3u);  // the full list placed
    // Only the selected line left the source list.
    ASSERT_EQ(list->Lines(), 2);
    EXPECT_NE(list->DocumentAt(0), second);
    EXPECT_NE(list->DocumentAt(1), second);
}

// Such a cycle can't be made through the dialogs, but a stored volume could hold one, and each
// walk up the parents must still end.
TEST_F(FoldersTest, ACycleOfParentsHangsNoWalk) {
    const uint32_t a = CreateFolder("A", kRootFolder);
    const uint32_t b = CreateFolder("B", a);
    SetParent(a, b);
    std::vector<uint32_t> met;
    // The callback returns true each time, so the end has to come from the walk itself. From A it
    // meets B; the next parent is A again, the start, which is not reported.
    WalkParents(a, [&](uint32_t n) {
        met.push_back(n);
        return true;
    });
    EXPECT_EQ(met, std::vector<uint32_t>{b});
    // The dialogs' guards end too.
    const uint32_t act = StoreDocument(5, "act");
    PlaceDocument(act, 5, "B");
    EXPECT_EQ(List(b, 5), std::vector<uint32_t>{act});
    DocArray folders;
    folders.Insert(CreateFolder("C", kRootFolder));
    // "C" is not among the parents of "A", so a search for it never succeeds and has to notice the
    // circle to finish.
    EXPECT_TRUE(PlaceDocuments(a, kFolderArea, folders, nullptr));
}

}  // namespace
}  // namespace user_test
