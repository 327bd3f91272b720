// A new user's walk with the keyboard alone: the real program under Xvfb on
// a small demo database and an empty Home, every key through the X server
// (xdotool), no pointer action at all. Run twice: without a window manager,
// and with openbox started here on a minimal configuration in a temporary
// folder (and ended by its pid). The steps: the search card from the menu, a
// word in the Name field, search, the list; the second line's document, PgDn
// (the text moves unless the window holds it whole), Ctrl+End,
// Ctrl+F with a word and Enter, Esc; Ctrl+Home, Tab to a link and Enter; Back through a
// shortcut assigned on the keyboard-shortcuts page (after the Back button
// shows its enabled picture) and Esc; Shift and the arrows, Ctrl+C; Alt+F,
// Exit. Each step is checked from outside (the frame's _NET_WM_NAME, the Find
// window, the text and the scroll thumb, the clipboard) and waited for by
// its condition, never by a fixed pause; the screens are kept as
// screenshots/keyboard-walk-NN-step.png (and keyboard-walk-openbox-...).
// Skipped without xvfb-run, xwd, xdotool, xprop, xclip or xmodmap (and
// openbox for the second run).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Caption.h"
#include "FileText.h"
#include "core/LangDll.h"
#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"
#include "testsupport/TestFolder.h"
#include "testsupport/WindowManager.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace keyboard_walk {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kActs = 40;
constexpr uint32_t kSeed = 5;

// What a shell command printed.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Waits until the condition holds, looking every 50 ms for up to 90 s
// (long enough for a loaded machine; a passing run never waits it out).
bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Starts a program with its output into files; answers its pid.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& err) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Upper case of Cyrillic UTF-8 text (а-я, ё); other characters stay.
std::string UpperUtf8(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        auto a = uint8_t(out[i]), b = uint8_t(out[i + 1]);
        if (a == 0xD0 && b >= 0xB0 && b <= 0xBF) {
            out[i + 1] = char(b - 0x20);
        } else if (a == 0xD1 && b >= 0x80 && b <= 0x8F) {
            out[i] = char(0xD0);
            out[i + 1] = char(b + 0x20);
        } else if (a == 0xD1 && b == 0x91) {
            out[i] = char(0xD0);
            out[i + 1] = char(0x81);
        }
    }
    return out;
}

// The words (lower-case UTF-8, letters only) of a title.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const auto c = i < text.size() ? uint8_t(text[i]) : 0;
        if (c >= 0x80 || std::isalpha(c)) {
            word += char(c);
        } else {
            if (!word.empty()) words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The walk's data, from the acts the demo maker makes: the search word (a
// word that two acts' names share), the captions of the acts the list shows
// in order, of the start document and of the link's target, and a word of
// the opened act's title.
struct Plan {
    std::string word, start, target, titleWord;
    std::vector<std::string> listed;
};

// The caption of the act that a paragraph's last reference ("от 17.01.2014
// N 2-ФЗ") names; empty when it names none.
std::string CitedTitle(const std::vector<demo::DemoAct>& acts, const std::string& paragraph) {
    std::string found;
    size_t last = 0;
    for (const demo::DemoAct& act : acts) {
        char date[32];
        snprintf(date, sizeof date, "от %02d.%02d.%04d N ", act.day, act.month, act.year);
        const size_t at = paragraph.rfind(date + act.number);
        if (act.year && at != std::string::npos && at >= last) {
            last = at;
            found = Caption(act.name);
        }
    }
    return found;
}

// The word shared by the fewest names (two at least) whose second act
// refers to another one in a paragraph that names a federal law (Find looks
// for it); the list shows the acts in the order made.
Plan MakePlan() {
    const std::vector<demo::DemoAct> acts = demo::GenerateActs(kActs, kSeed);
    Plan plan;
    plan.start = Caption(demo::StartAct(acts).name);
    for (const demo::DemoAct& act : acts)
        for (const std::string& w : Words(act.title)) {
            if (w.size() < 16 || UpperUtf8(w) == w) continue;  // eight Cyrillic letters at least
            std::vector<const demo::DemoAct*> listed;
            for (const demo::DemoAct& other : acts) {
                const std::vector<std::string> words = Words(other.name);
                if (std::find(words.begin(), words.end(), w) != words.end()) listed.push_back(&other);
            }
            if (listed.size() < 2 || (!plan.listed.empty() && listed.size() >= plan.listed.size())) continue;
            // The first link of the act, the one Tab takes from its top.
            std::string target;
            bool law = false;
            for (const std::string& p : listed[1]->paragraphs) {
                if (target.empty()) target = CitedTitle(acts, p);
                law |= p.find("Федерального") != std::string::npos && !CitedTitle(acts, p).empty();
            }
            if (!law || target.empty() || target == Caption(listed[1]->name)) continue;
            std::string titleWord;
            for (const std::string& t : Words(listed[1]->title))
                if (titleWord.empty() && t.size() >= 12) titleWord = t;
            if (titleWord.empty()) continue;
            plan.word = w;
            plan.target = target;
            plan.titleWord = titleWord;
            plan.listed.clear();
            for (const demo::DemoAct* a : listed) plan.listed.push_back(Caption(a->name));
        }
    return plan;
}

// ---- The X side: runs in the child that xvfb-run starts ----

class Walk {
public:
    explicit Walk(const fs::path& out) : out_(out) {}

    // The frame: the visible top-level window of the frame's class.
    std::string Frame() {
        std::istringstream ids(Output("xdotool search --onlyvisible --class '^TavrixWin$'"));
        std::string id;
        ids >> id;
        return id;
    }
    // _NET_WM_NAME of the frame, as UTF-8.
    std::string Title() {
        const std::string frame = Frame();
        if (frame.empty()) return "";
        const std::string line = Output("xprop -id " + frame + " -notype _NET_WM_NAME");
        const size_t a = line.find('"'), b = line.rfind('"');
        return a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : "";
    }
    // After a failed step the walk is off its path: later steps fail at
    // once instead of each waiting out its time.
    bool TitleIs(const std::string& title) {
        if (failed_) {
            Fail("not reached: \"Tavrix - [" + title + "]\"");
            return false;
        }
        if (WaitFor([&] { return Title() == "Tavrix - [" + title + "]"; })) return true;
        Fail("the title is \"" + Title() + "\", not \"Tavrix - [" + title + "]\"");
        return false;
    }
    bool WindowNamed(const std::string& name) {
        return !Output("xdotool search --onlyvisible --name '^" + name + "$'").empty();
    }
    void Keys(const std::string& keys) { std::system(("xdotool key --delay 120 " + keys).c_str()); }
    // A key with a modifier held around it (the page that takes keys reads
    // the modifier when the key is released).
    void Hold(const std::string& modifier, const std::string& key) {
        std::system(("xdotool keydown " + modifier + " key --delay 120 " + key + " keyup " + modifier).c_str());
    }
    bool MenuShown() { return !Output("xdotool search --onlyvisible --class '^#32768$'").empty(); }
    // The visible windows of the program's class: the frame, and a popup
    // such as the completion list under a typed word while it shows.
    size_t Shown() {
        std::istringstream ids(Output("xdotool search --onlyvisible --class '^TavrixWin$'"));
        size_t n = 0;
        for (std::string id; ids >> id;) ++n;
        return n;
    }
    void Type(const std::string& text) { std::system(("xdotool type --delay 120 '" + text + "'").c_str()); }
    // Every thread of the program asleep at three looks 50 ms apart: what it
    // was sent is handled.
    void WaitIdle() {
        auto asleep = [&] {
            for (int look = 0; look < 3; ++look) {
                for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task")) {
                    const std::string stat = ReadAll(task.path() / "stat");
                    const size_t at = stat.rfind(") ");
                    if (at != std::string::npos && at + 2 < stat.size() && (stat[at + 2] == 'R' || stat[at + 2] == 'D'))
                        return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return true;
        };
        std::error_code gone;
        if (!fs::exists("/proc/" + std::to_string(program), gone)) return;
        if (!WaitFor([&] {
                try {
                    return asleep();
                } catch (const fs::filesystem_error&) {
                    return true;  // ended meanwhile
                }
            }))
            Fail("the program never idle");
    }
    pid_t program = 0;
    // The screen now, kept as NN-name.xwd.
    std::vector<uint32_t> Shot(const std::string& name) {
        char file[96];
        snprintf(file, sizeof file, "%02d-%s.xwd", ++shots_, name.c_str());
        std::vector<uint32_t> screen;
        int w = 0, h = 0;
        if (!DumpScreen(out_ / file) || !ReadXwd(out_ / file, &w, &h, &screen)) Fail(std::string("no screen ") + file);
        std::ofstream(out_ / "shots.txt", std::ios::app) << file << "\n";
        return screen;
    }
    void Fail(const std::string& what) {
        failed_ = true;
        std::ofstream(out_ / "failures.txt", std::ios::app) << what << "\n";
    }

private:
    bool failed_ = false;
    fs::path out_;
    int shots_ = 0;
};

// The part of a screen (1024 x 768) between two corners.
std::vector<uint32_t> Part(const std::vector<uint32_t>& screen, int left, int top, int right, int bottom) {
    std::vector<uint32_t> part;
    if (screen.size() < 1024u * 768u) return part;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) part.push_back(screen[size_t(y) * 1024 + size_t(x)]);
    return part;
}

TEST(KeyboardWalk, DISABLED_Drive) {
    const char* outDir = std::getenv("TAVRIX_X11_OUT");
    ASSERT_NE(outDir, nullptr);
    const fs::path out = outDir;
    const bool openbox = fs::exists(out / "openbox");
    const Plan plan = MakePlan();
    Walk walk(out);
    pid_t manager = 0;
    if (!MapCyrillicKeys()) walk.Fail("xmodmap could not give the Russian letters keys");
    if (openbox) {
        manager = StartOpenbox(out / "openbox");
        ASSERT_NE(manager, 0);
    }
    const pid_t program = Start({TAVRIX_PROGRAM}, {"XDG_CONFIG_HOME=" + (out / "cfg").string()}, out / "program.out",
                                out / "program.err");
    walk.program = program;
    auto step = [&](const std::string& name) { return walk.Shot(name); };

    // Start: the start document, the keyboard already in it.
    if (walk.TitleIs(plan.start)) {
        step("start");
        // The search card from the menu ("Look in" first: Tab to OK), the
        // word in the Name field, F8 searches, Enter shows the list.
        walk.Keys("alt+s Return");
        if (!WaitFor([&] { return walk.WindowNamed("Look in"); })) walk.Fail("no Look in window");
        walk.Keys("Tab Tab Return");
        if (!WaitFor([&] { return walk.WindowNamed("New query"); })) walk.Fail("no New query window");
        walk.Keys("Tab");
        walk.WaitIdle();
        const size_t shown = walk.Shown();
        walk.Type(plan.word);
        // The completion list opens under the typed word. Each key waits for
        // the state it needs: Escape for the list, F8 for the list gone,
        // Return for the search ended.
        if (!WaitFor([&] { return walk.Shown() > shown; })) walk.Fail("no completion list under the typed word");
        walk.WaitIdle();
        step("word-typed");
        walk.Keys("Escape");
        if (!WaitFor([&] { return walk.Shown() <= shown; })) walk.Fail("the completion list stays after Escape");
        walk.Keys("F8");
        walk.WaitIdle();
        walk.Keys("Return");
    }
    const std::string list = "Query '" + plan.word + "'";
    if (walk.TitleIs(list)) {
        step("list");
        walk.Keys("Down Down Return");
    }
    if (walk.TitleIs(plan.listed[1])) {
        const auto before = step("document");
        walk.Keys("Next");
        walk.WaitIdle();
        // The text moves, and so does the vertical scroll bar's thumb, unless
        // the window holds the whole text: then Ctrl+End moves no thumb
        // either (a last page stays full).
        auto thumb = [](const std::vector<uint32_t>& screen) { return Part(screen, 1000, 110, 1024, 720); };
        const auto paged = step("page-down");
        const bool moved = Part(paged, 10, 95, 990, 700) != Part(before, 10, 95, 990, 700) && thumb(paged) != thumb(before);
        walk.Keys("ctrl+End");
        walk.WaitIdle();
        if (!moved && thumb(step("end")) != thumb(before)) walk.Fail("PgDn moved neither the text nor the thumb");
        walk.Keys("ctrl+f");
        if (!WaitFor([&] { return walk.WindowNamed("Find"); })) walk.Fail("no Find window after Ctrl+F");
        // Backwards from the end: the last paragraph that refers to a law.
        walk.Type("Федерального");
        walk.Keys("alt+b Return");
        step("found");
        walk.Keys("Escape");
        if (!WaitFor([&] { return !walk.WindowNamed("Find"); })) walk.Fail("the Find window stays after Esc");
        // From the top, Tab takes the first link.
        walk.Keys("ctrl+Home Tab");
        step("link-chosen");
        walk.Keys("Return");
    }
    if (walk.TitleIs(plan.target)) {
        step("link-followed");
        // Back gets Ctrl+B on the keyboard-shortcuts page (Tools, Customize,
        // Hot keys): the group "Search" (its list opens on the first Down),
        // its eighth command "Go back", the key typed on the page, Assign
        // (the focus then goes to the key list), Tab to OK.
        walk.Keys("alt+t");
        if (!WaitFor([&] { return walk.MenuShown(); })) walk.Fail("no Tools menu");
        walk.Keys("c");
        if (!WaitFor([&] { return walk.WindowNamed("Customize"); })) walk.Fail("no Customize window");
        walk.Keys("alt+h Tab Down Down Down Return Tab Down Down Down Down Down Down Down Down Return");
        walk.Hold("ctrl", "b");
        step("shortcut-chosen");
        walk.Keys("Tab Tab Tab space Tab Tab Tab space");
        if (!WaitFor([&] { return !walk.WindowNamed("Customize"); })) walk.Fail("the Customize window stays");
        // The Back button (the first toolbar's third group) shows its
        // enabled picture: the green arrow.
        const bool green = WaitFor([&] {
            for (uint32_t pixel : Part(walk.Shot("shortcut-assigned"), 150, 42, 176, 62))
                if (((pixel >> 8) & 0xFF) > 100 && (pixel >> 16) < 100 && (pixel & 0xFF) < 100) return true;
            return false;
        });
        if (!green) walk.Fail("the Back button is grey");
        walk.Hold("ctrl", "b");
    }
    if (walk.TitleIs(plan.listed[1])) {
        step("back");
        // Two lines from the top of the screen, copied: the act's title.
        walk.Keys("shift+Down shift+Down ctrl+c");
        std::string copied;
        if (!WaitFor([&] {
                copied = Output("xclip -o -selection clipboard");
                return copied.find(plan.titleWord) != std::string::npos;
            }))
            walk.Fail("the clipboard holds \"" + copied + "\"");
        std::ofstream(out / "clipboard.txt") << copied;
        step("copied");
        walk.Keys("Escape");
    }
    if (walk.TitleIs(list)) step("back-to-list");
    const std::string frame = walk.Frame();
    walk.Keys("alt+f e");  // "&Exit"
    int status = 0;
    bool ended = false;
    // The program owns the clipboard: it asks whether to leave it there.
    auto question = [&] {
        std::istringstream ids(Output("xdotool search --onlyvisible --name '^Tavrix$'"));
        for (std::string id; ids >> id;)
            if (id != frame) return true;
        return false;
    };
    WaitFor([&] { return (ended = waitpid(program, &status, WNOHANG) == program) || question(); });
    if (!ended) {
        step("clipboard-question");
        walk.Keys("Return");
    }
    if (!ended && !WaitFor([&] { return waitpid(program, &status, WNOHANG) == program; })) {
        walk.Fail("the program did not end");
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    std::ofstream(out / "exit.txt") << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "\n";
    StopOpenbox(manager);
}

void RunWalk(bool openbox) {
    if (!HaveXvfbTools() || !InPath("xdotool") || !InPath("xprop") || !InPath("xclip") || !InPath("xmodmap"))
        GTEST_SKIP() << "no xvfb-run, xwd, xdotool, xprop, xclip or xmodmap";
    if (openbox && !InPath("openbox")) GTEST_SKIP() << "no openbox";
    TestFolder folder;
    BindLanguage(0);
    demo::MakeDemoDatabase(folder.HostPath("db").string(), kActs, kSeed);
    UnbindLanguage();
    const fs::path out = XvfbRunFolder(openbox ? "keyboard_walk_openbox" : "keyboard_walk");
    fs::remove_all(out);
    fs::create_directories(out / "cfg/tavrix");
    if (openbox) fs::create_directories(out / "openbox");
    std::ofstream(out / "cfg/tavrix/win.ini") << "[Tavrix]\nBase=" << folder.HostPath("db").string() << "\n";
    std::string log;
    RunUnderXvfb(out, "KeyboardWalk.DISABLED_Drive", &log, "1024x768x24");
    EXPECT_EQ(ReadAll(out / "failures.txt"), "") << log;
    std::istringstream shots(ReadAll(out / "shots.txt"));
    for (std::string file; std::getline(shots, file);) {
        int width = 0, height = 0;
        std::vector<uint32_t> screen;
        ASSERT_TRUE(ReadXwd(out / file, &width, &height, &screen)) << file;
        const std::string name = file.substr(0, file.size() - 4);
        EXPECT_TRUE(KeepScreenshot(screen, width, 0, 0, width, height,
                                   std::string(openbox ? "keyboard-walk-openbox-" : "keyboard-walk-") + name + ".png"));
    }
    EXPECT_EQ(ReadAll(out / "exit.txt"), "0\n");
    EXPECT_EQ(ReadAll(out / "program.err"), "");
    bool written = false;
    for (const auto& entry : fs::directory_iterator(out / "cfg/tavrix")) written |= entry.path().extension() == ".CFG";
    EXPECT_TRUE(written);
}

TEST(KeyboardWalk, WithoutAWindowManager) { RunWalk(false); }

TEST(KeyboardWalk, WithOpenbox) { RunWalk(true); }

}  // namespace
}  // namespace keyboard_walk
