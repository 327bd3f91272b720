// The whole program on the headless backend, in a child process, on a demo
// database and an empty Home: each time the program waits for input, the
// next step of a script looks at what it shows and gives the next keys. The
// child answers what the steps wrote down.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramParts.h"
#include "core/LangDll.h"
#include "demo/DemoDatabase.h"
#include "docwindows/DocWindow.h"
#include "gui/MessageLoop.h"
#include "gui/Window.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/print.h"
#include "platform/profile.h"
#include "platform/scrollbars.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestFolder.h"
#include "viewer/Viewer.h"

namespace program_walk {

namespace headless = platform::headless;

// A step reads what the program shows into the log and gives it input.
using Step = std::function<void(std::ostream& log)>;

// The keys of a step, as a person presses them.
inline void Press(UINT vk) { headless::PressKey(vk); }
inline void WithKey(UINT modifier, UINT vk) {
    headless::KeyDown(modifier);
    headless::PressKey(vk);
    headless::KeyUp(modifier);
}
inline void Alt(char letter) { WithKey(VK_MENU, UINT(letter)); }
inline void Ctrl(UINT vk) { WithKey(VK_CONTROL, vk); }

// The document window holding the focus, else the active one.
inline DocWindow* ActiveDocWindow() {
    MainWindow* main = TheMainWindow();
    if (!main || !main->client.handle) return nullptr;
    HWND child = HWND(SendMessageA(main->client.handle, WM_MDIGETACTIVE, 0, 0));
    return child ? dynamic_cast<DocWindow*>(Window::FromHandle(child)) : nullptr;
}

// The viewer holding the keyboard focus, or null.
inline Viewer* FocusedViewer() { return dynamic_cast<Viewer*>(Window::FromHandle(GetFocus())); }

// The viewer of the active document window's current pane.
inline Viewer* CurrentViewer() {
    DocWindow* w = ActiveDocWindow();
    return w ? w->CurrentViewer() : nullptr;
}

// Where the focus is, in words: "viewer" when in the current pane's viewer
// of the active document window, else the focus window's class.
inline std::string FocusPlace() {
    HWND focus = GetFocus();
    if (!focus) return "none";
    if (Viewer* v = FocusedViewer(); v && v == CurrentViewer()) return "viewer";
    char name[64] = "";
    GetClassNameA(focus, name, sizeof name);
    return name;
}

inline std::string Title(HWND hwnd) {
    char text[300] = "";
    if (hwnd) GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

class ProgramWalk {
public:
    static constexpr uint32_t kActs = 40;
    static constexpr uint32_t kSeed = 5;

    // Makes the demo database (the language library bound meanwhile).
    explicit ProgramWalk(TestFolder& folder) : folder_(folder) {
        BindLanguage(0);
        made = demo::MakeDemoDatabase(folder.HostPath("db").string(), kActs, kSeed);
        acts = demo::GenerateActs(kActs, kSeed);
        UnbindLanguage();
    }

    // Runs the program with steps; answers the log, or what went wrong.
    std::string Run(std::vector<Step> steps) {
        ChildProcess child([&](ChildProcess::Link&) -> std::string {
            const std::filesystem::path cfg = folder_.HostPath("cfg");
            std::filesystem::create_directories(cfg);
            std::ofstream(cfg / "win.ini") << "[Tavrix]\nBase=" << folder_.SystemPath("db") << "\n";
            headless::Reset();
            platform::SetConfigFolder(cfg.string());
            // The machine's own printers stay out of the walk.
            platform::print::UseOnlyTestDevices(true);
            RegisterProgramParts();
            std::ostringstream log;
            size_t next = 0;
            bool closing = false;
            int idlesAfterSteps = 0;
            headless::SetIdleHook([&] {
                MainWindow* main = TheMainWindow();
                if (!main || !main->handle) return false;
                if (next < steps.size()) {
                    steps[next++](log);
                    return true;
                }
                // A dialog still open at the end is cancelled; a program that
                // will not close ends the child with what was seen so far.
                if (++idlesAfterSteps > 50) {
                    std::fprintf(stderr, "%s\nthe program did not close\n", log.str().c_str());
                    std::_Exit(3);
                }
                if (ModalDialog()) {
                    Press(VK_ESCAPE);
                    return true;
                }
                if (!closing) PostMessageA(main->handle, WM_CLOSE, 0, 0);
                closing = true;
                return true;
            });
            const int rc = WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
            ReleaseProgramParts();
            log << "rc=" << rc;
            return log.str();
        });
        return child.Result(120);
    }

    demo::DemoSummary made;
    std::vector<demo::DemoAct> acts;

private:
    TestFolder& folder_;
};

}  // namespace program_walk
