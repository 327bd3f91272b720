// The information bar: a one-line strip above a document window's panes
// showing the form's information text, with the picture of command 2967 as
// a button that turns the bar off. Resting the pointer on the button shows
// a tip with the command's name after 1000 ms; resting it on a text that
// does not fit shows the whole text in a popup after 300 ms. Both delays are
// tick counts looked at by the idle loop.
//
// Geometry (the bar's client coordinates, P the width of a toolbar picture):
// icon from left + 5 to left + P + 9, top + 2 to bottom - 3; text frame from
// the icon's right + 7 to right - 8, top + 2 to bottom - 5.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/IdleLoop.h"
#include "gui/Window.h"
#include "gui/CommandIds.h"

class VirtualText;
class AtWnd;

// The tip over the button: the command's name without "&".
class AtTipWnd : public ChildWindow {
public:
    // Made hidden; Show with SW_SHOWNOACTIVATE shows it.
    explicit AtTipWnd(AtWnd* bar);
    ~AtTipWnd() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    const char* ClassName() override { return "TavrixPopup"; }
    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override;
    // A key anywhere hides the window.
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;

    // Where a tip of text extent cx x cy goes for the pointer at p on a
    // screen of sw x sh (the window's left, top, width, height).
    static RECT Place(POINT p, int cx, int cy, int sw, int sh);

    AtWnd* bar;
    std::string tipText;

protected:
    AtTipWnd(AtWnd* bar, int);
    void Make(const RECT& rect);
};

// The whole text, word-wrapped, laid over the bar.
class AtPopupWnd : public AtTipWnd {
public:
    explicit AtPopupWnd(AtWnd* bar);
    void Paint(HDC dc, const RECT& update) override;
};

class AtWnd : public ChildWindow, public IdleLoop {
public:
    static constexpr int kCommand = cmd::kInfoBar;
    static constexpr int kTipText = 3967;
    static constexpr uint32_t kTipDelay = 1000, kPopupDelay = 300;

    // owner: the document window; text: the form's information text (copied).
    AtWnd(Window* owner, VirtualText& text);
    ~AtWnd() override;

    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override;
    int Step() override { return OnIdle(); }
    // Shows or removes the tip and the popup; always 0.
    int OnIdle();

    // Areas in client coordinates.
    RECT IconRect();
    bool OnIcon(int x, int y);
    bool OnText(int x, int y);
    RECT TextFrame();
    // The width of one toolbar picture.
    static int PictureWidth();

    int pressed = 0;
    std::string text;
    uint32_t tipDue = 0;
    uint32_t popupDue = 0;
    std::unique_ptr<AtTipWnd> tip;
    std::unique_ptr<AtPopupWnd> popup;
    int overflow = 0;
    int hover = 0;
};
