// The table's own selection: how the owner's ranges become text ranges,
// blocks or rows, the mode conversions and block arithmetic, what cell
// objects are told of it, and the table's selection commands.
#include <climits>

#include "TableFixture.h"
#include "testsupport/RaisedBy.h"

namespace table_test {
namespace {

class TableSelectionTest : public TableTest {
protected:
    // The owner's selection over table positions (the table is object 1).
    void Select(ScrObjTable& t, int from, int to) {
        owner->selection = {SelectionEl{1, uint32_t(from), 1, uint32_t(to)}};
        t.UpdateCellSelection();
    }
    // A position inside object i.
    static int Inside(ScrObjTable& t, int i, int offset = 2) { return t.PositionOf(i) + offset; }
    static TableSpec Rows(std::initializer_list<int> cells) {
        TableSpec spec;
        for (int n : cells) spec.push_back(Grid(1, n)[0]);
        return spec;
    }
};

TEST_F(TableSelectionTest, TheOwnersRangesBecomeTextBlockOrRows) {
    ScrObjTable& t = Load(Grid(3, 3));
    t.EnsureLayout(false);
    TableSelection& s = t.CellSelection();

    // From before the table into the middle of row 1: rows 0-1.
    Select(t, 0, Inside(t, 4));
    ASSERT_EQ(s.Mode(), TableSelection::kRows);
    TableBlock& rows = s.Block();
    EXPECT_EQ(rows.FirstRow(), 0);
    EXPECT_EQ(rows.EndRow(), 2);

    // From cell (0, 0) to cell (1, 2): the block between them.
    Select(t, Inside(t, 0), Inside(t, 5));
    ASSERT_EQ(s.Mode(), TableSelection::kBlock);
    TableBlock& b = s.Block();
    EXPECT_EQ(b.firstRow, 0);
    EXPECT_EQ(b.firstCell, 0);
    EXPECT_EQ(b.endRow, 2);
    EXPECT_EQ(b.endCell, 3);

    // A click inside the block is in the selection, beside it not.
    EXPECT_TRUE(t.PointInSelection(30, 5));
    EXPECT_TRUE(t.PointInSelection(150, t.RowTop(1) + 5));
    EXPECT_FALSE(t.PointInSelection(200, 5));
    EXPECT_FALSE(t.PointInSelection(30, t.RowTop(2) + 5));

    // Inside one object: a text range in that object's own offsets.
    Select(t, Inside(t, 4, 1), Inside(t, 4, 3));
    ASSERT_EQ(s.Mode(), TableSelection::kText);
    ASSERT_EQ(s.Ranges().Count(), 1u);
    EXPECT_EQ(uint32_t(s.Ranges()[0].startObject), 4u);
    EXPECT_EQ(uint32_t(s.Ranges()[0].startOffset), 1u);
    EXPECT_EQ(uint32_t(s.Ranges()[0].endObject), 4u);
    EXPECT_EQ(uint32_t(s.Ranges()[0].endOffset), 3u);

    // Nothing selected in the owner: nothing in the table.
    owner->selection.clear();
    t.UpdateCellSelection();
    EXPECT_EQ(s.Mode(), TableSelection::kNone);
}

TEST_F(TableSelectionTest, ModeConversionsAndCellTests) {
    ScrObjTable& t = Load(Rows({1, 1, 2, 4}));
    t.EnsureLayout(false);
    TableSelection s;
    s.Bind(&t);
    // A range from row 2 into row 3 turns into a block, then into rows.
    const int row2 = int(t.CellObjectIndex(0, 2)), row3 = int(t.CellObjectIndex(1, 3));
    s.Set(row2, 1, 0, false);
    s.Extend(row3, 1);
    EXPECT_EQ(s.Mode(), TableSelection::kBlock);
    s.ToRows();
    ASSERT_EQ(s.Mode(), TableSelection::kRows);
    s.ToBlock();
    ASSERT_EQ(s.Mode(), TableSelection::kBlock);
    EXPECT_TRUE(TableCellPos::Equal(s.First(), TableCellPos{2, 0}));
    EXPECT_TRUE(TableCellPos::Equal(s.Second(), TableCellPos{3, 3}));
    EXPECT_EQ(s.ColumnCount(), 4);
    // SetRow cuts the block to the row's cells.
    TableBlock& b = s.Block();
    b.SetRow(2);
    EXPECT_EQ(b.CellCount(), 2);
    b.SetRow(3);
    EXPECT_EQ(b.CellCount(), 4);
    // ToText: the whole first cell of the block.
    s.ToText();
    ASSERT_EQ(s.Mode(), TableSelection::kText);
    EXPECT_EQ(int(s.Ranges()[0].startObject), row2);
    EXPECT_EQ(uint32_t(s.Ranges()[0].endOffset), 32767u);

    struct Case {
        const char* what;
        int mode;
        bool contains;
    } cases[] = {{"whole", TableSelection::kWhole, true}, {"none", TableSelection::kNone, false},
                 {"text", TableSelection::kText, false}};
    for (const Case& c : cases) {
        TableSelection x;
        x.Bind(&t);
        if (c.mode == TableSelection::kWhole) x.SelectAll();
        if (c.mode == TableSelection::kText) x.Set(0, 1, 0, false);
        for (uint32_t r = 0; r < t.RowCount(); r++)
            for (uint32_t k = 0; k < t.CellCount(r); k++) EXPECT_EQ(x.ContainsCell({r, k}), c.contains) << c.what;
    }
    // Two whole-table selections are equal.
    TableSelection w1, w2;
    w1.Bind(&t);
    w2.Bind(&t);
    w1.SelectAll();
    w2.SelectAll();
    EXPECT_TRUE(w1.Equal(w2));
}

TEST_F(TableSelectionTest, BlocksDraggedAnyWayNameTheCellsBetweenTheirCornersAndSubtract) {
    ScrObjTable& t = Load(Grid(4, 4));
    t.EnsureLayout(false);
    TableSelection s;
    s.Bind(&t);
    // Down and to the left from (1, 2), then up to (0, 0).
    s.ExtendBlock({1, 2});
    s.ExtendBlock({2, 0});
    auto cells = [&] {
        std::vector<std::pair<int, int>> in;
        for (uint32_t r = 0; r < 4; r++)
            for (uint32_t k = 0; k < 4; k++)
                if (s.ContainsCell({r, k})) in.push_back({int(r), int(k)});
        return in;
    };
    EXPECT_EQ(cells(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));
    s.ExtendBlock({0, 0});
    EXPECT_EQ(cells(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));

    // Subtracting: a whole table and a disjoint block clear; a block over
    // its left columns leaves the rest as one rectangle; a hole clears.
    struct Case {
        const char* what;
        int whole;
        TableCellPos a, b;
        int mode;
        TableCellPos first, second;
    } cases[] = {
        {"whole table", 1, {}, {}, TableSelection::kNone, {}, {}},
        {"disjoint", 0, {3, 3}, {3, 3}, TableSelection::kNone, {}, {}},
        {"left columns", 0, {0, 0}, {3, 0}, TableSelection::kBlock, {0, 1}, {1, 2}},
        {"top row", 0, {0, 0}, {0, 3}, TableSelection::kBlock, {1, 0}, {1, 2}},
        {"one inner cell", 0, {0, 1}, {0, 1}, TableSelection::kNone, {}, {}},
    };
    for (const Case& c : cases) {
        TableSelection x(s), cut;
        cut.Bind(&t);
        if (c.whole) {
            cut.SelectAll();
        } else {
            cut.ExtendBlock(c.a);
            cut.ExtendBlock(c.b);
        }
        x.Subtract(cut);
        ASSERT_EQ(x.Mode(), c.mode) << c.what;
        if (c.mode == TableSelection::kBlock) {
            EXPECT_TRUE(TableCellPos::Equal(x.First(), c.first)) << c.what;
            EXPECT_TRUE(TableCellPos::Equal(x.Second(), c.second)) << c.what;
        }
    }

    // The block dragged down and to the left is deleted, nothing else.
    TableSelection drag;
    drag.Bind(&t);
    drag.ExtendBlock({1, 2});
    drag.ExtendBlock({2, 0});
    TableBlock gone;
    gone.CopyBlock(drag.Block());
    t.DeleteBlock(gone);
    ASSERT_EQ(t.RowCount(), 4u);
    EXPECT_EQ(t.CellCount(0), 4u);
    EXPECT_EQ(t.CellCount(1), 1u);
    EXPECT_EQ(t.CellCount(2), 1u);
    EXPECT_EQ(t.CellCount(3), 4u);
    EXPECT_EQ(t.Count(), 10u);
}

TEST_F(TableSelectionTest, CellObjectsAreToldWhatOfThemIsSelected) {
    const CellSpec plain{80, kAllBorders, {"xyz"}};
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{80, kAllBorders, {"aaaa", "bbbb"}}, plain}},
                                    RowSpec{0, 2, {plain, plain}}});
    t.EnsureLayout(false);
    std::vector<SelectionEl> got;
    // A text range from the middle of one object to the middle of the next.
    Select(t, Inside(t, 0, 2), Inside(t, 1, 3));
    ASSERT_EQ(t.CellSelection().Mode(), TableSelection::kText);
    ASSERT_EQ(t.SelectionRanges(got, nullptr, 0), 1);
    EXPECT_EQ(uint32_t(got[0].startOffset), 2u);
    EXPECT_EQ(uint32_t(got[0].endOffset), uint32_t(INT_MAX));
    ASSERT_EQ(t.SelectionRanges(got, nullptr, 1), 1);
    EXPECT_EQ(uint32_t(got[0].startOffset), 0u);
    EXPECT_EQ(uint32_t(got[0].endOffset), 3u);
    EXPECT_EQ(t.SelectionRanges(got, nullptr, 2), 0);
    EXPECT_FALSE(t.SelectionIsEmpty());
    // A block of the first column: its objects whole, the others nothing.
    Select(t, Inside(t, 1), Inside(t, 3));
    ASSERT_EQ(t.CellSelection().Mode(), TableSelection::kBlock);
    for (int i : {0, 1, 3}) {
        ASSERT_EQ(t.SelectionRanges(got, nullptr, i), 1) << i;
        EXPECT_EQ(uint32_t(got[0].startOffset), 0u);
        EXPECT_EQ(uint32_t(got[0].endOffset), uint32_t(INT_MAX));
    }
    EXPECT_EQ(t.SelectionRanges(got, nullptr, 2), 0);
    EXPECT_EQ(t.SelectionRanges(got, nullptr, 4), 0);
}

TEST_F(TableSelectionTest, SelectRowsColumnsAndAllGoThroughTheOwner) {
    ScrObjTable& t = Load(Rows({2, 2, 4, 4, 4, 4}));
    t.EnsureLayout(false);
    t.SelectRows(5, 3);
    const int first = int(t.CellObjectIndex(0, 5));
    EXPECT_EQ(owner->started.first, t.PositionOf(first) + 1);
    EXPECT_EQ(owner->started.second, int(t.DocObjTable::PositionCount()));
    Select(t, owner->started.first, owner->started.second);
    EXPECT_TRUE(t.CellSelection().ContainsCell({5, 3}));
    EXPECT_FALSE(t.CellSelection().ContainsCell({4, 3}));
    owner->started = {-1, -1};
    t.SelectRows(6, 1);
    EXPECT_EQ(owner->started.first, -1);
    // Columns start at the first row that has the column.
    t.SelectColumns(3, 1);
    EXPECT_EQ(owner->started.first, t.PositionOf(int(t.CellObjectIndex(3, 2))) + 1);
    t.SelectAll();
    EXPECT_EQ(owner->started, (std::pair<int, int>{0, kEndPosition}));
    Select(t, 0, kEndPosition);
    EXPECT_EQ(t.CellSelection().Mode(), TableSelection::kRows);
}

TEST_F(TableSelectionTest, TheViewersRangesAreCutAroundTheTableWithItsRowsAppended) {
    ScrObjTable& t = Load(Grid(3, 2));
    t.EnsureLayout(false);
    ViewerSelection list;
    list.At(0) = SelectionEl{0, 2, 2, 3};
    // Without a selection of its own the list stays.
    owner->selection.clear();
    EXPECT_EQ(t.ContributeSelection(list), 0);
    ASSERT_EQ(list.Count(), 1u);
    // The range runs through the whole table: all rows.
    owner->selection = {SelectionEl{1, 0, 1, uint32_t(INT_MAX)}};
    EXPECT_EQ(t.ContributeSelection(list), 1);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(uint32_t(list[0].endObject), 0u);
    EXPECT_EQ(uint32_t(list[0].endOffset), uint32_t(INT_MAX));
    EXPECT_EQ(uint32_t(list[1].startObject), 2u);
    EXPECT_EQ(uint32_t(list[1].startOffset), 0u);
    EXPECT_EQ(uint32_t(list[2].startObject), 1u);
    EXPECT_EQ(uint32_t(list[2].startOffset), 0u);
    EXPECT_EQ(uint32_t(list[2].endOffset), 2u);

    // A caret at the table selects nothing unless the table has a range.
    const SelectionEl caret{1, uint32_t(Inside(t, 2)), 1, uint32_t(Inside(t, 2))};
    Select(t, Inside(t, 2, 1), Inside(t, 2, 3));
    EXPECT_EQ(t.IsCollapsed(&caret), 0);
    owner->selection.clear();
    t.UpdateCellSelection();
    EXPECT_EQ(t.IsCollapsed(&caret), 1);
}

TEST_F(TableSelectionTest, ObjectPathsLeadThroughTablesToTheirCells) {
    ScrObjTable& t = Load(Grid(2, 2));
    ScreenObj* cell = t.ObjectAt(3);
    ObjectPath path;
    ASSERT_EQ(owner->IndexOfObject(cell, path), 1);
    ASSERT_EQ(path.Depth(), 2u);
    EXPECT_EQ(path.At(0), 1);
    EXPECT_EQ(path.At(1), 3);
    EXPECT_EQ(owner->FindByPath(path), static_cast<ScrObjOwner*>(&t));
    EXPECT_EQ(owner->ObjectAtPath(path), cell);
    // Depth 1 names an object of the owner itself.
    ObjectPath one;
    one.Push(2);
    EXPECT_EQ(owner->FindByPath(one), owner.get());
    EXPECT_EQ(owner->ObjectAtPath(one), owner->ObjectAt(2));
    EXPECT_EQ(owner->ObjectAtPath(ObjectPath{}), nullptr);
    // Through an object that holds nothing there: nothing.
    ObjectPath through;
    through.Push(0);
    through.Push(0);
    EXPECT_EQ(owner->ObjectAtPath(through), nullptr);
    through.Push(0);
    EXPECT_EQ(CodeOf([&] { through.Push(0); }), kErrBounds);

    // The current objects down into the table.
    ObjectPath now;
    EXPECT_FALSE(owner->CurrentPath(now));
    owner->current = 1;
    t.SetCurrent(2);
    ASSERT_TRUE(owner->CurrentPath(now));
    ASSERT_EQ(now.Depth(), 2u);
    EXPECT_EQ(now.At(1), 2);
}

}  // namespace
}  // namespace table_test
