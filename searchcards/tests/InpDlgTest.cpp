// The field value dialogs over a document of a real volume, driven by
// injected steps: the string dialog's edits, its Set with the values past
// the eleventh kept, number pastes, the move buttons; the viewer told of a
// change; dates, links and attached files.
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "ViewerWindowFixture.h"
#include "core/PackedDate.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/Update.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "docmodel/BinField.h"
#include "gui/FileDialog.h"
#include "gui/MessageLoop.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "search/SearchEngine.h"
#include "InpDlg.h"
#include "searchcards/SearchCards.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScreenDoc.h"

namespace inp_dlg_test {
namespace {

using namespace viewer_window_test;

// The volume built in SetUp also has an area 1, which has no constant here and is written as a
// bare number. Attribute numbers belong to an area: kName is attribute 1 in Laws, Courts and area
// 1 alike, while 3 is a number in Laws but a link in area 1.
constexpr uint16_t kLaws = 10, kCourts = 20;
constexpr uint16_t kName = 1, kAdopted = 2, kNumber = 3, kRefers = 4, kFile = 6, kKeywords = 7;

// Records the code of an error instead of showing it, so a test can check which error a dialog
// raised while its modal run goes on. SetUp installs it as the shell's services.
class ErrorShell : public FrameShell {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    std::vector<int32_t> shown;
};

// Builds a volume with three areas on disk, stores a few laws and courts in it, and opens an
// unsaved document of area Laws for the dialogs to edit. A test hands its steps to Script first
// and then calls Execute, because Execute does not return until a step closes the dialog. Results
// are read from the dialog's changed flag and from the fields of doc.
class InpDlgTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        LoadMainResourceLibrary();  // the move buttons' bitmap 108
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterSearchEngine();
        RegisterSearchCards();
        errors.frame = &frame;
        SetShellServices(&errors);
        auto* structure = new DefAreas;
        auto* laws = new DefFields;
        laws->SetName("Laws");
        laws->AddAttribute(kName, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
        laws->AddAttribute(kAdopted, new DefNumField("Adopted", kDateFieldType, 0));
        laws->AddAttribute(kNumber, new DefNumField("Number", kNumberFieldType, 0));
        auto* refers = new DefNumField("Refers to", kLinkFieldType, 0);
        // The Links test relies on this: the link dialog opens on the area named here and lists
        // its documents.
        refers->linkedArea = kLaws;
        laws->AddAttribute(kRefers, refers);
        laws->AddAttribute(kFile, new DefNumField("Attachment", kBinFieldType, 0));
        laws->AddAttribute(kKeywords, new DefNumField("Keywords", kStringFieldType, 0));
        structure->AddArea(kLaws, laws);
        auto* courts = new DefFields;
        courts->SetName("Courts");
        courts->AddAttribute(kName, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
        structure->AddArea(kCourts, courts);
        // Area 1: attribute 4 offers only what links through 3 to the
        // targets of 5.
        auto* acts = new DefFields;
        acts->SetName("Acts");
        acts->AddAttribute(kName, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
        acts->AddAttribute(3, new DefNumField("Issued by", kLinkFieldType, DefNumField::kIndexed));
        auto* related = new DefNumField("Related", kLinkFieldType, 0);
        related->linkedArea = 1;
        acts->AddAttribute(4, related);
        acts->AddAttribute(5, new DefNumField("Body", kLinkFieldType, 0));
        structure->AddArea(1, acts);
        // These four pairs are the attributes flagged kIndexed in the definitions above, and the
        // count is passed separately below. An attribute that becomes indexed has to be entered in
        // both places.
        const IndexedAttribute indexed[] = {{kLaws, kName}, {kCourts, kName}, {1, kName}, {1, 3}};
        MakeVolumeFile(folder.SystemPath("v.db4"), structure, indexed, 4);
        // The fixture gives up its reference once the file is made. From here on definitions are
        // read back through database->Structure(), as Definition does.
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        // The order of the names fixes what the tests mean by an index: laws_[0] is "Civil code"
        // and courts_[1] is "Arbitration court". The document counts in the Links test, three laws
        // and two courts, come from these two lists.
        for (const char* name : {"Civil code", "Tax code", "Labour code"}) laws_.push_back(Store(kLaws, name));
        for (const char* name : {"Supreme court", "Arbitration court"}) courts_.push_back(Store(kCourts, name));
        // This document is not stored by the tests; the dialogs change its fields in memory, and
        // the tests read them there.
        doc = std::make_unique<ScreenDoc>(database.get());
        doc->SetArea(kLaws);
    }
    // The order matters. The idle hook goes first because its steps hold references to locals of a
    // test that has ended. The base class is torn down while doc still exists, since a test may
    // have built its view over doc. The document then goes before the database it was made with,
    // and the application's pointer is cleared before the database is destroyed.
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        ViewerWindowTest::TearDown();
        doc.reset();
        SetAppDataBase(nullptr);
        database.reset();
    }
    // Saves a document that has just a name and returns its number. The number is read after the
    // save has ended, and the ScreenDoc itself is gone on return, so callers keep the number
    // alone.
    uint32_t Store(uint16_t area, const char* name) {
        ScreenDoc made(database.get());
        made.SetArea(area);
        made.SetStringField(kName, name);
        made.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        made.Store(nullptr);
        made.EndSave();
        return made.Number();
    }
    // Looks in area Laws alone; the test for area 1 fetches its definition itself. The area lookup
    // is dereferenced without a check, so Laws must be in the structure.
    const DefNumField* Definition(uint16_t attribute) {
        return database->Structure()->FindByNumber(kLaws)->FindByNumber(attribute);
    }
    void Add(TavrixField* field) { doc->AddField(field); }
    // Reads the texts in document order, starting at the first field of this type and attribute
    // and stopping at the first field that differs in either. Values of one attribute must
    // therefore lie next to each other. No such field gives an empty list.
    std::vector<std::string> Values(uint16_t type, uint16_t attribute) {
        std::vector<std::string> out;
        for (TavrixField* f = doc->FindField(type, attribute); f && f->TypeCode() == type && f->FieldNumber() == attribute;
             f = doc->NextField(f)) {
            char text[300] = "";
            f->GetText(text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
    // Appends v1 to vn behind whatever the document already holds, so a test that fills it again
    // calls DeleteAll first.
    void Keywords(int n) {
        for (int i = 1; i <= n; ++i) Add(new StringField(("v" + std::to_string(i)).c_str(), kKeywords));
    }
    // Each time the queue runs dry the next step runs; a run still waiting
    // after the last fails the test and ends.
    void Script(std::vector<std::function<void()>> steps) {
        // The hook outlives this call, so the steps and the position are held by shared pointers
        // that the hook copies. The steps themselves mostly capture the test's locals by
        // reference, which is why the dialog has to be run before those locals go out of scope.
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        headless::SetIdleHook([shared, next] {
            if (*next < shared->size()) {
                (*shared)[(*next)++]();
                return true;
            }
            Window* modal = ModalDialog();
            // With no modal window open there is nothing to rescue, and the hook reports that it
            // did nothing.
            if (!modal || !modal->handle) return false;
            ADD_FAILURE() << "a modal run waits for input";
            ::DestroyWindow(modal->handle);
            return true;
        });
    }
    // Posts the command, so the dialog handles it after the current step has returned and its
    // window is still there for the rest of that step. Where a step needs the result at once, the
    // tests use SendMessageA instead.
    static void Press(Dialog& dialog, int id) { PostMessageA(dialog.handle, WM_COMMAND, WPARAM(id), 0); }
    static std::string TextOf(HWND hwnd) {
        char text[600] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }

    ErrorShell errors;
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<ScreenDoc> doc;
    std::vector<uint32_t> laws_, courts_;
};

TEST_F(InpDlgTest, TheStringDialogShowsValuesPlusTwoBetweenFourAndElevenEdits) {
    struct Case {
        int values, visible;
    };
    std::vector<int> heights;
    int spacing = 0;
    // One value plus two would be 3 edits, which the minimum raises to 4; nine values plus two
    // give 11, the maximum.
    for (const Case c : {Case{1, 4}, Case{9, 11}}) {
        doc->DeleteAll();
        Keywords(c.values);
        InpStrDlg dialog(doc.get(), kKeywords, Definition(kKeywords), nullptr, false);
        // Counted inside the script, because the controls exist only while the dialog runs, and
        // compared after Execute.
        int visible = 0;
        Script({[&] {
            for (int i = 0; i < InpStrDlg::kEditCount; ++i)
                visible += IsWindowVisible(GetDlgItem(dialog.handle, InpStrDlg::kFirstEdit + i)) ? 1 : 0;
            RECT a, b, frame, ok, edit;
            GetWindowRect(GetDlgItem(dialog.handle, InpStrDlg::kFirstEdit), &a);
            GetWindowRect(GetDlgItem(dialog.handle, InpStrDlg::kFirstEdit + 1), &b);
            // The distance from one edit's top to the next one's, gap included. The height check
            // after the loop uses it as the size of a row.
            spacing = b.top - a.top;
            GetWindowRect(dialog.handle, &frame);
            heights.push_back(frame.bottom - frame.top);
            // The buttons stay below the last visible edit.
            GetWindowRect(GetDlgItem(dialog.handle, IDOK), &ok);
            GetWindowRect(GetDlgItem(dialog.handle, InpStrDlg::kFirstEdit + c.visible - 1), &edit);
            // Subtracting 1 lets the button begin exactly at the edit's bottom edge; one pixel
            // higher would be an overlap and fail.
            EXPECT_GT(ok.top, edit.bottom - 1);
            EXPECT_LT(ok.bottom, frame.bottom);
            EXPECT_EQ(TextOf(dialog.handle), "Keywords");
            Press(dialog, IDCANCEL);
        }});
        dialog.Execute();
        EXPECT_EQ(visible, c.visible) << c.values;
        EXPECT_EQ(dialog.changed, 0);
    }
    // The heights are pushed by the scripts, so this stops the test before it indexes a list that
    // a script left short.
    ASSERT_EQ(heights.size(), 2u);
    // The second dialog shows 11 edits and the first 4, so it must be taller by exactly 7 rows.
    EXPECT_EQ(heights[1] - heights[0], 7 * spacing);
}

TEST_F(InpDlgTest, SetMovesTheValuesUpAndKeepsThosePastTheEleventh) {
    struct Case {
        int values;
        int cleared;  // the edit emptied (from 0)
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {3, 1, {"v1", "v3"}},
        // Twelve and thirteen were never shown: they stay, after the others.
        {13, 2, {"v1", "v2", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13"}},
    };
    for (const Case& c : cases) {
        doc->DeleteAll();
        Keywords(c.values);
        InpStrDlg dialog(doc.get(), kKeywords, Definition(kKeywords), nullptr, false);
        Script({[&] {
            // The index counts from 0: in the second case 2 empties the third edit, which holds
            // v3. The values v4 to v11 then move up one place, and v12 and v13 follow them, which
            // leaves 12 of the 13.
            SetWindowTextA(GetDlgItem(dialog.handle, InpStrDlg::kFirstEdit + c.cleared), "");
            Press(dialog, IDOK);
        }});
        dialog.Execute();
        EXPECT_EQ(dialog.changed, 1) << c.values;
        EXPECT_EQ(Values(kStringFieldType, kKeywords), c.after) << c.values;
    }
    // Unchanged texts change nothing; new texts are trimmed and added.
    doc->DeleteAll();
    Keywords(2);
    InpStrDlg same(doc.get(), kKeywords, Definition(kKeywords), nullptr, false);
    Script({[&] {
        // Trimmed, this is again the stored "v2", so pressing Set must not count as a change.
        SetWindowTextA(GetDlgItem(same.handle, InpStrDlg::kFirstEdit + 1), "  v2\t");
        Press(same, IDOK);
    }});
    same.Execute();
    EXPECT_EQ(same.changed, 0);
    InpStrDlg more(doc.get(), kKeywords, Definition(kKeywords), nullptr, false);
    Script({[&] {
        // This is the fourth edit, while the third stays empty. The gap is not stored: "new"
        // follows v2 directly as the third value.
        SetWindowTextA(GetDlgItem(more.handle, InpStrDlg::kFirstEdit + 3), " new ");
        Press(more, IDOK);
    }});
    more.Execute();
    EXPECT_EQ(more.changed, 1);
    EXPECT_EQ(Values(kStringFieldType, kKeywords), (std::vector<std::string>{"v1", "v2", "new"}));
}

TEST_F(InpDlgTest, ANumberPasteLeavesTheNumber) {
    // What stands before the first digit is dropped, and so is " of 2001", but the letter in "15
    // a" stays and only the blanks around it go. The literal "\xB9" "15" is split because a hex
    // escape takes in all hex digits that follow it; written as one literal, the 15 would become
    // part of the escape.
    const struct {
        const char* pasted;
        const char* number;
    } cases[] = {
        {"\xB9 15", "15"}, {"\xB9" "15", "15"}, {"15", "15"}, {"N 15 of 2001", "15"}, {"  15 a ", "15 a"},
    };
    for (const auto& c : cases) EXPECT_EQ(InpStrDlg::NumberOfPaste(c.pasted), c.number) << c.pasted;

    Add(new NumberField("7", kNumber));
    // The same dialog class serves strings and numbers. The last argument is true wherever these
    // tests open it for the number attribute and false for the keywords.
    InpStrDlg dialog(doc.get(), kNumber, Definition(kNumber), nullptr, true);
    Script({[&] {
        // A paste replaces the whole content.
        dialog.edits[0]->SetFilteredText("\xB9 15");
        Press(dialog, IDOK);
    }});
    dialog.Execute();
    EXPECT_EQ(dialog.changed, 1);
    EXPECT_EQ(Values(kNumberFieldType, kNumber), (std::vector<std::string>{"15"}));
    ASSERT_NE(doc->FindField(kNumberFieldType, kNumber), nullptr);

    // A new number becomes a number field.
    doc->DeleteAll();
    // There is no field left whose type the dialog could keep, so this run shows that a value
    // entered from nothing gets the number type. The check that no string field exists under the
    // attribute guards the same point.
    InpStrDlg fresh(doc.get(), kNumber, Definition(kNumber), nullptr, true);
    Script({[&] {
        fresh.edits[0]->SetFilteredText("\xB9" "16");
        Press(fresh, IDOK);
    }});
    fresh.Execute();
    EXPECT_EQ(Values(kNumberFieldType, kNumber), (std::vector<std::string>{"16"}));
    EXPECT_EQ(doc->FindField(kStringFieldType, kNumber), nullptr);
}

TEST_F(InpDlgTest, TheMoveButtonsSwapAndStopAtTheEnds) {
    Keywords(3);
    // This is the field for v2. Passed to the dialog as the value pointed at, it decides which
    // edit has the focus first, and the move buttons act on the focused edit.
    TavrixField* second = doc->NextField(doc->FindField(kStringFieldType, kKeywords));
    InpStrDlg dialog(doc.get(), kKeywords, Definition(kKeywords), second, false);
    std::vector<std::string> seen;
    // Reads the first three edits as they stand at the moment of the call, so each entry in seen
    // is a snapshot taken after a move.
    auto texts = [&] {
        std::string all;
        for (int i = 0; i < 3; ++i) all += dialog.edits[size_t(i)]->Text() + ",";
        return all;
    };
    Script({[&] {
        // The focus starts at the value pointed at.
        EXPECT_EQ(GetFocus(), dialog.edits[1]->handle);
        // Sent and not posted: the swap has to be finished before the next line reads the texts.
        // The focus moves along with the value, from the second edit to the first.
        SendMessageA(dialog.handle, WM_COMMAND, InpStrDlg::kUp, 0);
        seen.push_back(texts());
        EXPECT_EQ(GetFocus(), dialog.edits[0]->handle);
        SendMessageA(dialog.handle, WM_COMMAND, InpStrDlg::kUp, 0);  // the first: nothing
        seen.push_back(texts());
        ::SetFocus(dialog.edits[4]->handle);  // the last visible of five
        SendMessageA(dialog.handle, WM_COMMAND, InpStrDlg::kDown, 0);
        EXPECT_EQ(GetFocus(), dialog.edits[4]->handle);
        // The fourth and fifth edits are both empty, so moving up from here leaves the three
        // values as they were.
        SendMessageA(dialog.handle, WM_COMMAND, InpStrDlg::kUp, 0);
        seen.push_back(texts());
        EXPECT_EQ(dialog.edits[4]->Text(), "");
        Press(dialog, IDOK);
    }});
    dialog.Execute();
    // The texts start as v1,v2,v3. The first move up gives v2,v1,v3, and neither the move at the
    // top nor the one among the empty edits alters that.
    EXPECT_EQ(seen, (std::vector<std::string>{"v2,v1,v3,", "v2,v1,v3,", "v2,v1,v3,"}));
    EXPECT_EQ(Values(kStringFieldType, kKeywords), (std::vector<std::string>{"v2", "v1", "v3"}));
}

TEST_F(InpDlgTest, AChangeTellsTheViewerAndCancelTellsNothing) {
    Keywords(1);
    auto* paragraph = Paragraph("keywords");
    view = std::make_unique<TestViewer>(&pane, doc.get(), &text, nullptr);
    view->MoveChild(RECT{0, 0, 400, 200});
    // Returns the WM_USER messages the view has got since the last call. It pumps first so that
    // posted messages arrive, and clears the record afterwards so that one answer is not counted
    // again for the next.
    auto posted = [&] {
        headless::Pump();
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const MSG& m : headless::Received(view->handle))
            if (m.message == WM_USER) out.push_back({m.wParam, m.lParam});
        headless::ClearReceived();
        return out;
    };
    // Prepares the reply to a dialog that does not exist yet: RunFieldValueDialog creates it
    // internally, so the step has to find it through ModalDialog. If the cast fails, ASSERT_NE
    // leaves just this step, and the hook then closes whatever modal window still waits.
    const auto answer = [&](bool change) {
        Script({[change] {
            auto* dialog = dynamic_cast<InpStrDlg*>(ModalDialog());
            ASSERT_NE(dialog, nullptr);
            if (change) SetWindowTextA(dialog->edits[0]->handle, "changed");
            PostMessageA(dialog->handle, WM_COMMAND, change ? IDOK : IDCANCEL, 0);
        }});
    };
    // Drops the messages that creating and placing the view caused, so that the first check sees
    // those of the dialog alone.
    headless::ClearReceived();
    answer(false);
    // The attribute number sits in the low 16 bits of the second argument; the high bits are set
    // in the three calls of this test.
    RunFieldValueDialog(*paragraph, 0xFFFF0000u | kKeywords);
    EXPECT_TRUE(posted().empty());
    answer(true);
    RunFieldValueDialog(*paragraph, 0xFFFF0000u | kKeywords);
    EXPECT_EQ(posted(), (std::vector<std::pair<WPARAM, LPARAM>>{{777, 5}}));
    EXPECT_EQ(Values(kStringFieldType, kKeywords), (std::vector<std::string>{"changed"}));
    // An attribute the area lacks opens nothing.
    RunFieldValueDialog(*paragraph, 0xFFFF0000u | 99);
    // The steps of the last script are used up, so a dialog opening here by mistake would be
    // reported and closed by the idle hook. An empty list alone would not show that.
    EXPECT_TRUE(posted().empty());
}

// The three blocks share one document and build on each other: the first leaves it without a date,
// the second stores 30 December 2001, and the third overwrites that date and finally deletes the
// field.
TEST_F(InpDlgTest, Dates) {
    // Delete without a date field: nothing changes.
    {
        InpDateDlg dialog(doc.get(), kAdopted, Definition(kAdopted));
        Script({[&] {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog.handle, InpDateDlg::kDelete)));
            // The button is disabled, but a posted command does not pass through the button. This
            // checks that the handler itself copes with a missing field; the dialog still closes.
            Press(dialog, InpDateDlg::kDelete);
        }});
        dialog.Execute();
        EXPECT_EQ(dialog.changed, 0);
        EXPECT_EQ(dialog.handle, nullptr);
    }
    // An invalid date is told and the dialog stays; a picked day fills the
    // edit and becomes the field.
    {
        InpDateDlg dialog(doc.get(), kAdopted, Definition(kAdopted));
        Script({[&] {
                    SetWindowTextA(dialog.myDateEdit.handle, "31.02.2001");
                    // Sent, so that the error has been recorded by the time the next line looks
                    // for it. There is no 31 February, and the dialog must survive the refusal for
                    // the pick that follows.
                    SendMessageA(dialog.handle, WM_COMMAND, IDOK, 0);
                    ASSERT_EQ(errors.shown.size(), 1u);
                    EXPECT_EQ(errors.shown[0], 1601);
                    EXPECT_NE(dialog.handle, nullptr);
                    dialog.myCalendar.Pick(MakePackedDate(2001, 12, 30), false);
                    // ReadDate parses the text of the edit into its date member, so it has to
                    // succeed before date is compared.
                    ASSERT_TRUE(dialog.myDateEdit.ReadDate(0));
                    EXPECT_EQ(dialog.myDateEdit.date, MakePackedDate(2001, 12, 30));
                },
                [&] { Press(dialog, IDOK); }});
        dialog.Execute();
        EXPECT_EQ(dialog.changed, 1);
        TavrixField* date = doc->FindField(kDateFieldType, kAdopted);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->GetValue(), MakePackedDate(2001, 12, 30));
    }
    // A stored date that does not survive the short format opens as today;
    // typing a date moves the calendar.
    {
        // 30 February is put straight into the field, past the check the dialog makes on typed
        // text, because the dialog itself would refuse to store such a day.
        doc->FindField(kDateFieldType, kAdopted)->SetValue(MakePackedDate(2023, 2, 30));
        InpDateDlg dialog(doc.get(), kAdopted, Definition(kAdopted));
        Script({[&] {
            EXPECT_EQ(dialog.opened, TodayPacked());
            ASSERT_TRUE(dialog.myDateEdit.ReadDate(0));
            EXPECT_EQ(dialog.myDateEdit.date, TodayPacked());
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog.handle, InpDateDlg::kDelete)));
            dialog.myDateEdit.SetDate(MakePackedDate(1998, 7, 31));
            dialog.myDateEdit.OnTextChanged();
            headless::Pump();
            EXPECT_EQ(dialog.myCalendar.grid.month, 7);
            EXPECT_EQ(dialog.myCalendar.grid.year, 1998);
            Press(dialog, InpDateDlg::kDelete);
        }});
        dialog.Execute();
        EXPECT_EQ(dialog.changed, 1);
        EXPECT_EQ(doc->FindField(kDateFieldType, kAdopted), nullptr);
    }
}

// The first run confirms the dialog unchanged, the second adds a court to the law already linked.
// Both edit the same document, so the final list shows the outcome of the two runs together.
TEST_F(InpDlgTest, Links) {
    Add(new LinkField(kRefers, laws_[0]));
    {
        InpLinkDlg dialog(doc.get(), kRefers, Definition(kRefers));
        Script({[&] {
            EXPECT_EQ(dialog.shownArea, kLaws);
            EXPECT_EQ(dialog.grids.Candidates().Count(), 3);
            EXPECT_EQ(dialog.grids.Chosen().Count(), 1);
            Press(dialog, IDOK);
        }});
        dialog.Execute();
        EXPECT_EQ(dialog.changed, 0);
    }
    {
        InpLinkDlg dialog(doc.get(), kRefers, Definition(kRefers));
        Script({[&] {
            // Another area lists its documents; the opening set stays chosen.
            dialog.SetArea(kCourts);
            // The two courts replace the three laws among the candidates. The definition names
            // Laws as the linked area, yet a document of another area can be chosen after SetArea.
            EXPECT_EQ(dialog.grids.Candidates().Count(), 2);
            DocArray court;
            court.Insert(courts_[1]);
            // Adds to the chosen set and does not replace it, which is why laws_[0] is still among
            // the links at the end.
            dialog.grids.AddChosen(court);
            Press(dialog, IDOK);
        }});
        dialog.Execute();
        EXPECT_EQ(dialog.changed, 1);
    }
    std::vector<uint32_t> linked;
    for (TavrixField* f = doc->FindField(kLinkFieldType, kRefers); f && f->FieldNumber() == kRefers;
         f = doc->NextField(f))
        linked.push_back(f->GetValue());
    EXPECT_EQ(linked, (std::vector<uint32_t>{laws_[0], courts_[1]}));
}

// "Order" links to "Ministry" through attribute 3, and the edited document names "Ministry" as its
// body in attribute 5. Attribute 4 must therefore offer "Order" and leave out both "Ministry" and
// "Unrelated", which link to nothing.
TEST_F(InpDlgTest, InAreaOneAttributeFourOffersWhatLinksToTheBodies) {
    const uint32_t body = Store(1, "Ministry");
    ScreenDoc issued(database.get());
    issued.SetArea(1);
    issued.SetStringField(kName, "Order");
    issued.AddField(new LinkField(3, body));
    issued.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    issued.Store(nullptr);
    issued.EndSave();
    Store(1, "Unrelated");
    // The new documents must be flushed before the dialog searches for them by their links.
    FlushDocUpdates();
    // This document is not stored, so the dialog has to take the bodies from its fields in memory.
    ScreenDoc edited(database.get());
    edited.SetArea(1);
    edited.AddField(new LinkField(5, body));
    const DefNumField* related = database->Structure()->FindByNumber(1)->FindByNumber(4);
    InpLinkDlg dialog(&edited, 4, related);
    std::vector<uint32_t> offered;
    Script({[&] {
        dialog.grids.Candidates().ForEach([&](uint32_t n) { offered.push_back(n); });
        Press(dialog, IDCANCEL);
    }});
    dialog.Execute();
    EXPECT_EQ(offered, (std::vector<uint32_t>{issued.Number()}));
}

TEST_F(InpDlgTest, AFileIsReadIntoTheFieldAndATitleIsNeeded) {
    const std::string path = folder.SystemPath("data.bin");
    {
        // The test writes through the host path and the dialog opens the same file by its system
        // path. The block closes the stream, so the bytes are on disk before the dialog reads
        // them.
        std::ofstream out(folder.HostPath("data.bin"), std::ios::binary);
        for (int i = 0; i < 1300; ++i) out.put(char(i * 7));
    }
    InpBinDlg dialog(doc.get(), kFile, Definition(kFile));
    Script({[&] {
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog.handle, InpBinDlg::kDelete)));
                Press(dialog, InpBinDlg::kSelect);
            },
            [&] {
                // By now the file dialog is the innermost modal window, so ModalDialog returns it
                // and no longer the field dialog.
                auto* open = dynamic_cast<ComDlgOpen*>(ModalDialog());
                ASSERT_NE(open, nullptr);
                // The hook window is a child of the common dialog, and the file name edit edt1
                // belongs to the parent.
                SetWindowTextA(GetDlgItem(GetParent(open->hookWindow), edt1), path.c_str());
                headless::PressKey(VK_RETURN);
            },
            [&] {
                ASSERT_NE(dialog.field, nullptr);
                EXPECT_EQ(dialog.field->Bytes().Size(), 1300u);
                std::vector<uint8_t> bytes(1300);
                // The position is set back to the start because filling the field may have left it
                // elsewhere.
                dialog.field->Bytes().Seek(0);
                dialog.field->Bytes().Read(bytes.data(), 1300);
                // The last byte checks that the tail of the file was read too: 1299 * 7 is 9093,
                // which leaves 133 in eight bits.
                EXPECT_EQ(bytes[1299], uint8_t(1299 * 7));
                EXPECT_STREQ(dialog.field->FileName(), "data.bin");
                EXPECT_NE(dialog.field->FileTime(), 0u);
                // The file name is offered as the title. The test later replaces it by "Scan" so
                // that the stored title can be told apart from the file name.
                EXPECT_EQ(TextOf(GetDlgItem(dialog.handle, InpBinDlg::kTitle)), "data.bin");
                // Set without a title is refused.
                SetWindowTextA(GetDlgItem(dialog.handle, InpBinDlg::kTitle), "");
                // Sent, so the refusal is recorded before the next line reads it. The dialog must
                // stay open, since the same step then enters a title and confirms.
                SendMessageA(dialog.handle, WM_COMMAND, IDOK, 0);
                EXPECT_EQ(errors.shown, (std::vector<int32_t>{1765}));
                EXPECT_NE(dialog.handle, nullptr);
                SetWindowTextA(GetDlgItem(dialog.handle, InpBinDlg::kTitle), "Scan");
                Press(dialog, IDOK);
            }});
    dialog.Execute();
    EXPECT_EQ(dialog.changed, 1);
    auto* field = dynamic_cast<BinField*>(doc->FindField(kBinFieldType, kFile));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->StoredTitle(), "Scan");
}

}  // namespace
}  // namespace inp_dlg_test
