// Table edits undone through the viewer's undo log: a split and a join come
// back to the stored bytes in one step, rows recorded before an edit come
// back, and objects inserted into a cell are taken out of its count again.
#include "TableFixture.h"
#include "ViewerWindowFixture.h"
#include "platform/headless.h"
#include "viewer/EditUndo.h"

namespace viewer_window_test {
namespace {

using table_test::AddTable;
using table_test::Grid;
using table_test::SavedBytes;

class TableUndoTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        RegisterScrObjTable();
        EditUndo::Init();
        pane.edit = 1;
    }
    ScrObjTable* TableAt(uint32_t i) { return dynamic_cast<ScrObjTable*>(text.ObjectAt(i)); }
    TestViewer& Show() {
        TestViewer& v = Open(500, 300);
        pane.undoView = &v;
        return v;
    }
    void Undo() {
        pane.UndoStep();
        platform::headless::Pump();
    }
};

TEST_F(TableUndoTest, ASplitAndAJoinAreUndoneToTheStoredBytes) {
    Paragraph("before ");
    ScrObjTable* t = AddTable(text, Grid(10, 2));
    Paragraph("after ");
    TestViewer& v = Show();
    t->EnsureLayout(false);
    const std::string whole = SavedBytes(*static_cast<DocObjTable*>(t));
    {
        UndoGroup group(&v, 0);
        ASSERT_TRUE(t->SplitTable(6));
    }
    ASSERT_EQ(text.Count(), 4u);
    Undo();
    ASSERT_EQ(text.Count(), 3u);
    ASSERT_TRUE(TableAt(1));
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(1))), whole);

    // Split without recording, then joined and undone.
    {
        UndoSuspend quiet(&v);
        TableAt(1)->SplitTable(3);
    }
    ASSERT_EQ(text.Count(), 4u);
    const std::string first = SavedBytes(*static_cast<DocObjTable*>(TableAt(1)));
    const std::string second = SavedBytes(*static_cast<DocObjTable*>(TableAt(2)));
    {
        UndoGroup group(&v, 0);
        EXPECT_GT(TableAt(1)->MergeNext(0, nullptr), 0);
    }
    ASSERT_EQ(text.Count(), 3u);
    Undo();
    ASSERT_EQ(text.Count(), 4u);
    ASSERT_TRUE(TableAt(1) && TableAt(2));
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(1))), first);
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(TableAt(2))), second);
}

TEST_F(TableUndoTest, RecordedRowsAndCellCountsComeBack) {
    Paragraph("before ");
    ScrObjTable* t = AddTable(text, Grid(2, 2));
    TestViewer& v = Show();
    t->EnsureLayout(false);
    const std::string stored = SavedBytes(*static_cast<DocObjTable*>(t));
    {
        // Rows recorded, then widths and borders changed.
        UndoGroup group(&v, 0);
        EditUndo::RecordTableRows(&v, t);
        t->Cell(0, 0)->width = 150;
        t->SetCellBorders(1, 1, 0);
    }
    Undo();
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(t)), stored);

    // An empty paragraph inserted into a cell with its undo record.
    {
        UndoGroup group(&v, 0);
        TableCellPos cell{1, 0};
        t->InsertEmptyText(int(t->CellObjectIndex(0, 1)) + 1, false, true, &cell);
    }
    EXPECT_EQ(int(t->Cell(1, 0)->objects), 2);
    Undo();
    EXPECT_EQ(int(t->Cell(1, 0)->objects), 1);
    EXPECT_EQ(t->Count(), 4u);
    EXPECT_EQ(SavedBytes(*static_cast<DocObjTable*>(t)), stored);
}

}  // namespace
}  // namespace viewer_window_test
