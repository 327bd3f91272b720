// Painting screen tables into a memory bitmap with the fixed-metric test
// font: borders, hidden and dotted grids, selected cells, the last row's
// bottom edge, the merging of horizontal edges, and how much of a long
// table one screen paints.
#include "TableCounters.h"
#include "TableFixture.h"

namespace table_test {
namespace {

HBRUSH White() { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

class TablePaintTest : public TableTest {
protected:
    // One row of two cells 60 wide (row height 18): edges at x 0, 60 and
    // 120, the top at y 0 and the bottom at y 17.
    ScrObjTable& TwoCells(uint8_t borders) {
        ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{60, borders, {"0.0"}}, CellSpec{60, borders, {"0.1"}}}}});
        EXPECT_EQ(t.TotalHeight(), 18);
        return t;
    }
    void Paint(ScrObjTable& t) {
        canvas.Clear();
        t.Paint(canvas.dc.dc, 0, 0, RECT{0, 0, canvas.width, canvas.height}, White());
    }
    int BlackInColumn(int x, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; y++) n += canvas.At(x, y) == WindowText();
        return n;
    }
    Canvas canvas{200, 40};
};

TEST_F(TablePaintTest, BorderedCells) {
    ScrObjTable& t = TwoCells(kAllBorders);
    Paint(t);
    for (int x : {0, 60, 120}) EXPECT_EQ(BlackInColumn(x, 0, 18), 18) << x;
    EXPECT_EQ(canvas.At(45, 0), WindowText());
    EXPECT_EQ(canvas.At(45, 17), WindowText());  // one pixel above the row's bottom
    EXPECT_EQ(canvas.At(45, 18), kWhite);
    EXPECT_EQ(canvas.At(45, 9), kWhite);
    EXPECT_EQ(canvas.At(130, 9), kWhite);
    // The cells' texts are drawn inside them.
    int ink = 0;
    for (int y = 1; y < 17; y++)
        for (int x = 1; x < 30; x++) ink += canvas.At(x, y) == WindowText();
    EXPECT_GT(ink, 10);
}

TEST_F(TablePaintTest, WithoutBordersNothingInReadModeDottedWhileEditingTheActiveTable) {
    ScrObjTable& t = TwoCells(0);
    Paint(t);
    for (int x : {0, 60, 120}) EXPECT_EQ(BlackInColumn(x, 0, 18), 0) << x;
    EXPECT_EQ(canvas.At(45, 0), kWhite);
    // Edit mode alone shows nothing; the active table shows dotted lines.
    owner->edit = 1;
    Paint(t);
    EXPECT_EQ(BlackInColumn(60, 0, 18), 0);
    t.Activate();
    Paint(t);
    for (int x : {0, 60, 120}) {
        EXPECT_GT(BlackInColumn(x, 0, 18), 3) << x;
        EXPECT_LT(BlackInColumn(x, 0, 18), 15) << x;
    }
    int top = 0;
    for (int x = 61; x < 119; x++) top += canvas.At(x, 0) == WindowText();
    EXPECT_GT(top, 10);
    EXPECT_LT(top, 50);
}

TEST_F(TablePaintTest, SelectedCellsShowInTheHighlightWithWindowColouredEdges) {
    ScrObjTable& t = TwoCells(kAllBorders);
    ShowBlock(t, *owner, 0, 0, 0, 0);
    Paint(t);
    EXPECT_EQ(canvas.At(0, 9), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(canvas.At(60, 9), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(canvas.At(30, 0), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(canvas.At(45, 9), Highlight());
    EXPECT_EQ(canvas.At(45, 16), Highlight());
    // The cell beside it keeps its border and background.
    EXPECT_EQ(canvas.At(90, 0), WindowText());
    EXPECT_EQ(canvas.At(120, 9), WindowText());
    EXPECT_EQ(canvas.At(105, 9), kWhite);
}

TEST_F(TablePaintTest, HorizontalEdgesMergePerY) {
    using Seg = ScrObjTable::LinePtr;
    struct Case {
        const char* what;
        std::vector<Seg> before;
        Seg inserted;
        bool override;
        std::vector<Seg> after;
    } cases[] = {
        {"same x without override is kept once", {{0, 60, 3}}, {0, 60, 0}, false, {{0, 60, 3}}},
        {"in x order without override", {{60, 60, 3}}, {0, 60, 0}, false, {{0, 60, 0}, {60, 60, 3}}},
        {"a border over one equal segment changes its style", {{0, 60, 0}, {60, 60, 0}}, {60, 60, 3}, true,
         {{0, 60, 0}, {60, 60, 3}}},
        {"a border inside a segment cuts it", {{0, 120, 0}}, {30, 30, 3}, true, {{0, 30, 0}, {30, 30, 3}, {60, 60, 0}}},
        {"a border over two segments keeps their outer parts", {{0, 60, 0}, {60, 60, 0}}, {30, 60, 1}, true,
         {{0, 30, 0}, {30, 60, 1}, {90, 30, 0}}},
        {"a border past the last segment is added", {{0, 30, 0}}, {40, 10, 3}, true, {{0, 30, 0}, {40, 10, 3}}},
        {"a hidden edge fills only outside", {{30, 30, 3}}, {0, 100, 0}, true, {{0, 30, 0}, {30, 30, 3}, {60, 40, 0}}},
        {"a dotted edge under a border adds nothing", {{0, 100, 3}}, {20, 30, 2}, true, {{0, 100, 3}}},
    };
    for (const Case& c : cases) {
        ScrObjTable::LineDraw draw(canvas.dc.dc, RECT{0, 0, 200, 40}, 5);
        for (const Seg& s : c.before) draw.Insert(s, false);
        draw.Insert(c.inserted, c.override);
        const std::vector<Seg>& got = draw.Segments();
        ASSERT_EQ(got.size(), c.after.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, c.after[i].x) << c.what << " " << i;
            EXPECT_EQ(got[i].length, c.after[i].length) << c.what << " " << i;
            EXPECT_EQ(got[i].style, c.after[i].style) << c.what << " " << i;
        }
    }
}

TEST_F(TablePaintTest, ASharedEdgeBetweenRowsIsDrawnOnce) {
    // The upper cell has no bottom border, the lower one a top border: the
    // lower row's top edge shows; a selected upper cell shows its own edge.
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{60, kBorderTop, {"a"}}}},
                                    RowSpec{0, 2, {CellSpec{60, kBorderTop | kBorderBottom, {"b"}}}}});
    Paint(t);
    EXPECT_EQ(canvas.At(30, 18), WindowText());
    ShowBlock(t, *owner, 0, 0, 0, 0);
    Paint(t);
    EXPECT_EQ(canvas.At(30, 18), GetSysColor(COLOR_WINDOW));
}

TEST_F(TablePaintTest, AScreenInTheMiddleOfALongTablePaintsOnlyItsRows) {
    ScrObjTable& t = Load(Grid(300, 3, 50));
    Canvas screen(200, 100);
    const int line = t.LineOfRow(150, false);
    t.Paint(screen.dc.dc, line, 0, RECT{0, 0, 200, 100}, White());
    // 100 pixels hold at most seven rows of 18 of three cells each.
    EXPECT_GT(TableCounters::PaintedObjects(t), 0);
    EXPECT_LE(TableCounters::PaintedObjects(t), 21);
    EXPECT_EQ(TableCounters::RowsLaidOut(t), 300);
    // A narrower clip skips the cells beside it.
    t.Paint(screen.dc.dc, line, 0, RECT{0, 0, 40, 100}, White());
    EXPECT_LE(TableCounters::PaintedObjects(t), 7);
    EXPECT_EQ(TableCounters::RowsLaidOut(t), 300);
}

}  // namespace
}  // namespace table_test
