// Lazy layout of screen tables: empty cells, narrow cells and columns
// widened together, row heights, the virtual lines, the layout's end on
// errors, and a changed cell laid out again with its row alone.
#include "TableCounters.h"
#include "TableFixture.h"
#include "core/Error.h"
#include "testsupport/RaisedBy.h"

namespace table_test {
namespace {

TEST_F(TableTest, NothingIsLaidOutUntilAsked) {
    ScrObjTable& t = Load(Grid(5, 2));
    EXPECT_EQ(TableCounters::RowsLaidOut(t), 0);
    EXPECT_FALSE(t.LaidOut());
    EXPECT_GT(t.LineCount(), 0);
    EXPECT_EQ(TableCounters::RowsLaidOut(t), 5);
    t.LineCount();
    t.RowTop(3);
    EXPECT_EQ(TableCounters::RowsLaidOut(t), 5);
    t.InvalidateLayout();
    t.RowTop(3);
    EXPECT_EQ(TableCounters::RowsLaidOut(t), 10);
}

TEST_F(TableTest, AnEmptyCellGetsAParagraphOfTwoBlanks) {
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{60, kAllBorders, {"a"}}, CellSpec{60, kAllBorders, {}},
                                                   CellSpec{60, kAllBorders, {"c"}}}}});
    ASSERT_EQ(t.Count(), 2u);
    t.SetModified(0);
    t.EnsureLayout(false);
    ASSERT_EQ(t.Count(), 3u);
    EXPECT_EQ(int(t.Cell(0, 1)->objects), 1);
    auto* blank = dynamic_cast<DocObjText*>(t.DocObjOwner::ObjectAt(1));
    ASSERT_NE(blank, nullptr);
    const std::vector<uint8_t> bytes = blank->Bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "  ");
    EXPECT_EQ(t.ObjectAt(1)->owner, static_cast<ScrObjOwner*>(&t));
    TableCellPos cell{};
    t.CellOfObject(2, cell);
    EXPECT_TRUE(TableCellPos::Equal(cell, TableCellPos{0, 2}));
}

TEST_F(TableTest, NarrowCellsAndColumnsAreWidened) {
    // A cell narrower than 10 widens its whole column.
    {
        ScrObjTable& t = Load(TableSpec{RowSpec{0, 0, {CellSpec{4, kAllBorders, {""}}, CellSpec{60, kAllBorders, {""}}}},
                                        RowSpec{0, 0, {CellSpec{4, kAllBorders, {""}}, CellSpec{60, kAllBorders, {""}}}}});
        EXPECT_EQ(t.EnsureLayout(false), 1);
        EXPECT_EQ(int(t.Cell(0, 0)->width), 10);
        EXPECT_EQ(int(t.Cell(1, 0)->width), 10);
        EXPECT_EQ(int(t.Cell(0, 1)->width), 60);
    }
    // A word wider than its cell widens every cell ending at the same x.
    {
        const std::string word = "ABCDEFGHIJKL";  // 12 characters of 8 pixels
        ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{50, kAllBorders, {word}}, CellSpec{50, kAllBorders, {"b"}}}},
                                        RowSpec{0, 2, {CellSpec{50, kAllBorders, {"c"}}, CellSpec{50, kAllBorders, {"d"}}}},
                                        RowSpec{0, 2, {CellSpec{30, kAllBorders, {"e"}}, CellSpec{70, kAllBorders, {"f"}}}}});
        t.EnsureLayout(false);
        const int need = t.ObjectAt(0)->Width() + 4;
        EXPECT_GE(need, 96);
        EXPECT_EQ(int(t.Cell(0, 0)->width), need);
        EXPECT_EQ(int(t.Cell(1, 0)->width), need);
        EXPECT_EQ(int(t.Cell(0, 1)->width), 50);
        EXPECT_EQ(int(t.Cell(1, 1)->width), 50);
        // The third row's edge lies elsewhere: the cell that spans x 49 grows.
        EXPECT_EQ(int(t.Cell(2, 0)->width), 30);
        EXPECT_EQ(int(t.Cell(2, 1)->width), 70 + need - 50);
    }
}

TEST_F(TableTest, RowHeightIsTheTallestCellPlusTwo) {
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{80, kAllBorders, {"a", "b", "c"}}, CellSpec{80, kAllBorders, {"d"}}}},
                                    RowSpec{0, 2, {CellSpec{80, kAllBorders, {"e"}}, CellSpec{80, kAllBorders, {"f"}}}}});
    t.EnsureLayout(false);
    EXPECT_EQ(t.Row(0).height, 3 * kLine + 2);
    EXPECT_EQ(t.Row(1).height, kLine + 2);
    EXPECT_EQ(t.TotalHeight(), 4 * kLine + 4);
    EXPECT_EQ(t.RowTop(1), 3 * kLine + 2);
}

// What a layout leaves: per row its height, top, index entry and cell
// widths, then the table's height, width, links and lines.
std::vector<int> LayoutOf(ScrObjTable& t) {
    t.EnsureLayout(false);
    std::vector<int> all;
    for (uint32_t r = 0; r < t.RowCount(); r++) {
        const auto* e = t.RowIndex().ind.FindByRow(int(r));
        all.insert(all.end(), {int(t.Row(r).height), t.RowTop(r), e ? e->row : -1, e ? e->top : -1,
                               e ? e->positions : -1, e ? e->first : -1});
        for (uint32_t k = 0; k < t.CellCount(r); k++) all.push_back(t.Cell(r, k)->width);
    }
    all.insert(all.end(), {t.TotalHeight(), t.Width(), t.LinkCount(), t.LineCount()});
    return all;
}

TEST_F(TableTest, ACellChangedInsideItsCellLaysOutItsRowAloneAsAWholeLayoutWould) {
    ScrObjTable& t = Load(Grid(6, 3, 80));
    t.EnsureLayout(false);
    const std::string tall = "aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk";
    // Sets a cell's text and lets it tell the table, as an edit does;
    // answers the rows laid out for it.
    auto edit = [&](uint32_t row, uint32_t column, const std::string& s) {
        const int at = t.RowIndex().ind.FindByRow(int(row))->first + int(column);
        auto* cell = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(uint32_t(at)));
        EXPECT_NE(cell, nullptr);
        if (!cell) return -1;
        StringsUser& text = cell->Text();
        text.Seek(0);
        text.Erase(text.Length());
        text.Write(s.data(), uint32_t(s.size()));
        const int before = TableCounters::RowsLaidOut(t);
        static_cast<ScreenText*>(cell)->Relayout();
        t.EnsureLayout(false);
        return TableCounters::RowsLaidOut(t) - before;
    };
    struct Edit {
        uint32_t row, column;
        std::string text;
        int rowsLaidOut;  // 1: the row alone; 6: the whole table
    } edits[] = {
        {2, 1, tall, 1},                 // taller
        {2, 1, "short", 1},              // lower again
        {0, 0, tall, 1},                 // the first row
        {5, 2, tall + " " + tall, 1},    // the last row
        {1, 2, "ABCDEFGHIJKLMNOP", 6},   // wider than its cell: columns widen
        {4, 1, tall, 1},                 // (after a whole layout that kept widths)
        {0, 0, "x", 1},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.text + " in " + std::to_string(e.row) + "." + std::to_string(e.column));
        EXPECT_EQ(edit(e.row, e.column, e.text), e.rowsLaidOut);
        const std::vector<int> changed = LayoutOf(t);
        t.InvalidateLayout();
        EXPECT_EQ(LayoutOf(t), changed);
    }
    // Right after a layout that widened cells, a lower row is no reason to
    // trust the other rows' heights: the whole table is laid out.
    EXPECT_EQ(edit(3, 0, "ABCDEFGHIJKLMNOPQRST"), 6);
    EXPECT_EQ(edit(3, 1, tall), 6);
    const std::vector<int> changed = LayoutOf(t);
    t.InvalidateLayout();
    EXPECT_EQ(LayoutOf(t), changed);
}

class VirtualLinesTest : public TableTest {
protected:
    // A one-cell table whose row is h high (a box of h - 2).
    ScrObjTable& OfHeight(int h) {
        ScrObjTable& t = Load(Grid(1, 1));
        t.DeleteObjects(0u, 1u);
        box = new SizedBox(20, h - 2);
        t.InsertObject(box, 0);
        EXPECT_EQ(t.TotalHeight(), h);
        return t;
    }
    void SetUp() override {
        TableTest::SetUp();
        kept = FontMetrics().lineHeight;
        FontMetrics().lineHeight = 30;
    }
    void TearDown() override {
        FontMetrics().lineHeight = kept;
        TableTest::TearDown();
    }
    int kept = 0;
    SizedBox* box = nullptr;
};

TEST_F(VirtualLinesTest, LinesOfAHundredPixelTable) {
    ScrObjTable& t = OfHeight(100);
    ASSERT_EQ(t.LineCount(), 4);
    const int heights[] = {33, 33, 33, 1};
    for (int k = 0; k < 4; k++) {
        int next = -1;
        EXPECT_EQ(t.LinesHeight(k, -1, k, &next, 1), heights[k]) << k;
        EXPECT_EQ(next, k + 1);
        EXPECT_EQ(t.YOfLine(k), 33 * k);
    }
    int next = -1;
    EXPECT_EQ(t.LinesHeight(0, -1, -1, &next, 1), 100);
    EXPECT_EQ(next, 4);
    // A budget takes whole lines.
    EXPECT_EQ(t.LinesHeight(0, 70, -1, &next, 1), 66);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(t.LinesHeight(3, -1, 0, &next, -1), 100);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(t.LineAtY(34), 1);
    EXPECT_EQ(t.LineAtY(99), 3);
    EXPECT_EQ(t.LineAtY(500), 3);
    EXPECT_EQ(t.ClampLine(9), 3);
    EXPECT_EQ(t.LineOfRow(0, true), 4);
}

TEST_F(VirtualLinesTest, ATableLowerThanALineIsOneLine) {
    ScrObjTable& t = OfHeight(10);
    EXPECT_EQ(t.LineCount(), 1);
    EXPECT_EQ(t.LinesHeight(0, -1, -1, nullptr, 1), 10);
}

TEST_F(TableTest, ATableWithoutRowsHasNoLines) {
    ScrObjTable& t = Load(TableSpec{});
    EXPECT_EQ(t.LineCount(), 0);
    EXPECT_EQ(t.LineAtY(50), 0);
    EXPECT_EQ(t.ClampLine(5), 5);
    int next = -1;
    EXPECT_EQ(t.LinesHeight(2, -1, -1, &next, 1), 0);
    EXPECT_EQ(next, 2);
    Canvas canvas(100, 50);
    t.Paint(canvas.dc.dc, 0, 0, RECT{0, 0, 100, 50}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.At(10, 10), kWhite);
}

TEST_F(VirtualLinesTest, AnArrayLimitAtTheFirstRowPassesOnAndTheLayoutEnds) {
    ScrObjTable& t = OfHeight(40);
    t.InvalidateLayout();
    box->raise = kErrArray64K;
    EXPECT_EQ(CodeOf([&] { t.EnsureLayout(false); }), kErrArray64K);
    EXPECT_TRUE(t.LaidOut());
    EXPECT_EQ(t.EnsureLayout(false), 0);
    EXPECT_EQ(t.RowCount(), 1u);
    // Other errors leave the layout to be done again.
    t.InvalidateLayout();
    box->raise = kErrCorrupted;
    EXPECT_EQ(CodeOf([&] { t.EnsureLayout(false); }), kErrCorrupted);
    EXPECT_FALSE(t.LaidOut());
    box->raise = 0;
    t.EnsureLayout(false);
    EXPECT_TRUE(t.LaidOut());
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

TEST_F(TableTest, CellObjectsAskTheirCell) {
    // Row 0 at margin 0 with gap 2, row 1 at margin 20 with gap 5; cell (1, 1)
    // holds two paragraphs.
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{60, kAllBorders, {"a"}}, CellSpec{80, kAllBorders, {"b"}}}},
                                    RowSpec{20, 5, {CellSpec{50, kAllBorders, {"c"}}, CellSpec{90, kAllBorders, {"d", "e"}}}}});
    t.EnsureLayout(false);
    struct Case {
        int object;
        int available, left, height, width, x, y;
    } cases[] = {
        {0, 60 - 4 + 24, 2, kLine, 60, 2, 1},
        {1, 80 - 4 + 24, 2, kLine, 80, 62, 1},
        {2, 50 - 10 + 24, 5, 2 * kLine, 50, 20 + 5, kLine + 2 + 1},
        {4, 90 - 10 + 24, 5, 2 * kLine, 90, 20 + 50 + 5, kLine + 2 + 1 + kLine},
    };
    for (const Case& c : cases) {
        ScreenObj* o = t.ObjectAt(c.object);
        EXPECT_EQ(t.AvailableWidth(o), c.available) << c.object;
        EXPECT_EQ(t.LeftOf(o), c.left) << c.object;
        EXPECT_EQ(t.ViewHeight(o), c.height) << c.object;
        EXPECT_EQ(t.ClientWidth(o), c.width) << c.object;
        EXPECT_EQ(t.ObjectLeft(o), c.x) << c.object;
        EXPECT_EQ(t.ObjectTop(o, 0), c.y) << c.object;
    }
    EXPECT_EQ(t.ObjectAt(5), nullptr);
    // A cell repaints its own rectangle in the owner.
    owner->invalidated.clear();
    t.RepaintCell(1, 1);
    ASSERT_EQ(owner->invalidated.size(), 1u);
    const RECT r = owner->invalidated[0];
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(r.top, kLine + 2);
    EXPECT_EQ(r.right, 160);
    EXPECT_EQ(r.bottom, 3 * kLine + 4);
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

TEST_F(TableTest, AChildThatGrewLaysTheRowsOutAgain) {
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{60, kAllBorders, {"a"}}, CellSpec{60, kAllBorders, {"b"}}}}});
    EXPECT_EQ(t.TotalHeight(), kLine + 2);
    auto* text = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(1));
    ASSERT_NE(text, nullptr);
    // Three words that need a line each in a cell 56 pixels wide.
    StringsUser& c = text->Text();
    c.Seek(c.Length());
    c.Write(" bbbbb ccccc", 12);
    text->Invalidate(kInvalidateLayout, 0, 0);
    owner->relayouts = 0;
    t.RelayoutObject(text);
    // The row grew: the table's owner lays the table out again.
    EXPECT_EQ(owner->relayouts, 1);
    EXPECT_EQ(t.TotalHeight(), 3 * kLine + 2);
    EXPECT_EQ(int(t.Cell(0, 1)->width), 60);
    // Unchanged, only the cell is repainted.
    owner->invalidated.clear();
    t.RelayoutObject(text);
    EXPECT_EQ(owner->relayouts, 1);
    ASSERT_EQ(owner->invalidated.size(), 1u);
    EXPECT_EQ(owner->invalidated[0].left, 60);
    EXPECT_EQ(owner->invalidated[0].right, 120);
}

}  // namespace
}  // namespace table_test
