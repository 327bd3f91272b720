// Toolbar tests: a shown main window with the toolbar manager, toolbars
// built item by item, and a pass of the program's own loop (hooks and idle
// handlers included).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShellFixture.h"
#include "core/PictureData.h"
#include "platform/bitmaps.h"
#include "platform/paint.h"
#include "viewer/ScrObjPict.h"
#include "gui/MessageLoop.h"
#include "platform/input.h"
#include "shell/ToolBars.h"
#include "shell/ToolsStyle.h"

namespace shell_test {

// A control of a given width that counts what it is told.
class TestControl : public ToolBarCtl {
public:
    explicit TestControl(int id = 0, int width = 30) : ToolBarCtl(id), width(width) {}
    int GetWidth() override { return width; }
    int UpdateState() override {
        ++updates;
        return changed;
    }
    int width;
    int updates = 0;
    int changed = 0;
};

// A window answering CommandState from a table: bit 0 enabled, bit 1
// checked; absent commands are not answered.
class StateWindow : public ChildWindow {
public:
    explicit StateWindow(Window* owner) : ChildWindow(owner, 0, 0) {}
    int CommandState(int id, int* state) override {
        for (auto [command, flags] : states)
            if (command == id) {
                *state |= flags;
                return 1;
            }
        return 0;
    }
    std::vector<std::pair<int, int>> states;
};

class ToolBarsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        LoadMainResourceLibrary();
        manager = std::make_unique<ToolBars>();
        main = std::make_unique<MainWindow>(nullptr);
    }
    void TearDown() override {
        main.reset();
        GetSavedToolBars().ClearToolbars();
        GetSavedToolBars().removedKeys.clear();
        manager.reset();
        ShellTest::TearDown();
        FreeResourceLibraries();
    }
    void Open() {
        main->Show(SW_SHOWNORMAL);
        Loop();
    }
    // Runs the program's loop until the queue is empty, idle handlers once.
    static void Loop() {
        for (int i = 0; i < 3; ++i) PumpMessage(0, nullptr);
    }
    ToolBarDef* Add(std::vector<uint16_t> items, int16_t row = 0, int16_t position = 0, const char* name = "") {
        auto* t = new ToolBarDef(main.get());
        size_t k = 0;
        for (uint16_t item : items) t->Insert(t->items.size(), item, item == kToolPlaceholder ? 9000 + uint32_t(k++) : 0);
        t->row = row;
        t->position = position;
        t->name = name;
        return t;
    }
    void Relayout() {
        main->LayoutClient();
        Loop();
    }
    int A() { return manager->ButtonWidth(); }
    int H() { return manager->GetButtonSize(); }
    POINT Screen(ToolBarDef* t, int x, int y) { return headless::ScreenPoint(t->ToolbarWindow(), x, y); }

    std::unique_ptr<ToolBars> manager;
    std::unique_ptr<MainWindow> main;
};

// A menu document's picture: 40 x 40 white with a blue box at the upper left
// and a red one at the lower right.
inline PictureData* TwoBoxPicture() {
    auto* data = new PictureData(40, 40);
    const RECT all{0, 0, 40, 40}, blue{2, 2, 20, 20}, red{20, 20, 38, 38};
    FillRect(data->memoryDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (auto [rect, colour] : {std::pair{blue, RGB(0, 0, 255)}, std::pair{red, RGB(255, 0, 0)}}) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(data->memoryDc, &rect, brush);
        DeleteObject(brush);
    }
    return data;
}

// What the main menus register for picture: DrawPicture into a new bitmap.
inline HBITMAP DrawnMenuPicture(ScrObjPict& picture, int width, int height) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    picture.DrawPicture(dc, width, height);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

}  // namespace shell_test
