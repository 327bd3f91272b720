// What a display style's font looks like, for the document writers and the
// document model's font attributes.
#pragma once

#include <cstdint>

#include "platform/fonts.h"
#include "platform/wintypes.h"

struct SysFontInfo {
    char face[LF_FACESIZE] = {};
    int height = 0;  // pixels, or points when asked
    int bold = 0;    // weight above 400
    int italic = 0, underline = 0, strikeOut = 0;
    COLORREF color = 0;
};

// Style 7 reads style 6. With inPoints the height is |pixels| x 72 /
// LOGPIXELSY rounded to the nearest point, an exact half down. A style
// outside the table answers the system font, black.
void GetSysFontInfo(int displayStyle, SysFontInfo& info, int inPoints);
