// The owner-drawn colour list: 17 entries, the first the default marker
// (0xFF000000: "leave the colour as it is"), then the 16 standard colours,
// each drawn as a sample with its name. The application shell's own colour
// list will take this over.
#pragma once

#include <cstdint>

#include "gui/Lists.h"

class FontColor : public ComboBox {
public:
    static constexpr int kCount = 17;
    static constexpr uint32_t kDefault = 0xFF000000;
    // 0x00BBGGRR.
    static const uint32_t kColours[kCount];
    static const char* const kNames[kCount];

    FontColor(Window* owner, int id);

    void OnCreate() override;
    void DrawItem(HDC dc, const RECT& rect, int index, UINT state) override;
    int MeasureItem(int index) override;
    // The entry of a colour (searched from the last entry down to entry 1);
    // 0 when it is not in the table.
    static int IndexOf(uint8_t red, uint8_t green, uint8_t blue);
};
