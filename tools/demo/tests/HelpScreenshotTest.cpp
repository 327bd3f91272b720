// Help in the real program under Xvfb on a small demo database made beside
// the program, as the build makes it, with its help volume. The start
// document's window has the focus, so F1 opens the help viewer on the
// database's Russian topic of the document window, with its toolbar, on the
// right half of the screen (kept as screenshots/help-f1.png); Alt+F4 closes
// it. Help > Contents opens the contents topic with its links (kept as
// screenshots/help-contents.png), Help > Search opens the search dialog, and
// the program ends cleanly. Skipped without xvfb-run, xdotool or xwd.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Caption.h"
#include "FileText.h"
#include "PlaceProgram.h"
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

TEST(HelpScreenshot, F1ShowsTheDocumentWindowsTopicThenContentsAndSearchOpen) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xwd or xdotool";
    TestFolder folder;
    const fs::path out = folder.HostPath(""), bin = out / "bin";
    PlaceDemoProgram(bin);
    BindLanguage(0);
    demo::MakeDemoDatabase(bin.string(), kActs, kSeed);
    UnbindLanguage();
    const std::vector<demo::DemoAct> acts = demo::GenerateActs(kActs, kSeed);
    fs::create_directories(out / "cfg/tavrix");
    std::ofstream(out / "cfg/tavrix/win.ini") << "[Tavrix]\nBase=" << bin.string() << "\n";
    std::ofstream(out / "start.title") << "Tavrix - [" << Caption(demo::StartAct(acts).name) << "]";
    std::ofstream script(out / "run.sh");
    script << "cd '" << out.string() << "'\n"
           << XStepsShell()
           << "titled() { [ \"$(title)\" = \"$(cat $1.title)\" ]; }\n"
           << "helped() { xdotool search --onlyvisible --name '^Help: ' > help.txt 2> /dev/null && [ -s help.txt ]; }\n"
           << "unhelped() { ! helped; }\n"
           << "XDG_CONFIG_HOME='" << out.string() << "/cfg' '" << (bin / "tavrix32").string()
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
           << "xdotool key alt+h c; wait_for 'the contents' helped\n"
           << "xdotool getwindowname $(head -n 1 help.txt) > contents.title\n"
           << "shot 02-contents\n"
           << "xdotool key alt+F4; wait_for 'the contents gone' unhelped; idle\n"
           << "xdotool key alt+h s; dialog_shown\n"
           << "xdotool getwindowname $dialog > search.title\n"
           << "xdotool key Escape; dialog_gone; idle\n"
           << "close_program\n";
    script.close();
    std::string log;
    ASSERT_EQ(RunUnderXvfb(out, "HelpScreenshot.DISABLED_Drive", &log, "1024x768x24"), 0) << log;
    EXPECT_EQ(ReadAll(out / "waits.log"), "") << ReadAll(out / "titles.txt");
    EXPECT_EQ(ReadAll(out / "help.title"), "Help: Окно документа\n");
    EXPECT_EQ(ReadAll(out / "contents.title"), "Help: Содержание справки\n");
    EXPECT_EQ(ReadAll(out / "search.title"), "Search for help\n");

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

    ASSERT_TRUE(ReadXwd(out / "02-contents.xwd", &width, &height, &screen));
    ASSERT_EQ(width, kWidth);
    EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, "help-contents.png"));
    // Its eight links start their lines, underlined in the link colour
    // (blue): a run of rows blue all along from the viewer's left margin.
    int links = 0;
    bool inLine = false;
    for (int y = 100; y < kHeight - 100; ++y) {
        bool underline = true;
        for (int x = kWidth / 2 + 24; x < kWidth / 2 + 64 && underline; ++x) {
            const uint32_t p = screen[size_t(y) * size_t(width) + size_t(x)];
            underline = (p & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60;
        }
        links += underline && !inLine;
        inLine = underline;
    }
    EXPECT_EQ(links, 8);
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
