// The table commands in a viewer in edit mode, their dialogs answered by a
// script: the shapes they leave, where the caret goes, one undo back to the
// stored bytes, the command states, and "Insert table".
#include <functional>

#include "DialogScript.h"
#include "TableDialogs.h"
#include "TableFixture.h"
#include "ViewerWindowFixture.h"
#include "core/PictureData.h"
#include "platform/headless.h"
#include "testsupport/RaisedBy.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScreenDoc.h"

namespace viewer_window_test {
namespace {

using table_test::AddTable;
using table_test::CellSpec;
using table_test::DialogAnswer;
using table_test::DialogScript;
using table_test::Grid;
using table_test::RowSpec;
using table_test::SavedBytes;
using table_test::TableSpec;

// Each test queues the answers for the dialogs it expects and then runs a command. Show puts the
// table between two paragraphs, as object 1 of the text, and the helpers below rely on that index.
class TableCommandsTest : public ViewerWindowTest {
public:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        RegisterScrObjTable();
        RegisterTableCommands();
        EditUndo::Init();
        pane.edit = 1;
        script.Install();
    }
    void TearDown() override {
        // An answer still waiting means a command did not open its dialog, so the test fails even
        // if its other checks passed.
        EXPECT_TRUE(script.Done()) << "a scripted dialog never opened";
        headless::SetIdleHook(nullptr);
        ViewerWindowTest::TearDown();
    }
    // Gives null when object i is not a table, so the result also serves as a check of what stands
    // there.
    ScrObjTable* TableAt(uint32_t i) { return dynamic_cast<ScrObjTable*>(text.ObjectAt(i)); }
    // "before", the table, "after"; a viewer with the caret in cell (row,
    // cell) of the table at position caret.
    ScrObjTable* Show(const TableSpec& spec, uint32_t row = 0, uint32_t cell = 0, int caret = 1) {
        Paragraph("before ");
        ScrObjTable* t = AddTable(text, spec);
        Paragraph("after ");
        TestViewer& v = Open(600, 300);
        // Undo steps are run through the pane, which needs to know the viewer they apply to.
        pane.undoView = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        t->EnsureLayout(false);
        Caret(t, row, cell, caret);
        return t;
    }
    // Sets the current object on two levels, the table in the viewer and then the cell's first
    // object in the table, before placing the caret in that object. Position 1 is the start of a
    // text.
    void Caret(ScrObjTable* t, uint32_t row, uint32_t cell, int caret = 1) {
        view->SetCurrent(1);
        // CellObjectIndex takes the cell first and the row second, the reverse of this function
        // and of Cell().
        const int at = int(t->CellObjectIndex(cell, row));
        t->SetCurrent(at);
        t->ObjectAt(at)->SetCaret(caret, 0);
    }
    // A block from cell (r0, c0) to (r1, c1), made as a drag makes it.
    void SelectCells(ScrObjTable* t, uint32_t r0, uint32_t c0, uint32_t r1, uint32_t c1) {
        const int a = t->PositionOf(int(t->CellObjectIndex(c0, r0))) + 1;
        // The start lies 1 into its object and the end 2 into its own, so the range is not empty
        // even when both corners are the same cell. UpdateCellSelection then works out the block
        // from the range.
        const int b = t->PositionOf(int(t->CellObjectIndex(c1, r1))) + 2;
        view->StartSelection(a, b, t, 0);
        t->UpdateCellSelection();
    }
    // Whole rows r0..r1 selected; they hold while the viewer's range in the
    // table stays.
    void SelectWholeRows(ScrObjTable* t, uint32_t r0, uint32_t r1) {
        // A one-position range inside the first row is enough here; the block it gives is replaced
        // below.
        const int a = t->PositionOf(int(t->CellObjectIndex(0, r0))) + 1;
        view->StartSelection(a, a + 1, t, 0);
        t->UpdateCellSelection();
        TableBlock b;
        b.firstRow = int(r0);
        // The end of a block is exclusive: rows 1 to 3 become firstRow 1 and endRow 4. ToRows then
        // turns the one-cell-wide block into a selection of whole rows.
        b.endRow = int(r1) + 1;
        b.firstCell = 0;
        b.endCell = 1;
        t->CellSelection().SetBlock(b);
        t->CellSelection().ToRows();
    }
    void Undo() {
        pane.UndoStep();
        headless::Pump();
    }
    static std::vector<int> Widths(ScrObjTable& t, uint32_t row) {
        std::vector<int> w;
        for (uint32_t k = 0; k < t.CellCount(row); k++) w.push_back(t.Cell(row, k)->width);
        return w;
    }
    static std::vector<int> Counts(ScrObjTable& t) {
        std::vector<int> n;
        for (uint32_t r = 0; r < t.RowCount(); r++) n.push_back(int(t.CellCount(r)));
        return n;
    }
    // Joins the bytes of the cell's paragraphs with "|", so a cell with two paragraphs reads
    // "a2|a3". Objects that are not text are passed over. A cell made by a command, with an empty
    // paragraph, reads as two spaces.
    static std::string CellText(ScrObjTable& t, uint32_t row, uint32_t cell) {
        std::string all;
        const uint32_t first = t.CellObjectIndex(cell, row);
        for (uint32_t i = first; i < first + t.Cell(row, cell)->objects; i++)
            if (auto* p = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(i))) {
                const std::vector<uint8_t> b = p->Bytes();
                if (!all.empty()) all += "|";
                all.append(b.begin(), b.end());
            }
        return all;
    }
    // The caret's cell: the current object's cell, with the caret at its
    // start.
    static TableCellPos CaretCell(ScrObjTable& t) {
        // Row and column stay at this value when the table has no current object, so the
        // comparison with an expected cell fails instead of passing by chance on cell 0.
        TableCellPos c{0xFFFFFFFF, 0xFFFFFFFF};
        if (t.current < 0) return c;
        t.CellOfObject(t.current, c);
        EXPECT_EQ(t.ObjectAt(t.current)->CaretPosition(), 1);
        return c;
    }

    DialogScript script;
};

// Judging by the cases below, 1402 puts the new rows before the selected ones, which move down,
// and 1401 puts them after. The columns dialog uses the same two buttons.
DialogAnswer AnswerRows(int count, int placementId) {
    return DialogAnswer{InsRowsDlg::kTemplate, {{1501, std::to_string(count)}}, {{1401, placementId == 1401}, {1402, placementId == 1402}}, {}, IDOK};
}
DialogAnswer AnswerColumns(int count, int placementId) {
    return DialogAnswer{InsColsDlg::kTemplate, {{1501, std::to_string(count)}}, {{1401, placementId == 1401}, {1402, placementId == 1402}}, {}, IDOK};
}
// Exactly one of the four buttons is set and the others are cleared explicitly, whatever the
// dialog had chosen at the start. 1401 shifts cells right and 1402 down; 1403 and 1404 lead on to
// the rows and the columns dialog, so those cases need a second answer.
DialogAnswer AnswerCells(int radio) {
    DialogAnswer a{InsCellsDlg::kTemplate, {}, {}, {}, IDOK};
    for (int id = 1401; id <= 1404; id++) a.checks[id] = id == radio;
    return a;
}

// Rows of cells with their widths and texts.
TableSpec ShapedTable(std::vector<std::vector<int>> widths) {
    // Numbers the cells through all rows: {{50}, {40, 41}} gives c0, c1 and c2 with borders 0, 1
    // and 2. Different borders let the tests see which cell a new one was modelled on.
    TableSpec spec;
    int n = 0;
    for (auto& row : widths) {
        RowSpec r;
        // Values in a braced list are evaluated from left to right, so the border uses n before
        // the text increments it.
        for (int w : row) r.cells.push_back(CellSpec{w, uint8_t(n % 16), {"c" + std::to_string(n++)}});
        spec.push_back(r);
    }
    return spec;
}

// Every case runs the same steps: build, select, save the bytes, run the command, check the shape
// and the caret, then undo once and compare the bytes.
TEST_F(TableCommandsTest, InsertRowsColumnsAndCellsThenOneUndo) {
    struct Case {
        const char* name;
        TableSpec spec;
        // Puts the caret or the selection in place before the bytes are saved, so it is not part
        // of what undo has to bring back.
        std::function<void(TableCommandsTest&, ScrObjTable*)> setup;
        int command;
        std::vector<DialogAnswer> answers;
        std::vector<int> counts;               // cells per row after
        std::function<void(ScrObjTable&)> check;
        TableCellPos caret;
    };
    const std::vector<Case> cases = {
        {"rows 2-4 shift to down", ShapedTable({{50}, {40, 41}, {60}, {70}, {80}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.SelectWholeRows(t, 1, 3); },
         2745, {AnswerRows(3, 1402)}, {1, 2, 2, 2, 2, 1, 1, 1},
         [](ScrObjTable& t) {
             // The new rows 1 to 3 take the shape of the first selected row, two cells of 40 and
             // 41, and the selected rows move to 4 to 6. That gives the counts 1, 2, 2, 2, 2, 1,
             // 1, 1.
             EXPECT_EQ(Widths(t, 1), (std::vector<int>{40, 41}));
             EXPECT_EQ(CellText(t, 1, 0), "  ");
             EXPECT_EQ(CellText(t, 4, 0), "c1");
             EXPECT_EQ(t.Cell(2, 1)->borders, t.Cell(4, 1)->borders);
         },
         {1, 0}},
        {"rows 2-4 shift to up", ShapedTable({{50}, {40, 41}, {60}, {70}, {80}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.SelectWholeRows(t, 1, 3); },
         2745, {AnswerRows(3, 1401)}, {1, 2, 1, 1, 1, 1, 1, 1},
         [](ScrObjTable& t) {
             // This time the last selected row, 70 wide with the text c4, is the model. It stays
             // at row 3, the new rows are 4 to 6, and c5 moves from row 4 to row 7.
             EXPECT_EQ(Widths(t, 4), (std::vector<int>{70}));
             EXPECT_EQ(CellText(t, 3, 0), "c4");
             EXPECT_EQ(CellText(t, 4, 0), "  ");
             EXPECT_EQ(CellText(t, 7, 0), "c5");
         },
         {3, 0}},
        {"columns shift to left from index 2", ShapedTable({{30, 30, 30, 30, 30}, {40, 40}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.Caret(t, 0, 2); },
         2746, {AnswerColumns(2, 1401)}, {7, 4},
         [](ScrObjTable& t) {
             // The two columns go in after the caret's column, so c3 moves from index 3 to 5. The
             // second row has only two cells and no index 2; its new cells are added at its end.
             EXPECT_EQ(Widths(t, 0), (std::vector<int>{30, 30, 30, 30, 30, 30, 30}));
             EXPECT_EQ(CellText(t, 0, 3), "  ");
             EXPECT_EQ(CellText(t, 0, 5), "c3");
             EXPECT_EQ(CellText(t, 1, 2), "  ");
             EXPECT_EQ(t.Cell(0, 3)->borders, t.Cell(0, 2)->borders);
         },
         {0, 2}},
        {"cells shift to right, no block", ShapedTable({{30, 45, 60}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.Caret(t, 0, 1); },
         2747, {AnswerCells(1401)}, {4},
         [](ScrObjTable& t) {
             // Without a block the caret's cell is the model: the new cell has its width of 45 and
             // its borders and takes its place, while c1 moves one to the right.
             EXPECT_EQ(Widths(t, 0), (std::vector<int>{30, 45, 45, 60}));
             EXPECT_EQ(t.Cell(0, 1)->borders, t.Cell(0, 2)->borders);
             EXPECT_EQ(CellText(t, 0, 2), "c1");
         },
         {0, 1}},
        {"cells shift to right over a block", ShapedTable({{30, 45, 60}, {31, 46, 61}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.SelectCells(t, 0, 1, 1, 2); },
         2747, {AnswerCells(1401)}, {5, 5},
         [](ScrObjTable& t) {
             // Each row gets as many new cells as the block has columns, with the widths of that
             // row's own cells: 46 and 61 are repeated before the old pair, and c4 moves from
             // index 1 to 3.
             EXPECT_EQ(Widths(t, 1), (std::vector<int>{31, 46, 61, 46, 61}));
             EXPECT_EQ(CellText(t, 1, 3), "c4");
         },
         {0, 1}},
        {"cells shift down over two rows", Grid(3, 3, 50),
         [](TableCommandsTest& f, ScrObjTable* t) { f.SelectCells(t, 0, 1, 1, 1); },
         2747, {AnswerCells(1402)}, {3, 3, 3, 3, 3},
         [](ScrObjTable& t) {
             // Two selected rows mean a shift of two. The table grows from three rows to five and
             // column 1 moves down by two, while the other columns stay where they were and are
             // blank in the added rows.
             EXPECT_EQ(CellText(t, 0, 1), "  ");
             EXPECT_EQ(CellText(t, 1, 1), "  ");
             EXPECT_EQ(CellText(t, 2, 1), "0.1");
             EXPECT_EQ(CellText(t, 3, 1), "1.1");
             EXPECT_EQ(CellText(t, 4, 1), "2.1");
             EXPECT_EQ(CellText(t, 2, 0), "2.0");
             EXPECT_EQ(CellText(t, 4, 0), "  ");
         },
         {0, 0}},
        {"cells: insert row", Grid(2, 2, 50), [](TableCommandsTest& f, ScrObjTable* t) { f.Caret(t, 1, 0); },
         2747, {AnswerCells(1403), AnswerRows(1, 1402)}, {2, 2, 2}, [](ScrObjTable& t) { EXPECT_EQ(CellText(t, 1, 0), "  "); },
         {1, 0}},
        {"cells: insert column", Grid(2, 2, 50), [](TableCommandsTest& f, ScrObjTable* t) { f.Caret(t, 1, 0); },
         2747, {AnswerCells(1404), AnswerColumns(1, 1402)}, {3, 3}, [](ScrObjTable& t) { EXPECT_EQ(CellText(t, 0, 0), "  "); },
         {1, 0}},
        {"union of 30, 40 and 50", ShapedTable({{30, 40, 50, 20}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.SelectCells(t, 0, 0, 0, 2); },
         2750, {}, {2},
         [](ScrObjTable& t) {
             // The widths add up, 30 + 40 + 50 = 120, and the three paragraphs remain separate
             // objects in the one cell.
             EXPECT_EQ(Widths(t, 0), (std::vector<int>{120, 20}));
             EXPECT_EQ(CellText(t, 0, 0), "c0|c1|c2");
             EXPECT_EQ(t.Cell(0, 0)->borders, 0);
         },
         {0, 0}},
        {"divide over a block of two cells", ShapedTable({{100, 100}}),
         [](TableCommandsTest& f, ScrObjTable* t) { f.SelectCells(t, 0, 0, 0, 1); },
         2748, {}, {4},
         [](ScrObjTable& t) {
             // Each selected cell is divided by itself: its text stays in the left half and the
             // new right half gets an empty paragraph.
             EXPECT_EQ(CellText(t, 0, 0), "c0");
             EXPECT_EQ(CellText(t, 0, 1), "  ");
             EXPECT_EQ(CellText(t, 0, 2), "c1");
             EXPECT_EQ(CellText(t, 0, 3), "  ");
         },
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrObjTable* t = Show(c.spec);
        c.setup(*this, t);
        const std::string stored = SavedBytes(*static_cast<DocObjTable*>(t));
        // The answers must be waiting before the command runs, because its dialogs are opened and
        // answered inside OnCommand.
        for (const DialogAnswer& a : c.answers) script.Answer(a);
        EXPECT_EQ(view->OnCommand(c.command), 1);
        EXPECT_TRUE(script.Done());
        // The commands change the table in place. This is an ASSERT because the checks after it go
        // through t.
        ASSERT_EQ(TableAt(1), t);
        EXPECT_EQ(Counts(*t), c.counts);
        c.check(*t);
        const TableCellPos at = CaretCell(*t);
        EXPECT_EQ(at.row, c.caret.row);
        EXPECT_EQ(at.column, c.caret.column);
        EXPECT_EQ(t->CellSelection().Mode(), TableSelection::kNone);
        Undo();
        // The table is looked up again and not reached through t, so the comparison holds
        // whichever object stands there after the undo.
        ASSERT_TRUE(TableAt(1));
        EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(1))), stored);
        // The viewer goes before the text it shows. The undo records and their stream are emptied
        // as well, so that one Undo in the next case cannot reach back into this one.
        view.reset();
        text.DeleteAll();
        EditUndo::Init();
        pane.undoStream.Seek(0);
        pane.undoStream.Erase(pane.undoStream.Size());
    }
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(TableCommandsTest, DividingAtTheCaretAndARowAtTheCaretsHeight) {
    // A 101-wide cell with a text divided in its middle: two halves of 50
    // (or their minimum), the text after the caret in the new cell.
    {
        // Caret position 1 is before the first character, so 2 lies between the "c" and the "0" of
        // the text c0, and the division parts it there.
        ScrObjTable* t = Show(ShapedTable({{101, 30}}), 0, 0, 2);
        const std::string stored = SavedBytes(*static_cast<DocObjTable*>(t));
        EXPECT_EQ(view->OnCommand(2748), 1);
        EXPECT_EQ(Counts(*t), (std::vector<int>{3}));
        EXPECT_EQ(CellText(*t, 0, 0), "c");
        EXPECT_EQ(CellText(*t, 0, 1), "0");
        // Half of 101 is 50 with the odd unit dropped, but a cell is not made narrower than its
        // minimum width.
        EXPECT_EQ(int(t->Cell(0, 0)->width), std::max(50, t->MinCellWidth(0, 0)));
        EXPECT_EQ(t->Cell(0, 1)->borders, t->Cell(0, 0)->borders);
        EXPECT_EQ(CaretCell(*t).column, 0u);
        Undo();
        ASSERT_TRUE(TableAt(1));
        EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(1))), stored);
        view.reset();
        text.DeleteAll();
    }
    // At the end of the last object the new cell gets an empty text.
    {
        // Position 3 is the end of the two-character text, so nothing is left to move into the new
        // cell.
        ScrObjTable* t = Show(ShapedTable({{100}}), 0, 0, 3);
        EXPECT_EQ(view->OnCommand(2748), 1);
        EXPECT_EQ(CellText(*t, 0, 0), "c0");
        EXPECT_EQ(CellText(*t, 0, 1), "  ");
        view.reset();
        text.DeleteAll();
    }
    // A row divided at the second line of a cell: every cell's lower part
    // moves down, a shorter cell moves nothing.
    {
        TableSpec spec{RowSpec{0, 2, {CellSpec{60, 15, {"a1", "a2", "a3"}}, CellSpec{60, 15, {"b1", "b2"}},
                                      CellSpec{60, 15, {"c1"}}}}};
        ScrObjTable* t = Show(spec, 0, 0, 1);
        Caret(t, 0, 0, 1);
        // The cell's paragraphs are consecutive objects, so the index after its first object is
        // the paragraph a2.
        const int second = int(t->CellObjectIndex(0, 0)) + 1;
        t->SetCurrent(second);
        t->ObjectAt(second)->SetCaret(1, 0);
        const std::string stored = SavedBytes(*static_cast<DocObjTable*>(t));
        EXPECT_EQ(view->OnCommand(2749), 1);
        ASSERT_EQ(t->RowCount(), 2u);
        EXPECT_EQ(CellText(*t, 0, 0), "a1");
        // The paragraphs from the caret's line on move to the new row in their old order, followed
        // by the empty paragraph that the new cell was given.
        EXPECT_EQ(CellText(*t, 1, 0), "a2|a3|  ");
        EXPECT_EQ(CellText(*t, 0, 1), "b1");
        EXPECT_EQ(CellText(*t, 1, 1), "b2|  ");
        EXPECT_EQ(CellText(*t, 0, 2), "c1");
        // This cell ends above the dividing line, so its lower part is just the empty paragraph.
        EXPECT_EQ(CellText(*t, 1, 2), "  ");
        const TableCellPos at = CaretCell(*t);
        EXPECT_EQ(at.row, 1u);
        EXPECT_EQ(at.column, 0u);
        Undo();
        ASSERT_TRUE(TableAt(1));
        EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(1))), stored);
    }
}

TEST_F(TableCommandsTest, GridIsUndoneAndSpaceBetweenColumnsIsNot) {
    ScrObjTable* t = Show(ShapedTable({{40, 40}, {40, 40}}), 0, 0);
    const std::string stored = SavedBytes(*static_cast<DocObjTable*>(t));
    // Mixed borders: neither "throughout" box; the boxes follow the cell.
    script.Answer(DialogAnswer{TableGridsDlg::kTemplate, {}, {}, {1205}, IDOK});
    EXPECT_EQ(view->OnCommand(2751), 1);
    ASSERT_EQ(script.shown.size(), 1u);
    // shown holds a dialog's state as it opened and answered its state after the scripted input.
    // The four cells have borders 0 to 3, so neither box may be ticked at the start.
    EXPECT_EQ(script.shown[0].checks[1205], 0);
    EXPECT_EQ(script.shown[0].checks[1206], 0);
    EXPECT_TRUE(script.shown[0].enabled[1201]);
    for (uint32_t r = 0; r < 2; r++)
        for (uint32_t k = 0; k < 2; k++) EXPECT_EQ(t->Cell(r, k)->borders, 0x0F);
    Undo();
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(t)), stored);

    // All borders set: "Set throughout" checked, the cell's boxes disabled;
    // clearing throughout clears every border.
    script.Answer(DialogAnswer{TableGridsDlg::kTemplate, {}, {}, {}, IDOK});
    // This answer presses OK without a click. The dialog still counts as shown, which is why the
    // next one is number 3, at index 2.
    EXPECT_EQ(view->OnCommand(2751), 1);
    t->SetAllBorders();
    script.Answer(DialogAnswer{TableGridsDlg::kTemplate, {}, {}, {1206}, IDOK});
    EXPECT_EQ(view->OnCommand(2751), 1);
    ASSERT_EQ(script.shown.size(), 3u);
    // Clicking 1206 also clears 1205, which was ticked when the dialog opened: the two boxes
    // exclude each other.
    EXPECT_EQ(script.answered[2].checks[1205], 0);
    EXPECT_EQ(script.answered[2].checks[1206], 1);
    EXPECT_EQ(script.shown[2].checks[1205], 1);
    EXPECT_FALSE(script.shown[2].enabled[1201]);
    for (uint32_t r = 0; r < 2; r++)
        for (uint32_t k = 0; k < 2; k++) EXPECT_EQ(t->Cell(r, k)->borders, 0);

    // Space 7: gap 3, narrow cells widen to their new minimum; no undo.
    t->Cell(0, 0)->width = 10;
    // The size of the undo stream is noted here; it must be the same after the command, because
    // this command records nothing.
    const size_t undoBytes = pane.StreamBytes().size();
    script.Answer(DialogAnswer{RowGapsDlg::kTemplate, {{1501, "7"}}, {}, {}, IDOK});
    EXPECT_EQ(view->OnCommand(2752), 1);
    EXPECT_EQ(int(t->Row(0).gap), 3);
    // The caret is in row 0, so row 1 keeps the gap of 2 it was made with.
    EXPECT_EQ(int(t->Row(1).gap), 2);
    EXPECT_EQ(int(t->Cell(0, 0)->width), t->MinCellWidth(0, 0));
    EXPECT_GT(t->Cell(0, 0)->width, 10);
    EXPECT_EQ(pane.StreamBytes().size(), undoBytes);
}

// A cell object that can be copied once (the undo record's copy), never
// again.
class UncopyableBox : public table_test::SizedBox {
public:
    UncopyableBox() : SizedBox(20, 16) {}
    // The counter is compared before it is lowered: the first call sees 1 and copies, and later
    // calls see 0 or less and get null.
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override {
        return copies-- > 0 ? SizedBox::CopyRange(from, to, target, index, whole) : nullptr;
    }
    int copies = 1;
};

// Shifting the cells down moves objects by copying them. The undo record uses up the one copy the
// box allows, so the move itself fails partway. The table must still hold its objects then, and
// undo must bring back the stored bytes.
TEST_F(TableCommandsTest, AFailedMoveLeavesTheTableAndUndoRestoresIt) {
    ScrObjTable* t = Show(Grid(3, 2, 50));
    // The second row's first cell holds an object without a copy.
    const uint32_t at = t->CellObjectIndex(0, 1);
    auto* box = new UncopyableBox;
    static_cast<DocObjTable*>(t)->DocObjOwner::InsertObject(box, int32_t(at));
    box->SetOwner(t);
    // The object was inserted past the table's own commands, so the cell's count has to be raised
    // and the layout dropped by hand, or the rows would no longer match the objects.
    t->Cell(1, 0)->objects++;
    t->InvalidateLayout();
    t->EnsureLayout(false);
    const std::string stored = SavedBytes(*static_cast<DocObjTable*>(t));
    SelectCells(t, 0, 0, 1, 0);
    script.Answer(AnswerCells(1402));
    // The command is run on the table itself, so that CodeOf sees the error it raises.
    EXPECT_EQ(CodeOf([&] { t->Command(2747); }), kErrInternal);
    ASSERT_EQ(TableAt(1), t);
    EXPECT_EQ(int(t->Cell(1, 0)->objects), 2);
    // The same box must still be in its old place: an object whose copy failed must not have been
    // removed.
    EXPECT_EQ(t->DocObjOwner::ObjectAt(at), static_cast<DocObject*>(box));
    Undo();
    ASSERT_TRUE(TableAt(1));
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(1))), stored);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(TableCommandsTest, CommandStatesNeverThrowAndFollowTheSituation) {
    ScrObjTable* t = Show(ShapedTable({{40}, {40}, {40, 40}}), 0, 0);
    auto state = [&](int id) {
        // Bit 4 is added here to mark an answered command; 1 is enabled and 2 is checked. So 5 is
        // enabled, 7 enabled and checked, 4 answered but disabled, and 0 not answered.
        int s = 0;
        const int answered = t->CommandState(id, &s);
        return answered ? s | 4 : 0;  // 4: answered
    };
    // Edit mode with a current cell object.
    for (int id : {2742, 2743, 2744, 2745, 2746, 2747, 2748, 2749, 2751, 2752}) EXPECT_EQ(state(id), 5) << id;
    EXPECT_EQ(state(2750), 4);  // no block
    SelectCells(t, 0, 0, 1, 0);
    EXPECT_EQ(state(2750), 4);  // rows of one cell each
    // Row 1 has one cell and row 2 has two. One row with two selected cells is enough to enable
    // the union.
    SelectCells(t, 1, 0, 2, 1);
    EXPECT_EQ(state(2750), 5);  // a row of two
    // Placement as the format commands show it.
    SelectCells(t, 0, 0, 0, 0);
    view->selection.Clear();
    Caret(t, 0, 0);
    const struct {
        uint16_t word;
        int checked;  // the command checked (0: none)
        // The word 0x11 ticks two commands, 2901 and 2904. This field names the second one.
        int also;
    } placements[] = {{0x10, 0, 0}, {0x11, 2901, 2904}, {0x12, 2902, 0}, {0x13, 2903, 0}, {0, 2905, 0}};
    for (const auto& p : placements) {
        t->wordA = p.word;
        for (int id = 2901; id <= 2906; id++) {
            // 2906 is answered but not enabled for any of these words. The others are enabled, and
            // those that match the placement are also checked.
            const int expected = id == 2906 ? 4 : (id == p.checked || id == p.also) ? 7 : 5;
            EXPECT_EQ(state(id), expected) << "word " << p.word << " command " << id;
        }
    }
    // No current cell object: answered, not enabled; the grid stays on.
    t->SetCurrent(-1);
    EXPECT_EQ(state(2742), 4);
    EXPECT_EQ(state(2750), 4);
    EXPECT_EQ(state(2751), 5);
    // Read mode: the table commands are not answered.
    pane.edit = 0;
    EXPECT_EQ(state(2742), 0);
    EXPECT_EQ(state(2751), 0);
    pane.edit = 1;
    // No question of any command in any of these situations throws.
    for (int edit : {0, 1})
        for (int current : {-1, 0, 2}) {
            pane.edit = edit;
            t->SetCurrent(current);
            // The range goes well beyond the table's own commands, since a state may be asked for
            // any number. Object -1 stands for no current object.
            for (int id = 2600; id <= 2960; id++) {
                int s = 0;
                EXPECT_NO_THROW(t->CommandState(id, &s)) << id;
            }
        }
    pane.edit = 1;
    // A table outside a viewer does nothing.
    SDocTextField loose(5);
    // This table belongs to a bare text field with no viewer, so the commands have no caret or
    // selection to work on and must return 0.
    ScrObjTable* alone = AddTable(loose, Grid(1, 1));
    EXPECT_EQ(alone->Command(2744), 0);
    EXPECT_EQ(alone->Command(2745), 0);
}

TEST_F(TableCommandsTest, PlacementAsAParagraphFormatAndUndo) {
    ScrObjTable* t = Show(Grid(2, 2, 50));
    t->wordA = 0;
    EXPECT_EQ(t->Format(), 0x8000);
    EXPECT_EQ(t->FormatCommandMask(), 0x8003);
    // Each case gives the word before, the format set, the word after and the format then read.
    // The low two bits of the word give the format less one: 0x12 reads as 1 and 0x13 as 2. A word
    // of 0 reads as 0x8000.
    const struct {
        uint16_t before;
        int word;
        uint16_t after;
        int format;
    } cases[] = {{0, 1, 2, 1}, {0x12, 0, 0, 0x8000}, {0x12, 3, 0x11, 0}, {0x13, 0x8000, 0x11, 0}, {0x11, 2, 0x13, 2}};
    for (const auto& c : cases) {
        t->wordA = c.before;
        {
            // The group has its own scope so that its destructor has closed the undo step before
            // Undo is called.
            UndoGroup group(view.get(), 0);
            t->SetFormat(c.word);
        }
        EXPECT_EQ(t->wordA, c.after) << c.word;
        EXPECT_EQ(t->Format(), c.format) << c.word;
        Undo();
        // The expected format is worked out from the word before the change, by the same rule of
        // the low two bits.
        EXPECT_EQ(t->Format(), c.before == 0 ? 0x8000 : (c.before & 3) == 2 ? 1 : (c.before & 3) == 3 ? 2 : 0);
    }
    // Cells selected: the cells' paragraphs answer.
    for (uint32_t i = 0; i < t->Count(); i++)
        static_cast<ScrObjText*>(t->ObjectAt(int(i)))->SetStyle(i < 2 ? kAlignRightText : kAlignCentreText);
    // The loop set the first row's two texts to the right and the second row's to the centre, so
    // this selection is uniform and the larger one below is mixed and gives -1.
    SelectCells(t, 0, 0, 0, 1);
    EXPECT_EQ(t->Format(), 0);
    // Compared with the table's own mask of 0x8003, selected cells add the bit 0x4000.
    EXPECT_EQ(t->FormatCommandMask(), 0xC003);
    EXPECT_EQ(t->SelectedCellsState(1), kAlignRightText);
    // The viewer's command states take the cells' answer.
    EXPECT_EQ(view->RangeHasFormat(1), 1);
    EXPECT_EQ(view->RangeFormatCommon(1), kAlignRightText);
    SelectCells(t, 0, 0, 1, 1);
    EXPECT_EQ(t->SelectedCellsState(1), -1);
    EXPECT_EQ(view->RangeFormatCommon(1), -1);
}

// A cell object whose font change fails.
class FontFailsBox : public table_test::SizedBox {
public:
    FontFailsBox() : SizedBox(20, 16) {}
    void ApplyFontAttrs(const FontRecord&, int*, int*, int) override { ThrowError(651); }
};

TEST_F(TableCommandsTest, FontsAcrossCells) {
    ScrObjTable* t = Show(Grid(1, 3, 60));
    FontRecord bold;
    bold.attributes = 1;
    // Just the first two of the three cells become bold, which gives one selection that is mixed
    // and one that is bold throughout.
    for (int i = 0; i < 2; i++) {
        int from = 1, to = kEndPosition;
        t->ObjectAt(i)->ApplyFontAttrs(bold, &from, &to, 1);
    }
    SelectCells(t, 0, 0, 0, 2);
    // In the two low bits, 1 means the attribute is not set everywhere in the selection and 3 that
    // it is.
    EXPECT_EQ(t->FontAttrState(0, 0, bold, 1) & 3, 1);
    SelectCells(t, 0, 0, 0, 1);
    EXPECT_EQ(t->FontAttrState(0, 0, bold, 1) & 3, 3);

    // One rows record first, before the texts change.
    SelectCells(t, 0, 0, 0, 2);
    FontRecord italic;
    italic.attributes = 2;
    {
        UndoGroup group(view.get(), 0);
        int from = 0, to = kEndPosition;
        const int before = EditUndo::Count();
        t->ApplyFontAttrs(italic, &from, &to, 2);
        ASSERT_GT(EditUndo::Count(), before);
        // The number of records before the call is also the index of the first record the call
        // adds. That one has to be the rows record, so that undo has the cells as they were before
        // any text changed.
        EXPECT_EQ(EditUndo::RecordAt(before)->type, 17);
    }
    EXPECT_EQ(t->FontAttrState(0, 0, italic, 2) & 3, 3);

    // A failing cell object: the others still change, then its error.
    auto* box = new FontFailsBox;
    // The box becomes the second object of the first cell, so the texts of the other two cells
    // move on to indexes 2 and 3.
    static_cast<DocObjTable*>(t)->DocObjOwner::InsertObject(box, 1);
    box->SetOwner(t);
    t->Cell(0, 0)->objects++;
    t->InvalidateLayout();
    t->EnsureLayout(false);
    SelectCells(t, 0, 0, 0, 2);
    FontRecord under;
    under.attributes = 4;
    int from = 0, to = kEndPosition;
    EXPECT_EQ(CodeOf([&] {
                  // The group lives inside the lambda, so it is closed while the error passes
                  // through and no step is left open.
                  UndoGroup group(view.get(), 0);
                  t->ApplyFontAttrs(under, &from, &to, 3);
              }),
              651);
    int a = 1, b = kEndPosition;
    // Object 3 is the text of the last cell, which comes after the failing box. It must be
    // underlined even though the call ended with an error.
    EXPECT_EQ(t->ObjectAt(3)->FontAttrState(a, b, under, 3) & 2, 2);
}

TEST_F(TableCommandsTest, InsertTableAtTheCaret) {
    Paragraph("before after ");
    // The caret stands after "before " with its seven characters, because position 1 is the start.
    TestViewer& v = Edit(0, 8);
    int s = 0;
    v.CommandState(2740, &s);
    EXPECT_EQ(s & 1, 1);
    // The product of columns and rows stays at 8191 or less.
    script.Answer(DialogAnswer{InsTableDlg::kTemplate, {{1502, "300"}, {1501, "31"}}, {}, {}, IDCANCEL});
    // The number typed last is kept and the other one is cut. With 31 columns, 8191 / 31 allows
    // 264 rows in place of 300; with 999 rows, 8191 / 999 allows 8 columns in place of 31.
    script.Answer(DialogAnswer{InsTableDlg::kTemplate, {{1501, "31"}, {1502, "999"}}, {}, {}, IDCANCEL});
    v.OnCommand(2740);
    v.OnCommand(2740);
    ASSERT_EQ(script.answered.size(), 2u);
    EXPECT_EQ(script.shown[0].texts[1501], "2");
    EXPECT_EQ(script.shown[0].texts[1503], "30");
    EXPECT_EQ(script.shown[0].checks[1201], 1);
    EXPECT_EQ(script.answered[0].texts[1502], "264");
    EXPECT_EQ(script.answered[1].texts[1501], "8");
    // Both dialogs were cancelled, so the text still has its one paragraph.
    EXPECT_EQ(text.Count(), 1u);

    for (int grid : {0, 1}) {
        SCOPED_TRACE(grid);
        script.Answer(DialogAnswer{InsTableDlg::kTemplate, {{1501, "3"}, {1502, "2"}}, {{1201, grid}}, {}, IDOK});
        v.OnCommand(2740);
        // The paragraph is split at the caret: the part before it, the table, and the part after
        // it.
        ASSERT_EQ(text.Count(), 3u);
        ScrObjTable* t = TableAt(1);
        ASSERT_TRUE(t);
        EXPECT_EQ(Counts(*t), (std::vector<int>{3, 3}));
        for (uint32_t r = 0; r < 2; r++) {
            EXPECT_EQ(int(t->Row(r).leftIndent), 10);
            EXPECT_EQ(int(t->Row(r).gap), 1);
            for (uint32_t k = 0; k < 3; k++) {
                EXPECT_EQ(int(t->Cell(r, k)->width), 30);
                EXPECT_EQ(t->Cell(r, k)->borders, grid ? 0x0F : 0);
                EXPECT_EQ(CellText(*t, r, k), "  ");
            }
        }
        EXPECT_EQ(v.current, 1);
        s = 0;
        v.CommandState(2740, &s);
        EXPECT_EQ(s & 1, 0);  // not inside a table
        Undo();
        // One undo must both remove the table and join the two parts of the paragraph again.
        ASSERT_EQ(text.Count(), 1u);
        const std::vector<uint8_t> b = static_cast<ScrObjText*>(v.ObjectAt(0))->Bytes();
        EXPECT_EQ(std::string(b.begin(), b.end()), "before after ");
        v.SetCurrent(0);
        // Puts the caret back so that the second pass splits the paragraph at the same place.
        v.ObjectAt(0)->SetCaret(8, 0);
    }
    pane.edit = 0;
    s = 0;
    v.CommandState(2740, &s);
    EXPECT_EQ(s & 1, 0);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(TableCommandsTest, FormatCommandsOnTheTableItself) {
    ScrObjTable* t = Show(Grid(2, 2, 50));
    t->wordA = 0;
    // Nothing selected inside: the command sets the table's placement.
    EXPECT_EQ(view->OnCommand(2903), 1);
    EXPECT_EQ(t->wordA & 3, 3);
    // "Select table", then a format command.
    EXPECT_EQ(view->OnCommand(2744), 1);
    // Although the cells are selected now, the command must still change the table's own
    // placement, from 3 to 2, instead of formatting the paragraphs in the cells.
    EXPECT_EQ(view->OnCommand(2902), 1);
    EXPECT_EQ(t->wordA & 3, 2);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

struct MarkCall {
    int from, to;
    uint32_t key;
    // In the calls below, target is the marker value of a link already in the range, or 0 if there
    // is none; notes is 1 for a bookmark and 0 for a hyperlink.
    int target, notes;
};
std::vector<MarkCall> gMarks;

// Hyperlinks and bookmarks reach the table's cells through the viewer's
// bookmark hooks, here recording what they were given.
class TableBookmarkTest : public TableCommandsTest {
protected:
    void TearDown() override {
        // The hooks are global and would stay set for the tests that follow, so they are cleared
        // before the rest of the fixture is taken down.
        TheBookmarkHooks() = BookmarkHooks{};
        TableCommandsTest::TearDown();
    }
    void Register() {
        gMarks.clear();
        BookmarkHooks& h = TheBookmarkHooks();
        h.canSetBookmark = [](ScrObjText&, int, int) { return 1; };
        h.setBookmark = [](ScrObjText&, int from, int to, uint32_t key, int target, int notes) {
            gMarks.push_back({from, to, key, target, notes});
        };
    }
    // 0 not answered, 4 answered, 5 enabled.
    int State(ScrObjTable* t, int id) {
        int s = 0;
        return t->CommandState(id, &s) ? s | 4 : 0;
    }
};

TEST_F(TableBookmarkTest, TheOneLinkOfACellRangeIsMarkedAndTwoAreRefused) {
    // Cell 0 holds two references, cell 1 plain words.
    const std::string twoLinks("\0ab\1 \0cd\1", 9);
    Paragraph("before ");
    ScrObjTable* t = AddTable(text, TableSpec{RowSpec{0, 2, {CellSpec{120, kAllBorders, {twoLinks}},
                                                            CellSpec{120, kAllBorders, {"plain words"}}}}});
    Paragraph("after ");
    auto* linked = dynamic_cast<ScrObjText*>(t->DocObjOwner::ObjectAt(0));
    for (uint32_t k = 0; k < 2; k++) {
        linked->Markers().InsertAt(k, 1);
        // The markers are numbered 300 and 301 in the order of the two references, so the target
        // passed to the hook tells which reference was found.
        linked->Markers()[k] = DocMarker{uint16_t(kRunMarker | kMarkLink), 300u + k};
    }
    // Its number, 77, is what the bookmark hook must receive as the key. The viewer is made here
    // and not by Show, because it has to be given this document.
    ScreenDoc doc;
    doc.SetNumber(77);
    view = std::make_unique<TestViewer>(&pane, &doc, &text, nullptr);
    view->MoveChild(RECT{0, 0, 600, 300});
    pane.undoView = view.get();
    ::SetFocus(view->handle);
    headless::Pump();
    t->EnsureLayout(false);
    Caret(t, 0, 1, 3);

    // Without the document windows' hooks nothing is offered.
    for (int id : {2610, 2920}) EXPECT_EQ(State(t, id), 0) << id;
    Register();
    // A caret in a cell: the bookmark goes to the caret.
    EXPECT_EQ(State(t, 2920), 5);
    EXPECT_EQ(t->Command(2920), 1);
    ASSERT_EQ(gMarks.size(), 1u);
    // With no selection both ends are the caret's position in its own paragraph, not a position in
    // the table.
    EXPECT_EQ(gMarks[0].from, 3);
    EXPECT_EQ(gMarks[0].to, 3);
    EXPECT_EQ(gMarks[0].key, 77u);
    EXPECT_EQ(gMarks[0].notes, 1);

    // A range inside the second cell: its offsets; a hyperlink there.
    const int plain = t->PositionOf(1);
    view->StartSelection(plain + 2, plain + 7, t, 1);
    t->UpdateCellSelection();
    ASSERT_EQ(t->CellSelection().Mode(), TableSelection::kText);
    EXPECT_EQ(State(t, 2610), 5);
    EXPECT_EQ(t->Command(2610), 1);
    ASSERT_EQ(gMarks.size(), 2u);
    // Compared by minimum and maximum, so the check does not depend on which end of the range is
    // passed first.
    EXPECT_EQ(std::min(gMarks[1].from, gMarks[1].to), 2);
    EXPECT_EQ(std::max(gMarks[1].from, gMarks[1].to), 7);
    EXPECT_EQ(gMarks[1].notes, 0);
    EXPECT_EQ(gMarks[1].target, 0);

    // Over one reference: that reference is the existing link.
    view->StartSelection(1, 4, t, 1);
    t->UpdateCellSelection();
    EXPECT_EQ(t->Command(2610), 1);
    ASSERT_EQ(gMarks.size(), 3u);
    EXPECT_EQ(gMarks[2].target, 300);
    // Over both references: answered, refused, nothing marked.
    view->StartSelection(1, 10, t, 1);
    t->UpdateCellSelection();
    EXPECT_EQ(State(t, 2610), 4);
    // Returning 1 means the command was answered, not that it was carried out; the unchanged
    // number of marks shows the refusal.
    EXPECT_EQ(t->Command(2610), 1);
    EXPECT_EQ(gMarks.size(), 3u);

    // Hyperlinks are an edit: read mode answers and refuses them.
    pane.edit = 0;
    EXPECT_EQ(State(t, 2610), 4);
    pane.edit = 1;
    // No list in the table: "Put in folder" is not the table's.
    EXPECT_EQ(State(t, 2616), 0);
    // Nothing selected and no current object: the command ends quietly,
    // its state is not enabled.
    view->selection.Clear();
    t->UpdateCellSelection();
    t->SetCurrent(-1);
    EXPECT_EQ(State(t, 2920), 4);
    // The command does nothing and leaves by ErrCancel, so a caller has to be ready for that
    // exception.
    EXPECT_THROW(t->Command(2920), ErrCancel);
    EXPECT_EQ(gMarks.size(), 3u);

    // A picture as the current cell object: its own hyperlink dialog.
    auto* picture = new ScrObjPict(static_cast<DocObjTable*>(t));
    auto* data = new PictureData(40, 30);
    picture->SetPicture(data);
    // The test lets go of its own hold on the data; the picture goes on using what it was given.
    data->Release();
    static_cast<DocObjTable*>(t)->DocObjOwner::InsertObject(picture, 1);
    picture->SetOwner(t);
    t->Cell(0, 0)->objects++;
    t->InvalidateLayout();
    t->EnsureLayout(false);
    // Static, so that the hook can set it without capturing anything.
    static ScreenObj* hyperlinked = nullptr;
    EXPECT_EQ(State(t, 2610), 4) << "without the picture's hook";
    TheBookmarkHooks().setPictureHyperlink = [](Viewer&, ScreenObj& p) { hyperlinked = &p; };
    t->SetCurrent(1);
    EXPECT_EQ(State(t, 2610), 5);
    EXPECT_EQ(State(t, 2920), 4) << "a picture carries no bookmark";
    // Inserting the picture may already have marked the table as modified. The flag is cleared so
    // that the later check shows the command's own effect.
    t->SetModified(0);
    EXPECT_EQ(t->Command(2610), 1);
    EXPECT_EQ(hyperlinked, static_cast<ScreenObj*>(picture));
    EXPECT_TRUE(t->IsModified());
    // The viewer is a member of the fixture and would outlive doc, which is local to this test, so
    // it has to go first.
    view.reset();
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

// A picture-like object that takes the window's palette when offered.
std::vector<intptr_t> gPaletteOffers;
class PaletteBox : public table_test::SizedBox {
public:
    PaletteBox() : SizedBox(20, 16) {}
    // Objects are moved by copying, so this must put a real new box into the target. It is that
    // copy, not the first box, which the test expects to be offered the palette.
    DocObject* CopyRange(int, int, DocObjOwner* target, int index, int) override {
        auto* copy = new PaletteBox;
        target->InsertObject(copy, index);
        return copy;
    }
    int Request(int code, intptr_t a, intptr_t) override {
        if (code != kRequestPalette) return 0;
        // Records the handler that was offered; returning 1 tells the caller that the request was
        // answered.
        gPaletteOffers.push_back(a);
        return 1;
    }
};

TEST_F(TableCommandsTest, AnObjectMovedToANewRowIsOfferedTheWindowsPalette) {
    ScrObjTable* t = Show(TableSpec{RowSpec{0, 2, {CellSpec{60, 15, {"a1", "a2"}}, CellSpec{60, 15, {"b1"}}}}});
    // The box after the second paragraph moves with it when the row divides
    // at the second paragraph's line.
    auto* box = new PaletteBox;
    static_cast<DocObjTable*>(t)->DocObjOwner::InsertObject(box, 2);
    box->SetOwner(t);
    t->Cell(0, 0)->objects++;
    t->InvalidateLayout();
    t->EnsureLayout(false);
    Caret(t, 0, 0, 1);
    t->SetCurrent(1);
    t->ObjectAt(1)->SetCaret(1, 0);
    // Offers made while the box was inserted and laid out do not count, just those from the
    // command.
    gPaletteOffers.clear();
    EXPECT_EQ(view->OnCommand(2749), 1);
    ASSERT_EQ(t->RowCount(), 2u);
    // Exactly one offer is expected. The pane is cast to PaletteHandler before it becomes an
    // integer, because the address of a base class can differ from that of the whole object.
    EXPECT_EQ(gPaletteOffers, std::vector<intptr_t>{reinterpret_cast<intptr_t>(static_cast<PaletteHandler*>(&pane))});
    // The lower cell holds the paragraph a2 first and the box after it, so the box is one past the
    // cell's first object.
    EXPECT_TRUE(dynamic_cast<PaletteBox*>(t->DocObjOwner::ObjectAt(t->CellObjectIndex(0, 1) + 1)));
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

// The bold runs of a paragraph as {start, end} byte offsets.
std::vector<std::pair<uint32_t, uint32_t>> BoldRuns(ScreenObj* o) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    auto* p = dynamic_cast<ScrObjText*>(o);
    if (!p) return runs;
    uint32_t index = 0, start = 0, end = 0;
    FontRecord font;
    // The call advances index itself and returns 0 after the last run. Runs that are not bold are
    // skipped, so an empty result means that no part of the text is bold, or that the object is
    // not a text.
    while (p->NextFontRun(&index, &start, &end, &font))
        if (font.attributes & 1) runs.push_back({start, end});
    return runs;
}

// Looks at the first object of each cell and is content with one bold run there, which is enough
// for the single-paragraph cells of Grid.
bool CellsBold(ScrObjTable& t, uint32_t row) {
    for (uint32_t k = 0; k < t.CellCount(row); k++)
        if (BoldRuns(t.ObjectAt(int(t.CellObjectIndex(k, row)))).empty()) return false;
    return true;
}

// The text holds two paragraphs, the table as object 2, two more paragraphs as 3 and 4, and a
// second table as 5. The objects outside the selections show whether the bold goes too far.
TEST_F(TableCommandsTest, BoldThroughATableReachesTheRowsItsSelectionHolds) {
    Paragraph("top ");
    Paragraph("before ");
    ScrObjTable* t = AddTable(text, Grid(3, 2));
    Paragraph("after ");
    Paragraph("end ");
    ScrObjTable* other = AddTable(text, Grid(1, 2));
    TestViewer& v = Open(600, 300);
    pane.undoView = &v;
    ::SetFocus(v.handle);
    headless::Pump();
    t->EnsureLayout(false);
    FontRecord bold;
    bold.attributes = 1;
    // Replaces the viewer's selection with one range, given as start object, start offset, end
    // object and end offset.
    auto select = [&](SelectionEl e) {
        v.selection.Clear();
        v.selection.At(0) = e;
        v.selection.current = 0;
    };

    // A range that stays beside the table leaves the list as it is.
    select(SelectionEl{0, 2, 1, 3});
    ViewerSelection ranges;
    v.SelectedRanges(ranges);
    ASSERT_EQ(ranges.Count(), 1u);
    EXPECT_EQ(uint32_t(ranges[0].endObject), 1u);

    // From inside row 1 to the paragraph after: the table holds rows 1-2,
    // which it puts in its slot.
    const int inRow1 = t->PositionOf(int(t->CellObjectIndex(0, 1))) + 2;
    select(SelectionEl{2, uint32_t(inRow1), 3, 3});
    v.SelectedRanges(ranges);
    ASSERT_EQ(ranges.Count(), 2u);
    EXPECT_EQ(uint32_t(ranges[0].startObject), 2u);
    EXPECT_EQ(uint32_t(ranges[0].endObject), 2u);
    // In the table's slot the offsets are row numbers, and the last row is included: 1 to 2 stands
    // for the second and the third row.
    EXPECT_EQ(uint32_t(ranges[0].startOffset), 1u);
    EXPECT_EQ(uint32_t(ranges[0].endOffset), 2u);
    EXPECT_EQ(uint32_t(ranges[1].startObject), 3u);
    v.FontAttributes(&bold, 1);
    EXPECT_FALSE(CellsBold(*t, 0));
    // Checked separately, because CellsBold is already false when a single cell is plain.
    EXPECT_TRUE(BoldRuns(t->ObjectAt(0)).empty());
    EXPECT_TRUE(CellsBold(*t, 1));
    EXPECT_TRUE(CellsBold(*t, 2));
    ASSERT_EQ(BoldRuns(v.ObjectAt(3)).size(), 1u);
    EXPECT_EQ(BoldRuns(v.ObjectAt(3))[0].first, 0u);
    EXPECT_TRUE(BoldRuns(v.ObjectAt(1)).empty());
    // Takes the bold back, so that the next part starts from plain text and rows 1 and 2 cannot
    // pass on what was left over.
    Undo();

    // From the middle of the paragraph before to the one after: both
    // paragraphs and every row, nothing else.
    select(SelectionEl{1, 3, 3, 3});
    v.SelectedRanges(ranges);
    ASSERT_EQ(ranges.Count(), 3u);
    EXPECT_EQ(uint32_t(ranges[1].startObject), 2u);
    EXPECT_EQ(uint32_t(ranges[1].endOffset), 2u);
    v.FontAttributes(&bold, 1);
    for (uint32_t r = 0; r < 3; r++) EXPECT_TRUE(CellsBold(*t, r)) << r;
    ASSERT_EQ(BoldRuns(v.ObjectAt(1)).size(), 1u);
    // The selection starts at offset 3 within the paragraph, so its first bold run must not begin
    // at byte 0.
    EXPECT_GT(BoldRuns(v.ObjectAt(1))[0].first, 0u);
    EXPECT_FALSE(BoldRuns(v.ObjectAt(3)).empty());
    EXPECT_TRUE(BoldRuns(v.ObjectAt(0)).empty());
    EXPECT_TRUE(BoldRuns(v.ObjectAt(4)).empty());
    EXPECT_FALSE(CellsBold(*other, 0));
    // With both paragraphs and every row changed, the same selection must report the attribute as
    // set throughout.
    EXPECT_EQ(v.FontAttrState(&bold, 1), 3);
}

}  // namespace
}  // namespace viewer_window_test
