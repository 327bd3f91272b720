// The document grid sorted through the partial sort: only about three
// screens are in final order, far rows move the sorted window, the ends are
// reached through the end anchors, and sorting survives a new listing.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "DocGridFixture.h"
#include "platform/input.h"

namespace searchcards_test {
namespace {

constexpr int kCount = 5000;


class DocGridSortTest : public DocGridTest {
protected:
    // kCount documents whose names run against their numbers: name order is
    // numbers[kCount - 1], ..., numbers[0].
    void Fill() {
        Batch();
        for (int i = 0; i < kCount; ++i) {
            char name[32];
            snprintf(name, sizeof name, "\xC4\xEE\xEA %05d", kCount - 1 - i);  // Док
            numbers.push_back(Add({name}));
        }
        Flush();
    }
    uint32_t InNameOrder(int k) { return numbers[size_t(kCount - 1 - k)]; }

    std::vector<uint32_t> numbers;
};

TEST_F(DocGridSortTest, OnlyAboutThreeScreensAreSortedAndFarRowsMoveTheWindow) {
    Fill();
    DocGrid& g = MakeGrid();
    g.SetDocuments(Set(numbers), nullptr, kArea);
    EXPECT_EQ(DocumentOfRow(g, 0), numbers[0]);  // unsorted: number order
    int state = 0;
    ASSERT_TRUE(g.CommandState(DocGrid::kCmdSort, &state));
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(g.OnCommand(DocGrid::kCmdSort));
    ASSERT_TRUE(g.Sorted());
    EXPECT_EQ(g.rowCount, kCount);
    g.CommandState(DocGrid::kCmdSort, &state);
    EXPECT_EQ(state, 2);  // checked, greyed

    // About three screens are final, far fewer than the list.
    int32_t first = 0, last = 0;
    g.FinalRows(first, last);
    const int window = g.WindowSize();
    EXPECT_GE(window, 10);
    EXPECT_LT(last - first + 1, kCount / 10);
    EXPECT_GE(last - first + 1, 10);

    // Rows fill as they are painted, in name order.
    PaintNow();
    for (int row = 0; row < 12; ++row) EXPECT_EQ(DocumentOfRow(g, row), InNameOrder(row)) << row;
    EXPECT_EQ(RowText(3), "\xC4\xEE\xEA 00003");

    // A fetch far outside the sorted window moves it and says so.
    EXPECT_THROW(g.GetRowEntry(3000), SortRebuild);
    // Around a far row the order is the names' (where the window starts in
    // the list is the sort's estimate).
    const std::string far = RowText(3000);
    EXPECT_LT(far, RowText(3001));
    EXPECT_LT(RowText(3001), RowText(3002));
    // The paint of a far screen retries and succeeds.
    g.topRow = 4200;
    g.currentRow = 4200;
    PaintNow();
    EXPECT_NE(DocumentOfRow(g, 4201), 0u);
    EXPECT_LT(RowText(4200), RowText(4201));

    // Sorting again does nothing.
    const uint32_t before = DocumentOfRow(g, 4200);
    g.OnCommand(DocGrid::kCmdSort);
    EXPECT_EQ(DocumentOfRow(g, 4200), before);
}

TEST_F(DocGridSortTest, CtrlPageKeysReachTheEndsAndFarDocumentsAreFound) {
    Fill();
    DocGrid& g = MakeGrid();
    g.SetDocuments(Set(numbers), nullptr, kArea);
    g.Resort(1);
    Idle();
    PaintNow();
    SetFocus(g.handle);

    headless::KeyDown(VK_CONTROL);
    headless::PressKey(VK_NEXT);
    headless::KeyUp(VK_CONTROL);
    Pump();
    PaintNow();
    EXPECT_EQ(g.currentRow, kCount - 1);
    EXPECT_EQ(g.GetCurrentDocument(), InNameOrder(kCount - 1));
    EXPECT_EQ(RowText(kCount - 1), "\xC4\xEE\xEA 04999");

    headless::KeyDown(VK_CONTROL);
    headless::PressKey(VK_PRIOR);
    headless::KeyUp(VK_CONTROL);
    Pump();
    PaintNow();
    EXPECT_EQ(g.currentRow, 0);
    EXPECT_EQ(g.GetCurrentDocument(), InNameOrder(0));

    // A document far from both ends re-anchors the sort around it.
    const int row = g.GoToDocument(InNameOrder(2500));
    ASSERT_GE(row, 0);
    EXPECT_EQ(g.currentRow, row);
    EXPECT_EQ(g.GetCurrentDocument(), InNameOrder(2500));
    PaintNow();
    EXPECT_EQ(DocumentOfRow(g, row + 1), InNameOrder(2501));
    EXPECT_EQ(g.GoToDocument(numbers.back() + 77), -1);  // not listed
}

TEST_F(DocGridSortTest, ASortedListStaysSortedAndKeepsTheFirstRowsDocument) {
    Batch();
    const uint32_t c = Add({"Charlie"});
    const uint32_t a = Add({"Alpha"});
    const uint32_t b = Add({"Bravo", "Zulu"});
    Flush();
    DocGrid& g = MakeGrid();
    g.SetDocuments(Set({c, a, b}), nullptr, kArea);
    EXPECT_EQ(g.rowCount, 3);
    g.Resort(1);
    Idle();
    // Two values: two rows, each with its own value code.
    ASSERT_EQ(g.rowCount, 4);
    EXPECT_EQ(RowText(0), "Alpha");
    EXPECT_EQ(RowText(1), "Bravo");
    EXPECT_EQ(RowText(2), "Charlie");
    EXPECT_EQ(RowText(3), "Zulu");
    EXPECT_EQ(DocumentOfRow(g, 1), b);
    EXPECT_EQ(DocumentOfRow(g, 3), b);
    EXPECT_EQ(CodeOfRow(g, 1), DocGrid::ValueCodeOf("BRAVO"));
    EXPECT_EQ(CodeOfRow(g, 3), DocGrid::ValueCodeOf("ZULU"));

    // A new listing is sorted again around the first row's document.
    g.currentRow = 0;
    g.SetDocuments(Set({c, b}), nullptr, kArea);
    EXPECT_TRUE(g.Sorted());
    EXPECT_EQ(RowText(0), "Bravo");
    EXPECT_EQ(RowText(1), "Charlie");
    EXPECT_EQ(RowText(2), "Zulu");
    // The first row of the new listing (in number order) stays current.
    EXPECT_EQ(g.PendingDocument(), c);
    Idle();
    EXPECT_EQ(g.PendingDocument(), 0u);
    EXPECT_EQ(g.GetCurrentDocument(), c);
    EXPECT_EQ(g.currentRow, 1);
    EXPECT_FALSE(DocGrid::WaitCursorShown());
    // A grid destroyed before its idle step takes the wait cursor along.
    g.SetDocuments(Set({a, b}), nullptr, kArea);
    EXPECT_TRUE(DocGrid::WaitCursorShown());
    grid.reset();
    EXPECT_FALSE(DocGrid::WaitCursorShown());
}

}  // namespace
}  // namespace searchcards_test
