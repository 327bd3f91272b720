// A grid of 1,000,000 virtual rows on the headless backend: PgDn pages to
// the end (from a start 2,000 rows before it, again and again), each page
// painted, and thumb drags between the middle and the top.
// The yardstick is one frame (16 ms) per page; pages per second are printed.
// Fair because: the yardstick is the frame a user waits for, not another
// program's speed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "core/Resources.h"
#include "gui/Gdi.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Gui.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"

namespace {

const int headless = setenv("TAVRIX_HEADLESS", "1", 0);
constexpr int kRows = 1000000;

// The row number as the cell's text.
class NumberCol : public TextCol {
public:
    NumberCol(Grid* grid, int column, int width) : TextCol(grid, column) { size = width; }
    const char* Text(int row) override {
        std::snprintf(text, sizeof text, "%d", row * 10 + index);
        return text;
    }
    void GetWidthLimits(int* min, int* max) override { *min = *max = size; }
    char text[16];
};

class Scene {
public:
    Scene() {
        (void)headless;
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        owner.Create(RECT{0, 0, 640, 600}, nullptr);
        grid.rowCount = kRows;
        grid.fixedRows = 1;
        grid.placeWidth = 620;
        grid.placeHeight = 580;
        grid.Create(RECT{}, nullptr);
        grid.SetFocus();
        UpdateWindow(grid.handle);
    }
    ~Scene() { owner.DestroyWindow(); }
    // One key press, dispatched and painted.
    void Key(UINT vk) {
        platform::headless::PressKey(vk);
        platform::headless::Pump();
        UpdateWindow(grid.handle);
    }
    Window owner{nullptr, nullptr, WS_POPUP | WS_VISIBLE};
    Grid grid{&owner, 1};
    NumberCol a{&grid, 0, 120}, b{&grid, 1, 200}, c{&grid, 2, 280};
};

void PageDownToTheEnd(benchmark::State& state) {
    Scene scene;
    scene.grid.SetCurrentCell(0, kRows - 2000, 1);
    int64_t pages = 0;
    for (auto _ : state) {
        if (scene.grid.currentRow >= kRows - 1) {
            state.PauseTiming();
            scene.grid.SetCurrentCell(0, kRows - 2000, 1);
            UpdateWindow(scene.grid.handle);
            state.ResumeTiming();
        }
        scene.Key(VK_NEXT);
        ++pages;
    }
    state.counters["pages_per_second"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(PageDownToTheEnd)->Unit(benchmark::kMillisecond);

void ThumbToTheMiddle(benchmark::State& state) {
    Scene scene;
    int64_t pages = 0;
    for (auto _ : state) {
        const int pos = (pages % 2) ? 0 : 500;
        SendMessageA(scene.grid.handle, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        UpdateWindow(scene.grid.handle);
        ++pages;
    }
    state.counters["pages_per_second"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(ThumbToTheMiddle)->Unit(benchmark::kMillisecond);

}  // namespace
