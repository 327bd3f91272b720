// Scrolling of the viewer: by display lines, never by pixels.
#include <algorithm>
#include <climits>

#include "core/Error.h"
#include "database/DataBaseErrors.h"
#include "docmodel/DocObject.h"
#include "gui/MessageLoop.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// Puts the caret where the last ScheduleIdleDraw asked.
class ViewerIdle : public IdleLoop {
public:
    explicit ViewerIdle(Viewer* v) : view(v) {}
    // The pointer is cleared only while it still names this task. After Step has run, view is null
    // and the destructor leaves the viewer alone.
    ~ViewerIdle() override {
        if (view && view->caretTask == this) view->caretTask = nullptr;
    }
    // Reads caretX and caretY when it runs, not when it was created, so several requests before
    // the idle pass end in one caret move to the latest place. Both links are cut here, which lets
    // ScheduleIdleDraw create a new task afterwards.
    int Step() override {
        if (view) {
            SetCaretPos(view->caretX, view->caretY);
            view->caretTask = nullptr;
            view = nullptr;
        }
        return kDelete;
    }
    Viewer* view;
};

}  // namespace

// Counts a third more characters than the average width alone would give: a width of 600 with an
// average of 8 gives 2400 / 8 = 300, then 100 rather than 75. Zero means there is no usable
// metric, so callers must test for it before dividing.
int Viewer::CharsPerLine() {
    const int average = FontMetrics().averageCharWidth;
    if (average <= 0) return 0;
    return ((layoutWidth * 4) / average) / 3;
}

// Moves the top place and returns the signed pixel distance, negative when the view goes down; the
// caller still has to hand that to ScrollWindowBy. The target is a line counted from the current
// top line. In mode 1 the view goes down target - 1 lines. Otherwise a target already on the
// screen does nothing, one below it is brought in, -1 goes up one line and a lower value goes up
// -target - 1 lines.
int Viewer::ScrollLines(int target, int screenLines, int mode) {
    if (screenLines == 0) screenLines = LinesInHeight(INT_MAX);
    const int oldObject = topObject, oldLine = topLine;
    const int n = ObjectCount();
    if (!n) return 0;
    if (mode == 1) {
        int remaining = target - 1;
        int i = topObject, line = topLine;
        for (;;) {
            const int available = LinesOf(i) - line;
            if (remaining < available || i >= n - 1) {
                topObject = i;
                ScreenObj* o = ObjectAt(i);
                topLine = o ? o->ClampLine(line + std::max(0, remaining)) : 0;
                break;
            }
            // A top line beyond the object's count gives a negative number, which must not add to
            // the lines still to go.
            remaining -= std::max(0, available);
            i++;
            line = 0;
        }
    } else if (target >= 0) {
        // Returns before any layout, with the top place untouched. The target is known to be
        // non-negative here.
        if (unsigned(target) < unsigned(screenLines)) return 0;
        // The first two lines below the screen move the view by a single line. MoveCaret and
        // ScheduleIdleDraw rely on this when they pass the screen's own line count to step down
        // once.
        if (target == screenLines || target == screenLines + 1) {
            ScreenObj* top = ObjectAt(topObject);
            const int lines = top ? top->LineCount() : 0;
            bool nextObject = lines == 0;
            if (!nextObject) {
                int next = topLine;
                top->LinesHeight(topLine, -1, topLine, &next, 1);
                // If clamping next gives the old top line again, or next is past the last line,
                // this object has no further line to put on top, and the top passes to a following
                // object.
                if (top->ClampLine(next) == topLine || next >= lines) nextObject = true;
                else topLine = next;
            }
            if (nextObject) {
                // Objects without lines are skipped only when the current top has none either;
                // after an object with lines the very next one is taken. With no object left, the
                // top stays and the distance comes out as 0.
                int j = topObject + 1;
                while (j < n && lines == 0 && LinesOf(j) == 0) j++;
                if (j < n) {
                    topObject = j;
                    topLine = 0;
                }
            }
        } else {
            // Put the target line at the bottom of the screen.
            int remaining = target + 1, height = 0;
            // Sums the heights from the top line through the target line, which is target + 1
            // lines. What exceeds the window height is turned back into lines and passed to mode
            // 1. That mode subtracts one, so adding 2 moves one line more than was counted: 6
            // excess lines become a target of 8 and a move of 7.
            for (int i = topObject, line = topLine; i < n && remaining > 0; i++, line = 0) {
                ScreenObj* o = ObjectAt(i);
                if (!o) continue;
                const int available = o->LineCount() - line;
                if (remaining <= available) {
                    height += o->LinesHeight(line, -1, line + remaining - 1, nullptr, 1);
                    break;
                }
                height += o->LinesHeight(line, -1, -1, nullptr, 1);
                remaining -= std::max(0, available);
            }
            // A target already on the screen (the caller counted fewer
            // screen lines) moves one line, never by the lines above the top.
            return ScrollLines(LinesInHeight(std::max(0, height - clientHeight)) + 2, 0, 1);
        }
    } else if (target == -1) {
        // Crossing into an earlier object lands on its last line, passing over objects that have
        // no lines. On the document's first line nothing changes.
        if (topLine > 0) {
            topLine--;
        } else {
            int j = topObject - 1;
            while (j >= 0 && LinesOf(j) == 0) j--;
            if (j >= 0) {
                topObject = j;
                topLine = LinesOf(j) - 1;
            }
        }
    } else {
        int i = topObject, line = topLine;
        bool moved = true;
        if (line == 0) {
            int j = i - 1;
            while (j >= 0 && LinesOf(j) == 0) j--;
            if (j < 0) moved = false;
            else i = j, line = LinesOf(j);
        }
        if (moved) {
            int remaining = -target - 1;
            while (remaining > 0) {
                if (line >= remaining) {
                    line -= remaining;
                    break;
                }
                remaining -= line;
                int j = i - 1;
                while (j >= 0 && LinesOf(j) == 0) j--;
                // The document has fewer lines above than were asked for, so the top stops at the
                // first line of the earliest object that has lines.
                if (j < 0) {
                    line = 0;
                    break;
                }
                i = j;
                line = LinesOf(j);
            }
            topObject = i;
            topLine = line;
        }
    }
    // The distance is taken after layout, from the place saved on entry to whatever top place
    // LayoutVisible leaves.
    LayoutVisible();
    return ScrollDistance(oldObject, oldLine);
}

// Adds up the heights of the lines between the old and the new top place. The sign suits
// ScrollWindow: negative when the view went down and the picture moves up. For a long move the
// result is a capped value and not the true distance, so don't use it to work out exact positions.
int Viewer::ScrollDistance(int oldObject, int oldLine) {
    if (oldObject == topObject && oldLine == topLine) return 0;
    const bool down = ComparePlaces(topObject, uint32_t(topLine), oldObject, uint32_t(oldLine)) > 0;
    int upperObject = down ? oldObject : topObject, upperLine = down ? oldLine : topLine;
    const int lowerObject = down ? topObject : oldObject, lowerLine = down ? topLine : oldLine;
    const int limit = std::max(1, clientHeight);
    int sum = 0;
    if (upperObject == lowerObject) {
        ScreenObj* o = ObjectAt(upperObject);
        if (!o) return 0;
        // Within one object, a move of more than two window heights is answered from the line
        // positions alone, without adding up the lines.
        if (o->YOfLine(lowerLine) - o->YOfLine(upperLine) > 2 * limit) return down ? -limit : limit;
        sum = o->LinesHeight(upperLine, 2 * limit, lowerLine - 1, nullptr, 1);
    } else {
        // The first object counts from its upper line to its end, those between count whole, and
        // the last counts only the lines above lowerLine. The loop ends once a window height is
        // reached, since more would not change the capped result.
        for (int i = upperObject, line = upperLine; i <= lowerObject && sum < limit; i++, line = 0) {
            ScreenObj* o = ObjectAt(i);
            if (!o) continue;
            if (i == lowerObject) {
                if (lowerLine > 0) sum += o->LinesHeight(0, -1, lowerLine - 1, nullptr, 1);
            } else {
                sum += o->LinesHeight(line, -1, -1, nullptr, 1);
            }
        }
        sum = std::min(sum, limit);
    }
    // The places differ, so a zero would mislead ScrollWindowBy, which returns at once for it and
    // would leave the old picture standing.
    if (sum == 0) {
        // One line down that no longer fits: its own height.
        if (ScreenObj* o = ObjectAt(upperObject)) sum = o->LinesHeight(upperLine, -1, upperLine, nullptr, 1);
    }
    return down ? -sum : sum;
}

// Brings the scroll bar and the window in line with a top place that has already changed. The
// scroll bar is updated even without a window handle; a distance of 0 skips everything.
void Viewer::ScrollWindowBy(int distance) {
    if (!distance) return;
    UpdateScrollBar();
    if (!handle) return;
    // Only a shift smaller than the window leaves pixels worth moving. From a full window height
    // on, everything is redrawn, which is why a capped distance is good enough here.
    if (-clientHeight < distance && distance < clientHeight) {
        ScrollWindow(handle, 0, distance, nullptr, nullptr);
        UpdateWindow(handle);
    } else {
        Invalidate(nullptr, 0);
    }
    // The content has moved under a mouse that may be standing still, so the window is asked to
    // choose its cursor again as if the mouse had moved.
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(handle, &p);
    if (p.x >= 0 && p.y >= 0 && p.x < clientWidth && p.y < clientHeight)
        SendMessageA(handle, WM_SETCURSOR, WPARAM(handle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// Computes the scroll extent, which is the number of lines that can lie above the top line, and
// the page size in thousandths. Short documents are counted exactly; longer ones are estimated
// from the text length, which avoids asking each object for its lines.
void Viewer::UpdateScrollPage() {
    scrollDirty = 0;
    const int n = ObjectCount();
    if (n <= kLineCountLimit) {
        int total = 0;
        for (int i = 0; i < n; i++) total += LinesOf(i);
        if (!total) total = 1;
        const int last = LastTopObject();
        int extent = 0;
        for (int i = 0; i < last; i++) extent += LinesOf(i);
        extent += LastTopLine();
        scrollExtent = extent;
        SetVertPage(extent == 0 ? 1000 : int(1000LL * (total - extent) / total));
        return;
    }
    const int cpl = CharsPerLine();
    if (!cpl) return;
    scrollExtent = int(field ? field->TextLength() / uint32_t(cpl) : 0);
    SetVertPage(scrollExtent ? 10 : 1000);
}

void Viewer::UpdateScrollBar() {
    if (scrollDirty) UpdateScrollPage();
    const int n = ObjectCount();
    int position = 0;
    if (n <= kLineCountLimit) {
        for (int i = 0; i < topObject && i < n; i++) position += LinesOf(i);
        position += topLine;
    } else {
        position = EstimateLinePosition(topObject, topLine);
    }
    // An estimated or outdated extent can be smaller than the position. Raising it keeps the
    // result at 1000 or below, and the minimum of 1 prevents a division by zero.
    if (position > scrollExtent) scrollExtent = position;
    if (scrollExtent == 0) scrollExtent = 1;
    SetVertPos(int(1000LL * position / scrollExtent));
}

int Viewer::EstimateLinePosition(int object, int line) {
    const int n = ObjectCount();
    DocObject* found = nullptr;
    for (int i = object; i < n && !found; i++)
        if (DocObject* d = field->ObjectAt(uint32_t(i)); d && d->GetText(0)) found = d;
    for (int i = object - 1; i >= 0 && !found; i--)
        if (DocObject* d = field->ObjectAt(uint32_t(i)); d && d->GetText(0)) found = d;
    if (!found) return int(field ? field->TextLength() : 0);
    const int cpl = CharsPerLine();
    if (!cpl) return 0;
    const int64_t start = found->GetText(0)->Start(), length = found->TextLength();
    return int(std::min<int64_t>(start / cpl + line, (start + length) / cpl));
}

// ---- Horizontal ----

// The widest line of the objects laid out: all of them in a short
// document, the visible ones in a long one (whose range grows as the user
// reaches wider parts).
int Viewer::ContentWidth() {
    const int n = ObjectCount();
    const bool all = n <= kLineCountLimit;
    const int first = all ? 0 : std::clamp(topObject, 0, n - 1);
    // The upper bound is held at first or above, so that at least the top object is measured even
    // when lastVisible lies before it.
    const int last = all ? n - 1 : std::clamp(lastVisible, first, n - 1);
    int widest = 0;
    // An error ends the walk, and the widest object found before it still counts.
    try {
        for (int i = first; i <= last; i++) {
            ScreenObj* o = ObjectAt(i);
            if (!o) continue;
            auto* text = dynamic_cast<ScreenText*>(o);
            widest = std::max(widest, text ? text->LaidOutWidth() : o->Width());
        }
    } catch (const Error&) {
        // An object that cannot be measured leaves the width as it is.
    }
    return widest;
}

// Sets the limits between which the origin may move, from -rightLimit to -leftLimit. Call it when
// the content width or the layout width may have changed.
void Viewer::UpdateHorzRange() {
    leftLimit = -kLeftMargin;
    // The view reaches the widest line's end; a document that fits does not
    // scroll sideways.
    const int widest = ContentWidth();
    // With a layout width of 600 and a widest line of 900 the right limit is 310, ten pixels past
    // the line's end. For content that fits, both limits are equal and the origin has only one
    // possible value.
    rightLimit = widest > layoutWidth ? widest - layoutWidth + 10 : -kLeftMargin;
    SetHorzPage(MulDiv(1000, layoutWidth, std::max(1, layoutWidth + rightLimit + kLeftMargin)));
    // Setting the origin to its own value clamps it to the new limits and scrolls if it fell
    // outside them. The thumb is updated separately because SetHorzOrigin returns early when the
    // origin doesn't change, although the limits may have.
    SetHorzOrigin(horzOrigin);
    UpdateHorzThumb();
}

void Viewer::UpdateHorzThumb() {
    // The thumb is at 0 when the origin equals -leftLimit and at 1000 when it equals -rightLimit.
    // Equal limits would divide by zero, so they take the other branch.
    if (rightLimit > leftLimit) SetHorzPos(MulDiv(-leftLimit - horzOrigin, 1000, rightLimit - leftLimit));
    else SetHorzPos(0);
}

// The new origin is stored before the window is scrolled and repainted, so painting finds the
// value that matches the shifted pixels.
void Viewer::SetHorzOrigin(int x) {
    x = std::clamp(x, -rightLimit, -leftLimit);
    if (x == horzOrigin) return;
    const int old = horzOrigin;
    horzOrigin = x;
    if (handle) ScrollWindow(handle, x - old, 0, nullptr, nullptr);
    UpdateHorzThumb();
    if (handle) UpdateWindow(handle);
}

void Viewer::ShowHorzRange(int left, int right, int keepRange) {
    const int o = horzOrigin, w = layoutWidth;
    // The right edge is brought in first and the left edge second, so the left one wins when the
    // range is wider than the view. With a width of 600 and an origin of 0, the range 700 to 750
    // gives -150, while 100 to 900 first gives -300 and then -100.
    int origin = right + o > w ? w - right : o;
    if (left + origin < 0) origin = -left;
    if (origin != o) SetHorzOrigin(origin);
    if (!keepRange) UpdateHorzRange();
}

// ---- Showing places ----

void Viewer::ScrollCurrentIntoView() {
    ScreenObj* o = ObjectAt(current);
    if (!o) return;
    const int oldObject = topObject, oldLine = topLine;
    int y = 0, bottom = 0, end = 0;
    int link = -1;
    o->LinkExtent(0, &y, &bottom, &link, &end);
    // Using bottom - 1 keeps the last line from being the one that begins just below the extent,
    // and the maximum covers an extent without height.
    const int first = o->LineAtY(y), last = o->LineAtY(std::max(y, bottom - 1));
    // An object off the screen is shown from its first line. If it is already the top object, the
    // line at the extent's start becomes the top line.
    if (current < topObject || current > lastVisible) {
        topObject = current;
        topLine = 0;
    } else if (current == topObject) {
        topLine = first;
    } else if (current == lastVisible) {
        // For the last visible object the extent's last line is first made the top line, and then
        // the view goes back up by about a window, which leaves that line near the bottom. The
        // layout in between is needed because ScrollLines starts from the current top place.
        topObject = current;
        topLine = last;
        SetTop(topObject, topLine);
        LayoutVisible();
        ScrollLines(-LinesInHeight(-clientHeight), 0, 0);
    }
    SetTop(topObject, topLine);
    LayoutVisible();
    // The window is shifted once, from the place saved on entry to the final one, however many
    // steps led there.
    ScrollWindowBy(ScrollDistance(oldObject, oldLine));
}

// Brings the current range into view, first vertically and then horizontally. The current object
// is given up at the start, even when the range then turns out to be missing or open.
void Viewer::ScrollToRange(ViewerSelection& range) {
    SetCurrent(-1);
    SelectionEl* e = range.Current();
    if (!e || IsOpen(*e)) return;
    const int oldObject = topObject, oldLine = topLine;
    ScreenObj* start = ObjectAt(e->startObject);
    ScreenObj* end = ObjectAt(e->endObject);
    if (!start) return;
    // The range lies wholly outside the visible objects, so its first line becomes the top line.
    if (e->endObject < topObject || e->startObject > lastVisible) {
        topObject = e->startObject;
        topLine = start->LineOfPosition(int(e->startOffset), 0);
        SetTop(topObject, topLine);
        LayoutVisible();
        if (handle) Invalidate(nullptr, 0);
        if (topObject == oldObject) UpdateScrollBar();
    } else if (e->endObject == topObject && e->startObject == topObject) {
        // A range inside the top object can only pull the view up; if it begins at or below the
        // top line, the top line stays.
        topLine = std::min(topLine, start->LineOfPosition(int(e->startOffset), 0));
    } else if (e->startObject == lastVisible && end) {
        // A range that begins in the last visible object has its end line put on top, and then the
        // view goes back by about a window, so that the end comes to lie near the bottom.
        topObject = e->endObject;
        topLine = end->LineOfPosition(int(e->endOffset), 1);
        SetTop(topObject, topLine);
        LayoutVisible();
        ScrollLines(-LinesInHeight(-clientHeight), 0, 0);
    }
    SetTop(topObject, topLine);
    LayoutVisible();
    ScrollWindowBy(ScrollDistance(oldObject, oldLine));
    int left = 0, right = 0;
    start->HorizontalExtent(int(e->startOffset), int(e->endOffset), &left, &right);
    ShowHorzRange(left, right, 0);
}

// Finds where a visible object starts in the window and which of its lines is the first shown;
// only the top object can have a first line other than 0. For an object that is not visible it
// returns 0 and leaves the outputs alone, so callers must test the result or set the outputs
// beforehand.
int Viewer::VisiblePart(int index, int* y, int* firstLine) {
    if (index < 0 || index >= ObjectCount()) return 0;
    ScreenObj* top = ObjectAt(topObject);
    if (!top) return 0;
    top->RestoreTopPosition();
    if (index == topObject) {
        *y = 0;
        *firstLine = topLine;
        return 1;
    }
    if (index < topObject || index > lastVisible) return 0;
    int sum = top->LinesHeight(topLine, -1, -1, nullptr, 1);
    // Adding stops once the sum is past the window's height, so a y beyond that only means "below
    // the window" and is not an exact position.
    for (int i = topObject + 1; i < index && sum <= clientHeight; i++) sum += HeightFrom(i, 0);
    *y = sum;
    *firstLine = 0;
    return 1;
}

int Viewer::ObjectTop(ScreenObj* object, int limit) {
    const int index = IndexOf(object);
    if (index < 0) return 0;
    int y = 0, first = 0;
    if (VisiblePart(index, &y, &first)) return y - (first > 0 ? object->LinesHeight(0, -1, first - 1, nullptr, 1) : 0);
    const int far = 5 * std::max(1, clientHeight);
    if (index > lastVisible) {
        int sum = 0;
        VisiblePart(lastVisible, &sum, &first);
        sum -= first > 0 ? ObjectAt(lastVisible)->LinesHeight(0, -1, first - 1, nullptr, 1) : 0;
        for (int i = lastVisible; i < index; i++) {
            sum += HeightFrom(i, 0);
            if (limit && sum > far) ThrowError(kErrInternal, index);
        }
        return sum;
    }
    ScreenObj* top = ObjectAt(topObject);
    int sum = top && topLine > 0 ? -top->LinesHeight(0, -1, topLine - 1, nullptr, 1) : 0;
    for (int i = topObject - 1; i >= index; i--) {
        sum -= HeightFrom(i, 0);
        if (limit && sum < -far) ThrowError(kErrInternal, index);
    }
    return sum;
}

void Viewer::ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) {
    // The object may sit inside a text or a table: its innermost owner
    // places it.
    ScrObjOwner* inner = object && object->owner ? object->owner : this;
    int d = 0;
    try {
        // From here on d is the window y of the place wanted. The limit makes a distant object
        // throw instead of being measured step by step.
        d = y + inner->ObjectTop(object, 1);
    } catch (const Error&) {
        // For a distant object, the outermost object that contains it is put on top without any
        // scrolling, and the place is then measured again without a limit.
        ObjectPath path;
        DocObject* doc = object ? object->AsDocObject() : nullptr;
        if (field && doc && field->PathTo(doc, path) && path.Depth()) topObject = path.At(0);
        topLine = 0;
        LayoutVisible();
        if (handle) Invalidate(nullptr, 0);
        d = y + inner->ObjectTop(object, 0);
    }
    const int originBefore = horzOrigin;
    if (scroll) {
        const int oldObject = topObject, oldLine = topLine;
        // Converts a pixel distance to a line target and lets ScrollLines decide; a place already
        // on the screen gives 0.
        auto towards = [&](int to) {
            const int lines = LinesInHeight(to);
            return ScrollLines(to < 0 ? -lines : lines, LinesInHeight(INT_MAX), 0);
        };
        int sum = 0;
        int moved = towards(d);
        if (moved) EditUndo::RecordScrollPosition(this);
        // A move of a window or more may have been capped by ScrollDistance, so it can't simply be
        // added to d. The place is measured afresh, and the second move aims at its lower edge.
        if (moved <= -clientHeight || moved >= clientHeight) {
            if (handle) Invalidate(nullptr, 0);
            d = y + inner->ObjectTop(object, 0);
            moved = towards(d + height);
        }
        d += moved;
        sum += moved;
        moved = towards(d);
        d += moved;
        sum += moved;
        // The moves so far rest on line counts, so single lines make up the difference. The loop
        // ends when a step no longer moves, at the start of the document for instance, or after
        // 1000 steps.
        for (int guard = 0; d < 0 && guard < 1000; guard++) {
            const int step = ScrollLines(-1, 0, 0);
            if (!step) break;
            d += step;
            sum += step;
        }
        // Runs second, so for a place taller than the window the lower edge wins and d may end up
        // negative; the caret is then held at 0.
        for (int guard = 0; d + height > clientHeight && guard < 1000; guard++) {
            const int step = ScrollLines(LinesInHeight(INT_MAX), 0, 0);
            if (!step) break;
            d += step;
            sum += step;
        }
        // The steps above changed only the top place. The window is shifted once by their sum, or
        // by the distance from the saved place if they cancel out.
        ScrollWindowBy(sum ? sum : ScrollDistance(oldObject, oldLine));
        // x is a window coordinate under the present origin; subtracting the origin gives the
        // content coordinate ShowHorzRange expects.
        ShowHorzRange(x - horzOrigin, x - horzOrigin, 0);
        if (placeCaret) {
            // The caret follows the sideways scroll: with x at 700 and the origin going from 0 to
            // -150, it lands at 550.
            caretX = x + (horzOrigin - originBefore);
            caretY = std::max(d, 0);
            // One task is enough, because it reads the coordinates when it runs; a second request
            // only replaces them.
            if (!caretTask) caretTask = new ViewerIdle(this);
        }
        return;
    }
    if (placeCaret) {
        caretX = x;
        caretY = d;
        if (!caretTask) caretTask = new ViewerIdle(this);
    }
}

// Positive lines go down. ScrollLines moves one line less than the target says, so the target is
// one further out: 3 becomes 4 in mode 1, and -3 becomes -4, each moving 3 lines. The result is 1
// even at the document's end, where nothing moves.
int Viewer::OnWheel(int lines) {
    if (!lines) return 0;
    // Each notch moves its lines whichever way it turns.
    const int distance = lines > 0 ? ScrollLines(lines + 1, 1, 1) : ScrollLines(lines - 1, 1, 0);
    CheckCurrent();
    if (distance) {
        ScrollWindowBy(distance);
        RefreshStatus();
    }
    return 1;
}

// ---- The scroll bar's motions ----

int Viewer::MoveCaret(int code) {
    EndTypeAhead();
    // The cases below ignore what ScrollLines returns; the distance is measured once at the end
    // from this saved place.
    const int oldObject = topObject, oldLine = topLine;
    switch (code) {
    case kMoveLineDown: ScrollLines(LinesInHeight(INT_MAX), 0, 0); break;
    case kMoveLineUp: ScrollLines(-1, 0, 0); break;
    // Mode 1 moves k - 1 lines, so 20 lines on the screen move by 19 and one stays in view. With a
    // single line that would be no move at all, so mode 0 steps down one line instead.
    case kMovePageDown: {
        const int k = LinesInHeight(INT_MAX);
        if (k <= 1) ScrollLines(k, k, 0);
        else ScrollLines(k, k, 1);
        break;
    }
    // A target of -2 moves one line, so the minimum keeps page up moving even in a very low
    // window.
    case kMovePageUp: ScrollLines(-std::max(2, LinesInHeight(-clientHeight)), 0, 0); break;
    case kMoveTop:
        topObject = topLine = 0;
        LayoutVisible();
        break;
    case kMoveBottom:
        SetTop(LastTopObject(), LastTopLine());
        LayoutVisible();
        break;
    case kMoveThumbEnd: {
        ScreenObj* old = ObjectAt(topObject);
        if (old && old->IsPending() && !PendingBusyCursor())
            PendingBusyCursor() = std::make_unique<BusyCursor>(BusyCursor::kWait);
        ScrollToThumb(1);
        CheckCurrent();
        break;
    }
    // While the thumb is dragged only the top place is set, without layout. If the top object is
    // still pending, the motion is dropped and counts as handled.
    case kMoveThumbTrack: {
        ScreenObj* old = ObjectAt(topObject);
        if (old && old->IsPending()) return 1;
        ScrollToThumb(0);
        break;
    }
    default: return MoveByLinks(code);
    }
    ScrollWindowBy(ScrollDistance(oldObject, oldLine));
    return 1;
}

// Turns the thumb's value into a top place, the reverse of UpdateScrollBar. The window itself is
// not scrolled here; that is left to the caller.
void Viewer::ScrollToThumb(int layOut) {
    const int n = ObjectCount();
    if (!n) return;
    const int t = ThumbValue();
    // The thumb can only travel to 1000 less the page. With a page of 250, an extent of 150 and
    // the thumb at 375, the line is 150 * 375 / 750 = 75. A page of 1000 would leave 0, hence the
    // minimum of 1.
    const int scale = std::max(1, 1000 - vertPage);
    int object = 0, remainder = 0;
    if (n <= kLineCountLimit) {
        if (scrollDirty) UpdateScrollPage();
        remainder = int(int64_t(scrollExtent) * t / scale);
        // Takes off whole objects until the rest is a line number inside one.
        while (object < n && remainder >= LinesOf(object)) {
            remainder -= LinesOf(object);
            object++;
        }
    } else {
        const int64_t length = field->TextLength();
        const int64_t target = std::min<int64_t>(length * t / scale, length);
        object = n;
        // Takes the first text object that ends beyond the target offset. A target that falls
        // before its start gives a remainder of 0, its first line.
        for (int i = 0; i < n; i++) {
            DocObject* d = field->ObjectAt(uint32_t(i));
            if (!dynamic_cast<ScrObjText*>(ObjectAt(i)) || !d->GetText(0)) continue;
            const int64_t start = d->GetText(0)->Start();
            if (start + d->TextLength() > target) {
                object = i;
                remainder = int(std::max<int64_t>(0, target - start));
                break;
            }
        }
        // A text offset becomes a line through the text's characters per line.
        if (object < n) {
            ScreenObj* o = ObjectAt(object);
            const int cpl = CharsPerLine();
            remainder = cpl ? remainder / cpl : 0;
            if (o) remainder = std::min(remainder, std::max(0, o->LineCount() - 1));
        }
    }
    // The view may not go further than the last top place, and a search that found no object ends
    // there as well.
    if (object > LastTopObject() || object >= n) {
        object = LastTopObject();
        remainder = LastTopLine();
    }
    ScreenObj* o = ObjectAt(object);
    SetTop(object, o ? o->ClampLine(remainder) : 0);
    if (layOut) LayoutVisible();
}
