// The embedded list on screen: heights, painting, the current line, the
// status line, keys, mouse and the opening of a line's document.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/ShellServices.h"
#include "search/ContextCondition.h"
#include "search/FindByPrefix.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/bitmaps.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/input.h"
#include "platform/sysmetrics.h"
#include "viewer/EditUndo.h"
#include "viewer/ContextHits.h"
#include "viewer/LinkTarget.h"
#include "database/documents/Doc.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerFontMetrics.h"
#include "viewer/Viewer.h"
#include "gui/CommandIds.h"

namespace {

// Bytes 10, 13 and 14 each end a screen row within one list line. Measuring, hit testing and
// painting split text through this test; WriteTextLine tells the three apart.
bool EndsScreenLine(char c) { return c == 10 || c == 13 || c == 14; }

// Counts rows as breaks plus one: an empty text is one row, "a\nb" is two, and a text that ends in
// a break has a last empty row.
int Segments(const std::string& text) {
    int n = 1;
    for (char c : text)
        if (EndsScreenLine(c)) n++;
    return n;
}

}  // namespace

// Kept at 1 or more, so callers can divide by it and a line has some height even when the metrics
// give 0.
int ScrObjList::LineHeight() { return std::max(1, FontMetrics().listLineHeight); }

// Gives the number of screen rows a line takes, from the line's entry when it is known there,
// otherwise by splitting the text and storing the result. A line out of range, or an owner without
// width, gives 0, and that 0 is not stored, so the line is counted properly later.
int ScrObjList::ScreenLines(int line) {
    if (line < 0 || line >= Lines()) return 0;
    if (owner && owner->AvailableWidth(this) < 1) return 0;
    auto* e = static_cast<uint8_t*>(Entry(line));
    uint32_t flags = 0, count = 0;
    memcpy(&flags, e + 4, 4);
    // The word at byte 4 holds flags above a 16-bit low part, and the count stands at byte 8; the
    // count means something only while kCountKnown is set.
    if (flags & kCountKnown) {
        memcpy(&count, e + 8, 4);
        return int(count);
    }
    const std::string text = GetLineText(line);
    // With weights shown a line takes one row more than its text: "a\nb" gives 2 + 1 = 3.
    count = uint32_t(Segments(text) + (ShowsWeights() ? 1 : 0));
    // widest grows here as lines are counted. MeasureWidth's -1 for a missing device context
    // leaves it as it was.
    widest = std::max(widest, MeasureWidth(text));
    // The entry and its flags are read again because GetLineText ran in between; writing the
    // earlier word back would undo a change made to it meanwhile. If the text could not be read,
    // the exception has left the entry unmarked.
    e = static_cast<uint8_t*>(Entry(line));
    memcpy(&flags, e + 4, 4);
    flags |= kCountKnown;
    memcpy(e + 4, &flags, 4);
    memcpy(e + 8, &count, 4);
    return int(count);
}

// Gives the pixel width of the widest row in the text, or -1 when there is no window or device
// context to measure with. Rows after the first include the indent of three average characters
// that Paint gives them.
int ScrObjList::MeasureWidth(const std::string& text) {
    HWND window = owner ? owner->WindowHandle() : nullptr;
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc) return -1;
    SysFont* normal = DisplayStyles().Style(kStyleLine);
    HGDIOBJ kept = normal && normal->handle ? SelectObject(dc, normal->handle) : nullptr;
    const int w = std::max(1, FontMetrics().averageCharWidth);
    int width = 0, row = 0;
    for (size_t start = 0;; row++) {
        size_t end = start;
        while (end < text.size() && !EndsScreenLine(text[end])) end++;
        // Tabs expand as they are drawn.
        const DWORD extent = end > start ? GetTabbedTextExtentA(dc, text.data() + start, int(end - start), 0, nullptr) : 0;
        // With w = 8, rows of 50 and 40 pixels give max(50, 24 + 40) = 64: an indented row can be
        // the widest though its text is shorter. The low word of the extent is its width.
        width = std::max(width, (row ? 3 * w : 0) + int(LOWORD(extent)));
        if (end >= text.size()) break;
        start = end + 1;
    }
    // The font selected on entry goes back before the device context is released.
    if (kept) SelectObject(dc, kept);
    ReleaseDC(window, dc);
    return width;
}

// Measures again only while widest is negative, as Invalidate leaves it, and only with a usable
// width, since ScreenLines would otherwise return before measuring. The base class then works out
// the result.
int ScrObjList::Width() {
    if (widest < 0 && owner && owner->AvailableWidth(this) >= 1) {
        const int n = Lines();
        const int first = std::clamp(positionsStore.firstVisible, 0, std::max(0, n - 1));
        const int windowEnd = std::min(n, first + SortWindowSize());
        // The formatted lines and the sort window's: a long list is not
        // walked line by line.
        std::vector<int> cached;
        // Takes lines outside the sort window whose entry has a non-zero low word. Lines inside
        // the window are left to the next loop, so no line is collected twice.
        ForAllocatedEntries([&](uint32_t i, uint8_t* e) {
            uint32_t word = 0;
            memcpy(&word, e + 4, 4);
            if ((word & 0xFFFF) && (int(i) < first || int(i) >= windowEnd)) cached.push_back(int(i));
        });
        for (int i = first; i < windowEnd; i++) {
            auto* e = static_cast<uint8_t*>(Entry(i));
            uint32_t word = 0;
            memcpy(&word, e + 4, 4);
            // Inside the window a line also counts when it is at hand, even if its entry has
            // nothing in the low word yet.
            if ((word & 0xFFFF) || LineAtHand(i)) cached.push_back(i);
        }
        // Ascending order lets the next loop stop at the first index past the end. Lines() is
        // asked again on each pass, so a list that shrinks during the walk is not read beyond its
        // end.
        std::sort(cached.begin(), cached.end());
        for (const int i : cached) {
            if (i >= Lines()) break;
            auto* e = static_cast<uint8_t*>(Entry(i));
            uint32_t word = 0;
            memcpy(&word, e + 4, 4);
            // Without clearing the flag ScreenLines would answer from the stored count and never
            // reach the measuring that raises widest.
            word &= ~kCountKnown;
            memcpy(e + 4, &word, 4);
            try {
                ScreenLines(i);
            } catch (const Error&) {
                // That line is measured when it is next drawn.
            }
        }
    }
    return ScreenObj::Width();
}

// Gives the zero-based line at a point, or -1. Without onText any x on the line's height will do;
// with it the point must lie on the drawn text of the row under y.
int ScrObjList::LineUnder(int x, int y, bool onText) {
    if (!owner || !owner->IsVisible(this) || y < 0) return -1;
    const int n = Lines();
    const int line = LineAtY(y);
    // LineAtY answers the line count for a point below the list, so the upper bound must be tested
    // too.
    if (line < 0 || line >= n) return -1;
    if (!onText) return line;
    // The screen line of that line under y, and its text's extent.
    const int h = LineHeight();
    // With a line top of 100, a row height of 16 and y = 135, this is 35 / 16 = 2, the third row.
    const int row = (y - YOfLine(line)) / std::max(1, h);
    const std::string text = GetLineText(line);
    size_t start = 0;
    for (int r = 0; r < row; r++) {
        while (start < text.size() && !EndsScreenLine(text[start])) start++;
        // The row lies past the last piece of text, in the gap under the line or in a row counted
        // for weights, so there is no text to hit.
        if (start >= text.size()) return -1;
        start++;
    }
    size_t end = start;
    while (end < text.size() && !EndsScreenLine(text[end])) end++;
    const int w = std::max(1, FontMetrics().averageCharWidth);
    // The left edge must match the x Paint passes for the same row, indent included, or the hit
    // area would drift from the text.
    const int left = owner->LeftOf(this) + kMargin + (row ? 3 * w : 0);
    // The piece holds no break, so MeasureWidth adds no indent of its own; the indent is already
    // in left.
    const int width = MeasureWidth(text.substr(start, end - start));
    return x >= left && width > 0 && x < left + width ? line : -1;
}

// Answers with the style Paint would pick for the line under the point, or 0 when there is no line
// or it cannot be read. A document number of 0 counts as not visited.
int ScrObjList::AreaKindAt(int x, int y) {
    try {
        const int line = LineUnder(x, y, false);
        if (line < 0) return 0;
        const uint32_t document = DocumentAt(line);
        return document && IsVisited(document) ? kStyleVisited : kStyleLine;
    } catch (const Error&) {
        return 0;
    }
}

// Gives a cursor only over a line's text. A null result, also given when the line cannot be read,
// means the list has no cursor of its own for that point.
HCURSOR ScrObjList::CursorAt(int x, int y) {
    static ResourceCell cell{nullptr, 11};
    try {
        if (LineUnder(x, y, true) < 0) return nullptr;
    } catch (const Error&) {
        return nullptr;
    }
    HCURSOR cursor = LoadCursorCached(cell);
    return cursor ? cursor : LoadCursorA(nullptr, IDC_UPARROW);
}

// Height of a line in pixels: its rows plus a gap of a quarter row. With a row height of 16, two
// rows give 2 * 16 + 4 = 36.
int ScrObjList::OneLineHeight(int line) {
    const int h = LineHeight();
    // One row is what remains if ScreenLines throws, and the max below gives the same when it
    // answers 0 for want of width.
    int n = 1;
    try {
        // Measuring does not move the sort window: a line outside it that
        // was never formatted counts as the estimate. While the estimate is
        // being taken it stands at 1 (a guard, not a height): such a line
        // then counts as one screen line, else a list shown before its
        // window is sorted would be estimated at a pixel a line.
        if (line >= 0 && line < Lines() && !LineAtHand(line)) {
            const auto* e = static_cast<const uint8_t*>(Entry(line));
            uint32_t word = 0;
            memcpy(&word, e + 4, 4);
            if (!(word & (kCountKnown | 0xFFFF))) return estimate > 1 ? estimate : h + h / 4;
        }
        n = std::max(1, ScreenLines(line));
    } catch (const Error&) {
        // A line count that cannot be read keeps the estimate.
    }
    return n * h + h / 4;
}

// An empty editable list reports one line, for the placeholder row Paint draws. Otherwise Estimate
// is called for its effect, so that the average height is settled before positions are asked for.
int ScrObjList::LineCount() {
    const int n = Lines();
    if (n == 0) return IsEditable() ? 1 : 0;
    Estimate();
    return n;
}

// Gives the average line height used to place far lines. It tries the current value, then the
// saved one, and only then measures a few lines. The result is above 0, so LineAtY can divide by
// it.
int ScrObjList::Estimate() {
    if (estimate > 0) return estimate;
    if (savedEstimate > 0) return estimate = savedEstimate;
    const int fallback = LineHeight() + LineHeight() / 4;
    const int n = Lines();
    if (n == 0) return fallback;
    try {
        estimate = 1;
        int sum = 0, measured = 0;
        if (anchor.fromEnd) {
            // The window grows upwards: the lines at the end are at hand.
            const int low = std::max(0, n - positionsStore.lastVisible - 5);
            for (int i = n - 1; i >= low; i--, measured++) sum += OneLineHeight(i);
        } else {
            const int first = std::clamp(positionsStore.firstVisible, 0, n - 1);
            const int last = std::min(n - 1, first + 5);
            for (int i = first; i <= last; i++, measured++) sum += OneLineHeight(i);
        }
        // Heights of 20, 20, 36, 20, 20 and 20 add up to 136 and give 136 / 6 = 22. The average is
        // also kept in savedEstimate, which outlives a reset of estimate to 0.
        estimate = savedEstimate = std::max(1, sum / std::max(1, measured));
        // The window size is asked for again with windowFixed cleared, now that an average height
        // exists; the returned size is not needed here.
        windowFixed = 0;
        SortWindowSize();
    } catch (const Error&) {
        // Takes back the guard value 1, which would otherwise stand as a real height. The fallback
        // is returned but not stored, so the next call tries to measure again.
        estimate = 0;
        return fallback;
    }
    return estimate;
}

// Adds up whole lines from first, downwards when direction is 1 and upwards otherwise. A negative
// maxHeight sets no limit, and a negative last runs to the end of the list in that direction.
// *next receives the first line not counted, which may be -1 or the line count.
int ScrObjList::LinesHeight(int first, int maxHeight, int last, int* next, int direction) {
    const int n = Lines();
    if (n == 0) {
        // An empty editable list is as high as its single placeholder row, and next is set as if
        // one line had been walked.
        const int h = IsEditable() ? LineHeight() + LineHeight() / 4 : 0;
        if (next) *next = direction == 1 ? (h ? 1 : 0) : -1;
        return h;
    }
    int total = 0;
    int i = direction == 1 ? std::max(0, first) : std::min(first < 0 ? n - 1 : first, n - 1);
    const int end = last < 0 ? (direction == 1 ? n - 1 : 0) : std::min(last, n - 1);
    while (i >= 0 && i < n && (direction == 1 ? i <= end : i >= end)) {
        const int h = OneLineHeight(i);
        if (maxHeight >= 0 && total + h > maxHeight) break;
        total += h;
        i += direction == 1 ? 1 : -1;
    }
    if (next) *next = i;
    return total;
}

// Top of a line, counted from the top of the list. The line count itself is accepted and gives the
// bottom of the last line, which YOfPosition uses.
int ScrObjList::YOfLine(int line) {
    const int n = Lines();
    line = std::clamp(line, 0, std::max(0, n));
    // Line 0 is at 0: a last line of -1 would ask LinesHeight for the
    // whole list.
    if (line == 0) return 0;
    // Up to kExactLines the lines above are added up one by one; beyond that the average stands
    // in, so a far line costs no long walk.
    if (line <= kExactLines) return LinesHeight(0, -1, line - 1, nullptr, 1);
    return line * Estimate();
}

// The reverse of YOfLine. A point above or below the list gives the line count, which is not a
// line, so callers must test for it.
int ScrObjList::LineAtY(int y) {
    const int n = Lines();
    if (y < 0) return n;
    if (y == 0 || n == 0) return 0;
    // Here the length of the whole list decides between exact and estimated placing, while YOfLine
    // decides by the line asked for.
    if (n <= kExactLines) {
        int top = 0;
        for (int i = 0; i < n; i++) {
            top += OneLineHeight(i);
            if (y < top) return i;
        }
        return n;
    }
    return std::min(n, y / Estimate());
}

int ScrObjList::YOfPosition(int position, int bottom, int fromLine) {
    const int line = std::clamp(position / 100, 0, std::max(0, Lines() - 1));
    return YOfLine(line + (bottom ? 1 : 0)) - YOfLine(std::max(0, fromLine));
}

// Tells whether a zero-based line is drawn as selected. inRange is set only when a selection range
// covers it, so Paint can tell a range from the mere current line.
bool ScrObjList::LineSelected(int line, bool* inRange) {
    if (inRange) *inRange = false;
    if (!owner) return false;
    std::vector<SelectionEl> ranges;
    int mode = 0;
    const int index = owner->IndexOf(this);
    if (index >= 0 && owner->SelectionRanges(ranges, &mode, index) > 0) {
        for (const SelectionEl& r : ranges) {
            const int from = r.startOffset == 0 ? 1 : int(r.startOffset);
            const int to = r.endOffset >= uint32_t(kEndPosition) ? INT_MAX : int(r.endOffset);
            // A single range that starts and ends on one line selects nothing by itself unless
            // mode is 1; such a line can still count as the current line below.
            if (from == to && mode != 1 && ranges.size() < 2) continue;
            if (line + 1 >= from && line + 1 <= to) {
                if (inRange) *inRange = true;
                return true;
            }
        }
    }
    return line + 1 == currentLine && (active || mode == 2);
}

// Adds up the lines of the ranges, both ends included: 3 to 7 makes 5. A single collapsed range
// counts as 1 here, which is why StatusText shows the number only from 2 upwards.
int ScrObjList::SelectedLineCount() {
    if (!owner) return 0;
    std::vector<SelectionEl> ranges;
    int mode = 0;
    const int index = owner->IndexOf(this);
    if (index < 0 || owner->SelectionRanges(ranges, &mode, index) <= 0) return 0;
    const int n = Lines();
    int count = 0;
    for (const SelectionEl& r : ranges) {
        const int from = std::max(1, int(r.startOffset));
        const int to = r.endOffset >= uint32_t(kEndPosition) ? n : std::min(n, int(r.endOffset));
        if (to >= from) count += to - from + 1;
    }
    return count;
}

// Draws from firstLine, whose top is at y, down to the bottom of the update rectangle. Line
// heights come from OneLineHeight, so what is painted agrees with what LineAtY and YOfLine work
// out.
void ScrObjList::Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) {
    const int n = Lines();
    const bool editable = IsEditable();
    if (n == 0 && !editable) return;
    const int h = LineHeight();
    const int w = std::max(1, FontMetrics().averageCharWidth);
    const int left = (owner ? owner->LeftOf(this) : 0) + kMargin;
    SysFonts& styles = DisplayStyles();
    SysFont* normal = styles.Style(kStyleLine);
    SysFont* visited = styles.Style(kStyleVisited);
    HBRUSH selectBrush = GetSysColorBrush(COLOR_HIGHLIGHT);
    // Each screen line is drawn into a memory bitmap one screen line high
    // and copied out whole; without one it is drawn in place.
    const int width = std::max<int>(1, update.right);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, h) : nullptr;
    HGDIOBJ keptBitmap = bitmap ? SelectObject(memory, bitmap) : nullptr;
    HGDIOBJ keptMemoryFont = bitmap && normal && normal->handle ? SelectObject(memory, normal->handle) : nullptr;
    HGDIOBJ keptFont = normal && normal->handle ? SelectObject(dc, normal->handle) : nullptr;
    HPEN selectPen = nullptr;
    // Text from bytes [from, from + length) at x on the screen line at top.
    auto screenLine = [&](int top, const char* text, int length, int x, bool selected, bool inRange, SysFont* font) {
        HDC target = bitmap ? memory : dc;
        const int rowTop = bitmap ? 0 : top;
        const RECT row{update.left, rowTop, update.right, rowTop + h};
        // Outside the text only a line inside a range of the selection is
        // highlighted; the current line alone only under its text.
        FillRect(target, &row, inRange ? selectBrush : background);
        // Selected for each row because visited and ordinary lines may alternate; the fonts found
        // at the start are put back at the end.
        if (font && font->handle) SelectObject(target, font->handle);
        // Opaque text fills its own background with the highlight colour. That is how a current
        // line outside a range is highlighted under its text alone.
        SetBkMode(target, selected ? OPAQUE : TRANSPARENT);
        SetBkColor(target, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(target, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (font ? font->TextColour() : 0));
        if (length > 0) {
            // The last argument sets the tab origin at the start of the row, so tabs expand as
            // they do in MeasureWidth, wherever the row begins.
            TabbedTextOutA(target, x, rowTop, text, length, 0, nullptr, x);
            if (font && font->underlinePen && font->underlinePen->handle) {
                // Made when the first selected underlined row needs it, reused for later rows and
                // deleted at the end of Paint.
                if (selected && !selectPen) selectPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHTTEXT));
                const int extent = int(LOWORD(GetTabbedTextExtentA(target, text, length, 0, nullptr)));
                HGDIOBJ keptPen = SelectObject(target, selected && selectPen ? selectPen : font->underlinePen->handle);
                // The underline sits two pixels above the row's lower edge: with h = 16 it is on
                // pixel row 14.
                MoveToEx(target, x, rowTop + h - 2, nullptr);
                LineTo(target, x + extent, rowTop + h - 2);
                SelectObject(target, keptPen);
            }
        }
        if (bitmap) BitBlt(dc, update.left, top, update.right - update.left, h, memory, update.left, 0, SRCCOPY);
    };
    if (n == 0) {
        // Only an editable list gets here while empty. It shows a row of underscores and then
        // fills the gap below, and the line loop that follows has nothing to do.
        const std::string placeholder(kPlaceholder, '_');
        screenLine(y, placeholder.data(), kPlaceholder, left, false, false, normal);
        const RECT gap{update.left, y + h, update.right, y + h + h / 4};
        FillRect(dc, &gap, background);
    }
    for (int line = std::max(0, firstLine); line < n && y < update.bottom; line++) {
        const int height = OneLineHeight(line);
        // A line wholly above the update rectangle costs only its height; its text and document
        // are not fetched.
        if (y + height <= update.top) {
            y += height;
            continue;
        }
        std::string text;
        uint32_t document = 0;
        try {
            text = GetLineText(line);
            document = DocumentAt(line);
        } catch (const Error&) {
            // A line that cannot be read shows empty.
        }
        bool inRange = false;
        const bool selected = LineSelected(line, &inRange);
        SysFont* font = document && IsVisited(document) ? visited : normal;
        // Each screen line straight from the line's text, however long.
        size_t start = 0;
        int row = 0;
        // The test allows start to equal the size, so an empty text still draws one blank row and
        // a text ending in a break draws its last empty one.
        while (start <= text.size()) {
            size_t end = start;
            while (end < text.size() && !EndsScreenLine(text[end])) end++;
            const int top = y + row * h;
            if (top + h > update.top && top < update.bottom)
                screenLine(top, text.data() + start, int(end - start), left + (row ? 3 * w : 0), selected, inRange, font);
            row++;
            if (end >= text.size()) break;
            start = end + 1;
        }
        // Screen lines the text left empty and the gap below the line.
        if (y + row * h < y + height) {
            const RECT rest{update.left, y + row * h, update.right, y + height};
            FillRect(dc, &rest, inRange ? selectBrush : background);
        }
        y += height;
    }
    // Clean-up order matters in GDI: fonts and the bitmap are deselected before the bitmap and
    // then the memory context are deleted.
    if (keptFont) SelectObject(dc, keptFont);
    if (bitmap) {
        if (keptMemoryFont) SelectObject(memory, keptMemoryFont);
        SelectObject(memory, keptBitmap);
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    if (selectPen) DeleteObject(selectPen);
}

// Lines count from 1 here and 0 means no current line; other values are clamped to the list.
// Scrolling comes first, so the redraw shows the list at its new place.
void ScrObjList::SetCurrentLink(int link) {
    const int n = Lines();
    currentLine = std::clamp(link, 0, n);
    ScrollToCurrent();
    if (owner) owner->RedrawObject(this);
    if (active) ShowStatus(1);
}

// Gives the top and bottom of a line given by number, or of the current line when link is absent
// or not positive. A negative link is also replaced by the line used.
void ScrObjList::LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) {
    int line = link && *link > 0 ? *link : currentLine;
    if (link && *link < 0) *link = line;
    if (end) *end = line;
    // With no current line the first line's extent is given.
    const int i = std::max(1, line) - 1;
    const int first = std::max(0, firstLine);
    // y comes in as the top of the object's first visible line. Far lines
    // are placed by the estimate, as YOfLine places them.
    int top = y ? *y : 0;
    // With firstLine 2, y = 10 on entry and link 5, i is 4; lines of 20 then give a top of 10 + 40
    // = 50. Lines above firstLine are subtracted in the same way.
    if (std::abs(i - first) > kExactLines) top += YOfLine(i) - YOfLine(first);
    else if (i > first) top += LinesHeight(first, -1, i - 1, nullptr, 1);
    else if (i < first) top -= LinesHeight(i, -1, first - 1, nullptr, 1);
    if (y) *y = top;
    if (bottom) *bottom = top + OneLineHeight(i);
}

int ScrObjList::LinkInBand(int firstLine, int top, int bottom, int backwards) {
    const int n = Lines();
    int found = 0;
    int y = 0;
    for (int i = std::max(0, firstLine); i < n && y < bottom; i++) {
        const int h = OneLineHeight(i);
        if (y >= top && y + h <= bottom) {
            if (!backwards) return i + 1;
            found = i + 1;
        }
        y += h;
    }
    return found;
}

// The viewer scrolls the least that shows the current line whole: a line
// above the window comes to its top, one below it to its bottom, so that
// the last page of a list is full.
void ScrObjList::ScrollToCurrent() {
    // Scrolling works only when the owner is a Viewer; with another owner the method does nothing.
    auto* view = dynamic_cast<Viewer*>(owner);
    if (!view || currentLine <= 0) return;
    const int height = view->ViewHeight(this);
    const int index = view->IndexOf(this);
    if (height <= 0 || index < 0) return;
    const int line = currentLine - 1;
    int top = -1;
    try {
        int y = 0, first = 0;
        if (!view->VisiblePart(index, &y, &first) || line < first) {
            top = line;
        } else {
            int reached = first;
            // height - y is the room below the object's first visible line. If the walk stops
            // before the line, reached stays below it and the line cannot be whole in view.
            const int above = line > first ? LinesHeight(first, height - y, line - 1, &reached, 1) : 0;
            if (reached < line || y + above + OneLineHeight(line) > height) {
                int out = line;
                LinesHeight(line, height, 0, &out, -1);
                // A line higher than the view leaves out at the line itself; the clamp then makes
                // that line the top.
                top = std::clamp(out + 1, 0, line);
            }
        }
    } catch (const Error&) {
        return;
    }
    if (top < 0) return;
    // The old top must be kept before SetTop, since the scroll distance is worked out from it
    // after the new layout.
    const int oldObject = view->topObject, oldLine = view->topLine;
    view->SetTop(index, top);
    view->LayoutVisible();
    view->ScrollWindowBy(view->ScrollDistance(oldObject, oldLine));
}

int ScrObjList::Invalidate(int kind, intptr_t a, intptr_t) {
    switch (kind) {
    case kInvalidateWidth:
    case kInvalidateLayout:
        // Only the known-count flag is dropped. Byte 6 holds bits 16 to 23 of the little-endian
        // word at byte 4, so the low 16 bits, by which Width finds formatted lines, survive.
        ForAllocatedEntries([](uint32_t, uint8_t* e) {
            e[6] &= uint8_t(~1u);  // bit 16 of the length word
        });
        // Measured again with the new fonts at the next relayout.
        widest = -1;
        estimate = 0;
        return 1;
    case kInvalidateDates:
        ClearLineCache();
        estimate = 0;
        return 1;
    case 4:
        // A change in another area leaves this list as it is, and the 0 says so.
        if (a != Area()) return 0;
        ClearLineCache();
        estimate = 0;
        return 1;
    case 6:
        currentLine = 0;
        // Lists of the link kind must be built anew; others keep their built state and lose only
        // their order.
        if (Flags() & kKindLink) built = false;
        sorted = false;
        Unsort();
        return 1;
    default: return 0;
    }
}

std::string ScrObjList::StatusText(int withCurrent) {
    const int n = Lines();
    if (n == 0) return {};
    const int selected = SelectedLineCount();
    char word[256] = "";
    // The word is the plural form of the area's name for this count. Without a structure or area
    // it stays empty and the numbers stand alone.
    if (DataBase* db = Database(); db && db->Structure())
        if (DefFields* f = db->Structure()->FindByNumber(Area())) PluralForm(f->Name(), n, word, sizeof word);
    char text[400];
    const unsigned long count = static_cast<unsigned long>(n);
    const unsigned long chosen = static_cast<unsigned long>(selected);
    if (withCurrent && currentLine > 0) {
        const unsigned long at = static_cast<unsigned long>(currentLine);
        if (selected < 2) snprintf(text, sizeof text, "%lu/%lu %s", at, count, word);
        else snprintf(text, sizeof text, "%lu/%lu(%lu) %s", at, count, chosen, word);
    } else {
        if (selected < 2) snprintf(text, sizeof text, "%lu %s", count, word);
        else snprintf(text, sizeof text, "%lu(%lu) %s", count, chosen, word);
    }
    return text;
}

// Returns 0 and leaves the status line untouched when the list is empty or its text cannot be
// made.
int ScrObjList::ShowStatus(int withCurrent) {
    std::string text;
    try {
        text = StatusText(withCurrent);
    } catch (const Error&) {
        return 0;
    }
    if (text.empty()) return 0;
    Shell().SetStatusText(text.c_str(), 0, 0);
    return 1;
}

namespace {
// Set from outside through SetListChoiceDialog. While it is null, Return in edit mode does nothing
// but is still used up.
ListChoiceDialog listChoiceDialog = nullptr;
}  // namespace

void SetListChoiceDialog(ListChoiceDialog dialog) { listChoiceDialog = dialog; }
ListChoiceDialog GetListChoiceDialog() { return listChoiceDialog; }

// active makes the current line show as selected in LineSelected and lets SetCurrentLink update
// the status line.
void ScrObjList::Activate() {
    active = 1;
    Shell().ResetToolBarsOnIdle(1);
}

int ScrObjList::ParagraphRange(int* from, int* to, int) {
    if (from) *from = currentLine;
    if (to) *to = currentLine;
    return 1;
}

// The rectangle is measured from the top of the list, not of the window, and spans the owner's
// available width.
int ScrObjList::CurrentLinkRect(RECT* rect) {
    if (!rect || currentLine <= 0) return 0;
    const int top = YOfLine(currentLine - 1);
    *rect = RECT{0, top, owner ? owner->AvailableWidth(this) : 0, top + OneLineHeight(currentLine - 1)};
    return 1;
}

// ---- Opening, keys and mouse ----

// Shift opens the line's document in a new window.
int ScrObjList::OpenCommand() { return (GetKeyState(VK_SHIFT) & 0x8000) ? kCmdOpenLinkNewWindow : kCmdOpenLink; }

// Fills the shared link target from the current line and passes it to the owner's Request. It
// returns 1 even when nothing is opened: no current line, a target still busy, or a document that
// cannot be read.
int ScrObjList::OpenCurrent(int id) {
    ::LinkTarget& t = TheLinkTarget();
    if (t.busy || currentLine <= 0) return 1;
    uint32_t document = 0;
    const int keepRetry = retry;
    retry = 1;  // a moved sort window answers on the second asking
    try {
        document = SafeRequest(currentLine - 1);
    } catch (const Error&) {
        // retry is put back on the failing path as well, or later requests would run with the
        // setting meant for this one.
        retry = keepRetry;
        return 1;
    }
    retry = keepRetry;
    // Must come before the memset, which would wipe the pointer and leak the query.
    delete t.query;  // left by a request that never arrived
    std::memset(&t, 0, sizeof t);
    t.busy = 1;
    t.document = document;
    const int n = Lines();
    // Neighbour bits: bit 1 when there is a line below, bit 0 when there is
    // one above.
    if (currentLine < n) t.openingFlags |= 2;
    if (currentLine > 1) t.openingFlags |= 1;
    if ((Options() & kOptToPoint) && holder) t.value = holder->Number();
    try {
        const std::string text = GetLineText(currentLine - 1);
        size_t k = 0;
        while (k < text.size() && k < size_t(::LinkTarget::kTextMax) && !EndsScreenLine(text[k])) k++;
        // Copies the first row only, up to kTextMax bytes, without a terminator; for a shorter
        // text the zeros from the memset end it.
        std::memcpy(t.text, text.data(), k);
    } catch (const Error&) {
        // A line that cannot be read gives no link target.
    }
    // The query and key must be in the target before Request hands it over.
    HandContextQuery(t);
    if (owner) owner->Request(id, reinterpret_cast<intptr_t>(&t));
    return 1;
}

// Gives the target a copy of the list's context conditions and the key of their highlighted terms.
// Without a template or any such condition the target keeps a null query.
void ScrObjList::HandContextQuery(::LinkTarget& t) {
    t.contextKey = contextKey;
    Template* card = GetTemplate();
    if (!card) return;
    auto query = std::make_unique<Template>();
    CopyContextConditions(*card, *query);
    if (!query->FirstField()) return;
    // Every document opened from this list shares one set of highlighted
    // terms, made when the first one opens.
    if (!contextKey) {
        std::vector<uint32_t> terms;
        for (TavrixField* f = query->FirstField(); f; f = query->NextField(f))
            if (auto* c = dynamic_cast<ContextCondition*>(f)) try {
                    c->CollectHighlightWords(Database(), terms);
                } catch (const Error&) {
                    // A condition that does not parse marks no words.
                }
        std::sort(terms.begin(), terms.end());
        // unique drops only neighbouring duplicates, hence the sort first: 7, 3, 7 becomes 3, 7.
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
        // Stored in the list, so later openings skip the collecting and reuse the key even if no
        // term was found.
        contextKey = uint16_t(CntIDs::Table().NewKey());
        CntIDs::Table().SetIds(contextKey, std::vector<int32_t>(terms.begin(), terms.end()));
        t.contextKey = contextKey;
    }
    // Ownership passes to the target. If nobody takes the query, the next OpenCurrent deletes it.
    t.query = query.release();
}

int ScrObjList::Command(int id) {
    switch (id) {
    case kCmdOpenLink:
    case kCmdOpenLinkNewWindow:
        return OpenCurrent(id);
    case cmd::kOpenFolderContents: return OpenFolderOfBookmark();
    case kCmdUnion:
    case kCmdIntersect:
    case kCmdDifference: return CombineWithClipboard(id);
    default: return MoreCommand(id);
    }
}

// Sets *state to 1 when the command can run now and to 0 when not; the return value 1 says the
// command is known here.
int ScrObjList::CommandState(int id, int* state) {
    switch (id) {
    case kCmdOpenLink:
    case kCmdOpenLinkNewWindow:
        if (state) *state = currentLine > 0 ? 1 : 0;
        return 1;
    case cmd::kOpenFolderContents:
        if (state) *state = Area() == kAreaBookmarks && currentLine > 0 ? 1 : 0;
        return 1;
    case kCmdUnion:
    case kCmdIntersect:
    case kCmdDifference:
        if (state) {
            bool on = ClipboardHoldsList();
            // A list the user cannot edit combines only when it writes back.
            if (on && !IsEditable())
                on = (Options() & kOptEdit) && Area() != kAreaFolders && Area() != kAreaBookmarks;
            *state = on ? 1 : 0;
        }
        return 1;
    default: return MoreCommandState(id, state);
    }
}

// Setting *key to 0 marks the key as used. A key that moves nothing, such as Up on the first line,
// stays set for the caller.
void ScrObjList::KeyDown(int* key) {
    const int n = Lines();
    auto move = [&](int to) {
        to = std::clamp(to, 1, n);
        if (n == 0 || to == currentLine) return false;
        SetCurrentLink(to);
        return true;
    };
    switch (*key) {
    case VK_UP:
        if (currentLine > 1 && move(currentLine - 1)) *key = 0;
        break;
    case VK_DOWN:
        if (currentLine < n && move(currentLine + 1)) *key = 0;
        break;
    case VK_HOME:
        if (move(1)) *key = 0;
        break;
    case VK_END:
        if (move(n)) *key = 0;
        break;
    case VK_RETURN:
        if (currentLine > 0) {
            // An editable list in edit mode chooses its documents instead.
            if (!(IsEditable() && owner && owner->IsEditMode(0))) Command(OpenCommand());
            else if (ListChoiceDialog dialog = GetListChoiceDialog()) dialog(*this);
            *key = 0;
        }
        break;
    default: break;
    }
}

int ScrObjList::Mouse(int message, int, int y) {
    // These are the left button's press and double click. Both make the line current; the double
    // click then opens it unless Ctrl is held.
    if (message != 513 && message != 515) return 0;
    const int line = LineAtY(y);
    // Clicks outside the lines come back from LineAtY as the line count and are refused here.
    if (line < 0 || line >= Lines()) return 0;
    SetCurrentLink(line + 1);
    if (message == 515 && !(GetKeyState(VK_CONTROL) & 0x8000)) Command(OpenCommand());
    return 1;
}

// ---- Text ----

void ScrObjList::WriteTextLine(Stream& out, int line) {
    std::string text;
    try {
        text = GetLineText(line);
    } catch (const Error&) {
        text = GetLineText(line);  // one more try; its failure passes on
    }
    // Only byte 10 starts a new line in the output; 13 becomes a space and 14 a tab, so a list
    // line's columns stay on one text line.
    for (char c : text) {
        switch (c) {
        case 10: out.Write("\r\n", 2); break;
        case 13: out.Write(" ", 1); break;
        case 14: out.Write("\t", 1); break;
        default: out.Write(&c, 1); break;
        }
    }
    out.Write("\r\n", 2);
}

int ScrObjList::WriteText(Stream& stream, int from, int to, int) {
    const int n = Lines();
    const int first = std::max(1, from), last = to <= 0 || to > n ? n : to;
    for (int line = first; line <= last; line++) WriteTextLine(stream, line - 1);
    return 1;
}

void ScrObjList::RemoveLines(int from, int to) { RemoveDocuments(from, to); }

// ---- Menus and finding ----

namespace {

// The four menus are function statics, built together on the first call whatever id it asks for.
// An unknown id gets the plain list menu.
MenuCfg& ListMenu(int id) {
    static MenuCfg plain(ScrObjList::kMenuList), folders(ScrObjList::kMenuFolders),
        bookmarks(ScrObjList::kMenuBookmarks), inFolder(ScrObjList::kMenuBookmarksInFolder);
    switch (id) {
    case ScrObjList::kMenuFolders: return folders;
    case ScrObjList::kMenuBookmarks: return bookmarks;
    case ScrObjList::kMenuBookmarksInFolder: return inFolder;
    default: return plain;
    }
}

}  // namespace

// One call is enough to construct all four menus; the returned one is not needed.
void RegisterListMenus() { ListMenu(ScrObjList::kMenuList); }

// Bookmarks get their own menu when the list's holder is a document of the folders area. A missing
// holder, or one that is not a Doc, gives the ordinary bookmarks menu.
int ScrObjList::MenuId() {
    if (Area() == kAreaFolders) return kMenuFolders;
    if (Area() == kAreaBookmarks) {
        auto* doc = dynamic_cast<Doc*>(holder);
        return doc && doc->Area() == kAreaFolders ? kMenuBookmarksInFolder : kMenuBookmarks;
    }
    return kMenuList;
}

MenuCfg* ScrObjList::ContextMenu(int, int, int) { return &ListMenu(MenuId()); }

// Looks up a document by the typed prefix among this list's documents, starting from the current
// line's document, and makes its line current. Returns 1 if a line was found and 0 otherwise.
int ScrObjList::FindByText(const char* typed) {
    DataBase* db = Database();
    if (!db || !typed || !*typed) return 0;
    // The list must be built before Documents() is handed to the search.
    EnsureBuilt();
    uint32_t start = 0;
    if (currentLine > 0) {
        try {
            start = DocumentAt(currentLine - 1);
        } catch (const Error&) {
            // A line that cannot be read gives no start.
        }
    }
    const uint32_t found = FindByPrefix(*db, typed, Area(), &Documents(), start, nullptr);
    if (!found) return 0;
    const int n = Lines();
    const int keep = retry;
    retry = 1;
    int at = -1;
    try {
        // The search gives a document, not a line, so the lines are asked in turn until one
        // answers with it. An error ends the walk with at still -1, and the method then returns 0.
        for (int line = 0; line < n && at < 0; line++)
            if (SafeRequest(line) == found) at = line;
    } catch (const Error&) {
        // A line that cannot be read is not the one looked for.
    }
    // Reached after an error too, so the borrowed retry setting does not outlast the search.
    retry = keep;
    if (at < 0) return 0;
    SetCurrentLink(at + 1);
    return 1;
}
