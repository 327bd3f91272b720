// The grid: hit tests, scroll limits, width sharing, line dragging, moves
// by keys and mouse, row moves by Shift+arrows.
#include <algorithm>
#include <string>
#include <vector>

#include "GridFixture.h"
#include "gui/Controls.h"
#include "gui/Draw.h"
#include "platform/input.h"
#include "platform/scrollbars.h"

namespace gui_test {
namespace {

class GridTest : public GridTestBase {};

// Column 0 (fixed) 40 wide with a 1-pixel line, column 1 50 wide with a
// 3-pixel line, column 2 30 wide; rows 20 high with 1- and 2-pixel lines.
TEST_F(GridTest, HitTestsGiveTheIndexAndWhetherThePointIsOnALine) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 40), c1(&g, 1, 50), c2(&g, 2, 30), c3(&g, 3, 30);
    c1.vertLine = 3;
    TestRow r1(&g, 1, 20);
    r1.horzLine = 2;
    g.rowCount = 10;
    g.columnCount = 4;
    g.fixedColumns = 1;
    g.fixedRows = 1;
    g.Make(0, 0, 200, 100);
    g.leftColumn = 1;
    struct Case {
        int x, column, onLine;
    } columns[] = {
        {-5, -1, 0}, {0, 0, 0},  {38, 0, 0},  {39, 0, 1}, {40, 0, 1},  {41, 1, 0},  {89, 1, 0},
        {90, 1, 1},  {93, 1, 1}, {94, 2, 0},  {122, 2, 0}, {123, 2, 1}, {124, 2, 1}, {125, 3, 0},
        {155, 3, 1}, {156, -2, 0}, {250, -2, 0},
    };
    for (const Case& c : columns) {
        int column = 99;
        EXPECT_EQ(g.ColumnAt(c.x, &column), c.onLine) << "x " << c.x;
        EXPECT_EQ(column, c.column) << "x " << c.x;
    }
    // Row 0 (fixed) then rows 1.. from the top row; row 1 has a 2-pixel line.
    g.topRow = 1;
    struct RowCase {
        int y, row, onLine;
    } rowCases[] = {{-1, -1, 0}, {0, 0, 0}, {19, 0, 1}, {20, 0, 1}, {21, 1, 0}, {40, 1, 1},
                    {42, 1, 1}, {43, 2, 0}, {99, 4, 0}, {100, -2, 0}};
    for (const RowCase& c : rowCases) {
        int row = 99;
        EXPECT_EQ(g.RowAt(c.y, &row), c.onLine) << "y " << c.y;
        EXPECT_EQ(row, c.row) << "y " << c.y;
    }
    // Scrolled by one column, the point after the fixed column is column 2.
    g.leftColumn = 2;
    int column = 0;
    EXPECT_EQ(g.ColumnAt(41, &column), 0);
    EXPECT_EQ(column, 2);
    g.DestroyWindow();
}

TEST_F(GridTest, AGridWithoutRowsOrColumnsIgnoresMovesAndPaintsOnlyItsBackground) {
    for (int empty = 0; empty < 2; ++empty) {
        TestGrid g(&parent);
        SizedCol c0(&g, 0, 40), c1(&g, 1, 40);
        g.rowCount = empty == 0 ? 0 : 3;
        g.Make(0, 0, 120, 80);
        if (empty == 1) g.columnCount = 0;
        g.Refresh();
        EXPECT_EQ(g.SetCurrentCell(1, 1, 0), 1);
        EXPECT_EQ(g.currentRow, 0);
        EXPECT_EQ(g.currentColumn, 0);
        g.SetFocus();
        UpdateWindow(g.handle);
        const uint32_t background = Sys(COLOR_WINDOW);
        int other = 0;
        RECT client;
        GetClientRect(g.handle, &client);
        for (int y = 0; y < client.bottom; y += 3)
            for (int x = 0; x < client.right; x += 3) other += Pixel(g.handle, x, y) != background;
        EXPECT_EQ(other, 0) << "empty " << empty;
        g.DestroyWindow();
    }
}

TEST_F(GridTest, ScrollLimitsFollowTheRowsThatFit) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 40);
    g.rowCount = 4;  // 4 x 21 fits in 100
    g.fixedRows = 1;
    g.Make(0, 0, 100, 100);
    EXPECT_EQ(g.lastTopRow, 1);
    EXPECT_FALSE(g.scrollFlags & ChildWindow::kVertShown);

    // The last row alone is taller than the window.
    c0.heights[9] = 150;
    g.rowCount = 10;
    g.Refresh();
    EXPECT_EQ(g.lastTopRow, 9);
    EXPECT_TRUE(g.scrollFlags & ChildWindow::kVertShown);
    g.DestroyWindow();
}

TEST_F(GridTest, TheThumbMapsOntoRowsAndRefreshClampsAfterRowsGo) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 40);
    g.rowCount = 101;  // one fixed row and 100 of 21 pixels
    g.fixedRows = 1;
    g.Make(0, 0, 100, 126);  // the fixed row and 5 rows
    ASSERT_EQ(g.lastTopRow, 96);
    // A page down makes the last whole row the top; a page up brings the old
    // top to the bottom.
    struct Step {
        int code, top;
    } steps[] = {{SB_PAGEDOWN, 5}, {SB_PAGEDOWN, 9}, {SB_PAGEUP, 5}, {SB_LINEUP, 4}, {SB_BOTTOM, 96}, {SB_TOP, 1}};
    for (const Step& step : steps) {
        SendMessageA(g.handle, WM_VSCROLL, step.code, 0);
        EXPECT_EQ(g.topRow, step.top) << step.code;
    }
    const int page = g.vertPage;
    EXPECT_EQ(page, (101 - 96) * 1000 / 100);
    for (int pos : {0, 1, 300, 500, 1000 - page}) {
        SendMessageA(g.handle, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        EXPECT_EQ(g.topRow, 1 + 95 * pos / (1000 - page)) << pos;
    }
    EXPECT_EQ(g.topRow, 96);
    EXPECT_EQ(g.vertPos, 1000);
    SendMessageA(g.handle, WM_VSCROLL, SB_THUMBTRACK, 0);  // ignored
    EXPECT_EQ(g.topRow, 96);
    g.SetCurrentCell(0, 100, 1);
    g.rowCount = 20;
    g.Refresh();
    EXPECT_EQ(g.lastTopRow, 15);
    EXPECT_EQ(g.topRow, 15);
    EXPECT_EQ(g.currentRow, 19);
    g.DestroyWindow();
}

// Two auto-sized columns: A [50, 80], B [40, 60] with stretch, a 1-pixel
// line between; the sums are 91 and 141.
TEST_F(GridTest, AutoSizeSharesTheWidthInThreeRegimes) {
    struct Case {
        int client, a, b;
        int aMin, aMax, bMin, bMax;
    } cases[] = {
        {80, 50, 40, 50, 80, 40, 60},        // below the minimums
        {300, 80, 60 + (300 - 141), 50, 80, 40, 60},  // above the maximums, B takes the rest
        {120, 50 + 17, 40 + 12, 50, 80, 40, 60},      // 29 shared as 30:20, rounded
        {91, 50, 40, 50, 50, 40, 40},        // no room between the limits
    };
    for (const Case& c : cases) {
        TestGrid g(&parent);
        SizedCol a(&g, 0, 0), b(&g, 1, 0);
        a.flags = GridObj::kAutoSize;
        b.flags = GridObj::kAutoSize | GridObj::kStretch;
        a.lo = c.aMin;
        a.hi = c.aMax;
        b.lo = c.bMin;
        b.hi = c.bMax;
        g.rowCount = 1;
        g.Make(0, 0, c.client, 60);
        g.AutoSizeColumns();
        EXPECT_EQ(a.size, c.a) << c.client;
        EXPECT_EQ(b.size, c.b) << c.client;
        g.DestroyWindow();
    }
}

// Header row 0 fixed; column 0 has min = max, column 1 [20, 100].
TEST_F(GridTest, ALineDragsOnlyWithinItsLimits) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 40), c1(&g, 1, 50), c2(&g, 2, 50);
    c0.lo = c0.hi = 40;
    c1.lo = 20;
    c1.hi = 100;
    g.rowCount = 5;
    g.fixedRows = 1;
    g.Make(0, 0, 300, 120);
    // Column 0's line: no resize cursor, and a press there resizes nothing.
    headless::MouseMove(At(g, 40, 5).x, At(g, 40, 5).y);
    EXPECT_NE(GetCursor(), ProgramCursor(2));
    headless::MouseDown(headless::Button::Left, At(g, 40, 5).x, At(g, 40, 5).y);
    Pump();
    EXPECT_EQ(g.resizeMode, 0);
    headless::MouseUp(headless::Button::Left, At(g, 40, 5).x, At(g, 40, 5).y);
    Pump();
    // Column 1's line (x 41 + 50 = 91): the cursor, then dragged far right
    // and far left it stops at the limits.
    for (int to : {400, 0}) {
        const int line = 41 + c1.size;
        headless::MouseMove(At(g, line, 5).x, At(g, line, 5).y);
        Pump();
        EXPECT_EQ(GetCursor(), ProgramCursor(2));
        headless::MouseDown(headless::Button::Left, At(g, line, 5).x, At(g, line, 5).y);
        Pump();
        EXPECT_EQ(g.resizeMode, 2);
        headless::MouseMove(At(g, to, 5).x, At(g, to, 5).y);
        Pump();
        headless::MouseUp(headless::Button::Left, At(g, to, 5).x, At(g, to, 5).y);
        Pump();
        EXPECT_EQ(g.resizeMode, 0);
        EXPECT_EQ(c1.size, to ? 100 : 20);
    }
    RECT clip;
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, 300);  // released
    EXPECT_EQ(GetCapture(), nullptr);
    g.DestroyWindow();
}

TEST_F(GridTest, AClickOnAHeaderCellMovesOnlyTheOtherCoordinate) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 30), c1(&g, 1, 30), c2(&g, 2, 30), c3(&g, 3, 30);
    g.rowCount = 6;
    g.fixedRows = 1;
    g.fixedColumns = 1;
    g.Make(0, 0, 200, 150);
    g.SetCurrentCell(1, 2, 1);
    // Header row over column 3: the column changes, the row stays.
    headless::Click(headless::Button::Left, At(g, 3 * 31 + 5, 5).x, At(g, 3 * 31 + 5, 5).y);
    Pump();
    EXPECT_EQ(g.currentColumn, 3);
    EXPECT_EQ(g.currentRow, 2);
    // Fixed column at row 4: the row changes, the column stays.
    headless::Click(headless::Button::Left, At(g, 5, 4 * 21 + 5).x, At(g, 5, 4 * 21 + 5).y);
    Pump();
    EXPECT_EQ(g.currentColumn, 3);
    EXPECT_EQ(g.currentRow, 4);
    // With flag 0x01 the header cell itself becomes current.
    g.gridFlags |= Grid::kFixedCurrent;
    headless::Click(headless::Button::Left, At(g, 5, 5).x, At(g, 5, 5).y);
    Pump();
    EXPECT_EQ(g.currentColumn, 0);
    EXPECT_EQ(g.currentRow, 0);
    g.DestroyWindow();
}

TEST_F(GridTest, HomeSkipsRefusedColumnsToTheFirstAccepted) {
    TestGrid g(&parent);
    std::vector<std::unique_ptr<SizedCol>> cols;
    for (int i = 0; i < 20; ++i) cols.push_back(std::make_unique<SizedCol>(&g, i, 30));
    g.rowCount = 3;
    g.Make(0, 0, 200, 100);  // six 31-pixel columns fit
    g.SetCurrentCell(12, 1, 1);
    ASSERT_EQ(g.leftColumn, 7);
    g.refuse = [](int column, int) { return column < 9; };
    g.asked.clear();
    g.SetFocus();
    headless::PressKey(VK_HOME);
    Pump();
    EXPECT_EQ(g.currentColumn, 9);
    EXPECT_EQ(g.leftColumn, 9);
    ASSERT_GE(g.asked.size(), 3u);
    EXPECT_EQ(std::vector<int>(g.asked.begin(), g.asked.begin() + 3), (std::vector<int>{7, 8, 9}));
    g.DestroyWindow();
}

TEST_F(GridTest, HoldingTheButtonBelowTheGridAdvancesOneRowPerMoveUntilRelease) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 60);
    g.rowCount = 40;
    g.Make(0, 0, 100, 105);  // five rows
    g.SetFocus();
    const POINT inside = At(g, 10, 10), below = At(g, 10, 160);
    headless::MouseDown(headless::Button::Left, inside.x, inside.y);
    Pump();
    g.rowsSeen.clear();
    // Let go once row 9 is reached.
    g.onChanged = [&] {
        if (g.currentRow == 9) headless::MouseUp(headless::Button::Left, below.x, below.y);
    };
    headless::MouseMove(below.x, below.y);
    Pump();
    Pump();
    EXPECT_EQ(g.rowsSeen, (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(g.currentRow, 9);
    EXPECT_EQ(g.topRow, 5);
    g.onChanged = nullptr;
    g.DestroyWindow();
}

TEST_F(GridTest, ShiftArrowsMoveRowsAndPastTheLastRowTheDestinationIsMinusTwo) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 60);
    c0.flags = GridObj::kMovable;
    g.rowCount = 4;
    g.Make(0, 0, 100, 120);
    g.SetCurrentCell(0, 3, 1);
    g.SetFocus();
    PressWithShift(VK_DOWN);
    Pump();
    EXPECT_EQ(c0.ops, (std::vector<std::vector<int>>{{1, 3, 0}, {2, 3, -2}, {3, 3, 0}}));
    EXPECT_EQ(c0.keyMove, 0);
    // Refused at the start: the key is left to the grid, which moves up.
    c0.ops.clear();
    c0.dragAnswer = 0;
    PressWithShift(VK_UP);
    Pump();
    EXPECT_EQ(c0.ops, (std::vector<std::vector<int>>{{1, 3, 0}}));
    EXPECT_EQ(g.currentRow, 2);
    g.DestroyWindow();
}

TEST_F(GridTest, ARowDraggedOntoAnotherIsMovedThere) {
    TestGrid g(&parent);
    SizedCol c0(&g, 0, 60);
    c0.flags = GridObj::kMovable;
    g.rowCount = 4;
    g.Make(0, 0, 100, 120);
    const POINT from = At(g, 10, 21 + 5), to = At(g, 10, 3 * 21 + 5);
    headless::MouseDown(headless::Button::Left, from.x, from.y);
    Pump();
    headless::MouseMove(to.x, to.y + 1);
    Pump();
    headless::MouseMove(to.x, to.y);
    Pump();
    EXPECT_EQ(g.currentRow, 1);  // the dragged row became current
    headless::MouseUp(headless::Button::Left, to.x, to.y);
    Pump();
    ASSERT_GE(c0.ops.size(), 3u);
    EXPECT_EQ(c0.ops.front(), (std::vector<int>{0, 1, 0}));
    EXPECT_NE(std::find(c0.ops.begin(), c0.ops.end(), std::vector<int>{1, 1, 0}), c0.ops.end());
    EXPECT_NE(std::find(c0.ops.begin(), c0.ops.end(), std::vector<int>{4, 1, 3}), c0.ops.end());
    EXPECT_EQ(c0.ops[c0.ops.size() - 2], (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(c0.ops.back(), (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(g.dragSource, nullptr);
    g.DestroyWindow();
}

}  // namespace
}  // namespace gui_test
