// The base of the main frame: a frame window around an MDI client, laying
// out the status bar, the docked toolbars and the client, asking the MDI
// children before it closes, and passing system and palette messages on.
// The shell derives the program's main window from it.
#pragma once

#include "gui/Window.h"
#include "platform/gdi.h"
#include "platform/mdi.h"

class MenuCfg;

// The MDI client inside the frame (class "MDICLIENT").
class MDIClient : public Window {
public:
    const char* ClassName() override { return WC_MDICLIENTA; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class MDIframe : public Window {
public:
    static constexpr int kFrameTimer = 3;
    static constexpr UINT kFirstChildId = 10100;  // the Window menu lists the children from here

    MDIframe(HICON icon, const char* text, DWORD style) : Window(icon, text, style) {}
    ~MDIframe() override;

    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The frame menu is built when needed. Errors: 685 with the class name.
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnDestroy() override {}
    void OnSetFocus() override;
    void OnResize() override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    // Once, by RunMainLoop after the frame is shown.
    virtual void AfterStart() {}
    virtual void SaveDesktop(int) {}

    void LayoutClient();
    // The caption of floating toolbars: a font made on first use from
    // display style 2 with the height SM_CYCAPTION / 2 + 2, and the height
    // of "A" in it; both are dropped when style 2 changes.
    HFONT SmallCaptionFont();
    int SmallCaptionHeight();
    // 1 when every MDI child with an object answers Notify(10005) nonzero,
    // asked in Z order; the first refusal answers 0.
    int QueryCloseAll();

    MenuCfg* frameMenu = nullptr;   // the menu bar
    MDIClient client;               // the MDI client
    Window* statusBar = nullptr;    // null while there is none
    int created = 0;
    int appActive = 0;
    int timerRunning = 0;           // timer 3 is set
    HGDIOBJ styleObject = nullptr;  // cached object of display style 2 (owned)
    HFONT captionFont = nullptr;    // owned
    int captionHeight = 0;
};

// (Re)starts timer 3 of the main frame.
void StartFrameTimer(UINT delay);
