// ViewerFontMetrics: the display styles' metrics all screen objects share, one baseline for running text, and the
// conversions between pixels, twips and hundredths of a millimetre.
#include "viewer/ViewerFontMetrics.h"

#include <algorithm>

#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/SysFont.h"

namespace {

// The place in this array is the slot number that BaselineSlot returns and the offset tables use.
// The first entry, style 6, also supplies the character widths.
constexpr int kBaselineStyles[5] = {6, 3, 7, 9, 10};

ViewerFontMetrics metrics{};

// If the style has no font, the one already selected in the device context is measured.
TEXTMETRICA Select(DCHolder& dc, int style) {
    TEXTMETRICA tm{};
    if (SysFont* font = DisplayStyles().Style(style)) dc.SelectFont(font->handle);
    GetTextMetricsA(dc.dc, &tm);
    return tm;
}

int BlankWidth(HDC dc) { return GetTextExtent(dc, " ", 1) & 0xFFFF; }

}  // namespace

ViewerFontMetrics& FontMetrics() { return metrics; }

// Returns -1 for a style outside the shared baseline; check for it before indexing an offset
// table.
int BaselineSlot(int style) {
    for (int i = 0; i < 5; i++)
        if (kBaselineStyles[i] == style) return i;
    return -1;
}

// Works on a local copy and stores it at the end, so an error on the way leaves the former metrics
// whole.
void ViewerFontMetrics::Update() {
    MemoryDC dc;  // restored and deleted also when an error leaves
    ViewerFontMetrics m{};
    TEXTMETRICA tm[5];
    int normalBlank = 0;
    for (int i = 0; i < 5; i++) {
        tm[i] = Select(dc, kBaselineStyles[i]);
        // Has to be measured now, while the font of style 6 is still selected.
        if (i == 0) normalBlank = BlankWidth(dc.dc);
    }
    int ascent = 0, descent = 0;
    for (const TEXTMETRICA& t : tm) {
        ascent = std::max<int>(ascent, t.tmAscent);
        descent = std::max<int>(descent, t.tmDescent);
    }
    for (int i = 0; i < 5; i++) {
        // With ascents of 12 and 15 the smaller font starts 3 pixels lower, which puts both on one
        // baseline.
        m.topOffset[i] = ascent - tm[i].tmAscent;
        m.bottomOffset[i] = descent - tm[i].tmDescent;
    }
    // The tallest ascent and the deepest descent may come from different fonts, so a line can be
    // higher than any one of them.
    m.lineHeight = ascent + descent;
    m.maxCharWidth = tm[0].tmMaxCharWidth;
    m.averageCharWidth = tm[0].tmAveCharWidth;
    m.blankWidth = BlankWidth(dc.dc);
    const TEXTMETRICA list = Select(dc, 5);
    m.listLineHeight = list.tmHeight;
    m.listLineAscent = list.tmAscent + 1;
    const TEXTMETRICA title = Select(dc, 4);
    m.titleHeight = title.tmHeight;
    const int titleBlank = BlankWidth(dc.dc);
    const TEXTMETRICA fixed = Select(dc, 8);
    m.unformattedHeight = fixed.tmHeight;
    m.unformattedCharWidth = fixed.tmAveCharWidth;
    m.blankWidthTwips = PixelsToTwipsX(normalBlank);
    m.titleBlankWidthTwips = PixelsToTwipsX(titleBlank);
    metrics = m;
}

int ViewerFontMetrics::SpaceWidthTwips() { return metrics.blankWidthTwips; }
int ViewerFontMetrics::TitleSpaceWidthTwips() { return metrics.titleBlankWidthTwips; }

// An inch has 1440 twips: at 96 pixels per inch, 10 pixels make 150. MulDiv rounds to the nearest
// whole number and returns -1 if the result overflows or the divisor is 0.
int PixelsToTwipsX(int n) { return MulDiv(n, 1440, ScreenCapabilities().logPixelsX); }
int PixelsToTwipsY(int n) { return MulDiv(n, 1440, ScreenCapabilities().logPixelsY); }
// Rounding makes the way back inexact: at 96 pixels per inch 100 twips become 7 pixels, and those
// become 105 twips.
int TwipsToPixelsX(int n) { return MulDiv(n, ScreenCapabilities().logPixelsX, 1440); }
int TwipsToPixelsY(int n) { return MulDiv(n, ScreenCapabilities().logPixelsY, 1440); }
// An inch is 2540 hundredths of a millimetre, so 48 pixels at 96 per inch give 1270.
int PixelsToHundredthsMmX(int n) { return MulDiv(n, 2540, ScreenCapabilities().logPixelsX); }
int PixelsToHundredthsMmY(int n) { return MulDiv(n, 2540, ScreenCapabilities().logPixelsY); }
