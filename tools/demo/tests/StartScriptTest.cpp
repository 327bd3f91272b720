// The README's first command, tools/start, in a copy of the source tree whose
// installer and cmake only record what they are asked (the build itself is
// the test build's): the steps run in order, then the real program starts
// under Xvfb with an empty Home on the demo database beside it and shows the
// start document. A second copy started meanwhile hands over to the first
// and ends with 0; the first closes with 0 and nothing on standard error.
// Without a display the script says so in one line naming xvfb-run. The
// screens are kept as screenshots/start-script-NN-step.png. Skipped without
// xvfb-run, xwd or xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "PlaceProgram.h"
#include "core/LangDll.h"
#include "demo/DemoDatabase.h"
#include "testsupport/TestFolder.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "XSteps.h"

namespace start_script_test {
namespace {

namespace fs = std::filesystem;

void Executable(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

// A tree holding tools/start, an installer and a cmake that record their
// calls in steps.log, and build/bin with the program and the demo database.
fs::path MakeTree(TestFolder& folder) {
    const fs::path root = folder.HostPath("tree");
    fs::create_directories(root / "tools");
    fs::create_directories(root / "stubs");
    fs::create_directories(root / "home");
    fs::copy_file(TAVRIX_START_SCRIPT, root / "tools/start");
    fs::permissions(root / "tools/start", fs::perms::owner_all, fs::perm_options::add);
    const std::string log = (root / "steps.log").string();
    Executable(root / "tools/install-deps", "#!/bin/sh\necho install-deps >> '" + log + "'\n");
    Executable(root / "stubs/cmake", "#!/bin/sh\necho cmake \"$@\" >> '" + log + "'\n");
    PlaceDemoProgram(root / "build/bin");
    BindLanguage(0);
    demo::MakeDemoDatabase((root / "build/bin").string(), 40, 5);
    UnbindLanguage();
    return root;
}

// The steps in order (configured once: the tree has no build yet); the
// build's job count is the machine's.
void ExpectSteps(const fs::path& root) {
    std::istringstream lines(ReadAll(root / "steps.log"));
    std::vector<std::string> steps;
    for (std::string line; std::getline(lines, line);) steps.push_back(line);
    ASSERT_EQ(steps.size(), 3u) << ReadAll(root / "steps.log");
    EXPECT_EQ(steps[0], "install-deps");
    EXPECT_EQ(steps[1], "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release");
    // Only the program, its libraries and the demo database are built.
    const std::string targets = " --target tavrix32 taveng32 tavi32 qzm32 demo";
    EXPECT_EQ(steps[2].rfind("cmake --build build -j", 0), 0u) << steps[2];
    EXPECT_EQ(steps[2].substr(steps[2].size() - std::min(steps[2].size(), targets.size())), targets) << steps[2];
}

std::string Environment(const fs::path& root) {
    return "PATH='" + (root / "stubs").string() + "':$PATH HOME='" + (root / "home").string() +
           "' XDG_CONFIG_HOME='" + (root / "home/.config").string() + "'";
}

TEST(StartScript, BuildsThenShowsTheStartDocumentAndASecondCopyHandsOver) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xwd or xdotool";
    TestFolder folder;
    const fs::path root = MakeTree(folder);
    const fs::path out = folder.HostPath("");
    std::ofstream script(out / "run.sh");
    script << "cd '" << out.string() << "'\n"
           << "export " << Environment(root) << "\n"
           << XStepsShell()
           << "'" << (root / "tools/start").string() << "' > start.out 2> start.err &\n"
           << "pid=$!\n"
           << "frame\n"
           << "shot 01-start\n"
           // The second copy, as a user starting the program again would.
           << "timeout 60 '" << (root / "build/bin/tavrix32").string()
           << "' > second.out 2> second.err; echo $? > second-exit.txt\n"
           << "xdotool search --class TavrixWin > windows-after.txt\n"
           << "shot 02-second-copy\n"
           << "close_program\n";
    script.close();
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" +
                                (out / "run.sh").string() + "' > '" + (out / "xvfb.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out / "xvfb.log");
    ExpectSteps(root);
    ASSERT_FALSE(ReadAll(out / "windows.txt").empty()) << ReadAll(out / "start.err");
    EXPECT_EQ(ReadAll(out / "waits.log"), "") << ReadAll(out / "titles.txt");

    std::vector<std::vector<uint32_t>> screens;
    for (const char* name : {"01-start", "02-second-copy"}) {
        int width = 0, height = 0;
        std::vector<uint32_t> screen;
        ASSERT_TRUE(ReadXwd(out / (std::string(name) + ".xwd"), &width, &height, &screen)) << name;
        EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, std::string("start-script-") + name + ".png"));
        screens.push_back(std::move(screen));
    }
    // The start document is shown: its window holds dark text on white.
    size_t dark = 0;
    for (uint32_t pixel : screens[0]) dark += (pixel & 0xFFFFFF) == 0;
    EXPECT_GT(dark, 2000u);
    // The second copy ended with 0 and made no window of its own.
    EXPECT_EQ(ReadAll(out / "second-exit.txt"), "0\n");
    EXPECT_EQ(ReadAll(out / "second.err"), "");
    EXPECT_EQ(ReadAll(out / "windows-after.txt"), ReadAll(out / "windows.txt"));
    EXPECT_EQ(screens[1], screens[0]);

    EXPECT_EQ(ReadAll(out / "exit.txt"), "0\n");
    EXPECT_EQ(ReadAll(out / "start.err"), "");
}

TEST(StartScript, WithoutADisplayItNamesTheXvfbRunFormInOneLine) {
    TestFolder folder;
    const fs::path root = MakeTree(folder);
    const std::string command = "env -u DISPLAY " + Environment(root) + " sh '" + (root / "tools/start").string() +
                                "' > '" + (root / "start.out").string() + "' 2> '" +
                                (root / "start.err").string() + "'; echo $? > '" + (root / "exit.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(root / "exit.txt"), "1\n");
    ExpectSteps(root);
    const std::string said = ReadAll(root / "start.err");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("xvfb-run -a -s '-screen 0 1024x768x24' build/bin/tavrix32"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(root / "start.out"), "");
}

}  // namespace
}  // namespace start_script_test
