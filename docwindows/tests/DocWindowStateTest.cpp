// The document window's state record written and read back, the saved
// desktop's document windows, and histories damaged on disk.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DocWindowFixture.h"
#include "core/Saved.h"
#include "core/StreamInts.h"
#include "database/DataBaseErrors.h"
#include "platform/paths.h"
#include "testsupport/RaisedBy.h"
#include "database/app/SearchHooks.h"
#include "searchui/FindBtn.h"
#include "shell/Desktop.h"
#include "shell/MainWindow.h"
#include "shell/History.h"
#include "shell/ToolBars.h"
#include "viewer/ContextHits.h"
#include "viewer/OutsideFileHook.h"

namespace docwindows_test {
namespace {

// Gives the text paragraphs of one field, each closed with a bar: two paragraphs "a" and "b" come
// out as "a|b|". Objects that are not text are passed over. A null document, an absent field and a
// field without paragraphs all give an empty string.
std::string TextOf(ScreenDoc* doc, uint16_t field = kMainText) {
    auto* text = doc ? dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, field)) : nullptr;
    if (!text) return "";
    std::string all;
    for (uint32_t i = 0; i < text->Count(); i++)
        if (auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i))) {
            StringsUser& t = p->Text();
            std::string s(t.Length(), '\0');
            // The text object is used by reference and keeps its own read position, so it is
            // rewound before each read.
            t.Seek(0);
            if (!s.empty()) t.Read(s.data(), uint32_t(s.size()));
            // The screen breaks lines with CR and ends a paragraph with a blank.
            for (char& ch : s)
                if (ch == '\r') ch = ' ';
            while (!s.empty() && s.back() == ' ') s.pop_back();
            all += s + "|";
        }
    return all;
}

// A text file read as a document of area 10 with one paragraph.
ScreenDoc* LoadTestFile(const char* name, uint32_t&, int, int, int) {
    // Null for a file that cannot be opened is the answer that the file-bound tests build on: the
    // restorer then makes no window.
    std::ifstream in(platform::ToHostPath(name));
    if (!in) return nullptr;
    std::string line;
    // Only the first line is read, so a note of one line plus its line end becomes exactly one
    // paragraph.
    std::getline(in, line);
    auto* doc = new ScreenDoc(AppDataBase());
    doc->SetArea(kArea);
    auto* field = new SDocTextField(kMainText);
    doc->AddField(field);
    AddTextParagraph(*field, line);
    return doc;
}

// Adds to the window fixture what saving and restoring need: a restorer for the saved kind of
// window, a loader for outside files and an empty find history. The helpers work on live windows
// and leave the original open unless they say otherwise.
class StateTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        RegisterDocWindowRestorer();
        SetOutsideFileLoader(LoadTestFile);
        // Tests below check exact row counts in this history, so entries from an earlier test must
        // not remain.
        ResetFindHistory(FindBtn::kCards);
    }
    void TearDown() override {
        // Taken back before the base tear-down closes the windows, so the loader does not stay
        // installed for other tests.
        SetOutsideFileLoader(nullptr);
        DocWindowTest::TearDown();
    }
    // Feeds the button a stream of three zero words, which reads as a history without entries. The
    // rewind is needed because the writes leave the position at the end.
    static void ResetFindHistory(uint16_t id) {
        VirtualText empty;
        WriteU32(empty, 0), WriteU32(empty, 0), WriteU32(empty, 0);
        empty.Seek(0);
        FindButton(id)->history.ReadFromStream(empty, true);
    }
    // The window's desktop data read into a restored window, shown; null
    // when the restorer makes none.
    DocWindow* Restore(DocWindow* w) {
        // The record is written and read through the same entry point as a saved desktop,
        // CreateCfgWindow with the kind number. The source window stays open, so a success leaves
        // one window more than before.
        VirtualText s;
        w->SaveState(s);
        s.Seek(0);
        Window* made = CreateCfgWindow(nullptr, DocWindow::kSavedKind, &s);
        Loop();
        return dynamic_cast<DocWindow*>(made);
    }
    static void CloseQuietly(DocWindow* w) {
        // While the flag is up, closing counts as already agreed and no save question comes. It
        // goes down again before the loop runs, so later closings ask as usual.
        ClosingAll() = 1;
        ::DestroyWindow(w->handle);
        ClosingAll() = 0;
        Loop();
    }
    // A window over a document of no volume.
    DocWindow* OpenNew(const std::string& text, uint32_t flags = 0, const char* file = nullptr) {
        // The document gets no number and no volume. Its changed mark is cleared after the text is
        // added, so the window starts out unchanged.
        auto* doc = new ScreenDoc(database.get());
        doc->SetArea(kArea);
        auto* field = new SDocTextField(kMainText);
        doc->AddField(field);
        AddTextParagraph(*field, text);
        doc->ResetModified();
        if (file) {
            ShowScreenDocInWindow(1, doc, flags, file, 1);
        } else {
            // The request is filled in directly so that flags can be passed without a file name;
            // this is how a file-bound window with an empty name is made.
            OpenRequest r;
            r.newWindow = 1;
            r.doc = doc;
            r.flags = flags;
            OpenDocWindow(r);
        }
        Loop();
        // The new window is on top and therefore first in the list. The call expects the opening
        // to have succeeded: an empty list has no front.
        return AllDocWindows().front();
    }
};

TEST_F(StateTest, AStoredDocumentComesBackByNumberWithItsView) {
    // Stored with 60 so that the text is long enough to be scrolled to object 20.
    const uint32_t n = Store("Numbered", kArea, 60);
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->PaneViewer(0)->SetTop(20, 0);
    // Pushed before the state is saved, so that the history has something to carry over. The label
    // joins the document's title and this text with " - ".
    w->PushHistory(0, nullptr, "mark");
    DocWindow* back = Restore(w);
    ASSERT_NE(back, nullptr);
    // The original is still open on the same number, so restoring has to make a second window
    // rather than hand back the first.
    EXPECT_NE(back, w);
    EXPECT_EQ(back->Document()->Number(), n);
    // The restoring mark must be down again once the window is complete.
    EXPECT_EQ(back->restoring, 0);
    EXPECT_EQ(back->count, w->count);
    EXPECT_EQ(back->PaneViewer(0)->topObject, 20);
    // The history came along behind the record.
    EXPECT_EQ(HistoryLabel(back->history, back->NewestEntry()), "Numbered - mark");
    EXPECT_EQ(back->Document()->IsModified(), 0);
}

TEST_F(StateTest, AFileBoundWindowReadsItsFileAgainOrIsDroppedWhenItIsGone) {
    // The file and the document in the window hold the same text, but the restored window gets its
    // text through the loader, which reads the file anew.
    folder.Write("note.txt", "Outside text\n");
    const std::string name = folder.SystemPath("note.txt");
    DocWindow* w = OpenNew("Outside text", DocWindow::kFileBound, name.c_str());
    ASSERT_EQ(w->sourceFile, name);
    DocWindow* back = Restore(w);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sourceFile, name);
    EXPECT_TRUE(back->flags & DocWindow::kFileBound);
    EXPECT_EQ(TextOf(back->Document()), "Outside text|");

    // Gone: no window when restoring; an empty unbound document of the same
    // area when going back.
    std::filesystem::remove(folder.HostPath("note.txt"));
    const size_t before = AllDocWindows().size();
    // The count is compared as well as the result, so a window created and then left behind would
    // be noticed.
    EXPECT_EQ(Restore(w), nullptr);
    EXPECT_EQ(AllDocWindows().size(), before);
    // The entry is pushed when the file is already gone. Going back still answers 1, because the
    // window has to show something, and the binding to the lost file is dropped.
    w->PushHistory(0, nullptr, nullptr);
    EXPECT_EQ(w->GoBack(w->NewestEntry(), 0, 0), 1);
    EXPECT_FALSE(w->flags & DocWindow::kFileBound);
    EXPECT_EQ(w->Document()->Area(), kArea);
    EXPECT_EQ(TextOf(w->Document()), "");
}

TEST_F(StateTest, ANewDocumentCarriesItsOwnBodyAndNumberZero) {
    DocWindow* w = OpenNew("Never stored");
    // Number zero means there is no stored copy to read again, so the text can only come out of
    // the record itself.
    ASSERT_EQ(w->Document()->Number(), 0u);
    DocWindow* back = Restore(w);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Document()->Number(), 0u);
    EXPECT_EQ(back->Document()->Area(), kArea);
    EXPECT_EQ(TextOf(back->Document()), "Never stored|");
}

TEST_F(StateTest, EditModeComesBackWithTheEditedBodyAndTheChangedFlag) {
    const uint32_t n = Store("Editing");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->SetEditMode(1, nullptr);
    ASSERT_EQ(w->editMode, 1);
    auto* field = dynamic_cast<DocTextField*>(w->Document()->FindField(kTextFieldType, kMainText));
    // The paragraph is added straight to the field, past the editor, so the changed mark is set by
    // hand. The stored document lacks this text, which shows that the restored body came from the
    // record.
    AddTextParagraph(*field, "added while editing");
    w->Document()->SetModified(1);
    VirtualText saved;
    w->SaveState(saved);
    // Taken while the window still exists; the next call destroys it together with its document.
    const std::string edited = TextOf(w->Document());
    CloseQuietly(w);  // its edit lock goes with it

    saved.Seek(0);
    // The edit lock must be free by now. With the first window still editing, the restored one
    // would be refused edit mode.
    auto* back = dynamic_cast<DocWindow*>(CreateCfgWindow(nullptr, DocWindow::kSavedKind, &saved));
    Loop();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->editMode, 1);
    EXPECT_NE(back->Document()->IsModified(), 0);
    EXPECT_EQ(TextOf(back->Document()), edited);
    EXPECT_NE(edited.find("added while editing"), std::string::npos);
    // Leaves nothing for the tear-down to ask about when it closes the window.
    back->Document()->ResetModified();
}

TEST_F(StateTest, ASearchWindowCopiesTheBodyStoredInItsFindHistory) {
    // The file-bound flag is set without a file name, and that combination is checked at once,
    // since the record cannot lead back to a file.
    DocWindow* w = OpenNew("Result list", DocWindow::kFileBound | 1);
    ASSERT_TRUE(w->sourceFile.empty());
    // Keeps a copy of the document's body in the history of this button and notes the button in
    // the document. That copy is what the next save takes.
    ASSERT_EQ(RecordInSearchHistory(w->Document(), FindBtn::kCards, "Found: 3"), 1);
    ScreenDoc* doc = w->Document();
    EXPECT_EQ(doc->historyButton, FindBtn::kCards);
    // Changed afterwards without the mark: the record still takes the
    // bytes kept in the history, not the document as it is now.
    AddTextParagraph(*dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, kMainText)), "later");
    VirtualText saved;
    w->SaveState(saved);
    // Emptied before the restore, so the text can only come from the saved record and not from the
    // history it was first copied from.
    ResetFindHistory(FindBtn::kCards);

    saved.Seek(0);
    auto* back = dynamic_cast<DocWindow*>(CreateCfgWindow(nullptr, DocWindow::kSavedKind, &saved));
    Loop();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TextOf(back->Document()), "Result list|");
    // Entered in that history again.
    EXPECT_EQ(FindButton(FindBtn::kCards)->Fill(), 1);
    EXPECT_EQ(back->Document()->historyButton, FindBtn::kCards);

    // With the changed mark the body is written anew.
    doc->searchChanged = 1;
    VirtualText fresh;
    w->SaveState(fresh);
    fresh.Seek(0);
    back = dynamic_cast<DocWindow*>(CreateCfgWindow(nullptr, DocWindow::kSavedKind, &fresh));
    Loop();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TextOf(back->Document()), "Result list|later|");
}

TEST_F(StateTest, AnEarlierSearchOfTheHistoryOpensInTheFocusedWindowOrANewOne) {
    // Installs the openHistorySearch command that the test then calls through the shell, as a menu
    // would.
    RegisterDocWindows();
    ASSERT_NE(GetShellCommands().openHistorySearch, nullptr);
    DocWindow* first = OpenNew("First result");
    ASSERT_EQ(RecordInSearchHistory(first->Document(), FindBtn::kCards, "First"), 1);
    DocWindow* second = OpenNew("Second result");
    // The newest search is row 0, so "Second" is now row 0 and "First" is row 1.
    ASSERT_EQ(RecordInSearchHistory(second->Document(), FindBtn::kCards, "Second"), 1);
    ::SetFocus(second->handle);
    Loop();
    const size_t windows = AllDocWindows().size();

    // Row 1, the earlier search, replaces the focused window's document.
    GetShellCommands().openHistorySearch(FindBtn::kCards, 1, 0);
    Loop();
    EXPECT_EQ(AllDocWindows().size(), windows);
    EXPECT_EQ(TextOf(second->Document()), "First result|");
    EXPECT_EQ(second->Document()->historyButton, FindBtn::kCards);
    // It became the latest, and was not entered twice.
    EXPECT_EQ(FindButton(FindBtn::kCards)->Fill(), 2);
    EXPECT_STREQ(FindButton(FindBtn::kCards)->GetItemText(0), "First");

    // With Shift: row 1 is now the other search, in a new window.
    GetShellCommands().openHistorySearch(FindBtn::kCards, 1, 1);
    Loop();
    ASSERT_EQ(AllDocWindows().size(), windows + 1);
    EXPECT_EQ(TextOf(AllDocWindows().front()->Document()), "Second result|");
    EXPECT_EQ(TextOf(second->Document()), "First result|");
    // Past the end nothing opens.
    EXPECT_EQ(OpenSearchFromHistory(FindBtn::kCards, 5, 1), 0);
    EXPECT_EQ(AllDocWindows().size(), windows + 1);
}

TEST_F(StateTest, TheDocumentAlreadyShownKeepsItsFormAndTakesOnlyThePaneStates) {
    const uint32_t n = Store("Shown", kArea, 60);
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->PaneViewer(0)->SetTop(30, 0);
    // (The last top position when the window shows the document's end.)
    const int top = w->PaneViewer(0)->topObject;
    // The test later scrolls to object 2, so the recorded position has to be a different one for
    // the comparison to mean anything.
    ASSERT_GT(top, 2);
    VirtualText record;
    w->WriteState(&record, w->form.get());
    // The addresses are kept to show that reading the record leaves the same document and form
    // objects in place instead of building new ones.
    ScreenDoc* doc = w->Document();
    DocWindow::WndForm* form = w->form.get();
    // Moves the view away from the recorded position, so only ReadState can bring it back.
    w->PaneViewer(0)->SetTop(2, 0);
    record.Seek(0);
    EXPECT_EQ(w->ReadState(&record), 1);
    EXPECT_EQ(w->Document(), doc);
    EXPECT_EQ(w->form.get(), form);
    EXPECT_EQ(w->PaneViewer(0)->topObject, top);
}

TEST_F(StateTest, SplitModeThreeIsWrittenAsTwoAndADeletedDocumentAnswersZero) {
    const uint32_t n = Store("Split");
    const uint32_t m = Store("Other");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->SetMode(SplitWindow::kModeSingle);
    VirtualText record;
    w->WriteState(&record, nullptr);
    // The mode word stands two bytes into the record. It is masked because other bits share the
    // word.
    record.Seek(2);
    EXPECT_EQ(ReadU16(record) & SplitWindow::kModeMask, SplitWindow::kModeTop);

    // A second window reads the record, since it shows another document and would have to load the
    // recorded one. With that one deleted the answer is 0, and the window keeps what it had.
    DocWindow* other = Open(m);
    ASSERT_NE(other, nullptr);
    DeleteDocument(n, database.get(), nullptr, nullptr, 1);
    record.Seek(0);
    EXPECT_EQ(other->ReadState(&record), 0);
    EXPECT_EQ(other->Document()->Number(), m);
}

TEST_F(StateTest, PaneRecordsThatDoNotFitRaiseAndAPaneWithoutStateIs600) {
    const uint32_t n = Store("Panes");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    VirtualText record;
    w->WriteState(&record, nullptr);
    // An intact record is kept as bytes, and each damaged one below is built from its beginning.
    std::vector<uint8_t> bytes(record.Size());
    record.Seek(0);
    record.Read(bytes.data(), uint32_t(bytes.size()));
    // The first pane record starts where the pane list begins: find it by
    // writing a record without panes.
    w->DeletePanes();
    VirtualText bare;
    w->WriteState(&bare, nullptr);
    // Without panes the list is only its closing zero word of four bytes, so the list begins four
    // bytes before the end. A bare record of 100 bytes would put it at offset 96.
    const uint32_t list = bare.Size() - 4;
    // Makes sure the intact record really has a pane entry behind that offset, with at least its
    // length and pane number.
    ASSERT_GT(bytes.size(), list + 10);
    struct Case {
        const char* what;
        uint32_t length;
        uint16_t pane;
    };
    // One fault at a time: a length beyond the end of the data, a length smaller than the entry's
    // own head, and a fitting length with pane number 40 in a window of far fewer panes.
    for (const Case& c : {Case{"past the record", 100000, 0}, Case{"shorter than its head", 3, 0},
                          Case{"no such pane", 8, 40}}) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + list);
        // The length goes in with its low byte first, as the stream stores it: 100000 is 0x186A0
        // and becomes A0 86 01 00.
        for (int i = 0; i < 4; i++) damaged.push_back(uint8_t(c.length >> (8 * i)));
        // The pane number takes two bytes with the high one fixed at zero, so this works for case
        // values up to 255.
        damaged.push_back(uint8_t(c.pane)), damaged.push_back(0);
        damaged.insert(damaged.end(), {0, 0, 0, 0, 0, 0, 0, 0});
        VirtualText s;
        s.Write(damaged.data(), uint32_t(damaged.size()));
        s.Seek(0);
        // The damage has to surface as an internal error raised by ReadState, not as a return
        // value. The text names the case that failed.
        EXPECT_EQ(CodeOf([&] { w->ReadState(&s); }), kErrInternal) << c.what;
    }
}

// The windows were saved with the focus in their viewers: each restored one
// still comes to the top as it is made, and the top one's viewer has the focus.
TEST_F(StateTest, ASavedDesktopBringsThreeWindowsBackInOrderWithTheTopFocused) {
    const uint32_t n[3] = {Store("Bottom"), Store("Middle"), Store("Top")};
    std::vector<DocWindow*> opened;
    for (uint32_t number : n) opened.push_back(Open(number));
    // The desktop file as the main window writes it, bottom first.
    auto reader = std::make_unique<ConfigurationReader>();
    // The head, the find histories and the table of context terms come before the windows. They
    // must be written in the order in which the restoring code reads them.
    reader->Write("TW40", 4);
    WriteU16(*reader, 87);
    reader->Write(std::string(12, '\0').data(), 12);
    WriteFindHistories(*reader);
    CntIDs::Table().Write(*reader);
    for (DocWindow* w : opened) {
        // A window record is its length, its kind and its state. The length is known only at the
        // end, so zero is written first and replaced afterwards. It counts itself too: a state of
        // 200 bytes gives 4 + 2 + 200 = 206.
        const uint32_t at = reader->Size();
        WriteU32(*reader, 0);
        WriteU16(*reader, DocWindow::kSavedKind);
        w->SaveState(*reader);
        const uint32_t length = reader->Size() - at;
        reader->Seek(at);
        // The four placeholder bytes are removed before the real length is written in their place,
        // so the record keeps its size. Afterwards the position returns to the end for the next
        // record.
        reader->Erase(4);
        WriteU32(*reader, length);
        reader->Seek(reader->Size());
    }
    // A record whose document is gone is passed over.
    const uint32_t gone = Store("Gone");
    DocWindow* doomed = Open(gone);
    const uint32_t at = reader->Size();
    WriteU32(*reader, 0);
    WriteU16(*reader, DocWindow::kSavedKind);
    doomed->SaveState(*reader);
    const uint32_t length = reader->Size() - at;
    reader->Seek(at);
    reader->Erase(4);
    WriteU32(*reader, length);
    reader->Seek(reader->Size());
    // A length of zero closes the list of windows.
    WriteU32(*reader, 0);
    // All windows are closed before the restore, so those counted afterwards can only come from
    // the file. The document is deleted after its record was written, which leaves a record
    // pointing at nothing.
    DestroyDocWindowsUnasked();
    Loop();
    DeleteDocument(gone, database.get(), nullptr, nullptr, 1);

    Placement placement;
    // Must come before the windows are restored: it reads the front part of the same stream and
    // moves the position on.
    ASSERT_TRUE(ReadDesktopHead(*reader, &placement));
    // The record of the deleted document does not make the whole restore fail; the answer is still
    // 1.
    EXPECT_EQ(RestoreSavedWindows(reader.get(), 0, 1), 1);
    Loop();
    std::vector<DocWindow*> all = AllDocWindows();  // top first
    ASSERT_EQ(all.size(), 3u);
    // The records were written bottom first, and each restored window came up above the one
    // before, so the last stored number is on top.
    EXPECT_EQ(all[0]->Document()->Number(), n[2]);
    EXPECT_EQ(all[1]->Document()->Number(), n[1]);
    EXPECT_EQ(all[2]->Document()->Number(), n[0]);
    ASSERT_NE(all[0]->CurrentViewer(), nullptr);
    EXPECT_EQ(GetFocus(), all[0]->CurrentViewer()->handle);
}

}  // namespace
}  // namespace docwindows_test
