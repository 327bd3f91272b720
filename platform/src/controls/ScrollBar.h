// One scroll bar as the SCROLLBAR control and a window's own bars share it:
// its numbers, its layout in a rectangle, painting, and the tracking of a
// mouse press (a modal loop that keeps the capture until the release).
#pragma once

#include <functional>

#include "platform/scrollbars.h"
#include "platform/window.h"

namespace platform::ctl {

struct ScrollBarInfo {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;        // the thumb's position while it is dragged
    bool tracking = false;   // the thumb is being dragged
    UINT disabledArrows = ESB_ENABLE_BOTH;

    // The highest position: max - (page - 1) with a page, else max.
    int MaxPos() const;
    bool Scrollable() const { return MaxPos() > min; }
    // Applies the fields of info that fMask names; keeps pos in range.
    void Apply(const SCROLLINFO& info);
    void Fill(SCROLLINFO* info) const;
};

enum class BarPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

struct BarLayout {
    bool vertical = true;
    RECT bar{};
    RECT lineUp{}, lineDown{}, pageUp{}, pageDown{}, thumb{};
    bool hasThumb = false;
    int shaftStart = 0, shaftLength = 0, thumbLength = 0;  // along the bar
};

// The parts of a bar drawn in rect, with the thumb at position at.
BarLayout LayoutBar(const RECT& rect, bool vertical, const ScrollBarInfo& info, int at);
BarPart HitBar(const BarLayout& layout, POINT p);
// The position whose thumb starts at thumbStart (along the bar).
int PositionAtThumb(const BarLayout& layout, const ScrollBarInfo& info, int thumbStart);

// Paints the bar; pressed is the part drawn pushed. shaft is the brush of
// the space between the arrows.
void PaintBar(HDC dc, const BarLayout& layout, const ScrollBarInfo& info, BarPart pressed, bool enabled,
              HBRUSH shaft);

// What the tracking loop works on. The callbacks are asked again after
// every report, as the receiver may change the bar or destroy the window.
struct BarTracker {
    HWND hwnd = nullptr;                        // takes the capture; mouse points are its client's
    bool vertical = true;
    std::function<ScrollBarInfo*()> info;       // null once the bar is gone
    std::function<RECT()> rect;                 // the bar in hwnd's client coordinates
    std::function<void(WORD code, int pos)> report;
    std::function<void(BarPart pressed)> redraw;
};
// Tracks a press at p (hwnd's client coordinates) until the button is
// released, reporting as scrollbars.h describes.
void TrackBar(const BarTracker& tracker, POINT p);

}  // namespace platform::ctl
