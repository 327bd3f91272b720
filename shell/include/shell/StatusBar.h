// The status bar along the bottom of the main window: the message line (a
// message set as the bar's window text, else the hint of the menu item or
// the window part under the pointer), an empty label pane, the two state
// labels Insert/Replace and View/Edit, the size grip, and during a long
// operation a gauge of cells with a right-hand progress text.
//
// Progress: none (count -1) --Begin--> running (count 0 and up) --End--> none.
// Every global function works on the main window's bar and does nothing
// without one.
#pragma once

#include <cstdint>
#include <string>

#include "core/IdleLoop.h"
#include "gui/Window.h"
#include "gui/CommandIds.h"

// The cell arithmetic of the gauge: halving large totals, filled cells, and
// whether a step changed them (only then is the gauge repainted).
struct GaugeCells {
    int cells = 0;
    uint32_t total = 0;
    int filled = 0;
    // Cells of a gauge of client size w x h: (w + 2) / (h - 6), none when
    // the gauge is 8 pixels high or less (no division by zero or by a
    // negative number, no cells of no width).
    static int CellsFor(int w, int h);
    // Sets filled for done; answers whether it changed.
    bool Step(uint32_t done);
};

// The hint id of a window part (WM_NCHITTEST code): kAskClient for
// HTCLIENT (message 20484 answers), kAskParent for HTTRANSPARENT, else the
// string id (0: no hint).
constexpr int kAskClient = -1;
constexpr int kAskParent = -2;
int HintOfHitCode(int hitCode);

class StatusBar : public ChildWindow, public IdleLoop {
public:
    static constexpr int kHelpTopic = 61;
    static constexpr int kInsertBase = 9064;  // "Replace", "Insert"
    static constexpr int kViewBase = 9066;    // "View", "Edit"
    static constexpr int kSwitchEditCommand = cmd::kEditMode;
    static constexpr UINT kCommandAtPoint = 20484;

    // Registers itself as the main window's bar.
    explicit StatusBar(Window* frame);
    ~StatusBar() override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override;
    void OnResize() override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    int Step() override;

    int GetHeight();
    // Moves the bar to the bottom of the frame with its height.
    void FitHeight();

    void SetHint(int id);
    void SetHint(const char* text);
    void BeginProgress(const char* message, const char* sample, uint32_t total);
    void StepProgress(const char* text, uint32_t done);
    void EndProgress();

    // What the message line shows now.
    std::string MessageLine();
    // The state labels' texts ("" while hidden).
    const std::string& InsertLabel() const { return stateText[0]; }
    const std::string& ViewLabel() const { return stateText[1]; }

    Window* frame;
    std::string hintText;
    int hintId = 0;
    GaugeCells gauge;
    int32_t count = -1;
    std::string progressText;
    int gaugePaints = 0;  // times the gauge was repainted for a step
    RECT messageRect{}, labelRect{}, stateRect[2]{}, gaugeRect{}, progressRect{};

private:
    int Maximised();
    int TextHeight();
    void RepaintNow(const RECT& rect);
    void RefreshStates();
    void HintUnderPointer();

    std::string stateText[2];
    int lastShown[2] = {0, 0};  // value + 1; 0 empty
    // Where the pointer was when the bar came; no hint follows it until it
    // moved, since a pointer the display has not reported yet reads as 0, 0.
    POINT startPointer{};
    bool pointerMoved = false;
};

// The main window's bar, or null.
StatusBar* MainStatusBar();

void SetStatusText(const char* text, int throughWindowText, int paintNow);
// A string id below 0x10000, else a text (passed as its address).
void ShowMenuHint(intptr_t textOrId);
void BeginStatusBarProgress(const char* message, const char* sample, uint32_t total);
void BeginStatusBarProgress(int messageId, const char* sample, uint32_t total);
void StepStatusBarProgress(const char* text, uint32_t done);
void EndStatusBarProgress();
int32_t GetStatusProgress();
int32_t QueryStatusProgress();
// 1 running, 0 not, -1 without a main window.
int IsStatusProgressActive();
