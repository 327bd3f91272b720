// The small controls of the dialogs: push buttons, check boxes and radio
// buttons, scroll bars, static texts, labels the program paints itself
// (alignment, word wrap with "..." shortening, flicker-free through a memory
// bitmap), pictures, picture buttons with a toolbar face, and an animation
// showing a frame counter owned by someone else.
//
// All are ChildWindows created from dialog items or in code.
#pragma once

#include <string>

#include "gui/Window.h"
#include "platform/gdi.h"

class Picture;
class DisPicture;
class SysColor;

// The font of a window's display style (style 1 when it has none).
HFONT StyleFontOf(Window* window);
// WM_SETFONT of the style font; the OnCreate of the simple controls.
void SetStyleFont(Window* window);

class Button : public ChildWindow {
public:
    Button(Window* owner, int id, DWORD style = WS_TABSTOP) : ChildWindow(owner, style, id) {}

    // The BS_ kind put into the low 4 bits of the style.
    virtual int ButtonStyle() { return 0; }

    const char* ClassName() override { return "BUTTON"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    int OnNotify(int code) override;
    const char* TemplateClass(DLGITEMTEMPLATE* item) override;

    int GetCheck();
    void SetCheck(int state);
};

class CheckBox : public Button {
public:
    using Button::Button;
    int ButtonStyle() override { return 3; }  // BS_AUTOCHECKBOX
};

class RadioButton : public Button {
public:
    using Button::Button;
    int ButtonStyle() override { return 9; }  // BS_AUTORADIOBUTTON
};

// Set at start: scroll thumbs show the page (SetScrollPage).
extern int ProportionalThumb;
// SetScrollInfo with the page when thumbs are proportional; else nothing (0).
int SetScrollPage(HWND hwnd, int bar, int page);

class Scroller : public ChildWindow {
public:
    Scroller(Window* owner, int id, DWORD style = 0) : ChildWindow(owner, style, id) {}
    const char* ClassName() override { return "SCROLLBAR"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;  // range 0-1000
    int HelpTopic(POINT*) override { return 63; }
};

class Static : public ChildWindow {
public:
    Static(Window* owner, int id, DWORD style = 0) : ChildWindow(owner, style, id) {}
    const char* ClassName() override { return "STATIC"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;

protected:
    // The window's own brush, else the owner's WM_CTLCOLORSTATIC answer.
    HBRUSH BackgroundBrush(HDC dc);
};

// Label format bits: horizontal (1 right, 2 centre), vertical (4 bottom,
// 8 centre), word wrap.
enum : int { kLabelRight = 1, kLabelCentre = 2, kLabelBottom = 4, kLabelMiddle = 8, kLabelWordWrap = 0x4000 };

class Label : public Static {
public:
    Label(Window* owner, int id, DWORD style = 0) : Static(owner, id, style) {}

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;

    void SetText(const char* text);
    void GetText(char* buffer, int size);
    int TextHeight();
    // Of text, or of the label's own text when null.
    int TextWidth(const char* text = nullptr);

    int updateAtOnce = 0;          // UpdateWindow right after a text change
    SysColor* textColor = nullptr; // borrowed; null: the window-text colour
    int wrap = 0;                  // word wrap with "..." shortening
    int format = 0;                // kLabel bits
};

// What DrawLabelText shows of text in a client area of width x height with
// the font selected in dc: with wrap, the text cut at its last blanks (with
// "..." when more than 3 characters were cut) until it fits.
std::string FitLabelText(HDC dc, const char* text, int width, int height, int format, int wrap);
// Paints text into the visible part of client through a memory bitmap
// filled with brush, in the font of the display style and colour.
void DrawLabelText(HDC dc, const RECT& update, const RECT& client, const char* text, int format, HBRUSH brush,
                   int styleNumber, COLORREF colour, int wrap);

class PictStatic : public Static {
public:
    PictStatic(Window* owner, int id, Picture* picture_, int frame_ = 0)
        : Static(owner, id), picture(picture_), frame(frame_) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;
    void SetFrame(int n);

    Picture* picture;  // borrowed frame strip
    int frame;
};

class PictureButton : public ChildWindow {
public:
    static constexpr int kDrawnDisabled = 0x2000;

    // id: the control id in bits 0-11, flag bits above.
    PictureButton(Window* owner, int id, DisPicture* picture = nullptr, int frame = 0);

    const char* ClassName() override { return "TavrixWin"; }
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    void OnCancelMode() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnNotify(int code) override;

    int idWord;
    DisPicture* picture;  // borrowed; null: the toolbar's picture of the command
    int frame;
    int actOnPress = 0;
    int pressed = 0;

private:
    void Release();
};

class PictButton : public PictureButton {
public:
    using PictureButton::PictureButton;
};

class Animation : public ChildWindow {
public:
    Animation(Window* owner, int id, int* counter_, Picture* picture_ = nullptr);

    const char* ClassName() override { return "TavrixWin"; }
    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;

    int* counter;      // owned by the caller
    Picture* picture;  // borrowed; null: the library's strip, bitmap 105 of 6 frames

private:
    Picture& Strip();
};
