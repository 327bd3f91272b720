// What the window library needs of the application shell: error boxes, help,
// the status line, the toolbars' idle re-evaluation, keyboard shortcuts, the
// main menus, the main frame and the splash.
//
// The shell registers its implementation at start-up (SetShellServices).
// Until then the base class here answers with the least behaviour: errors
// are shown in a message box captioned by string 9001, everything else does
// nothing or answers 0 or null.
#pragma once

#include <vector>

#include "platform/messages.h"
#include "platform/wintypes.h"

class DisPicture;
class Error;
class MDIframe;

class ShellServices {
public:
    ShellServices() = default;
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;
    virtual ~ShellServices() = default;

    // Shows the error's text; returns when the box is closed.
    virtual void ShowError(const Error& error);
    // F1 help for a window at a screen point.
    virtual void ContextHelp(HWND, POINT) {}
    // Opens the help on a topic (0 contents, -1 the search dialog).
    virtual void ShowHelpTopic(int) {}
    virtual void ShowMenuHint(int) {}
    // null empties the main status line.
    virtual void SetStatusText(const char*, int /*throughSetText*/, int /*repaintNow*/) {}
    // The toolbars re-evaluate their buttons once when idle (reason: 1 edit
    // mode, 2 selection, 4 help mode ended, 255 before a context menu).
    virtual void ResetToolBarsOnIdle(int) {}
    // Nonzero when the message became a command: neither translate nor
    // dispatch it.
    virtual int TranslateHotKey(MSG*) { return 0; }
    // The first shortcut of a command ("Ctrl+F5"), or null.
    virtual const char* GetHotKeyText(int) { return nullptr; }
    // The frame menu's messages while no context menu is tracked.
    virtual LRESULT MainMenusInitMenu(UINT, WPARAM, LPARAM) { return 0; }
    // The help topic of a command or system command in help mode; 0 none.
    virtual int HelpTopicOfCommand(WPARAM) { return 0; }
    // Builds the main menus anew after the database's volumes changed.
    virtual void RebuildMainMenus() {}
    // The main frame, or null before it exists and after it is destroyed.
    virtual MDIframe* MainWindow() { return nullptr; }
    // Deletes the splash window once the main frame is shown.
    virtual void DeleteSplash() {}
    // 1 when the program runs with the option "config".
    virtual int ConfigMode() { return 0; }
    // Places the docked toolbars inside the frame's client rectangle and
    // shrinks it by what they take.
    virtual void PlaceToolBars(MDIframe&, RECT&) {}
    // The program is closing (the main frame accepted WM_CLOSE).
    virtual void SetClosing() {}
    // The popup windows of the floating toolbars.
    virtual std::vector<HWND> FloatingToolBars() { return {}; }
    // A toolbar button's face in rect: state 1 pressed, 0x4000 checked,
    // 0x8000 raised; frame of picture (null: none) centred on it, greyed
    // when disabled is nonzero. The base draws the classic 3-D face; the
    // shell adds its flat-toolbar look.
    virtual void DrawToolButton(HDC dc, const RECT& rect, DisPicture* picture, int frame, int state, int disabled);
    // The screen size when the desktop was saved (0 x 0 while unknown: a
    // restored split window is not scaled).
    virtual void SavedScreenSize(int* width, int* height) { *width = *height = 0; }
    // The toolbar area of the main frame is told the height of a maximised
    // split window's header (0 when none).
    virtual void SetHeaderHeight(int) {}
    // The status-bar progress gauge: text over the range from..to, the
    // position, and its end. The base shows nothing.
    virtual void StartGauge(const char* /*text*/, int /*from*/, int /*to*/) {}
    virtual void StepGauge(int /*position*/) {}
    virtual void EndGauge() {}
    // Nonzero while a progress display runs.
    virtual int IsProgressRunning() { return 0; }
    // The gauge's position, -1 without one.
    virtual int QueryStatusProgress() { return -1; }
};

// The status bar's state labels read these flags; the viewer sets them on
// focus changes. Nobody reads them until the status bar exists.
struct StateShowFlags {
    int viewFocused = 0;
    int editAvailable = 0;
    int editing = 0;
};
StateShowFlags& StateShow();

// Button states of DrawToolButton.
enum : int { kToolPressed = 1, kToolChecked = 0x4000, kToolRaised = 0x8000 };

// The registered services, or the base when none are registered.
ShellServices& Shell();
// Registers services (null: the base again). The object must outlive its
// registration.
void SetShellServices(ShellServices* services);
