// The toolbar dialogs: the name dialog keeps an empty name from closing it,
// the settings page lists and toggles the toolbars, and during the
// customisation buttons are dragged with the mouse from the palette onto a
// toolbar and from a toolbar onto the palette.
#include "ToolBarsFixture.h"
#include "ToolsDialogs.h"
#include "core/Resources.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "testsupport/ResourceGuard.h"

namespace shell_test {
namespace {

class ToolsDialogsTest : public ToolBarsTest {
protected:
    void Drag(POINT from, POINT to) {
        headless::MouseMove(from.x, from.y);
        Loop();
        headless::MouseDown(headless::Button::Left, from.x, from.y);
        Loop();
        headless::MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        Loop();
        headless::MouseMove(to.x, to.y);
        Loop();
        headless::MouseUp(headless::Button::Left, to.x, to.y);
        Loop();
    }
};

TEST_F(ToolsDialogsTest, TheNameDialogStaysOpenOnAnEmptyName) {
    NewToolDlg dialog;
    dialog.Show(SW_SHOW);
    Loop();
    ASSERT_NE(dialog.handle, nullptr);
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_TRUE(IsWindow(dialog.handle));
    EXPECT_FALSE(dialog.accepted);
    EXPECT_FALSE(headless::Beeps().empty());
    dialog.edit.SetText("\xCC\xEE\xE8");  // Мои
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_TRUE(dialog.accepted);
    EXPECT_EQ(dialog.name, "\xCC\xEE\xE8");
    // A rename shows its caption and the present name.
    NewToolDlg rename("old");
    rename.Show(SW_SHOW);
    Loop();
    char text[64];
    GetWindowTextA(rename.handle, text, sizeof text);
    EXPECT_STREQ(text, "Rename toolbar");
    rename.edit.GetText(text, sizeof text);
    EXPECT_STREQ(text, "old");
    rename.DestroyWindow();
}

TEST_F(ToolsDialogsTest, TheSettingsPageListsAndTogglesTheToolbars) {
    Open();
    Add({2101}, 0, 0, "second");
    Add({2107}, 0, 0, "first");
    Relayout();
    auto* page = dynamic_cast<ToolsDialog*>(GetToolsStyle().CreatePage(main.get()));
    ASSERT_NE(page, nullptr);
    page->Show(SW_SHOW);
    Loop();
    EXPECT_EQ(page->grid.rowCount, 2);
    EXPECT_STREQ(page->grid.name.Text(0), "first");
    EXPECT_EQ(page->grid.show.FrameOf(0), 0);
    unsigned enter = VK_RETURN;
    page->grid.OnKeyDown(&enter);
    EXPECT_FALSE(main->GetToolbar(0)->visible);
    EXPECT_EQ(page->grid.show.FrameOf(0), -1);
    page->OnCommand(ToolsDialog::kDelete);
    EXPECT_EQ(main->Count(), 1);
    EXPECT_EQ(page->grid.rowCount, 1);
    page->OnCommand(ToolsDialog::kDelete);
    EXPECT_EQ(page->grid.rowCount, 0);
    EXPECT_FALSE(IsWindowEnabled(page->deleteButton.handle));
    page->DestroyWindow();
    delete page;
}

TEST_F(ToolsDialogsTest, ButtonsAreDraggedBetweenThePaletteAndTheToolbars) {
    Open();
    TestControl control(0, 30);
    const int id = control.id;
    manager->ResetPicture(id);
    ToolBarDef* bar = Add({2101, 2107, uint16_t(id)}, 0, 0, "bar");
    Relayout();
    CustomizeDlg dialog(main.get());
    dialog.Show(SW_SHOW);
    Loop();
    // As its modal run does: the toolbars get the mouse through its hook.
    SetModalDialog(&dialog);
    AddMessageHook(&dialog);
    ASSERT_TRUE(IsCustomizingToolbars());
    ASSERT_EQ(dialog.palette.group, 0);
    ASSERT_GE(dialog.palette.ids.size(), 3u);
    EXPECT_EQ(dialog.palette.ids[2], 2110);
    EXPECT_GE(dialog.groupCount, 7);
    // The palette's hit test: a button, the gap after it, the edge.
    const RECT b2 = dialog.palette.ButtonRect(2);
    POINT corner{};
    EXPECT_EQ(dialog.palette.ItemAt(b2.left + 3, b2.top + 3, &corner), 2110);
    EXPECT_EQ(corner.x, b2.left);
    EXPECT_EQ(dialog.palette.ItemAt(b2.right + 3, b2.top + 3, nullptr), 0);
    // The command under the pointer is described by its hint.
    headless::MouseMove(headless::ScreenPoint(dialog.palette.handle, b2.left + 3, b2.top + 3).x,
                        headless::ScreenPoint(dialog.palette.handle, b2.left + 3, b2.top + 3).y);
    dialog.Step();
    EXPECT_EQ(dialog.described, 2110);
    char hint[128];
    dialog.label.GetText(hint, sizeof hint);
    EXPECT_STREQ(hint, LoadResString(2110));
    // 2110 from the palette onto the left half of 2107: before it, with a
    // separator.
    const POINT from = headless::ScreenPoint(dialog.palette.handle, b2.left + 6, b2.top + 6);
    const POINT onto = Screen(bar, bar->window->ButtonLeft(1, 0) + 6, 6);
    Drag(from, onto);
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, kToolSeparator, 2110, 2107, uint16_t(id)}));
    EXPECT_EQ(manager->dragItem, 0);
    // A drag taking 2107 puts the pointer 16 pixels below the button's
    // corner, as far in as the press was, and sets the drop cursors.
    const int left3 = bar->window->ButtonLeft(3, 0);
    const POINT press = Screen(bar, left3 + 5, 7);
    headless::MouseMove(press.x, press.y);
    ASSERT_EQ(bar->window->OnMouseRepeat(0, left3 + 5, 7), kToolDragType);
    EXPECT_EQ(bar->window->OnMouseRepeat(1, left3 + 5, 7), kToolDragType);
    POINT moved{};
    GetCursorPos(&moved);
    EXPECT_EQ(moved.x, press.x - 6);
    EXPECT_EQ(moved.y, press.y - 6 + 16);
    EXPECT_NE(DropCursor, nullptr);
    bar->window->OnMouseRepeat(3, 0, 0);
    EXPECT_EQ(manager->dragItem, 0);
    // The control's button dragged onto the palette is removed, and its key
    // kept from being placed again.
    const POINT control0 = Screen(bar, bar->window->ButtonLeft(4, 0) + 4, 6);
    Drag(control0, headless::ScreenPoint(dialog.palette.handle, 150, 60));
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, kToolSeparator, 2110, 2107}));
    EXPECT_TRUE(main->IsRemoved(uint32_t(id)));
    manager->ReplaceInToolbars(id, uint32_t(id), 2);
    EXPECT_FALSE(bar->Holds(id));
    // Dropped back on a toolbar, its key is welcome again.
    manager->dragItem = uint16_t(id);
    bar->window->DropButton(10000);
    EXPECT_FALSE(main->IsRemoved(uint32_t(id)));
    EXPECT_EQ(bar->items.back(), id);
    manager->dragItem = 0;
    // 2101 dragged off: the separator it leaves at the start goes too.
    Drag(Screen(bar, bar->window->ButtonLeft(0, 0) + 4, 6), headless::ScreenPoint(dialog.palette.handle, 150, 60));
    EXPECT_EQ(bar->items.front(), 2110);
    RemoveMessageHook(&dialog);
    SetModalDialog(nullptr);
    dialog.DestroyWindow();
    // The test's own control has no text in the language library.
    DrainMadeUpResources({"string " + std::to_string(id)});
}

}  // namespace
}  // namespace shell_test
