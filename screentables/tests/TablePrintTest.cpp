// Printing tables at 300 dpi onto a memory bitmap, driven by a small page
// loop standing in for the document's pagination: tables that fit, pages
// ending inside a row, rows moved to the next page, placement, too wide
// cells and pages printed again from a recorded start. The pages are kept
// as PNG files beside the test programs for a person to look at.
#include <filesystem>

#include "TableFixture.h"
#include "viewer/PrintContext.h"

namespace table_test {
namespace {

class TablePrintTest : public TableTest {
protected:
    // The printable area of a page 1200 x 900: left 100, right 1100, top
    // 100, bottom 800.
    PrintContext Job() {
        PrintContext job;
        job.dc = page.dc.dc;
        job.measure = page.dc.dc;
        job.left = 100;
        job.right = 1100;
        job.top = job.y = 100;
        job.bottom = 800;
        job.logPixelsX = job.logPixelsY = 300;
        return job;
    }
    // One page from *position: the table's answer.
    int PrintPage(ScrObjTable& t, int* position, int* tooWide = nullptr, int bottom = 800) {
        page.Clear();
        job = Job();
        job.bottom = bottom;
        int wide = 0;
        const int answer = t.PrintPart(&job, position, -1, 0, tooWide ? tooWide : &wide, 1);
        return answer;
    }
    void Keep(const std::string& name) {
        const std::filesystem::path dir =
            std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(page.Save((dir / name).string()));
    }
    int Ink(int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++) n += page.At(x, y) != kWhite;
        return n;
    }
    // The first and last columns with ink in a band of rows.
    std::pair<int, int> InkColumns(int top, int bottom) {
        int first = -1, last = -1;
        for (int x = 0; x < page.width; x++)
            if (Ink(x, top, x + 1, bottom)) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    std::vector<COLORREF> Pixels() {
        std::vector<COLORREF> all;
        for (int y = 0; y < page.height; y += 2)
            for (int x = 0; x < page.width; x += 2) all.push_back(page.At(x, y));
        return all;
    }

    Canvas page{1200, 900};
    PrintContext job;
};

TEST_F(TablePrintTest, ATableThatFitsAnswersZeroAndRecordsNothing) {
    ScrObjTable& t = Load(Grid(3, 2, 60));
    int position = 0, wide = 0;
    EXPECT_EQ(PrintPage(t, &position, &wide), 0);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(wide, 0);
    EXPECT_TRUE(t.PrintPoints().points.empty());
    // Three rows printed: the job's y went down, the grid and the texts
    // drawn inside the table's scaled width (120 screen pixels).
    EXPECT_GT(job.y, 100 + 3 * 40);
    const auto [first, last] = InkColumns(100, job.y);
    EXPECT_EQ(first, 100);
    EXPECT_NEAR(last, 100 + 120 * 300 / 96, 4);
    Keep("table_print_fits.png");
    t.EndPrint();
}

TEST_F(TablePrintTest, APageEndingInsideARowContinuesEachCellWhereItStopped) {
    // The first cell holds many paragraphs, the second one: the page ends
    // in the first cell, the second has finished.
    CellSpec tall{150, kAllBorders, {}};
    for (int i = 0; i < 20; i++) tall.texts.push_back("строка " + std::to_string(i));
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {tall, CellSpec{150, kAllBorders, {"одна"}}}},
                                    RowSpec{0, 2, {CellSpec{150, kAllBorders, {"x"}}, CellSpec{150, kAllBorders, {"y"}}}}});
    int position = 0;
    ASSERT_EQ(PrintPage(t, &position), 1);
    Keep("table_print_page1.png");
    ASSERT_EQ(t.PrintPoints().points.size(), 1u);
    const ScrObjTable::PrintFrom point = t.PrintPoints().points[0];
    EXPECT_EQ(point.row, 0);
    ASSERT_EQ(point.objects.size(), 2u);
    EXPECT_GT(point.objects[0], 0);
    EXPECT_LT(point.objects[0], 20);
    EXPECT_EQ(point.objects[1], -1);
    EXPECT_EQ(position, point.key);
    EXPECT_EQ(point.key, t.PositionOf(point.objects[0]) + point.offsets[0]);
    EXPECT_LE(job.y, 800 + 10);

    const int cellLeft = 100, cellMiddle = 100 + 150 * 300 / 96, cellRight = 100 + 300 * 300 / 96;
    ASSERT_EQ(PrintPage(t, &position), 0);
    EXPECT_EQ(position, -1);
    Keep("table_print_page2.png");
    // The finished cell prints nothing; the first cell its remaining lines
    // from the top of the page.
    const int rowEnd = 100 + 40;
    EXPECT_GT(Ink(cellLeft + 6, 104, cellMiddle - 6, rowEnd), 20);
    EXPECT_EQ(Ink(cellMiddle + 6, 104, cellRight - 6, rowEnd), 0);
    // The continued row is closed at the top over both cells.
    EXPECT_EQ(page.At(cellLeft + 20, 100), WindowText());
    EXPECT_EQ(page.At(cellMiddle + 20, 100), WindowText());

    // Printing the second page again from its recorded start gives the
    // same page.
    position = point.key;
    PrintPage(t, &position);
    const std::vector<COLORREF> again = Pixels();
    position = point.key;
    PrintPage(t, &position);
    EXPECT_EQ(Pixels(), again);
    // The pagination ends a run by releasing every object's caches.
    t.ReleaseCaches();
    EXPECT_TRUE(t.PrintPoints().points.empty());
    EXPECT_EQ(t.PrintPoints().mode, 0);
}

TEST_F(TablePrintTest, ARowThatDoesNotFitStartsOnTheNextPage) {
    // Rows of four paragraphs in the first cell; the page ends a little
    // below the third row, too little for a line of the fourth.
    TableSpec spec;
    for (int r = 0; r < 5; r++)
        spec.push_back(RowSpec{0, 2, {CellSpec{100, kAllBorders, {"a", "b", "c", "d"}}, CellSpec{100, kAllBorders, {"e"}}}});
    ScrObjTable& t = Load(spec);
    int position = 0;
    ASSERT_EQ(PrintPage(t, &position, nullptr, 5000), 0);
    t.EndPrint();
    const int rowHeight = (job.y - 100) / 5;
    position = 0;
    ASSERT_EQ(PrintPage(t, &position, nullptr, 100 + 3 * rowHeight + 12), 1);
    ASSERT_EQ(t.PrintPoints().points.size(), 1u);
    const ScrObjTable::PrintFrom point = t.PrintPoints().points[0];
    EXPECT_EQ(point.row, 3);
    const int first = int(t.CellObjectIndex(0, 3));
    EXPECT_EQ(point.objects, (std::vector<int>{first, first + 4}));
    EXPECT_TRUE(point.AllOffsetsZero());
    EXPECT_EQ(position, t.PositionOf(first));
    // Nothing of the fourth row is drawn on the first page.
    // (the third row's bottom edge takes the pixels just below it)
    EXPECT_EQ(Ink(100, 100 + 3 * rowHeight + 6, 1100, 900), 0);
    ASSERT_EQ(PrintPage(t, &position), 0);
    EXPECT_EQ(position, -1);
    EXPECT_NEAR(job.y, 100 + 2 * rowHeight, 4);
    t.EndPrint();
}

TEST_F(TablePrintTest, ALineThatFitsThePageButNotBelowTheInsetStillPrints) {
    ScrObjTable& t = Load(Grid(1, 1, 120));
    int position = 0;
    ASSERT_EQ(PrintPage(t, &position, nullptr, 5000), 0);
    t.EndPrint();
    const int inset = ScaleToPrinterY(&job, 1), line = job.y - 100 - 2 * inset;
    ASSERT_GT(line, 10);
    // A page one pixel taller than the line: the row starts at its top, so
    // the next page would be no different; the line prints now.
    position = 0;
    EXPECT_EQ(PrintPage(t, &position, nullptr, 100 + line + 1), 0);
    EXPECT_EQ(position, -1);
    EXPECT_GT(Ink(100 + 2 * inset, 100 + 2 * inset, 1100, 100 + line), 0);
    t.EndPrint();
}

TEST_F(TablePrintTest, PlacementWithinThePrintableWidthAndTooWideCells) {
    struct Case {
        uint16_t placement;
        int left;  // of the table's 240 screen pixels (750 printer) on 1000
    } cases[] = {{1, 100}, {2, 100 + 1000 - 750}, {3, 100 + (1000 - 750) / 2}};
    for (const Case& c : cases) {
        ScrObjTable& t = Load(Grid(1, 2, 120), c.placement);
        int position = 0, wide = 0;
        EXPECT_EQ(PrintPage(t, &position, &wide), 0);
        EXPECT_EQ(wide, 0);
        EXPECT_EQ(InkColumns(100, job.y).first, c.left) << c.placement;
        if (c.placement == 3) Keep("table_print_centred.png");
        t.EndPrint();
    }
    // A cell past the printable right edge.
    ScrObjTable& t = Load(Grid(1, 3, 120));
    int position = 0, wide = 0;
    PrintPage(t, &position, &wide);
    EXPECT_EQ(wide, 1);
    t.EndPrint();
}

TEST(PrintAreaStackTest, PopWithoutPushRaises604) {
    PrintContext job;
    job.left = 1, job.right = 2, job.y = 3;
    PushPrintDCParams(&job);
    job.left = job.right = job.y = 9;
    PopPrintDCParams(&job);
    EXPECT_EQ(job.left + job.right + job.y, 6);
    EXPECT_EQ(CodeOf([&] { PopPrintDCParams(&job); }), 604);
}

}  // namespace
}  // namespace table_test
