// The metrics of the display styles that all screen objects share: one
// baseline for the styles of running text (6 normal, 3 links, 7 context
// hits, 9 notes, 10 visited links), the line heights, blank and character
// widths; recomputed when the display fonts change. Also the conversions
// between screen pixels, twips and hundredths of a millimetre.
#pragma once

struct ViewerFontMetrics {
    // Top offsets to the common baseline of styles 6, 3, 7, 9, 10.
    int topOffset[5];
    int titleHeight;        // tmHeight of style 4
    int unformattedHeight;  // tmHeight of style 8
    int listLineHeight;     // tmHeight of style 5
    int maxCharWidth;       // of style 6
    int blankWidth;         // one blank in the font selected last (style 10)
    int unformattedCharWidth;
    int blankWidthTwips;       // blank of style 6
    int titleBlankWidthTwips;  // blank of style 4
    // Bottom offsets of styles 6, 3, 7, 9, 10.
    int bottomOffset[5];
    int listLineAscent;     // tmAscent of style 5 + 1
    int lineHeight;         // common ascent + common descent
    int averageCharWidth;   // of style 6

    // Recomputes the record from the display styles.
    static void Update();
    static int SpaceWidthTwips();
    static int TitleSpaceWidthTwips();
};
static_assert(sizeof(ViewerFontMetrics) == 21 * sizeof(int));

// The one record (zeros until the first Update).
ViewerFontMetrics& FontMetrics();
// The slot of a baseline style (6, 3, 7, 9, 10) in the offset arrays; -1
// for other styles.
int BaselineSlot(int style);

int PixelsToTwipsX(int n);
int PixelsToTwipsY(int n);
int TwipsToPixelsX(int n);
int TwipsToPixelsY(int n);
int PixelsToHundredthsMmX(int n);
int PixelsToHundredthsMmY(int n);
