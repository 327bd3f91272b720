// Saving from document windows over a test volume with forms (area 1002),
// articles (area 5), an area that links to articles (20) and one of three
// text panes (30): the "Save to database" dialog, the store and what it
// resets, spelling and scripts before the store, and outside files (the
// document file, RTF read back by LibreOffice, text with its code tables,
// the replace question, a failed write).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DocWindowFixture.h"
#include "viewer/ScreenText.h"
#include "core/CnvStream.h"
#include "core/File.h"
#include "core/VirtualText.h"
#include "database/documents/DocCaches.h"
#include "docmodel/RtfHooks.h"
#include "core/Resources.h"
#include "database/app/SearchHooks.h"
#include "docmodel/DocObjText.h"
#include "docwindows/SaveDocument.h"
#include "output/RtfWriter.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "search/SearchEngine.h"
#include "search/SpellStyle.h"
#include "searchui/SpellDialogs.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/RaisedBy.h"
#include "viewer/ViewerHooks.h"

namespace docwindows_test {
namespace {

// These numbers are part of what the tests expect. Area 30 carries text fields kMainText, kAnnex
// and kThird, PutThree writes each field number into its paragraph, and the text-file test spells
// out 4, 5 and 6 in that order.
constexpr uint16_t kLinkedArea = 20, kThreePanes = 30, kArticles = 5, kForms = 1002;
constexpr uint16_t kThird = 6;

// Asks the shell whether the command can be found and throws its output away, so the exit status
// alone decides. The name goes into the command line unquoted and has to be a single plain word.
bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the string field numbered 1, the name of a document in these tests. A missing field and an
// empty one both come back as an empty string. The 600-byte buffer leaves room for the longest
// name the tests use, 254 characters.
std::string StringFieldOf(Doc& doc) {
    TavrixField* f = doc.FindField(kStringFieldType, 1);
    char text[600] = "";
    if (f) f->GetText(text, sizeof text);
    return text;
}

class SaveTest : public DocWindowTest {
protected:
    // The base class must run first, because MakeSaveDatabase replaces the database it set up. The
    // save settings and the OEM choice outlive a test, and some tests change the page width to 0,
    // 10 or 0x1234, so each test starts again from the values set here.
    void SetUp() override {
        DocWindowTest::SetUp();
        RegisterSearchEngine();
        RegisterRtfOutput();
        MakeSaveDatabase("s.db4");
        SaveDocSettings().pageWidth = SaveDocParam::kDefaultWidth;
        SaveDocSettings().saveAsNew = 1;
        SaveOemChoice() = 0;
    }
    // A fresh volume of the test's areas in place of the fixture's.
    void MakeSaveDatabase(const std::string& file) {
        // The application's pointer is cleared before the old database is destroyed, so that it
        // doesn't point at a dead object while the new volume is built. Documents made over the
        // old database have to be gone by then as well.
        SetAppDataBase(nullptr);
        database.reset();
        auto* structure = new DefAreas;
        auto area = [&](uint16_t number, std::initializer_list<std::pair<uint16_t, DefNumField*>> attributes) {
            auto* fields = new DefFields;
            for (auto& [n, f] : attributes) fields->AddAttribute(n, f);
            structure->AddArea(number, fields);
        };
        // Link attributes are made indexed, so each one also needs its entry in the indexed list
        // below. The form's Area attribute is given 0 as its linked area: the tests store an area
        // number in it, not the number of another document.
        auto link = [](const char* name, uint16_t to) {
            auto* f = new DefNumField(name, kLinkFieldType, DefNumField::kIndexed);
            f->linkedArea = to;
            return f;
        };
        auto name = [] { return new DefNumField("Name", kStringFieldType, 0); };
        auto indexedName = [] { return new DefNumField("Name", kStringFieldType, DefNumField::kIndexed); };
        auto text = [](const char* title) { return new DefNumField(title, kTextFieldType, 0); };
        area(kArea, {{1, name()}, {kMainText, text("Text")}, {kAnnex, text("Annex")}});
        area(kArticles, {{1, indexedName()}});
        area(kForms, {{1, name()}, {3, link("Area", 0)}});
        area(kLinkedArea, {{1, name()}, {2, link("Article", kArticles)}, {1100, link("Form", kForms)},
                           {kMainText, text("Text")}});
        area(kThreePanes, {{1, name()}, {kMainText, text("One")}, {kAnnex, text("Two")}, {kThird, text("Three")}});
        // This list has to agree with the attributes created with kIndexed above: the article
        // name, the form's area and the two links of area 20. The 4 passed to MakeVolumeFile is
        // its length, so a further indexed attribute means changing the attribute, the list and
        // the count.
        const IndexedAttribute indexed[] = {{kArticles, 1}, {kForms, 3}, {kLinkedArea, 2}, {kLinkedArea, 1100}};
        MakeVolumeFile(folder.SystemPath(file), structure, indexed, 4);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath(file).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
    }

    // The spelling and compile hooks and the font switch belong to the process, not to the
    // fixture. Left in place, a hook set by one test would run during the saves of the next, with
    // a window that is no longer there.
    void TearDown() override {
        SetPaneSpellCheck(nullptr);
        SetSpellBeforeSaving(nullptr);
        SetCompileTextHook(nullptr);
        SetFontAttrsEnabled(true);
        DocWindowTest::TearDown();
    }

    // A stored document of any area; number 0 asks the volume for one.
    uint32_t Put(uint16_t area, const std::string& title, std::vector<std::pair<uint16_t, uint32_t>> links = {},
                 uint32_t number = 0) {
        // Builds and stores a document without any window. An empty title leaves field 1 out
        // altogether. Each pair in links becomes a link field of its own, so a document linked to
        // two articles has two fields numbered 2.
        Doc doc(database.get());
        doc.SetArea(area);
        if (!title.empty()) doc.SetStringField(1, title.c_str());
        for (auto [field, value] : links) {
            TavrixField* f = doc.CreateField(kLinkFieldType);
            f->SetFieldNumber(field);
            f->SetValue(value);
            doc.AddField(f);
        }
        // For number 70001 the range starts at 70000 and the document gets 70001. For number 0 the
        // unsigned subtraction wraps round, which does no harm because BeginSave is then given a
        // null range and the volume picks the number.
        DocNumberRange range(number - 1);  // the next number after the range's start
        doc.BeginSave(number ? &range : nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // A stored document of area 30 with a paragraph in each of its panes.
    uint32_t PutThree() {
        // The panes differ on purpose. The first has two paragraphs, so a paragraph break can be
        // told from a pane break, and the second has Cyrillic bytes, which give a code table
        // something to convert.
        Doc doc(database.get());
        doc.SetArea(kThreePanes);
        doc.SetStringField(1, "Three");
        for (uint16_t f : {kMainText, kAnnex, kThird}) {
            auto* t = new DocTextField(f);
            doc.AddField(t);
            AddParagraph(*t, "Pane " + std::to_string(f) + " text.");
            if (f == kMainText) AddParagraph(*t, "Second paragraph.");
            if (f == kAnnex) AddParagraph(*t, "\xc0\xe1\xe2 \xfd\xfe\xff");  // Абв эюя
        }
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // Reads the entries back from the combo box itself by window messages, in the order the user
    // sees them. The expected lists therefore check the order as well as the contents.
    static std::vector<std::string> FormEntries(SaveBaseDlg* d) {
        std::vector<std::string> out;
        const int n = int(SendMessageA(d->forms.handle, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; i++) {
            char text[300] = "";
            SendMessageA(d->forms.handle, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    }
    static int Selected(SaveBaseDlg* d) { return int(SendMessageA(d->forms.handle, CB_GETCURSEL, 0, 0)); }
    // Collects the targets of the link fields with one field number. The result is sorted, so the
    // order of the fields in the document doesn't matter, but an expected list must be written in
    // ascending order of document number.
    static std::vector<uint32_t> Links(Doc& doc, uint16_t field) {
        std::vector<uint32_t> out;
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
            if (f->TypeCode() == kLinkFieldType && f->FieldNumber() == field) out.push_back(f->GetValue());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Runs the dialog over doc; step sees it open, then it is cancelled
    // unless step closed it.
    void RunDialog(Doc& doc, const std::function<void(SaveBaseDlg*)>& step, uint32_t* accepted = nullptr) {
        SaveBaseDlg dialog(doc, "");
        // The step has to be queued before Execute, which doesn't return until the dialog is
        // closed. The cancel is posted rather than sent, so the dialog handles it after the step
        // has returned. A step that got the dialog accepted is left alone.
        steps.push_back([&](Window* w) {
            auto* d = dynamic_cast<SaveBaseDlg*>(w);
            ASSERT_NE(d, nullptr);
            step(d);
            if (d->handle && !d->accepted) PostMessageA(d->handle, WM_COMMAND, IDCANCEL, 0);
        });
        // Leaving the dialog by Cancel can come out of Execute as ErrCancel. It is swallowed here
        // so that the caller can go on to check that the document is unchanged; accepted tells the
        // two endings apart.
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
        }
        if (accepted) *accepted = dialog.accepted;
    }

    std::string ReadFile(const std::string& name) { return folder.Read(name); }
};

// ---- The dialog ----

TEST_F(SaveTest, TheDialogsFormsNameAndArticleFollowTheDocument) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> forms;  // number, link field 3
        uint32_t formLink;                                 // 0 none
        std::vector<std::string> entries;
        int selected;
    };
    // In the first case form 70002 is stored with 65536 + 20 = 65556 in its Area link, while the
    // others have plain 20. It must still be listed among the forms of area 20.
    const uint32_t area = kLinkedArea, base = 65536;
    const std::vector<Case> cases = {
        {"three forms above 65536: the highest, no Default",
         {{70001, area}, {70002, base + area}, {70003, area}}, 0, {"F70001", "F70002", "F70003"}, 2},
        {"a linked form no longer found: Default appended, first selected",
         {{70001, area}, {70002, area}}, 99999, {"F70001", "F70002", "Default"}, 0},
        {"the linked form selected", {{70001, area}, {70002, area}}, 70001, {"F70001", "F70002"}, 0},
        {"no forms: only Default", {}, 0, {"Default"}, 0},
    };
    // Each case gets a volume of its own, case0.db4 to case3.db4, numbered by the position of the
    // case in the vector. Forms left over from an earlier case would otherwise turn up in the
    // list. The document lives inside the loop body and is gone before the next round replaces the
    // database.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSaveDatabase("case" + std::to_string(&c - cases.data()) + ".db4");
        for (auto [n, a] : c.forms) Put(kForms, "F" + std::to_string(n), {{3, a}}, n);
        const uint32_t art1 = Put(kArticles, "First article");
        Doc doc(database.get());
        doc.SetArea(kLinkedArea);
        // The link is put into the document without checking that its target exists. In the second
        // case it names 99999, which was not stored, and that is what makes the dialog add
        // Default.
        if (c.formLink) {
            TavrixField* f = doc.CreateField(kLinkFieldType);
            f->SetFieldNumber(1100);
            f->SetValue(c.formLink);
            doc.AddField(f);
        }
        RunDialog(doc, [&](SaveBaseDlg* d) {
            EXPECT_EQ(FormEntries(d), c.entries);
            EXPECT_EQ(Selected(d), c.selected);
            // Never stored: "Save as new" is checked and cannot be changed.
            EXPECT_EQ(d->saveNew.GetCheck(), 1);
            EXPECT_FALSE(IsWindowEnabled(d->saveNew.handle));
            // The first article of the volume is offered.
            char text[300] = "";
            d->article.GetText(text, sizeof text);
            EXPECT_STREQ(text, "First article");
            EXPECT_TRUE(IsWindowVisible(d->article.handle));
            // The blanks around the name are there to be trimmed: the document must end up with
            // "Named". OnOK is called directly so that its result can be checked, 1 for accepted
            // and 0 for refused.
            d->name.SetText("  Named  ");
            EXPECT_EQ(d->OnOK(), 1);
        });
        EXPECT_EQ(StringFieldOf(doc), "Named");
        EXPECT_EQ(Links(doc, 2), std::vector<uint32_t>{art1});
        // A form linked only when it serves the area itself.
        const bool plain = !c.forms.empty() && c.selected < int(c.forms.size()) && c.forms[size_t(c.selected)].second == area;
        // In the first case entry 2 is form 70003, whose Area link is 20, so the link must be
        // 70003. In the last case entry 0 is Default and there are no forms, so no link is
        // expected. The size test above keeps Default from being used as an index into forms.
        EXPECT_EQ(Links(doc, 1100), plain ? std::vector<uint32_t>{c.forms[size_t(c.selected)].first}
                                          : std::vector<uint32_t>{});
    }
}

TEST_F(SaveTest, NamesArticlesAndTheirErrorsKeepTheDialogOpenAndTheLinksAsTheyWere) {
    // Three names begin with "Civil" and one doesn't, and the document starts out linked to one of
    // each kind. Accepting "Civil*" must therefore add two links, keep one and remove one, taking
    // {a, other} to {a, b, c}.
    const uint32_t a = Put(kArticles, "Civil law"), b = Put(kArticles, "Civil procedure");
    const uint32_t c = Put(kArticles, "Civil code"), other = Put(kArticles, "Tax law");
    const uint32_t form = Put(kForms, "Own form", {{3, kLinkedArea}}, 70001);
    const uint32_t n = Put(kLinkedArea, "Linked", {{2, a}, {2, other}});
    Doc doc(database.get());
    doc.Read(n);
    ASSERT_EQ(Links(doc, 1100), std::vector<uint32_t>{});

    uint32_t accepted = 0;
    RunDialog(doc, [&](SaveBaseDlg* d) {
        // A stored document: the box is unchecked and free.
        EXPECT_EQ(d->saveNew.GetCheck(), 0);
        EXPECT_TRUE(IsWindowEnabled(d->saveNew.handle));
        char text[300] = "";
        d->article.GetText(text, sizeof text);
        EXPECT_STREQ(text, "Civil law");  // the linked article
        // 255 characters: 699, still open, nothing changed.
        d->name.SetText(std::string(255, 'x').c_str());
        // A refusal returns 0, leaves its message in shell.errors and keeps the dialog usable, so
        // the next attempts go on with the same one. 255 characters is the first length refused;
        // 254, used from here on, is accepted.
        EXPECT_EQ(d->OnOK(), 0);
        EXPECT_EQ(shell.errors.back(), kMsgNameTooLong);
        // The form chosen, then an empty and an unknown article: the form
        // links stay as they were.
        d->name.SetText(std::string(254, 'y').c_str());
        SendMessageA(d->forms.handle, CB_SETCURSEL, 0, 0);
        // An article of blanks counts as no article and gets a different message from a pattern
        // that matches nothing. In both attempts the name and the form are already acceptable, so
        // the link checks below show that nothing is written until the article is accepted too.
        d->article.SetText("   ");
        EXPECT_EQ(d->OnOK(), 0);
        EXPECT_EQ(shell.errors.back(), kMsgNoArticleName);
        d->article.SetText("Criminal*");
        EXPECT_EQ(d->OnOK(), 0);
        EXPECT_EQ(shell.errors.back(), kMsgArticleNotFound);
        EXPECT_EQ(Links(doc, 1100), std::vector<uint32_t>{});
        EXPECT_EQ(Links(doc, 2), (std::vector<uint32_t>{a, other}));
        EXPECT_FALSE(doc.SaveBegun());
    }, &accepted);
    EXPECT_EQ(accepted, 0u);  // cancelled: the links as before
    EXPECT_EQ(Links(doc, 1100), std::vector<uint32_t>{});

    RunDialog(doc, [&](SaveBaseDlg* d) {
        d->name.SetText(std::string(254, 'y').c_str());
        SendMessageA(d->forms.handle, CB_SETCURSEL, 0, 0);
        d->article.SetText("Civil*");
        EXPECT_EQ(d->OnOK(), 1) << shell.errors.back();
    }, &accepted);
    EXPECT_EQ(accepted, 1u);
    // Exactly the three matches: the one present kept, the other removed.
    EXPECT_EQ(Links(doc, 2), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(Links(doc, 1100), std::vector<uint32_t>{form});
    EXPECT_EQ(StringFieldOf(doc).size(), 254u);
    // Accepting the dialog changes the name and links in the document in memory but doesn't begin
    // a save. That is left to whoever opened the dialog.
    EXPECT_FALSE(doc.SaveBegun());
}

// kArea has no link attributes, so there is nothing an article could be written to. The edit box
// and its label are separate controls and both must disappear. Accepting with Default chosen must
// not leave a link to a form numbered 0 or the like.
TEST_F(SaveTest, AnAreaWithoutArticlesHidesTheArticleAndNoFormLeavesNoLink) {
    Doc doc(database.get());
    doc.SetArea(kArea);
    RunDialog(doc, [&](SaveBaseDlg* d) {
        EXPECT_FALSE(IsWindowVisible(d->article.handle));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d->handle, SaveBaseDlg::kArticleLabelId)));
        EXPECT_EQ(FormEntries(d), std::vector<std::string>{"Default"});
        d->name.SetText("Plain");
        EXPECT_EQ(d->OnOK(), 1);
    });
    EXPECT_EQ(Links(doc, 1100), std::vector<uint32_t>{});
    EXPECT_EQ(Links(doc, 2), std::vector<uint32_t>{});
}

// ---- Storing ----

TEST_F(SaveTest, AStoreResetsTheMarksTheUndoLogAndTheFileBinding) {
    const uint32_t n = Store("Stored");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    ASSERT_EQ(w->editMode, 1);
    Viewer* v = w->PaneViewer(0);
    ASSERT_NE(v, nullptr);
    // The character goes through the viewer's window, so the change mark and the undo step arise
    // as they do in typing. The two asserts that follow make sure there is something for the save
    // to reset.
    SendMessageA(v->handle, WM_CHAR, 'Z', 0);
    Loop();
    ASSERT_TRUE(w->Document()->IsModified());
    ASSERT_TRUE(w->HasUndo());
    // Set by hand, as this window was not bound to a file. A store to the database has to clear it
    // again.
    w->flags |= DocWindow::kFileBound;
    EXPECT_EQ(w->SaveToDatabase(0), 1);
    EXPECT_FALSE(w->Document()->IsModified());
    EXPECT_FALSE(w->HasUndo());
    EXPECT_EQ(State(w, kDocCmdSave), 0);
    EXPECT_EQ(w->flags & DocWindow::kFileBound, 0u);
    EXPECT_TRUE(shell.errors.empty());
    Doc back(database.get());
    back.Read(n);
    auto* text = dynamic_cast<DocTextField*>(back.FindField(kTextFieldType, kMainText));
    ASSERT_NE(text, nullptr);
}

// Ctrl+S lays the panes out again on the text as stored: a text changed
// under its lines (a link run written into it) breaks where it now should.
TEST_F(SaveTest, SavingLaysThePanesOutAgainToTheirWidth) {
    std::string title;
    for (int i = 0; i < 40; ++i) title += "word" + std::to_string(i) + " ";
    DocWindow* w = Open(Store(title));
    ASSERT_NE(w, nullptr);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    ASSERT_EQ(w->editMode, 1);
    Viewer* v = w->PaneViewer(0);
    ASSERT_NE(v, nullptr);
    auto* text = dynamic_cast<ScreenText*>(v->ObjectAt(0));
    ASSERT_NE(text, nullptr);
    // Forty words are enough to make the title wrap in the pane. Without a second line there would
    // be no line start to compare after the save.
    ASSERT_GT(text->LineCount(), 1);
    const uint32_t second = text->LineStart(1);
    auto* paragraph = dynamic_cast<DocObjText*>(text->AsDocObject());
    ASSERT_NE(paragraph, nullptr);
    // The run is written straight into the paragraph, behind the back of the lines already laid
    // out. Once the save has laid them out again, the second line must start two positions further
    // on than before. The same ScreenText is asked both times, so saving has to keep the object.
    paragraph->InsertRun(uint16_t(kRunMarker | kMarkLink), 7, 0, 5);
    w->Document()->SetModified(1);
    SendMessageA(w->handle, WM_COMMAND, kDocCmdSave, 0);
    Loop();
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_FALSE(w->Document()->IsModified());
    EXPECT_EQ(text->LineStart(1), second + 2);
}

// The document starts as a stored one, so "Save as new" is free and the step ticks it. Afterwards
// the window holds the copy under its new number, and reading both numbers shows that the original
// is still in the volume.
TEST_F(SaveTest, SaveAsNewGivesANewNumberAndKeepsTheOld) {
    const uint32_t n = Store("Original");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->Document()->SetModified(1);
    steps.push_back([](Window* m) {
        auto* d = dynamic_cast<SaveBaseDlg*>(m);
        ASSERT_NE(d, nullptr);
        d->saveNew.SetCheck(1);
        d->OnOK();
    });
    EXPECT_EQ(w->SaveToDatabase(1), 1);
    const uint32_t copy = w->Document()->Number();
    EXPECT_NE(copy, n);
    EXPECT_NE(copy, 0u);
    Doc old(database.get()), fresh(database.get());
    old.Read(n);
    fresh.Read(copy);
    EXPECT_EQ(StringFieldOf(fresh), "Original");
}

TEST_F(SaveTest, AnOutOfDateTextObjectIsRetriedOnceAndOtherFailuresEndTheSave) {
    const uint32_t n = Store("Retried");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    // Stands in for the window's document and fails before anything reaches the real Store. It
    // counts its calls, so the test can tell a retry from a save that went through the first time.
    struct Flaky : ScreenDoc {
        using ScreenDoc::ScreenDoc;
        void Store(Locks* l) override {
            ++calls;
            // With the out-of-date error only the first call throws: call 1 fails, call 2 stores,
            // and calls ends at 2. With any other code every call throws, so a retry would not
            // help and the save has to give up. Zero switches the failures off.
            if (failWith && (calls == 1 || failWith != kMsgTextObjectOutOfDate)) ThrowError(failWith, 1);
            ScreenDoc::Store(l);
        }
        int calls = 0;
        int failWith = kMsgTextObjectOutOfDate;
    };
    // The document is handed to the window by ReplaceDocument and is not deleted here. The test
    // keeps the plain pointer to change failWith and read calls while the window uses it.
    auto* flaky = new Flaky(database.get());
    flaky->Read(n);
    w->ReplaceDocument(flaky, 0, 0, 0);
    ASSERT_EQ(w->Document(), flaky);
    flaky->SetModified(1);
    EXPECT_EQ(w->SaveToDatabase(0), 1);
    EXPECT_EQ(flaky->calls, 2);
    EXPECT_FALSE(flaky->IsModified());

    // Any other failure is shown and the save this call began is ended:
    // another process can lock the document at once.
    flaky->calls = 0;
    flaky->failWith = 9999;
    flaky->SetModified(1);
    EXPECT_EQ(w->SaveToDatabase(0), 0);
    EXPECT_EQ(shell.errors.back(), 9999);
    EXPECT_TRUE(flaky->IsModified());
    EXPECT_FALSE(flaky->SaveBegun());
    const std::string path = folder.SystemPath("s.db4");  // the test volume
    // The child opens the same volume file through a database of its own and begins a locked save
    // of the same document. If the failed save still held its lock, the child would report the
    // error code in place of "locked", and the code would show in the test output.
    ChildProcess other([&](ChildProcess::Link&) -> std::string {
        myDataBase db;
        db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Doc d(&db);
        try {
            d.Read(n);
            d.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            d.EndSave();
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return "locked";
    });
    EXPECT_EQ(other.Result(), "locked");
}

TEST_F(SaveTest, FontAttributesSwitchedOffAndRefusedRaise751AndStoreNothing) {
    const uint32_t n = Store("Fonts");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    auto* text = dynamic_cast<DocTextField*>(w->Document()->FindField(kTextFieldType, kMainText));
    ASSERT_NE(text, nullptr);
    auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(0));
    ASSERT_NE(p, nullptr);
    // An attribute on a few characters is enough to make HasFontAttributes report 1. With the
    // attributes then switched off, saving puts a question, and the queued No refuses it.
    FontRecord bold;
    bold.attributes = 1;
    ASSERT_EQ(p->SetFontRun(bold, 1, 4, 0), 1);
    EXPECT_EQ(HasFontAttributes(*w->Document()), 1);
    SetFontAttrsEnabled(false);
    answers = {IDNO};
    // This refusal leaves SaveToDatabase as an exception, unlike the failed store in the previous
    // test, which returns 0. CodeOf turns it into its code. The document must stay changed and no
    // save may be left begun.
    EXPECT_EQ(CodeOf([&] { w->SaveToDatabase(0); }), kMsgFontAttrsCanceled);
    EXPECT_TRUE(w->Document()->IsModified());
    EXPECT_FALSE(w->Document()->SaveBegun());
}

// ---- Spelling and scripts ----

std::vector<int> checkedPanes;
// The pane check hook is a lambda without captures, so what it records and where it stops are kept
// at namespace level, and the window in a static variable. Each part of the test clears
// checkedPanes before it saves.
int stopAt = -1;

TEST_F(SaveTest, StoppedSpellingAsksAndNoAbandonsTheSaveInEditMode) {
    const uint32_t n = PutThree();
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Count(), 3);
    SetSpellBeforeSaving([] { return 1; });
    static DocWindow* window;
    window = w;
    SetPaneSpellCheck([](Viewer* v) {
        int index = -1;
        for (int i = 0; i < window->Count(); i++)
            if (window->PaneViewer(i) == v) index = i;
        checkedPanes.push_back(index);
        if (index == stopAt) throw ErrCancel();
    });
    stopAt = 1;

    // Yes: stored without checking the third pane.
    checkedPanes.clear();
    w->Document()->SetModified(1);
    answers = {IDYES};
    EXPECT_EQ(w->SaveToDatabase(0), 1);
    EXPECT_EQ(checkedPanes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(w->Document()->IsModified());

    // No: that pane shown, 0x800, nothing stored; the edit toggle's save
    // then keeps edit mode.
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    ASSERT_EQ(w->editMode, 1);
    w->Document()->SetModified(1);
    checkedPanes.clear();
    // The answers are used up in the order the questions come. Leaving edit mode asks about the
    // changes first, and the save that this starts runs into the stopped spelling check and asks
    // again.
    answers = {IDYES /* save changes */, IDNO /* spelling stopped: save? */};
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    Loop();
    EXPECT_EQ(w->editMode, 1);
    EXPECT_TRUE(w->flags & DocWindow::kSaveAbandoned);
    EXPECT_TRUE(w->Document()->IsModified());
    EXPECT_EQ(w->currentPane, 1);
}

// The registered check through the spelling dialog, over a dictionary of
// its own: the option off checks nothing; on, an unknown word is asked
// about; a stop asks 4040, Yes saves without the third pane, No shows the
// pane, sets 0x800 and stores nothing.
TEST_F(SaveTest, SpellingBeforeSavingThroughTheSpellingDialog) {
    const char kDoma[] = "\xC4\xCE\xCC\xC0", kDomik[] = "\xC4\xCE\xCC\xC8\xCA";  // ДОМА, ДОМИК
    const char kShch[] = "\xD9\xD9\xD9\xD9", kZhzh[] = "\xC6\xC6\xC6\xC6";    // ЩЩЩЩ, ЖЖЖЖ: unknown
    RegisterDictionaryReader();
    const std::string dictionary = folder.SystemPath("s.spl");
    // The dictionary holds just these two words, and the reader has to be registered before Load
    // can use the file. The dictionary is loaded into the test's database directly, so the style's
    // loaded mark is set by hand.
    WriteDictionary(dictionary.c_str(), {{kDoma}, {kDomik}});
    database->Dictionaries().Load(dictionary.c_str());
    RegisterSaveSpelling();
    SpellStyle& style = SpellStyle::Instance();
    style.dictionariesLoaded = 1;

    Doc stored(database.get());
    stored.SetArea(kThreePanes);
    stored.SetStringField(1, "Words");
    // The first pane has known words alone and must pass without a dialog. The other two have one
    // unknown word each, so a full check asks exactly twice, and a stop at the first question is a
    // stop in the second pane.
    const std::string texts[] = {std::string(kDoma) + " " + kDomik, kShch, kZhzh};
    const uint16_t fields[] = {kMainText, kAnnex, kThird};
    for (int i = 0; i < 3; i++) {
        auto* t = new DocTextField(fields[i]);
        stored.AddField(t);
        AddParagraph(*t, texts[i]);
    }
    stored.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
    stored.Store(nullptr);
    stored.EndSave();
    const uint32_t n = stored.Number();

    enum Reply { kSkipWord, kStop };
    const struct Case {
        const char* how;
        int option;
        std::vector<Reply> replies;  // one per word asked about
        int answer;                  // to 4040; 0 when not asked
        std::vector<std::string> words;
        bool saved;
    } cases[] = {
        {"option off", 0, {}, 0, {}, true},
        {"unknown words asked about", 1, {kSkipWord, kSkipWord}, 0, {kShch, kZhzh}, true},
        {"stopped in the second pane, Yes", 1, {kStop}, IDYES, {kShch}, true},
        {"stopped in the second pane, No", 1, {kStop}, IDNO, {kShch}, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        style.checkBeforeSaving = uint16_t(c.option);
        DocWindow* w = Open(n);
        ASSERT_NE(w, nullptr) << c.how;
        ASSERT_EQ(w->Count(), 3) << c.how;
        // Each round tries to store a name of its own, which shows whether that round reached the
        // volume. In the fourth, abandoned round the window has "Words 4" while the volume must
        // still have "Words 3".
        const std::string name = "Words " + std::to_string(++round);
        w->Document()->SetStringField(1, name.c_str());
        w->Document()->SetModified(1);
        std::vector<std::string> words;
        for (Reply r : c.replies)
            steps.push_back([&words, r](Window* modal) {
                auto* dialog = dynamic_cast<SpellerDlg*>(modal);
                ASSERT_NE(dialog, nullptr);
                words.push_back(dialog->word);
                // Posted, so that the dialog acts on it after the step has returned. The word was
                // noted before, while the dialog was sure to be open on it.
                PostMessageA(dialog->handle, WM_COMMAND, r == kStop ? IDCANCEL : SpellerDlg::kSkip, 0);
            });
        if (c.answer) answers = {c.answer};
        // The list of questions grows over all the rounds, so the number asked in this round is a
        // difference. The check that steps and answers are both empty catches the opposite case, a
        // dialog or question that was expected and didn't come.
        const size_t questions = asked.size();
        EXPECT_EQ(w->SaveToDatabase(0), c.saved ? 1 : 0) << c.how;
        EXPECT_EQ(words, c.words) << c.how;
        EXPECT_TRUE(steps.empty() && answers.empty()) << c.how;
        if (c.answer) {
            ASSERT_EQ(asked.size(), questions + 1) << c.how;
            EXPECT_EQ(asked.back(), LoadResString(4040)) << c.how;
        }
        Doc read(database.get());
        read.Read(n);
        char title[64] = "";
        read.FindField(kStringFieldType, 1)->GetText(title, sizeof title);
        if (c.saved) {
            EXPECT_EQ(std::string(title), name) << c.how;
            EXPECT_FALSE(w->flags & DocWindow::kSaveAbandoned) << c.how;
        } else {
            EXPECT_NE(std::string(title), name) << c.how << ": the volume is unchanged";
            EXPECT_TRUE(w->flags & DocWindow::kSaveAbandoned) << c.how;
            EXPECT_EQ(w->currentPane, 1) << c.how;
        }
        // The window is closed at the end of the round, with ClosingAll raised just for the
        // DestroyWindow. Running the loop and deleting the queued windows finishes the closing
        // before the next round opens the same document.
        ClosingAll() = 1;
        ::DestroyWindow(w->handle);
        ClosingAll() = 0;
        Loop();
        DeleteQueuedWindows();
    }
    // The style is a single shared object and TearDown doesn't touch it, so the test puts both
    // settings back itself.
    style.checkBeforeSaving = 0;
    style.dictionariesLoaded = 0;
}

TEST_F(SaveTest, ACompileErrorShowsItsPaneAndAbandonsTheSave) {
    const uint32_t n = PutThree();
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Count(), 3);
    // The last pane alone is made a script pane, so the hook must run exactly once. The static
    // counter is set to 0 before use because it keeps its value if the test is run again in the
    // same process.
    w->PaneViewer(2)->viewKind = 2;  // a script pane
    static int compiled;
    compiled = 0;
    SetCompileTextHook([](ScreenDoc&, Viewer*, int* from, int* to) {
        ++compiled;
        *from = 1;
        *to = 3;
        // A result of 1 reports an error in the range given by from and to. The save must then
        // stop, make the failing pane current and leave the document changed.
        return 1;
    });
    w->Document()->SetModified(1);
    EXPECT_EQ(w->SaveToDatabase(0), 0);
    EXPECT_EQ(compiled, 1);
    EXPECT_EQ(w->currentPane, 2);
    EXPECT_TRUE(w->flags & DocWindow::kSaveAbandoned);
    EXPECT_TRUE(w->Document()->IsModified());
}

// ---- Files ----

TEST_F(SaveTest, TheDocumentFileRoundTripsAndANeverStoredDocumentWritesZero) {
    const uint32_t n = Store("File");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->targetFile = folder.SystemPath("doc.tav");
    w->targetFormat = kFormatDocFile;
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    const std::string bytes = ReadFile("doc.tav");
    ASSERT_GE(bytes.size(), 8u);
    // The file starts with a fixed four-byte mark. The document number takes the next four bytes,
    // which is why the end of the test expects zeros at offset 4 once the number has been set to
    // 0.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x15\xCD\x5B\x07", 4));
    ScreenDoc back(database.get());
    {
        // The file object lives in a block of its own, so it is gone before the second SaveToFile
        // writes to the same path.
        File file;
        file.Open(w->targetFile.c_str(), 1);
        ReadDocumentFile(file, back);
    }
    EXPECT_EQ(back.Number(), n);
    EXPECT_EQ(back.Area(), kArea);
    EXPECT_EQ(StringFieldOf(back), "File");
    auto* text = dynamic_cast<DocTextField*>(back.FindField(kTextFieldType, kMainText));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Count(), 3u);

    w->Document()->SetNumber(0);
    EXPECT_EQ(w->SaveToFile(0, 0), 1) << (shell.errors.empty() ? 0 : shell.errors.back());
    EXPECT_EQ(ReadFile("doc.tav").substr(4, 4), std::string(4, '\0'));
}

TEST_F(SaveTest, TextFilesSeparatePanesMergeSelectionsAndUseTheOemTable) {
    const uint32_t n = PutThree();
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    // Each paragraph ends with one line break, and two more stand between panes, which makes two
    // empty lines. Nothing is added after the last pane.
    const std::string plain = "Pane 4 text.\r\nSecond paragraph.\r\n\r\n\r\nPane 5 text.\r\n\xc0\xe1\xe2 \xfd\xfe\xff\r\n"
                              "\r\n\r\nPane 6 text.\r\n";
    w->targetFile = folder.SystemPath("all.txt");
    w->targetFormat = kFormatText;
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    EXPECT_EQ(ReadFile("all.txt"), plain);

    // Two ranges given out of order come merged, in order, without separators.
    Viewer* v = w->PaneViewer(0);
    // An element names a paragraph and position for its start, then for its end. Paragraphs count
    // from 0 and positions from 1, and the end is not included: {1, 1, 1, 7} covers positions 1 to
    // 6 of the second paragraph, "Second".
    ViewerSelection& s = *v->Selection();
    s.Clear();
    s.At(0) = SelectionEl{1, 1, 1, 7};  // "Second"
    s.At(1) = SelectionEl{0, 1, 0, 5};  // "Pane"
    w->currentPane = 0;
    w->targetFile = folder.SystemPath("sel.txt");
    steps.push_back([](Window* m) {
        auto* d = dynamic_cast<DocSaveDlg*>(m);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->scope->availability, 3u);
        EXPECT_TRUE(IsWindowEnabled(d->selection.handle));
        d->SetScope(2);
        headless::PressKey(VK_RETURN);
    });
    EXPECT_EQ(w->SaveToFile(1, 1), 1);
    EXPECT_EQ(ReadFile("sel.txt"), "Pane\r\nSecond\r\n");

    // OEM: the bytes pass through code table 3.
    w->targetFile = folder.SystemPath("oem.txt");
    w->targetFormat = kFormatText | kOemFormat;
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    // The expected bytes are made by sending the plain text through the same table, not written
    // out by hand. The comparison with plain at the end makes sure that the table changed
    // something; otherwise a save that ignored the OEM flag would pass.
    VirtualText mapped;
    {
        CnvStream table(mapped, 3);
        ASSERT_TRUE(table.Mapped());
        table.Write(plain.data(), uint32_t(plain.size()));
    }
    std::string expected(mapped.Size(), '\0');
    // Writing leaves the position at the end, so it has to go back to the start before the
    // converted bytes are read.
    mapped.Seek(0);
    mapped.Read(expected.data(), uint32_t(expected.size()));
    EXPECT_EQ(ReadFile("oem.txt"), expected);
    EXPECT_NE(expected, plain);
}

TEST_F(SaveTest, APageWidthOfZeroWritesEveryParagraphUnwrapped) {
    const uint32_t n = PutThree();
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    // The paragraph is "right " followed by 300 letters without a break, 306 characters in all. At
    // width 0 it must come out as one line. At width 10 it is broken, so the same string can no
    // longer be found in the file.
    const std::string longText(300, 'w');
    AddParagraph(*w->PaneViewer(0)->Field(), "right " + longText);
    SaveDocSettings().pageWidth = 0;
    w->targetFile = folder.SystemPath("wide.txt");
    w->targetFormat = kFormatText;
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    EXPECT_NE(ReadFile("wide.txt").find("right " + longText + "\r\n"), std::string::npos);
    SaveDocSettings().pageWidth = 10;
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    EXPECT_EQ(ReadFile("wide.txt").find("right " + longText), std::string::npos);
}

TEST_F(SaveTest, ReplacingAsksAndAFailedWriteLeavesTheOldFileWhole) {
    const uint32_t n = Store("Bound");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    const std::string target = folder.SystemPath("old.txt");
    {
        // The file is written through its path on the host, while the window is given the system
        // path of the same file. The text is long enough to notice if even part of it were
        // overwritten.
        std::ofstream old(folder.HostPath("old.txt"), std::ios::binary);
        old << "the user's original";
    }
    w->SetFileBinding(target.c_str(), kFormatText);
    w->targetFile = target;
    w->targetFormat = kFormatRtf;
    w->Document()->SetModified(1);
    answers = {IDNO};
    // The first argument, 1, makes an existing target a question. The second, 0, leaves out the
    // dialog that (1, 1) opens in other tests. The window is bound to this very path, but as text
    // and not as RTF, and the question must still come.
    EXPECT_EQ(w->SaveToFile(1, 0), 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadFile("old.txt"), "the user's original");

    // A writer failing half-way: the old file stays, the document changed.
    RtfDocWriter saved = CurrentRtfDocWriter();
    // Replaces the RTF writer with one that writes 11 bytes and then raises 651, so the failure
    // comes when output has already begun. The hook is shared by the process, so the real writer
    // is put back right after the save, before the checks.
    SetRtfDocWriter([](Stream& target, Doc&, TavrixFields*, const uint16_t*, DataBase*, RunContext*, int,
                       const RtfProgress*) -> int {
        target.Write("{\\rtf1 half", 11);
        ThrowError(651);
    });
    EXPECT_EQ(w->SaveToFile(0, 0), 0);
    SetRtfDocWriter(saved);
    EXPECT_EQ(shell.errors.back(), 651);
    EXPECT_EQ(ReadFile("old.txt"), "the user's original");
    EXPECT_TRUE(w->Document()->IsModified());
    size_t files = 0;
    // Counts the names that begin with "old.txt", which also finds a file made by adding something
    // to the target's name. Just the original may remain.
    for (auto& e : std::filesystem::directory_iterator(folder.HostPath("")))
        if (e.path().filename().string().rfind("old.txt", 0) == 0) files++;
    EXPECT_EQ(files, 1u);  // no new file left behind
}

TEST_F(SaveTest, CurrentTextOfABoundTwoPaneWindowKeepsTheChangeMarks) {
    const uint32_t n = Store("Two panes");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Count(), 2);
    const std::string target = folder.SystemPath("bound.txt");
    w->SetFileBinding(target.c_str(), kFormatText);
    w->Document()->SetModified(1);
    // The dialog chooses text with no scope checked: Current text.
    steps.push_back([&](Window* m) {
        auto* d = dynamic_cast<DocSaveDlg*>(m);
        ASSERT_NE(d, nullptr);
        // The bound format preselects text. typeIndex counts from 1 here, so text is 3, while
        // SelectFilter in the last test takes the same type as 2.
        EXPECT_EQ(d->typeIndex, 3);
        EXPECT_EQ(d->scope->scope, SaveScope::kScopeUnset);
        headless::PressKey(VK_RETURN);
    });
    EXPECT_EQ(w->SaveToFile(1, 1), 1);
    // The file has the first pane alone, and the annex was not written, so the document still has
    // something unsaved. The later save of the whole document covers both panes and may clear the
    // mark.
    EXPECT_TRUE(w->Document()->IsModified());
    EXPECT_EQ(ReadFile("bound.txt"), "Two panes\r\nParagraph 1 of the text.\r\nParagraph 2 of the text.\r\n");
    // All: the whole document is in the file, nothing left changed.
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    EXPECT_FALSE(w->Document()->IsModified());
}

TEST_F(SaveTest, RtfOfEveryScopeBeginsAsRtfAndLibreOfficeReadsIt) {
    const uint32_t n = Store("Rich text");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    w->targetFile = folder.SystemPath("all.rtf");
    w->targetFormat = kFormatRtf;
    EXPECT_EQ(w->SaveToFile(0, 0), 1);
    EXPECT_EQ(ReadFile("all.rtf").substr(0, 6), "{\\rtf1");
    // Current text and a selection, chosen in the dialog.
    Viewer* v = w->PaneViewer(0);
    v->Selection()->Clear();
    // Positions 1 to 9 of the first paragraph after the title, which is the word "Paragraph"
    // without its number. The checks below rely on that: "Paragraph" must be in the selection's
    // file and "Paragraph 2" must not.
    v->Selection()->At(0) = SelectionEl{1, 1, 1, 10};
    w->currentPane = 0;
    for (uint32_t chosen : {1u, 2u}) {
        w->targetFile = folder.SystemPath(chosen == 1 ? "current.rtf" : "selection.rtf");
        steps.push_back([chosen](Window* m) {
            auto* d = dynamic_cast<DocSaveDlg*>(m);
            ASSERT_NE(d, nullptr);
            d->SetScope(chosen);
            headless::PressKey(VK_RETURN);
        });
        EXPECT_EQ(w->SaveToFile(1, 1), 1);
    }
    EXPECT_EQ(ReadFile("current.rtf").substr(0, 6), "{\\rtf1");
    EXPECT_EQ(ReadFile("selection.rtf").substr(0, 6), "{\\rtf1");
    EXPECT_EQ(ReadFile("current.rtf").find("Annex text."), std::string::npos);
    EXPECT_NE(ReadFile("current.rtf").find("Paragraph 2 of the text."), std::string::npos);
    EXPECT_EQ(ReadFile("selection.rtf").find("Paragraph 2"), std::string::npos);
    EXPECT_NE(ReadFile("selection.rtf").find("Paragraph"), std::string::npos);
    // The skip comes after the checks of the files' own contents, so those run on a machine
    // without LibreOffice too. From here on the test depends on the converter.
    if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    // The conversion runs inside the test folder with its home directory and profile there, so it
    // doesn't depend on the user's settings or on a running LibreOffice. The result is all.txt
    // beside all.rtf.
    const std::string command = "cd '" + folder.HostPath("").string() +
                                "' && HOME=\"$PWD\" soffice --headless -env:UserInstallation=file://" +
                                folder.HostPath("profile").string() +
                                " --convert-to 'txt:Text (encoded):UTF8' all.rtf >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadFile("all.txt");
    EXPECT_NE(text.find("Rich text"), std::string::npos);
    EXPECT_NE(text.find("Paragraph 2 of the text."), std::string::npos);
    EXPECT_NE(text.find("Annex text."), std::string::npos);
    EXPECT_LT(text.find("Rich text"), text.find("Annex text."));
}

TEST_F(SaveTest, RtfOfTheWholeDocumentReadsBackWithItsNumberFormAndFields) {
    const uint32_t n = Store("Whole");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Count(), 2);
    // The field numbers are taken from the window in pane order before saving. The same order must
    // come back when the fields of the document read from RTF are walked from first to last.
    std::vector<uint16_t> panes;
    for (int i = 0; i < w->Count(); i++) panes.push_back(w->PaneViewer(i)->Field()->FieldNumber());
    w->targetFile = folder.SystemPath("whole.rtf");
    w->targetFormat = kFormatRtf;
    ASSERT_EQ(w->SaveToFile(0, 0), 1);

    RtfDocReader reader = CurrentRtfDocReader();
    ASSERT_NE(reader, nullptr);
    VirtualText rtf;
    const std::string bytes = ReadFile("whole.rtf");
    rtf.Write(bytes.data(), uint32_t(bytes.size()));
    rtf.Seek(0);
    Doc back(database.get());
    // The reader fills back and returns the form as a separate document, which the test then owns.
    // The form is compared with the one the window uses by its name, and must have its text field
    // as well.
    std::unique_ptr<Doc> form = reader(back, rtf, nullptr, RtfReadMode::kFull);
    EXPECT_EQ(back.Number(), n);
    // The panes' fields in pane order, each with its text.
    std::vector<uint16_t> texts;
    std::string first;
    for (TavrixField* f = back.FirstField(); f; f = back.NextField(f)) {
        auto* text = dynamic_cast<DocTextField*>(f);
        if (!text) continue;
        texts.push_back(text->FieldNumber());
        // The size test lets in the first text field alone, as its number has just been added to
        // the list. Each paragraph is followed by a bar, so paragraph limits can be seen if the
        // check fails and prints the text.
        for (uint32_t i = 0; texts.size() == 1 && i < text->Count(); i++)
            if (auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i))) {
                const std::vector<uint8_t> b = p->Bytes();
                first.append(b.begin(), b.end()).append("|");
            }
    }
    EXPECT_EQ(texts, panes);
    EXPECT_NE(first.find("Paragraph 1 of the text."), std::string::npos) << first;
    // The other fields, and the form document the window shows through.
    EXPECT_EQ(StringFieldOf(back), "Whole");
    ASSERT_NE(form, nullptr);
    Doc* shown = w->form->FormDocument()->Get();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(StringFieldOf(*form), StringFieldOf(*shown));
    EXPECT_NE(form->FindField(kTextFieldType, 4), nullptr);
}

// ---- Estimates, scopes and the settings record ----

TEST_F(SaveTest, EstimateTextsAndTheSettingsRecord) {
    // Large sizes are given in units of 1024 bytes: 250000 / 1024 is about 244.1 and shows as 244.
    // 99999 is still given in bytes, and 0 gives no text at all.
    EXPECT_EQ(EstimateText(250000), "About 244 KB needed");
    EXPECT_EQ(EstimateText(99999), "About 99999 bytes needed");
    EXPECT_EQ(EstimateText(0), "");

    SaveDocParam& p = SaveDocSettings();
    // The two bytes of the value differ, so a swapped or cut record would show. The width is
    // changed to 1 before loading, so that 0x1234 can come from nowhere but the record. The
    // record's two bytes hold the width alone, and saveAsNew keeps its value from SetUp.
    p.pageWidth = 0x1234;
    VirtualText record;
    SavedHeader header{10, SaveDocParam::kId, 0};
    ASSERT_EQ(p.Save(header, record), 1);
    ASSERT_EQ(record.Size(), 2u);
    p.pageWidth = 1;
    record.Seek(0);
    ASSERT_EQ(p.Load(header, record), 1);
    EXPECT_EQ(p.pageWidth, 0x1234);
    EXPECT_EQ(p.saveAsNew, 1);
}

TEST_F(SaveTest, TheDialogsScopeButtonsFollowTheTypeAndTheAvailability) {
    const uint32_t n = Store("Scopes");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    struct Case {
        int type;          // 0-based
        // Bit 2 offers Current text and bit 1 the selection, so 3 offers both and 0 neither. The
        // type can still override this: the document file switches all three buttons off, whatever
        // is available.
        uint32_t avail;
        bool all, current, selection, width;
    };
    const std::vector<Case> cases = {
        {0, 3, false, false, false, false},  // the document file: none
        {1, 3, true, true, true, false},     // RTF
        {2, 2, true, true, false, true},     // text, no selection
        {2, 0, true, false, false, true},    // text, no active pane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SaveScope scope;
        scope.availability = c.avail;
        // Each estimate gets a different value, so the text shown tells which entry was used.
        // Three entries in a row belong to one type and All is the first of them: type 0 shows
        // 1000, type 1 shows 4000 and type 2 shows 7000.
        for (int i = 0; i < 12; i++) scope.estimates[i] = 1000 * (i + 1);
        char name[256] = "";
        DocSaveDlg d(name, &scope, 1);
        steps.push_back([&](Window* m) {
            ASSERT_EQ(m, &d);
            d.SelectFilter(c.type);
            EXPECT_EQ(bool(IsWindowEnabled(d.all.handle)), c.all);
            EXPECT_EQ(bool(IsWindowEnabled(d.current.handle)), c.current);
            EXPECT_EQ(bool(IsWindowEnabled(d.selection.handle)), c.selection);
            EXPECT_EQ(bool(IsWindowVisible(d.width.handle)), c.width);
            if (c.type == 0) {
                EXPECT_EQ(d.all.GetCheck(), 1);
                EXPECT_EQ(scope.scope, 0u);
            }
            // Every scope reads as All here: one estimate per type.
            char text[128] = "";
            d.estimate.GetText(text, sizeof text);
            EXPECT_NE(std::string(text).find(std::to_string(1000 * (3 * c.type + 1))), std::string::npos) << text;
            headless::PressKey(VK_ESCAPE);
        });
        // Escape closes the dialog without a choice, and Run reports that as 0.
        EXPECT_EQ(d.Run(), 0);
    }
}

}  // namespace
}  // namespace docwindows_test
