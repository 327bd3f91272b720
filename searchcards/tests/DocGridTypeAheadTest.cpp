// Type-ahead in the document grid: the box under the grid, the idle search
// that completes the word or shortens the text with one beep, Backspace,
// the next match, and what closes the box or cancels a search.
#include "DocGridFixture.h"
#include "platform/controls.h"
#include "platform/input.h"

namespace searchcards_test {
namespace {

class DocGridTypeAheadTest : public DocGridTest {
protected:
    void SetUp() override {
        DocGridTest::SetUp();
        Batch();
        other = Add({"Other"});
        abz = Add({"ABZ"});
        abc = Add({"ABC DEF"});
        xyz = Add({"XYZ"});
        Flush();
        MakeGrid(150);
        grid->SetDocuments(Set({other, abz, abc, xyz}), nullptr, kArea);
        Idle();
        SetFocus(grid->handle);
    }
    std::string BoxText() {
        PrefixEdit* box = grid->TypeAheadBox();
        return box && box->handle ? TextOf(box->handle) : "<no box>";
    }
    std::pair<int, int> Selection() {
        DWORD start = 0, end = 0;
        SendMessageA(grid->TypeAheadBox()->handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return {int(start), int(end)};
    }
    void Type(const char* text) {
        headless::TypeText(text);
        Loop();
    }

    uint32_t other = 0, abz = 0, abc = 0, xyz = 0;
};

TEST_F(DocGridTypeAheadTest, TheBoxCompletesTheWordOrShortensTheTextWithOneBeep) {
    const size_t beeps = headless::Beeps().size();
    Type("ab");
    ASSERT_NE(grid->TypeAheadBox(), nullptr);
    // The box lies 2 pixels under the grid, as wide as the grid.
    RECT g, b;
    GetWindowRect(grid->handle, &g);
    GetWindowRect(grid->TypeAheadBox()->handle, &b);
    EXPECT_EQ(b.top, g.bottom + 2);
    EXPECT_EQ(b.left, g.left);
    EXPECT_EQ(b.right - b.left, g.right - g.left);

    struct Step {
        const char* typed;     // typed into the box
        const char* shown;     // the box afterwards
        int selStart, selEnd;  // its selection
        const char* gridText;  // the grid's type-ahead text
        uint32_t* current;     // the current document
        size_t beeps;          // beeps so far
    } steps[] = {
        {"", "ABC", 2, 3, "ab", &abc, 0},       // the completion in the value's case
        {"c", "ABC DEF", 3, 7, "ABc", &abc, 0},  // the blank after the typed text belongs to it
    };
    for (const Step& s : steps) {
        Type(s.typed);
        Idle();
        EXPECT_EQ(BoxText(), s.shown) << s.typed;
        EXPECT_EQ(Selection(), std::make_pair(s.selStart, s.selEnd)) << s.typed;
        EXPECT_STREQ(grid->TypedText(), s.gridText) << s.typed;
        EXPECT_EQ(grid->GetCurrentDocument(), *s.current) << s.typed;
        EXPECT_EQ(headless::Beeps().size() - beeps, s.beeps) << s.typed;
    }

    // "ABC Dq" matches nothing: cut character by character to "ABC D",
    // shown so, with one beep.
    SendMessageA(grid->TypeAheadBox()->handle, EM_SETSEL, 5, -1);
    Type("q");
    Idle();
    EXPECT_EQ(BoxText(), "ABC D");
    EXPECT_EQ(headless::Beeps().size() - beeps, 1u);
    EXPECT_EQ(headless::Beeps().back(), UINT(MB_ICONASTERISK));
    EXPECT_EQ(grid->GetCurrentDocument(), abc);
}

TEST_F(DocGridTypeAheadTest, BackspaceEditsWithoutMovingAndTheNextCharacterSearches) {
    Type("x");
    Idle();
    EXPECT_EQ(grid->GetCurrentDocument(), xyz);
    // Clear the completion, then delete the "x": the list stays.
    SendMessageA(grid->TypeAheadBox()->handle, EM_SETSEL, 1, -1);
    headless::PressKey(VK_DELETE);
    Loop();
    headless::PressKey(VK_BACK);
    Loop();
    Idle();
    EXPECT_EQ(BoxText(), "");
    EXPECT_EQ(grid->GetCurrentDocument(), xyz);
    // The next character searches with the edited text.
    Type("o");
    Idle();
    EXPECT_EQ(BoxText(), "Other");
    EXPECT_EQ(grid->GetCurrentDocument(), other);
}

TEST_F(DocGridTypeAheadTest, FindNextEscapeAndAClickIntoTheGrid) {
    Type("ab");
    Idle();
    EXPECT_EQ(grid->GetCurrentDocument(), abc);
    // 2713 goes to the next name that begins with the text.
    EXPECT_TRUE(grid->OnCommand(DocGrid::kCmdFindNext));
    EXPECT_EQ(grid->GetCurrentDocument(), abz);
    int state = 0;
    EXPECT_TRUE(grid->CommandState(DocGrid::kCmdFindNext, &state));
    EXPECT_EQ(state, 1);

    // Esc closes the box; it is deleted at the next idle step.
    headless::PressKey(VK_ESCAPE);
    Loop();
    EXPECT_STREQ(grid->TypedText(), "");
    Idle();
    EXPECT_EQ(grid->TypeAheadBox(), nullptr);
    EXPECT_EQ(GetFocus(), grid->handle);

    // A click into the grid cancels a search not yet run.
    grid->SetCurrentCell(0, 0, 1);
    const uint32_t before = grid->GetCurrentDocument();
    Type("x");
    RECT r;
    GetClientRect(grid->handle, &r);
    const POINT p = headless::ScreenPoint(grid->handle, 5, 5);
    headless::Click(headless::Button::Left, p.x, p.y);
    Pump();
    Idle();
    EXPECT_EQ(grid->GetCurrentDocument(), before);
    EXPECT_EQ(grid->TypeAheadBox(), nullptr);
}

}  // namespace
}  // namespace searchcards_test
