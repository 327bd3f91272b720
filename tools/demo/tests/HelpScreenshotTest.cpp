// F1 in the real program under Xvfb on a small demo database: the start
// document's window has the focus, so F1 opens the help viewer on the
// database's Russian topic of the document window, with its toolbar, on the
// right half of the screen. The capture is kept as
// screenshots/help-f1.png; Alt+F4 closes the viewer and the program ends
// cleanly. Skipped without xvfb-run, xdotool or xwd.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Caption.h"
#include "FileText.h"
#include "core/LangDll.h"
#include "demo/DemoDatabase.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "XSteps.h"

namespace help_screenshot {

namespace fs = std::filesystem;

constexpr uint32_t kActs = 20;
constexpr uint32_t kSeed = 5;
constexpr int kWidth = 1024, kHeight = 768;

TEST(HelpScreenshot, F1OpensTheDocumentWindowsTopic) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xwd or xdotool";
    TestFolder folder;
    BindLanguage(0);
    demo::MakeDemoDatabase(folder.HostPath("db").string(), kActs, kSeed);
    UnbindLanguage();
    const std::vector<demo::DemoAct> acts = demo::GenerateActs(kActs, kSeed);
    const fs::path out = folder.HostPath("");
    fs::create_directories(out / "cfg/tavrix");
    std::ofstream(out / "cfg/tavrix/win.ini") << "[Tavrix]\nBase=" << (out / "db").string() << "\n";
    std::ofstream(out / "start.title") << "Tavrix - [" << Caption(demo::StartAct(acts).name) << "]";
    std::ofstream script(out / "run.sh");
    script << "cd '" << out.string() << "'\n"
           << XStepsShell()
           << "titled() { [ \"$(title)\" = \"$(cat $1.title)\" ]; }\n"
           << "helped() { xdotool search --onlyvisible --name '^Help: ' > help.txt 2> /dev/null && [ -s help.txt ]; }\n"
           << "unhelped() { ! helped; }\n"
           << "XDG_CONFIG_HOME='" << out.string() << "/cfg' '" << TAVRIX_PROGRAM
           << "' > program.out 2> program.err &\n"
           << "pid=$!\n"
           << "frame\n"
           << "wait_for 'the start document' titled start\n"
           << "idle\n"
           << "xdotool key F1; wait_for 'the help viewer' helped\n"
           << "xdotool getwindowname $(head -n 1 help.txt) > help.title\n"
           << "shot 01-help\n"
           // Esc steps back through the viewer's history (empty here): the
           // viewer closes as a window does.
           << "xdotool key alt+F4; wait_for 'the help viewer gone' unhelped; idle\n"
           << "close_program\n";
    script.close();
    std::string log;
    ASSERT_EQ(RunUnderXvfb(out, "HelpScreenshot.DISABLED_Drive", &log, "1024x768x24"), 0) << log;
    EXPECT_EQ(ReadAll(out / "waits.log"), "") << ReadAll(out / "titles.txt");
    EXPECT_EQ(ReadAll(out / "help.title"), "Help: Окно документа\n");

    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(out / "01-help.xwd", &width, &height, &screen));
    ASSERT_EQ(width, kWidth);
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "help-f1.png"));
    // The viewer on the right half: its text on the information background
    // (COLOR_INFOBK, pale yellow) fills most of it; the left half shows the
    // start document on white under its information bar.
    auto pale = [&](int x0, int x1) {
        size_t n = 0;
        for (int y = 130; y < kHeight - 100; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = screen[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
                n += p == 0xFFFFE1;
            }
        return n;
    };
    EXPECT_GT(pale(kWidth / 2 + 20, kWidth - 20), size_t(kWidth / 2 - 40) * size_t(kHeight - 230) / 2);
    EXPECT_EQ(pale(20, kWidth / 2 - 20), 0u);
    EXPECT_EQ(ReadAll(out / "exit.txt"), "0\n");
    EXPECT_EQ(ReadAll(out / "program.err"), "");
}

// The X side, in a child under its own Xvfb.
TEST(HelpScreenshot, DISABLED_Drive) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    ASSERT_NE(out, nullptr);
    const fs::path dir = out;
    const std::string command = "sh '" + (dir / "run.sh").string() + "' > '" + (dir / "xvfb.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "xvfb.log");
}

}  // namespace help_screenshot
