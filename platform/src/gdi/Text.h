// Text primitives shared by the text calls and DrawTextA: the realized font
// of a context, measuring in device pixels and drawing a run of glyphs.
#pragma once

#include <memory>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Font.h"

namespace platform::gdi {

// The context's font realized at its device size.
std::shared_ptr<RealFont> FontOf(const Dc& dc);
// Width in device pixels of count bytes.
int MeasureDevice(RealFont& font, const char* text, int count);

struct RunStyle {
    bool opaque = false;                         // fill the cells with the background colour
    const RECT* clip = nullptr;                  // device rectangle the run is cut to
    const std::vector<int>* advances = nullptr;  // device advances, else the font's
};
// Draws count bytes with the cell's top-left at device (x, top), with the
// font's underline and strike-out; answers the run's width.
int DrawRun(Dc& dc, RealFont& font, int x, int top, const char* text, int count, const RunStyle& style);
// A one-pixel-high underline of [x0, x1) on the run's underline row, cut
// to clip (device) when given.
void Underline(Dc& dc, RealFont& font, int x0, int x1, int top, const RECT* clip);
// Fills a device rectangle with the context's background colour.
void FillBackground(Dc& dc, const RECT& device);

}  // namespace platform::gdi
