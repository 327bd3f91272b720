// GetSysFontInfo: what a display style's font looks like, for the document writers and the document model's font
// attributes.
#include "shell/SysFontInfo.h"

#include <cstdlib>
#include <cstring>

#include "gui/Gdi.h"
#include "gui/SysFont.h"
#include "platform/gdi.h"

// Reads the face, height, style flags and colour of the font behind a display style, with style 7
// treated as 6. Without such a font the stock system font is described and the colour is 0; if
// GetObjectA fails, the face is empty and the height 0.
void GetSysFontInfo(int displayStyle, SysFontInfo& info, int inPoints) {
    info = SysFontInfo{};
    if (displayStyle == 7) displayStyle = 6;
    SysFont* font = DisplayStyles().Style(displayStyle);
    LOGFONTA made{};
    HGDIOBJ handle = font && font->handle ? static_cast<HGDIOBJ>(font->handle) : GetStockObject(SYSTEM_FONT);
    if (!GetObjectA(handle, sizeof made, &made)) made = LOGFONTA{};
    std::memcpy(info.face, made.lfFaceName, sizeof info.face);
    info.face[sizeof info.face - 1] = 0;
    info.height = made.lfHeight;
    if (inPoints) {
        const int pixelsPerInch = ScreenCapabilities().logPixelsY > 0 ? ScreenCapabilities().logPixelsY : 96;
        const long twice = 2L * std::labs(long(made.lfHeight)) * 72;
        // Rounds to the nearest point, exact halves down: 13 pixels at 96 per inch are 9.75 points
        // and give (1872 + 95) / 192 = 10.
        info.height = int((twice + pixelsPerInch - 1) / (2L * pixelsPerInch));
    }
    info.bold = made.lfWeight > 400;
    info.italic = made.lfItalic != 0;
    info.underline = made.lfUnderline != 0 || (font && font->penDrawn && font->underline);
    info.strikeOut = made.lfStrikeOut != 0 || (font && font->penDrawn && font->strikeOut);
    info.color = font ? font->TextColour() : 0;
}
