// The real program on an X server (Xvfb), started as the README's run
// command starts it, on an empty Home: it waits for the main window by its
// class, opens the About box by keys, takes a screenshot (kept as
// screenshots/main-window-x11.png), closes the box, restores the frame by
// its Restore button (screenshots/main-window-restored-x11.png), ends the
// program through its own close path (Alt+F4), and sees exit code 0 and the
// configuration written. Skipped without xvfb-run, xdotool or xwd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EmptyDatabase.h"
#include "platform/sysmetrics.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

TEST(ProgramScreenshot, MainWindowWithStatusBarAndAboutBox) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xdotool or xwd";
    TestFolder folder;
    fs::create_directories(folder.HostPath("cfg/tavrix"));
    fs::create_directories(folder.HostPath("home"));
    const std::string base = MakeEmptyDatabase(folder.HostPath("base"));
    // (A Home in WIN.INI would hide the Base: the per-user files go to the
    // configuration folder.)
    std::ofstream(folder.HostPath("cfg/tavrix/win.ini")) << "[Tavrix]\nBase=" << base << "\n";
    const std::string out = folder.HostPath("").string();
    std::ofstream(folder.HostPath("run.sh")) << "cd '" << out << "'\n"
        << "XDG_CONFIG_HOME='" << out << "/cfg' '" << TAVRIX_PROGRAM << "' > program.log 2>&1 &\n"
        << "pid=$!\n"
        << "timeout 120 xdotool search --sync --class TavrixWin > windows.txt\n"
        << "sleep 1\n"
        << "xdotool key alt+h\nsleep 0.5\nxdotool key a\nsleep 1\n"
        << "xwd -root -silent > screen.xwd\n"
        << "xdotool key Escape\nsleep 0.5\n"
        // The frame's Restore button (top right of the maximised frame).
        << "xdotool mousemove 994 11 click 1\nsleep 1\n"
        << "xwd -root -silent > restored.xwd\n"
        << "xdotool mousemove 500 400 click 1\nsleep 0.5\n"
        << "xdotool key alt+F4\n"
        << "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        << "kill -9 $pid 2>/dev/null\n"
        << "wait $pid; echo $? > exit.txt\n";
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" + out +
                                "/run.sh' > '" + out + "/xvfb.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("xvfb.log");
    EXPECT_FALSE(folder.Read("windows.txt").empty()) << folder.Read("program.log");
    EXPECT_EQ(folder.Read("exit.txt"), "0\n") << folder.Read("program.log");
    bool written = false;
    for (const auto& entry : fs::directory_iterator(folder.HostPath("cfg/tavrix")))
        written |= entry.path().extension() == ".CFG";
    EXPECT_TRUE(written);

    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(folder.HostPath("screen.xwd"), &width, &height, &screen));
    ASSERT_EQ(width, 1024);
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
    // The maximised frame fills the screen: a menu bar of face colour near
    // the top, the status bar's face at the bottom, and the About box's
    // emblem (blue) somewhere in the middle.
    const uint32_t menuFace = at(600, 22);
    int face = 0, blue = 0;
    for (int x = 700; x < 900; ++x) face += at(x, height - 10) == menuFace;
    for (int y = 250; y < 520; ++y)
        for (int x = 300; x < 720; ++x) blue += at(x, y) == 0x1E4696;
    EXPECT_NE(menuFace, at(600, 200));  // the menu bar is not the client's colour
    EXPECT_GT(face, 150);
    EXPECT_GT(blue, 200);
    // Without document windows the client shows the application-workspace
    // colour, left of the box from the toolbars down to the status bar.
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    const uint32_t workspaceRgb =
        ((workspace & 0xFF) << 16) | (workspace & 0xFF00) | ((workspace >> 16) & 0xFF);  // 0x00BBGGRR
    int other = 0;
    for (int y = 120; y < height - 40; ++y)
        for (int x = 10; x < 250; ++x) other += at(x, y) != workspaceRgb;
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "main-window-x11.png"));

    // Without a saved placement Restore gives a centred frame of three
    // quarters of the screen whose menu bar shows all six titles.
    ASSERT_TRUE(ReadXwd(folder.HostPath("restored.xwd"), &width, &height, &screen));
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "main-window-restored-x11.png"));
    const uint32_t root = at(20, 20);
    // The frame covers (128, 96) to (896, 672), its outer ring dark.
    for (const POINT p : {POINT{120, 300}, POINT{905, 300}, POINT{500, 90}, POINT{500, 680}})
        EXPECT_EQ(at(p.x, p.y), root) << p.x << "," << p.y;
    for (const POINT p : {POINT{131, 300}, POINT{892, 300}, POINT{500, 99}, POINT{500, 668}})
        EXPECT_NE(at(p.x, p.y), root) << p.x << "," << p.y;
    // The menu bar: the row of the frame below the caption, titles as runs
    // of columns with dark pixels, gaps of blank columns between them.
    const int barTop = 96 + 4 + 19, barBottom = barTop + 18;
    int titles = 0, gap = 99;
    for (int x = 132; x < 892; ++x) {
        bool dark = false;
        for (int y = barTop; y < barBottom; ++y) dark |= (at(x, y) & 0xC0C0C0) == 0;
        if (dark && gap >= 6) ++titles;
        gap = dark ? 0 : gap + 1;
    }
    EXPECT_EQ(titles, 7);  // File, Edit, Search, Folders, Tools, Window, Help
}

}  // namespace
}  // namespace shell_test
