// The small controls of the dialogs: Button (push, check, radio), Scroller, Static and the other labels, each over
// its system control with the style font.
#include "gui/Controls.h"

#include <cstring>
#include <vector>

#include "core/Error.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"

// Wraps the system's button, scroll bar and static controls, and paints labels, pictures, picture
// buttons and an animation itself. Each class sorts messages in HandleMessage, leaving some to the
// system control's own procedure and sending the rest to the shared window code. Buttons and
// statics take the font of their display style once the window exists, style number 0 counting as
// 1. Labels and the animation are drawn in a memory bitmap and copied over in one step, which
// avoids flicker. Picture controls load their picture on creation and size themselves to one frame
// of it.
HFONT StyleFontOf(Window* window) {
    SysFont* font = DisplayStyles().Style(window->styleNumber ? window->styleNumber : 1);
    return font ? font->handle : nullptr;
}

// Needs a live window, so the OnCreate methods call it after the base class. If the style has no
// font, the control keeps the one it has.
void SetStyleFont(Window* window) {
    if (!window->handle) return;
    if (HFONT font = StyleFontOf(window)) SendMessageA(window->handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// --- Buttons ---

LRESULT Button::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The system draws the button and says which keys it wants. ChildWindow's answer to
    // WM_GETDLGCODE would claim all keys and hide from the dialog manager that this is a button.
    if (msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_GETDLGCODE) return DefaultProc(msg, wParam, lParam);
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

// Puts the button kind into the type bits for a window created directly; TemplateClass does the
// same for one that comes from a dialog template.
void Button::Create(const RECT& rect, HWND parent) {
    style = (style & ~BS_TYPEMASK) | static_cast<DWORD>(ButtonStyle());
    ChildWindow::Create(rect, parent);
}

void Button::OnCreate() {
    ChildWindow::OnCreate();
    SetStyleFont(this);
}

int Button::OnNotify(int code) {
    if (code == BN_CLICKED) OnClicked();
    if (code == BN_DOUBLECLICKED) OnDoubleClicked();
    return 1;
}

const char* Button::TemplateClass(DLGITEMTEMPLATE* item) {
    // Must come before the base call, which copies item->style into the object's own style.
    item->style = (item->style & ~BS_TYPEMASK) | static_cast<DWORD>(ButtonStyle());
    return ChildWindow::TemplateClass(item);
}

int Button::GetCheck() { return handle ? static_cast<int>(SendMessageA(handle, BM_GETCHECK, 0, 0)) : 0; }

// The check state lives in the system control alone, so a state set before the window exists is
// lost and GetCheck answers 0 until then.
void Button::SetCheck(int state) {
    if (handle) SendMessageA(handle, BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

// --- Scroll bars ---

int ProportionalThumb = 1;

// Returns the thumb position reported by SetScrollInfo. With ProportionalThumb at 0 the thumb
// keeps its fixed size, and the 0 returned says nothing about the position.
int SetScrollPage(HWND hwnd, int bar, int page) {
    if (!ProportionalThumb) return 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    info.nPage = static_cast<UINT>(page);
    return SetScrollInfo(hwnd, bar, &info, TRUE);
}

LRESULT Scroller::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT || msg == WM_ERASEBKGND) return DefaultProc(msg, wParam, lParam);
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void Scroller::OnCreate() {
    ChildWindow::OnCreate();
    // The same scale from 0 to 1000 as the window bars of ChildWindow.
    SetScrollRange(handle, SB_CTL, 0, 1000, FALSE);
}

// --- Statics ---

HBRUSH Static::BackgroundBrush(HDC dc) {
    // The object's own brush comes first, then the one the parent names for WM_CTLCOLORSTATIC, so
    // that the control blends into its parent, and last the button face. The caller does not own
    // the result and must not delete it.
    if (background) return background->handle;
    HWND parent = GetParent(handle);
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC,
                                                                  reinterpret_cast<WPARAM>(dc),
                                                                  reinterpret_cast<LPARAM>(handle)))
                          : nullptr;
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

LRESULT Static::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: return DefaultProc(msg, wParam, lParam);
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(handle, &r);
        auto dc = reinterpret_cast<HDC>(wParam);
        FillRect(dc, &r, BackgroundBrush(dc));
        // Nonzero tells the system that the background is done.
        return 1;
    }
    // Mouse hits fall through to the window beneath, so a static takes no clicks.
    case WM_NCHITTEST: return HTTRANSPARENT;
    default: return ChildWindow::HandleMessage(msg, wParam, lParam);
    }
}

void Static::OnCreate() {
    ChildWindow::OnCreate();
    SetStyleFont(this);
}

// --- Labels ---

std::string FitLabelText(HDC dc, const char* text, int width, int height, int format, int wrap) {
    std::string shown = text ? text : "";
    // Only wrapping labels are shortened; other text is drawn whole and clipped at the bitmap's
    // edge.
    if (!wrap) return shown;
    const size_t full = shown.size();
    UINT dt = DT_NOPREFIX | DT_CALCRECT | ((format & kLabelWordWrap) ? DT_WORDBREAK : DT_SINGLELINE);
    for (;;) {
        // DT_CALCRECT writes the measured size into the rectangle, so it is set up afresh for each
        // round.
        RECT r{0, 0, width, 0};
        DrawTextA(dc, shown.c_str(), -1, &r, dt);
        if (r.bottom - r.top <= height) break;
        // Each round cuts at the last blank or line end, whichever is later, until the text fits.
        // "Save all open files" becomes "Save all open..." and, if that is still too high, "Save
        // all...". The dots hold no blank, so the next search finds one in the text before them.
        const size_t blank = shown.find_last_of(' ');
        const size_t lineEnd = shown.find_last_of("\r\n");
        size_t cut = std::string::npos;
        if (blank != std::string::npos) cut = blank;
        if (lineEnd != std::string::npos && (cut == std::string::npos || lineEnd > cut)) cut = lineEnd;
        // A single word cannot be shortened and is left to be clipped.
        if (cut == std::string::npos) break;
        // Cut back past the blanks and line ends before the cut as well.
        size_t end = cut;
        while (end > 0 && (shown[end - 1] == ' ' || shown[end - 1] == '\r' || shown[end - 1] == '\n')) --end;
        shown.resize(end);
        // Dots are added only where the result stays shorter than the full text: "Go to" cut at 2
        // gives 2 + 3 = 5, not less than 5, so it ends as "Go".
        if (cut + 3 < full) shown += "...";
        if (end == 0) break;
    }
    return shown;
}

void DrawLabelText(HDC dc, const RECT& update, const RECT& client, const char* text, int format, HBRUSH brush,
                   int styleNumber, COLORREF colour, int wrap) {
    RECT visible;
    // Nothing is built when the area to repaint misses the label.
    if (!IntersectRect(&visible, &update, &client)) return;
    const int width = client.right - client.left, height = client.bottom - client.top;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (!bitmap) return;
    MemoryDC mem;
    mem.SelectSaved(bitmap);
    RECT all{0, 0, width, height};
    FillRect(mem.dc, &all, brush);
    SysFont* font = DisplayStyles().Style(styleNumber ? styleNumber : 1);
    if (font) font->SelectInto(mem);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(colour);
    UINT dt = DT_NOPREFIX;
    // The low two bits of format choose the horizontal alignment and the bits 0x0C the vertical
    // one. DrawText aligns vertically only for single lines, so that part is worked out below.
    dt |= (format & 3) == kLabelRight ? DT_RIGHT : (format & 3) == kLabelCentre ? DT_CENTER : DT_LEFT;
    dt |= (format & kLabelWordWrap) ? DT_WORDBREAK : DT_SINGLELINE;
    const std::string shown = FitLabelText(mem.dc, text, width, height, format, wrap);
    RECT measure{0, 0, width, 0};
    // Measured with the flags used for drawing, so that lines break at the same places and the
    // height is right.
    DrawTextA(mem.dc, shown.c_str(), -1, &measure, dt | DT_CALCRECT);
    const int textHeight = measure.bottom - measure.top;
    RECT place = all;
    // For height 40 and text height 16, bottom starts at 24 and middle at 12. Text that is too
    // high starts at the top, so its first lines stay visible.
    if (textHeight < height) {
        if ((format & 0x0C) == kLabelBottom) place.top = height - textHeight;
        if ((format & 0x0C) == kLabelMiddle) place.top = (height - textHeight) / 2;
    }
    DrawTextA(mem.dc, shown.c_str(), -1, &place, dt);
    // The bitmap starts at the client's corner, so that corner is subtracted: with the client at
    // (10, 5) and the visible part at (15, 5), copying starts at bitmap point (5, 0).
    BitBlt(dc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top, mem.dc,
           visible.left - client.left, visible.top - client.top, SRCCOPY);
    // The bitmap has to leave the memory DC first, since GDI does not delete one that is still
    // selected.
    mem.Restore();
    DeleteGdiObject(bitmap);
}

LRESULT Label::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: {
        // Kept by the default procedure: the static control would paint it.
        const LRESULT r = DefWindowProcA(handle, msg, wParam, lParam);
        // The default procedure only stores the text, so the repaint is asked for here. With
        // updateAtOnce it happens before SetText returns, without waiting for the message loop.
        InvalidateRect(handle, nullptr, TRUE);
        if (updateAtOnce) UpdateWindow(handle);
        return r;
    }
    // Paint covers the background itself, and erasing first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        // A disabled label is left to the system control, which draws its greyed text.
        if (!IsWindowEnabled(handle)) return DefaultProc(msg, wParam, lParam);
        return Window::HandleMessage(msg, wParam, lParam);
    default: return Static::HandleMessage(msg, wParam, lParam);
    }
}

void Label::Paint(HDC dc, const RECT& update) {
    RECT client;
    GetClientRect(handle, &client);
    HBRUSH brush = BackgroundBrush(dc);
    const int length = GetWindowTextLengthA(handle);
    if (length <= 0) {
        FillRect(dc, &update, brush);
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    GetWindowTextA(handle, buffer.data(), length + 1);
    // The window style is read at each paint, so a changed SS_RIGHT or SS_CENTER counts. It
    // replaces only the two horizontal bits, leaving the vertical alignment and word wrap as they
    // were.
    const DWORD live = static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE));
    int bits = format | (wrap ? kLabelWordWrap : 0);
    if ((live & SS_TYPEMASK) == SS_RIGHT) bits = (bits & ~3) | kLabelRight;
    if ((live & SS_TYPEMASK) == SS_CENTER) bits = (bits & ~3) | kLabelCentre;
    const COLORREF colour = textColor ? textColor->colour : GetSysColor(COLOR_WINDOWTEXT);
    DrawLabelText(dc, update, client, buffer.data(), bits, brush, styleNumber, colour, wrap);
}

// Goes through WM_SETTEXT so that HandleMessage stores and repaints. Null counts as empty text,
// and without a window the text is dropped.
void Label::SetText(const char* value) {
    if (handle) SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value ? value : ""));
}

// size includes the terminating zero. The buffer ends up as an empty string when there is no
// window, and stays untouched when size is not positive.
void Label::GetText(char* buffer, int size) {
    if (size <= 0) return;
    buffer[0] = 0;
    if (handle) SendMessageA(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}

int Label::TextHeight() {
    // The extent's height belongs to the font and not to the letter, so one character is enough.
    WindowDC dc(handle, StyleFontOf(this));
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc.dc, "A", 1, &s);
    return s.cy;
}

// Null measures the label's present text. That copy sits in own, which has to live until the
// measuring is done because value points into it. Line ends are not followed: the text counts as
// one line.
int Label::TextWidth(const char* value) {
    std::vector<char> own;
    if (!value) {
        const int length = handle ? GetWindowTextLengthA(handle) : 0;
        own.assign(static_cast<size_t>(length) + 1, 0);
        if (length) GetWindowTextA(handle, own.data(), length + 1);
        value = own.data();
    }
    WindowDC dc(handle, StyleFontOf(this));
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc.dc, value, static_cast<int>(strlen(value)), &s);
    return s.cx;
}

// --- Pictures ---

LRESULT PictStatic::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes past Static, which would leave the painting to the system control.
    if (msg == WM_PAINT || msg == WM_ERASEBKGND) return Window::HandleMessage(msg, wParam, lParam);
    return Static::HandleMessage(msg, wParam, lParam);
}

void PictStatic::OnCreate() {
    Static::OnCreate();
    if (!picture) return;
    picture->Load();
    SetWindowPos(handle, nullptr, 0, 0, picture->frameWidth, picture->height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PictStatic::Paint(HDC dc, const RECT&) {
    if (!picture) return;
    RECT r;
    GetClientRect(handle, &r);
    picture->Draw(dc, r, frame, kAlignCentre | kAlignMiddle);
}

void PictStatic::SetFrame(int n) {
    frame = n;
    Invalidate(nullptr, 1);
}

// The window gets the low 12 bits as its control id, while idWord keeps the whole value and
// OnMouse sends its low 16 bits. 0x1234 gives control id 0x234 and command 0x1234.
PictureButton::PictureButton(Window* owner_, int id, DisPicture* picture_, int frame_)
    : ChildWindow(owner_, 0, id & 0xFFF), idWord(id), picture(picture_), frame(frame_) {}

void PictureButton::OnCreate() {
    ChildWindow::OnCreate();
    if (!picture) return;
    picture->Load();
    // Four pixels are added each way, so a 16 x 15 frame gives a 20 x 19 button.
    SetWindowPos(handle, nullptr, 0, 0, picture->frameWidth + 4, picture->height + 4,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PictureButton::Paint(HDC dc, const RECT&) {
    RECT r;
    GetClientRect(handle, &r);
    // Without a picture the shell's command pictures would show; none here.
    Shell().DrawToolButton(dc, r, picture, frame, pressed ? kToolPressed : kToolRaised,
                           (idWord & kDrawnDisabled) != 0);
}

// Gives up the capture only if this window still holds it, so another window's capture is not
// broken.
void PictureButton::Release() {
    pressed = 0;
    Invalidate(nullptr, 0);
    if (GetCapture() == handle) ReleaseCapture();
}

// Works in two ways. With actOnPress the command is sent on the press, and the button stays down
// until the release. Otherwise the press takes the capture, and the command goes out only if the
// mouse is let go inside.
void PictureButton::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    const LPARAM self = reinterpret_cast<LPARAM>(handle);
    HWND target = owner && owner->handle ? owner->handle : GetParent(handle);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        pressed = 1;
        Invalidate(nullptr, 0);
        if (actOnPress) {
            // Sent and not posted, so the owner has dealt with the command before the press
            // handler returns.
            SendMessageA(target, WM_COMMAND, static_cast<WPARAM>(idWord & 0xFFF), self);
        } else {
            SetCapture(handle);
        }
        return;
    case WM_MOUSEMOVE:
        if (pressed && !actOnPress) {
            RECT r;
            GetClientRect(handle, &r);
            // Leaving the button ends the press for good: Release clears pressed, so neither
            // coming back nor letting go sends a command. The capture is what brings in moves from
            // outside.
            if (x < r.left || y < r.top || x >= r.right || y >= r.bottom) Release();
        }
        return;
    case WM_LBUTTONUP:
        if (!pressed) return;
        Release();
        // Posted after Release, so the capture is already gone when the owner acts on the command.
        if (!actOnPress) PostMessageA(target, WM_COMMAND, static_cast<WPARAM>(idWord & 0xFFF), self);
        return;
    default: ChildWindow::OnMouse(msg, keys, x, y);
    }
}

void PictureButton::OnCancelMode() {
    pressed = 0;
    Invalidate(nullptr, 0);
}

LRESULT PictureButton::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENABLE) {
        // Paint reads the disabled look from idWord, so the bit has to follow the window's enabled
        // state.
        idWord = wParam ? (idWord & ~kDrawnDisabled) : (idWord | kDrawnDisabled);
        Invalidate(nullptr, 0);
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

int PictureButton::OnNotify(int code) {
    if (code == 0) return OnClicked();
    return 0;
}

// --- Animation ---

Animation::Animation(Window* owner_, int id, int* counter_, Picture* picture_)
    : ChildWindow(owner_, 0, id), counter(counter_), picture(picture_) {}

// Animations without a strip of their own share one static picture, made at first use and kept
// until the program ends.
Picture& Animation::Strip() {
    if (picture) return *picture;
    static Picture library(105, 6);
    return library;
}

void Animation::OnCreate() {
    ChildWindow::OnCreate();
    Picture& strip = Strip();
    try {
        strip.Load();
    } catch (const Error&) {
        // Only a decoration: without its strip the place stays empty and
        // the dialog works on.
        return;
    }
    SetWindowPos(handle, nullptr, 0, 0, strip.frameWidth, strip.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT Animation::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void Animation::Paint(HDC dc, const RECT& update) {
    HBRUSH face = SysColorBrush(COLOR_BTNFACE).handle;
    // A counter below 1 means that nothing runs, and only the button face is drawn. A strip
    // without a handle ends here too.
    if (!counter || *counter < 1 || !Strip().handle) {
        FillRect(dc, &update, face);
        return;
    }
    RECT client;
    GetClientRect(handle, &client);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    if (!bitmap) return;
    {
        // The inner block ends the memory DC before the bitmap selected into it is deleted.
        MemoryDC mem;
        mem.SelectSaved(bitmap);
        FillRect(mem.dc, &client, face);
        Picture& strip = Strip();
        // A counter falling from 6 to 1 steps forward through frames 0 to 5 of a six-frame strip.
        // The counter belongs to the caller and must outlive this window.
        strip.Draw(mem.dc, RECT{0, 0, strip.frameWidth, strip.height}, (6 - *counter) % strip.frameCount,
                   kAlignLeft | kAlignTop);
        BitBlt(dc, 0, 0, client.right, client.bottom, mem.dc, 0, 0, SRCCOPY);
    }
    DeleteGdiObject(bitmap);
}
