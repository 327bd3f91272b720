// The text panels' combos over the card's volume of laws: words marked as
// they are typed and looked up one an idle step, the completion popup driven
// by keys (a row taken, the any-ending row, Esc), the string panel's value
// completion and its number paste filter.
#include "CondDlgFixture.h"

#include <cstring>

#include "gui/Bitmap.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/globalmem.h"
#include "platform/headless.h"
#include "database/app/SearchHooks.h"
#include "search/WordLookups.h"

namespace searchcards_test {
namespace {

using Edit = LTextCombo::TextEdit;

// Cases fall into two kinds. Some call Show() and drive the edit by hand, so every intermediate
// state can be read. The others hand Script() a list of steps and then call Execute(), which
// returns once the last step has posted IDCANCEL; their results are kept in locals and checked
// afterwards.
class TextPanelTest : public CondDlgTest {
protected:
    // The cases that call Show() never close the card themselves, so its window is destroyed here,
    // before the base fixture is torn down.
    void TearDown() override {
        if (card && card->handle) card->DestroyWindow();
        CondDlgTest::TearDown();
    }
    // The card shown modeless.
    void Show() {
        card->Create(RECT{}, nullptr);
        ShowWindow(card->handle, SW_SHOW);
    }
    // The first combo of the row's panel, with the focus in its edit.
    LTextCombo& Combo(uint16_t attribute) {
        // Attribute 0 is not looked up; it stands for row 0, the context panel. The row has to be
        // selected first, because CurrentPanel() is read straight after.
        Select(attribute ? RowOf(attribute) : 0);
        auto* panel = dynamic_cast<InputStringForSearch*>(card->CurrentPanel());
        EXPECT_NE(panel, nullptr);
        LTextCombo& combo = *panel->combos[0];
        ::SetFocus(combo.Editor()->handle);
        return combo;
    }
    // The marks in text order, so one comparison covers the state of every word.
    static std::vector<int> Marks(Edit& edit) {
        std::vector<int> marks;
        for (const Edit::WordPos& r : edit.wordPos) marks.push_back(r.mark);
        return marks;
    }
    // An empty result means there is no popup or it is not a completion list; a tip sits in the
    // same edit.popup and gives no rows.
    static std::vector<std::string> Rows(Edit& edit) {
        std::vector<std::string> rows;
        auto* popup = dynamic_cast<LTextCombo::VocPopupWnd*>(edit.popup.get());
        if (!popup) return rows;
        for (int i = 0; i < popup->count; ++i) rows.emplace_back(popup->rows[size_t(i)].data());
        return rows;
    }
    static std::string Tip(Edit& edit) {
        auto* tip = dynamic_cast<LTextCombo::ComboPopupWnd*>(edit.popup.get());
        return tip ? tip->Message() : "";
    }
    // The row text has two spaces before the bracket: "ab" gives "ab*  (any ending)".
    static std::string AnyEnding(const char* word) { return std::string(word) + "*  (any ending)"; }
};

TEST_F(TextPanelTest, WordsAreMarkedAndLookedUpOneAnIdleStep) {
    Card();
    Show();
    LTextCombo& combo = Combo(0);
    EXPECT_EQ(combo.mode, LTextCombo::kWords);
    Edit& edit = *combo.Editor();
    // One byte a character, 25 in all. The words lie at 0-3, 4-10, 11-12, 13-16 and 17-25, end
    // excluded; the caret positions used below rely on these offsets.
    const char* text = "the \xEA\xEE\xE4\xE5\xEA\xF1 & \xFF\xE1\xEB \xF2\xF0\xF3\xE4\xEE\xE2\xEE\xE9";
    edit.SetText(text);
    // The caret at 25 touches the last word, which is why that word is looked up before the
    // earlier ones.
    edit.SetSel(int(strlen(text)), 0);

    // The text is parsed and the word at the caret looked up with its popup.
    EXPECT_TRUE(edit.IdleStep());
    EXPECT_EQ(Marks(edit), (std::vector<int>{Edit::kNoise, Edit::kPlain, Edit::kOperator, Edit::kPlain, Edit::kKnown}));
    EXPECT_EQ(Rows(edit), (std::vector<std::string>{"\xD2\xD0\xD3\xC4\xCE\xC2\xCE\xC9", AnyEnding("\xF2\xF0\xF3\xE4\xEE\xE2\xEE\xE9")}));
    // Then the other words, one a step.
    EXPECT_TRUE(edit.IdleStep());
    // IdleStep answers whether plain words are left after the step. The first step leaves two and
    // this one leaves one, so both return true; the third looks up the last one and returns false.
    EXPECT_EQ(Marks(edit), (std::vector<int>{Edit::kNoise, Edit::kKnown, Edit::kOperator, Edit::kPlain, Edit::kKnown}));
    EXPECT_FALSE(edit.IdleStep());
    EXPECT_EQ(Marks(edit), (std::vector<int>{Edit::kNoise, Edit::kKnown, Edit::kOperator, Edit::kUnknown, Edit::kKnown}));
    ASSERT_EQ(edit.badWords.size(), 1u);
    // The list keeps the word in capitals, not as it was typed.
    EXPECT_EQ(edit.badWords[0].word, "\xDF\xC1\xCB");
    EXPECT_FALSE(edit.IdleStep());

    // Noise, operator and unknown word are drawn in their colours.
    ASSERT_EQ(edit.RangeCount(), 3);
    // Ranges are counted over the coloured words only: the two known words have none, so index 2
    // is the fifth-placed mark's neighbour, the unknown word at 13-16.
    int start = 0, end = 0;
    EXPECT_EQ(edit.MarkedRange(2, &start, &end), RGB(119, 0, 0));
    EXPECT_EQ(std::string(text + start, size_t(end - start)), "\xFF\xE1\xEB");

    // The caret on the noise word and on the unknown one shows their tips.
    edit.SetSel(1, 0);
    edit.IdleStep();
    EXPECT_EQ(Tip(edit), "The word \"the\" is a noise word.\nThis word will not be included in the search");
    edit.SetSel(15, 0);
    edit.IdleStep();
    EXPECT_EQ(Tip(edit), std::string("The word \"") + "\xFF\xE1\xEB" + "\" is not found in dictionary");

    // "Dictionary" is offered on a known word only; "Formula" while the
    // edit button shows.
    int state = -1;
    // The caret is still at 15, on the unknown word, so the command is there but its state is 0.
    // Position 5 below falls in the known word at 4-10.
    EXPECT_EQ(edit.CommandState(LTextCombo::kCmdDictionary, &state), 1);
    EXPECT_EQ(state, 0);
    edit.SetSel(5, 0);
    edit.CommandState(LTextCombo::kCmdDictionary, &state);
    EXPECT_EQ(state, 1);
    edit.CommandState(LTextCombo::kCmdFormula, &state);
    EXPECT_EQ(state, 1);

    // The deleted bad word leaves the list.
    edit.SetText("the \xEA\xEE\xE4\xE5\xEA\xF1 \xF2\xF0\xF3\xE4\xEE\xE2\xEE\xE9");
    // One step is enough: the new text is parsed again and the entry without a word goes at once,
    // before any other lookup.
    edit.IdleStep();
    EXPECT_TRUE(edit.badWords.empty());
    // Without the suggestion switch a known word is marked without a popup.
    combo.suggest = 0;
    edit.SetText("\xEA\xEE\xE4\xE5\xEA\xF1");
    edit.SetSel(2, 0);
    edit.IdleStep();
    EXPECT_EQ(Marks(edit), (std::vector<int>{Edit::kKnown}));
    EXPECT_EQ(edit.popup, nullptr);

    // Leaving the edit closes its popup and hides the edit button.
    combo.suggest = 1;
    edit.SetSel(3, 0);
    edit.IdleStep();
    // Both the popup and the button must be there first, or their absence after the focus moves
    // would prove nothing.
    ASSERT_NE(edit.popup, nullptr);
    EXPECT_EQ(edit.shown, 1);
    ::SetFocus(card->grid->handle);
    EXPECT_EQ(edit.popup, nullptr);
    EXPECT_EQ(edit.shown, 0);
}

TEST_F(TextPanelTest, KeysTakeACompletionRowAndEscClosesThePopup) {
    Card();
    std::vector<std::string> first, second;
    std::string afterAny, afterRow, afterEsc;
    bool closedByEsc = false;
    Edit* edit = nullptr;
    Script({[&] {
                // The combo is fetched inside the step because the card's window exists only once
                // Execute() has created it.
                edit = Combo(0).Editor();
                platform::headless::TypeText("\xEA\xEE");
            },
            [&] {
                first = Rows(*edit);
                // One Down goes to the second row, here the any-ending one, so the first row
                // counts as current when the list opens.
                platform::headless::PressKey(VK_DOWN);
                platform::headless::PressKey(VK_RETURN);
            },
            [&] {
                afterAny = TextOf(edit->handle);
                // The any-ending row left "* " with a space after it, so these letters begin a new
                // word and the list is built for them alone.
                platform::headless::TypeText("\xF2\xF0");
            },
            [&] {
                second = Rows(*edit);
                // Moved into the list and back to its first row.
                platform::headless::PressKey(VK_DOWN);
                platform::headless::PressKey(VK_UP);
                platform::headless::PressKey(VK_RETURN);
            },
            [&] {
                afterRow = TextOf(edit->handle);
                // A word row adds no space behind itself, so the text typed here brings its own.
                platform::headless::TypeText(" \xE7\xE5\xEC");
            },
            [&] { platform::headless::PressKey(VK_ESCAPE); },
            [&] {
                // The card must still be visible: Esc is used up by the popup and does not cancel
                // the dialog as well.
                closedByEsc = edit->popup == nullptr && card->handle && IsWindowVisible(card->handle);
                afterEsc = TextOf(edit->handle);
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
    EXPECT_EQ(first, (std::vector<std::string>{"\xCA\xCE\xC4\xC5\xCA\xD1", AnyEnding("\xEA\xEE")}));
    EXPECT_EQ(afterAny, "\xEA\xEE* ");
    EXPECT_EQ(second, (std::vector<std::string>{"\xD2\xD0\xD3\xC4\xCE\xC2\xCE\xC9", AnyEnding("\xF2\xF0")}));
    EXPECT_EQ(afterRow, "\xEA\xEE* \xD2\xD0\xD3\xC4\xCE\xC2\xCE\xC9");
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(afterEsc, "\xEA\xEE* \xD2\xD0\xD3\xC4\xCE\xC2\xCE\xC9 \xE7\xE5\xEC");
}

// The query word field: with the list of words open under a typed word,
// one Enter runs the card's search on the word as typed (over a volume
// without texts it finds nothing and says so at once).
TEST_F(TextPanelTest, OneEnterSearchesTheTypedWordPastTheOpenList) {
    Card();
    std::vector<std::string> rows;
    std::string searched, told;
    Edit* edit = nullptr;
    Script({[&] {
                edit = Combo(0).Editor();
                platform::headless::TypeText("\xEA\xEE\xE4\xE5\xEA\xF1");
            },
            [&] {
                rows = Rows(*edit);
                platform::headless::PressKey(VK_RETURN);
            },
            [&] {
                // The search's answer, not a second Enter, is what waits now.
                if (Window* box = ModalDialog(); box && box != card.get() && box->handle) {
                    // If no box appears, told stays empty and the check at the end fails, but the
                    // next step still closes the card and Execute() returns.
                    told = TextOf(box->handle);
                    PostMessageA(box->handle, WM_COMMAND, IDOK, 0);
                }
            },
            [&] {
                searched = TextOf(edit->handle);
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(told, "Error");
    // The small letters show that no row was taken, since a row would have put the word in
    // capitals.
    EXPECT_EQ(searched, "\xEA\xEE\xE4\xE5\xEA\xF1");
}

TEST_F(TextPanelTest, ARowIsCutToItsSlotAndTakenUpToItsEndings) {
    Card();
    Show();
    Edit& edit = *Combo(0).Editor();
    // With 31 letters the first row is 31 + 2 + 35 + 1 = 69 characters and the second 31 + 4 + 80
    // + 1 = 116; both are cut to 63, losing the closing bracket.
    const std::string word(31, 'W');
    edit.SetText("x");
    // No idle step runs here, so the range and the popup's index into it are set by hand.
    // TakeCurrent replaces 0-1 with the text before " (", which moves the end from 1 to 31.
    edit.wordPos = {{0, 1, Edit::kKnown}};
    edit.popupRange = 0;
    LTextCombo::VocPopupWnd popup(&edit, 0, 0);
    popup.AddRow((word + " (" + std::string(35, 'e') + ")").c_str());
    popup.AddRow((word + "*  (" + std::string(80, 'z') + ")").c_str());
    EXPECT_EQ(strlen(popup.rows[0].data()), 63u);
    EXPECT_EQ(strlen(popup.rows[1].data()), 63u);
    popup.currentRow = 0;
    popup.TakeCurrent();
    EXPECT_EQ(TextOf(edit.handle), word);
    EXPECT_EQ(edit.wordPos[0].end, 31);
    EXPECT_EQ(edit.closeRequest, Edit::kTaken);
}

TEST_F(TextPanelTest, TheStringPanelCompletesValuesOfItsIndex) {
    Card();
    std::vector<std::string> values;
    std::string taken, tip, longTip;
    Edit* edit = nullptr;
    Script({[&] {
                LTextCombo& combo = Combo(kNumber);
                EXPECT_EQ(combo.mode, LTextCombo::kValues);
                edit = combo.Editor();
                platform::headless::TypeText("1");
            },
            [&] {
                values = Rows(*edit);
                platform::headless::PressKey(VK_DOWN);
                platform::headless::PressKey(VK_RETURN);
            },
            [&] {
                taken = TextOf(edit->handle);
                edit->SetText("9");
            },
            [&] {
                tip = Tip(*edit);
                // All 28 characters appear in the tip and dots follow them, while the
                // one-character text above gets no dots.
                edit->SetText("1234567890123456789012345678");
            },
            [&] {
                longTip = Tip(*edit);
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
    // 1, 10 and 100 start the runs; 51 and 223 do not begin with "1".
    EXPECT_EQ(values, (std::vector<std::string>{"136", "146", "188", "197"}));
    EXPECT_EQ(taken, "146");
    // Read after the card has closed, when the edit held the long text; a row whose combos are all
    // empty has state 0.
    EXPECT_EQ(card->state[size_t(RowOf(kNumber))], 2);
    EXPECT_EQ(tip, "There are no values, beginning with 9");
    EXPECT_EQ(longTip, "There are no values, beginning with 1234567890123456789012345678...");
}

TEST_F(TextPanelTest, AFaultyQueryIsShownWithThePatternAndStopsValidate) {
    Card();
    int valid = -1;
    std::string caption, message;
    Script({[&] {
                LTextCombo& combo = Combo(0);
                combo.SetText("\"\xF2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1");
                // Validate waits in its message box, so the next step runs inside this call, and
                // valid is set only after that step has posted IDOK.
                valid = card->CurrentPanel()->Validate();
            },
            [&] {
                Window* box = ModalDialog();
                // A failed assertion leaves only this lambda; the last step still closes the card.
                ASSERT_NE(box, nullptr);
                caption = TextOf(box->handle);
                // Control 100 carries the query as typed, then the reason on a line of its own.
                message = TextOf(GetDlgItem(box->handle, 100));
                PostMessageA(box->handle, WM_COMMAND, IDOK, 0);
            },
            [&] { PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0); }});
    card->Execute();
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(caption, "Error in context condition");
    EXPECT_EQ(message, std::string("\"\xF2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1") + "\nMissing \"quote\" marks");
}

TEST(NumberPaste, TheWordAfterTheSignIsTheNumber) {
    struct Case {
        const char* pasted;
        bool found;
        const char* number;
    };
    // The sign is \xB9 or a lone N; "No" and a spelled-out word do not count. The number runs to
    // the next space, so "7-FZ" stays whole, and the first sign wins over a later one. The literal
    // is split before "15" because a hex escape would swallow the digits.
    const Case cases[] = {
        {"\xC7\xE0\xEA\xEE\xED \xB9 15", true, "15"},
        {"\xCF\xF0\xE8\xEA\xE0\xE7 \xB9" "15 \xEE\xF2 01.02.2003", true, "15"},
        {"Order N 7-FZ of 2003", true, "7-FZ"},
        {"\xB9 12 \xE8 \xB9 13", true, "12"},
        {"\xB9", false, ""},
        {"\xCD\xEE\xEC\xE5\xF0 15", false, ""},
        {"No 15", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string number;
        EXPECT_EQ(LTextCombo::PastedNumber(c.pasted, &number), c.found) << c.pasted;
        if (c.found) {
            EXPECT_EQ(number, c.number) << c.pasted;
        }
    }
}

TEST_F(TextPanelTest, PastingIntoTheStringPanelKeepsTheNumber) {
    Card();
    Show();
    Edit& edit = *Combo(kNumber).Editor();
    auto paste = [&](const char* text) {
        ASSERT_TRUE(OpenClipboard(edit.handle));
        EmptyClipboard();
        // CF_TEXT data ends with a null, so the terminator is copied too.
        const size_t n = strlen(text) + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
        memcpy(GlobalLock(block), text, n);
        GlobalUnlock(block);
        // From here the system owns the block, so it is not freed. The clipboard is closed before
        // WM_PASTE so that the edit can open it.
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
        edit.SetText("");
        SendMessageA(edit.handle, WM_PASTE, 0, 0);
    };
    paste("\xC7\xE0\xEA\xEE\xED \xB9 15");
    EXPECT_EQ(TextOf(edit.handle), "15");
    paste("\xC7\xE0\xEA\xEE\xED \xEE \xE1\xE0\xED\xEA\xE0\xF5");
    EXPECT_EQ(TextOf(edit.handle), "\xC7\xE0\xEA\xEE\xED \xEE \xE1\xE0\xED\xEA\xE0\xF5");
    // A context panel pastes the text as it is.
    Edit& words = *Combo(0).Editor();
    ::SetFocus(words.handle);
    // The clipboard still holds the text of the last paste() call.
    SendMessageA(words.handle, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(words.handle), "\xC7\xE0\xEA\xEE\xED \xEE \xE1\xE0\xED\xEA\xE0\xF5");
}

TEST_F(TextPanelTest, FourEmptyCombosWriteNoCondition) {
    Card();
    Show();
    // Called for its effect only: it selects the number row, so that CurrentPanel() is the string
    // panel.
    Combo(kNumber);
    auto* panel = dynamic_cast<InputString*>(card->CurrentPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsEmpty());
    Template target(kLawArea);
    // Empty combos must add no field at all, not a field with an empty value.
    panel->PutCondition(&target);
    EXPECT_EQ(target.FieldCount(), 0u);
    EXPECT_EQ(card->state[size_t(RowOf(kNumber))], 0);
}

}  // namespace
}  // namespace searchcards_test
