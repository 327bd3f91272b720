// The grid's column classes: editing text cells in place, the clipboard
// commands of a read-only column, value lists chosen by letter or from the
// drop-down list, and picture toggles.
#include <cstring>
#include <string>

#include "GridFixture.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "platform/input.h"

namespace gui_test {
namespace {

// "Закон", "Указ", "Письмо"
const std::vector<std::string> kValues = {"\xC7\xE0\xEA\xEE\xED", "\xD3\xEA\xE0\xE7",
                                          "\xCF\xE8\xF1\xFC\xEC\xEE"};

class GridColsTest : public GridTestBase {
protected:
    std::string Clipboard() {
        std::string text;
        if (!OpenClipboard(parent.handle)) return "<closed>";
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }
};

TEST_F(GridColsTest, TypingOpensTheEditorWithTheCharacterAndEnterWithTheWholeText) {
    TestGrid g(&parent);
    VectorTextCol col(&g, 0, {"first", "second row", "third"});
    col.flags = TextCol::kEditable;
    g.rowCount = 3;
    g.Make(0, 0, 200, 100);
    g.SetCurrentCell(0, 1, 1);
    g.SetFocus();
    headless::SetKeyboardLayout(headless::Layout::Russian);
    headless::TypeChar(0xE6);  // ж
    Pump();
    ASSERT_TRUE(g.editing);
    EXPECT_EQ(EditorText(g), "\xE6");
    EXPECT_EQ(GetFocus(), g.editor->handle);
    // The editor lies one pixel inside the cell.
    RECT cell, placed;
    g.GetCellRect(&cell, -1, -1);
    GetWindowRect(g.editor->handle, &placed);
    MapWindowPoints(nullptr, g.handle, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, cell.left + 1);
    EXPECT_EQ(placed.bottom, cell.bottom - 1);
    // Esc closes it without storing; Enter opens it with the whole text.
    headless::PressKey(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(g.editing);
    EXPECT_EQ(col.stores, 0);
    EXPECT_EQ(GetFocus(), g.handle);
    headless::PressKey(VK_RETURN);
    Pump();
    EXPECT_EQ(EditorText(g), "second row");
    // Enter in the editor stores the text.
    headless::SetKeyboardLayout(headless::Layout::Latin);
    headless::PressKey(VK_END);
    headless::TypeText("!");
    headless::PressKey(VK_RETURN);
    Pump();
    EXPECT_FALSE(g.editing);
    EXPECT_EQ(col.texts[1], "second row!");
    g.DestroyWindow();
}

TEST_F(GridColsTest, ARefusedCommitKeepsTheEditorAndTheCurrentCell) {
    TestGrid g(&parent);
    VectorTextCol col(&g, 0, {"a", "b", "c"});
    col.flags = TextCol::kEditable;
    g.rowCount = 3;
    g.Make(0, 0, 200, 100);
    g.SetFocus();
    headless::TypeText("x");
    Pump();
    col.refuse = 1;
    headless::PressKey(VK_DOWN);
    Pump();
    EXPECT_TRUE(g.editing);
    EXPECT_EQ(g.currentRow, 0);
    EXPECT_EQ(g.CommitEdit(), 0);
    EXPECT_EQ(g.SetCurrentCell(0, 2, 1), 0);
    EXPECT_EQ(g.currentRow, 0);
    EXPECT_EQ(EditorText(g), "x");
    // Accepted, the same key stores and moves.
    col.refuse = 0;
    SetFocus(g.editor->handle);
    headless::PressKey(VK_DOWN);
    Pump();
    EXPECT_FALSE(g.editing);
    EXPECT_EQ(g.currentRow, 1);
    EXPECT_EQ(col.texts[0], "x");
    g.DestroyWindow();
}

TEST_F(GridColsTest, AReadOnlyTextColumnIgnoresTypingAndAnswersOnlyCopy) {
    TestGrid g(&parent);
    VectorTextCol col(&g, 0, {"\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2", ""});  // "Документ"
    g.rowCount = 2;
    g.Make(0, 0, 200, 100);
    g.SetFocus();
    headless::TypeText("q");
    Pump();
    EXPECT_FALSE(g.editing);
    int state = -1;
    for (int id : {kCmdCut, kCmdPaste, kCmdDelete, kCmdSelectAll}) {
        EXPECT_EQ(g.CommandState(id, &state), 0) << id;
        EXPECT_EQ(g.OnCommand(id), 0) << id;
    }
    EXPECT_EQ(g.CommandState(kCmdCopy, &state), 1);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(g.OnCommand(kCmdCopy), 1);
    EXPECT_EQ(Clipboard(), "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2");
    EXPECT_EQ(g.GetContextMenu(0, 0), nullptr);
    // An empty cell has nothing to copy.
    g.SetCurrentCell(0, 1, 1);
    g.CommandState(kCmdCopy, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(col.stores, 0);
    g.DestroyWindow();
}

TEST_F(GridColsTest, EditableCommandsGoThroughAnEditorThatStaysOpen) {
    TestGrid g(&parent);
    VectorTextCol col(&g, 0, {"abc", "def"});
    col.flags = TextCol::kEditable;
    g.rowCount = 2;
    g.Make(0, 0, 200, 100);
    g.SetFocus();
    EXPECT_EQ(g.OnCommand(kCmdCut), 1);
    EXPECT_EQ(Clipboard(), "abc");
    EXPECT_EQ(col.texts[0], "");
    EXPECT_TRUE(g.editing);
    g.CloseEditor();
    g.SetCurrentCell(0, 1, 1);
    EXPECT_EQ(g.OnCommand(kCmdPaste), 1);
    EXPECT_EQ(col.texts[1], "abc");  // the clipboard's text replaces the cell's
    g.DestroyWindow();
}

TEST_F(GridColsTest, ALetterKeyStoresTheValueAtOnceComparedInUpperCase) {
    TestGrid g(&parent);
    VectorListCol col(&g, 0, kValues, {0, 0});
    col.flags |= TextCol::kSkipZero;  // value 0 is listed too, skipped by letters
    g.rowCount = 2;
    g.Make(0, 0, 200, 100);
    g.SetFocus();
    headless::SetKeyboardLayout(headless::Layout::Russian);
    headless::TypeChar(0xF3);  // у finds "Указ"
    Pump();
    EXPECT_EQ(col.indexes[0], 1);
    EXPECT_EQ(col.stores, 1);
    EXPECT_FALSE(g.editing);
    headless::TypeChar(0xF3);  // the same value again: nothing stored
    headless::TypeChar(0xE7);  // з: "Закон" is value 0, skipped
    headless::TypeChar(0xFF);  // я: no value
    Pump();
    EXPECT_EQ(col.indexes[0], 1);
    EXPECT_EQ(col.stores, 1);
    g.DestroyWindow();
}

TEST_F(GridColsTest, TheListOpensBelowOrAboveTheCellAndTheSameChoiceStoresNothing) {
    TestGrid g(&parent);
    VectorListCol col(&g, 0, kValues, {1, 2});
    col.flags |= TextCol::kSkipZero;
    g.rowCount = 2;
    g.Make(0, 0, 200, 60);
    g.SetFocus();
    col.OpenDropDown();
    Pump();
    ASSERT_TRUE(g.dropDown && g.dropDown->handle);
    EXPECT_TRUE(IsWindowVisible(g.dropDown->handle));
    EXPECT_EQ(GetFocus(), g.editor->handle);  // shown without activation
    RECT cell, list;
    g.GetCellRect(&cell, -1, -1);
    MapWindowPoints(g.handle, nullptr, reinterpret_cast<POINT*>(&cell), 2);
    GetWindowRect(g.dropDown->handle, &list);
    EXPECT_EQ(list.top, cell.bottom);
    EXPECT_EQ(list.left, cell.left - 1);
    auto* drop = static_cast<TextListCol::DropDown*>(g.dropDown.get());
    EXPECT_EQ(drop->rowCount, 3);
    EXPECT_EQ(drop->currentRow, 1);
    // Enter hides the list, the next one stores the unchanged choice: nothing.
    headless::PressKey(VK_RETURN);
    headless::PressKey(VK_RETURN);
    Pump();
    EXPECT_FALSE(g.editing);
    EXPECT_EQ(col.stores, 0);
    // A different value from the list is stored once.
    col.OpenDropDown();
    headless::PressKey(VK_DOWN);  // to the owning grid: stores and moves
    Pump();
    EXPECT_EQ(col.stores, 0);
    col.OpenDropDown();
    drop = static_cast<TextListCol::DropDown*>(g.dropDown.get());
    drop->SetCurrentCell(0, 0, 1);
    EXPECT_EQ(EditorText(g), kValues[0]);
    EXPECT_EQ(g.CommitEdit(), 1);
    EXPECT_EQ(col.stores, 1);
    EXPECT_EQ(col.indexes[1], 0);
    g.DestroyWindow();

    // Near the bottom of the screen the list opens above the cell.
    MoveWindow(parent.handle, 20, 730, 300, 38, TRUE);
    TestGrid low(&parent);
    VectorListCol lowCol(&low, 0, kValues, {1});
    low.rowCount = 1;
    low.Make(0, 0, 200, 30);
    low.SetFocus();
    lowCol.OpenDropDown();
    ASSERT_TRUE(low.dropDown && low.dropDown->handle);
    low.GetCellRect(&cell, -1, -1);
    MapWindowPoints(low.handle, nullptr, reinterpret_cast<POINT*>(&cell), 2);
    GetWindowRect(low.dropDown->handle, &list);
    EXPECT_EQ(list.bottom, cell.top);
    // Notice 10001 closes it.
    low.Notify(Window::kCloseDropDowns, 0, 0);
    EXPECT_FALSE(low.dropDown);
    low.DestroyWindow();
}

TEST_F(GridColsTest, APictureColumnTogglesOnSpaceAndEnter) {
    TestGrid g(&parent);
    StateCol col(&g, 0, {0, 1});
    g.rowCount = 2;
    g.Make(0, 0, 200, 100);
    g.SetFocus();
    headless::TypeChar(' ');
    Pump();
    EXPECT_EQ(col.states, (std::vector<int>{1, 1}));
    g.SetCurrentCell(0, 1, 1);
    headless::PressKey(VK_RETURN);
    Pump();
    EXPECT_EQ(col.states, (std::vector<int>{1, 0}));
    headless::TypeChar('a');
    Pump();
    EXPECT_EQ(col.states, (std::vector<int>{1, 0}));
    g.DestroyWindow();
}

TEST_F(GridColsTest, DialogCodesActivationTheOwnersFrameAndTheDisabledLook) {
    TestGrid g(&parent);
    VectorTextCol col(&g, 0, {"WWW"});
    g.rowCount = 1;
    g.Make(10, 10, 200, 60);
    EXPECT_EQ(SendMessageA(g.handle, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    EXPECT_NE(SendMessageA(g.handle, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    g.gridFlags |= Grid::kNoActivate;
    EXPECT_EQ(SendMessageA(g.handle, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    // The sunken border is drawn on the owner, two pixels outside the grid.
    const uint32_t before = Pixel(parent.handle, 9, 30);
    g.Notify(10002, 0, 0);
    UpdateWindow(parent.handle);
    EXPECT_NE(Pixel(parent.handle, 9, 30), before);
    // Disabled, the text greys.
    UpdateWindow(g.handle);
    EXPECT_EQ(Pixel(g.handle, 4, 5), Sys(COLOR_WINDOWTEXT));
    EnableWindow(g.handle, FALSE);
    UpdateWindow(g.handle);
    EXPECT_EQ(g.disabled, 1);
    EXPECT_EQ(Pixel(g.handle, 4, 5), Sys(COLOR_BTNSHADOW));
    g.DestroyWindow();
}

}  // namespace
}  // namespace gui_test
