// Choosing the documents of an embedded list: the hand-set arithmetic, the
// candidate rule of area 1, the dialog over template 103 and its
// registration as the viewer's choice dialog.
#include <algorithm>

#include "DocGridFixture.h"
#include "database/app/SearchHooks.h"
#include "database/fields/LinkField.h"
#include "gui/MenuCfg.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "InpListDlg.h"
#include "LinkSettings.h"
#include "viewer/ScrObjList.h"

namespace searchcards_test {
namespace list_choice {

using Numbers = std::vector<uint32_t>;

DocArray SetOf(const Numbers& numbers) {
    DocArray set;
    for (uint32_t n : numbers) set.Insert(n);
    return set;
}
// A null set reads as empty, so a hand set that was dropped and one that is merely empty look the
// same here. The arithmetic test therefore checks separately that no empty set is kept.
Numbers NumbersOf(const DocArray* set) {
    Numbers out;
    if (set) set->ForEach([&](uint32_t n) { out.push_back(n); });
    return out;
}

// The query's content is not passed in, but follows from the old state: the old documents without
// those added by hand, plus those removed by hand. In "old edits kept", {1, 3, 8} without 8 and
// with 2 is {1, 2, 3}. The choice {1, 3, 7, 8} then differs from it by the additions {7, 8} and
// the removal {2}.
TEST(ListChoiceArithmetic, HandSetsHoldExactlyWhatDiffersFromTheQuery) {
    // The queried content is {1, 2, 3} throughout.
    struct Case {
        const char* what;
        Numbers documents, handAdded, handRemoved;  // before (documents with the old edits)
        Numbers chosen;                             // what the dialog ended with
        Numbers finalDocs, finalAdded, finalRemoved;
    } cases[] = {
        {"add and remove", {1, 2, 3}, {}, {}, {1, 3, 9}, {1, 3, 9}, {9}, {2}},
        {"added by hand, then removed", {1, 2, 3, 9}, {9}, {}, {1, 2, 3}, {1, 2, 3}, {}, {}},
        {"removed by hand, then back", {1, 3}, {}, {2}, {1, 2, 3}, {1, 2, 3}, {}, {}},
        {"old edits kept", {1, 3, 8}, {8}, {2}, {1, 3, 7, 8}, {1, 3, 7, 8}, {7, 8}, {2}},
        {"everything out", {1, 2, 3}, {}, {}, {}, {}, {}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        DocArray documents = SetOf(c.documents);
        // A copy taken before the call, because ApplyListChoice overwrites documents while it
        // still needs the earlier content.
        const DocArray old = documents;
        // An empty hand set goes in as null. The first case starts with both null and ends with
        // {9} and {2}, so the call has to create the sets itself where they are needed.
        auto added = c.handAdded.empty() ? nullptr : std::make_unique<DocArray>(SetOf(c.handAdded));
        auto removed = c.handRemoved.empty() ? nullptr : std::make_unique<DocArray>(SetOf(c.handRemoved));
        ApplyListChoice(documents, added, removed, old, SetOf(c.chosen));
        EXPECT_EQ(NumbersOf(&documents), c.finalDocs) << c.what;
        EXPECT_EQ(NumbersOf(added.get()), c.finalAdded) << c.what;
        EXPECT_EQ(NumbersOf(removed.get()), c.finalRemoved) << c.what;
        // No empty hand set is kept: nothing is left of what came and went.
        EXPECT_TRUE(!added || added->Count() > 0) << c.what;
        EXPECT_TRUE(!removed || removed->Count() > 0) << c.what;
    }
}

TEST(ListChoiceRule, ListsOfAttributeFourInAreaOneLinkThroughFieldThree) {
    auto linkFields = [](Doc& doc, Numbers targets) {
        for (uint32_t t : targets) {
            // The pointer holds the field until AddField has returned and is released only then,
            // so an exception inside AddField would not leak it. Afterwards the document owns the
            // field.
            auto field = std::make_unique<LinkField>(uint16_t(5), t);
            doc.AddField(field.get());
            field.release();
        }
        auto other = std::make_unique<LinkField>(uint16_t(6), 77u);  // another link field
        doc.AddField(other.get());
        other.release();
    };
    struct Case {
        uint16_t area, attribute;
        Numbers targets;
        bool rule;
    } cases[] = {
        {1, 4, {40, 12}, true},
        {1, 4, {}, false},       // no targets: no condition
        {2, 4, {40}, false},     // another area
        {1, 3, {40}, false},     // another attribute
    };
    for (const Case& c : cases) {
        Doc doc(nullptr);
        doc.SetArea(c.area);
        linkFields(doc, c.targets);
        Template card(kArea);
        AddListCandidateRule(card, doc, c.attribute);
        auto* condition = dynamic_cast<LinkCondition*>(card.FirstField());
        // The cast gives null both for an empty card and for a first field of another kind, so the
        // cases without a rule pass through the same check.
        ASSERT_EQ(condition != nullptr, c.rule) << c.area << "/" << c.attribute;
        if (!condition) continue;
        EXPECT_EQ(card.FieldCount(), 1u);
        EXPECT_EQ(condition->FieldNumber(), 3);
        EXPECT_EQ(condition->GetMode(), LinkCondition::kAny);
        // The targets were added as 40, 12 and come out in ascending order. The 77 from attribute
        // 6 must not be among them, since attribute 5 alone supplies targets.
        EXPECT_EQ(NumbersOf(&condition->Targets()), (Numbers{12, 40}));
    }
}

class InpListDlgTest : public DocGridTest {
protected:
    void SetUp() override {
        DocGridTest::SetUp();
        Batch();
        // The names are in alphabetical order, so the row of a candidate equals its index in docs:
        // row 1 is Bravo, row 3 is Delta.
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) docs.push_back(Add({name}));
        Flush();
        // These settings are shared by the whole process. Without clearing them, a flag set by one
        // test would sort the grid in the next.
        SortListAlwaysSettings().records.clear();
    }
    std::vector<uint32_t> docs;
};

// Three dialogs run in turn over the same sets. The first confirms and leaves Delta alone in
// chosen, the second empties its grid but cancels, and the third opens with the flag that the
// second one set.
TEST_F(InpListDlgTest, SetTakesTheChoiceCancelKeepsTheSetAndSortAlwaysSticks) {
    DocArray candidates = SetOf(docs);
    DocArray chosen = SetOf({docs[1]});
    {
        InpListDlg dialog(kArea, 4, &candidates, &chosen);
        int rows = -1, chosenRows = -1;
        Script({[&] {
            rows = dialog.grids.candidatesGrid.rowCount;
            chosenRows = dialog.grids.chosenGrid.rowCount;
            EXPECT_EQ(dialog.grids.candidatesGrid.contextMenu, SearchCardsMenu(kMenuListChoice));
            SetFocus(dialog.grids.candidatesGrid.handle);
            // Enter works as a switch on the current row of the candidates: Delta is not chosen
            // yet and goes in, while Bravo, chosen from the start, goes out in the next step.
            dialog.grids.candidatesGrid.SetCurrentCell(0, 3, 1);
            headless::PressKey(VK_RETURN);  // Delta in
        },
                [&] {
                    SetFocus(dialog.grids.candidatesGrid.handle);
                    dialog.grids.candidatesGrid.SetCurrentCell(0, 1, 1);
                    headless::PressKey(VK_RETURN);  // Bravo out
                },
                [&] { PostMessageA(dialog.handle, WM_COMMAND, IDOK, 0); }});
        dialog.Execute();
        EXPECT_EQ(rows, 4);
        EXPECT_EQ(chosenRows, 1);
        EXPECT_EQ(dialog.accepted, 1);
        EXPECT_EQ(NumbersOf(&chosen), (Numbers{docs[3]}));
    }
    {
        InpListDlg dialog(kArea, 4, &candidates, &chosen);
        Script({[&] {
            dialog.OnCommand(InpListDlg::kCmdSortAlways);  // the flag is set and the chosen grid sorts
            EXPECT_TRUE(dialog.grids.chosenGrid.Sorted());
            SetFocus(dialog.grids.chosenGrid.handle);
            headless::PressKey(VK_RETURN);  // Delta out
        },
                [&] {
                    EXPECT_EQ(dialog.grids.Chosen().Count(), 0);
                    PostMessageA(dialog.handle, WM_COMMAND, IDCANCEL, 0);
                }});
        // Cancelling may leave Execute by ErrCancel. It is caught so that the checks below run
        // whether or not it is thrown.
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
        }
        EXPECT_EQ(dialog.accepted, 0);
        // Delta had already left the dialog's own grid, yet the caller's set still holds it: the
        // choice is written back on Set and not while editing.
        EXPECT_EQ(NumbersOf(&chosen), (Numbers{docs[3]}));
    }
    ASSERT_NE(SortListAlwaysSettings().FlagOf(kArea), nullptr);
    // The flag outlives the cancelled dialog: sorting is a setting of the area and not part of the
    // choice.
    EXPECT_EQ(*SortListAlwaysSettings().FlagOf(kArea), 1);
    {
        // The flag sorts the chosen grid when the dialog opens.
        InpListDlg dialog(kArea, 4, &candidates, &chosen);
        bool sorted = false;
        int state = 0;
        Script({[&] {
            sorted = dialog.grids.chosenGrid.Sorted();
            dialog.CommandState(InpListDlg::kCmdSortAlways, &state);
            PostMessageA(dialog.handle, WM_COMMAND, IDCANCEL, 0);
        }});
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
        }
        EXPECT_TRUE(sorted);
        EXPECT_EQ(state, 3);
    }
}

// Each context menu offers the commands its windows handle.
TEST_F(InpListDlgTest, TheContextMenusOfferTheirCommands) {
    // The lists name the commands that must be present. Further items in a menu do not fail the
    // test.
    const std::pair<int, std::vector<UINT>> menus[] = {
        {kMenuLinkGrids, {2607, 2618, 2704, 2721, 2606, 2713}},
        {kMenuLinkPanel, {2607, 2618, 2704, 2721, 2606, 2713}},
        {kMenuListChoice, {2618, 2606, 2713}},
        {kMenuAttributes, {2706, 2731}},
        {kMenuDocGrid, {2606, 2713}},
        {kMenuTextCombo, {2353, 2355}},
        {kMenuTextEdit, {2353, 2355}},
    };
    for (const auto& [id, commands] : menus) {
        MenuCfg* menu = SearchCardsMenu(id);
        ASSERT_NE(menu, nullptr) << id;
        HMENU bar = menu->Load();
        ASSERT_NE(bar, nullptr) << id;
        std::vector<UINT> offered;
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            HMENU popup = GetSubMenu(bar, i);
            // Collects the items of the popups directly under the loaded menu. An entry without a
            // popup gives null and is skipped, and deeper submenus are not searched.
            for (int k = 0; popup && k < GetMenuItemCount(popup); ++k) offered.push_back(GetMenuItemID(popup, k));
        }
        for (UINT command : commands)
            EXPECT_NE(std::find(offered.begin(), offered.end(), command), offered.end()) << id << ": " << command;
    }
}

TEST_F(InpListDlgTest, TheViewerAsksThisDialogForEditableLists) {
    // Cleared first, because an earlier registration could have set the hook already and the check
    // would then prove nothing about this call.
    SetListChoiceDialog(nullptr);
    RegisterSearchCards();
    EXPECT_EQ(GetListChoiceDialog(), &RunInpListDlg);
}

}  // namespace list_choice
}  // namespace searchcards_test
