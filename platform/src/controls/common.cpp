// Behaviour the standard controls share (Controls.h).
#include <array>
#include <cstring>

#include "controls/Controls.h"
#include "platform/gdi.h"
#include "platform/paint.h"

namespace platform::ctl {

// Keeps a pointer to each control's state in the window's extra bytes at offset 0, so a window
// class using these helpers must reserve room for one pointer there. The message handler and the
// font lookup both read that slot and accept a null state. Notifications and colour requests go up
// to the parent or owner window, with system colours as the fallback. The text helpers work on
// single-byte 1251 strings, and the keyboard navigation uses them to match mnemonics.
ControlState* StateOf(HWND hwnd) { return reinterpret_cast<ControlState*>(GetWindowLongPtrA(hwnd, 0)); }

void AttachState(HWND hwnd, ControlState* state) { SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(state)); }

// Clearing the slot makes later messages see no state instead of a dangling pointer; a second call
// then deletes null, which does nothing.
void DeleteState(HWND hwnd) {
    delete StateOf(hwnd);
    SetWindowLongPtrA(hwnd, 0, 0);
}

// True means the message is finished and *result holds its answer; on false *result is untouched
// and the caller must go on handling it.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    ControlState* s = StateOf(hwnd);
    switch (msg) {
    case WM_SETFONT:
        if (s) s->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
        *result = 0;
        return true;
    case WM_GETFONT: *result = reinterpret_cast<LRESULT>(s ? s->font : nullptr); return true;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = 0;
        return true;
    }
    return false;
}

HFONT FontOf(HWND hwnd) {
    ControlState* s = StateOf(hwnd);
    return s && s->font ? s->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// A child control talks to its parent, a popup control to its owner.
static HWND ControlParent(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : GetWindow(hwnd, GW_OWNER);
}

// The send is synchronous, so the parent's handler has already run when this returns and may even
// have destroyed the control.
void NotifyParent(HWND hwnd, WORD code) {
    HWND parent = ControlParent(hwnd);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH DefaultColors(HDC dc, UINT msg) {
    int back = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
               : msg == WM_CTLCOLORSCROLLBAR                        ? COLOR_SCROLLBAR
                                                                    : COLOR_BTNFACE;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(back));
    return GetSysColorBrush(back);
}

// The parent may set colours in dc itself; only a null brush brings in the defaults, which then
// overwrite the text and background colours.
HBRUSH ControlColors(HWND hwnd, HDC dc, UINT msg) {
    HWND parent = ControlParent(hwnd);
    HBRUSH brush = nullptr;
    if (parent)
        brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(hwnd)));
    return brush ? brush : DefaultColors(dc, msg);
}

std::string Narrow1251(const std::u16string& text) {
    static const std::array<char16_t, 256> unicode = [] {
        std::array<char16_t, 256> table{};
        for (int c = 0; c < 256; ++c) table[c] = platform::gdi::UnicodeOf1251(static_cast<unsigned char>(c));
        return table;
    }();
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        char c = '?';
        if (u < 0x80) {
            c = static_cast<char>(u);
        } else {
            // Searches the table backwards, from character to byte: U+0401 gives 0xA8. Characters
            // without a match stay '?', so a surrogate pair becomes two.
            for (int b = 0x80; b < 256; ++b)
                if (unicode[b] == u) {
                    c = static_cast<char>(b);
                    break;
                }
        }
        out += c;
    }
    return out;
}

unsigned char Upper1251(unsigned char c) {
    // Both ranges lie 0x20 above their capitals: 0xE0 becomes 0xC0, 0xFF becomes 0xDF.
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) return static_cast<unsigned char>(c - 0x20);
    if (c == 0xB8) return 0xA8;  // ё
    return c;
}

unsigned char MnemonicOf(const std::string& text) {
    // A doubled ampersand is skipped as a literal: "A&&B&c" yields 'C'. Writing i + 1 keeps empty
    // text from underflowing and ignores a trailing '&'.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] != '&') return Upper1251(static_cast<unsigned char>(text[i + 1]));
            ++i;
        }
    return 0;
}

std::string WindowText(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The buffer had one extra byte for the terminator; resizing to the copied count drops it.
    text.resize(static_cast<size_t>(GetWindowTextA(hwnd, text.data(), n + 1)));
    return text;
}

bool IsPushButton(HWND hwnd) {
    LRESULT code = SendMessageA(hwnd, WM_GETDLGCODE, 0, 0);
    return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

}  // namespace platform::ctl
