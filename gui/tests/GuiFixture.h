// Verbs for window-library tests on the headless backend: a fresh window
// manager per test, window objects that record what they are told, and the
// loop's process-wide state put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "gui/Gui.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/modules.h"

namespace gui_test {

namespace headless = platform::headless;
using Log = std::vector<std::string>;

// A window that writes its calls into a log as "name:call" and answers as
// its members say.
class Probe : public Window {
public:
    Probe(Log& log_, std::string name_, DWORD style_ = WS_POPUP | WS_VISIBLE)
        : Window(nullptr, nullptr, style_), log(log_), name(std::move(name_)) {}
    ~Probe() override { log.push_back(name + ":deleted"); }

    // x, y, width, height.
    Probe& Make(RECT rect, HWND parent = nullptr) {
        Create(rect, parent);
        return *this;
    }
    void Note(const std::string& what) { log.push_back(name + ":" + what); }

    const char* ClassName() override { return className ? className : Window::ClassName(); }
    void OnDestroy() override { Note("destroy"); }
    int OnWheel(int lines) override {
        Note("wheel " + std::to_string(lines));
        return 1;
    }
    int OnMouseRepeat(int phase, int, int) override {
        Note("repeat " + std::to_string(phase));
        return phase == 0 ? trackAnswer : phase == 1 ? dragAnswer : 0;
    }
    int OnDragOver(uint32_t item, int phase, int, int) override {
        static const char* const names[] = {"enter", "leave", "move", "drop"};
        Note(std::string(names[phase]) + " " + std::to_string(item));
        return acceptDrop;
    }
    void OnResize() override { Note("resize"); }
    int OnCommand(int id) override {
        Note("command " + std::to_string(id));
        if (onCommand) onCommand(id);
        return commandAnswer;
    }
    void OnKeyDown(unsigned* key) override { Note("key " + std::to_string(*key)); }
    void OnChar(unsigned* key) override { Note("char " + std::to_string(*key)); }
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override {
        if (msg == WM_LBUTTONDOWN) Note("press");
        Window::OnMouse(msg, keys, x, y);
    }
    void GetMinMaxInfo(int* minW, int*, int*, int*) override {
        if (minClientWidth) *minW = minClientWidth;
    }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code == kMayClose) {
            Note("may close");
            return mayClose;
        }
        if (code >= 11000 && code <= 11005) {  // scroll bars of a child
            Note("notice " + std::to_string(code) + " " + std::to_string(b));
            return ownerBars;
        }
        return Window::Notify(code, a, b);
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (onMessage) {
            LRESULT answer = 0;
            if (onMessage(msg, wParam, lParam, answer)) return answer;
        }
        return Window::HandleMessage(msg, wParam, lParam);
    }

    Log& log;
    std::string name;
    const char* className = nullptr;
    int trackAnswer = 1;      // OnMouseRepeat(0)
    int dragAnswer = 0;       // OnMouseRepeat(1): a drag request
    int acceptDrop = 1;
    int commandAnswer = 0;
    int mayClose = 1;
    int ownerBars = 0;  // shows its children's scroll bars itself
    int minClientWidth = 0;
    std::function<void(int)> onCommand;
    // Answers a message itself when it returns true.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> onMessage;
};

// Records what the shell is asked to do.
class RecordingShell : public ShellServices {
public:
    explicit RecordingShell(Log& log_) : log(log_) {}
    void ContextHelp(HWND hwnd, POINT) override {
        auto* w = Window::FromHandle(hwnd);
        log.push_back(std::string("help for ") + (w ? "object" : "handle"));
    }
    void ResetToolBarsOnIdle(int reason) override { log.push_back("toolbars " + std::to_string(reason)); }
    Log& log;
};

// A document-like MDI child of a frame: recorded as a Probe would be.
class MdiChild : public ChildWindow {
public:
    MdiChild(MDIframe& frame, Log& log_, std::string name_)
        : ChildWindow(&frame.client, WS_OVERLAPPEDWINDOW, 0), log(log_), name(std::move(name_)) {}
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return DefMDIChildProcA(handle, msg, wParam, lParam);
    }
    void Create(const RECT& rect, HWND) override { CreateHandle(WS_EX_MDICHILD, rect, owner->handle, nullptr); }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code != kMayClose) return ChildWindow::Notify(code, a, b);
        log.push_back(name + ":may close");
        return mayClose;
    }
    Log& log;
    std::string name;
    int mayClose = 1;
};

class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        headless::Reset();
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        InitMouseWheel();
        headless::SetIdleHook(EndStalledModalRun);
    }
    // A modal run that waits for input nobody gives would never end: it
    // fails the test and ends the run.
    static bool EndStalledModalRun() {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        ADD_FAILURE() << "a modal run waits for input";
        ::DestroyWindow(modal->handle);
        return true;
    }
    void TearDown() override {
        SetModalDialog(nullptr);
        SetHelpMode(false);
        SetShellServices(nullptr);
        // Nothing stored by one test may surface in the next.
        for (int i = 0; i < 4; ++i) {
            try {
                FlushDeferred();
            } catch (...) {
            }
        }
        headless::SetIdleHook(nullptr);
        headless::Reset();
    }

    // Dispatches what is ready on the headless queue.
    static void Pump() { headless::Pump(); }

    Log log;
};

// The start of a screenshot test's X side, run in the child: a real X
// display, the program's window classes, the language bound.
inline void StartX11Child() {
    ASSERT_FALSE(headless::Active());
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    BindLanguage(0);
}

}  // namespace gui_test
