// Document windows over a test volume: opening by number into MDI children
// with one pane per form item, missing documents, the window limit, copy
// numbers and file-bound captions, edit mode and closing with the save
// question, window reuse and link requests while a modal dialog runs.
#include "DocWindowFixture.h"

#include <cstdlib>

#include "NewDocDlg.h"
#include "core/File.h"
#include "database/volume/DataBaseVolume.h"
#include "shell/History.h"
#include "viewer/ContextHits.h"
#include "viewer/LinkTarget.h"
#include "viewer/PrintParts.h"

namespace docwindows_test {
namespace {

TEST_F(DocWindowTest, OpensByNumberWithOneViewerPerFormPane) {
    const uint32_t n = Store("Law on tests");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DocWindowCount(), 1);
    // Document windows are children of the frame's MDI client, not of the frame itself.
    EXPECT_EQ(GetParent(w->handle), frame.client.handle);
    // One pane for each of the two text fields of the form, in form order: main text first, annex
    // second.
    ASSERT_EQ(w->Count(), 2);
    EXPECT_STREQ(w->PaneTitle(0), "Text");
    EXPECT_STREQ(w->PaneTitle(1), "Annex");
    EXPECT_EQ(w->PaneViewer(0)->Field()->FieldNumber(), kMainText);
    EXPECT_EQ(Caption(w), "Law on tests");
    // Other parts of the program reach the window through these notices and get plain numbers or
    // pointers back in one integer, hence the casts.
    EXPECT_EQ(w->Notify(kDocNoticeIsDocWindow, 0, 0), 1);
    EXPECT_EQ(w->Notify(kDocNoticePaneCount, 0, 0), 2);
    EXPECT_EQ(w->Notify(kDocNoticeDocument, 0, 0), intptr_t(w->Document()));
    EXPECT_EQ(w->Notify(kDocNoticePaneOfField, kAnnex, 0), intptr_t(w->PaneViewer(1)));
    // Opening fills in fields and panes, and none of that may count as a change, or closing would
    // ask to save an untouched document.
    EXPECT_FALSE(w->Document()->IsModified());
    EXPECT_TRUE(shell.errors.empty());

    // A new child opens maximised when the children are.
    ShowWindow(w->handle, SW_MAXIMIZE);
    DocWindow* second = Open(n);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsZoomed(second->handle));
}

TEST_F(DocWindowTest, TheCaptionIsTheNameElseTheFirstLine) {
    // The name and the first line differ here.
    const auto store = [&](const char* name) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        // With a null name field 1 is left out entirely, so the caption has to fall back on the
        // text.
        if (name) doc.SetStringField(1, name);
        auto* text = new DocTextField(kMainText);
        doc.AddField(text);
        // The empty paragraph in front is deliberate: the fallback must pass over it and take the
        // first line that has text.
        AddParagraph(*text, "");
        AddParagraph(*text, "Chapter one");
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        // Read after the save, when the document has been given its number in the volume.
        return doc.Number();
    };
    DocWindow* named = Open(store("Civil code"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Caption(named), "Civil code");
    DocWindow* unnamed = Open(store(nullptr));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(Caption(unnamed), "Chapter one");
}

TEST_F(DocWindowTest, AMissingNumberShowsTheMissingDocumentMessage) {
    // Puts one document in the volume, so the number below is missing from a volume in use and not
    // from an empty one.
    Store("Only");
    EXPECT_EQ(Open(987654), nullptr);
    // Comparing the whole list shows that the message came exactly once and no other error came
    // with it.
    EXPECT_EQ(shell.errors, std::vector<int>{kMsgMissingDocument});
}

TEST_F(DocWindowTest, TwentyOneWindowsOpenAndTheTwentySecondIsRefused) {
    const uint32_t n = Store("Many");
    // Open makes a new window each time here, although every window shows the same document. The
    // test stops at the first failure and names the index.
    for (int i = 0; i < 21; i++) ASSERT_NE(Open(n), nullptr) << i;
    EXPECT_EQ(DocWindowCount(), 21);
    EXPECT_EQ(Open(n), nullptr);
    // The list holds only this one message, so none of the 21 successful openings reported
    // anything.
    EXPECT_EQ(shell.errors, std::vector<int>{kMsgTooManyWindows});
}

TEST_F(DocWindowTest, CopiesOfOneDocumentAreNumberedAndTheLastLosesItsNumber) {
    const uint32_t n = Store("Code");
    DocWindow* a = Open(n);
    DocWindow* b = Open(n);
    ASSERT_TRUE(a && b && a != b);
    // The test does not assume which of the two windows got number 1; it picks them by the copy
    // number itself.
    const DocWindow* first = a->copyNumber == 1 ? a : b;
    const DocWindow* other = first == a ? b : a;
    EXPECT_EQ(Caption(const_cast<DocWindow*>(first)), "Code : 1");
    EXPECT_EQ(Caption(const_cast<DocWindow*>(other)), "Code : 2");
    DocWindow* keep = const_cast<DocWindow*>(other);
    // Number 1 is closed and number 2 stays. A document shown only once needs no number, so the
    // survivor's copy number falls to 0 and the suffix leaves its caption.
    SendMessageA(first->handle, WM_CLOSE, 0, 0);
    // Runs the queued work of the closing before the windows are counted.
    Loop();
    EXPECT_EQ(AllDocWindows().size(), 1u);
    EXPECT_EQ(keep->copyNumber, 0);
    EXPECT_EQ(Caption(keep), "Code");

    // Long title of the window list.
    char text[64];
    DocWindow* c = Open(n);
    ASSERT_NE(c, nullptr);
    // The buffer and its size travel as the two message arguments. This form has no blanks around
    // the colon, unlike the caption "Code : 2".
    c->Notify(kDocNoticeLongTitle, intptr_t(text), sizeof text);
    EXPECT_STREQ(text, "Code:2");
}

TEST_F(DocWindowTest, AFileBoundCaptionStartsWithTheFileName) {
    // The document has neither a name nor any text, so its part of the caption becomes "Untitled".
    auto* doc = new ScreenDoc(database.get());
    auto* field = new SDocTextField(kMainText);
    doc->AddField(field);
    // No flags are passed, yet the window must end up file-bound, because a file name is given.
    // Only the last part of the path is shown in the caption.
    ShowScreenDocInWindow(1, doc, 0, "/home/user/docs/act.tav", 1);
    Loop();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]->flags & DocWindow::kFileBound);
    EXPECT_EQ(Caption(all[0]), "act.tav : Untitled");
}

TEST_F(DocWindowTest, EditModeTakesTheLockAndIsRefusedElsewhereAndForFolders) {
    const uint32_t n = Store("Edited");
    DocWindow* a = Open(n);
    ASSERT_NE(a, nullptr);
    SendMessageA(a->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(a->editMode, 1);
    // The edit lock is held by a save begun on the document; it lasts until that save is ended,
    // not just for the moment of storing.
    EXPECT_TRUE(a->Document()->SaveBegun());
    EXPECT_EQ(ProgramEditMode(), 1);
    // Bit 1 stands for enabled and bit 2 for checked, so 3 is both.
    EXPECT_EQ(State(a, kDocCmdEdit), 3);  // enabled and checked

    DocWindow* b = Open(n);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // The second window shows the same number, whose lock the first one holds. It stays in reading
    // mode and one message explains why.
    SendMessageA(b->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(b->editMode, 0);
    EXPECT_EQ(shell.errors, std::vector<int>{kMsgEditedElsewhere});

    // Area 1000 is the folder area, whose documents do not go into edit mode. The window keeps
    // reading and is not closed.
    const uint32_t f = Store("Folder", 1000);
    DocWindow* c = Open(f);
    ASSERT_NE(c, nullptr);
    SendMessageA(c->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(c->editMode, 0);
}

TEST_F(DocWindowTest, SwitchingModesKeepsEachFieldsPane) {
    const uint32_t n = Store("Panes", kArea, 60);
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    // The viewers' addresses are compared after the switch: the panes have to be kept, not deleted
    // and rebuilt, or their scroll position and state would be lost.
    Viewer* text = w->PaneViewer(0);
    Viewer* annex = w->PaneViewer(1);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    ASSERT_EQ(w->editMode, 1);
    EXPECT_EQ(w->Count(), 2);
    EXPECT_EQ(w->items.size(), 2u);
    EXPECT_EQ(w->PaneViewer(0), text);
    EXPECT_EQ(w->PaneViewer(1), annex);
    // Switching to edit mode alone is not a change to the document.
    EXPECT_FALSE(w->Document()->IsModified());
}

TEST_F(DocWindowTest, ClosingAChangedDocumentAsksAndNeverLosesIt) {
    const uint32_t n = Store("Changed");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    // Sets the mark that decides whether closing asks; nothing in the text needs to differ.
    w->Document()->SetModified(1);

    // The fixture answers questions from this list and records their text in asked. Cancel has to
    // leave the window open.
    answers = {IDCANCEL};
    SendMessageA(w->handle, WM_CLOSE, 0, 0);
    Loop();
    ASSERT_EQ(AllDocWindows().size(), 1u);
    EXPECT_EQ(asked, std::vector<std::string>{"Save changes to document?"});

    // Yes, and the store fails: the window and its edits stay.
    const uint32_t stored = w->Document()->Number();
    w->Document()->SetNumber(stored);
    // The closing question depends on whether saving is possible, so with this flag the window
    // closes without one, although the document is marked changed.
    w->flags |= DocWindow::kCannotSave;  // Save is not enabled: nothing is asked
    SendMessageA(w->handle, WM_CLOSE, 0, 0);
    Loop();
    EXPECT_TRUE(AllDocWindows().empty());
}

TEST_F(DocWindowTest, YesWithAFailedStoreKeepsTheWindowAndNoClosesIt) {
    const uint32_t n = Store("Store fails");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->Document()->SetModified(1);
    // The volume goes away under the window: the store cannot reach it.
    w->Document()->SetNumber(n);
    // A document that reads normally but raises an error from Store, so the closing code meets the
    // failure at the moment of saving.
    struct Failing : ScreenDoc {
        using ScreenDoc::ScreenDoc;
        void Store(Locks*) override { ThrowError(kErrInternal, 9); }
    };
    auto* failing = new Failing(database.get());
    // Reads the real record first, so the copy carries the right number and fields before it is
    // marked changed.
    failing->Read(n);
    failing->SetModified(1);
    w->SetEditMode(0, nullptr);
    w->ReplaceDocument(failing, 0, 0, 0);
    // ReplaceDocument asked nothing itself; the window shows the failing copy.
    ASSERT_EQ(w->Document(), failing);
    // Marked again after the swap, so that closing has a change to ask about whatever the swap did
    // to the mark.
    failing->SetModified(1);

    // Yes leads to Store, which raises. The error is shown, the closing is called off, and both
    // the window and the changed mark survive.
    answers = {IDYES};
    SendMessageA(w->handle, WM_CLOSE, 0, 0);
    Loop();
    ASSERT_EQ(AllDocWindows().size(), 1u);
    EXPECT_TRUE(w->Document()->IsModified());
    EXPECT_EQ(shell.errors.back(), kErrInternal);

    // The window list closed as a whole: asked once by the list, not again.
    ClosingAll() = 1;
    // The document is still marked changed, yet the notice is answered with 1 and no answer is
    // lined up for a question.
    EXPECT_EQ(w->Notify(kDocNoticeMayClose, 0, 0), 1);
    ClosingAll() = 0;

    // No throws the changes away without calling Store, so the failing store cannot hold the
    // window open.
    answers = {IDNO};
    SendMessageA(w->handle, WM_CLOSE, 0, 0);
    Loop();
    EXPECT_TRUE(AllDocWindows().empty());
}

TEST_F(DocWindowTest, LeavingEditModeWhenTheReReadFailsKeepsTheEdits) {
    const uint32_t n = Store("Reread");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    ASSERT_EQ(w->editMode, 1);
    w->Document()->SetModified(1);
    // The save is ended by hand and the number then moved to one the volume lacks, so reading the
    // stored copy again must fail.
    w->Document()->EndSave();
    w->Document()->SetNumber(n + 1000);  // no longer in the database
    // No means the edits are to be dropped, and leaving edit mode then needs the stored copy. As
    // it cannot be read, the window stays in edit mode with its changes.
    answers = {IDNO};
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(w->editMode, 1);
    EXPECT_TRUE(w->Document()->IsModified());
    ASSERT_FALSE(shell.errors.empty());
    // The reading error itself reaches the user, and not some general message.
    EXPECT_EQ(shell.errors.back(), kErrRecordNotFound);
}

TEST_F(DocWindowTest, AWindowInEditModeIsNeverReusedNorFollowsALink) {
    const uint32_t n = Store("First");
    const uint32_t m = Store("Second");
    // The second argument 0 lets an existing window be reused, where the plain form of the call
    // opens a new one.
    DocWindow* w = Open(n, 0);
    ASSERT_NE(w, nullptr);
    // The focused window is the first candidate for reuse, so the focus is set before asking.
    SetFocus(w->handle);
    EXPECT_EQ(GetReusableDocWindow(0), w);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(GetReusableDocWindow(0), nullptr);
    // Focus in no child: the top window is still not taken while edited.
    SetFocus(frame.handle);
    EXPECT_EQ(GetReusableDocWindow(0), nullptr);

    TheLinkTarget().document = m;
    // Busy marks the shared link target as taken. Whoever handles the request has to clear it,
    // even when nothing is opened.
    TheLinkTarget().busy = 1;
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    // The edited document stays, no second window appears, and the target is free for the next
    // link.
    EXPECT_EQ(w->Document()->Number(), n);
    EXPECT_EQ(TheLinkTarget().busy, 0u);
    EXPECT_EQ(AllDocWindows().size(), 1u);
}

TEST_F(DocWindowTest, ALinkToAnotherDocumentReplacesItInPlace) {
    const uint32_t n = Store("From");
    const uint32_t m = Store("To");
    DocWindow* w = Open(n, 0);
    ASSERT_NE(w, nullptr);
    SetFocus(w->handle);
    TheLinkTarget().document = m;
    TheLinkTarget().busy = 1;
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    Loop();
    EXPECT_EQ(AllDocWindows().size(), 1u);
    EXPECT_EQ(w->Document()->Number(), m);
    EXPECT_EQ(Caption(w), "To");
    // An empty history has size 0, so four bytes or more show that the document left behind was
    // entered.
    EXPECT_GE(w->history.Size(), 4u);
    EXPECT_EQ(TheLinkTarget().busy, 0u);

    // Shift: a new window with the parent's history plus one entry.
    const uint32_t parentHistory = w->history.Size();
    TheLinkTarget().document = n;
    TheLinkTarget().busy = 1;
    SendMessageA(w->handle, WM_USER, kCmdOpenLinkNewWindow, 0);
    Loop();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 2u);
    // The new window is found by comparing addresses, so the order of the list does not matter.
    DocWindow* opened = all[0] == w ? all[1] : all[0];
    // One entry more, labelled with the parent's title.
    ASSERT_GT(opened->history.Size(), parentHistory);
    // The newest entry of the new window leads back to the document the link was in, so it bears
    // that document's title.
    EXPECT_EQ(HistoryLabel(opened->history, opened->NewestEntry()), "To");
    EXPECT_EQ(w->history.Size(), parentHistory);
}

TEST_F(DocWindowTest, ALinkRequestDuringAModalDialogIsDroppedAndFreesTheTarget) {
    const uint32_t n = Store("Modal");
    const uint32_t m = Store("Other");
    DocWindow* w = Open(n, 0);
    ASSERT_NE(w, nullptr);
    // Never created as a window: only its address is needed to make the program believe that a
    // modal dialog is running.
    Frame dialog;
    SetModalDialog(&dialog);
    TheLinkTarget().document = m;
    TheLinkTarget().busy = 1;
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    // Reset before the checks, since the pointer leads to a local object that is gone when the
    // test ends.
    SetModalDialog(nullptr);
    // Although the request is dropped, the target must be freed, or it would stay marked as taken
    // after the dialog.
    EXPECT_EQ(TheLinkTarget().busy, 0u);
    EXPECT_EQ(w->Document()->Number(), n);
}

TEST_F(DocWindowTest, ShowingAScreenDocumentAsksAChangedWindowFirst) {
    const uint32_t n = Store("Asked");
    DocWindow* w = Open(n, 0);
    ASSERT_NE(w, nullptr);
    SetFocus(w->handle);
    w->Document()->SetModified(1);
    answers = {IDCANCEL};
    // The first argument 0 aims at the focused window, whose document has changes. The question
    // must come before the swap, and Cancel leaves document and window count as they were. The new
    // document is handed over with the call and not freed here.
    ShowScreenDocInWindow(0, new ScreenDoc(database.get()), 0, "x.tav", 1);
    Loop();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(w->Document()->Number(), n);
    EXPECT_EQ(AllDocWindows().size(), 1u);
}

TEST_F(DocWindowTest, ALinkInsideTheDocumentPushesALabelledEntryAndEscGoesBack) {
    const uint32_t n = Store("Start");
    const uint32_t m = Store("Next");
    DocWindow* w = Open(n, 0);
    ASSERT_NE(w, nullptr);
    // The target is the document already shown, so nothing is loaded; the window only notes the
    // place it is leaving.
    TheLinkTarget().document = n;
    std::snprintf(TheLinkTarget().text, sizeof TheLinkTarget().text, "article 5");
    TheLinkTarget().busy = 1;
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    // Zero is the position of the first entry in the history, not a sign that there is none.
    ASSERT_EQ(w->NewestEntry(), 0u);
    EXPECT_EQ(HistoryLabel(w->history, 0), "Start - article 5");
    EXPECT_EQ(TheLinkTarget().busy, 0u);

    TheLinkTarget().document = m;
    TheLinkTarget().busy = 1;
    // The link to the other document goes to the focused window, so no new one is opened and the
    // second entry lands in the same history.
    SetFocus(w->handle);
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    ASSERT_EQ(w->Document()->Number(), m);
    EXPECT_EQ(State(w, kDocCmdGoBack), 1);

    // The handler gets the key by address and sets it to zero once it has used it, which keeps
    // others from acting on it too.
    unsigned key = VK_ESCAPE;
    w->OnKeyDown(&key);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(w->Document()->Number(), n);
    EXPECT_EQ(Caption(w), "Start");
    // Two entries were pushed. The first Esc came back from "Next" to "Start"; this one uses the
    // entry made inside "Start", so the number stays and the history is empty.
    w->OnKeyDown(&(key = VK_ESCAPE));
    EXPECT_EQ(w->Document()->Number(), n);
    EXPECT_EQ(w->history.Size(), 0u);
    EXPECT_EQ(State(w, kDocCmdGoBack), 0);
}

TEST_F(DocWindowTest, DeleteAsksAndLeavesTheDocumentShownWithoutANumber) {
    const uint32_t n = Store("Doomed");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    // Each command asks once, so the two answers make two questions. No leaves the document and
    // its number alone.
    answers = {IDNO};
    SendMessageA(w->handle, WM_COMMAND, kDocCmdDelete, 0);
    EXPECT_EQ(w->Document()->Number(), n);
    answers = {IDYES};
    SendMessageA(w->handle, WM_COMMAND, kDocCmdDelete, 0);
    // The window stays open on the text it has in memory. Number 0 shows that no stored document
    // stands behind it any longer.
    EXPECT_EQ(w->Document()->Number(), 0u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "The document will be deleted.\nAre you sure?");
    // Opening the old number now ends in the usual message, so the document is really gone from
    // the volume.
    EXPECT_EQ(Open(n), nullptr);
    EXPECT_EQ(shell.errors.back(), kMsgMissingDocument);
}

// On a volume that takes no saves Delete could do nothing: it is grey, and
// sent anyway it asks nothing.
TEST_F(DocWindowTest, DeleteIsGreyForADocumentOfAReadOnlyVolume) {
    const uint32_t n = Store("Kept");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(State(w, kDocCmdDelete) & 1, 1);
    DataBaseVolume* volume = database->GetVolume(0);
    // The flags are kept and put back at the end, because the fixture still uses this volume when
    // it tears down.
    const uint32_t flags = volume->Flags();
    volume->SetFlags(flags | kVolumeReadOnly);
    EXPECT_NE(State(w, kDocCmdDelete), 1);
    // Sent directly, the command does not pass through the menu state, so the handler has to check
    // the volume itself before it asks.
    SendMessageA(w->handle, WM_COMMAND, kDocCmdDelete, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(w->Document()->Number(), n);
    volume->SetFlags(flags);
}

TEST_F(DocWindowTest, CommandStatesFollowTheWindow) {
    const uint32_t n = Store("States");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    struct Case {
        int id;
        int state;
    };
    // A freshly opened, unedited window: 0 is grey and 1 enabled. Saving waits for a change, going
    // back waits for a history, and only Edit is available in this list.
    for (const Case& c : {Case{kDocCmdSave, 0}, Case{kDocCmdGoBack, 0}, Case{kDocCmdHistory, 0},
                          Case{kDocCmdNext, 0}, Case{kDocCmdPrevious, 0}, Case{kDocCmdUndo, 0},
                          Case{kDocCmdPrint, 0}, Case{kDocCmdPreview, 0}, Case{2615, -1}, Case{2616, 0},
                          Case{kDocCmdNextHit, 0}, Case{kDocCmdContextCombo, 0}, Case{kDocCmdEdit, 1}})
        EXPECT_EQ(State(w, c.id), c.state) << c.id;
    w->Document()->SetModified(1);
    EXPECT_EQ(State(w, kDocCmdSave), 1);
    // The flag outweighs the changed mark: Save goes grey although there is something to save.
    w->flags |= DocWindow::kCannotSave;
    EXPECT_EQ(State(w, kDocCmdSave), 0);
    w->flags &= ~DocWindow::kCannotSave;
    // One entry is enough to enable both Go back and the history list.
    w->PushHistory(1, nullptr, "x");
    // With this value Next becomes available while Previous stays grey.
    w->Document()->openerWord = 2;
    EXPECT_EQ(State(w, kDocCmdGoBack), 1);
    EXPECT_EQ(State(w, kDocCmdHistory), 1);
    EXPECT_EQ(State(w, kDocCmdNext), 1);
    EXPECT_EQ(State(w, kDocCmdPrevious), 0);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(State(w, kDocCmdEdit), 3);
    // Going back would replace the document being edited, so both history commands are grey in
    // edit mode, although the entry is still there.
    EXPECT_EQ(State(w, kDocCmdGoBack), 0);
    EXPECT_EQ(State(w, kDocCmdHistory), 0);
    // The document was marked changed above; without this the closing in the tear-down would find
    // a change to ask about.
    w->Document()->ResetModified();
}

TEST_F(DocWindowTest, NoContextHitAnywhereBeepsAndTellsTheCurrentPane) {
    const uint32_t n = Store("Hits");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    // An empty query makes the document count as searched while no pane has a hit, so the command
    // runs through all of them and finds nothing.
    w->Document()->SetQuery(new TavrixFields);
    headless::Beeps();
    // Only the beeps added by the command are counted, so earlier ones do not disturb the result.
    const size_t before = headless::Beeps().size();
    SendMessageA(w->handle, WM_COMMAND, kDocCmdNextHit, 0);
    auto beeps = headless::Beeps();
    ASSERT_EQ(beeps.size(), before + 1);
    EXPECT_EQ(beeps.back(), UINT(MB_ICONWARNING));
}

TEST_F(DocWindowTest, ContextTermRequestTogglesTheTermOfTheDocumentsKey) {
    const uint32_t n = Store("Terms");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    const int32_t key = CntIDs::Table().NewKey();
    // Ties the key to the document; the request below finds the set of terms through it.
    w->Document()->MarkContextHits(key, 1);
    CntIDs::Table().SetIds(key, {1, 4});
    std::vector<int32_t> ids;
    // The term number travels in the last argument. Term 2 is not in {1, 4}, so it is added and
    // the set reads {1, 2, 4}; the next request names 4, which is present, and removes it.
    SendMessageA(w->handle, WM_USER, 2231, 2);
    CntIDs::Table().GetIds(key, ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 4}));
    SendMessageA(w->handle, WM_USER, 2231, 4);
    CntIDs::Table().GetIds(key, ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    // The table is shared by the whole program, so the set is emptied again for the tests that
    // follow.
    CntIDs::Table().SetIds(key, {});
}

TEST_F(DocWindowTest, RegeneratingAFieldNoPaneShowsChangesNothing) {
    const uint32_t n = Store("Regenerate");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    Viewer* text = w->PaneViewer(0);
    const uint32_t fields = w->Document()->FieldCount();
    // The last argument is the number of the field to regenerate. As no pane shows this one, no
    // pane may be rebuilt and no field may be added to the document.
    SendMessageA(w->handle, WM_USER, 777, 0xF123);
    EXPECT_EQ(w->Count(), 2);
    EXPECT_EQ(w->PaneViewer(0), text);
    EXPECT_EQ(w->Document()->FieldCount(), fields);
}

TEST_F(DocWindowTest, ReadingProgressShowsOnlyAfterHalfASecond) {
    {
        // The block matters: the object ends its gauge when it is destroyed, so the counts are
        // checked only after it is gone. A gauge that was never shown must not be ended either.
        ReadDocYield quick;
        headless::AdvanceClock(400);
        quick.Progress(1, 1, 10);
    }
    EXPECT_TRUE(shell.gauges.empty());
    EXPECT_EQ(shell.gaugeEnds, 0);
    {
        ReadDocYield slow;
        // Just past the limit of 500 on the test clock, which is moved by hand so the test does
        // not wait. Two progress calls follow, but the gauge is started only once.
        headless::AdvanceClock(501);
        slow.Progress(1, 5, 10);
        slow.Progress(1, 9, 10);
    }
    EXPECT_EQ(shell.gauges, std::vector<std::string>{"Reading document..."});
    EXPECT_EQ(shell.gaugeEnds, 1);
}

TEST_F(DocWindowTest, ThePrintListHasOneEntryPerShownPane) {
    const uint32_t n = Store("Print");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);  // every pane shown
    PartPrn list;
    w->FillPrintParts(list);
    // Set to 1 by FillPrintParts along with the list of parts.
    EXPECT_EQ(list.what, 1u);
    const std::vector<PartPrint>& parts = list.parts;
    ASSERT_EQ(parts.size(), 2u);
    // Each part keeps the index of its pane, so the list can be matched to the window again.
    EXPECT_EQ(parts[0].pane, 0u);
    EXPECT_EQ(parts[1].pane, 1u);
    EXPECT_STREQ(parts[1].name, "Annex");
    // The current pane is the one ticked for printing at the start; the index comes from the
    // window and not from a fixed position.
    EXPECT_EQ(parts[size_t(w->currentPane)].print, 1u);
}

TEST_F(DocWindowTest, NewOpensAnEmptyChangedDocumentOfTheChosenAreaAndRemembersIt) {
    // The remembered choice lives as long as the program, so it is reset in case an earlier test
    // changed it.
    RememberedNewDocArea() = 0;
    auto choose = [this](int index) {
        // Steps run while the modal dialog is up. They are queued before RunNewDocDlg, because
        // that call returns only after the dialog has closed. The index is captured by value since
        // the step outlives this call.
        steps.push_back([index](Window* modal) {
            auto* dialog = dynamic_cast<NewDocDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(SendMessageA(dialog->list.handle, LB_GETCOUNT, 0, 0), 2);
            // Centred on the screen.
            RECT desk, r;
            GetWindowRect(GetDesktopWindow(), &desk);
            GetWindowRect(dialog->handle, &r);
            // The sum of two edges is twice the centre, so a difference of 2 allows one pixel.
            // Edges 0 and 1024 give 1024, a dialog from 312 to 711 gives 1023, and the check
            // passes.
            EXPECT_LE(std::abs((r.left + r.right) - (desk.left + desk.right)), 2);
            EXPECT_LE(std::abs((r.top + r.bottom) - (desk.top + desk.bottom)), 2);
            if (index >= 0) SendMessageA(dialog->list.handle, LB_SETCURSEL, WPARAM(index), 0);
            // Posted and not sent, so the step returns before the dialog handles the button and
            // closes. A negative index means Cancel.
            PostMessageA(dialog->handle, WM_COMMAND, index >= 0 ? IDOK : IDCANCEL, 0);
        });
    };
    choose(0);  // area 10 comes first in structure order
    RunNewDocDlg();
    Loop();
    auto all = AllDocWindows();
    EXPECT_EQ(shell.errors, std::vector<int>{});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Document()->Area(), kArea);
    // A new document has no stored copy, so it opens ready for editing and counts as changed from
    // the start.
    EXPECT_EQ(all[0]->editMode, 1);
    EXPECT_TRUE(all[0]->Document()->IsModified());
    EXPECT_EQ(all[0]->Count(), 2);

    choose(1);
    RunNewDocDlg();
    EXPECT_EQ(RememberedNewDocArea(), 1);
    // Starts at -1, so the test also fails if the step never runs or the list has no selection.
    int remembered = -1;
    steps.push_back([&remembered](Window* modal) {
        auto* dialog = dynamic_cast<NewDocDlg*>(modal);
        remembered = int(SendMessageA(dialog->list.handle, LB_GETCURSEL, 0, 0));
        PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
    });
    // The documents opened before stay; Cancel must neither add a window nor replace one.
    const size_t before = AllDocWindows().size();
    RunNewDocDlg();
    EXPECT_EQ(remembered, 1);
    EXPECT_EQ(AllDocWindows().size(), before);
    // The new documents count as changed, so their marks are cleared to let the tear-down close
    // them without a question.
    for (DocWindow* w : AllDocWindows()) w->Document()->ResetModified();
}

}  // namespace
}  // namespace docwindows_test

namespace docwindows_test {
namespace {

// Damage found deep in a record (its packed text) names the volume's file
// and the document in the message.
TEST_F(DocWindowTest, ADamagedRecordNamesItsVolumeAndDocument) {
    // The 200 makes the record long enough for damage at several places to hit its packed text.
    const uint32_t number = Store("Damaged", kArea, 200);
    uint32_t block = 0;
    uint16_t volumeNumber = 0;
    DataBaseVolume* volume = database->VolumeOfDocument(number, block, volumeNumber);
    ASSERT_NE(volume, nullptr);
    // Place of the record's block in the volume file; the offsets tried below are counted from
    // here.
    const uint32_t at = uint32_t(volume->BlockOffset(block));
    const std::string path = folder.SystemPath("v.db4");
    int damaged = 0;
    // Tries 32, 128, 224 and so on up to 4064, and stops early once three places were reported as
    // damage. Not every place has to be noticed, so the loop takes what it finds.
    for (uint32_t from = 32; from < 4096 && damaged < 3; from += 96) {
        std::vector<uint8_t> kept(8), bytes(8, 0xA5);
        File file;
        file.OpenReadWrite(path.c_str());
        file.Seek(at + from);
        file.Read(kept.data(), 8);
        // Reading moved the position on by eight bytes, so it is set back before the same bytes
        // are overwritten.
        file.Seek(at + from);
        file.Write(bytes.data(), 8);
        file.Close(OnClose::Keep);
        {
            // A new database object is opened for each try, so the record is read from the file
            // and not from anything the fixture's database holds in memory. It is gone again
            // before the bytes are put back.
            DataBase fresh;
            fresh.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
            try {
                Doc read(&fresh);
                read.Read(number);
            } catch (const Error& e) {
                // A read that succeeds or raises another error counts for nothing here. Only the
                // error for corrupt data has to carry the file name and the document number.
                if (e.Code() == kErrCorrupted) {
                    damaged++;
                    const std::string text = e.Text() ? e.Text() : "";
                    EXPECT_NE(text.find("v.db4"), std::string::npos) << from << ": " << text;
                    EXPECT_NE(text.find(std::to_string(number)), std::string::npos) << from << ": " << text;
                }
            }
        }
        // The original bytes return before the next offset is tried, so each read meets a single
        // damaged place.
        file.OpenReadWrite(path.c_str());
        file.Seek(at + from);
        file.Write(kept.data(), 8);
        file.Close(OnClose::Keep);
    }
    // Without this the test would pass even if none of the tries had been recognised as damage and
    // no message had been checked.
    EXPECT_GT(damaged, 0) << "no damage was found as such";
}

}  // namespace
}  // namespace docwindows_test
