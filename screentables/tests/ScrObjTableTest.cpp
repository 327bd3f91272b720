// The screen table's model: loading through the screen list and saving
// back, the refusal of counts that do not add up, the row index against a
// plain walk, placements and shared borders.
#include <cstdlib>
#include <fstream>
#include <random>

#include "TableFixture.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "testsupport/RaisedBy.h"

namespace table_test {
namespace {

// "Статья" (article) and "Пункт первый" (first item), Windows-1251.
const std::string kArticle = "\xD1\xF2\xE0\xF2\xFC\xFF ";
const std::string kItem = "\xCF\xF3\xED\xEA\xF2 \xEF\xE5\xF0\xE2\xFB\xE9 ";

TEST_F(TableTest, LoadsThroughTheScreenListAndSavesBackTheStoredBytes) {
    std::string stored;
    field = volume.Store([&](SDocTextField& f) {
        AddParagraph(f, "before ");
        TableSpec spec{
            RowSpec{0, 2, {CellSpec{100, kAllBorders, {kArticle}}, CellSpec{120, 0, {kItem, kArticle}}}},
            RowSpec{16, 4, {CellSpec{90, kBorderLeft | kBorderTop, {kItem}}, CellSpec{150, kAllBorders, {kArticle}}}},
        };
        ScrObjTable* t = AddTable(f, spec);
        // A nested table in the last cell.
        t->Cell(1, 1)->objects++;
        // The cell's object count is raised just before the nested table is added, so the counts
        // in the rows still sum to the objects stored: 1 + 2 in the first row and 1 + 2 in the
        // second. Changing one without the other leaves rows and objects out of step.
        AddTable(*static_cast<DocObjTable*>(t), Grid(2, 2, 40));
        // Taken while the document is still being built and before any layout, so the row heights
        // in these bytes are still zero. The last check of the test depends on that.
        stored = SavedBytes(*t);
        AddParagraph(f, "after ");
    });
    auto tables = TableVolume::Tables(*field);
    ASSERT_EQ(tables.size(), 1u);
    ScrObjTable& t = *tables[0];
    ASSERT_EQ(t.Count(), 6u);
    // The first row holds objects 0 to 2 and the second 3 to 5, so the nested table, added last,
    // is object 5.
    auto* nested = dynamic_cast<ScrObjTable*>(t.DocObjOwner::ObjectAt(5));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(SavedBytes(t), stored);

    owner = std::make_unique<TestOwner>(field);
    t.SetOwner(owner.get());
    t.EnsureLayout(false);
    for (uint32_t i = 0; i < t.Count(); i++) EXPECT_EQ(t.ObjectAt(int(i))->owner, static_cast<ScrObjOwner*>(&t));
    EXPECT_EQ(t.Row(1).leftIndent, 16);
    EXPECT_EQ(int(t.Cell(1, 0)->borders), kBorderLeft | kBorderTop);
    // Saved again, only the row heights the layout computed differ.
    std::string again = SavedBytes(t);
    // The sizes must match before the bytes are compared, because the loop below uses one index
    // for both strings.
    ASSERT_EQ(again.size(), stored.size());
    int differing = 0;
    for (size_t i = 0; i < again.size(); i++) differing += again[i] != stored[i];
    EXPECT_GT(differing, 0);
    // Layout wrote heights into the outer and the nested rows alike. With both sets back at zero
    // the bytes must equal the stored ones, which shows that layout changed no other saved value.
    for (TableRow* row : t.Rows()) row->height = 0;
    for (TableRow* row : nested->Rows()) row->height = 0;
    EXPECT_EQ(SavedBytes(t), stored);
}

TEST_F(TableTest, CountsThatDoNotAddUpAreRefused) {
    // Two cells claiming three objects, and one object stored.
    VirtualText objects;
    WriteU32(objects, 4);
    WriteU16(objects, 0);
    WriteU16(objects, 0);
    TableRows rows;
    auto row = std::make_unique<TableRow>();
    row->cells.Grow(2);
    // The second value is the number of objects in the cell: 2 here and 1 in the next cell,
    // against the single object announced after the rows.
    row->cells[0] = TableCell{50, 2, 0};
    row->cells[1] = TableCell{50, 1, 0};
    rows.InsertRow(row.release(), -1);
    rows.Write(objects);
    WriteU16(objects, 1);
    WriteU16(objects, kDocObjTable);
    VirtualText empty;
    DocObjTable inner(nullptr);
    inner.Save(objects, empty);
    // The writes left the stream at its end; loading has to start from the first byte.
    objects.Seek(0);
    RegisterScrObjTable();
    std::unique_ptr<DocObject> t(CreateScrObjTable(nullptr));
    StringsUser* previous = nullptr;
    EXPECT_EQ(CodeOf([&] { t->Load(objects, previous); }), kErrCorrupted);
}

// The answers of a plain walk over rows and objects.
struct Walk {
    std::vector<TableCellPos> cellOf;  // per object
    // Holds one entry more than cellOf. Objects that take 3 and 2 positions give {0, 3, 5}, where
    // 5 is the total.
    std::vector<int> before;           // positions before each object, and the total
};
// Derives every answer from the cells' object counts and the objects' own position counts, without
// the table's lookups, so that it can serve as the reference for them.
Walk PlainWalk(ScrObjTable& t) {
    Walk w;
    int positions = 0;
    for (uint32_t r = 0; r < t.RowCount(); r++)
        for (uint32_t c = 0; c < t.CellCount(r); c++)
            for (int k = 0; k < t.Cell(r, c)->objects; k++) {
                w.cellOf.push_back(TableCellPos{r, c});
                w.before.push_back(positions);
                // An object adds one less than its PositionCount. The size of before, less one, is
                // the index of the object in hand, since its entry was pushed on the line above.
                positions += int(t.DocObjOwner::ObjectAt(uint32_t(w.before.size() - 1))->PositionCount()) - 1;
            }
    w.before.push_back(positions);
    return w;
}

// Compares CellOfObject, PositionOf and ObjectAtOffset with the plain walk. It asks nothing about
// the layout, so the same check can run in whatever state the caller has left the table.
void ExpectLookupsAgree(ScrObjTable& t, const char* when) {
    SCOPED_TRACE(when);
    const Walk w = PlainWalk(t);
    const int n = int(t.Count());
    for (int i = 0; i < n; i++) {
        // A cell that the tables here do not have, so a lookup that writes nothing shows up as a
        // mismatch.
        TableCellPos cell{99, 99};
        t.CellOfObject(i, cell);
        EXPECT_TRUE(TableCellPos::Equal(cell, w.cellOf[size_t(i)])) << i;
        EXPECT_EQ(t.PositionOf(i), w.before[size_t(i)]) << i;
    }
    // Index n is one past the last object. The lookup must leave its output alone, so the values
    // put in have to come back unchanged.
    TableCellPos past{7, 7};
    t.CellOfObject(n, past);
    EXPECT_TRUE(TableCellPos::Equal(past, TableCellPos{7, 7}));
    // A position on the boundary belongs to the end of the earlier object. With before = {0, 3,
    // 5}, position 3 is object 0 at offset 3 and position 4 is object 1 at offset 1, so the offset
    // never drops below 1 in this range.
    for (int p = 1; p <= w.before.back(); p++) {
        int at = -1, offset = -1;
        // This has to be an ASSERT: after a failed lookup at could still be -1, and the next line
        // would use it as an index.
        ASSERT_NE(t.ObjectAtOffset(p, &at, &offset, false), nullptr);
        EXPECT_EQ(w.before[size_t(at)] + offset, p) << p;
        EXPECT_GE(offset, 1) << p;
    }
}

// The fixed seed gives the same eight tables on every run, so a failure can be repeated. Rows,
// cells, objects and text lengths all vary, which keeps the row boundaries at uneven object
// indexes and positions.
TEST_F(TableTest, RowIndexLookupsAgreeWithAPlainWalk) {
    std::mt19937 random(53);
    field = volume.Store([&](SDocTextField& f) {
        for (int n = 0; n < 8; n++) {
            TableSpec spec;
            const int rows = 1 + int(random() % 7);
            for (int r = 0; r < rows; r++) {
                RowSpec row;
                const int cells = 1 + int(random() % 4);
                for (int c = 0; c < cells; c++) {
                    CellSpec cell{60, kAllBorders, {}};
                    const int objects = 1 + int(random() % 3);
                    for (int k = 0; k < objects; k++) cell.texts.push_back(std::string(1 + random() % 9, 'a' + char(k)));
                    row.cells.push_back(cell);
                }
                spec.push_back(row);
            }
            AddTable(f, spec);
        }
    });
    owner = std::make_unique<TestOwner>(field);
    for (ScrObjTable* t : TableVolume::Tables(*field)) {
        t->SetOwner(owner.get());
        // The three calls take the table through its states: no layout yet, row index built, and
        // layout dropped again. The lookups must give the same answers in each.
        ExpectLookupsAgree(*t, "before layout");
        t->EnsureLayout(false);
        ASSERT_EQ(t->RowIndex().ind.RowCount(), int(t->RowCount()));
        ExpectLookupsAgree(*t, "after layout");
        t->InvalidateLayout();
        ExpectLookupsAgree(*t, "after invalidation");
    }
}

TEST_F(TableTest, ObjectAtOffsetCases) {
    // Two rows of one cell each; n positions in the first object.
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{80, kAllBorders, {"abc"}}}},
                                    RowSpec{0, 2, {CellSpec{80, kAllBorders, {"de"}}}}});
    t.EnsureLayout(false);
    // The number of positions the first object adds to the table, counted as in the plain walk.
    // The cases are written relative to it.
    const int n = int(t.DocObjOwner::ObjectAt(0)->PositionCount()) - 1;
    ASSERT_GE(n, 3);
    struct Case {
        int position;
        // Matters at the boundary. If n were 3, position 4 would be object 1 at offset 1 without
        // the flag and object 0 at offset 4 with it, while position 1 is object 0 either way. A
        // position past the end gives the last object and kEndPosition.
        bool preferPrevious;
        int index, offset;
    } cases[] = {
        {0, false, 0, 0},         {n, false, 0, n},     {n + 1, false, 1, 1},
        {n + 1, true, 0, n + 1},  {1, true, 0, 1},      {n + 2, false, 1, 2},
        {n + 99, false, 1, kEndPosition},
    };
    for (const Case& c : cases) {
        int at = -1, offset = -1;
        EXPECT_NE(t.ObjectAtOffset(c.position, &at, &offset, c.preferPrevious), nullptr);
        EXPECT_EQ(at, c.index) << c.position << " " << c.preferPrevious;
        EXPECT_EQ(offset, c.offset) << c.position << " " << c.preferPrevious;
    }
}

TEST_F(TableTest, RowXByPlacement) {
    const TableSpec narrow{RowSpec{10, 2, {CellSpec{100, kAllBorders, {"x"}}}},
                           RowSpec{30, 2, {CellSpec{100, kAllBorders, {"y"}}}}};
    const TableSpec wide{RowSpec{10, 2, {CellSpec{500, kAllBorders, {"x"}}}},
                         RowSpec{30, 2, {CellSpec{100, kAllBorders, {"y"}}}}};
    // Owner width 400; the narrow table is 120 wide: 400 - 24 - 120 = 256 to spare.
    struct Case {
        const TableSpec* spec;
        uint16_t placement;
        // Placement 0 keeps the indents 10 and 30. Placement 1 moves the table left by the
        // smallest indent, to 0 and 20; 2 adds the whole spare width, 256, and 3 half of it, 128.
        // The rows stay 20 apart throughout. The wide table has nothing to spare, so 2 and 3 give
        // the same as 1.
        int row0, row1;
    } cases[] = {
        {&narrow, 0, 10, 30}, {&narrow, 1, 0, 20}, {&narrow, 2, 256, 276}, {&narrow, 3, 128, 148},
        {&wide, 2, 0, 20},    {&wide, 3, 0, 20},
    };
    for (const Case& c : cases) {
        ScrObjTable& t = Load(*c.spec, c.placement);
        t.EnsureLayout(false);
        EXPECT_EQ(t.RowX(0), c.row0) << c.placement;
        EXPECT_EQ(t.RowX(1), c.row1) << c.placement;
    }
}

TEST_F(TableTest, SharedBorders) {
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{200, kBorderBottom, {"a"}}}},
                                    RowSpec{0, 2, {CellSpec{100, 0, {"b"}}, CellSpec{100, 0, {"c"}}}}});
    t.EnsureLayout(false);
    // The spanning cell above gives the top border.
    EXPECT_EQ(t.CellBorders(1, 0, true), kBorderTop);
    // The last argument decides whether the row above is consulted. The neighbour in the same row
    // counts even without it, as the end of the test shows.
    EXPECT_EQ(t.CellBorders(1, 0, false), 0);
    // Setting a side border also writes the matching bit of the neighbour: the right border of the
    // first cell becomes the left border of the second. Clearing has to reach both too, since one
    // remaining bit is enough to draw the line.
    t.SetCellBorders(1, 0, kBorderRight);
    EXPECT_EQ(int(t.Cell(1, 1)->borders), kBorderLeft);
    EXPECT_EQ(t.CellBorders(1, 1, false), kBorderLeft);
    t.SetCellBorders(1, 0, 0);
    EXPECT_EQ(int(t.Cell(1, 0)->borders), 0);
    EXPECT_EQ(int(t.Cell(1, 1)->borders), 0);
    // Only from one side: still drawn on both.
    t.Cell(1, 1)->borders = kBorderLeft;
    EXPECT_EQ(t.CellBorders(1, 0, false), kBorderRight);
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

// Writes the stored field of a document with tables for the fuzz target's
// corpus (run by hand with TAVRIX_TABLE_SEED naming the file).
TEST_F(TableTest, DISABLED_WriteFuzzSeed) {
    const char* path = std::getenv("TAVRIX_TABLE_SEED");
    // Without a file name there is nothing to write, so even a run that includes disabled tests
    // skips this one.
    if (!path) GTEST_SKIP();
    field = volume.Store([&](SDocTextField& f) {
        AddParagraph(f, "before ");
        ScrObjTable* t = AddTable(f, TableSpec{RowSpec{4, 2, {CellSpec{60, kAllBorders, {"a", "b"}}, CellSpec{4, 0, {}}}},
                                               RowSpec{0, 3, {CellSpec{90, kBorderTop, {"c"}}, CellSpec{50, 0, {"d"}}}}});
        t->Cell(1, 1)->objects++;
        AddTable(*static_cast<DocObjTable*>(t), Grid(2, 2, 30));
        AddParagraph(f, "after ");
    });
    VirtualText out;
    field->Write(out, nullptr);
    std::string bytes(out.Size(), '\0');
    out.Seek(0);
    out.Read(bytes.data(), out.Size());
    // The temporary stream is flushed and closed at the end of the statement. Binary mode keeps
    // the bytes free of newline translation.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace
}  // namespace table_test
