// The page a screen object prints onto, as the printing work hands it over
// (it fills these fields), and the count of running print jobs.
#pragma once

#include "platform/wintypes.h"

class PrintContext {
public:
    HDC dc = nullptr;        // the printer (or a memory bitmap in preview)
    HDC measure = nullptr;   // for measuring text
    int y = 0;               // current y on the page; printing advances it
    int top = 0;             // the page's first y
    int bottom = 0;          // the page bottom
    int left = 0;            // the printable area's left and right edges
    int right = 0;
    int logPixelsX = 96;     // the printer's resolution
    int logPixelsY = 96;
    HFONT fonts[3] = {};     // of the display styles 6, 4 and 8
    HFONT selected = nullptr;
    int picturesToScale = 0; // the setting "&Pictures to scale"
};

// Print jobs raise it while they run.
int& PrintJobCount();
