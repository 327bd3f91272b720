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
};

// Button states of DrawToolButton.
enum : int { kToolPressed = 1, kToolChecked = 0x4000, kToolRaised = 0x8000 };

// The registered services, or the base when none are registered.
ShellServices& Shell();
// Registers services (null: the base again). The object must outlive its
// registration.
void SetShellServices(ShellServices* services);
