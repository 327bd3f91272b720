// Painting pieces the standard controls share: 3-D edges in the system
// colours, labels with '&' mnemonics and greyed text, arrows, check marks,
// radio dots, and font measurements. Everything draws through the drawing
// layer (gdi.h, fonts.h) on a DC the caller owns; objects selected here are
// put back before returning.
#pragma once

#include <string>

#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace platform::ctl {

// A rectangle in one system colour.
void FillSolid(HDC dc, const RECT& r, int sysColor);
// A one-pixel frame in one system colour.
void FrameSolid(HDC dc, const RECT& r, int sysColor);

enum class Edge { Raised, Sunken };
// Two-pixel 3-D edge just inside r (push buttons, check boxes, scroll-bar
// parts).
void DrawEdge3D(HDC dc, const RECT& r, Edge edge);
// One-pixel edge: top and left in one colour, bottom and right in another.
void DrawEdgeThin(HDC dc, const RECT& r, int topLeft, int bottomRight);

// Text with DrawTextA's format in r, in the DC's text colour, transparent;
// a disabled label is drawn greyed (embossed in highlight and shadow).
void DrawLabel(HDC dc, HFONT font, const std::string& text, RECT r, UINT format, bool disabled);
// The size DrawTextA needs for text in width (DT_CALCRECT).
SIZE MeasureLabel(HDC dc, HFONT font, const std::string& text, int width, UINT format);

enum class Direction { Up, Down, Left, Right };
// A filled triangle centred in r.
void DrawArrow(HDC dc, const RECT& r, Direction direction, bool enabled);
// The check box's square with its mark (state 0, 1 or 2 = greyed mark).
void DrawCheckBox(HDC dc, const RECT& box, int state, bool pushed, bool enabled);
// The radio button's circle with its dot.
void DrawRadio(HDC dc, const RECT& box, bool checked, bool pushed, bool enabled);

// Metrics of a font as the edits lay text out with it.
struct FontMetrics {
    int height = 16;
    int ascent = 12;
    int aveWidth = 8;
    int widths[256] = {};
};
void MeasureFont(HFONT font, FontMetrics* metrics);

// The system font's base units for dialogs (and of a template's font).
SIZE BaseUnitsOf(HFONT font);

}  // namespace platform::ctl
