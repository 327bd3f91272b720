// The spelling dialog, the check driven through it, and the spelling
// settings page, on the headless backend over a small dictionary.
#include "SearchUiFixture.h"
#include "platform/controls.h"
#include "search/SpellStyle.h"
#include "searchui/SearchUi.h"
#include "searchui/SpellDialogs.h"

namespace searchui_test {
namespace {

// Tests the spelling dialog first alone, then as the spell check of a whole document opens it, and
// last the settings page that loads the dictionaries. A question blocks until it is answered, so
// each test queues its clicks with Script before the call that asks, and checks the outcome once
// that call returns. The tests of single questions share a SpellChecker with the dialog, which is
// where Skip All and Replace All leave their decisions. The words are Windows-1251 bytes, in which
// a lower-case letter here is its capital plus 0x20.
const char kDoma[] = "\xC4\xCE\xCC\xC0";     // ДОМА
const char kDrma[] = "\xC4\xD0\xCC\xC0";     // ДРМА: the key beside О
const char kShch[] = "\xD9\xD9\xD9\xD9";     // ЩЩЩЩ: nothing near it
const char kDomik[] = "\xC4\xCE\xCC\xC8\xCA";  // ДОМИК

// Gives each test an open database whose dictionary knows two words, so that the suggestions for a
// misspelling can be predicted exactly.
class SpellDialogTest : public SearchUiTest {
protected:
    void SetUp() override {
        SearchUiTest::SetUp();
        // The database must be open before the dictionary can be loaded into it.
        OpenBase();
        dictionary = Dictionary("w.spl", {{kDoma}, {kDomik}});
        database->Dictionaries().Load(dictionary.c_str());
    }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    // LB_GETTEXT is given no buffer size, so an item must fit in 300 bytes with its terminator.
    static std::string Item(HWND dialog, int index) {
        char text[300] = "";
        SendMessageA(GetDlgItem(dialog, SpellerDlg::kSuggestions), LB_GETTEXT, WPARAM(index), LPARAM(text));
        return text;
    }
    static int Items(HWND dialog) {
        return int(SendMessageA(GetDlgItem(dialog, SpellerDlg::kSuggestions), LB_GETCOUNT, 0, 0));
    }
    // Path of the dictionary file, kept so that the page test can load it again through Apply.
    std::string dictionary;
};

TEST_F(SpellDialogTest, AWordWithoutSuggestions) {
    SpellChecker checker(database.get());
    SpellerDlg dialog(checker);
    Script({[&] {
        const HWND h = dialog.handle;
        EXPECT_EQ(TextOf(GetDlgItem(h, SpellerDlg::kWordEdit)), kShch);
        // With nothing to suggest the list still has one row, a notice in brackets, so a count of
        // 1 does not prove there is a suggestion; the disabled Replace buttons do.
        ASSERT_EQ(Items(h), 1);
        EXPECT_EQ(Item(h, 0), "(\xE2\xE0\xF0\xE8\xE0\xED\xF2\xFB \xEE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xFE\xF2)");
        EXPECT_FALSE(Enabled(h, SpellerDlg::kAdd));
        EXPECT_FALSE(Enabled(h, SpellerDlg::kReplace));
        EXPECT_FALSE(Enabled(h, SpellerDlg::kReplaceAll));
        EXPECT_TRUE(Enabled(h, SpellerDlg::kSkip));
        EXPECT_TRUE(Enabled(h, SpellerDlg::kSkipAll));
        ClickOn(GetDlgItem(h, SpellerDlg::kSkipAll));
    }});
    EXPECT_EQ(dialog.Ask(kShch, 0, 0), 0);
    // Ask returns 0 both for a skipped word and for a cancelled question; only answered tells them
    // apart, 1 here and 0 after Escape below.
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(checker.IsCorrect("\xF9\xF9\xF9\xF9"), 1);  // skipped in any case from now on
    // Kept, hidden, for the next word; Cancel ends a question unanswered.
    ASSERT_NE(dialog.handle, nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog.handle));
    Script({[&] { headless::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(dialog.Ask(kShch, 0, 0), 0);
    EXPECT_EQ(dialog.answered, 0);
}

TEST_F(SpellDialogTest, ReplaceAllRecordsWhatTheEditHolds) {
    SpellChecker checker(database.get());
    SpellerDlg dialog(checker);
    // The suggestion as it stands: recorded and used.
    Script({[&] {
        EXPECT_EQ(Items(dialog.handle), 1);
        EXPECT_EQ(Item(dialog.handle, 0), kDoma);
        EXPECT_TRUE(Enabled(dialog.handle, SpellerDlg::kReplaceAll));
        EXPECT_FALSE(Enabled(dialog.handle, SpellerDlg::kAdd));
        ClickOn(GetDlgItem(dialog.handle, SpellerDlg::kReplaceAll));
    }});
    EXPECT_EQ(dialog.Ask(kDrma, 0, 0), 1);
    EXPECT_EQ(dialog.Replacement(), kDoma);
    // IsCorrect gives 1 for a word to be accepted and 2 for one with a recorded replacement, which
    // Result then holds. The replacement comes back as recorded, in capitals, although the word
    // asked about is in lower case.
    EXPECT_EQ(checker.IsCorrect("\xE4\xF0\xEC\xE0"), 2);  // дрма, in lower case
    EXPECT_STREQ(checker.Result(), kDoma);

    // A text typed into the edit is what later occurrences get.
    SpellChecker other(database.get());
    // A fresh checker has no record of the first answer, so the same word can be asked about again
    // in the same dialog.
    dialog.checker = &other;
    Script({[&] {
        // The list offers only the other dictionary word for this misspelling, so getting this one
        // back proves that the edit decides and not the list.
        SetWindowTextA(GetDlgItem(dialog.handle, SpellerDlg::kWordEdit), kDomik);
        ClickOn(GetDlgItem(dialog.handle, SpellerDlg::kReplaceAll));
    }});
    EXPECT_EQ(dialog.Ask(kDrma, 0, 0), 1);
    EXPECT_EQ(other.IsCorrect(kDrma), 2);
    EXPECT_STREQ(other.Result(), kDomik);
}

TEST_F(SpellDialogTest, TheDialogMovesOffTheWordsLine) {
    SpellChecker checker(database.get());
    SpellerDlg dialog(checker);
    dialog.Create(RECT{}, nullptr);
    RECT r;
    GetWindowRect(dialog.handle, &r);
    const int top = (r.top + r.bottom) / 2, bottom = top + 16;
    dialog.MoveAwayFrom(top, bottom);
    GetWindowRect(dialog.handle, &r);
    EXPECT_TRUE(r.bottom <= top || r.top >= bottom) << r.top << " " << r.bottom;
}

// A document of plain texts.
class TextView : public SpellCheckView {
public:
    explicit TextView(std::string text_) : text(std::move(text_)) {}
    uint32_t ObjectCount() override { return 1; }
    // The view is a single object, so the index is ignored. Position and length are references
    // handed straight on, which lets the check report the word it found.
    int CheckSpelling(uint32_t, uint32_t& position, uint32_t& length, SpellChecker& checker) override {
        return CheckSpellingOfText(text.data(), uint32_t(text.size()), position, length, checker);
    }
    // Remembers the range that ReplaceSelection will overwrite, so it has to be called first. The
    // fixed 300 to 316 stands for the word's line on the screen.
    void SelectWord(uint32_t, uint32_t position, uint32_t length, int& top, int& bottom) override {
        selected = {position, length};
        top = 300;
        bottom = 316;
    }
    void ReplaceSelection(const char* replacement) override { text.replace(selected.first, selected.second, replacement); }
    std::pair<uint32_t, uint32_t> selected;
    std::string text;
};

TEST_F(SpellDialogTest, ADocumentCheckedThroughTheDialog) {
    // Four words of 4 bytes, at positions 0, 5, 10 and 15; the replacement is also 4 bytes long,
    // so the later positions hold after it.
    TextView view(std::string(kShch) + " " + kDrma + " " + kShch + " " + kDrma);
    std::vector<std::string> seen;
    Script({[&] {
                // RunSpellCheck makes its own dialog, so each step has to find it as the current
                // modal one.
                SpellerDlg* dialog = dynamic_cast<SpellerDlg*>(ModalDialog());
                ASSERT_NE(dialog, nullptr);
                seen.push_back(dialog->word);
                // Skip passes over this occurrence only, which is why the same word is asked about
                // again in the third step; Skip All would have silenced it.
                ClickOn(GetDlgItem(dialog->handle, SpellerDlg::kSkip));
            },
            [&] {
                SpellerDlg* dialog = dynamic_cast<SpellerDlg*>(ModalDialog());
                ASSERT_NE(dialog, nullptr);
                seen.push_back(dialog->word);
                ClickOn(GetDlgItem(dialog->handle, SpellerDlg::kReplaceAll));
            },
            [&] {
                SpellerDlg* dialog = dynamic_cast<SpellerDlg*>(ModalDialog());
                ASSERT_NE(dialog, nullptr);
                seen.push_back(dialog->word);
                // Cancelling at position 10 leaves the word at 15 as it was, even though Replace
                // All had already recorded a replacement for it.
                ClickOn(GetDlgItem(dialog->handle, IDCANCEL));
            }});
    RunSpellCheck(view);
    // The second ДРМА was replaced without a question; Cancel ended the
    // check before the last word, and the dialog went with it.
    EXPECT_EQ(seen, (std::vector<std::string>{kShch, kDrma, kShch}));
    EXPECT_EQ(view.text, std::string(kShch) + " " + kDoma + " " + kShch + " " + kDrma);
    EXPECT_EQ(ModalDialog(), nullptr);
}

class SpellPageTest : public SpellDialogTest {
protected:
    // SpellStyle is a single instance shared by all tests in the program, so the list, both flags
    // and the page factory are put back here.
    void TearDown() override {
        SpellStyle::Instance().SetList("tavrix.spl");
        SpellStyle::Instance().checkBeforeSaving = 0;
        SpellStyle::Instance().dictionariesLoaded = 0;
        SetSpellPageFactory(nullptr);
        SpellDialogTest::TearDown();
    }
};

TEST_F(SpellPageTest, CheckBoxAtOnceAndApplyReloads) {
    gui_test::Probe host(log, "host");
    host.Make(RECT{10, 10, 500, 300});
    RegisterSearchUi();
    // The pointer made owns the page object and page only borrows it; the window is destroyed
    // explicitly at the end, while the object still exists.
    std::unique_ptr<Window> made(SpellStyle::Instance().CreatePage(&host));
    auto* page = dynamic_cast<SetupSpellDlg*>(made.get());
    ASSERT_NE(page, nullptr);
    // Set before Create, because the page fills its edit from the settings when its window is
    // made.
    SpellStyle::Instance().SetList("first.spl");
    page->Create(RECT{}, nullptr);
    Pump();
    EXPECT_EQ(TextOf(GetDlgItem(page->handle, SetupSpellDlg::kList)), "first.spl");
    EXPECT_EQ(SendMessageA(GetDlgItem(page->handle, SetupSpellDlg::kCheckBox), BM_GETCHECK, 0, 0), 0);
    const HWND box = GetDlgItem(page->handle, SetupSpellDlg::kCheckBox);
    SetFocus(box);
    // No Apply follows: the check box must change the setting by itself, unlike the list, which is
    // taken only on Apply.
    SendMessageA(box, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(SpellCheckBeforeSaving(), 1);

    // Apply: the list is taken (at most 259 characters) and loaded.
    database->Dictionaries().Load("");
    page->list.SetText(dictionary.c_str());
    EXPECT_EQ(page->Notify(SetupSpellDlg::kApply, 0, 0), 1);
    EXPECT_STREQ(SpellStyle::Instance().List(), dictionary.c_str());
    EXPECT_EQ(SpellStyle::DictionariesLoaded(), 1);
    EXPECT_EQ(database->Dictionaries().ContainsWord(kDoma), 1);
    // A file that is no dictionary: the flag drops, and no message shows.
    folder.Write("bad.spl", std::string(100, 'x'));
    page->list.SetText(folder.SystemPath("bad.spl").c_str());
    page->Notify(SetupSpellDlg::kApply, 0, 0);
    EXPECT_EQ(SpellStyle::DictionariesLoaded(), 0);
    // A list of 400 characters must be cut to 259, not refused or written past its end.
    page->list.SetText(std::string(400, 'z').c_str());
    page->Notify(SetupSpellDlg::kApply, 0, 0);
    EXPECT_EQ(strlen(SpellStyle::Instance().List()), 259u);
    EXPECT_EQ(ModalDialog(), nullptr);
    page->DestroyWindow();
}

}  // namespace
}  // namespace searchui_test
