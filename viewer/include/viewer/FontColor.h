// The owner-drawn colour list: 17 items without text, the first the default
// marker (0xFF000000: the style's own text colour) drawn as "Auto" (string
// 9010), then the 16 standard colours, each drawn as an outlined sample.
// Items are the combo's text height + 4 high, the closed field + 8.
#pragma once

#include <cstdint>

#include "gui/Lists.h"

class FontColor : public ComboBox {
public:
    static constexpr int kCount = 17;
    static constexpr uint32_t kDefault = 0xFF000000;
    // 0x00BBGGRR.
    static const uint32_t kColours[kCount];
    static constexpr int kAutoText = 9010;

    FontColor(Window* owner, int id);

    void OnCreate() override;
    void DrawItem(HDC dc, const RECT& rect, int index, UINT state) override;
    int MeasureItem(int index) override;
    // The entry of a colour (searched from the last entry down to entry 1);
    // 0 when it is not in the table.
    static int IndexOf(uint8_t red, uint8_t green, uint8_t blue);
};
