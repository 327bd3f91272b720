// What lies under a point of a table, and keys in edit mode through a real
// viewer with injected keys: Tab between cells and into a new row, cells
// never joined by Delete or Backspace, Enter inside its cell, and the undo
// of a new row.
#include "TableFixture.h"
#include "ViewerWindowFixture.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "core/Resources.h"
#include "gui/Draw.h"
#include "gui/MenuCfg.h"
#include "platform/menus.h"
#include "gui/Edit.h"
#include "viewer/EditUndo.h"

namespace table_test {
namespace {

class TableHitTest : public TableTest {};

TEST_F(TableHitTest, PointsFindCellsObjectsAndBorders) {
    // Row 0: a tall cell of three paragraphs beside a short one; rows 1
    // and 2 one line each. Gap 4, cells 80 wide.
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 4, {CellSpec{80, kAllBorders, {"a", "b", "c"}}, CellSpec{80}}},
                                    RowSpec{0, 4, {CellSpec{80}, CellSpec{80}}},
                                    RowSpec{0, 4, {CellSpec{80}, CellSpec{80}}}});
    t.EnsureLayout(false);
    const int line = t.Row(1).height - 2;
    const int row1 = t.RowTop(1);
    ASSERT_GT(t.Row(0).height, t.Row(1).height);
    struct Case {
        const char* what;
        int x, y, flags;
        int index;  // -1 none
    } cases[] = {
        {"in a cell's gap, plain", 82, 5, 0, -1},
        {"in a cell's gap, nearest", 82, 5, ScrObjTable::kHitNearest, 3},
        {"inside the short cell", 100, 5, 0, 3},
        {"right of the last cell, nearest", 300, 5, ScrObjTable::kHitNearest, 3},
        {"right of the last cell, plain", 300, 5, 0, -1},
        {"below the short cell, nearest: the taller left one", 100, 1 + 2 * line + 2, ScrObjTable::kHitNearest, 2},
        {"below the short cell, plain", 100, 1 + 2 * line + 2, 0, -1},
        {"on the row boundary with clamp: the upper row", 40, row1, ScrObjTable::kHitClamp, 2},
        {"on the row boundary without: the lower row", 40, row1, 0, 4},
        {"above the table with clamp", 40, -5, ScrObjTable::kHitClamp, 0},
        {"below the table with clamp", 40, 1000, ScrObjTable::kHitClamp, 7},
        {"below the table", 40, 1000, 0, -1},
    };
    for (const Case& c : cases) {
        int index = -1, offset = -1;
        ScreenObj* o = t.HitTest(c.x, c.y, c.flags, &index, &offset);
        if (c.index < 0) {
            EXPECT_EQ(o, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(o, t.ObjectAt(c.index)) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_GE(offset, 0) << c.what;
    }
    TableCellPos cell;
    EXPECT_FALSE(t.CellAtPoint(82, 5, 0, cell));
    ASSERT_TRUE(t.CellAtPoint(82, 5, ScrObjTable::kHitNearest, cell));
    EXPECT_TRUE(TableCellPos::Equal(cell, {0, 1}));
    ASSERT_TRUE(t.CellAtPoint(40, row1, 0, cell));
    EXPECT_EQ(cell.row, 1u);
    EXPECT_TRUE(t.NearBorder(82, 5));
    EXPECT_TRUE(t.NearBorder(158, row1 + 3));
    EXPECT_TRUE(t.NearBorder(1, 5));
    EXPECT_FALSE(t.NearBorder(100, 5));
    // Clicks on a line are not selections in edit mode, nor carets.
    owner->edit = 1;
    const int top = owner->ObjectTop(&t, 0);
    EXPECT_EQ(t.CanSelectAt(80, top + 5), 0);
    EXPECT_EQ(t.CanSelectAt(100, top + 5), 1);
    EXPECT_EQ(t.CanPlaceCaretAt(80, top + 5), 0);
    EXPECT_EQ(t.AreaKindAt(80, 5), 6);
}

TEST_F(TableHitTest, TheContextMenuAddsTheTableCommandsInEditMode) {
    LoadMainResourceLibrary();
    ScrObjTable& t = Load(Grid(1, 2));
    t.EnsureLayout(false);
    auto items = [](MenuCfg* m) {
        std::vector<UINT> ids;
        HMENU popup = m ? GetSubMenu(m->Load(), 0) : nullptr;
        for (int i = 0; popup && i < GetMenuItemCount(popup); i++) ids.push_back(GetMenuItemID(popup, i));
        return ids;
    };
    // Reading: the cell's own menu as it is.
    const std::vector<UINT> reading = items(t.ContextMenu(20, 5, 0));
    ASSERT_FALSE(reading.empty());
    EXPECT_EQ(reading.front(), 2601u);
    EXPECT_EQ(std::count(reading.begin(), reading.end(), 2742u), 0);
    // Editing: the paragraph's edit menu, then the table's commands.
    owner->edit = 1;
    const std::vector<UINT> editing = items(t.ContextMenu(20, 5, 0));
    ASSERT_FALSE(editing.empty());
    EXPECT_EQ(editing.front(), 2702u);
    const auto table = std::find(editing.begin(), editing.end(), 2742u);
    ASSERT_NE(table, editing.end());
    EXPECT_EQ(std::vector<UINT>(table, table + 3), (std::vector<UINT>{2742, 2743, 2744}));
    EXPECT_EQ(editing.back(), 2752u);
    // Asked again, the commands are there once.
    const std::vector<UINT> again = items(t.ContextMenu(20, 5, 0));
    EXPECT_EQ(again, editing);
    EXPECT_EQ(t.ContextMenu(20, 500, 0), nullptr);
}

TEST_F(TableHitTest, DraggingAColumnLineMovesItInEveryRowSharingIt) {
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{60}, CellSpec{60}}}, RowSpec{0, 2, {CellSpec{60}, CellSpec{60}}},
                                    RowSpec{0, 2, {CellSpec{50}, CellSpec{70}}}});
    t.EnsureLayout(false);
    owner->edit = 1;
    LoadMainResourceLibrary();  // the column-resize cursor
    ASSERT_NE(ProgramCursor(2), nullptr);
    EXPECT_EQ(t.CursorAt(60, 5), ProgramCursor(2));
    EXPECT_NE(t.CursorAt(30, 5), ProgramCursor(2));
    owner->edit = 0;
    EXPECT_NE(t.CursorAt(60, 5), ProgramCursor(2));
    owner->edit = 1;
    auto drag = [&](int from, int to) {
        EXPECT_EQ(t.Mouse(513, from, 5), 1);
        EXPECT_TRUE(t.Dragging());
        EXPECT_EQ(t.Mouse(512, to, 5), 1);
        EXPECT_EQ(t.Mouse(514, to, 5), 1);
        EXPECT_FALSE(t.Dragging());
        t.EnsureLayout(false);
    };
    // The line at 60 is shared by rows 0 and 1, not by row 2.
    drag(60, 90);
    EXPECT_EQ(int(t.Cell(0, 0)->width), 90);
    EXPECT_EQ(int(t.Cell(1, 0)->width), 90);
    EXPECT_EQ(int(t.Cell(2, 0)->width), 50);
    // Never narrower than the contents need.
    drag(90, 3);
    EXPECT_EQ(int(t.Cell(0, 0)->width), t.MinCellWidth(0, 0));
    EXPECT_GE(int(t.Cell(0, 0)->width), 10);
    // The left edge moves the margins, unless the table is placed.
    drag(0, 20);
    EXPECT_EQ(t.Row(0).leftIndent, 20);
    EXPECT_EQ(t.Row(2).leftIndent, 20);
    t.wordA = 2;
    t.InvalidateLayout();
    t.EnsureLayout(false);
    const int edge = t.RowX(0);
    drag(edge, edge + 30);
    EXPECT_EQ(t.Row(0).leftIndent, 20);
    // Read mode: no drag.
    owner->edit = 0;
    t.Mouse(513, t.RowX(0) + 60, 5);
    EXPECT_FALSE(t.Dragging());
}

TEST_F(TableHitTest, LinksAreNumberedAcrossTheCells) {
    field = volume.Store([](SDocTextField& f) {
        ScrObjTable* t = AddTable(f, TableSpec{RowSpec{
                                         0, 2, {CellSpec{150, kAllBorders, {std::string("\0ab\1 \0cd\1", 10)}},
                                                CellSpec{150, kAllBorders, {std::string("\0ef\1", 4)}}}}});
        for (uint32_t i = 0; i < 2; i++) {
            auto* p = dynamic_cast<ScrObjText*>(t->DocObjOwner::ObjectAt(i));
            for (int k = 0; k < (i ? 1 : 2); k++) {
                p->Markers().InsertAt(p->Markers().Count(), 1);
                p->Markers()[p->Markers().Count() - 1] = DocMarker{uint16_t(kRunMarker | kMarkLink), 100u + i};
            }
        }
    });
    ScrObjTable& t = *TableVolume::Tables(*field)[0];
    owner = std::make_unique<TestOwner>(field);
    t.SetOwner(owner.get());
    t.EnsureLayout(false);
    ASSERT_EQ(t.LinkCount(), 3);
    t.SetCurrentLink(3);
    EXPECT_EQ(t.ScrObjOwner::current, 1);
    EXPECT_EQ(t.ObjectAt(1)->CurrentLink(), 1);
    EXPECT_EQ(t.CurrentLink(), 3);
    EXPECT_EQ(t.NextLink(1), 0);
    EXPECT_EQ(t.NextLink(0), 2);
    t.SetCurrentLink(2);
    EXPECT_EQ(t.ScrObjOwner::current, 0);
    EXPECT_EQ(t.ObjectAt(0)->CurrentLink(), 2);
    EXPECT_EQ(t.ObjectAt(1)->CurrentLink(), 0);
    // A cell object that changes its own link moves the table's.
    t.ObjectAt(0)->SetCurrentLink(1);
    EXPECT_EQ(t.CurrentLink(), 1);
    // The first and last links in a band over the whole table.
    EXPECT_EQ(t.LinkInBand(0, 0, t.TotalHeight(), 0), 1);
    EXPECT_EQ(t.LinkInBand(0, 0, t.TotalHeight(), 1), 3);
    // The first link to a document: the one in the second cell.
    ASSERT_EQ(t.GoToLinkTo(101), 1);
    EXPECT_EQ(t.ScrObjOwner::current, 1);
    EXPECT_EQ(t.CurrentLink(), 3);
    EXPECT_EQ(t.GoToLinkTo(555), 0);
    t.SetCurrentLink(1);
    // Tab in reading mode steps to the next link, into the next cell.
    t.Activate();
    int tab = VK_TAB;
    t.KeyDown(&tab);
    EXPECT_EQ(tab, 0);
    EXPECT_EQ(t.CurrentLink(), 2);
    t.SetCurrentLink(0);
    EXPECT_EQ(t.ScrObjOwner::current, -1);
    EXPECT_EQ(t.CurrentLink(), 0);
    // A click on the second cell's link is followed: the request reaches
    // the table's owner.
    owner->requests.clear();
    TheLinkTarget() = LinkTarget{};
    const int x = t.RowX(0) + 150 + 2 + kCell;
    t.Mouse(WM_LBUTTONDOWN, x, 5);
    t.Mouse(WM_LBUTTONUP, x, 5);
    ASSERT_EQ(owner->requests.size(), 1u);
    EXPECT_EQ(owner->requests[0].first, 2601);
    EXPECT_EQ(TheLinkTarget().document, 101u);
    EXPECT_STREQ(TheLinkTarget().text, "ef");
    EXPECT_EQ(t.CurrentLink(), 3);
}

TEST_F(TableHitTest, ActivationSearchAndParagraphsThroughTheCells) {
    ScrObjTable& t = Load(TableSpec{RowSpec{0, 2, {CellSpec{120, kAllBorders, {"alpha beta"}}, CellSpec{120, kAllBorders, {"gamma"}}}},
                                    RowSpec{0, 2, {CellSpec{120, kAllBorders, {"delta beta"}}, CellSpec{120}}}});
    t.EnsureLayout(false);
    // Outside edit mode a current cell object without a current link goes.
    t.SetCurrent(1);
    t.Deactivate();
    EXPECT_EQ(t.ScrObjOwner::current, 1);
    t.Activate();
    EXPECT_EQ(t.ScrObjOwner::current, -1);
    owner->edit = 1;
    t.SetCurrent(1);
    t.Deactivate();
    t.Activate();
    EXPECT_EQ(t.ScrObjOwner::current, 1);
    EXPECT_TRUE(t.ObjectAt(1)->active);

    // Forward from the start: the first hit is in object 0; from past it,
    // the one in object 2.
    int position = 0;
    EXPECT_GT(t.Find("beta", 0, &position, nullptr, 0, nullptr), 0);
    EXPECT_EQ(position, t.PositionOf(0) + 7);
    position = t.PositionOf(1) + 1;
    EXPECT_GT(t.Find("beta", 0, &position, nullptr, 0, nullptr), 0);
    EXPECT_EQ(position, t.PositionOf(2) + 7);
    // Backward from the end: the last hit; then the one before it.
    position = kEndPosition;
    EXPECT_GT(t.Find("beta", 0x80, &position, nullptr, 0, nullptr), 0);
    EXPECT_EQ(position, t.PositionOf(2) + 7);
    position = t.PositionOf(2);
    EXPECT_GT(t.Find("beta", 0x80, &position, nullptr, 0, nullptr), 0);
    EXPECT_EQ(position, t.PositionOf(0) + 7);
    position = 0;
    EXPECT_EQ(t.Find("omega", 0, &position, nullptr, 0, nullptr), 0);

    // A reading place kept at a line comes back as that line.
    ScrObjTable& tall = t;
    const int line = tall.LineOfRow(1, false);
    tall.SetSavedLine(line);
    EXPECT_EQ(tall.TakeSavedLine(), line);
    // Text addresses reach the cell object that holds them.
    auto* p = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(2));
    ASSERT_TRUE(p);
    const int64_t address = int64_t(p->Text().Start()) + 2;
    EXPECT_NE(t.CaretToAddress(address), -1);
    EXPECT_EQ(t.ScrObjOwner::current, 2);
    EXPECT_GT(t.TopToAddress(address), 0);

    // The paragraph around a position, in table positions.
    int from = 0, to = 0;
    t.ParagraphRange(&from, &to, t.PositionOf(1) + 2);
    EXPECT_GT(from, t.PositionOf(1));
    EXPECT_LE(to, t.PositionOf(2) + 1);
}

}  // namespace
}  // namespace table_test

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;
using table_test::AddTable;
using table_test::Grid;

class TableKeysTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        RegisterScrObjTable();
        EditUndo::Init();
        InsertMode = 1;
        pane.edit = 1;
    }
    // The viewer with the caret in cell object i of the table (object 1).
    TestViewer& Edit(ScrObjTable& t, int i) {
        TestViewer& v = Open(500, 300);
        pane.undoView = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        v.SetCurrent(1);
        t.SetCurrent(i);
        t.ObjectAt(i)->SetCaret(1, 0);
        return v;
    }
    void Key(UINT vk, bool shift = false) {
        if (shift) headless::KeyDown(VK_SHIFT);
        headless::PressKey(vk);
        if (shift) headless::KeyUp(VK_SHIFT);
        headless::Pump();
    }
    static std::string Text(ScrObjTable& t, int i) {
        auto* p = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(uint32_t(i)));
        if (!p) return "?";
        const auto b = p->Bytes();
        return std::string(b.begin(), b.end());
    }
};

TEST_F(TableKeysTest, TabStepsThroughTheCellsAndAppendsARowThatUndoRemoves) {
    Paragraph("before ");
    ScrObjTable& t = *AddTable(text, Grid(2, 2));
    Paragraph("after ");
    Edit(t, 0);
    for (int expected : {1, 2, 3}) {
        Key(VK_TAB);
        EXPECT_EQ(t.ScrObjOwner::current, expected);
    }
    Key(VK_TAB, true);
    EXPECT_EQ(t.ScrObjOwner::current, 2);
    Key(VK_TAB);
    // The last cell: a new row like the last, the caret in its first cell.
    Key(VK_TAB);
    ASSERT_EQ(t.RowCount(), 3u);
    EXPECT_EQ(t.CellCount(2), 2u);
    EXPECT_EQ(int(t.Cell(2, 1)->width), int(t.Cell(1, 1)->width));
    EXPECT_EQ(Text(t, 4), "  ");
    EXPECT_EQ(Text(t, 5), "  ");
    EXPECT_EQ(t.ScrObjOwner::current, 4);
    pane.UndoStep();
    headless::Pump();
    auto* back = dynamic_cast<ScrObjTable*>(text.ObjectAt(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->RowCount(), 2u);
    EXPECT_EQ(back->Count(), 4u);
}

TEST_F(TableKeysTest, ReadingLeftAndRightStepToALinkInTheNeighbouringCell) {
    Paragraph("before ");
    const std::string linked("\0ab\1", 4);
    ScrObjTable& t = *AddTable(text, table_test::TableSpec{table_test::RowSpec{
                                         0, 2, {table_test::CellSpec{120, kAllBorders, {linked}},
                                                table_test::CellSpec{120, kAllBorders, {linked}}}}});
    for (uint32_t i = 0; i < 2; i++) {
        auto* p = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(i));
        p->Markers().InsertAt(0, 1);
        p->Markers()[0] = DocMarker{uint16_t(kRunMarker | kMarkLink), 200u + i};
    }
    pane.edit = 0;
    TestViewer& v = Open(500, 300);
    ::SetFocus(v.handle);
    headless::Pump();
    v.SetCurrent(1);
    t.SetCurrentLink(2);
    ASSERT_EQ(t.ScrObjOwner::current, 1);
    EXPECT_EQ(t.MoveLinkToAdjacentCell(false), 0) << "nothing right of the last cell";
    // The viewer's Left reaches the table.
    Key(VK_LEFT);
    EXPECT_EQ(t.CurrentLink(), 1);
    EXPECT_EQ(t.ScrObjOwner::current, 0);
    EXPECT_EQ(v.selection.rawStart, 1);
    EXPECT_EQ(t.MoveLinkToAdjacentCell(true), 0) << "nothing left of the first column";
    Key(VK_LEFT);
    EXPECT_EQ(t.CurrentLink(), 1);
    Key(VK_RIGHT);
    EXPECT_EQ(t.CurrentLink(), 2);
    EXPECT_EQ(t.ScrObjOwner::current, 1);
}

TEST_F(TableKeysTest, ANoteAtAPlaceOfACellBecomesALinkOfTheTable) {
    Paragraph("before ");
    const std::string linked("\0ab\1 cd", 7);
    ScrObjTable& t = *AddTable(text, table_test::TableSpec{table_test::RowSpec{
                                         0, 2, {table_test::CellSpec{120, kAllBorders, {linked}},
                                                table_test::CellSpec{120, kAllBorders, {"one two three"}}}}});
    auto* first = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(0));
    first->Markers().InsertAt(0, 1);
    first->Markers()[0] = DocMarker{uint16_t(kRunMarker | kMarkLink), 200u};
    pane.edit = 0;
    TestViewer& v = Open(500, 300);
    v.SetCurrent(1);
    // The place counts from the table's first text: "two" in the second cell.
    StringsUser* second = t.DocObjOwner::ObjectAt(1)->GetText(0);
    const int at = int(second->Start() - t.GetText(0)->Start()) + 5;
    const int link = t.InsertNoteAt(at, 1, 11);
    EXPECT_EQ(link, 1) << "after the first cell's link";
    EXPECT_EQ(t.LinkCount(), 2);
    auto* words = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(1));
    EXPECT_EQ(words->LinkTargetInRange(1, kEndPosition, 1), 11);
    t.SetCurrentLink(link + 1);
    EXPECT_EQ(t.ScrObjOwner::current, 1);
    EXPECT_EQ(t.InsertNoteAt(at + 1, 1, 12), -1) << "already inside a note";
    EXPECT_EQ(t.InsertNoteAt(100000, 1, 12), 0) << "no cell holds it";
}

TEST_F(TableKeysTest, CellsAreNeverJoinedAndEnterMakesAParagraph) {
    Paragraph("before ");
    ScrObjTable& t = *AddTable(text, Grid(1, 2));
    Edit(t, 1);
    const std::string first = Text(t, 0), second = Text(t, 1);
    // Shift+Tab in the first cell does nothing.
    t.SetCurrent(0);
    Key(VK_TAB, true);
    EXPECT_EQ(t.ScrObjOwner::current, 0);
    // Delete at the end of the first cell, Backspace at the start of the
    // second: nothing changes.
    t.ObjectAt(0)->SetCaret(int(t.DocObjOwner::ObjectAt(0)->PositionCount()), 0);
    Key(VK_DELETE);
    t.SetCurrent(1);
    t.ObjectAt(1)->SetCaret(1, 0);
    Key(VK_BACK);
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(Text(t, 0), first);
    EXPECT_EQ(Text(t, 1), second);
    // Enter at the end of a paragraph: a new line in it, in the same cell.
    t.ObjectAt(1)->SetCaret(int(t.DocObjOwner::ObjectAt(1)->PositionCount()), 0);
    Key(VK_RETURN);
    EXPECT_NE(Text(t, 1).find('\n'), std::string::npos);
    EXPECT_EQ(Text(t, 0), first);
    EXPECT_EQ(t.Count(), 2u);
}

TEST_F(TableKeysTest, RussianTypedIntoANarrowCellWidensItsColumnInEveryRow) {
    Paragraph("before ");
    ScrObjTable& t = *AddTable(text, Grid(3, 2, 30));
    Edit(t, 2);  // row 1, first cell
    const int other = int(t.Cell(1, 1)->width);
    // "Законодательство" (legislation), Windows-1251: one word, wider than
    // the cell.
    headless::TypeText("\xC7\xE0\xEA\xEE\xED\xEE\xE4\xE0\xF2\xE5\xEB\xFC\xF1\xF2\xE2\xEE");
    headless::Pump();
    EXPECT_NE(Text(t, 2).find("\xC7\xE0\xEA\xEE\xED"), std::string::npos);
    const int widened = int(t.Cell(1, 0)->width);
    EXPECT_GE(widened, 16 * kCell);
    for (uint32_t row = 0; row < 3; row++) {
        EXPECT_EQ(int(t.Cell(row, 0)->width), widened) << row;
        EXPECT_EQ(int(t.Cell(row, 1)->width), other) << row;
    }
}

TEST_F(TableKeysTest, UpAndDownCrossRowsAtTheRememberedCaretX) {
    Paragraph("before ");
    table_test::TableSpec spec;
    for (int r = 0; r < 3; r++)
        spec.push_back(table_test::RowSpec{
            0, 2, {table_test::CellSpec{120, kAllBorders, {"abcdefgh"}}, table_test::CellSpec{120, kAllBorders, {"ab"}}}});
    ScrObjTable& t = *AddTable(text, spec);
    Edit(t, 0);
    t.ObjectAt(0)->SetCaret(6, 0);  // after "abcde"
    Key(VK_DOWN);
    EXPECT_EQ(t.ScrObjOwner::current, 2);
    EXPECT_EQ(t.ObjectAt(2)->CaretPosition(), 6);
    Key(VK_DOWN);
    EXPECT_EQ(t.ScrObjOwner::current, 4);
    EXPECT_EQ(t.ObjectAt(4)->CaretPosition(), 6);
    Key(VK_UP);
    EXPECT_EQ(t.ScrObjOwner::current, 2);
    EXPECT_EQ(t.ObjectAt(2)->CaretPosition(), 6);
    // In the second column the kept x starts anew.
    t.SetCurrent(3);
    Key(VK_END);  // a key that is no vertical move forgets the kept x
    ASSERT_EQ(t.ObjectAt(3)->CaretPosition(), 3);
    Key(VK_UP);
    EXPECT_EQ(t.ScrObjOwner::current, 1);
    Key(VK_DOWN);
    EXPECT_EQ(t.ScrObjOwner::current, 3);
    EXPECT_EQ(t.ObjectAt(3)->CaretPosition(), 3);
}

TEST_F(TableKeysTest, TheDraggedColumnLineShowsInTheWindowAndIsGoneAfter) {
    Paragraph("before ");
    ScrObjTable& t = *AddTable(text, Grid(2, 2, 60));
    TestViewer& v = Edit(t, 0);
    UpdateWindow(v.handle);
    const int line = t.CellX(0, 0) + 60, y = t.RowY(1) + t.Row(1).height / 2;
    auto at = [&](int x, int yy) {
        POINT p{x, yy};
        ClientToScreen(v.handle, &p);
        return p;
    };
    auto strip = [&](int x) {
        std::vector<DWORD> column;
        for (int yy = t.RowY(0); yy < t.RowY(1) + t.Row(1).height; yy++) column.push_back(headless::PixelAt(v.handle, x, yy));
        return column;
    };
    const std::vector<DWORD> before = strip(line - 20);
    const POINT press = at(line, y), moved = at(line - 20, y);
    headless::MouseDown(headless::Button::Left, press.x, press.y);
    headless::Pump();
    ASSERT_TRUE(t.Dragging());
    headless::MouseMove(moved.x, moved.y);
    headless::Pump();
    EXPECT_NE(strip(line - 20), before) << "the line follows the pointer";
    headless::MouseUp(headless::Button::Left, moved.x, moved.y);
    headless::Pump();
    EXPECT_FALSE(t.Dragging());
    EXPECT_EQ(int(t.Cell(0, 0)->width), 40);
    EXPECT_EQ(int(t.Cell(1, 0)->width), 40);
    // What shows now is what a full repaint draws: no line is left over.
    UpdateWindow(v.handle);
    const std::vector<DWORD> shown = strip(line - 19), atOld = strip(line);
    InvalidateRect(v.handle, nullptr, TRUE);
    UpdateWindow(v.handle);
    EXPECT_EQ(strip(line - 19), shown);
    EXPECT_EQ(strip(line), atOld);
}

TEST_F(TableKeysTest, AClickInACellMakesTheTableCurrentWithTheCaretAtThePoint) {
    Paragraph("before ");
    table_test::TableSpec spec;
    for (int r = 0; r < 2; r++)
        spec.push_back(table_test::RowSpec{
            0, 2, {table_test::CellSpec{120, kAllBorders, {"abcdefgh"}}, table_test::CellSpec{120, kAllBorders, {"abcdefgh"}}}});
    ScrObjTable& t = *AddTable(text, spec);
    Paragraph("after ");
    TestViewer& v = Open(500, 300);
    ::SetFocus(v.handle);
    v.SetCurrent(2);
    headless::Pump();
    // Between the fourth and fifth letters of the last cell's text.
    POINT p{t.CellX(1, 1) + 2 + 4 * kCell + 1, t.RowY(1) + 5};
    ClientToScreen(v.handle, &p);
    headless::Click(headless::Button::Left, p.x, p.y);
    headless::Pump();
    EXPECT_EQ(v.current, 1);
    EXPECT_EQ(t.ScrObjOwner::current, 3);
    EXPECT_EQ(t.ObjectAt(3)->CaretPosition(), 5);
    // The window's caret stands there too, in the second row.
    InvalidateRect(v.handle, nullptr, FALSE);
    UpdateWindow(v.handle);
    POINT shown{};
    GetCaretPos(&shown);
    EXPECT_EQ(shown.x, t.CellX(1, 1) + 2 + 4 * kCell);
    EXPECT_GE(shown.y, t.RowY(1));
    EXPECT_LT(shown.y, t.RowY(1) + t.Row(1).height);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(TableKeysTest, ReadingDownStepsIntoALinkOfATableCell) {
    Paragraph("before ");
    const std::string linked("\0ab\1", 4);
    ScrObjTable& t = *AddTable(text, table_test::TableSpec{table_test::RowSpec{
                                         0, 2, {table_test::CellSpec{120, kAllBorders, {"plain"}},
                                                table_test::CellSpec{120, kAllBorders, {linked}}}}});
    auto* p = dynamic_cast<ScrObjText*>(t.DocObjOwner::ObjectAt(1));
    p->Markers().InsertAt(0, 1);
    p->Markers()[0] = DocMarker{uint16_t(kRunMarker | kMarkLink), 200u};
    Paragraph("after ");
    pane.edit = 0;
    TestViewer& v = Open(500, 300);
    ::SetFocus(v.handle);
    headless::Pump();
    Key(VK_DOWN);
    EXPECT_EQ(v.current, 1);
    EXPECT_EQ(t.CurrentLink(), 1);
    EXPECT_EQ(t.ScrObjOwner::current, 1) << "the second cell's paragraph holds it";
}

}  // namespace
}  // namespace viewer_window_test
