// A new user's first start, end to end: the real program under Xvfb on a
// small demo database and an empty Home folder, driven through keys and a
// click to select. It shows the start document, finds a word, follows a
// link to an act, copies that act's first paragraph (read back with xclip,
// Cyrillic intact), goes back, opens the search card from the menu, types a
// context query and searches, opens a found document at its first hit, goes
// back to the list, and closes: exit code 0, nothing on standard error, the
// configuration written. Each step waits for the frame's title or a settled
// screen; every step's screen is kept as screenshots/first-start-NN-step.png.
// Skipped without xvfb-run, xdotool, xwd, xclip or xmodmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kActs = 40;
constexpr uint32_t kSeed = 5;

std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The steps as the script takes them: each leaves NN-name.xwd.
const char* const kSteps[] = {"start", "find-dialog", "found", "link-chosen", "link-followed", "paragraph-selected",
                              "copied", "back",
                              "search-menu", "search-card", "query-typed", "searched", "list", "document",
                              "back-to-list"};

TEST(FirstStart, NewUserWalksTheDemoDatabase) {
    if (!HaveXvfbTools() || !InPath("xdotool") || !InPath("xclip") || !InPath("xmodmap"))
        GTEST_SKIP() << "no xvfb-run, xwd, xdotool, xclip or xmodmap";
    TestFolder folder;
    BindLanguage(0);
    const demo::DemoSummary made = demo::MakeDemoDatabase(folder.HostPath("db").string(), kActs, kSeed);
    UnbindLanguage();
    ASSERT_GT(made.links, 0u);
    // The second act the start document lists, which the second link opens.
    const std::vector<demo::DemoAct> acts = demo::GenerateActs(kActs, kSeed);
    std::vector<const demo::DemoAct*> listed;
    for (const demo::DemoAct& act : acts)
        if (act.kind == "закон" && listed.size() < 5) listed.push_back(&act);
    ASSERT_GE(listed.size(), 2u);
    const std::string heading = listed[1]->paragraphs[0];
    const char query[] = "договором \"судебном порядке\"";

    // An empty Home: the configuration folder holds only WIN.INI naming the
    // database folder (the README's start finds the database beside the
    // program instead).
    const fs::path out = folder.HostPath("");
    fs::create_directories(out / "cfg/tavrix");
    std::ofstream(out / "cfg/tavrix/win.ini") << "[Tavrix]\nBase=" << (out / "db").string() << "\n";
    // The frame's titles the steps wait for.
    std::ofstream(out / "start.title") << "Tavrix - [" << Caption(demo::StartAct(acts).name) << "]";
    std::ofstream(out / "act.title") << "Tavrix - [" << Caption(listed[1]->name) << "]";
    std::ofstream(out / "list.title") << "Tavrix - [Query '" << query << "']";
    std::ofstream script(out / "run.sh");
    script << "cd '" << out.string() << "'\n"
           << XStepsShell()
           << "titled() { [ \"$(title)\" = \"$(cat $1.title)\" ]; }\n"
           << "not_titled() { ! titled $1; }\n"
           << "XDG_CONFIG_HOME='" << out.string() << "/cfg' '" << TAVRIX_PROGRAM
           << "' > program.out 2> program.err &\n"
           << "pid=$!\n"
           << "frame\n"
           << "wait_for 'the start document' titled start\n"
           << "shot 01-start\n"
           // The keyboard is in the start document's text from the start.
           << "xdotool key ctrl+f; dialog_shown; idle\n"
           << "xdotool type --delay 120 'договор'; shot 02-find-dialog\n"
           << "xdotool key Return; shot 03-found 02-find-dialog\n"
           << "xdotool key Escape; dialog_gone; idle\n"
           << "xdotool key ctrl+Home Down Down; shot 04-link-chosen 03-found\n"
           << "xdotool key Return; wait_for 'the act' titled act; shot 05-link-followed\n"
           // The act's heading (under the information bar), from the start
           // of its line to past its end.
           << "xdotool mousemove 17 126 click 1; idle\n"
           << "xdotool keydown shift mousemove 1000 126 click 1 keyup shift; shot 06-paragraph-selected\n"
           << "xdotool key alt+e; menu_shown; idle; xdotool key c; menu_gone; shot 07-copied\n"
           << "wait_for 'the copied text' eval 'xclip -selection clipboard -o > clip.txt 2> /dev/null && [ -s clip.txt ]'\n"
           << "xdotool key Escape; wait_for 'the start document again' titled start; shot 08-back\n"
           // The search card from the menu, a context query typed into
           // the panel of its context row, searched, the list shown and its
           // second document opened.
           << "xdotool key alt+s; menu_shown; shot 09-search-menu\n"
           // A new query asks for its search objects first: Tab to "OK".
           << "xdotool key Return; dialog_shown; idle; xdotool key Tab Tab Return; dialog_gone\n"
           << "dialog_shown; shot 10-search-card\n"
           << "xdotool key --delay 120 Down Tab; idle\n"
           << "xdotool type --delay 120 '" << query << "'; shot 11-query-typed\n"
           << "xdotool key F8; shot 12-searched 11-query-typed\n"
           << "xdotool key Return; wait_for 'the list' titled list; shot 13-list\n"
           << "xdotool key --delay 120 Down Return; wait_for 'a found document' not_titled list; shot 14-document 13-list\n"
           << "xdotool key Escape; wait_for 'the list again' titled list; shot 15-back-to-list\n"
           << "close_program\n";
    script.close();
    std::string log;
    ASSERT_EQ(RunUnderXvfb(out, "FirstStart.DISABLED_Drive", &log, "1024x768x24"), 0) << log;
    ASSERT_FALSE(ReadAll(out / "windows.txt").empty()) << ReadAll(out / "program.err");
    EXPECT_EQ(ReadAll(out / "waits.log"), "") << ReadAll(out / "titles.txt");

    // The document's text as the screen shows it (the caption included).
    std::vector<std::vector<uint32_t>> shown;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        char name[64];
        snprintf(name, sizeof name, "%02zu-%s", i + 1, kSteps[i]);
        int width = 0, height = 0;
        std::vector<uint32_t> screen;
        ASSERT_TRUE(ReadXwd(out / (std::string(name) + ".xwd"), &width, &height, &screen)) << name;
        EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height, std::string("first-start-") + name + ".png"));
        std::vector<uint32_t> text;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 1000; ++x) text.push_back(screen[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF);
        shown.push_back(std::move(text));
    }
    auto selected = [](const std::vector<uint32_t>& text) {
        size_t n = 0;
        for (uint32_t pixel : text) n += pixel == 0x000080;
        return n;
    };
    // The start document, a hit marked, another act, and the start document
    // again as it was left, on the link that was followed. That link now
    // leads to a visited document and takes the visited links' style, so
    // its line alone differs, and it is still the current one.
    EXPECT_GT(selected(shown[2]), 200u);
    EXPECT_NE(shown[4], shown[0]);
    EXPECT_GT(selected(shown[5]), 200u);
    size_t firstRow = 400, lastRow = 0;
    for (size_t y = 0; y < 400; ++y)
        if (!std::equal(shown[7].begin() + long(y * 1000), shown[7].begin() + long(y * 1000 + 1000),
                        shown[3].begin() + long(y * 1000))) {
            firstRow = std::min(firstRow, y);
            lastRow = y;
        }
    ASSERT_LT(firstRow, 400u) << "the followed link is not drawn as visited";
    EXPECT_LT(lastRow - firstRow, 20u);
    auto band = [&](const std::vector<uint32_t>& text) {
        return std::vector<uint32_t>(text.begin() + long(firstRow * 1000), text.begin() + long(lastRow * 1000 + 1000));
    };
    EXPECT_GT(selected(band(shown[3])), 200u);
    EXPECT_GT(selected(band(shown[7])), 200u);
    EXPECT_EQ(TrimEnd(ReadAll(out / "clip.txt")), heading);
    // The found document shows the query's hits in the hits' red from its
    // first hit on; the list has none.
    auto hits = [](const std::vector<uint32_t>& text) {
        size_t n = 0;
        for (uint32_t pixel : text) n += (pixel >> 16) >= 0xC0 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
        return n;
    };
    EXPECT_EQ(hits(shown[12]), 0u);
    EXPECT_GT(hits(shown[13]), 300u);
    // Its first lines: the first hit's line stands at the top, or below the
    // title and a heading where the whole act fits in the window.
    const std::vector<uint32_t> topLines(shown[13].begin() + 116 * 1000, shown[13].begin() + 200 * 1000);
    EXPECT_GT(hits(topLines), 50u);
    // Back to the list: the same lines, the opened second one current.
    EXPECT_GT(selected(shown[14]), 200u);
    size_t changed = 0;
    for (size_t y = 130; y < 400; ++y)
        for (size_t x = 0; x < 990; ++x) changed += shown[14][y * 1000 + x] != shown[12][y * 1000 + x];
    EXPECT_EQ(changed, 0u);

    EXPECT_EQ(ReadAll(out / "exit.txt"), "0\n");
    EXPECT_EQ(ReadAll(out / "program.err"), "");
    bool written = false;
    for (const auto& entry : fs::directory_iterator(out / "cfg/tavrix")) written |= entry.path().extension() == ".CFG";
    EXPECT_TRUE(written);
}

// The X side, in a child under its own Xvfb: the keymap, then the script.
TEST(FirstStart, DISABLED_Drive) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(MapCyrillicKeys());
    const fs::path dir = out;
    const std::string command =
        "sh '" + (dir / "run.sh").string() + "' > '" + (dir / "xvfb.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "xvfb.log");
}

}  // namespace
