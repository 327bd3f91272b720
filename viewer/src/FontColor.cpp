// FontColor: the owner-drawn colour list of 17 swatches, the first the style's own text colour.
#include "viewer/FontColor.h"

#include <cstring>

#include "core/Resources.h"
#include "gui/Gdi.h"
#include "platform/bitmaps.h"
#include "platform/combobox.h"
#include "platform/fonts.h"
#include "platform/listbox.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"

// Offers a fixed table of colours in a drop-down list, where an item's position is also its index
// in the table. OnCreate adds one item per entry, IndexOf turns a stored colour back into a
// position, and DrawItem paints the item from the table. Entry 0 stands apart: it is drawn as a
// text, not a swatch, and is the answer for a colour the table lacks.
const uint32_t FontColor::kColours[kCount] = {
    kDefault, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
    0x808080, 0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0xC0C0C0,
};

FontColor::FontColor(Window* owner, int id)
    : ComboBox(owner, id, WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_TABSTOP) {}

void FontColor::OnCreate() {
    ComboBox::OnCreate();
    // The items have no text: each is drawn from its colour.
    for (int i = 0; i < kCount; i++) {
        AddString("");
        // The style doesn't sort, so entry i lands at position i, which IndexOf and DrawItem rely
        // on.
        SetItemData(LPARAM(kColours[i]), i);
    }
}

// Packs the bytes with red lowest, as the table does: red 255 alone gives 0x0000FF, position 6.
// The search stops at 1, so entry 0 is never matched by value, just returned when nothing else
// fits.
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
    // Index -1 is the closed box, which gets more room: a font 16 pixels high gives 24 there and
    // 20 in the list.
    return size.cy + (index < 0 ? 8 : 4);
}

void FontColor::DrawItem(HDC dc, const RECT& rect, int index, UINT state) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    const bool selected = state & ODS_SELECTED;
    // Drawn off screen, then copied in one step: the list does not flicker.
    HDC memory = CreateCompatibleDC(dc);
    // Made from dc, because a new memory DC holds a monochrome bitmap and one compatible with it
    // would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    const RECT all{0, 0, w, h};
    HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(memory, &all, back);
    DeleteObject(back);
    if (index == 0) {
        HGDIOBJ oldFont = nullptr;
        if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0)))
            oldFont = SelectObject(memory, font);
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const char* text = LoadResString(kAutoText);
        SIZE size{};
        GetTextExtentPoint32A(memory, text, int(std::strlen(text)), &size);
        TextOutA(memory, 4, (h - size.cy) / 2, text, int(std::strlen(text)));
        if (oldFont) SelectObject(memory, oldFont);
    } else if (index > 0 && index < kCount) {
        // The sample 3 pixels in from the sides and 2 from top and bottom,
        // with a one-pixel outline.
        RECT outline{3, 2, w - 3, h - 2};
        if (outline.right > outline.left && outline.bottom > outline.top) {
            FillRect(memory, &outline, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            // For an item of 100 by 20 the black box spans 3 to 97 and 2 to 18, and the colour 4
            // to 96 and 3 to 17. A box too small for an outline is left as plain background.
            RECT inner{outline.left + 1, outline.top + 1, outline.right - 1, outline.bottom - 1};
            HBRUSH b = CreateSolidBrush(COLORREF(kColours[index]));
            FillRect(memory, &inner, b);
            DeleteObject(b);
        }
    }
    BitBlt(dc, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before it can be deleted.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
