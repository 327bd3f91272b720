// The toolbar model and manager: geometry, hit testing, docking and
// dropping, the idle re-evaluation of button states, tool tips, and how
// commands and controls find their place on the toolbars.
#include "ToolBarsFixture.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "gui/Bitmap.h"
#include "platform/bitmaps.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

namespace shell_test {
namespace {

TEST_F(ToolBarsTest, GeometryWidthsHitTestsAndButtonEdges) {
    Open();
    const int a = A(), h = H();
    ASSERT_EQ(a, 21);  // 16-pixel cells
    ASSERT_EQ(h, 24);
    TestControl control(0, 30);
    EXPECT_GE(control.id, 116);
    ToolBarDef* empty = Add({});
    ToolBarDef* parked = Add({kToolPlaceholder, kToolPlaceholder});
    const auto c = uint16_t(control.id);
    ToolBarDef* bar = Add({2101, kToolSeparator, c, uint16_t(2107 | kToolDisabled)});
    EXPECT_EQ(empty->Width(), 2 * a);
    EXPECT_EQ(parked->Width(), a / 2 + 10);
    EXPECT_EQ(parked->keys, (std::vector<uint32_t>{9000, 9001}));
    EXPECT_EQ(bar->Width(), a / 2 + 10 + (a + 1) + 8 + 31 + (a + 1));
    Relayout();
    ASSERT_NE(bar->ToolbarWindow(), nullptr);
    ToolBarWnd& w = *bar->window;
    RECT client;
    GetClientRect(w.handle, &client);
    EXPECT_EQ(client.bottom, h);
    const int first = a / 4 + 9;  // 14
    const int control0 = first + a + 1 + 8;
    const int disabled0 = control0 + 31;
    struct Hit {
        int x, y, withDisabled, item;
    } hits[] = {
        {3, 5, 1, -1},                    // the gripper
        {first, 5, 0, 0},                 // the first button
        {first + a - 1, 5, 0, 0},         // its last column
        {first + a, 5, 0, -1},            // the pixel after it
        {first + a + 4, 5, 0, -1},        // the separator
        {control0, 5, 0, 2},              // the control
        {control0 + 29, 5, 0, 2},
        {disabled0, 5, 0, -1},            // a disabled button is not hit
        {disabled0, 5, 1, 3},             // unless asked for
        {first, 0, 1, -1},                // y outside 1 .. height - 1
        {first, h, 1, -1},
        {disabled0 + a + 5, 5, 1, -1},    // past the last item
    };
    for (const Hit& t : hits) EXPECT_EQ(w.HitTest(t.x, t.y, t.withDisabled), t.item) << t.x << "," << t.y;
    EXPECT_EQ(w.ButtonLeft(0, 0), first);
    EXPECT_EQ(w.ButtonLeft(0, 1), first + a + 1);
    EXPECT_EQ(w.ButtonLeft(2, 0), control0);
    EXPECT_EQ(w.ButtonLeft(3, 0), disabled0);
    EXPECT_EQ(w.ButtonLeft(3, 1), disabled0 + a + 1);
    // Message 20484 answers the command at a screen point, disabled ones too.
    const POINT on = Screen(bar, disabled0 + 2, 5);
    EXPECT_EQ(SendMessageA(w.handle, kToolCommandAt, 0, MAKELPARAM(on.x, on.y)), 2107);
    const POINT off = Screen(bar, 3, 5);
    EXPECT_EQ(SendMessageA(w.handle, kToolCommandAt, 0, MAKELPARAM(off.x, off.y)), 0);
}

TEST_F(ToolBarsTest, LayoutRenumbersRowsAndPushesOverlapsRight) {
    Open();
    ToolBarDef* late = Add({2101}, 7, 0, "late");
    ToolBarDef* second = Add({2101, 2107}, 3, 10, "second");
    ToolBarDef* first = Add({2107}, 3, 0, "first");
    ToolBarDef* bottom = Add({2401}, 5, 0, "bottom");
    bottom->type = 2;
    Relayout();
    EXPECT_EQ(first->row, 0);
    EXPECT_EQ(second->row, 0);
    EXPECT_EQ(late->row, 1);
    EXPECT_EQ(bottom->row, 0);
    EXPECT_EQ(second->position, first->position + first->Width() + 2);  // side by side
    const int h = H();
    RECT client, w;
    GetClientRect(main->handle, &client);
    GetWindowRect(late->ToolbarWindow(), &w);
    POINT p{w.left, w.top};
    ScreenToClient(main->handle, &p);
    EXPECT_EQ(p.y, 1 * (h + 2) + 2);
    // The client keeps what the two top rows and the bottom row leave.
    EXPECT_EQ(main->freeArea.top, 2 * (h + 2) + 2);
    RECT mdi;
    GetWindowRect(main->client.handle, &mdi);
    EXPECT_EQ(mdi.bottom - mdi.top, main->freeArea.bottom - main->freeArea.top);
    // The minimum frame height counts the highest rows.
    int minH = 0;
    main->GetMinHeight(0, &minH);
    EXPECT_EQ(minH, (h + 2) * 1 + 5 * GetSystemMetrics(SM_CYVSCROLL));
}

TEST_F(ToolBarsTest, DropRectZonesAndPlacingFarOffTheScreen) {
    Open();
    ToolBarDef* bar = Add({2101, 2107}, 0, 0, "bar");
    Relayout();
    RECT area;
    ASSERT_TRUE(MainDockArea(&area));
    const int h = H(), hs = ToolCaptionHeight(), w = bar->Width();
    const int x = area.left + 40;
    RECT r;
    // Just above the top strip: row 0.
    main->DropRect(x, area.top - h + 1, &r, bar);
    EXPECT_EQ(r.top, area.top + 2);
    EXPECT_EQ(r.bottom - r.top, h);
    // Below the last top row, still in the zone: a new row.
    main->DropRect(x, area.top + hs + (h + 2), &r, bar);
    EXPECT_EQ(r.top, area.top + (h + 2) + 2);
    // The bottom zone's first row.
    main->DropRect(x, area.bottom - 5, &r, bar);
    EXPECT_EQ(r.bottom, area.bottom - 2);
    // Elsewhere it floats, the caption above the client.
    main->DropRect(x, area.top + 200, &r, bar);
    EXPECT_EQ(r.top, area.top + 200 - hs);
    EXPECT_EQ(r.bottom, area.top + 200 + h);
    EXPECT_EQ(r.right - r.left, w);

    // Dropped far off the screen, a toolbar comes back.
    bar->Place(-5000, -5000);
    EXPECT_EQ(bar->type, 0);
    EXPECT_EQ(bar->position, 20 - w);
    EXPECT_EQ(bar->row, -h);
    ASSERT_NE(dynamic_cast<ToolBarPopup*>(bar->window.get()), nullptr);
    bar->Place(5000, 5000);
    EXPECT_EQ(bar->position, GetSystemMetrics(SM_CXSCREEN) - 20);
    EXPECT_EQ(bar->row, GetSystemMetrics(SM_CYSCREEN) - 10);
    RECT popup;
    GetWindowRect(bar->ToolbarWindow(), &popup);
    EXPECT_EQ(popup.right - popup.left, w + 4);
    EXPECT_EQ(popup.bottom - popup.top, h + hs + 4);
    EXPECT_TRUE(IsWindowVisible(bar->ToolbarWindow()));
    // Dropped near the top it docks again, in a new row under the other.
    Add({2401}, 0, 0, "other");
    Relayout();
    bar->Place(area.left + 30, area.top + hs + (h + 2));
    EXPECT_EQ(bar->type, 1);
    EXPECT_EQ(bar->row, 1);
    EXPECT_EQ(bar->position, 30);
    EXPECT_EQ(dynamic_cast<ToolBarPopup*>(bar->window.get()), nullptr);
}

TEST_F(ToolBarsTest, StatesFollowTheFocusChainAndRepaintOnlyChanges) {
    Open();
    StateWindow focus(main.get());
    focus.Create(RECT{0, 0, 10, 10}, main->handle);
    focus.states = {{2101, 1}, {2107, 3}, {2401, 0}};
    ::SetFocus(focus.handle);
    TestControl control(0, 30);
    ToolBarDef* bar = Add({2101, 2107, 2401, 2406, kToolSeparator, uint16_t(control.id)});
    Relayout();
    manager->ResetOnIdle(2);
    Loop();
    EXPECT_EQ(bar->items[0], 2101);
    EXPECT_EQ(bar->items[1], 2107 | kToolCheckedItem);
    EXPECT_EQ(bar->items[2], 2401 | kToolDisabled);  // answered, not enabled
    // 2406: the frame answers it, disabled without children.
    EXPECT_EQ(bar->items[3], 2406 | kToolDisabled);
    EXPECT_EQ(control.updates, 1);
    // Nothing changed: nothing is repainted; one change repaints its button.
    UpdateWindow(bar->ToolbarWindow());
    manager->ResetOnIdle(2);
    Loop();
    EXPECT_TRUE(headless::UpdateRects(bar->ToolbarWindow()).empty());
    focus.states = {{2101, 0}, {2107, 3}, {2401, 0}};
    manager->ResetOnIdle(2);
    manager->Step();
    const std::vector<RECT> rects = headless::UpdateRects(bar->ToolbarWindow());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, bar->window->ButtonLeft(0, 0));
    EXPECT_EQ(bar->items[0], 2101 | kToolDisabled);
    // Mode 1 waits 50 idle steps.
    focus.states = {{2101, 1}};
    manager->ResetOnIdle(1);
    for (int i = 0; i < 49; ++i) RunIdleHandlers();
    EXPECT_EQ(bar->items[0], 2101 | kToolDisabled);
    RunIdleHandlers();
    manager->Step();
    EXPECT_EQ(bar->items[0], 2101);
    EXPECT_EQ(manager->resetTask, nullptr);
    focus.DestroyWindow();
}

TEST_F(ToolBarsTest, ToolTipsShowTheMenuTextAfterOneSecond) {
    Open();
    StateWindow focus(main.get());
    focus.Create(RECT{0, 0, 10, 10}, main->handle);
    focus.states = {{2101, 1}, {2107, 1}};
    ::SetFocus(focus.handle);
    SetAppActive(1);
    ToolBarDef* bar = Add({2101, 2107, 2549});
    Relayout();
    const int a = A(), first = a / 4 + 9;
    const POINT over = Screen(bar, first + 3, 6);
    headless::MouseMove(over.x, over.y);
    Loop();
    EXPECT_EQ(manager->hotWindow, bar->window.get());
    EXPECT_EQ(manager->tip, nullptr);
    headless::AdvanceClock(999);
    Loop();
    EXPECT_EQ(manager->tip, nullptr);
    headless::AdvanceClock(2);
    Loop();
    ASSERT_NE(manager->tip, nullptr);
    EXPECT_EQ(manager->tip->tipText, "Open");  // "&Open" without the ampersand
    // A key closes it, and it stays closed on this button.
    headless::PressKey('A');
    Loop();
    EXPECT_EQ(manager->tip, nullptr);
    headless::AdvanceClock(3000);
    headless::MouseMove(over.x + 1, over.y);
    Loop();
    EXPECT_EQ(manager->tip, nullptr);
    // The next button has its own tip; an empty menu text shows none.
    const POINT next = Screen(bar, first + a + 1 + 3, 6);
    headless::MouseMove(next.x, next.y);
    Loop();
    headless::AdvanceClock(1001);
    Loop();
    ASSERT_NE(manager->tip, nullptr);
    EXPECT_EQ(manager->tip->tipText, "New");
    // Leaving the button closes it.
    const POINT away = Screen(bar, 3, 6);
    headless::MouseMove(away.x, away.y);
    Loop();
    EXPECT_EQ(manager->tip, nullptr);
    const POINT third = Screen(bar, first + 2 * (a + 1) + 3, 6);
    headless::MouseMove(third.x, third.y);
    Loop();
    headless::AdvanceClock(1001);
    Loop();
    EXPECT_NE(manager->tip, nullptr);  // "Customize buttons"
    focus.DestroyWindow();
}

TEST_F(ToolBarsTest, TheTipGoesWhenTheComboListOpens) {
    struct Combo : ToolbarCombo {
        Combo() : ToolbarCombo(2210) {}
        const char* ItemText(int) override { return "query"; }
        int ItemCount(Window*) override { return 1; }
    } combo;
    Open();
    StateWindow focus(main.get());
    focus.Create(RECT{0, 0, 10, 10}, main->handle);
    focus.states = {{2210, 1}, {2212, 1}};
    ::SetFocus(focus.handle);
    SetAppActive(1);
    ToolBarDef* bar = Add({2210});
    Relayout();
    const POINT over = Screen(bar, A() / 4 + 9 + 5, 6);
    headless::MouseMove(over.x, over.y);
    Loop();
    headless::AdvanceClock(1001);
    Loop();
    ASSERT_NE(manager->tip, nullptr);
    main->OnCommand(2212);
    Loop();
    ASSERT_NE(combo.list, nullptr);
    EXPECT_EQ(manager->tip, nullptr);
    headless::AdvanceClock(3000);
    Loop();
    EXPECT_EQ(manager->tip, nullptr);
    focus.DestroyWindow();
}

// A disabled button shows its picture's glyph embossed: shadow where the
// picture is dark, highlight right and below of it, the face around and in
// its light fills; never one flat colour over the cell.
TEST_F(ToolBarsTest, ADisabledButtonShowsItsPictureEmbossed) {
    DisPicture* strip = manager->Strip();
    ASSERT_NE(strip, nullptr);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT);
    for (const int command : {2406, 2501, 2107}) {
        const int cell = manager->PictureIndex(command);
        ASSERT_GE(cell, 0) << command;
        const int a = A(), h = strip->height + 8;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, a, h);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        int counts[2][4] = {};  // enabled, disabled: face, shadow, highlight, other
        for (int disabled = 0; disabled < 2; ++disabled) {
            DrawToolButton(dc, RECT{0, 0, a, h}, strip, cell, disabled ? kToolDisabled : 0, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < a; ++x) {
                    const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
                    counts[disabled][c == face ? 0 : c == shadow ? 1 : c == light ? 2 : 3]++;
                }
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        const int pictureArea = strip->frameWidth * strip->height;
        EXPECT_EQ(counts[1][3], 0) << command;  // nothing but the three colours
        EXPECT_GT(counts[1][1], 8) << command;
        EXPECT_GT(counts[1][2], 4) << command;
        // A window or a page shows its outline and lines with the face
        // inside, not one grey block.
        if (command != 2501) {
            EXPECT_GT(counts[1][0], a * h - pictureArea + pictureArea / 4) << command;
            EXPECT_LT(counts[1][1] + counts[1][2], pictureArea * 3 / 4) << command;
        }
        // The enabled picture has its own colours where the grey one has shadow.
        EXPECT_GT(counts[0][3] + counts[0][1], counts[1][1] / 2) << command;
    }
}

TEST(ToolTipPlace, StaysOnTheScreenNearTheBottomAndRightEdges) {
    struct Case {
        POINT pointer;
        POINT at;
    } cases[] = {
        {{100, 100}, {110, 120}},        // below and right of the pointer
        {{100, 760}, {110, 760 - 14 - 10}},  // near the bottom: above the pointer
        {{1000, 100}, {1024 - 58 - 2, 120}},  // near the right edge
    };
    for (const Case& c : cases) {
        const POINT at = ToolTipWnd::Place(c.pointer, 50, 14, 1024, 768);
        EXPECT_EQ(at.x, c.at.x) << c.pointer.y;
        EXPECT_EQ(at.y, c.at.y) << c.pointer.y;
        EXPECT_LE(at.y + 14 + 6, 768);
    }
}

TEST_F(ToolBarsTest, CommandsComeBackToTheirPlaceAndControlsPark) {
    Open();
    ToolBarDef* other = Add({2401}, 0, 0, "Windows");
    ToolBarDef* bases = Add({2101, kToolSeparator}, 0, 0, "\xC1\xE0\xE7\xFB \xE8 \xEF\xEE\xE8\xF1\xEA");
    Relayout();
    // A parked command comes back at the same place by its key.
    manager->ParkCommand(2101, 777);
    EXPECT_EQ(bases->items[0], kToolPlaceholder);
    EXPECT_EQ(bases->keys, std::vector<uint32_t>{777});
    manager->ReplaceInToolbars(2101, 777, 3);
    EXPECT_EQ(bases->items[0], 2101);
    EXPECT_TRUE(bases->keys.empty());
    // A new command goes to the end of the "Базы" toolbar.
    manager->ReplaceInToolbars(2107, 2107, 3);
    EXPECT_EQ(bases->items.back(), 2107);
    // Already present: nothing added.
    manager->ReplaceInToolbars(2107, 2107, 3);
    EXPECT_EQ(bases->items.size(), 3u);
    // A removed key is never placed.
    main->AddRemoved(5000);
    manager->ReplaceInToolbars(2406, 5000, 3);
    EXPECT_FALSE(bases->Holds(2406));
    EXPECT_FALSE(other->Holds(2406));
    // The English default's "Databases and search" takes them as well.
    bases->name = "Databases and search";
    manager->ReplaceInToolbars(2110, 2110, 3);
    EXPECT_EQ(bases->items.back(), 2110);
    // Without a "Базы" toolbar: before the first placeholder.
    bases->name = "Other";
    other->Insert(0, kToolPlaceholder, 4242);
    manager->ReplaceInToolbars(2406, 2406, 3);
    EXPECT_EQ(other->items[0], 2406);
    EXPECT_EQ(other->items[1], kToolPlaceholder);
    // A control parks its buttons when it goes, and PlaceControls puts the
    // stored placeholders back.
    {
        TestControl control(0, 30);
        const int id = control.id;
        bases->Insert(0, uint16_t(id));
        manager->ResetPicture(id);
        ASSERT_NE(manager->FindPicture(id), nullptr);
        manager->PurgePictures();
        EXPECT_NE(manager->FindPicture(id), nullptr);
        // The control goes at the end of this scope.
        (void)id;
    }
    EXPECT_EQ(bases->items[0], kToolPlaceholder);
    const uint32_t key = bases->keys[0];
    EXPECT_GE(key, 116u);
    EXPECT_EQ(manager->FindPicture(int(key)), nullptr);
    TestControl again(int(key), 30);
    manager->PlaceControls();
    EXPECT_EQ(bases->items[0], key);
    // Stale pictures of absent controls go.
    manager->ResetPicture(3333);
    manager->PurgePictures();
    EXPECT_EQ(manager->FindPicture(3333), nullptr);
}

TEST_F(ToolBarsTest, DocumentCommandsGoBesideTheirMenusAndAreNotSaved) {
    Open();
    DocumentCommands& docs = GetDocumentCommands();
    docs.count = 5;
    docs.menuNumber = [](int id) { return id == 201 ? 5 : 7; };
    ToolBarDef* bar = Add({2101, 201, 202}, 0, 0, "docs");
    Relayout();
    // Before the first document command of the same menu number...
    manager->ReplaceInToolbars(203, 1003, 7);
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, 201, 203, 202}));
    // ...else before the first document command at all.
    manager->ReplaceInToolbars(204, 1004, 9);
    EXPECT_EQ(bar->items, (std::vector<uint16_t>{2101, 204, 201, 203, 202}));
    // Document commands are left out of the stored layout unless they have
    // their own pictures (then a placeholder keyed by the document).
    HBITMAP picture = CreateBitmap(16, 16, 1, 32, nullptr);
    manager->AddPicture(picture, 201, 777);
    VirtualText text;
    SavedHeader h{0, ToolsStyle::kId, 0};
    GetToolsStyle().Save(h, text);
    text.Seek(2 + 8 + 4);  // version, the block head, the name "docs"
    EXPECT_EQ(ReadU16(text), 2);
    EXPECT_EQ(ReadU16(text), 2101);
    EXPECT_EQ(ReadU16(text), kToolPlaceholder);
    EXPECT_EQ(ReadU32(text), 777u);
    docs = DocumentCommands{};
}

TEST_F(ToolBarsTest, ToolbarsMenuTogglesAndListsTenNames) {
    Open();
    for (int i = 0; i < 11; ++i) Add({2101}, 0, 0, ("bar " + std::to_string(10 - i)).c_str());
    Relayout();
    MenuCfg* menu = main->GetToolbarsMenu();
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu->GetHandle(), 0);
    char text[64];
    GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "bar 0");
    EXPECT_EQ(GetMenuItemID(popup, 9), 2559u);
    EXPECT_EQ(GetMenuItemID(popup, 10), 0u);  // the template's separator
    // Asked again, the entries are not doubled.
    main->GetToolbarsMenu();
    EXPECT_EQ(GetMenuItemID(popup, 10), 0u);
    int state = 0;
    main->CommandState(2552, &state);
    EXPECT_EQ(state, 3);
    main->OnCommand(2552);
    EXPECT_FALSE(main->GetToolbar(2)->visible);
    EXPECT_EQ(main->GetToolbar(2)->ToolbarWindow(), nullptr);
    state = 0;
    main->CommandState(2552, &state);
    EXPECT_EQ(state, 1);
    SetModalDialog(main.get());
    EXPECT_EQ(main->GetToolbarsMenu(), nullptr);
    SetModalDialog(nullptr);
    // A toolbar that does not exist: answered, not enabled; customising is
    // always there.
    Add({2101}, 0, 0, "extra");
    for (ToolBarDef* t = main->GetToolbar(10); t; t = main->GetToolbar(10)) delete t;
    state = 0;
    EXPECT_EQ(main->CommandState(2559, &state), 1);
    EXPECT_EQ(state, 3);
    delete main->GetToolbar(9);
    state = 0;
    EXPECT_EQ(main->CommandState(2559, &state), 1);
    EXPECT_EQ(state, 0);
    state = 0;
    main->CommandState(2549, &state);
    EXPECT_EQ(state, 1);
    // The toolbars menu outside the MDI client only.
    EXPECT_EQ(main->GetContextMenu(5, 5), main->toolbarsMenu.get());
    EXPECT_NE(main->GetContextMenu(main->freeArea.left + 20, main->freeArea.top + 20), main->toolbarsMenu.get());
}

}  // namespace
}  // namespace shell_test
