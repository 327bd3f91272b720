// The link lists inside the search card's link panel (dialog 603) over a
// plain window standing in for the card: choosing with Enter, following the
// other grid, pasting a list, selecting all, the always-sorted setting, the
// filter dialog, and the conditions the panel writes and reads back.
#include <cstring>

#include "DocGridFixture.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "database/app/DataBaseYield.h"
#include "database/app/SearchHooks.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "search/ContextCondition.h"
#include "InputLink.h"
#include "LinkSettings.h"

namespace searchcards_test {
namespace link_panel {

constexpr uint16_t kLinkAttribute = 7;

struct Card : PanelOwner {
    void SetPanelState(InputDlg*, int hasValue) override { states.push_back(hasValue); }
    std::vector<int> states;
};

class ErrorShell : public ShellServices {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    std::vector<int> shown;
};

// The candidates come from the test, not from the card's search objects.
class TestLink : public InputLink {
public:
    TestLink(Window* owner, PanelOwner* card, Template* cardTemplate, const DocArray& offered_)
        : InputLink(owner, card, 1000, kLinkAttribute, kArea, cardTemplate, nullptr), offered(offered_) {}
    void LoadCandidates() override { grids.SetCandidates(kArea, offered); }
    DocArray offered;
};

std::vector<uint8_t> Block(std::vector<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<uint32_t> Numbers(const DocArray& set) {
    std::vector<uint32_t> out;
    set.ForEach([&](uint32_t n) { out.push_back(n); });
    return out;
}

class LinkPanelTest : public DocGridTest {
protected:
    void SetUp() override {
        DocGridTest::SetUp();
        SetShellServices(&shell);
        Batch();
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) docs.push_back(Add({name}));
        Flush();
        for (int i = 0; i < 5; ++i) candidates.Insert(docs[i]);  // Foxtrot is no candidate
        LinkSortSettings().records.clear();
    }
    void TearDown() override {
        panel.reset();
        SetShellServices(nullptr);
        DocGridTest::TearDown();
    }
    TestLink& MakePanel(Template* cardTemplate = nullptr) {
        panel.reset();
        panel = std::make_unique<TestLink>(&parent, &card, cardTemplate, candidates);
        panel->Create(RECT{0, 0, 380, 260}, parent.handle);
        ShowWindow(panel->handle, SW_SHOW);
        Pump();
        return *panel;
    }
    // Enter on a row of a grid, as the user presses it.
    void EnterOn(DocGrid& g, int row) {
        SetFocus(g.handle);
        g.SetCurrentCell(0, row, 1);
        headless::PressKey(VK_RETURN);
        Pump();
    }
    std::vector<uint32_t> Chosen() { return Numbers(panel->grids.Chosen()); }
    std::vector<uint32_t> Listed(DocGrid& g) {
        std::vector<uint32_t> out;
        for (int row = 0; row < g.rowCount; ++row) out.push_back(DocumentOfRow(g, row));
        return out;
    }

    ErrorShell shell;
    Card card;
    std::vector<uint32_t> docs;
    DocArray candidates;
    std::unique_ptr<TestLink> panel;
};

TEST_F(LinkPanelTest, EnterMovesCandidatesInAndOutAndTheGridsFollowEachOther) {
    TestLink& p = MakePanel();
    LinkGrids::LinkGrid& left = p.grids.candidatesGrid;
    LinkGrids::SelGrid& right = p.grids.chosenGrid;
    ASSERT_NE(left.handle, nullptr);
    ASSERT_NE(right.handle, nullptr);
    EXPECT_EQ(left.rowCount, 5);
    EXPECT_EQ(right.rowCount, 0);
    EXPECT_EQ(left.contextMenu, SearchCardsMenu(kMenuLinkPanel));

    EnterOn(left, 2);  // Charlie in
    EnterOn(left, 0);  // Alpha in
    EXPECT_EQ(Chosen(), (std::vector<uint32_t>{docs[0], docs[2]}));
    EXPECT_EQ(Listed(right), (std::vector<uint32_t>{docs[0], docs[2]}));
    EXPECT_EQ(right.GetCurrentDocument(), docs[0]);  // moved to the addition
    // The chosen candidates carry the highlight, the current row does not.
    EXPECT_TRUE(left.Column().IsCurrentRow(0));
    EXPECT_FALSE(left.Column().IsCurrentRow(1));
    EXPECT_TRUE(left.Column().IsCurrentRow(2));

    EnterOn(left, 2);  // a chosen candidate goes out
    EXPECT_EQ(Chosen(), (std::vector<uint32_t>{docs[0]}));
    EnterOn(left, 2);  // and in again; the chosen grid goes to it
    EXPECT_EQ(right.GetCurrentDocument(), docs[2]);

    // Moving in the candidates grid onto a chosen document moves the chosen
    // grid; moving in the chosen grid moves the candidates grid.
    SetFocus(left.handle);
    left.SetCurrentCell(0, 0, 1);
    EXPECT_EQ(right.GetCurrentDocument(), docs[0]);
    SetFocus(right.handle);
    right.SetCurrentCell(0, 1, 1);
    EXPECT_EQ(left.GetCurrentDocument(), docs[2]);

    EnterOn(right, 0);  // Enter in the chosen grid removes
    EXPECT_EQ(Chosen(), (std::vector<uint32_t>{docs[2]}));
    EXPECT_EQ(right.rowCount, 1);
    ASSERT_FALSE(card.states.empty());
    EXPECT_EQ(card.states.back(), 1);
    EnterOn(right, 0);
    EXPECT_EQ(card.states.back(), 0);  // the panel holds no value any more
}

TEST_F(LinkPanelTest, PasteSelectAllAndTheAlwaysSortedSetting) {
    TestLink& p = MakePanel();
    LinkGrids::LinkGrid& left = p.grids.candidatesGrid;
    // A block claiming 1,000 numbers holds three; one is no candidate.
    const std::vector<uint8_t> block = Block({1000, docs[1], docs[3], docs[5]});
    p.PasteBlock(block.data(), block.size());
    EXPECT_EQ(Chosen(), (std::vector<uint32_t>{docs[1], docs[3], docs[5]}));
    EXPECT_EQ(Listed(p.grids.chosenGrid), Chosen());
    // Foxtrot is chosen but listed nowhere among the candidates.
    EXPECT_EQ(Listed(left), (std::vector<uint32_t>{docs[0], docs[1], docs[2], docs[3], docs[4]}));
    const uint8_t shortBlock[3] = {9, 9, 9};
    p.PasteBlock(shortBlock, sizeof shortBlock);  // nothing
    EXPECT_EQ(Chosen().size(), 3u);

    int state = 0;
    ASSERT_EQ(p.CommandState(LinkGrids::kCmdSelectAll, &state), 1);
    EXPECT_EQ(state, 1);
    p.OnCommand(LinkGrids::kCmdSelectAll);
    EXPECT_EQ(Chosen().size(), 6u);

    // 2618 inverts the setting of (area, attribute) and sorts the candidates.
    p.CommandState(InputLink::kCmdSortAlways, &state);
    EXPECT_EQ(state, 1);
    p.OnCommand(InputLink::kCmdSortAlways);
    EXPECT_EQ(LinkSortSettings().Get(kArea, kLinkAttribute), 1);
    EXPECT_TRUE(left.Sorted());
    p.CommandState(InputLink::kCmdSortAlways, &state);
    EXPECT_EQ(state, 3);
    // The chosen grid hands sorting to the candidates grid.
    p.grids.chosenGrid.CommandState(DocGrid::kCmdSort, &state);
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(p.grids.chosenGrid.Sorted());
    p.OnCommand(InputLink::kCmdSortAlways);
    EXPECT_EQ(LinkSortSettings().Get(kArea, kLinkAttribute), 0);

    // A panel opened with the setting on starts sorted.
    LinkSortSettings().Set(kArea, kLinkAttribute, 1);
    TestLink& again = MakePanel();
    EXPECT_TRUE(again.grids.candidatesGrid.Sorted());
    again.OnCommand(LinkGrids::kCmdSelectAll);
    again.ClearInput();
    EXPECT_EQ(again.grids.Chosen().Count(), 0);
    EXPECT_EQ(again.grids.chosenGrid.rowCount, 0);
}

TEST_F(LinkPanelTest, AndWritesOneConditionADocumentAndReadsBackOrWritesOne) {
    TestLink& p = MakePanel();
    const std::vector<uint8_t> block = Block({3, docs[4], docs[0], docs[2]});
    p.PasteBlock(block.data(), block.size());
    EXPECT_EQ(Chosen(), (std::vector<uint32_t>{docs[0], docs[2], docs[4]}));

    struct Case {
        int button;
        std::vector<std::pair<uint16_t, std::vector<uint32_t>>> conditions;  // mode, targets
    } cases[] = {
        {InputLink::kCmdAnd, {{1, {docs[0]}}, {1, {docs[2]}}, {1, {docs[4]}}}},
        {InputLink::kCmdOr, {{0, {docs[0], docs[2], docs[4]}}}},
        {InputLink::kCmdNone, {{2, {docs[0], docs[2], docs[4]}}}},
    };
    for (const Case& c : cases) {
        CheckRadioButton(p.handle, InputLink::kCmdOr, InputLink::kCmdNone, c.button);
        Template fields(kArea);
        p.PutCondition(&fields);
        std::vector<std::pair<uint16_t, std::vector<uint32_t>>> written;
        for (TavrixField* f = fields.FirstField(); f; f = fields.NextField(f)) {
            auto* link = dynamic_cast<LinkCondition*>(f);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->FieldNumber(), kLinkAttribute);
            written.push_back({link->GetMode(), Numbers(link->Targets())});
        }
        EXPECT_EQ(written, c.conditions) << c.button;
    }

    // A panel opened over the "&And" template shows the three and mode 1.
    Template andCard(kArea);
    CheckRadioButton(p.handle, InputLink::kCmdOr, InputLink::kCmdNone, InputLink::kCmdAnd);
    p.PutCondition(&andCard);
    TestLink& reopened = MakePanel(&andCard);
    EXPECT_EQ(Numbers(reopened.grids.Chosen()), (std::vector<uint32_t>{docs[0], docs[2], docs[4]}));
    EXPECT_EQ(reopened.mode, InputLink::kModeAnd);
    EXPECT_EQ(IsDlgButtonChecked(reopened.handle, InputLink::kCmdAnd), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(reopened.handle, InputLink::kCmdOr), BST_UNCHECKED);
    EXPECT_EQ(card.states.back(), 1);

    // Refresh keeps only chosen documents the candidates still list.
    reopened.offered.Remove(docs[2]);
    reopened.Refresh();
    EXPECT_EQ(Numbers(reopened.grids.Chosen()), (std::vector<uint32_t>{docs[0], docs[4]}));

    // Without a window the panel writes nothing.
    TestLink hidden(&parent, &card, nullptr, candidates);
    Template none(kArea);
    hidden.PutCondition(&none);
    EXPECT_EQ(none.FieldCount(), 0u);
}

// The search engine's part of the filter, standing in: the names holding
// the pattern, among the documents the search may find.
std::vector<std::pair<uint32_t, std::string>> searchedNames;
const DocArray* searchedWithin = nullptr;
int SearchNames(TavrixFields& card, DocArray& result, DataBase*, const DocArray* restriction, DataBaseYield* progress,
                DataBaseYield*) {
    result.Clear();
    searchedWithin = restriction;
    auto* condition = dynamic_cast<ContextCondition*>(card.FindField(kContextConditionType, 1));
    const char* pattern = condition ? condition->GetPattern(0) : nullptr;
    if (!pattern) return 0;
    if (!strcmp(pattern, "BROKEN")) ThrowError(kErrCorrupted, 3);
    if (progress) progress->Progress(0, 1, 2);
    for (const auto& [number, name] : searchedNames)
        if ((!restriction || restriction->Contains(number)) && strcasestr(name.c_str(), pattern)) result.Insert(number);
    return result.Count();
}

TEST_F(LinkPanelTest, TheFilterDialogNarrowsKeepsOrDropsTheFilter) {
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
    searchedNames.clear();
    for (int i = 0; i < 6; ++i) searchedNames.push_back({docs[i], names[i]});
    const TemplateSearch engine = SetTemplateSearch(&SearchNames);
    TestLink& p = MakePanel();
    LinkGrids& lists = p.grids;
    auto filterWith = [&](const char* text, bool abort = false) {
        LinkGridsFilter dialog(&lists);
        std::string opened;
        bool setEnabled = false;
        Script({[&] {
            SetFocus(dialog.handle);
            opened = TextOf(dialog.combo.handle);
            dialog.combo.SetText(text);
            dialog.UpdateSetButton();
            setEnabled = IsWindowEnabled(GetDlgItem(dialog.handle, IDOK)) != 0;
            PostMessageA(dialog.handle, WM_COMMAND, abort ? IDCANCEL : IDOK, 0);
        },
                [&] {
                    // Still open (an empty result): close it.
                    SetFocus(dialog.handle);
                    PostMessageA(dialog.handle, WM_COMMAND, IDCANCEL, 0);
                }});
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
        }
        return std::make_pair(opened, setEnabled);
    };

    auto [opened, enabled] = filterWith("CHARLIE");
    EXPECT_EQ(opened, "");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Listed(lists.candidatesGrid), (std::vector<uint32_t>{docs[2]}));
    ASSERT_NE(lists.Filter(), nullptr);
    EXPECT_EQ(lists.FilterText(), "CHARLIE");
    int state = 0;
    p.CommandState(LinkGrids::kCmdFilter, &state);
    EXPECT_EQ(state, 3);  // checked while a filter exists

    // Nothing found: 1612, the dialog stays open, the filter stays.
    shell.shown.clear();
    std::tie(opened, enabled) = filterWith("ZULU");
    EXPECT_EQ(opened, "CHARLIE");
    EXPECT_EQ(shell.shown, (std::vector<int>{1612}));
    EXPECT_EQ(lists.FilterText(), "CHARLIE");
    EXPECT_EQ(Listed(lists.candidatesGrid), (std::vector<uint32_t>{docs[2]}));

    // Cancelled: the old filter stays.
    filterWith("DELTA", true);
    EXPECT_EQ(lists.FilterText(), "CHARLIE");

    // An empty text removes the filter: "Set" is usable because the dialog
    // opened with a text.
    std::tie(opened, enabled) = filterWith("");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(lists.Filter(), nullptr);
    EXPECT_EQ(lists.candidatesGrid.rowCount, 5);
    EXPECT_EQ(FilterTextHistory().texts.front(), "ZULU");
    // The searches ran among the candidates only.
    EXPECT_EQ(searchedWithin, &lists.candidates);
    // Foxtrot is no candidate: nothing is found.
    shell.shown.clear();
    filterWith("FOX");
    // A failing search is shown; the dialog stays open and no filter is set.
    filterWith("BROKEN");
    EXPECT_EQ(shell.shown, (std::vector<int>{1612, 601}));
    EXPECT_EQ(lists.Filter(), nullptr);
    EXPECT_EQ(lists.candidatesGrid.rowCount, 5);
    SetTemplateSearch(engine);
}

}  // namespace link_panel
}  // namespace searchcards_test
