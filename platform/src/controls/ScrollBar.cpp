// A scroll bar's numbers, layout, painting and press tracking (ScrollBar.h).
#include <algorithm>

#include "controls/Controls.h"
#include "controls/Draw.h"
#include "controls/ScrollBar.h"
#include "platform/input.h"
#include "platform/messages.h"

namespace platform::ctl {

namespace {

// Turns a scroll bar's numbers into part rectangles, paints them and follows a mouse press on
// them. LayoutBar computes the geometry that HitBar, PositionAtThumb and PaintBar read, so what is
// drawn and what is hit agree. TrackBar runs its own message loop and builds the layout afresh
// from the tracker's callbacks, because a report may move the thumb or end the bar. It does not
// write pos itself: the receiver of the reports has to do that, while TrackBar keeps only trackPos
// and tracking during a thumb drag.
constexpr int kMinThumb = 8;
constexpr UINT_PTR kRepeatTimer = 0xFFF5;  // the tracking loop's own timer
constexpr UINT kFirstRepeat = 200;
constexpr UINT kNextRepeat = 50;

// Distance along the bar.
int Along(const BarLayout& l, POINT p) { return l.vertical ? p.y : p.x; }

RECT Span(const BarLayout& l, int from, int to) {
    return l.vertical ? RECT{l.bar.left, from, l.bar.right, to} : RECT{from, l.bar.top, to, l.bar.bottom};
}

// A bar with nothing to scroll counts every part as disabled. Otherwise just the two arrows can be
// switched off, and the thumb and shaft still work.
bool ArrowDisabled(const ScrollBarInfo& info, BarPart part) {
    if (!info.Scrollable()) return true;
    if (part == BarPart::LineUp) return info.disabledArrows & ESB_DISABLE_LTUP;
    if (part == BarPart::LineDown) return info.disabledArrows & ESB_DISABLE_RTDN;
    return false;
}

void PaintArrow(HDC dc, const RECT& r, Direction direction, bool pressed, bool enabled) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillSolid(dc, r, COLOR_BTNFACE);
    RECT glyph = r;
    if (pressed) {
        FrameSolid(dc, r, COLOR_BTNSHADOW);
        OffsetRect(&glyph, 1, 1);
    } else {
        DrawEdge3D(dc, r, Edge::Raised);
    }
    DrawArrow(dc, glyph, direction, enabled);
}

}  // namespace

// With min 0, max 99 and page 10 the span is 9 and the result 90. A page covering the whole range
// gives min, so the result is not below min.
int ScrollBarInfo::MaxPos() const {
    int span = page > 0 ? static_cast<int>(page) - 1 : 0;
    return std::max(min, max - span);
}

void ScrollBarInfo::Apply(const SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        min = info.nMin;
        max = std::max(info.nMin, info.nMax);
    }
    // The range has to be applied first, since it caps the page: for 0 to 9 a page of 50 becomes
    // 10.
    if (info.fMask & SIF_PAGE) page = std::min<UINT>(info.nPage, static_cast<UINT>(max - min + 1));
    if (info.fMask & SIF_POS) pos = info.nPos;
    // Runs even without SIF_POS, because a smaller range or a larger page can leave the old
    // position outside.
    pos = std::clamp(pos, min, MaxPos());
}

void ScrollBarInfo::Fill(SCROLLINFO* info) const {
    if (info->fMask & SIF_RANGE) {
        info->nMin = min;
        info->nMax = max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = page;
    if (info->fMask & SIF_POS) info->nPos = pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = tracking ? trackPos : pos;
}

BarLayout LayoutBar(const RECT& rect, bool vertical, const ScrollBarInfo& info, int at) {
    BarLayout l;
    l.vertical = vertical;
    l.bar = rect;
    int start = vertical ? rect.top : rect.left;
    int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    int thickness = vertical ? rect.right - rect.left : rect.bottom - rect.top;
    // The arrows are square until the bar is too short for both: length 20 and thickness 16 give
    // two arrows of 10 and an empty shaft.
    int arrow = std::min(thickness, length / 2);
    l.lineUp = Span(l, start, start + arrow);
    l.lineDown = Span(l, start + length - arrow, start + length);
    l.shaftStart = start + arrow;
    l.shaftLength = std::max(0, length - 2 * arrow);
    int range = info.max - info.min + 1;
    // The thumb's share of the shaft is the page's share of the range: shaft 68, page 10 and range
    // 100 give 6, raised to kMinThumb. The product is 64-bit so that large ranges don't overflow.
    // Without a page the thumb is square.
    l.thumbLength = info.page ? std::max(kMinThumb, static_cast<int>(static_cast<long long>(l.shaftLength) *
                                                                     static_cast<long long>(info.page) / range))
                              : thickness;
    l.hasThumb = info.Scrollable() && l.thumbLength <= l.shaftLength;
    int shaftEnd = l.shaftStart + l.shaftLength;
    // Without a thumb the whole shaft becomes pageUp, but HitBar still answers None there.
    if (!l.hasThumb) {
        l.pageUp = Span(l, l.shaftStart, shaftEnd);
        return l;
    }
    int span = l.shaftLength - l.thumbLength;
    // hasThumb implies Scrollable, so the divisor is above zero. With 60 free pixels and positions
    // 0 to 90, position 45 lies at offset 30.
    int offset = static_cast<int>(static_cast<long long>(std::clamp(at, info.min, info.MaxPos()) - info.min) * span /
                                  (info.MaxPos() - info.min));
    int thumbStart = l.shaftStart + offset;
    l.thumb = Span(l, thumbStart, thumbStart + l.thumbLength);
    l.pageUp = Span(l, l.shaftStart, thumbStart);
    l.pageDown = Span(l, thumbStart + l.thumbLength, shaftEnd);
    return l;
}

BarPart HitBar(const BarLayout& l, POINT p) {
    if (!PtInRect(&l.bar, p)) return BarPart::None;
    if (PtInRect(&l.lineUp, p)) return BarPart::LineUp;
    if (PtInRect(&l.lineDown, p)) return BarPart::LineDown;
    if (!l.hasThumb) return BarPart::None;
    if (PtInRect(&l.thumb, p)) return BarPart::Thumb;
    // The point is in the shaft but off the thumb, so one comparison tells the two sides apart.
    return Along(l, p) < (l.vertical ? l.thumb.top : l.thumb.left) ? BarPart::PageUp : BarPart::PageDown;
}

int PositionAtThumb(const BarLayout& l, const ScrollBarInfo& info, int thumbStart) {
    int span = l.shaftLength - l.thumbLength;
    // A thumb filling the shaft has no room to move; returning here also avoids a division by
    // zero.
    if (span <= 0) return info.min;
    int offset = std::clamp(thumbStart - l.shaftStart, 0, span);
    long long range = info.MaxPos() - info.min;
    // The inverse of LayoutBar's offset, rounded to the nearest position by adding half the span:
    // offset 31 of 60 over 90 positions gives (2790 + 30) / 60 = 47.
    return info.min + static_cast<int>((offset * range + span / 2) / span);
}

void PaintBar(HDC dc, const BarLayout& l, const ScrollBarInfo& info, BarPart pressed, bool enabled, HBRUSH shaft) {
    bool scrollable = enabled && info.Scrollable();
    RECT shaftRect = Span(l, l.shaftStart, l.shaftStart + l.shaftLength);
    FillRect(dc, &shaftRect, shaft);
    if (pressed == BarPart::PageUp) FillSolid(dc, l.pageUp, COLOR_3DDKSHADOW);
    if (pressed == BarPart::PageDown) FillSolid(dc, l.pageDown, COLOR_3DDKSHADOW);
    PaintArrow(dc, l.lineUp, l.vertical ? Direction::Up : Direction::Left, pressed == BarPart::LineUp,
               scrollable && !ArrowDisabled(info, BarPart::LineUp));
    PaintArrow(dc, l.lineDown, l.vertical ? Direction::Down : Direction::Right, pressed == BarPart::LineDown,
               scrollable && !ArrowDisabled(info, BarPart::LineDown));
    if (l.hasThumb && enabled) {
        FillSolid(dc, l.thumb, COLOR_BTNFACE);
        DrawEdge3D(dc, l.thumb, Edge::Raised);
    }
}

void TrackBar(const BarTracker& t, POINT p) {
    ScrollBarInfo* info = t.info();
    if (!info || !info->Scrollable()) return;
    BarLayout layout = LayoutBar(t.rect(), t.vertical, *info, info->pos);
    BarPart part = HitBar(layout, p);
    if (part == BarPart::None || ArrowDisabled(*info, part)) return;

    HWND hwnd = t.hwnd;
    SetCapture(hwnd);
    POINT mouse = p;
    // Where in the thumb it was gripped, so that it doesn't jump to the mouse: a press at 50 on a
    // thumb starting at 46 keeps 4 pixels throughout the drag.
    int grab = part == BarPart::Thumb ? Along(layout, p) - (t.vertical ? layout.thumb.top : layout.thumb.left) : 0;
    int track = info->pos;
    // The part under the mouse, for the arrow and page repeats.
    auto under = [&]() -> BarPart {
        ScrollBarInfo* now = t.info();
        return now ? HitBar(LayoutBar(t.rect(), t.vertical, *now, now->pos), mouse) : BarPart::None;
    };
    auto step = [&] {
        WORD code = part == BarPart::LineUp     ? SB_LINEUP
                    : part == BarPart::LineDown ? SB_LINEDOWN
                    : part == BarPart::PageUp   ? SB_PAGEUP
                                                : SB_PAGEDOWN;
        t.report(code, 0);
    };
    if (part == BarPart::Thumb) {
        info->tracking = true;
        info->trackPos = track;
        t.redraw(part);
    } else {
        t.redraw(part);
        step();
        // The report in step() may have destroyed the window, hence the check before the timer is
        // set.
        if (IsWindow(hwnd)) SetTimer(hwnd, kRepeatTimer, kFirstRepeat, nullptr);
    }

    MSG msg;
    while (IsWindow(hwnd) && GetCapture() == hwnd && t.info()) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // GetMessageA has consumed WM_QUIT, so it is posted again; otherwise the outer loop
            // would keep running.
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        bool mine = msg.hwnd == hwnd;
        // The release ends the loop without being dispatched, so the window procedure doesn't see
        // it.
        if (mine && (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)) break;
        if (mine && msg.message == WM_MOUSEMOVE) {
            mouse = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            info = t.info();
            if (part == BarPart::Thumb) {
                // Laid out at track rather than pos, since the receiver need not move pos during
                // the drag.
                BarLayout now = LayoutBar(t.rect(), t.vertical, *info, track);
                int pos = PositionAtThumb(now, *info, Along(now, mouse) - grab);
                if (pos != track) {
                    track = info->trackPos = pos;
                    t.redraw(part);
                    t.report(SB_THUMBTRACK, pos);
                }
            } else {
                t.redraw(under() == part ? part : BarPart::None);
            }
            continue;
        }
        if (mine && msg.message == WM_TIMER && msg.wParam == kRepeatTimer) {
            // The page repeat stops once the thumb has reached the mouse.
            if (under() == part) step();
            // Setting the same timer id again replaces the long first delay with the short one.
            if (IsWindow(hwnd)) SetTimer(hwnd, kRepeatTimer, kNextRepeat, nullptr);
            continue;
        }
        // The keyboard waits while the mouse holds the bar; mouse input can
        // only be this window's, as it has the capture.
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
            (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
            continue;
        // Everything else, such as painting and other timers, is still dispatched, so the program
        // stays live during the press.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (IsWindow(hwnd)) KillTimer(hwnd, kRepeatTimer);
    if (GetCapture() == hwnd) ReleaseCapture();
    if ((info = t.info())) info->tracking = false;
    // Sent after a lost capture too, with the last tracked position, and followed by SB_ENDSCROLL.
    if (part == BarPart::Thumb && IsWindow(hwnd)) t.report(SB_THUMBPOSITION, track);
    if (IsWindow(hwnd)) t.report(SB_ENDSCROLL, 0);
    if (IsWindow(hwnd) && t.info()) t.redraw(BarPart::None);
}

}  // namespace platform::ctl
