// The search card over a real volume: rows from the area's attributes, a
// date condition searched, a name condition refining it, a cleared row
// forcing a full search, the result handed to the list; an empty result;
// the date panel's normalisation and paste rules.
#include "CondDlgFixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "gui/ShellServices.h"
#include "gui/Edit.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/globalmem.h"
#include "platform/headless.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "database/volume/DataBaseVolume.h"
#include "search/Conditions.h"

namespace searchcards_test {
namespace {

// Records the errors shown instead of opening boxes.
class ErrorShell : public ShellServices {
public:
    // Stores the code and its formatted text at the same index, so shown[i] and texts[i] describe
    // one error. The text is built in a local buffer and copied into a string before that buffer
    // goes.
    void ShowError(const Error& error) override {
        shown.push_back(error.Code());
        char text[512];
        texts.push_back(Error::GetText(error, text, sizeof text));
    }
    std::vector<int32_t> shown;
    std::vector<std::string> texts;
};

// Runs each card with the recording shell in place of the program's, so an error shows up as an
// entry in shell and no box stops the script.
class CardTest : public CondDlgTest {
protected:
    void SetUp() override {
        CondDlgTest::SetUp();
        // Installed after the base has built the volume and the list, so shown starts with what
        // the card itself reports.
        SetShellServices(&shell);
    }
    void TearDown() override {
        // The shell is a member of this fixture, so the global pointer to it is cleared while the
        // object still exists, and before the card is destroyed.
        SetShellServices(nullptr);
        CondDlgTest::TearDown();
    }
    // Makes the date row current first, because CurrentPanel answers for the current row. A panel
    // of another class gives null. RowOf's -1 for a row that is not there goes on to Select
    // unchecked.
    InputDate* DatePanel() {
        Select(RowOf(kAdopted));
        return dynamic_cast<InputDate*>(card->CurrentPanel());
    }
    // Works as DatePanel does, for the number attribute, whose panel is the string panel and not a
    // class of its own.
    InputString* NumberPanel() {
        Select(RowOf(kNumber));
        return dynamic_cast<InputString*>(card->CurrentPanel());
    }
    // SendMessageA returns only after the card has handled the command, so a test can look at
    // found and the status right after it. The message goes to the card and not through the
    // button, so a disabled button does not stop it.
    void Press() { SendMessageA(card->handle, WM_COMMAND, IDOK, 0); }

    ErrorShell shell;
};

// Names and row numbers are checked before Execute, since ChooseAreas has already made the rows.
// Panels and buttons need the card's windows, so they are checked in the script, while Execute
// runs.
TEST_F(CardTest, RowsAndPanelsFollowTheAreasAttributes) {
    Card();
    ASSERT_GE(card->Count(), 3);
    EXPECT_EQ(card->RowName(0), "Context search");
    EXPECT_EQ(card->RowName(RowOf(kTitle)), kTitleName);
    EXPECT_EQ(card->RowName(RowOf(kAdopted)), kAdoptedName);
    EXPECT_EQ(RowOf(kKind), -1);  // binary data is not offered
    Script({[&] {
                // No row has been selected yet: the card opens on row 0, the context search, with
                // its panel already there.
                EXPECT_NE(dynamic_cast<ContextString*>(card->CurrentPanel()), nullptr);
                EXPECT_NE(DatePanel(), nullptr);
                EXPECT_NE(NumberPanel(), nullptr);
                Select(RowOf(kTitle));
                EXPECT_NE(dynamic_cast<ContextString*>(card->CurrentPanel()), nullptr);
                // Nothing entered: no search to run.
                EXPECT_EQ(card->GetResultState(), 0);
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(card->handle, IDOK)));
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    // Returns only when the card closes, so the last step of a script has to post a command that
    // closes it. Posting lets that step finish before the window goes.
    card->Execute();
}

// Follows one card through three searches: dates alone give four laws, adding numbers narrows them
// to one, and dropping the dates widens the result to two. The second IDOK on an unchanged card
// then hands the result to the list.
TEST_F(CardTest, SearchRefineFullSearchAndTakingTheResult) {
    int word = 0;
    Card(&word);
    const std::vector<Law> laws = Laws();
    Script({[&] {
                InputDate* date = DatePanel();
                ASSERT_NE(date, nullptr);
                // A pick without Shift sets a single date, and the next one with Shift makes it
                // the start of a range, mode 3. Of the eight laws, those of 1994, 2004, 2012 and
                // 1990 fall outside 1995 to 2002.
                date->Pick(MakePackedDate(1995, 1, 1), false);
                date->Pick(MakePackedDate(2002, 1, 1), true);  // Shift: the range
                EXPECT_EQ(date->mode, 3);
                // State 2 is what a row has once something is entered in it and not yet searched;
                // a cleared row has 0.
                EXPECT_EQ(card->state[size_t(RowOf(kAdopted))], 2);
                EXPECT_EQ(Button(), "Search");
                Press();
                // Трудовой, Налоговый, Земельный, Семейный.
                ASSERT_NE(card->found, nullptr);
                EXPECT_EQ(card->found->Count(), 4);
                // rfind with position 0 only tests the beginning, so the words after the count are
                // left open.
                EXPECT_EQ(Status().rfind("Found 4 ", 0), 0u) << Status();
                // The same IDOK button changes its meaning: it reads "List" while the found set
                // matches the entries, and "Search" again as soon as an entry changes.
                EXPECT_EQ(Button(), "List");
            },
            [&] {
                // A new row refines the four: of numbers 197 and 51 only
                // 197 (Трудовой) lies inside the dates.
                InputString* number = NumberPanel();
                ASSERT_NE(number, nullptr);
                SendMessageA(GetDlgItem(number->handle, InputString::kWhole), BM_CLICK, 0, 0);
                EXPECT_EQ(number->mode, 0);
                number->combos[0]->SetText("197");
                // OnEditChange is called by hand after SetText, in place of the notice that typing
                // would bring, so that the panel takes over the new text.
                number->combos[0]->OnEditChange();
                // The two fields are alternatives: a law matches with either number, as the later
                // search without dates shows by finding both.
                number->combos[1]->SetText("51");
                number->combos[1]->OnEditChange();
                EXPECT_EQ(Button(), "Search");
                Press();
                ASSERT_NE(card->found, nullptr);
                ASSERT_EQ(card->found->Count(), 1);
                // numbers runs parallel to Laws(), so index 1 is the law of 30 December 2001 with
                // number 197.
                EXPECT_EQ(card->found->GetAt(0), numbers[1]);
            },
            [&] {
                // Clearing a searched row searches in full: both names.
                Select(RowOf(kAdopted));
                // The delete command clears the current row, which is why the date row is selected
                // just before.
                SendMessageA(card->handle, WM_COMMAND, CondDlg::kCmdDelete, 0);
                EXPECT_EQ(card->state[size_t(RowOf(kAdopted))], 0);
                Press();
                ASSERT_NE(card->found, nullptr);
                // Law 51 dates from 1994 and was dropped by the first search. Refining the one law
                // left could never bring it back, so two documents prove that the whole base was
                // searched again.
                EXPECT_EQ(card->found->Count(), 2);
                EXPECT_TRUE(card->found->Contains(numbers[0]));
                EXPECT_TRUE(card->found->Contains(numbers[1]));
                EXPECT_EQ(Button(), "List");
                // "List": handed over, the card closes.
                PostMessageA(card->handle, WM_COMMAND, IDOK, 0);
            }});
    card->Execute();
    // From here on the card's window is gone, and only what the card left behind can be checked:
    // taken, and the list's template and documents.
    EXPECT_EQ(card->taken, 1);
    EXPECT_EQ(card->handle, nullptr);
    ASSERT_NE(list->GetTemplate(), nullptr);
    auto* condition =
        dynamic_cast<StringCondition*>(list->GetTemplate()->FindField(kStringConditionType, kNumber));
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->GetPatternCount(), 2u);
    EXPECT_EQ(condition->GetMode(), 0);
    // The cleared date row must leave no condition in the template, or the list would describe a
    // narrower search than the one that filled it.
    EXPECT_EQ(list->GetTemplate()->FindField(kDateConditionType, kAdopted), nullptr);
    EXPECT_EQ(list->Documents().Count(), 2);
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(CardTest, AnEmptyResultIsToldAndThePreviousSetStays) {
    Card();
    Script({[&] {
                InputDate* date = DatePanel();
                // This day matches exactly one law, which gives the set that the failed search
                // below must leave alone.
                date->Pick(MakePackedDate(2001, 12, 30), false);
                Press();
                ASSERT_NE(card->found, nullptr);
                EXPECT_EQ(card->found->Count(), 1);
                // The day is later than every law's date, so nothing can match.
                date->Pick(MakePackedDate(2020, 5, 5), false);
                Press();
                ASSERT_EQ(shell.shown.size(), 1u);
                EXPECT_EQ(shell.shown[0], 1602);
                // An empty result is told through ShowError, and the status line goes blank
                // instead of keeping the count of the set before.
                EXPECT_EQ(Status(), "");
                ASSERT_NE(card->found, nullptr);
                EXPECT_EQ(card->found->Count(), 1);
                // The kept set belongs to the earlier date and not to the one now entered, so the
                // button must not offer it as "List".
                EXPECT_EQ(Button(), "Search");
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
    EXPECT_EQ(card->taken, 0);
}

TEST_F(CardTest, ADocumentTheSearchCouldNotCheckIsToldOnce) {
    // Трудовой кодекс: its record's frame no longer says "document".
    uint32_t block = 0;
    uint16_t volume = 0;
    // The block number and its offset can only be asked of an open volume, so both are fetched
    // before the database is closed.
    ASSERT_NE(database->VolumeOfDocument(numbers[1], block, volume), nullptr);
    const uint64_t at = database->GetVolume(0)->BlockOffset(block);
    // Clears the program's pointer before the database is freed, so that it never points to a dead
    // object.
    SetAppDataBase(nullptr);
    // Closes the volume before its file is changed from outside. No card or form exists yet that
    // would still refer to this database.
    database.reset();
    {
        // Opening for both reading and writing keeps the contents, so put replaces a single byte.
        // The stream's own scope ends before the volume is opened again, which flushes and closes
        // the file.
        std::fstream file(folder.HostPath("laws.db4"), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        file.seekp(std::streamoff(at + 4));
        file.put('?');
    }
    // A fresh database reads the changed record from the file. It must be in place before Card(),
    // which takes the database pointer for its form and search objects.
    database = std::make_unique<myDataBase>();
    database->AddVolume(folder.SystemPath("laws.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    SetAppDataBase(database.get());
    Card();
    Script({[&] {
                // Few documents: each name is read to check it.
                Select(RowOf(kTitle));
                auto* panel = dynamic_cast<ContextString*>(card->CurrentPanel());
                ASSERT_NE(panel, nullptr);
                panel->combos[0]->SetText("\xEA\xEE\xE4\xE5\xEA\xF1");  // кодекс
                panel->combos[0]->OnEditChange();
                Press();
                // The other five codes are found; the user is told once.
                ASSERT_NE(card->found, nullptr);
                // Six of the eight titles contain the word; without the damaged record five are
                // left.
                EXPECT_EQ(card->found->Count(), 5);
                EXPECT_FALSE(card->found->Contains(numbers[1]));
                // Comparing the whole vector also fails on a second message, which a check of the
                // first entry alone would miss.
                EXPECT_EQ(shell.shown, std::vector<int32_t>{9113});
                EXPECT_EQ(shell.texts, std::vector<std::string>{
                                           "1 documents could not be checked; the list may be incomplete"});
                EXPECT_EQ(Status().rfind("Found 5 ", 0), 0u) << Status();
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
}

TEST_F(CardTest, ATemplateConditionMarksItsRowAndClearingResetsIt) {
    auto held = std::make_unique<Template>(kLawArea);
    auto date = std::make_unique<DateCondition>();
    date->SetFieldNumber(kAdopted);
    date->SetFirstDate(MakePackedDate(1998, 7, 31));
    held->AddField(date.release());
    // The template has to be in the list before Card() is called, because the row is expected to
    // be marked as soon as the card has chosen its areas.
    list->SetTemplate(held.release());
    int word = 2;
    Card(&word);
    // A condition that came with the template counts as not yet searched, just like a typed one,
    // and so the button starts as "Search".
    EXPECT_EQ(card->state[size_t(RowOf(kAdopted))], 2);
    Script({[&] {
                EXPECT_EQ(Button(), "Search");
                // Word 2: no window to reuse, the check box set and fixed.
                EXPECT_EQ(IsDlgButtonChecked(card->handle, CondDlg::kNewWindow), BST_CHECKED);
                InputDate* panel = DatePanel();
                EXPECT_EQ(panel->firstDate, MakePackedDate(1998, 7, 31));
                panel->ClearInput();
                EXPECT_EQ(card->state[size_t(RowOf(kAdopted))], 0);
                auto* kept = dynamic_cast<DateCondition*>(card->card->FindField(kDateConditionType, kAdopted));
                ASSERT_NE(kept, nullptr);
                // Clearing the panel leaves the condition object in the card's own template and
                // sets its date to 0; it does not remove the object.
                EXPECT_EQ(kept->FirstDate(), 0u);
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
}

TEST_F(CardTest, AnInvalidDateMarksTheRowAndStopsTheSearch) {
    Card();
    Script({[&] {
                InputDate* date = DatePanel();
                // Digits that are no date.
                SetWindowTextA(date->field.first.handle, "99.99.1999");
                // Stands for the edit's change notice, so that the panel looks at the text just
                // set.
                date->OnCommand(InputDate::kFirstEdit);
                // The row is marked although the text is no date: the entry counts as a change,
                // and its validity is judged only when the search is asked for.
                EXPECT_EQ(card->state[size_t(RowOf(kAdopted))], 2);
                Press();
                EXPECT_EQ(card->found, nullptr);
                EXPECT_EQ(shell.shown, std::vector<int32_t>{1601});
                // The focus goes to the field with the bad date, so the user can correct it at
                // once.
                EXPECT_EQ(GetFocus(), date->field.first.handle);
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
}

// Normalise changes its three arguments in place. A range with one end missing becomes one-sided,
// equal ends become a single day, reversed ends are swapped, and a one-sided mode drops a second
// date.
TEST(InputDateRules, Normalisation) {
    const PackedDate a = MakePackedDate(2001, 1, 1), b = MakePackedDate(2002, 2, 2);
    // Later dates with smaller days: the order is the calendar's, not the
    // packed value's.
    const PackedDate c = MakePackedDate(2001, 3, 20), d = MakePackedDate(2001, 5, 10);
    // The modes are 0 for a day, 1 before, 2 after, 3 from-to and 4 before-and-after. For example
    // {3, 0, b} is a range without a start: it becomes mode 1, and b moves to the first date,
    // since one-sided modes use only that one.
    struct Case {
        int mode;
        PackedDate first, second;
        int wantMode;
        PackedDate wantFirst, wantSecond;
    } cases[] = {
        {3, a, 0, 2, a, 0}, {3, 0, b, 1, b, 0}, {4, a, 0, 1, a, 0}, {4, 0, b, 2, b, 0},
        {3, a, a, 0, a, 0}, {4, b, b, 0, b, 0}, {3, b, a, 3, a, b}, {4, b, a, 4, a, b},
        {1, a, b, 1, a, 0}, {3, c, d, 3, c, d}, {3, d, c, 3, c, d},
    };
    for (const Case& c : cases) {
        // Copies, because the call overwrites what it is given and the case must keep its values
        // for the messages.
        int mode = c.mode;
        PackedDate first = c.first, second = c.second;
        InputDate::Normalise(mode, first, second);
        EXPECT_EQ(mode, c.wantMode) << c.mode;
        EXPECT_EQ(first, c.wantFirst) << c.mode;
        EXPECT_EQ(second, c.wantSecond) << c.mode;
    }
}

TEST_F(CardTest, PastedTextsChooseTheMode) {
    Card();
    Script({[&] {
                InputDate* date = DatePanel();
                struct Case {
                    const char* text;
                    bool pasted;
                    int mode;
                } cases[] = {{"after 01.02.2003", true, 2},
                             {"15.05.2010", true, 0},
                             {"from 01.02.2003 to 04.05.2006", true, 3},
                             {"before 01.02.2003 and after 04.05.2006", true, 1},
                             {"around 01.02.2003", false, -1}};
                for (const Case& c : cases) {
                    // Every text starts from mode 1, so the mode chosen by the text before it is
                    // not carried over.
                    date->SetMode(1);
                    EXPECT_EQ(date->PasteText(c.text), c.pasted) << c.text;
                    // A refused text has no mode to compare; the -1 in its case is only a filler.
                    if (c.pasted) {
                        EXPECT_EQ(date->mode, c.mode) << c.text;
                    }
                }
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
}

}  // namespace
}  // namespace searchcards_test

namespace searchcards_test {
namespace {

// The link lists' panel as a maker registers it: here a bare panel that
// counts how it was built.
int linkPanelsMade = 0;
// The bare panel is enough, because the test only asks whether the card calls the maker, with
// which attribute and how often.
InputDlg* MakeTestLinkPanel(CondDlg& card, uint16_t attribute) {
    ++linkPanelsMade;
    EXPECT_EQ(attribute, kRefers);
    return new InputEmpty(&card, &card);
}

TEST_F(CardTest, ALinkRowGetsThePanelOfTheRegisteredMaker) {
    Card();
    const int row = RowOf(kRefers);
    ASSERT_GE(row, 0);
    EXPECT_EQ(card->RowName(row), kRefersName);
    // The maker is shared by the whole program, so the old one is kept and put back after the card
    // has closed; otherwise later tests would get this panel.
    const LinkPanelMaker old = SetLinkPanelMaker(MakeTestLinkPanel);
    Script({[&] {
                // Reset here, so that only panels made by the selection below are counted.
                linkPanelsMade = 0;
                Select(row);
                EXPECT_EQ(linkPanelsMade, 1);
                EXPECT_NE(card->CurrentPanel(), nullptr);
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
    SetLinkPanelMaker(old);
}

TEST_F(CardTest, AFilterCardSearchesTheListsDocumentsAndBuildsItsTemplate) {
    // The list shows four of the laws after an earlier filter.
    list->BuildQueryFromTemplate(nullptr, nullptr);
    // The laws of 1994, 2001, 1998 and 2012 form the list that the filter works on.
    for (size_t i : {0, 1, 2, 6}) list->Documents().Insert(numbers[i]);
    // Built without Card(), which would add a form and search objects. This card has neither, and
    // its areas must come from the list itself.
    card = std::make_unique<CondDlg>(nullptr, *list, 0, nullptr);
    ASSERT_TRUE(card->ChooseAreas());
    Script({[&] {
                EXPECT_EQ(TextOf(card->handle), "Filter attributes");
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(card->handle, CondDlg::kLookIn)));
                // Pick gives mode 0, the single day; SetMode then turns the same date into
                // "after".
                DatePanel()->Pick(MakePackedDate(1995, 1, 1), false);
                DatePanel()->SetMode(2);  // after 1995: Трудовой, Налоговый, Об образовании
                Press();
                ASSERT_NE(card->found, nullptr);
                // Of the four listed laws only the one of 1994 is too early, which leaves three.
                EXPECT_EQ(card->found->Count(), 3);
                EXPECT_FALSE(card->found->Contains(numbers[3]));  // 2004, but not in the list
                PostMessageA(card->handle, WM_COMMAND, IDOK, 0);
            }});
    card->Execute();
    EXPECT_EQ(card->taken, 1);
    // Taking the result narrows the list itself, from four documents to three.
    EXPECT_EQ(list->Documents().Count(), 3);
    ASSERT_NE(list->GetTemplate(), nullptr);
    EXPECT_NE(list->GetTemplate()->FindField(kDateConditionType, kAdopted), nullptr);
}

// Each key press and its check stand in separate steps, so that the message loop can deliver the
// key in between.
TEST_F(CardTest, F8SearchesOnlyAfterAChange) {
    Card();
    Script({[&] { platform::headless::PressKey(VK_F8); },
            [&] {
                // No change yet: nothing posted.
                EXPECT_EQ(card->found, nullptr);
                DatePanel()->Pick(MakePackedDate(2001, 12, 30), false);
                ::SetFocus(card->grid->handle);
                platform::headless::PressKey(VK_F8);
            },
            [] {},
            [&] {
                // The empty step before this one gives the loop one more round, so that a search
                // posted by the key has run by now.
                ASSERT_NE(card->found, nullptr);
                EXPECT_EQ(card->found->Count(), 1);
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
}

}  // namespace
}  // namespace searchcards_test

namespace searchcards_test {
namespace {

TEST_F(CardTest, RadioTextsFollowAChangedDatePattern) {
    // The settings go to a folder of the test's own.
    std::filesystem::create_directories(folder.HostPath("config"));
    // Has to come before the first write, so that the pattern goes to the test's folder and not
    // into the user's own settings.
    platform::SetConfigFolder(folder.HostPath("config").string());
    WriteProfileStringA("intl", "sShortDate", "dd.MM.yyyy");
    platform::ReloadUserLocale();
    Card();
    Script({[&] {
                InputDate* date = DatePanel();
                EXPECT_EQ(TextOf(GetDlgItem(date->handle, InputDate::kFirstRadio + 3)), "from __.__.____ to __.__.____");
                WriteProfileStringA("intl", "sShortDate", "d.M.yy");
                platform::ReloadUserLocale();
                // The open panel built its texts from the old pattern. Reloading the locale
                // changes only the pattern; this notice makes the panel write its texts anew.
                NotifySysObjects(DateEdit::kDateFormatChanged);
                // Each letter of the pattern becomes one underscore and the separators stay:
                // "d.M.yy" gives "_._.__", where "dd.MM.yyyy" gave "__.__.____".
                EXPECT_EQ(TextOf(GetDlgItem(date->handle, InputDate::kFirstRadio + 1)), "before _._.__");
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
    // The folder and the locale outlive the test, so both are put back. The reload comes second,
    // since it has to read from the restored folder.
    platform::SetConfigFolder("");
    platform::ReloadUserLocale();
}

}  // namespace
}  // namespace searchcards_test

namespace searchcards_test {
namespace {

// Answers an empty string when the clipboard cannot be opened or holds no text. The handle stays
// the clipboard's property, so it is unlocked after copying but not freed.
std::string ClipboardString(HWND owner) {
    std::string text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void PutClipboardString(HWND owner, const char* text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // CF_TEXT ends with a zero byte, which has to be counted: "after 03.04.2005" has 16 characters
    // and takes 17 bytes.
    const size_t n = strlen(text) + 1;
    // SetClipboardData requires a movable block. Once it succeeds the system owns the memory, so
    // nothing is freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    memcpy(GlobalLock(block), text, n);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

TEST_F(CardTest, TheDateFieldCopiesAndPastesTheWholeCondition) {
    Card();
    Script({[&] {
                InputDate* date = DatePanel();
                date->Pick(MakePackedDate(1995, 1, 1), false);
                date->Pick(MakePackedDate(2002, 1, 1), true);
                ::SetFocus(date->field.first.handle);
                // With nothing selected in the field, copying takes the whole condition with both
                // dates, not just this field's text.
                date->field.first.SetSel(0, 0);
                SendMessageA(date->field.first.handle, WM_COMMAND, kCmdCopy, 0);
                EXPECT_EQ(ClipboardString(card->handle), "from 01.01.1995 to 01.01.2002");
                SendMessageA(date->field.first.handle, WM_COMMAND, kCmdCut, 0);
                // Cut acts on the whole condition too: the date is gone and the row counts as
                // empty again.
                EXPECT_EQ(date->firstDate, 0u);
                EXPECT_EQ(card->state[size_t(RowOf(kAdopted))], 0);

                PutClipboardString(card->handle, "after 03.04.2005");
                date->field.first.SetSel(0, 0);
                EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
                // Called directly rather than sent, to see the answer 1, which says that the field
                // dealt with the command.
                EXPECT_EQ(date->field.first.OnCommand(kCmdPaste), 1);
                EXPECT_EQ(date->mode, 2);
                EXPECT_TRUE(date->Validate());
                // The text is read day first, so 03.04.2005 is the third of April.
                EXPECT_EQ(date->firstDate, MakePackedDate(2005, 4, 3));
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
}

}  // namespace
}  // namespace searchcards_test

namespace searchcards_test {
namespace {

TEST_F(CardTest, ALongRadioTextGoesOnInItsLabel) {
    Card();
    Script({[&] {
                InputDate* date = DatePanel();
                // Narrow the last button: its text no longer fits.
                const HWND radio = GetDlgItem(date->handle, InputDate::kFirstRadio + 4);
                RECT r;
                GetWindowRect(radio, &r);
                // Only the width changes: the height is taken from the button itself, and
                // SWP_NOMOVE makes the zero position count for nothing.
                SetWindowPos(radio, nullptr, 0, 0, 120, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
                // The split is worked out from the button's present width, so the texts must be
                // set again after narrowing it.
                date->SetRadioTexts();
                const std::string shown = TextOf(radio);
                const std::string rest = TextOf(GetDlgItem(date->handle, InputDate::kFirstLabel + 4));
                EXPECT_FALSE(rest.empty());
                char mask[32];
                DateMaskText(mask, sizeof mask);
                // The text is divided at a space that neither part keeps, so joining them with one
                // space must give the full text. Taking the mask from DateMaskText keeps the check
                // independent of the date pattern in force.
                EXPECT_EQ(shown + " " + rest, std::string("before ") + mask + " and after " + mask);
                // A text that fits leaves its label empty.
                EXPECT_EQ(TextOf(GetDlgItem(date->handle, InputDate::kFirstLabel)), "");
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
}

}  // namespace
}  // namespace searchcards_test

namespace searchcards_test {
namespace {

// Typing into a panel marks its row, which refreshes the grid; the focus
// must stay in the panel so that no typed character is lost.
TEST_F(CardTest, TypingAfterTabIntoThePanelKeepsEveryCharacter) {
    Card();
    // Declared outside the script, because the text must be read while the window exists and is
    // compared after the card has closed.
    std::string typed;
    HWND focus = nullptr;
    Script({[&] {
                Select(0);
                ::SetFocus(card->grid->handle);
            },
            [&] { platform::headless::PressKey(VK_TAB); },
            [&] { platform::headless::TypeText("abc"); },
            [&] {
                auto* panel = dynamic_cast<ContextString*>(card->CurrentPanel());
                ASSERT_NE(panel, nullptr);
                typed = TextOf(panel->combos[0]->handle);
                focus = GetFocus();
                // The combo box holds its edit as a child window, so the focus is looked for below
                // the combo and not on it.
                EXPECT_TRUE(focus && IsChild(panel->combos[0]->handle, focus));
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
    EXPECT_EQ(typed, "abc");
    EXPECT_EQ(card->state[0], 2);
}

// The keys of the card: Enter in a panel's field runs the search as the
// main button does; Tab from the panel's last control leaves it for the
// card's next control, Shift+Tab from its first for the one before.
TEST_F(CardTest, EnterInAFieldSearchesAndTabLeavesThePanel) {
    Card();
    HWND afterTab = nullptr, afterBackTab = nullptr;
    InputString* number = nullptr;
    // Where the focus went: outside the panel, on the card.
    auto outside = [&](HWND focus) {
        // The panel is itself a child of the card, so both tests are needed: the focus must have
        // left the panel and still be within the card.
        return focus && focus != number->handle && !IsChild(number->handle, focus) && IsChild(card->handle, focus);
    };
    Script({[&] {
                number = NumberPanel();
                ASSERT_NE(number, nullptr);
                number->combos[0]->SetText("197");
                number->combos[0]->OnEditChange();
                ::SetFocus(number->combos[0]->handle);
            },
            // One Enter, with the list of the index's values open.
            [&] { platform::headless::PressKey(VK_RETURN); },
            [] {},
            [&] {
                ASSERT_NE(card->found, nullptr);
                EXPECT_EQ(card->found->Count(), 1);
                // From the panel's last tab stop.
                HWND last = nullptr;
                // Walks the panel's direct children in the order Tab follows and keeps the last
                // one that is a tab stop, visible and enabled, since Tab skips the others.
                for (HWND c = GetWindow(number->handle, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                    if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c))
                        last = c;
                ASSERT_NE(last, nullptr);
                ::SetFocus(last);
            },
            [&] { platform::headless::PressKey(VK_TAB); },
            [&] {
                afterTab = GetFocus();
                EXPECT_TRUE(outside(afterTab));
                ::SetFocus(number->combos[0]->handle);
                // Shift is held down around the Tab key and released again, so that it does not
                // affect later keys.
                platform::headless::KeyDown(VK_SHIFT);
                platform::headless::PressKey(VK_TAB);
                platform::headless::KeyUp(VK_SHIFT);
            },
            [&] {
                afterBackTab = GetFocus();
                EXPECT_TRUE(outside(afterBackTab));
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
    // Forward and backward must leave the panel on different sides, so one control that always
    // catches the focus would fail here.
    EXPECT_NE(afterTab, afterBackTab);
}

// Tab walks the whole card and comes round again: from the field grid
// through the context-query panel (its "Advanced..." button too) and the
// card's buttons back to the grid, and Shift+Tab the same way back.
TEST_F(CardTest, TabCyclesThroughTheGridThePanelAndItsAdvancedButton) {
    Card();
    std::vector<HWND> forward, backward;
    HWND grid = nullptr, advanced = nullptr;
    std::vector<std::function<void()>> steps;
    steps.push_back([&] {
        Select(0);
        auto* panel = dynamic_cast<ContextString*>(card->CurrentPanel());
        ASSERT_NE(panel, nullptr);
        grid = card->grid->handle;
        advanced = GetDlgItem(panel->handle, 1305);
        ::SetFocus(grid);
    });
    // Each step records where the previous Tab led and then presses the next. Step 0 has nothing
    // to record, and the step after the loop adds the last stop, which makes 24. The counter is
    // captured by value because the steps run after the loop has ended.
    for (int i = 0; i < 24; ++i)
        steps.push_back([&, i] {
            if (i > 0) forward.push_back(GetFocus());
            platform::headless::PressKey(VK_TAB);
        });
    steps.push_back([&] {
        forward.push_back(GetFocus());
        ::SetFocus(grid);
    });
    for (int i = 0; i < 24; ++i)
        steps.push_back([&, i] {
            if (i > 0) backward.push_back(GetFocus());
            platform::headless::KeyDown(VK_SHIFT);
            platform::headless::PressKey(VK_TAB);
            platform::headless::KeyUp(VK_SHIFT);
        });
    steps.push_back([&] {
        backward.push_back(GetFocus());
        PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
    });
    Script(steps);
    card->Execute();
    auto visits = [](const std::vector<HWND>& seen, HWND h) { return std::count(seen.begin(), seen.end(), h); };
    // A missing button would be a null handle, and counting null among the recorded windows could
    // pass by accident.
    ASSERT_NE(advanced, nullptr);
    // The starting position on the grid is not recorded, so one visit means that Tab really came
    // round again.
    EXPECT_GE(visits(forward, grid), 1);
    EXPECT_GE(visits(forward, advanced), 1);
    EXPECT_GE(visits(backward, grid), 1);
    EXPECT_GE(visits(backward, advanced), 1);
}

// A printable key on the grid starts the entry in the row's panel.
TEST_F(CardTest, APrintableKeyOnTheGridGoesToThePanel) {
    Card();
    std::string typed;
    Script({[&] {
                Select(0);
                ::SetFocus(card->grid->handle);
            },
            [&] { platform::headless::TypeText("x"); },
            [&] {
                auto* panel = dynamic_cast<ContextString*>(card->CurrentPanel());
                ASSERT_NE(panel, nullptr);
                // The key that moves the focus must not be swallowed by the move: the "x" itself
                // has to arrive in the panel's field.
                typed = TextOf(panel->combos[0]->handle);
                HWND focus = GetFocus();
                EXPECT_TRUE(focus && IsChild(panel->combos[0]->handle, focus));
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
    EXPECT_EQ(typed, "x");
    EXPECT_EQ(card->state[0], 2);
}

}  // namespace
}  // namespace searchcards_test
