#include "viewer/FontColor.h"

#include <cstring>

#include "gui/Gdi.h"
#include "platform/combobox.h"
#include "platform/fonts.h"
#include "platform/listbox.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"

const uint32_t FontColor::kColours[kCount] = {
    kDefault, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
    0x808080, 0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0xC0C0C0,
};

const char* const FontColor::kNames[kCount] = {
    "Default", "Black", "Blue",       "Cyan",   "Green",    "Magenta", "Red",   "Yellow", "White",
    "Grey",    "Dark blue", "Teal",   "Dark green", "Purple", "Dark red", "Olive", "Silver",
};

FontColor::FontColor(Window* owner, int id)
    : ComboBox(owner, id, WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_TABSTOP) {}

void FontColor::OnCreate() {
    ComboBox::OnCreate();
    for (int i = 0; i < kCount; i++) {
        AddString(kNames[i]);
        SetItemData(LPARAM(kColours[i]), i);
    }
}

int FontColor::IndexOf(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t c = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    for (int i = kCount - 1; i >= 1; i--)
        if (kColours[i] == c) return i;
    return 0;
}

int FontColor::MeasureItem(int index) {
    HDC dc = GetDC(handle);
    HGDIOBJ old = nullptr;
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, "A", 1, &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(handle, dc);
    return size.cy + (index < 0 ? 4 : 0);
}

void FontColor::DrawItem(HDC dc, const RECT& rect, int index, UINT state) {
    const bool selected = state & ODS_SELECTED;
    HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(dc, &rect, back);
    DeleteObject(back);
    if (index < 0 || index >= kCount) return;
    const int h = rect.bottom - rect.top;
    RECT sample{rect.left + 2, rect.top + 2, rect.left + 2 + 2 * h, rect.bottom - 2};
    // A black frame around the colour; the default entry shows the window
    // colour inside.
    FillRect(dc, &sample, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT inner{sample.left + 1, sample.top + 1, sample.right - 1, sample.bottom - 1};
    HBRUSH b = CreateSolidBrush(kColours[index] == kDefault ? GetSysColor(COLOR_WINDOW) : COLORREF(kColours[index]));
    FillRect(dc, &inner, b);
    DeleteObject(b);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    TextOutA(dc, sample.right + 4, rect.top + 1, kNames[index], int(std::strlen(kNames[index])));
}
