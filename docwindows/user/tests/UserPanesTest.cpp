// The user panes of a document window: the folders holding the document and
// its bookmarks, hidden while empty and shown once another window stores
// the first entry; marks of a deleted bookmark go from every window.
#include <algorithm>
#include <vector>

#include "UserFixture.h"
#include "database/app/Update.h"
#include "database/documents/DocKinds.h"
#include "userfolders/Bookmarks.h"
#include "userfolders/FolderDialogs.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"

namespace user_test {
namespace {

// Follows the two user panes of a document window while other code changes the user volume. A test
// opens windows, changes folders or bookmarks, then calls Deliver so that the change reaches the
// windows, and only then looks at panes, lists and marks. Without Deliver the checks would see the
// state before the change. The bookmark hooks are registered for each test and reset before the
// base fixture closes the windows.
class UserPanesTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        OpenUserVolume(0);
        ASSERT_EQ(UserVolumeReady(), 1);
        RegisterBookmarks();
    }
    void TearDown() override {
        TheBookmarkHooks() = BookmarkHooks{};
        ParentFolderHistory().SetDefaults();
        UserTest::TearDown();
    }

    // Finds the new window by comparing the windows before and after, so it works with others
    // open. Null means that no window was added.
    DocWindow* Show(uint32_t number) {
        const std::vector<DocWindow*> before = AllDocWindows();
        OpenDocumentByNumber(1, number, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        Loop();
        for (DocWindow* w : AllDocWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
        return nullptr;
    }

    // The list of the user pane of that field (0xF600 folders, 0xF601
    // bookmarks when both exist), null when there is none.
    static ScrObjList* UserList(DocWindow* w, uint16_t field, int* pane = nullptr) {
        const int i = w->PaneOfField(field);
        // Set even when the result is null, so a caller can tell a missing pane (-1) from a pane
        // without a list.
        if (pane) *pane = i;
        Viewer* v = i >= 0 && w->IsUserPane(i) ? w->PaneViewer(i) : nullptr;
        return v && v->Field() ? dynamic_cast<ScrObjList*>(v->Field()->ObjectAt(0)) : nullptr;
    }

    static std::vector<uint32_t> Shown(ScrObjList* list) {
        std::vector<uint32_t> out;
        for (int line = 0; list && line < list->Lines(); ++line) out.push_back(list->DocumentAt(line));
        return out;
    }

    static bool Hidden(DocWindow* w, int pane) { return (w->PaneFlags(pane) & SplitWindow::kHiddenPane) != 0; }

    static void Deliver() {
        // Flushing comes first: it sends out the collected changes, and the loop then handles the
        // messages they lead to.
        FlushDocUpdates();
        Loop();
    }
};

TEST_F(UserPanesTest, AFolderPaneAppearsWhenAnotherWindowPutsTheDocumentIntoAFolder) {
    struct Case {
        uint16_t area;
    };
    // Area 5 is listed through the folders' attribute 25.
    for (const Case c : {Case{1}, Case{5}}) {
        SCOPED_TRACE(c.area);
        // The window of the first round is still open in the second, so the second round also runs
        // with an older listener's window around.
        const uint32_t act = StoreDocument(c.area, "act");
        DocWindow* w = Show(act);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->userPaneCount, 2);
        int pane = -1;
        ScrObjList* folders = UserList(w, 0xF600, &pane);
        ASSERT_NE(folders, nullptr);
        EXPECT_EQ(folders->Area(), kFolderArea);
        // The folder field that lists this area: 21 for area 1, 25 for area 5.
        EXPECT_EQ(folders->LinkField(), 20 + c.area);
        EXPECT_EQ(folders->Flags(), ScrObjList::kKindOffered);
        EXPECT_TRUE(Hidden(w, pane));
        EXPECT_EQ(w->updateItems.size(), 2u);
        // The panes are titled by the plural of the user volume's area names.
        EXPECT_STREQ(w->PaneTitle(pane), "Folders");
        int bookmarksPane = -1;
        ASSERT_NE(UserList(w, 0xF601, &bookmarksPane), nullptr);
        EXPECT_STREQ(w->PaneTitle(bookmarksPane), "Bookmarks");

        // The name carries the area because the second round must not reuse the first one's name.
        // Creating the folder is already a change to folders, but must not show the pane while the
        // document isn't in it.
        const uint32_t folder = CreateFolder(("Folder " + std::to_string(c.area)).c_str(), kRootFolder);
        Deliver();
        EXPECT_TRUE(Hidden(w, pane));  // a folder without the document
        DocArray one;
        one.Insert(act);
        PlaceDocuments(folder, c.area, one, nullptr);
        Deliver();
        // The folders' listener posted once and went; the bookmarks' stays.
        EXPECT_EQ(w->updateItems.size(), 1u);
        // Looked up again, since the list and the pane index from before the update may no longer
        // hold.
        folders = UserList(w, 0xF600, &pane);
        EXPECT_FALSE(Hidden(w, pane));
        EXPECT_EQ(Shown(folders), std::vector<uint32_t>{folder});
    }
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(UserPanesTest, ADeletedBookmarkLosesItsMarksInEveryWindow) {
    const uint32_t act = StoreDocument(1, "act");
    {
        Doc doc(database.get());
        doc.Read(act);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        auto* text = dynamic_cast<DocTextField*>(doc.GetTextField(4, 1));
        auto* p = new DocObjText(text, 0);
        text->InsertObject(p, -1);
        // 16 is the length of the text without its closing zero: 5 + 1 + 4 + 1 + 5.
        p->Text().Write("Alpha beta gamma", 16);
        doc.Store(nullptr);
        doc.EndSave();
    }
    DocWindow* first = Show(act);
    ASSERT_NE(first, nullptr);
    auto* text = dynamic_cast<ScrObjText*>(first->PaneViewer(0)->ObjectAt(0));
    ASSERT_NE(text, nullptr);
    // Queued before SetBookmark, which asks through a modal dialog and returns only once that is
    // answered.
    steps.push_back([](Window* w) { PostMessageA(w->handle, WM_COMMAND, IDOK, 0); });
    SetBookmark(*text, 7, 11, act, 0, 1);
    Deliver();
    // Opened after the bookmark was stored, so it gets its mark on loading, while the first window
    // got it through the update. The deletion has to reach both.
    DocWindow* second = Show(act);
    ASSERT_NE(second, nullptr);
    const auto marks = [](DocWindow* w) {
        auto* t = dynamic_cast<ScrObjText*>(w->PaneViewer(0)->ObjectAt(0));
        // 99 stands for "no text object", so a failed lookup can't pass as 0 marks after the
        // deletion.
        return t ? t->Markers().Count() : 99u;
    };
    ASSERT_EQ(marks(first), 1u);
    ASSERT_EQ(marks(second), 1u);
    // The bookmarks pane of the second window lists it.
    int pane = -1;
    ScrObjList* bookmarks = UserList(second, 0xF601, &pane);
    ASSERT_NE(bookmarks, nullptr);
    ASSERT_EQ(Shown(bookmarks).size(), 1u);
    EXPECT_FALSE(Hidden(second, pane));

    DeleteDocument(Shown(bookmarks)[0], database.get(), nullptr, nullptr, 1);
    Deliver();
    EXPECT_EQ(marks(first), 0u);
    EXPECT_EQ(marks(second), 0u);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(UserPanesTest, NoUserPanesInEditModeOrWithoutTheUserVolume) {
    const uint32_t act = StoreDocument(1, "act");
    DocWindow* w = Show(act);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->userPaneCount, 2);
    // Edit mode must drop the listeners along with the panes, or a later change would be sent to
    // panes that are gone. Leaving it brings both panes back.
    w->SetEditMode(1, nullptr);
    ASSERT_EQ(w->editMode, 1);
    EXPECT_EQ(w->userPaneCount, 0);
    EXPECT_TRUE(w->updateItems.empty());
    w->SetEditMode(0, nullptr);
    EXPECT_EQ(w->userPaneCount, 2);

    // Clearing the flag is enough to act as if there were no user volume. It is checked on a newly
    // opened window; the one already open isn't looked at again.
    UserVolumeReady() = 0;
    DocWindow* other = Show(act);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->userPaneCount, 0);
    EXPECT_EQ(other->PaneOfField(0xF600), -1);
}

}  // namespace
}  // namespace user_test
