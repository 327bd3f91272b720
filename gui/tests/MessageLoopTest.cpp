// The pump: idle handlers, command routing, the modal filter, cursors,
// deferred layout and closing the frame.
#include <algorithm>
#include <iterator>
#include <memory>

#include "GuiFixture.h"
#include "core/IdleLoop.h"
#include "database/app/DataBaseHooks.h"

namespace gui_test {
namespace {

// An idle handler answering a script of flags, then 0.
class Scripted : public IdleLoop {
public:
    Scripted(Log& log_, std::string name_, std::vector<int> answers_)
        : log(log_), name(std::move(name_)), answers(std::move(answers_)) {}
    int Step() override {
        log.push_back(name);
        if (next >= answers.size()) return 0;
        return answers[next++];
    }
    Log& log;
    std::string name;
    std::vector<int> answers;
    size_t next = 0;
};

using IdleHandlers = GuiTest;

// The newest handler A answers its script; B (older) always 0. "wait" marks
// the pump blocking in GetMessageA, which then ends the run.
TEST_F(IdleHandlers, AnswersSteerTheRoundAndTheWait) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        Log expected;
    };
    const Case cases[] = {
        {"2 removes the handler and the next runs in the same round", {2}, {"A", "B", "wait"}},
        {"1 stops the round and peeks until answered otherwise", {1, 1, 1}, {"A", "A", "A", "A", "B", "wait"}},
        {"0x80 goes on and keeps peeking", {0x80, 0x80}, {"A", "B", "A", "B", "A", "B", "wait"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log runs;
        Scripted b(runs, "B", {});
        auto* a = new Scripted(runs, "A", c.answers);
        headless::SetIdleHook([&] {
            runs.push_back("wait");
            return false;  // nothing to inject: GetMessageA answers WM_QUIT
        });
        RunIdleHandlers();
        bool quit = false;
        for (int pass = 0; pass < 10 && !quit; ++pass) {
            try {
                PumpMessage(1, nullptr);
            } catch (const QuitApp&) {
                quit = true;
            }
        }
        EXPECT_TRUE(quit);
        EXPECT_EQ(runs, c.expected);
        // A deleted itself when it answered 2; else it is still listed.
        const bool listed = IdleLoop::First() == a;
        EXPECT_EQ(listed, c.answers[0] != 2);
        if (listed) delete a;
    }
}

// --- Commands and the modal dialog ---

using Routing = GuiTest;

TEST_F(Routing, CommandsClimbFromTheFocusToTheFirstAnswerButNotPastTheModalDialog) {
    Probe frame(log, "frame", WS_OVERLAPPED | WS_VISIBLE);
    frame.Make({0, 0, 400, 300});
    Probe middle(log, "middle", WS_CHILD | WS_VISIBLE);
    middle.Make({0, 0, 200, 200}, frame.handle);
    // A window without an object is passed over.
    HWND plain = CreateWindowExA(0, "TavrixWin", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, middle.handle, nullptr,
                                 nullptr, nullptr);
    Probe focus(log, "focus", WS_CHILD | WS_VISIBLE);
    focus.Make({0, 0, 50, 50}, plain);
    focus.SetFocus();
    middle.commandAnswer = 1;
    frame.commandAnswer = 1;
    SendMessageA(frame.handle, WM_COMMAND, 2001, 0);
    EXPECT_EQ(log, (Log{"focus:command 2001", "middle:command 2001"}));

    // A modal dialog owned by the frame: nobody in it answers, and the walk
    // never reaches its owner.
    log.clear();
    Probe dialog(log, "dialog", WS_POPUP | WS_VISIBLE);
    dialog.Make({50, 50, 200, 150}, frame.handle);
    Probe field(log, "field", WS_CHILD | WS_VISIBLE);
    field.Make({0, 0, 50, 20}, dialog.handle);
    field.SetFocus();
    SetModalDialog(&dialog);
    SendMessageA(dialog.handle, WM_COMMAND, 2002, 0);
    EXPECT_EQ(log, (Log{"field:command 2002", "dialog:command 2002"}));
}

TEST_F(Routing, ModalRunDropsClicksOutsideTheDialogAndWmQuit) {
    Probe frame(log, "frame", WS_OVERLAPPED | WS_VISIBLE);
    frame.Make({0, 0, 250, 250});
    Probe dialog(log, "dialog", WS_POPUP | WS_VISIBLE);
    dialog.Make({300, 50, 200, 150}, frame.handle);
    // A dropped-down list lives on the desktop as a child window.
    Probe list(log, "list", WS_CHILD | WS_VISIBLE);
    list.Make({300, 220, 100, 60}, GetDesktopWindow());
    SetModalDialog(&dialog);

    int running = 1;
    dialog.onMessage = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
        if (msg != WM_TIMER || wParam != 7) return false;
        running = 0;
        return true;
    };
    headless::Click(headless::Button::Left, 20, 200);   // the frame
    headless::Click(headless::Button::Left, 350, 100);  // the dialog
    headless::Click(headless::Button::Left, 320, 240);  // the list
    PostMessageA(nullptr, WM_QUIT, 0, 0);
    SetTimer(dialog.handle, 7, 10, nullptr);  // ends the run once the input was taken
    for (int pass = 0; running && pass < 50; ++pass) PumpMessage(1, &running);

    EXPECT_EQ(running, 0);
    EXPECT_EQ(log, (Log{"dialog:repeat 0", "dialog:press", "list:repeat 0", "list:press"}));
    EXPECT_EQ(headless::Beeps(), (std::vector<UINT>{0}));
}

// --- Cursors, deferred layout and closing ---

using FrameAndCursors = GuiTest;

HCURSOR Cursor(const char* id) { return LoadCursorA(nullptr, id); }

TEST_F(FrameAndCursors, WaitGuardsOutrankAppStartingGuards) {
    auto wait1 = std::make_unique<BusyCursor>(BusyCursor::kWait);
    auto starting = std::make_unique<BusyCursor>(BusyCursor::kAppStarting);
    auto wait2 = std::make_unique<BusyCursor>(BusyCursor::kWait);
    EXPECT_EQ(GetCursor(), Cursor(IDC_WAIT));
    wait2.reset();
    EXPECT_EQ(GetCursor(), Cursor(IDC_WAIT));
    wait1.reset();
    EXPECT_EQ(GetCursor(), Cursor(IDC_APPSTARTING));
    starting.reset();
    EXPECT_EQ(GetCursor(), Cursor(IDC_ARROW));
    {
        DataBaseBusyCursor database;  // the database engine's wait cursor is one of these guards
        EXPECT_EQ(GetCursor(), Cursor(IDC_WAIT));
    }
    EXPECT_EQ(GetCursor(), Cursor(IDC_ARROW));
}

// An MDI child that lays itself out once the sizing ends; it notes the
// size/move messages and each WM_SIZE it gets on the way.
class DeferringChild : public MdiChild {
public:
    using MdiChild::MdiChild;
    void OnResize() override {
        if (InSizeMove()) {
            DeferLayout(this);
            return;
        }
        log.push_back("resize");
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_ENTERSIZEMOVE) log.push_back("enter");
        if (msg == WM_EXITSIZEMOVE) log.push_back("exit");
        if (msg == WM_SIZE) log.push_back("size");
        return MdiChild::HandleMessage(msg, wParam, lParam);
    }
};

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

TEST_F(FrameAndCursors, DeferredLayoutRunsOnceWhenBorderDragEnds) {
    Frame frame;
    frame.Create({0, 0, 600, 400}, nullptr);
    DeferringChild child(frame, log, "child");
    child.Create({10, 10, 300, 200}, nullptr);
    SetActiveWindow(frame.handle);
    Pump();
    RECT before;
    GetWindowRect(child.handle, &before);
    log.clear();

    // The bottom-right corner of the child's border, dragged by the mouse:
    // the platform's size/move loop runs while the button is down.
    headless::MouseDown(headless::Button::Left, before.right - 1, before.bottom - 1);
    headless::MouseMove(before.right + 19, before.bottom + 9);
    headless::MouseMove(before.right + 39, before.bottom + 19);
    headless::MouseUp(headless::Button::Left, before.right + 39, before.bottom + 19);
    Pump();

    RECT after;
    GetWindowRect(child.handle, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 20);
    // Sized on every move, laid out once: after the loop ends.
    const auto sizes = std::count(log.begin(), log.end(), "size");
    EXPECT_GE(sizes, 2);
    Log rest;
    std::copy_if(log.begin(), log.end(), std::back_inserter(rest), [](const std::string& s) { return s != "size"; });
    EXPECT_EQ(rest, (Log{"enter", "exit", "resize"}));
    EXPECT_FALSE(InSizeMove());
}

TEST_F(FrameAndCursors, CloseAsksChildrenInZOrderUntilOneRefuses) {
    Frame frame;
    frame.Create({0, 0, 600, 400}, nullptr);
    std::vector<std::unique_ptr<MdiChild>> children;
    for (const char* name : {"c1", "c2", "c3"}) {
        children.push_back(std::make_unique<MdiChild>(frame, log, name));
        children.back()->Create({10, 10, 300, 200}, nullptr);
    }
    // Z order: the newest child is on top.
    std::vector<MdiChild*> z;
    for (HWND h = GetWindow(frame.client.handle, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        z.push_back(static_cast<MdiChild*>(static_cast<ChildWindow*>(Window::FromHandle(h))));
    ASSERT_EQ(z.size(), 3u);
    z[1]->mayClose = 0;
    log.clear();
    SendMessageA(frame.handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame.handle));
    EXPECT_EQ(log, (Log{z[0]->name + ":may close", z[1]->name + ":may close"}));
}

}  // namespace
}  // namespace gui_test
