// The real program on an X server (Xvfb) on an empty Home: its File menu
// opened by keys shows the shortcuts of the shipped configuration after a
// tab, right-aligned. The screenshot is kept as
// screenshots/main-menus-x11.png. Skipped without xvfb-run, xdotool or xwd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EmptyDatabase.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

TEST(MainMenusScreenshot, FileMenuWithShortcuts) {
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
        << "xdotool key alt+f\nsleep 1\n"
        << "xwd -root -silent > screen.xwd\n"
        << "xdotool key Escape\nsleep 0.3\nxdotool key Escape\nsleep 0.3\nxdotool key alt+F4\n"
        << "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        << "kill -9 $pid 2>/dev/null\n"
        << "wait $pid; echo $? > exit.txt\n";
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" + out +
                                "/run.sh' > '" + out + "/xvfb.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("xvfb.log");
    EXPECT_FALSE(folder.Read("windows.txt").empty()) << folder.Read("program.log");
    EXPECT_EQ(folder.Read("exit.txt"), "0\n") << folder.Read("program.log");

    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(folder.HostPath("screen.xwd"), &width, &height, &screen));
    ASSERT_EQ(width, 1024);
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
    // The popup under "File": the client's white is covered, and the row of
    // "New" carries dark text both at its left and in the shortcut column.
    auto dark = [&](int left, int right, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += (at(x, y) & 0xC0C0C0) == 0;
        return n;
    };
    EXPECT_NE(at(140, 110), at(600, 400));
    EXPECT_GT(dark(15, 50, 62, 75), 15);    // "New"
    EXPECT_GT(dark(95, 145, 62, 75), 20);   // "Ctrl+N"
    EXPECT_EQ(dark(55, 95, 62, 75), 0);     // the gap of the tab
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "main-menus-x11.png"));
}

}  // namespace
}  // namespace shell_test
