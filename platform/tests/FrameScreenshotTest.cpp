// A frame with two MDI children on a real X server (Xvfb): the screen shows
// every caption with its title, icon and buttons, the active child in the
// active colour and the other one in the inactive colour. The screen is
// kept as build/screenshots/mdi-frame-x11.png for a person to look at.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/window.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "gdi/Bitmap.h"

namespace fs = std::filesystem;

namespace {

HWND mdiClient = nullptr;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, mdiClient, msg, wParam, lParam);
}
LRESULT CALLBACK DocProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

// The X side, run in a child process under xvfb-run (the backend is chosen
// once per process): it writes the three window rectangles and a dump of
// the screen.
TEST(FrameX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by FrameScreenshotTest";
    ASSERT_FALSE(platform::headless::Active());
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = "ShotFrame";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpfnWndProc = DocProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "ShotDoc";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // "Дела «Архив» § 2" in Windows-1251.
    HWND frame = CreateWindowExA(0, "ShotFrame", "\xC4\xE5\xEB\xE0 \xAB\xC0\xF0\xF5\xE8\xE2\xBB \xA7 2",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 440, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(frame, nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, 100};
    RECT area;
    GetClientRect(frame, &area);
    mdiClient = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, area.right,
                                area.bottom, frame, nullptr, nullptr, &ccs);
    ASSERT_NE(mdiClient, nullptr);
    SetActiveWindow(frame);
    // The first child is left inactive; the second has a title too long for
    // its caption.
    MDICREATESTRUCTA one{"ShotDoc", "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 1", nullptr, 10, 10, 300, 200, 0, 0};
    MDICREATESTRUCTA two{"ShotDoc",
                         "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 2 \xF1 \xEE\xF7\xE5\xED\xFC \xE4\xEB\xE8\xED\xED\xFB\xEC "
                         "\xE7\xE0\xE3\xEB\xE0\xE2\xE8\xE5\xEC, \xEA\xEE\xF2\xEE\xF0\xEE\xE5 \xED\xE5 "
                         "\xE2\xEB\xE5\xE7\xE0\xE5\xF2",
                         nullptr, 150, 120, 260, 180, 0, 0};
    HWND first = reinterpret_cast<HWND>(SendMessageA(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&one)));
    HWND second = reinterpret_cast<HWND>(SendMessageA(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&two)));
    ASSERT_TRUE(first && second);
    // Real time passes here: the backend puts what was painted on the screen.
    PumpFor(400);
    std::ofstream rects(fs::path(out) / "rects.txt");
    for (HWND h : {frame, first, second}) {
        RECT r;
        GetWindowRect(h, &r);
        rects << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
    }
    rects.close();
    ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
}

TEST(FrameScreenshotTest, TwoMdiChildrenShowTheirCaptionsInTheirOwnColours) {
    if (!InPath("xvfb-run") || !InPath("xwd")) GTEST_SKIP() << "needs xvfb-run and xwd";
    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path dir = fs::path(::testing::TempDir()) / ("frame_x11_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string log;
    int status = RunUnderXvfb(dir, "FrameX11Child.DISABLED_Run", &log);
    ASSERT_EQ(status, 0) << log;

    RECT frame{}, one{}, two{};
    std::ifstream rects(dir / "rects.txt");
    for (RECT* r : {&frame, &one, &two}) rects >> r->left >> r->top >> r->right >> r->bottom;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height ? screen[static_cast<size_t>(y) * width + x] : 0u;
    };
    // Kept beside the build for a person to look at.
    platform::gdi::Bitmap picture(width, height, 0xFF000000u);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Row(y)[x] = 0xFF000000u | at(x, y);
    fs::path keep = self.parent_path().parent_path() / "screenshots";
    fs::create_directories(keep);
    EXPECT_TRUE(picture.SavePng((keep / "mdi-frame-x11.png").string(), picture.Bounds()));

    // Pixels of a caption (its top row inside the frame) and how many of its
    // pixels are in a colour: the title's text, the buttons' black glyphs.
    constexpr uint32_t kActive = 0x000080, kInactive = 0x808080;
    auto captionColour = [&](const RECT& r) { return at((r.left + r.right) / 2, r.top + 4); };
    auto count = [&](const RECT& r, int x0, int x1, uint32_t colour) {
        int n = 0;
        for (int y = r.top + 4; y < r.top + 23; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
        return n;
    };
    EXPECT_EQ(captionColour(frame), kActive);
    EXPECT_EQ(captionColour(two), kActive);  // the active child
    EXPECT_EQ(captionColour(one), kInactive);
    // Titles: white on the active captions, light grey on the inactive one.
    EXPECT_GT(count(frame, frame.left + 24, frame.right - 60, 0xFFFFFF), 40);
    EXPECT_GT(count(two, two.left + 24, two.right - 60, 0xFFFFFF), 40);
    EXPECT_GT(count(one, one.left + 24, (one.left + two.left) / 2, 0xC0C0C0), 40);
    // Three buttons with black glyphs at the right of each caption (the
    // inactive child's lie under the active one).
    EXPECT_GT(count(frame, frame.right - 60, frame.right - 4, 0x000000), 30);
    EXPECT_GT(count(two, two.right - 60, two.right - 4, 0x000000), 30);
    fs::remove_all(dir);
}

}  // namespace
