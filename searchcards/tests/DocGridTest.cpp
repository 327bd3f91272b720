// The document grid listing a set: row records in pages, the current row
// chosen by a selection, row texts, unreadable documents and long names.
#include <algorithm>
#include <cstring>

#include "DocGridFixture.h"
#include "platform/input.h"

namespace searchcards_test {
namespace {


TEST_F(DocGridTest, RecordsFillPagesOf292AndASelectionPicksTheCurrentRow) {
    Batch();
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 293; ++i) numbers.push_back(Add({"Name " + std::to_string(i)}));
    Flush();
    DocGrid& g = MakeGrid();
    EXPECT_EQ(g.SetDocuments(Set(numbers), nullptr, kArea), 0);
    EXPECT_EQ(g.rowCount, 293);
    ASSERT_EQ(g.Rows().Count(), 2u);
    EXPECT_EQ(const_cast<PagedRecords&>(g.Rows()).PageCount(0), 292);
    EXPECT_EQ(const_cast<PagedRecords&>(g.Rows()).PageCount(1), 1);
    for (int row : {0, 291, 292}) EXPECT_EQ(DocumentOfRow(g, row), numbers[size_t(row)]) << row;

    // A selection none of whose documents is listed: row 0, answer 0.
    g.currentRow = 5;
    EXPECT_EQ(g.SetDocuments(Set(numbers), Set({numbers.back() + 1000}), kArea), 0);
    EXPECT_EQ(g.currentRow, 0);
    // An empty selection is dropped (the sanitizer sees it deleted).
    EXPECT_EQ(g.SetDocuments(Set(numbers), new DocArray, kArea), 0);
    EXPECT_EQ(g.currentRow, 0);
    // The first listed document of the selection becomes current.
    EXPECT_EQ(g.SetDocuments(Set(numbers), Set({numbers[200], numbers[7]}), kArea), 1);
    EXPECT_EQ(g.currentRow, 7);
    EXPECT_EQ(g.GetCurrentDocument(), numbers[7]);

    // Enter answers the owner as a dialog's OK.
    SetFocus(g.handle);
    log.clear();
    headless::PressKey(VK_RETURN);
    Loop();
    EXPECT_NE(std::find(log.begin(), log.end(), "parent:command 1"), log.end());
}

TEST_F(DocGridTest, RowTextsShowEveryNameCutLongOnesAndMarkUnreadableDocuments) {
    // A name field holds at most 255 bytes; three long names make a row
    // text of 752 bytes.
    const std::string a(250, 'a'), b(250, 'b'), c(250, 'c');
    const uint32_t three = Add({"First value", "Second value", "Third value"});
    const uint32_t one = Add({"Only"});
    const uint32_t longOne = Add({a, b, c});
    const uint32_t missing = longOne + 50;  // never saved
    DocGrid& g = MakeGrid();
    g.SetDocuments(Set({three, one, longOne, missing}), nullptr, kArea);
    ASSERT_EQ(g.rowCount, 4);
    EXPECT_EQ(RowText(0), "First value\nSecond value\nThird value");
    EXPECT_EQ(RowText(1), "Only");
    // The column gets 511 bytes; the cache keeps the whole text.
    const std::string whole = a + "\n" + b + "\n" + c;
    EXPECT_EQ(RowText(2), whole.substr(0, 511));
    EXPECT_EQ(RowText(3), "???");
    const uint32_t cached = 36u + 4 + uint32_t(whole.size()) + 3;
    EXPECT_EQ(g.TextCache().Size(), cached);
    // A second look reads the cache: nothing is appended.
    EXPECT_EQ(RowText(2).size(), 511u);
    EXPECT_EQ(g.TextCache().Size(), cached);

    // Three lines are three times as high as one, plus the 4-pixel margin.
    const int single = g.RowHeight(1) - 4;
    EXPECT_GT(single, 0);
    EXPECT_EQ(g.RowHeight(0) - 4, 3 * single);
}

TEST_F(DocGridTest, AnEmptySetHasNoRowsAndNoCurrentDocument) {
    DocGrid& g = MakeGrid();
    EXPECT_EQ(g.GetCurrentDocument(), 0u);
    EXPECT_EQ(g.GoToDocument(5), -1);
    EXPECT_EQ(g.SetDocuments(new DocArray, nullptr, kArea), 0);
    EXPECT_EQ(g.rowCount, 0);
    EXPECT_EQ(g.GetCurrentDocument(), 0u);
    EXPECT_THROW(g.GetRowEntry(0), Error);
    g.Resort(1);  // nothing to sort
    EXPECT_FALSE(g.Sorted());
    PaintNow();
}

}  // namespace
}  // namespace searchcards_test
