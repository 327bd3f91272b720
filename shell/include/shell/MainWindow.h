// The program's main window: an MDI frame around the document windows with
// the status bar at the bottom. It carries the application's own commands,
// the Window menu's commands, help mode, the program's clipboard content,
// its placement for the saved desktop, and the closing protocol (question
// 4026 for the clipboard, the configuration written, then every document
// window asked).
#pragma once

#include <cstdint>
#include <memory>

#include "core/IdleLoop.h"
#include "gui/MDIframe.h"
#include "shell/ClipboardContent.h"
#include "shell/Mdi.h"
#include "shell/StatusBar.h"
#include "shell/ToolBars.h"

class ConfigurationReader;
class VirtualText;
class MenuCfg;
class ScreenDoc;

// The placement kept for the saved desktop (12 bytes as written).
struct Placement {
    int16_t left = 0, top = 0, width = 0, height = 0;
    uint16_t showState = 1;          // 1 normal, 3 maximised
    uint16_t childrenMaximised = 1;
};
static_assert(sizeof(Placement) == 12);

// The least of what later parts of the shell and the document windows
// register: opening documents and search windows, new documents, the
// administration dialogs. Until a function is registered its command is
// answered and not enabled.
struct ShellCommands {
    void (*openFile)() = nullptr;            // 2101
    void (*newDocument)() = nullptr;         // 2107
    void (*openSearchWindow)(int shift, int naturalLanguage) = nullptr;  // 2210, 2220
    // WM_USER 2211 / 2221: the search number n of the history of button
    // (2210, 2220) opens in a document window, a new one with newWindow.
    void (*openHistorySearch)(int button, int n, int newWindow) = nullptr;
    void (*runSetupBaseDlg)() = nullptr;     // 2301
    void (*runUpdateDlg)() = nullptr;        // 2302
    void (*runTemplDlg)() = nullptr;         // 2308
    int (*userVolumeReady)() = nullptr;      // 2613, 2615, 2617
    // Runs 2613, 2615 or 2617 (the user's folders and visited documents).
    void (*userVolumeCommand)(int id) = nullptr;
    // A menu command's target (consumed): a document window, a new one
    // with newWindow; a help topic in the help viewer (null: a window).
    void (*openDocument)(ScreenDoc* doc, int newWindow) = nullptr;
    void (*showHelpDocument)(ScreenDoc* doc) = nullptr;
    int (*openDocumentNumber)(uint32_t number) = nullptr;  // the start document
    void (*printerSetup)() = nullptr;        // 2110
    int (*noPrinter)() = nullptr;            // 2110 is disabled while it answers 1
};
ShellCommands& GetShellCommands();

// The frame's toolbars dock in its client area around the MDI client.
class Desctop : public MDIframe, public ToolBarOwner {
public:
    static constexpr int kHelpTopic = 60;
    Desctop(HICON icon);
    // The toolbars go back to the settings' owner, so that the layout is
    // still saved after the frame is gone.
    ~Desctop() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The client window is made by its own object before the frame's.
    void OnCreate() override;
    Window* OwnerWindow() override { return this; }
    // The docking strips and the client's sunken border.
    void Paint(HDC dc, const RECT& update) override;
    MenuCfg* GetContextMenu(int x, int y) override;
    // Toolbar commands: 2212/2222 open the find lists, 2550-2559 toggle.
    int ToolbarCommand(int id);
    int ToolbarCommandState(int id, int* state);
    // Ends help mode and shows the help of what is under point; 1 when the
    // click is used up (not on the menu bar or the system menu).
    int HelpModeClick(POINT point);

    StatusBar bar;
    MDIclient mdi{*this};
};

class MainWindow : public Desctop {
public:
    static constexpr int kHelpTopic = 62;
    static constexpr int kTitle = 9005;
    static constexpr UINT kSignatureRequest = 2662;
    static constexpr int kAutoSave = 2111;

    explicit MainWindow(HICON icon);
    ~MainWindow() override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Reads the placement of the saved desktop (Desktop.cpp) and keeps the
    // file for AfterStart; the rectangle passed is not used.
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    void AfterStart() override;
    // Writes the desktop file, or the kept desktop with kept; failures are
    // dropped (the old file stays whole).
    void SaveDesktop(int kept) override;

    Placement placement;
    std::unique_ptr<ClipboardContent> clipboard;
    int noSavedDesktop = 1;
    // The desktop file read by Create, for AfterStart.
    std::unique_ptr<ConfigurationReader> desktopReader;
};

// The main window, or null before it exists and after it is gone.
MainWindow* TheMainWindow();

// The auto-save counter: after each counted minute (more than 60000 ms of
// ticks since the last, as an unsigned difference) the count grows; at the
// interval of the system settings it posts command 2111 to the frame.
class MinuteCounter : public IdleLoop {
public:
    MinuteCounter(Window* frame, uint32_t now);
    int Step() override;
    // One step at tick now (Step passes GetTickCount).
    void Tick(uint32_t now);

    Window* frame;
    int minutes = 0;
    uint32_t lastMinute;
};

// A new plain copy of the main window's clipboard content (the old one
// dropped); null without a main window or a content. Errors: 652.
VirtualText* GetClipboardText();
// Records a search in the history of the find button 2210 or 2220; 0 while
// the toolbars hold none.
int AddSearchToHistory(void* searchDocument, int controlId);
