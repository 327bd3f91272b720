// The two find buttons over their histories: which button a search goes
// to, the rows of the drop-down, a chosen row, and the desktop blocks.
#include "SearchUiFixture.h"
#include "core/VirtualText.h"
#include "searchui/FindBtn.h"

namespace searchui_test {
namespace {

// Saves its state as raw bytes with no length of its own, so ReadState depends on the caller
// passing the exact length that WriteState produced.
class ResultDoc : public HistoryDocument {
public:
    explicit ResultDoc(std::string title_ = "", std::string state_ = "")
        : title(std::move(title_)), state(std::move(state_)) {}
    std::string Title() override { return title; }
    uint16_t Area() override { return 0; }
    uint32_t ListPosition() override { return 0; }
    void SetListPosition(uint32_t) override {}
    void WriteState(Stream& s) override { s.Write(state.data(), uint32_t(state.size())); }
    void ReadState(Stream& s, uint32_t length) override {
        // The string is sized first because Read fills it in place; a length of 0 leaves it empty
        // and skips the read.
        state.assign(length, 0);
        if (length) s.Read(state.data(), length);
    }
    std::string title, state;
};

std::unique_ptr<HistoryDocument> MakeDoc() { return std::make_unique<ResultDoc>(); }

// Fill runs once, in the loop's initializer, and gives the row count before any text is asked for.
std::vector<std::string> Rows(FindBtn& button) {
    std::vector<std::string> out;
    for (int i = 0, n = button.Fill(); i < n; ++i) out.push_back(button.GetItemText(i));
    return out;
}

using FindBtnTest = SearchUiTest;

TEST_F(FindBtnTest, ButtonsRowsAndDesktop) {
    FindBtn& cards = *FindButton(FindBtn::kCards);
    FindBtn& natural = *FindButton(FindBtn::kNatural);
    EXPECT_EQ(FindButton(2230), nullptr);
    ResultDoc a("A", "state a"), b("B", "state b"), c("C", "state c");
    EXPECT_EQ(AddSearchToHistory(a, FindBtn::kCards), 1);
    EXPECT_EQ(AddSearchToHistory(b, FindBtn::kCards), 1);
    EXPECT_EQ(AddSearchToHistory(a, FindBtn::kCards), 0);  // already there
    EXPECT_EQ(AddSearchToHistory(c, FindBtn::kNatural), 1);
    EXPECT_EQ(AddSearchToHistory(c, 2230), 0);
    // Newest first: A then B gives B, A. The repeated A was refused and did not move up.
    EXPECT_EQ(Rows(cards), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Rows(natural), (std::vector<std::string>{"C"}));

    // A chosen row goes to the window the combo works for.
    gui_test::Probe window(log, "main");
    window.Make(RECT{0, 0, 100, 100});
    // With no target window set, a choice is refused.
    EXPECT_FALSE(cards.Choose(1));
    cards.target = window.handle;
    // Drops what the window received while being made, so a match below can only come from Choose.
    headless::ClearReceived();
    EXPECT_TRUE(cards.Choose(1));
    Pump();
    bool posted = false;
    for (const MSG& m : headless::Received(window.handle))
        posted = posted || (m.message == WM_USER && m.wParam == 2211 && m.lParam == 1);
    EXPECT_TRUE(posted);
    // The window is local to this test, so the button must not keep its handle.
    cards.target = nullptr;

    // Opening needs the document factory of the document windows.
    SetHistoryDocumentFactory(nullptr);
    EXPECT_EQ(cards.OpenSearch(1), nullptr);
    SetHistoryDocumentFactory(MakeDoc);
    // Row 1 of B, A is A. Opening it also moves it to the front, hence A, B below.
    auto opened = cards.OpenSearch(1);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(static_cast<ResultDoc&>(*opened).state, "state a");
    EXPECT_EQ(opened->button, FindBtn::kCards);
    EXPECT_EQ(Rows(cards), (std::vector<std::string>{"A", "B"}));

    // The desktop holds both blocks, 2210 first.
    VirtualText desktop;
    WriteFindHistories(desktop);
    // The comma expression rewinds before the read. The block replaces the history: the rows stay
    // two, not four.
    cards.history.ReadFromStream((desktop.Seek(0), desktop), true);  // the first block is the cards'
    EXPECT_EQ(Rows(cards), (std::vector<std::string>{"A", "B"}));
    desktop.Seek(0);
    VirtualText empty;
    {
        FindBtn scratch(FindBtn::kCards);
        scratch.history.WriteToStream(empty);
        scratch.history.WriteToStream(empty);
    }
    // Two empty blocks, one for each button, clear both histories, so the rows checked after the
    // next read must come from the desktop stream.
    empty.Seek(0);
    ReadFindHistories(empty, true);
    EXPECT_EQ(natural.Fill(), 0);
    ReadFindHistories(desktop, true);
    EXPECT_EQ(Rows(cards), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Rows(natural), (std::vector<std::string>{"C"}));
    // Empties both histories again so that this test's searches do not stay in the buttons.
    empty.Seek(0);
    ReadFindHistories(empty, true);
    SetHistoryDocumentFactory(nullptr);
}

}  // namespace
}  // namespace searchui_test
