// Cell and row edits, splitting and joining tables, copies of a table's
// selection and its plain text: the cells' counts always add up to the
// objects, and moves never lose what they cannot copy.
#include <random>

#include "TableFixture.h"
#include "core/Error.h"
#include "testsupport/RaisedBy.h"

namespace table_test {
namespace {

// Anything but a text object reads as "?", so a wrong object type fails a comparison instead of
// crashing. Trailing blanks are trimmed: a cell holding only two blanks gives "", and text that
// really ends in blanks can't be told from text that doesn't.
std::string TextOf(DocObject* o) {
    auto* p = dynamic_cast<ScrObjText*>(o);
    if (!p) return "?";
    const std::vector<uint8_t> b = p->Bytes();
    std::string t(b.begin(), b.end());
    // Paragraphs read back end with a blank; empty ones are blanks only.
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// Each cell owns at least one object, the counts add up to the objects and
// the current index names an object or none.
void CheckInvariant(ScrObjTable& t, const std::string& where) {
    // Summed in 64 bits so that large cell counts can't wrap round to a total that happens to
    // match.
    uint64_t sum = 0;
    for (uint32_t r = 0; r < t.RowCount(); r++)
        for (uint32_t k = 0; k < t.CellCount(r); k++) {
            EXPECT_GE(int(t.Cell(r, k)->objects), 1) << where << " cell " << r << "," << k;
            sum += t.Cell(r, k)->objects;
        }
    EXPECT_EQ(sum, t.Count()) << where;
    // -1 stands for no current object; any other value has to be a valid index, so an edit that
    // shortens the list must move or clear it.
    const int current = t.ScrObjOwner::current;
    EXPECT_TRUE(current == -1 || (current >= 0 && uint32_t(current) < t.Count())) << where << " current " << current;
}

// A cell object that cannot be copied and fails its plain text.
class Stubborn : public SizedBox {
public:
    // The two overrides serve different tests: the null copy makes a move fail in SplitTable, and
    // the raised 651 shows whether SaveAsText hands a cell's error to its caller.
    Stubborn() : SizedBox(20, 10) {}
    DocObject* CopyRange(int, int, DocObjOwner*, int, int) override { return nullptr; }
    void SaveAsText(Stream&, uint32_t, uint32_t, uint32_t, DataBaseYield*) override { ThrowError(651); }
};

class TableEditTest : public TableTest {};

// Random edits run on whichever tables the field holds at that step, with the counts checked after
// each edit. The fixed seed lets a failing step be repeated by running the test again.
TEST_F(TableEditTest, RandomEditsKeepTheCellsCountingTheirObjects) {
    Load(Grid(6, 3));
    std::mt19937 rng(53);
    // With n of 0 this returns 0 without a draw and without dividing by zero. The result is then
    // no valid index, so the callers check for empty tables and rows first.
    auto pick = [&](uint32_t n) { return n ? uint32_t(rng() % n) : 0u; };
    size_t mostTables = 0;
    uint32_t mostObjects = 0;
    for (int step = 0; step < 250; step++) {
        // Collected anew at each step because splitting adds tables and joining removes them; a
        // pointer kept from the step before could name a table that is gone.
        std::vector<ScrObjTable*> tables = TableVolume::Tables(*field);
        mostTables = std::max(mostTables, tables.size());
        for (ScrObjTable* each : tables) mostObjects = std::max(mostObjects, each->Count());
        ASSERT_FALSE(tables.empty());
        ScrObjTable& t = *tables[pick(uint32_t(tables.size()))];
        if (!t.RowCount()) continue;
        // Done before the row is picked, since a layout can itself cut rows off into another table
        // when an array limit is hit.
        t.EnsureLayout(false);
        const uint32_t r = pick(t.RowCount());
        if (!t.CellCount(r)) continue;
        const uint32_t c = pick(t.CellCount(r));
        if (t.Count() && rng() % 4 == 0) t.SetCurrent(int(pick(t.Count())));
        // The index in the table's object list of the cell's first object; the cases that work on
        // an object inside the cell start from it.
        const int first = int(t.CellObjectIndex(c, r));
        const int op = int(rng() % 9);
        switch (op) {
        case 0: {
            const uint32_t n = 1 + pick(2);
            t.InsertCells(r, c, n);
            // The new cells take the places c to c + n - 1 and push the old ones right: with c = 1
            // and n = 2, cells 1 and 2 get the width.
            for (uint32_t k = c; k < c + n; k++) t.Cell(r, k)->width = 40;
            break;
        }
        case 1:
            // The row's last cell is left alone here, so this case never empties a row.
            if (t.CellCount(r) > 1) t.DeleteCell(r, c);
            break;
        case 2: t.DivideCell(r, c, 2 + pick(2)); break;
        case 3: t.InsertRows(int(r), 1 + pick(2), rng() % 2, false); break;
        case 4: {
            TableBlock b;
            b.firstRow = int(r);
            b.firstCell = int(c);
            // Both ends are exclusive and may lie past the table: in the last of 6 rows, r = 5
            // gives an endRow of 6 or 7, so DeleteBlock also has to cope with ends that are too
            // large.
            b.endRow = int(r + 1 + pick(2));
            b.endCell = int(c + 1 + pick(2));
            t.DeleteBlock(b);
            break;
        }
        case 5:
            // Needs at least two characters because 2 is passed below. An object that isn't text
            // reads as "?", one character, and is skipped as well.
            if (TextOf(t.DocObjOwner::ObjectAt(uint32_t(first))).size() >= 2) {
                int atStart = 0;
                t.InsertIntoCell(t.ObjectAt(first), {r, c}, 2, &atStart, 0, nullptr);
            }
            break;
        case 6:
            // Taking an object from a cell that has only one would break the rule that each cell
            // keeps at least one.
            if (t.Cell(r, c)->objects >= 2) t.DeleteFromCell(t.ObjectAt(first), {r, c}, 0, nullptr);
            break;
        case 7: t.SplitTable(r); break;
        default: t.MergeNext(0, nullptr); break;
        }
        // All tables are checked, not just the edited one, because a split or a join changes two
        // of them and may change the counts of an enclosing cell.
        for (ScrObjTable* each : TableVolume::Tables(*field))
            CheckInvariant(*each, "step " + std::to_string(step) + " op " + std::to_string(op));
        // Stops at the first broken step, so later steps don't run on a damaged table and the
        // message names the edit at fault.
        if (HasFailure()) return;
    }
    // The sequence did split tables and grow them.
    EXPECT_GT(mostTables, 2u);
    // The grid starts with 6 * 3 = 18 objects, so a higher maximum proves growth. Both maxima are
    // taken before each edit, so the result of the last step isn't in them.
    EXPECT_GT(mostObjects, 18u);
}

TEST_F(TableEditTest, CellAndRowPrimitives) {
    {
        SCOPED_TRACE("divide a 100-wide cell into three");
        ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{100, kBorderLeft | kBorderTop, {"x"}}}}});
        t.DivideCell(0, 0, 3);
        ASSERT_EQ(t.CellCount(0), 3u);
        for (uint32_t k = 0; k < 3; k++) {
            // 100 / 3 is 33 in whole numbers; the remaining 1 is dropped, not given to one of the
            // cells.
            EXPECT_EQ(int(t.Cell(0, k)->width), 33);
            EXPECT_EQ(int(t.Cell(0, k)->borders), kBorderLeft | kBorderTop);
            EXPECT_EQ(int(t.Cell(0, k)->objects), 1);
        }
        EXPECT_EQ(TextOf(t.DocObjOwner::ObjectAt(1)), "");
        EXPECT_EQ(TextOf(t.DocObjOwner::ObjectAt(2)), "");
        // TextOf would also give "" for a paragraph without bytes, so the size is checked too: a
        // new cell's paragraph holds two blanks.
        EXPECT_EQ(dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(2))->Bytes().size(), 2u);
    }
    {
        SCOPED_TRACE("lookups right after an edit, before any new layout");
        ScrObjTable& t = Load(Grid(2, 2));
        t.EnsureLayout(false);
        t.InsertCells(0, 0, 1);
        // Starts at a cell that doesn't exist, so a lookup that leaves the result untouched fails
        // the test. The inserted cell takes object 0, "0.0" moves to 1 and "0.1" to 2, which is
        // row 0, cell 2.
        TableCellPos cell{9, 9};
        t.CellOfObject(2, cell);
        EXPECT_TRUE(TableCellPos::Equal(cell, {0, 2}));
        EXPECT_EQ(t.PositionOf(3), t.PositionOf(2) + int(t.DocObjOwner::ObjectAt(2)->PositionCount()) - 1);
    }
    {
        SCOPED_TRACE("two rows appended like the last");
        ScrObjTable& t = Load(TableSpec{RowSpec{5, 3, {CellSpec{50}, CellSpec{70, kBorderTop}}}});
        // Row -1 appends. Both new rows take indent, gap, widths and borders from the last row,
        // but not its text: object 5, the last new cell, holds two blanks.
        t.InsertRows(-1, 2, false, false);
        ASSERT_EQ(t.RowCount(), 3u);
        for (uint32_t r = 1; r < 3; r++) {
            EXPECT_EQ(t.Row(r).leftIndent, 5);
            EXPECT_EQ(t.Row(r).gap, 3);
            EXPECT_EQ(int(t.Cell(r, 1)->width), 70);
            EXPECT_EQ(int(t.Cell(r, 1)->borders), kBorderTop);
        }
        ASSERT_EQ(t.Count(), 6u);
        EXPECT_EQ(dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(5))->Bytes(), (std::vector<uint8_t>{32, 32}));
    }
    {
        SCOPED_TRACE("a block of two whole rows");
        ScrObjTable& t = Load(Grid(4, 2));
        TableBlock b;
        b.firstRow = 1;
        // The end row is the first one kept, so rows 1 and 2 go. The old row 3 becomes row 1, and
        // with two cells to a row its first object is number 2.
        b.endRow = 3;
        b.endCell = TableBlock::kAllCells;
        t.DeleteBlock(b);
        ASSERT_EQ(t.RowCount(), 2u);
        EXPECT_EQ(TextOf(t.DocObjOwner::ObjectAt(2)), "3.0");
    }
    {
        SCOPED_TRACE("the current object after deleting cells");
        ScrObjTable& t = Load(Grid(2, 2));
        // Deleting the current object itself clears the index to -1. Deleting one before it moves
        // the index down instead: "1.1" is object 2 of the three left, then object 1, and stays
        // current.
        t.SetCurrent(1);
        t.DeleteCell(0, 1);
        EXPECT_EQ(t.ScrObjOwner::current, -1);
        t.SetCurrent(2);
        t.DeleteCell(0, 0);
        EXPECT_EQ(t.ScrObjOwner::current, 1);
        EXPECT_EQ(TextOf(t.DocObjOwner::ObjectAt(1)), "1.1");
    }
}

TEST_F(TableEditTest, SplittingAndJoiningTables) {
    struct Case {
        uint32_t row;
        bool answersNew;
        uint32_t keptRows, movedRows;
        // In both cases the shorter part moves. At row 6 of 10 the last 4 rows go behind the old
        // table, to index 2; at row 3 the first 3 go in front of it, to index 1.
        int movedAt;  // index of the new table in the field
    } cases[] = {{6, true, 6, 4, 2}, {3, false, 7, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ScrObjTable& t = Load(Grid(10, 1));
        ScrObjTable* rest = t.SplitTable(c.row);
        ASSERT_EQ(field->Count(), 4u);
        auto* made = dynamic_cast<ScrObjTable*>(field->ObjectAt(uint32_t(c.movedAt)));
        ASSERT_TRUE(made);
        // The answer is the part that starts with the given row, whichever table that is: the new
        // one for row 6, the old one for row 3.
        EXPECT_EQ(rest, c.answersNew ? made : &t);
        EXPECT_EQ(t.RowCount(), c.keptRows);
        EXPECT_EQ(made->RowCount(), c.movedRows);
        EXPECT_EQ(TextOf(rest->DocObjOwner::ObjectAt(0)), std::to_string(c.row) + ".0");
        CheckInvariant(t, "kept");
        CheckInvariant(*made, "moved");
        // Joined again: one table of ten rows in order.
        ScrObjTable& front = *dynamic_cast<ScrObjTable*>(field->ObjectAt(1));
        EXPECT_GT(front.MergeNext(0, nullptr), 0);
        ASSERT_EQ(field->Count(), 3u);
        ASSERT_EQ(front.RowCount(), 10u);
        for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(TextOf(front.DocObjOwner::ObjectAt(i)), std::to_string(i) + ".0");
        // Nothing to join with a paragraph.
        EXPECT_EQ(front.MergeNext(0, nullptr), 0);
        EXPECT_EQ(field->Count(), 3u);
    }
    ScrObjTable& t = Load(Grid(3, 2));
    t.EnsureLayout(false);
    int nothing = 0;
    // Position 1 lies at the very start, so no row is cut off: the table itself comes back and the
    // flag is set to 1.
    EXPECT_EQ(t.SplitAt(1, &nothing, 0, nullptr), &t);
    EXPECT_EQ(nothing, 1);
    // Object 5 is in the last row, with no row after it to split off, so the answer is null. The
    // flag still holds 1 from the call before, so this also shows that it is cleared.
    EXPECT_EQ(t.SplitAt(t.PositionOf(5) + 2, &nothing, 0, nullptr), nullptr);
    EXPECT_EQ(nothing, 0);
    // Object 1 is the second cell of row 0. The cut falls after the row that holds the position,
    // not inside it, which leaves rows 1 and 2 for the second table.
    ScreenObj* second = t.SplitAt(t.PositionOf(1) + 2, &nothing, 0, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(dynamic_cast<ScrObjTable*>(second)->RowCount(), 2u);
}

TEST_F(TableEditTest, AJoinPastTheArrayLimitIsRefusedWithBothTablesAsTheyWere) {
    Load(Grid(1, 1));
    // Together 8,192 objects: more pointers than one array may hold.
    ScrObjTable* a = AddTable(*field, Grid(64, 64, 12));
    AddTable(*field, Grid(64, 64, 12));
    ASSERT_EQ(field->Count(), 5u);
    // 0 is also the answer when there is nothing to join, so the counts below are what show that
    // both tables stayed whole.
    EXPECT_EQ(a->MergeNext(0, nullptr), 0);
    EXPECT_EQ(field->Count(), 5u);
    EXPECT_EQ(a->Count(), 4096u);
    EXPECT_EQ(a->RowCount(), 64u);
}

TEST_F(TableEditTest, ATableInACellSplitsAndJoinsWithItsCellCounting) {
    field = volume.Store([](SDocTextField& f) {
        ScrObjTable* outer = AddTable(f, TableSpec{RowSpec{0, 2, {CellSpec{80}, CellSpec{300, kAllBorders, {}}}}});
        AddTable(*static_cast<DocObjTable*>(outer), Grid(4, 1));
        // The cell was made without objects of its own and the inner table was added directly to
        // the outer object list, so its count is set by hand.
        outer->Cell(0, 1)->objects = 1;
    });
    ScrObjTable& outer = *TableVolume::Tables(*field)[0];
    owner = std::make_unique<TestOwner>(field);
    outer.SetOwner(owner.get());
    outer.EnsureLayout(false);
    auto* inner = dynamic_cast<ScrObjTable*>(outer.DocObjOwner::ObjectAt(1));
    ASSERT_TRUE(inner);
    ASSERT_TRUE(inner->SplitTable(3));
    EXPECT_EQ(int(outer.Cell(0, 1)->objects), 2);
    CheckInvariant(outer, "after the split");
    // Looked up again after the split, since the front part may be either the old inner table or
    // the new one.
    auto* first = dynamic_cast<ScrObjTable*>(outer.DocObjOwner::ObjectAt(1));
    ASSERT_TRUE(first);
    EXPECT_GT(first->MergeNext(0, nullptr), 0);
    EXPECT_EQ(int(outer.Cell(0, 1)->objects), 1);
    EXPECT_EQ(first->RowCount(), 4u);
    CheckInvariant(outer, "after the join");
}

TEST_F(TableEditTest, AMoveFailsBeforeItLosesAnObjectItCannotCopy) {
    ScrObjTable& t = Load(Grid(4, 1));
    // The last row's cell also holds an object without copies.
    auto* box = new Stubborn;
    static_cast<DocObjOwner&>(static_cast<DocObjTable&>(t)).InsertObject(box, -1);
    // The box was appended to the object list, behind the last cell's paragraph. Counting it there
    // makes the sum 5 again, matching the 5 objects.
    t.Cell(3, 0)->objects = 2;
    t.InvalidateLayout();
    const std::string before = SavedBytes(static_cast<DocObjTable&>(t));
    // Row 3 is the part that has to move, and its box answers a copy with null. The saved bytes
    // are compared to show that the failure came before any change to the table.
    EXPECT_EQ(CodeOf([&] { t.SplitTable(3); }), kErrInternal);
    EXPECT_EQ(field->Count(), 3u);
    EXPECT_EQ(SavedBytes(static_cast<DocObjTable&>(t)), before);
    CheckInvariant(t, "after the failed move");
}

TEST_F(TableEditTest, AnArrayLimitInALaterRowCutsTheTableThere) {
    ScrObjTable& t = Load(Grid(3, 1));
    auto* box = new SizedBox(20, 10);
    static_cast<DocObjOwner&>(static_cast<DocObjTable&>(t)).InsertObject(box, -1);
    t.Cell(2, 0)->objects = 2;
    box->raise = kErrArray64K;
    t.InvalidateLayout();
    // The limit raised by the box is dealt with inside EnsureLayout: rows 0 and 1 stay, and row 2
    // moves with its paragraph and the box to a new table behind.
    EXPECT_EQ(CodeOf([&] { t.EnsureLayout(false); }), 0);
    ASSERT_EQ(field->Count(), 4u);
    EXPECT_EQ(t.RowCount(), 2u);
    auto* rest = dynamic_cast<ScrObjTable*>(field->ObjectAt(2));
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->RowCount(), 1u);
    EXPECT_EQ(rest->Count(), 2u);
    CheckInvariant(t, "kept");
    CheckInvariant(*rest, "moved");
    EXPECT_TRUE(rest->EnsureLayout(false) >= 0);
}

TEST_F(TableEditTest, CopiesOfBlocksAndRanges) {
    TableSpec spec;
    for (int r = 0; r < 4; r++) {
        // Each row has its own indent and gap and each column its own width, so a copy taken from
        // the wrong row or column shows up.
        RowSpec row{int16_t(r * 3), uint16_t(2 + r), {}};
        for (int c = 0; c < 4; c++)
            row.cells.push_back(CellSpec{50 + 10 * c, uint8_t(c % 2 ? kAllBorders : kBorderTop),
                                         {std::to_string(r) + "." + std::to_string(c)}});
        spec.push_back(row);
    }
    ScrObjTable& t = Load(spec, 2);
    t.EnsureLayout(false);
    SDocTextField target{0};
    ShowBlock(t, *owner, 1, 1, 2, 2);
    // The selected block decides what is copied, not the range 1 to 5: the result is cells 1 and 2
    // of rows 1 and 2, the objects "1.1", "1.2", "2.1" and "2.2".
    auto* copy = dynamic_cast<ScrObjTable*>(static_cast<DocObjTable*>(
        dynamic_cast<DocObjTable*>(t.CopyRange(1, 5, &target, -1, 0))));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->RowCount(), 2u);
    EXPECT_EQ(copy->wordA, 2);
    for (uint32_t r = 0; r < 2; r++) {
        ASSERT_EQ(copy->CellCount(r), 2u);
        EXPECT_EQ(copy->Row(r).leftIndent, t.Row(r + 1).leftIndent);
        EXPECT_EQ(copy->Row(r).gap, t.Row(r + 1).gap);
        for (uint32_t k = 0; k < 2; k++) {
            EXPECT_EQ(int(copy->Cell(r, k)->width), int(t.Cell(r + 1, k + 1)->width));
            EXPECT_EQ(int(copy->Cell(r, k)->borders), int(t.Cell(r + 1, k + 1)->borders));
            EXPECT_EQ(TextOf(copy->DocObjOwner::ObjectAt(r * 2 + k)), std::to_string(r + 1) + "." + std::to_string(k + 1));
        }
    }
    EXPECT_EQ(copy->CellSelection().Mode(), TableSelection::kWhole);
    // A whole copy takes every row and leaves the block selected.
    auto* all = dynamic_cast<ScrObjTable*>(dynamic_cast<DocObjTable*>(t.CopyRange(0, kEndPosition, &target, -1, 1)));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->RowCount(), 4u);
    EXPECT_EQ(all->Count(), 16u);
    EXPECT_EQ(t.CellSelection().Mode(), TableSelection::kBlock);
    // A range inside one object copies that part only.
    owner->selection = {SelectionEl{1, uint32_t(t.PositionOf(5) + 1), 1, uint32_t(t.PositionOf(5) + 3)}};
    // Replaces the block by the plain range just set; with the block still selected, CopyRange
    // would copy cells again. Object 5 is "1.1", and offsets 1 to 3 cover its first two
    // characters.
    t.UpdateCellSelection();
    DocObject* part = t.CopyRange(t.PositionOf(5) + 1, t.PositionOf(5) + 3, &target, -1, 0);
    ASSERT_TRUE(dynamic_cast<ScrObjText*>(part));
    EXPECT_EQ(TextOf(part), "1.");
    // A range whose end lies before its start gives null, not an empty object.
    EXPECT_EQ(t.CopyRange(5, 4, &target, -1, 0), nullptr);
}

TEST_F(TableEditTest, PlainTextOfRangesPassesItsFirstErrorOn) {
    ScrObjTable& t = Load(Grid(2, 2));
    t.EnsureLayout(false);
    VirtualText out;
    t.SaveAsText(out, 0, 0xFFFFFFFFu, 60, nullptr);
    std::string text(out.Size(), '\0');
    out.Seek(0);
    out.Read(text.data(), uint32_t(text.size()));
    for (const char* cell : {"0.0", "0.1", "1.0", "1.1"}) EXPECT_NE(text.find(cell), std::string::npos) << cell;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // A cell whose text fails: what was written stays, the line end too,
    // and the error reaches the caller.
    auto* box = new Stubborn;
    static_cast<DocObjOwner&>(static_cast<DocObjTable&>(t)).InsertObject(box, -1);
    t.Cell(1, 1)->objects = 2;
    t.InvalidateLayout();
    VirtualText broken;
    EXPECT_EQ(CodeOf([&] { t.SaveAsText(broken, 0, 0xFFFFFFFFu, 60, nullptr); }), 651);
    std::string written(broken.Size(), '\0');
    broken.Seek(0);
    broken.Read(written.data(), uint32_t(written.size()));
    // Checked first because with fewer than two bytes the start below would wrap round and substr
    // would throw.
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

}  // namespace
}  // namespace table_test
