// Verbs of the script toolkit tests: script runs over the headless window
// manager, modal dialogs driven by steps (one each time the run waits for
// input), clicks and keys on a dialog's controls by control id, and test
// globals that show a component's window and when a run's objects go.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GuiFixture.h"
#include "LibraryTestSupport.h"
#include "gui/Controls.h"
#include "gui/Lists.h"
#include "gui/MessageLoop.h"
#include "platform/controls.h"
#include "platform/combobox.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/listbox.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptLibrary.h"
#include "ComponentVal.h"
#include "scriptlib/DocumentLibrary.h"
#include "testsupport/ModalAnswers.h"

namespace toolkit_test {

namespace headless = platform::headless;
using librarytest::SourceRun;

// TestWindow(component): "" without a window, else "left,top,width,height,
// visible,enabled,id" of its window in its parent's client area (visible:
// its own style bit). The window is kept in gLastWindow.
inline HWND gLastWindow = nullptr;
inline void TestWindow(Executor& ex) {
    NativeArgs args(ex);
    auto* c = args.Get(0).Tag() == kTagObject ? dynamic_cast<ComponentVal*>(args.Get(0).Object()) : nullptr;
    std::string text;
    if (HWND h = c ? c->Handle() : nullptr) {
        gLastWindow = h;
        RECT r;
        GetWindowRect(h, &r);
        POINT at{r.left, r.top};
        if (HWND parent = GetParent(h); parent && (GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) ScreenToClient(parent, &at);
        text = std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(r.right - r.left) + "," +
               std::to_string(r.bottom - r.top) + "," + std::to_string((GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0) + "," +
               std::to_string(IsWindowEnabled(h) ? 1 : 0) + "," + std::to_string(GetDlgCtrlID(h));
    }
    Val v;
    v.SetString(text.c_str());
    ex.Push(v);
}
inline FuncGlobal testWindowGlobal("TestWindow", TestWindow);

// TestSentinel(): an object that counts its destruction in gSentinelsGone.
inline int gSentinelsGone = 0;
class Sentinel : public ValObj {
public:
    Sentinel() : ValObj(nullptr) {}
    ~Sentinel() override { ++gSentinelsGone; }
};
inline void TestSentinel(Executor& ex) {
    NativeArgs args(ex);
    auto* s = new Sentinel();
    Val v;
    v.SetObject(s);
    s->Release();
    ex.Push(v);
}
inline FuncGlobal testSentinelGlobal("TestSentinel", TestSentinel);

// TestLog(text): appends text and ";" to gToolkitLog.
inline std::string gToolkitLog;
inline void TestLog(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> text(args.GetString(0));
    gToolkitLog += std::string(text.get()) + ";";
    ex.Push(Val::Undefined());
}
inline FuncGlobal testLogGlobal("TestLog", TestLog);

// The control id's window of a dialog.
inline HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Clicks the middle of a window, or a point of its client area.
inline void ClickAt(HWND hwnd, int x = -1, int y = -1) {
    RECT c;
    GetClientRect(hwnd, &c);
    const POINT p = headless::ScreenPoint(hwnd, x < 0 ? c.right / 2 : x, y < 0 ? c.bottom / 2 : y);
    headless::Click(headless::Button::Left, p.x, p.y);
}

// Clicks item pos of a list box.
inline void ClickListItem(HWND list, int pos) {
    const int h = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    ClickAt(list, 6, pos * h + h / 2);
}

// The text of a window.
inline std::string WindowText(HWND hwnd) {
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// What every toolkit fixture adds to the window manager.
inline void StartScripts(ModalAnswers& answers) {
    InitScriptLibrary();
    InitDocumentLibrary();
    headless::SetIdleHook([&answers] { return answers.Answer(); });
    gToolkitLog.clear();
    gSentinelsGone = 0;
    gLastWindow = nullptr;
    (void)testWindowGlobal;
    (void)testSentinelGlobal;
    (void)testLogGlobal;
}

// The headless window manager with the program's window classes, the
// language bound and every script class registered; modal runs answered
// by steps.
class ToolkitTest : public gui_test::GuiTest, public ModalAnswers {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StartScripts(*this);
    }
    void TearDown() override {
        EXPECT_TRUE(steps.empty()) << "steps left: " << steps.size();
        FlushIdle();
        GuiTest::TearDown();
    }
    // Runs the idle handlers until none is left that can finish now.
    static void FlushIdle() {
        for (int i = 0; i < 4; ++i) RunIdleHandlers();
    }
public:
    // What source returns, as text; an error gives "error N".
    std::string Text(const std::string& source) {
        if (const int32_t code = run.Fails(source)) return "error " + std::to_string(code);
        return run.lastText;
    }
    int32_t Fails(const std::string& source) { return run.Fails(source); }

protected:
    SourceRun run;
};

}  // namespace toolkit_test
