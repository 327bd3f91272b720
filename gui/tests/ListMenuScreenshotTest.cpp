// The context menu of a document list (menu 103 of the program's resource
// library, texts from the language library) on a real X server (Xvfb):
// every one of its ten items shows a text, the query, filter and sort rows
// and the three set operations with the list on the clipboard included.
// The capture is kept as screenshots/list-menu-103-x11.png.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "GuiFixture.h"
#include "core/Resources.h"
#include "gui/MenuCfg.h"
#include "platform/paint.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace {

constexpr RECT kPlace{40, 40, 420, 360};  // x, y, width, height
constexpr POINT kMenuAt{40, 20};

// A face-coloured popup whose context menu is menu 103, every command
// enabled; once the menu is on the screen, shown runs and it closes.
class ListOwner : public Window {
public:
    ListOwner() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE), menu(103) {}
    MenuCfg* GetContextMenu(int, int) override { return &menu; }
    int CommandState(int, int* state) override {
        *state = 1;
        return 1;
    }
    void Paint(HDC dc, const RECT&) override {
        RECT all;
        GetClientRect(handle, &all);
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    }
    void TrackMenu(std::function<void(HWND)> shown) {
        onShown = std::move(shown);
        SetTimer(handle, kShownTimer, 300, nullptr);
        ShowContextMenu(kMenuAt.x, kMenuAt.y);
        KillTimer(handle, kShownTimer);
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_TIMER || wParam != kShownTimer) return Window::HandleMessage(msg, wParam, lParam);
        KillTimer(handle, kShownTimer);
        if (onShown) onShown(GetCapture());  // the menu loop holds the capture in its popup
        EndMenu();
        return 0;
    }
    static constexpr UINT_PTR kShownTimer = 7;
    MenuCfg menu;
    std::function<void(HWND)> onShown;
};

TEST(ListMenuX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by ListMenuScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(StartX11Child());
    LoadMainResourceLibrary();
    ListOwner owner;
    owner.Create(kPlace, nullptr);
    PumpFor(200);
    owner.TrackMenu([&](HWND popup) {
        RECT m{};
        GetWindowRect(popup, &m);
        std::ofstream(fs::path(out) / "menu.txt") << m.left << " " << m.top << " " << m.right << " " << m.bottom << "\n";
        ASSERT_TRUE(DumpScreen(fs::path(out) / "menu.xwd"));
    });
    owner.DestroyWindow();
    FreeResourceLibraries();
    UnbindLanguage();
}

TEST(ListMenuScreenshotTest, EveryItemOfTheListMenuShowsItsText) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("gui_list_menu_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ListMenuX11Child.DISABLED_Run", &log), 0) << log;
    RECT m{};
    ASSERT_TRUE(ReadRects(dir / "menu.txt", &m, 1)) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "menu.xwd", &width, &height, &screen)) << log;
    ASSERT_TRUE(m.right <= width && m.bottom <= height && m.right - m.left > 60) << log;
    EXPECT_TRUE(KeepScreenshot(screen, width, m.left, m.top, m.right - m.left, m.bottom - m.top,
                               "list-menu-103-x11.png"));
    // Bands of rows that hold dark text pixels, a mnemonic's underline with
    // its text: one per item, fifteen in all (separators are grey and white).
    int bands = 0, gap = 99;
    for (int y = m.top + 2; y < m.bottom - 2; ++y) {
        int dark = 0;
        for (int x = m.left + 4; x < m.right - 4; ++x) dark += (screen[size_t(y) * size_t(width) + size_t(x)] & 0xC0C0C0) == 0;
        if (dark && gap >= 3) ++bands;
        gap = dark ? 0 : gap + 1;
    }
    EXPECT_EQ(bands, 15) << log;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gui_test
