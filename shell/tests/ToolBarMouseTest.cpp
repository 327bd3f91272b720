// The mouse on toolbars with injected input: clicks, presses that leave,
// disabled buttons, moving toolbars by the gripper and the caption, keys
// kept from floating toolbars; and the toolbar combos with their drop-down
// lists.
#include "ToolBarsFixture.h"
#include "gui/Bitmap.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

namespace shell_test {
namespace {

int Commands(HWND hwnd, WPARAM command) {
    int n = 0;
    for (const MSG& m : headless::Received(hwnd)) n += m.message == WM_COMMAND && m.wParam == command;
    return n;
}

class ToolBarMouseTest : public ToolBarsTest {
protected:
    void SetUp() override {
        ToolBarsTest::SetUp();
        Open();
        focus = std::make_unique<StateWindow>(main.get());
        focus->Create(RECT{0, 0, 10, 10}, main->handle);
        focus->states = {{2101, 1}, {2107, 1}};
        ::SetFocus(focus->handle);
    }
    void TearDown() override {
        if (focus) focus->DestroyWindow();
        focus.reset();
        ToolBarsTest::TearDown();
    }
    void Click(ToolBarDef* t, int x, int y) {
        const POINT p = Screen(t, x, y);
        headless::MouseDown(headless::Button::Left, p.x, p.y);
        Loop();
        headless::MouseUp(headless::Button::Left, p.x, p.y);
        Loop();
    }
    int First() { return A() / 4 + 9; }
    std::unique_ptr<StateWindow> focus;
};

TEST_F(ToolBarMouseTest, ClicksPostOnceAndOnlyWhileEnabled) {
    ToolBarDef* bar = Add({2101, 2107});
    Relayout();
    manager->ResetOnIdle(2);
    Loop();
    headless::ClearReceived();
    Click(bar, First() + 4, 6);
    EXPECT_EQ(Commands(main->handle, 2101), 1);
    // Disabled at the release: the focus chain decides, nothing is posted.
    focus->states = {{2101, 0}, {2107, 1}};
    headless::ClearReceived();
    Click(bar, First() + 4, 6);
    EXPECT_EQ(Commands(main->handle, 2101), 0);
    // Shown disabled it cannot even be pressed.
    manager->ResetOnIdle(2);
    Loop();
    const POINT p = Screen(bar, First() + 4, 6);
    headless::MouseDown(headless::Button::Left, p.x, p.y);
    Loop();
    EXPECT_EQ(bar->window->pressedIndex, -1);
    headless::MouseUp(headless::Button::Left, p.x, p.y);
    Loop();
    // Press, leave, come back and release: nothing.
    headless::ClearReceived();
    const int second = First() + A() + 1 + 4;
    const POINT on = Screen(bar, second, 6), off = Screen(bar, second, 60);
    headless::MouseDown(headless::Button::Left, on.x, on.y);
    Loop();
    EXPECT_EQ(bar->window->pressedIndex, 1);
    headless::MouseMove(off.x, off.y);
    Loop();
    EXPECT_EQ(bar->window->pressedIndex, -1);
    headless::MouseMove(on.x, on.y);
    Loop();
    headless::MouseUp(headless::Button::Left, on.x, on.y);
    Loop();
    EXPECT_EQ(Commands(main->handle, 2107), 0);
}

TEST_F(ToolBarMouseTest, TheGripperMovesToolbarsPastTheThresholdOrTheTimer) {
    ToolBarDef* first = Add({2101}, 0, 0, "first");
    ToolBarDef* bar = Add({2101, 2107}, 0, 0, "moving");
    Relayout();
    const int16_t position = bar->position;
    const POINT grip = Screen(bar, 3, 6);
    const int threshold = 2 * GetSystemMetrics(SM_CXDOUBLECLK);
    // Less than the threshold, released before the timer: it stays.
    headless::MouseDown(headless::Button::Left, grip.x, grip.y);
    Loop();
    EXPECT_EQ(bar->window->dragState, 1);
    headless::MouseMove(grip.x + threshold, grip.y);
    Loop();
    EXPECT_EQ(bar->window->dragState, 1);
    headless::MouseUp(headless::Button::Left, grip.x + threshold, grip.y);
    Loop();
    EXPECT_EQ(bar->window->dragState, 0);
    EXPECT_EQ(bar->type, 1);
    EXPECT_EQ(bar->position, position);
    // Held for three double-click times it starts moving.
    headless::MouseDown(headless::Button::Left, grip.x, grip.y);
    Loop();
    headless::AdvanceClock(3 * GetDoubleClickTime() + 1);
    Loop();
    EXPECT_EQ(bar->window->dragState, 2);
    // Dropped in the middle of the client it floats with its caption.
    RECT area;
    ASSERT_TRUE(MainDockArea(&area));
    const POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    headless::MouseMove(middle.x, middle.y);
    Loop();
    headless::MouseUp(headless::Button::Left, middle.x, middle.y);
    Loop();
    ASSERT_EQ(bar->type, 0);
    auto* popup = dynamic_cast<ToolBarPopup*>(bar->window.get());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(IsWindowVisible(popup->handle));
    EXPECT_EQ(bar->position, middle.x - 3);
    RECT window, client;
    GetWindowRect(popup->handle, &window);
    GetClientRect(popup->handle, &client);
    EXPECT_EQ(client.bottom, H());
    EXPECT_EQ(window.bottom - window.top, H() + ToolCaptionHeight() + 4);
    // Keys never reach it.
    headless::ClearReceived();
    PostMessageA(popup->handle, WM_KEYDOWN, 'A', 0);
    PostMessageA(popup->handle, WM_CHAR, 'a', 0);
    Loop();
    EXPECT_TRUE(headless::ReceivedIds(popup->handle, WM_KEYDOWN, WM_CHAR).empty());
    // Dragged by its caption past the threshold and dropped below the
    // first row, it docks in a new row.
    const POINT caption{window.left + 20, window.top + 4};
    EXPECT_EQ(SendMessageA(popup->handle, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
    headless::MouseDown(headless::Button::Left, caption.x, caption.y);
    Loop();
    EXPECT_EQ(popup->dragState, 1);
    const int hs = ToolCaptionHeight(), h = H();
    const POINT drop{area.left + 40 + (caption.x - window.left - 2), area.top + hs + (h + 2) + (caption.y - window.top - hs - 2)};
    headless::MouseMove(drop.x, drop.y);
    Loop();
    headless::MouseUp(headless::Button::Left, drop.x, drop.y);
    Loop();
    EXPECT_EQ(bar->type, 1);
    EXPECT_EQ(bar->row, 1);
    EXPECT_EQ(first->row, 0);
    EXPECT_EQ(dynamic_cast<ToolBarPopup*>(bar->window.get()), nullptr);
}

// A combo whose rows are "row 0" .. "row n-1".
class TestCombo : public ToolbarCombo {
public:
    TestCombo(int id, int rows, int marks = 0) : ToolbarCombo(id, marks), rows(rows) {}
    const char* ItemText(int row) override {
        text = prefix + "row " + std::to_string(row);
        return text.c_str();
    }
    int ItemCount(Window*) override { return rows; }
    int rows;
    std::string text, prefix;
};

TEST_F(ToolBarMouseTest, ComboPartsAndDisabledParts) {
    TestCombo combo(0, 3);
    focus->states = {{combo.id, 1}, {combo.id + 2, 1}};
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    SmallPictures().Load();
    const int wa = SmallPictures().frameWidth, h = hc + 8;
    EXPECT_EQ(combo.GetWidth(), wc + wa + 6);
    struct Press {
        int x, y, part;
    } presses[] = {
        {0, 5, 1}, {wc + 2, 5, 1}, {wc + 3, 5, 0}, {wc + 4, 5, 2}, {wc + wa + 4, 5, 2}, {wc + wa + 5, 5, 0},
        {5, 1, 0}, {5, 2, 1}, {5, h - 1, 1}, {5, h, 0},
    };
    for (const Press& p : presses) {
        combo.pressed = 0;
        EXPECT_EQ(combo.OnMouse(WM_LBUTTONDOWN, p.x, p.y), p.part != 0) << p.x << "," << p.y;
        EXPECT_EQ(combo.pressed, p.part) << p.x << "," << p.y;
    }
    // A move stays accepted on the pressed part only.
    combo.pressed = 1;
    EXPECT_TRUE(combo.OnMouse(WM_MOUSEMOVE, 3, 5));
    EXPECT_FALSE(combo.OnMouse(WM_MOUSEMOVE, wc + 6, 5));
    EXPECT_FALSE(combo.OnMouse(WM_MOUSEMOVE, 3, 0));
    // The arrow disabled: the button part still works; and the reverse.
    focus->states = {{combo.id, 1}};
    combo.pressed = 0;
    EXPECT_FALSE(combo.OnMouse(WM_LBUTTONDOWN, wc + 6, 5));
    EXPECT_TRUE(combo.OnMouse(WM_LBUTTONDOWN, 3, 5));
    EXPECT_TRUE(combo.arrowDisabled);
    focus->states = {{combo.id + 2, 1}};
    combo.pressed = 0;
    EXPECT_FALSE(combo.OnMouse(WM_LBUTTONDOWN, 3, 5));
    EXPECT_TRUE(combo.OnMouse(WM_LBUTTONDOWN, wc + 6, 5));
    // The button part's release posts the command to the focus window.
    headless::ClearReceived();
    combo.pressed = 1;
    EXPECT_EQ(combo.OnMouse(WM_LBUTTONUP, 3, 5), 0);
    Loop();
    EXPECT_EQ(Commands(focus->handle, WPARAM(combo.id)), 1);
    // UpdateState reports changes only.
    focus->states = {{combo.id + 2, 1}};
    combo.UpdateState();
    EXPECT_EQ(combo.UpdateState(), 0);
    focus->states = {{combo.id, 1}, {combo.id + 2, 1}};
    EXPECT_NE(combo.UpdateState(), 0);
}

TEST_F(ToolBarMouseTest, TheArrowOpensTheListAndASecondPressClosesIt) {
    TestCombo combo(2210, 25);
    focus->states = {{2210, 1}, {2212, 1}};
    ToolBarDef* bar = Add({2101, 2210}, 0, 300, "find");
    Relayout();
    UpdateWindow(bar->ToolbarWindow());
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    const int arrowX = bar->window->ButtonLeft(1, 0) + wc + 8;
    Click(bar, arrowX, 6);
    ASSERT_NE(combo.list, nullptr);
    ToolbarCombo::DropDown& list = *combo.list;
    EXPECT_TRUE(IsWindowVisible(list.handle));
    // 25 rows: nine shown, room for the scroll bar.
    EXPECT_EQ(list.height, 9 * list.rowHeight + 2);
    RECT listRect, barRect;
    GetWindowRect(list.handle, &listRect);
    GetWindowRect(bar->ToolbarWindow(), &barRect);
    // Under the button: its left edge at the combo's.
    const int comboLeft = barRect.left + bar->window->ButtonLeft(1, 0) + 1;
    EXPECT_EQ(listRect.top, barRect.bottom - 2);
    EXPECT_EQ(listRect.left, comboLeft);
    // The focus stays where it was.
    EXPECT_EQ(GetFocus(), focus->handle);
    // A second press on the arrow closes it and does not open it again.
    Click(bar, arrowX, 6);
    EXPECT_EQ(combo.list, nullptr);
    // A list wider than the distance to the screen's left edge still opens
    // under its button, not at the edge.
    combo.prefix = std::string(36, 'W');
    Click(bar, arrowX, 6);
    ASSERT_NE(combo.list, nullptr);
    GetWindowRect(combo.list->handle, &listRect);
    EXPECT_GT(combo.list->width, comboLeft);
    EXPECT_EQ(listRect.left, comboLeft);
    EXPECT_EQ(listRect.top, barRect.bottom - 2);
    Click(bar, arrowX, 6);
    EXPECT_EQ(combo.list, nullptr);
    combo.prefix.clear();
    Loop();
    EXPECT_EQ(combo.list, nullptr);
    // Nine rows: all shown, no scroll room.
    combo.rows = 9;
    Click(bar, arrowX, 6);
    ASSERT_NE(combo.list, nullptr);
    EXPECT_EQ(combo.list->height, 9 * combo.list->rowHeight + 2);
    const int nineWidth = combo.list->width;
    combo.rows = 10;
    main->OnCommand(2212);
    ASSERT_NE(combo.list, nullptr);
    EXPECT_EQ(combo.list->width, nineWidth + 2 * GetSystemMetrics(SM_CXVSCROLL));
    // Enter posts the current row to the opener and closes the list.
    headless::ClearReceived();
    headless::PressKey(VK_DOWN);
    headless::PressKey(VK_RETURN);
    Loop();
    EXPECT_EQ(combo.list, nullptr);
    bool told = false;
    for (const MSG& m : headless::Received(main->handle)) told |= m.message == WM_USER && m.wParam == 2211 && m.lParam == 1;
    EXPECT_TRUE(told);
    // A click on a row posts that row.
    main->OnCommand(2212);
    ASSERT_NE(combo.list, nullptr);
    headless::ClearReceived();
    const int rowY = combo.list->rowHeight * 2 + combo.list->rowHeight / 2;
    const POINT row2 = headless::ScreenPoint(combo.list->handle, 10, rowY);
    headless::Click(headless::Button::Left, row2.x, row2.y);
    Loop();
    EXPECT_EQ(combo.list, nullptr);
    told = false;
    for (const MSG& m : headless::Received(main->handle)) told |= m.message == WM_USER && m.wParam == 2211 && m.lParam == 2;
    EXPECT_TRUE(told);
    // Esc and a press elsewhere close it without a row.
    main->OnCommand(2212);
    headless::ClearReceived();
    headless::PressKey(VK_ESCAPE);
    Loop();
    EXPECT_EQ(combo.list, nullptr);
    main->OnCommand(2212);
    ASSERT_NE(combo.list, nullptr);
    const POINT elsewhere = headless::ScreenPoint(main->client.handle, 400, 300);
    headless::Click(headless::Button::Left, elsewhere.x, elsewhere.y);
    Loop();
    EXPECT_EQ(combo.list, nullptr);
    for (const MSG& m : headless::Received(main->handle)) EXPECT_FALSE(m.message == WM_USER && m.wParam == 2211);
}

TEST_F(ToolBarMouseTest, ListsStayInsideTheDesktopAndMarkTheirRows) {
    TestCombo combo(2210, 4, 1);
    combo.termSet = {1, 3};
    focus->states = {{2210, 1}, {2212, 1}};
    ShowWindow(main->handle, SW_MAXIMIZE);
    Loop();
    ToolBarDef* bar = Add({2210}, 0, 30000, "find");
    bar->type = 2;  // at the bottom of the screen, pushed to the right edge
    Relayout();
    UpdateWindow(bar->ToolbarWindow());
    RECT desktop, barRect;
    GetWindowRect(main->handle, &desktop);
    GetWindowRect(bar->ToolbarWindow(), &barRect);
    ASSERT_GT(barRect.right, desktop.right - 60);
    // A wide list near the right edge shifts left; near the bottom it opens
    // above the toolbar.
    combo.rows = 4;
    main->OnCommand(2212);
    ASSERT_NE(combo.list, nullptr);
    RECT r;
    GetWindowRect(combo.list->handle, &r);
    EXPECT_LE(r.right, desktop.right);
    EXPECT_GE(r.left, desktop.left);
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    if (barRect.bottom - 2 + combo.list->height > desktop.bottom) {
        EXPECT_EQ(r.bottom, barRect.bottom - 2 - hc);
    }
    EXPECT_LE(r.bottom, desktop.bottom);
    // The mark column: glyph 6 on the current marked row, 0 on the others.
    ToolbarCombo::DropDown& list = *combo.list;
    ASSERT_NE(list.cur, nullptr);
    EXPECT_EQ(list.cur->FrameOf(0), -1);
    EXPECT_EQ(list.cur->FrameOf(1), 0);
    list.SetCurrentCell(1, 1, 0);
    EXPECT_EQ(list.cur->FrameOf(1), 6);
    EXPECT_EQ(list.cur->FrameOf(3), 0);
    EXPECT_EQ(list.cur->FrameOf(2), -1);
}

TEST_F(ToolBarMouseTest, TextFieldsDrawABoxAndRepaintOnEveryRefresh) {
    ToolbarTextCtl field(0);
    EXPECT_EQ(field.GetWidth(), 300);
    EXPECT_STREQ(field.GetText(), "");
    ToolBarDef* bar = Add({uint16_t(field.id)}, 0, 0, "text");
    Relayout();
    UpdateWindow(bar->ToolbarWindow());
    const int left = bar->window->ButtonLeft(0, 0), h = H();
    // An empty field: the info-colour box inside its sunken frame.
    auto rgb = [](COLORREF c) { return DWORD(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)); };
    EXPECT_EQ(headless::PixelAt(bar->ToolbarWindow(), left + 150, h / 2) & 0xFFFFFF, rgb(GetSysColor(COLOR_INFOBK)));
    EXPECT_EQ(headless::PixelAt(bar->ToolbarWindow(), left + 2, h / 2) & 0xFFFFFF, rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_NE(field.UpdateState(), 0);
    field.SetText("Òåêñò");  // Текст
    EXPECT_STREQ(field.GetText(), "Òåêñò");
    field.SetText(nullptr);
    EXPECT_STREQ(field.GetText(), "");
}

}  // namespace
}  // namespace shell_test
