// Hit testing, the current link, following links, the commands a screen
// text answers itself and the edit-mode vertical drag of inline objects.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Attachment.h"
#include "TextWalk.h"
#include "core/StreamInts.h"
#include "gui/Gdi.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "viewer/EditUndo.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"
#include "viewer/ViewerHooks.h"

using namespace viewer_detail;

// The low byte of kind is the marker's type, so a font run is refused even when it carries the run
// bit. With stepped set, a marker that has only the stepped bit passes too, which LinkInBand
// relies on.
bool IsLinkMarker(const DocMarker& m, bool stepped) {
    const uint16_t bits = stepped ? (kRunMarker | kSteppedMarker) : kRunMarker;
    return (m.kind & bits) && (m.kind & 0xFF) != kMarkFont;
}

namespace {

uint8_t TypeOf(const DocMarker& m) { return uint8_t(m.kind & 0xFF); }

// Finds the point on one line: x runs from minus the point's x, so the point
// lies at 0.
class HitSink : public LineSink {
public:
    // The origin is the text's left edge in the shifted coordinates, minus the point's x, so TAB
    // stops are counted from that edge and not from the point.
    HitSink(PutOutLine& state, ScreenText* text_, int origin_) : LineSink(state), text(text_), origin(origin_) {}

    // The segment callbacks return nothing, so each checks found itself; without that, a later
    // word would overwrite the position already found.
    int Run(const uint8_t* p, uint32_t n, uint32_t at) override {
        if (found) return 1;
        Segments(
            s, p, n,
            [&](const uint8_t* w, uint32_t k) {
                if (!found) Word(w, k, at + uint32_t(w - p));
            },
            [&](const uint8_t* g, uint32_t k, int width, bool stretched) {
                if (found) return;
                if (!stretched) {
                    Word(g, k, at + uint32_t(g - p));
                    return;
                }
                // The stretched width is shared out with no pixel lost: 10 pixels over 3 blanks
                // give 3, 3 and 4, because each share is the difference of two rounded running
                // totals.
                for (uint32_t i = 0; i < k && !found; i++) {
                    const int cw = width * int(i + 1) / int(k) - width * int(i) / int(k);
                    if (s.x + cw >= 0) {
                        // The left half of a blank gives the position before it, the right half
                        // the one after. With a blank 4 wide, x = -1 stays before it and x = -3
                        // goes after it.
                        position = at + uint32_t(g - p) + i + (s.x >= -cw / 2 ? 0 : 1);
                        found = true;
                    }
                    s.x += cw;
                }
            });
        return found ? 1 : 0;
    }

    // An object takes one byte of the string, so a hit gives its offset or the next one, whichever
    // half the point is in. An object that is passed adds its width and counts as a word.
    int Object(uint32_t markerIndex, uint32_t at) override {
        const int w = text->ObjectWidthOf(markerIndex);
        if (s.x + w >= 0) {
            position = s.x + w / 2 >= 0 ? at : at + 1;
            found = true;
            return 1;
        }
        s.x += w;
        s.flags |= kWordSeen;
        return 0;
    }

    // The position holds a result only once this is set; PositionAtPoint falls back to the line's
    // end otherwise.
    bool found = false;
    uint32_t position = 0;  // string offset

private:
    // Looks for the point in one piece of text whose first byte has string offset at. If the piece
    // ends left of the point, only s.x moves on, so the next piece is tested from the right place.
    void Word(const uint8_t* p, uint32_t n, uint32_t at) {
        const bool unformatted = (s.format & kUnformattedParagraph) != 0;
        if (!std::memchr(p, 9, n)) {
            const int w = Measure(s.dc, p, n, unformatted);
            if (s.x + w < 0) {
                s.x += w;
                return;
            }
            auto xAt = [&](uint32_t k) { return s.x + (k ? Measure(s.dc, p, k, unformatted) : 0); };
            // The first guess assumes equal character widths: with x = -30, 10 bytes and a width
            // of 60 it is 5. The two loops then move it to the last boundary at or left of the
            // point. A zero width skips the division, and a point left of the text clamps to 0.
            int k = w ? std::clamp(MulDiv(-s.x, int(n), w), 0, int(n)) : 0;
            while (k < int(n) && xAt(uint32_t(k) + 1) <= 0) k++;
            while (k > 0 && xAt(uint32_t(k)) > 0) k--;
            // Takes the nearer of the two boundaries around the point: at -5 and 3 the right one
            // wins, and a tie keeps the left one.
            if (k < int(n) && -xAt(uint32_t(k)) > xAt(uint32_t(k) + 1)) k++;
            position = at + uint32_t(k);
            found = true;
            return;
        }
        // A TAB's width depends on where it starts, so a piece with TABs is measured byte by byte.
        // The lower bound of 1 keeps the step from being zero in the division below.
        const int step = 8 * std::max(1, FontMetrics().averageCharWidth);
        for (uint32_t i = 0; i < n; i++) {
            if (p[i] == 9) {
                // This is the first stop strictly right of s.x. With origin -100, step 40 and s.x
                // = -70 it is (30 / 40 + 1) * 40 - 100 = -60, which is not past the point, so the
                // search goes on from there.
                const int next = origin + ((s.x - origin) / step + 1) * step;
                if (next > 0) {
                    // A point inside a TAB always gives the position before it; unlike a blank, a
                    // TAB is not split into halves.
                    position = at + i;
                    found = true;
                    return;
                }
                s.x = next;
                continue;
            }
            const int cw = Measure(s.dc, p + i, 1, unformatted);
            if (s.x + cw >= 0) {
                position = at + i + (s.x + cw / 2 >= 0 ? 0 : 1);
                found = true;
                return;
            }
            s.x += cw;
        }
    }

    ScreenText* text;
    int origin;
};

// Measures the width of one line.
class WidthSink : public LineSink {
public:
    // The sum is kept in the x of the state passed in, so a caller that still needs its own x must
    // pass a copy, as StartWalkAtLine does.
    WidthSink(PutOutLine& state, ScreenText* text_) : LineSink(state), text(text_) {}
    int Run(const uint8_t* p, uint32_t n, uint32_t) override {
        Segments(
            s, p, n,
            [&](const uint8_t* w, uint32_t m) {
                s.x += Measure(s.dc, w, m, (s.format & kUnformattedParagraph) != 0);
            },
            [&](const uint8_t* g, uint32_t m, int width, bool stretched) {
                s.x += stretched ? width : Measure(s.dc, g, m, (s.format & kUnformattedParagraph) != 0);
            });
        return 0;
    }
    int Object(uint32_t markerIndex, uint32_t) override {
        s.x += text->ObjectWidthOf(markerIndex);
        s.flags |= kWordSeen;
        return 0;
    }
    ScreenText* text;
};

}  // namespace

// ---- Hit testing ----

int ScreenText::LineOfOffset(uint32_t offset) {
    EnsureLines();
    const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    return int(it - lineStarts.begin()) - 1;
}

// Puts the walk and the state at the start of a line and returns the x where its text begins. The
// flag afterHardEnd tells Justify whether the line is the first one or follows a byte 10.
int ScreenText::StartWalkAtLine(PutOutLine& s, TextWalk& walk, int line, bool* afterHardEnd) {
    const uint32_t start = LineStart(line);
    walk.SeekTo(start);
    InitLineState(s, start, walk.bytes, walk.hits);
    *afterHardEnd = line == 0 || (start > 0 && walk.bytes[start - 1] == 10);
    // Right and centred lines start where their width puts them.
    const int align = s.format & kAlignMask;
    if (align != kAlignRightText && align != kAlignCentreText) return 0;
    // The width is measured by a second walk on a copy of the state, started from the same
    // position, marker and hit indices, so the caller's walk still stands at the line's start
    // afterwards.
    PutOutLine copy = s;
    WidthSink sink(copy, this);
    TextWalk measure(walk.bytes, walk.hits, copy);
    measure.pos = walk.pos;
    measure.markers = walk.markers;
    measure.hit = walk.hit;
    copy.x = 0;
    measure.Line(sink);
    // The copy shares the device context, and measuring may have left the style of a later run
    // selected there, so the style of the line's start is applied again.
    s.ApplyStyle();
    return LineShift(s, copy.x);
}

// Turns a point into a 1-based text position. A position is stored in every case: 1 above the
// text, the text length plus 1 below it, the line's end to the right of it. The result is true
// only if the point was met on the line.
bool ScreenText::PositionAtPoint(int x, int y, int* position) {
    if (y < 0) {
        *position = 1;
        return false;
    }
    LayOut();
    const int n = LineCount(), h = LineHeight();
    int line = -1, top = 0;
    // Lines may have an extra height of their own, so the line is found by adding up the heights
    // and not by dividing y.
    for (int i = 0; i < n; i++) {
        const int lh = h + LineExtent(i);
        if (y < top + lh) {
            line = i;
            break;
        }
        top += lh;
    }
    if (line < 0) {
        *position = TextLength() + 1;
        return false;
    }
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    const std::vector<HitMark> hits = HitMarks();
    MemoryDC dc;
    PutOutLine s;
    PrepareState(s, dc.dc);
    s.selStart = s.selEnd = -1;
    TextWalk walk(bytes, hits, s);
    bool afterHardEnd = false;
    const int shift = StartWalkAtLine(s, walk, line, &afterHardEnd);
    Justify(s, walk, afterHardEnd);
    // Moves the line so that the point lies at 0: a line starting at 20 and a point at x = 50 give
    // a start of -30.
    s.x = shift - x;
    HitSink sink(s, this, -x);
    const int end = walk.Line(sink);
    if (sink.found) {
        *position = int(sink.position) + 1;
        return true;
    }
    // Past the line's end: the position before its line end.
    const uint32_t last = (end == 10 || end == 13 || end == 14) ? walk.pos - 1 : walk.pos;
    *position = int(last) + 1;
    // False keeps LinkAt and AreaKindAt from treating the empty space after a line as part of its
    // last run, while callers that only want a caret position can still use the one stored.
    return false;
}

// Here y is counted from the top of firstLine, so that line's y is added first. The result of
// PositionAtPoint is ignored, because every point has a nearest position.
int ScreenText::PositionAt(int x, int y, int, int firstLine) {
    int position = 1;
    PositionAtPoint(x, y + YOfLine(firstLine), &position);
    return position;
}

// Finds the innermost run open just before offset. The bytes 0 and 4 each use up one marker, and 1
// and 5 close them. With bytes 4, a, 0, b, 1, offset 4 gives marker 1 and offset 5, past the
// closing byte, gives 0. The index can reach the marker count if the text has more opening bytes
// than markers, so compare it before indexing.
int ScreenText::OpenRunAt(uint32_t offset) {
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    auto& markers = paragraph.Markers();
    int open0 = -1, open4 = -1;
    uint32_t k = 0;
    for (uint32_t i = 0; i < offset && i < bytes.size(); i++) {
        switch (bytes[i]) {
        case 0:
            // An object's byte uses up a marker but opens no run, so the text after it is not
            // taken as part of the object.
            if (k >= markers.Count() || TypeOf(markers[k]) != kMarkObject) open0 = int(k);
            k++;
            break;
        case 1: open0 = -1; break;
        case 4: open4 = int(k++); break;
        case 5: open4 = -1; break;
        default: break;
        }
    }
    return std::max(open0, open4);
}

// The result is the index of whatever run is open at the point, font runs included, or -1. Callers
// must check the type before they treat it as a link.
int ScreenText::LinkAt(int x, int y) {
    int position = 0;
    if (!PositionAtPoint(x, y, &position)) return -1;
    return OpenRunAt(uint32_t(position - 1));
}

int ScreenText::InlineObjectAt(int x, int y) {
    if (!HasInlineObjects()) return -1;
    LayOut();
    // Objects are tested in index order against the places the layout gave them, which is why
    // LayOut comes first. The right and bottom edges lie outside, so neighbours that touch never
    // both match.
    for (size_t i = 0; i < objData.size(); i++) {
        ScreenObj* o = ScrObjOwner::ObjectAt(int(i));
        if (!o) continue;
        const ObjData& d = objData[i];
        if (x >= d.x && x < d.x + o->Width() && y >= d.y && y < d.y + d.height) return int(i);
    }
    return -1;
}

// The last mark at or before the offset decides: kind 7 turns the state on, any other kind turns
// it off. With kind 7 at 10 and another kind at 15, offset 12 is inside and 15 is not. The early
// break needs marks in ascending order.
bool ScreenText::InContextHit(uint32_t offset) {
    bool inside = false;
    for (const HitMark& m : HitMarks()) {
        if (m.offset > offset) break;
        inside = m.kind == 7;
    }
    return inside;
}

// The order of the tests is the precedence: an inline object, then the styles of the whole
// paragraph, then a context hit, and the run's type last. A link in a title therefore reports the
// title style.
int ScreenText::AreaKindAt(int x, int y) {
    if (InlineObjectAt(x, y) >= 0) return kStyleNormal;
    int position = 0;
    if (!PositionAtPoint(x, y, &position)) return kStyleNormal;
    const uint16_t format = paragraph.Style();
    if (format & kTitleParagraph) return kStyleTitle;
    if (format & kUnformattedParagraph) return kStyleUnformatted;
    if (InContextHit(uint32_t(position - 1))) return kStyleContextHit;
    const int k = OpenRunAt(uint32_t(position - 1));
    if (k < 0 || uint32_t(k) >= paragraph.Markers().Count()) return kStyleNormal;
    const DocMarker& m = paragraph.Markers()[uint32_t(k)];
    switch (TypeOf(m)) {
    case kMarkLink: return IsVisitedDoc(m.value) ? kStyleVisitedLink : kStyleLink;
    case kMarkNote: return kStyleNote;
    case kMarkObject:
    case kMarkFont: return kStyleNormal;
    // Other types still count as links if the run bit is set, in line with IsLinkMarker.
    default: return (m.kind & kRunMarker) ? kStyleLink : kStyleNormal;
    }
}

// The stock cursor is loaded on the first call and kept. It is shared by the system and must not
// be destroyed.
HCURSOR LinkCursor() {
    static HCURSOR cursor = LoadCursorA(nullptr, IDC_UPARROW);
    return cursor;
}

HCURSOR ScreenText::CursorAt(int x, int y) {
    const int i = InlineObjectAt(x, y);
    if (i >= 0) {
        // This pointer needs no check, since InlineObjectAt returns only indices whose object
        // exists.
        ScreenObj* o = ScrObjOwner::ObjectAt(i);
        return o->CursorAt(x - objData[size_t(i)].x, y - objData[size_t(i)].y);
    }
    if (IsEditMode(0)) return LoadCursorA(nullptr, IDC_IBEAM);
    const int k = LinkAt(x, y);
    if (k >= 0 && uint32_t(k) < paragraph.Markers().Count()) {
        const DocMarker& m = paragraph.Markers()[uint32_t(k)];
        if (TypeOf(m) == kMarkNote || ((m.kind & kRunMarker) && TypeOf(m) != kMarkFont)) return LinkCursor();
    }
    return nullptr;
}

namespace {

// Walks a line as painting does and notes x where the walk meets the
// selection start and end. Text goes into a scratch context so that TABs
// expand from the line's tab origin as on screen; word parts of justified
// lines are measured without tabs.
class ExtentSink : public LineSink {
public:
    ExtentSink(PutOutLine& state, ScreenText* text_) : LineSink(state), text(text_) {}
    int Run(const uint8_t* p, uint32_t n, uint32_t) override {
        const bool unformatted = (s.format & kUnformattedParagraph) != 0;
        if (!(s.flags & kJustify)) {
            // Only the low 16 bits of the result are added, as the width of the text drawn.
            s.x += DrawTextWithBoxChars(s.dc, s.x, 0, p, int(n), 0, nullptr, s.tabOrigin, s.dc, unformatted) & 0xFFFF;
            return 0;
        }
        Segments(
            s, p, n, [&](const uint8_t* w, uint32_t m) { s.x += Measure(s.dc, w, m, unformatted); },
            [&](const uint8_t* g, uint32_t m, int width, bool stretched) {
                s.x += stretched ? width : Measure(s.dc, g, m, unformatted);
            });
        return 0;
    }
    int Object(uint32_t markerIndex, uint32_t) override {
        s.x += text->ObjectWidthOf(markerIndex);
        s.flags |= kWordSeen;
        return 0;
    }
    void SelectionOpened() override { left = s.x; }
    void SelectionClosed() override { right = s.x; }

    ScreenText* text;
    // These values stay if the walk does not report that end of the selection on the line, so a
    // caller can see INT_MAX as "start not met".
    int left = INT_MAX;
    int right = 0;
};

}  // namespace

// Takes 1-based positions, clamped to the text, and walks only the line that holds from.
void ScreenText::HorizontalExtent(int from, int to, int* left, int* right) {
    *left = INT_MAX;
    *right = 0;
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    const int n = int(bytes.size());
    from = std::clamp(from, 1, n + 1);
    to = std::clamp(to, 1, n + 1);
    const std::vector<HitMark> hits = HitMarks();
    MemoryDC dc;
    PutOutLine s;
    PrepareState(s, dc.dc);
    TextWalk walk(bytes, hits, s);
    bool afterHardEnd = false;
    const int shift = StartWalkAtLine(s, walk, LineOfOffset(uint32_t(from - 1)), &afterHardEnd);
    // The selection is borrowed to get the two x values: the walk calls SelectionOpened and
    // SelectionClosed at these 0-based offsets, and the sink notes x there.
    s.selStart = from - 1;
    s.selEnd = to - 1;
    Justify(s, walk, afterHardEnd);
    s.x = s.tabOrigin = shift;
    ExtentSink sink(s, this);
    walk.Line(sink);
    *left = sink.left;
    *right = sink.right;
}

// ---- Links ----

bool ScreenText::LinkRange(int link, int* start, int* end) {
    auto& markers = paragraph.Markers();
    // Marker n belongs to the n-th opening byte, 0 or 4, in the text, so the loop below counts
    // opening bytes until it reaches the link. The range excludes both control bytes: for a, 0, b,
    // c, 1 it is 3 to 5 in 1-based positions.
    if (link < 0 || uint32_t(link) >= markers.Count()) return false;
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    uint32_t k = 0;
    for (uint32_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] != 0 && bytes[i] != 4) continue;
        if (k++ != uint32_t(link)) continue;
        // Each opening byte has its own closing byte, so a run of the other kind nested inside
        // does not end this one. Without a closing byte the range goes to the end of the text.
        const uint8_t closing = bytes[i] == 4 ? 5 : 1;
        uint32_t c = i + 1;
        while (c < bytes.size() && bytes[c] != closing) c++;
        *start = int(i) + 2;
        *end = int(c) + 1;
        return true;
    }
    return false;
}

// The offsets asked for are those of the opening and the closing byte, start - 2 and end - 1, so
// the band covers the control bytes too.
bool ScreenText::LineBandOfLink(int link, int* firstLine, int* lastLine) {
    int start = 0, end = 0;
    if (!LinkRange(link, &start, &end)) return false;
    *firstLine = LineOfOffset(uint32_t(start - 2));
    *lastLine = LineOfOffset(uint32_t(end - 1));
    return true;
}

int ScreenText::LinkCount() {
    int n = 0;
    for (uint32_t i = 0; i < paragraph.Markers().Count(); i++)
        if (IsLinkMarker(paragraph.Markers()[i])) n++;
    return n;
}

// Returns the marker index plus 1, or 0 if there is no further link; it does not wrap round. With
// no current link, forward starts at the first marker and backward at the last.
int ScreenText::NextLink(int forward) {
    auto& markers = paragraph.Markers();
    const int count = int(markers.Count());
    if (forward) {
        for (int k = currentLink + 1; k < count; k++)
            if (IsLinkMarker(markers[uint32_t(k)])) return k + 1;
    } else {
        for (int k = (currentLink < 0 ? count : currentLink) - 1; k >= 0; k--)
            if (IsLinkMarker(markers[uint32_t(k)])) return k + 1;
    }
    return 0;
}

int ScreenText::CurrentLink() { return currentLink + 1; }

// Takes the 1-based number that NextLink returns; 0 clears the current link. The band is
// invalidated before and after the change because InvalidateCurrentLink reads currentLink, and
// both the old and the new link must be redrawn. The owner is told even if nothing changed.
void ScreenText::SetCurrentLink(int link) {
    const int k = link - 1;
    if (k != currentLink) {
        InvalidateCurrentLink();
        currentLink = k;
        InvalidateCurrentLink();
    }
    if (owner) owner->CurrentChanged(this);
}

// Has two uses. A negative *link asks for the text range of the current link, and y and bottom are
// left alone. Otherwise *y comes in as the y of firstLine and goes out as the link's top: with *y
// = 10, firstLine at 40 and a link line at 60 that is 20 high, the band is 30 to 50.
void ScreenText::LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) {
    if (link && *link < 0) {
        int start = 0, stop = 0;
        if (LinkRange(currentLink, &start, &stop)) {
            *link = start;
            if (end) *end = stop;
        }
        return;
    }
    const int k = link ? *link - 1 : currentLink;
    int first = 0, last = 0;
    try {
        if (!LineBandOfLink(k, &first, &last)) {
            *bottom = *y;
            return;
        }
        const int base = YOfLine(firstLine);
        // The new top is held back until bottom is worked out, since both need the incoming *y.
        const int top = *y + YOfLine(first) - base;
        *bottom = *y + YOfLine(last) + LinesHeight(last, -1, last, nullptr, 1) - base;
        *y = top;
    } catch (const Error&) {
        *bottom = *y;  // an empty band
    }
}

// Returns the first link, from the chosen end, that lies wholly in the band, or 0. Here y starts
// at 0, so top and bottom are relative to the top of firstLine.
int ScreenText::LinkInBand(int firstLine, int top, int bottom, int backwards) {
    auto& markers = paragraph.Markers();
    const int count = int(markers.Count());
    try {
        for (int i = 0; i < count; i++) {
            const int k = backwards ? count - 1 - i : i;
            if (!IsLinkMarker(markers[uint32_t(k)], true)) continue;
            int y = 0, b = 0, value = k + 1;
            LinkExtent(firstLine, &y, &b, &value, nullptr);
            // The last test drops empty bands, which is how LinkExtent reports a link it could not
            // place.
            if (y >= top && b <= bottom && b > y) return k + 1;
        }
    } catch (const Error&) {
        // A link that cannot be measured is not visible.
    }
    return 0;
}

void ScreenText::InvalidateCurrentLink() {
    if (currentLink < 0 || !owner || !owner->IsVisible(this)) return;
    int first = 0, last = 0;
    if (!LineBandOfLink(currentLink, &first, &last)) return;
    const int top = YOfLine(first);
    const int bottom = YOfLine(last) + LinesHeight(last, -1, last, nullptr, 1);
    // The whole width is invalidated, so no horizontal measuring is needed for a link that spans
    // several lines.
    InvalidateRect(RECT{0, top, AvailableWidth(this), bottom});
}

// The rectangle is written only when the result is 1. Its left and right come from the line where
// the link starts, its top and bottom cover all the link's lines.
int ScreenText::CurrentLinkRect(RECT* rect) {
    if (currentLink < 0 || !owner || !owner->IsVisible(this)) return 0;
    int first = 0, last = 0, start = 0, end = 0;
    if (!LineBandOfLink(currentLink, &first, &last) || !LinkRange(currentLink, &start, &end)) return 0;
    int left = 0, right = 0;
    HorizontalExtent(start, end, &left, &right);
    const int top = owner->ObjectTop(this, 0), x = owner->ObjectLeft(this);
    *rect = RECT{x + left, top + YOfLine(first), x + right,
                 top + YOfLine(last) + LinesHeight(last, -1, last, nullptr, 1)};
    return 1;
}

// Finds the first marker that leads to the document, either directly or through a context mark,
// whose index is checked before use. The link becomes current and its first line becomes the saved
// top.
int ScreenText::GoToLinkTo(uint32_t key) {
    auto& markers = paragraph.Markers();
    for (uint32_t k = 0; k < markers.Count(); k++) {
        const DocMarker& m = markers[k];
        const bool to = (TypeOf(m) == kMarkLink && m.value == key) ||
                        (TypeOf(m) == kMarkContext && m.value < paragraph.ContextMarks().Count() &&
                         paragraph.ContextMarks()[m.value].document == key);
        if (!to) continue;
        SetCurrentLink(int(k) + 1);
        int first = 0, last = 0;
        if (LineBandOfLink(int(k), &first, &last)) savedTop = first;
        return 1;
    }
    return 0;
}

int ScreenText::HasState() { return currentLink >= 0 ? 1 : 0; }
// No current link is stored as -1 in 16 bits, which the signed read in LoadState turns back into
// -1.
void ScreenText::SaveState(Stream& stream) { WriteU16(stream, uint16_t(int16_t(currentLink))); }
void ScreenText::LoadState(Stream& stream) {
    const int k = int16_t(ReadU16(stream));
    // The paragraph may hold fewer markers than when the state was saved, so an index beyond them
    // counts as no current link.
    currentLink = (k < 0 || uint32_t(k) >= paragraph.Markers().Count()) ? -1 : k;
}

void ScreenText::CopyLinkText(uint32_t markerIndex) {
    LinkTarget& t = TheLinkTarget();
    std::memset(t.text, 0, sizeof t.text);
    int start = 0, end = 0;
    if (!LinkRange(int(markerIndex), &start, &end)) return;
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    std::string out;
    int read = 0, lastBlank = -1;
    // The limit counts the bytes read, dropped control bytes included, so the text built can never
    // be longer than kTextMax.
    for (uint32_t i = uint32_t(start - 1); i < bytes.size() && bytes[i] != 1 && read < LinkTarget::kTextMax; i++) {
        read++;
        uint8_t b = bytes[i];
        // A TAB or a line end (a wrapped link holds soft ones) is one blank,
        // so the words on both sides never run together.
        if (b == 9 || b == 10 || b == 13 || b == 14) b = ' ';
        if (b < 32) continue;
        if (b == ' ') lastBlank = int(out.size());
        out += char(b);
    }
    // At the limit the last word may be cut, so the text goes back to the last blank: "alpha beta
    // ga" becomes "alpha beta". Text without a blank stays as it is.
    if (read == LinkTarget::kTextMax && lastBlank >= 0) out.resize(size_t(lastBlank));
    std::memcpy(t.text, out.data(), out.size());
}

// Always answers 1, that is, the command is handled here even if there is nothing to open.
int ScreenText::FollowCommand(int id) {
    auto& markers = paragraph.Markers();
    LinkTarget& t = TheLinkTarget();
    if (currentLink < 0 || uint32_t(currentLink) >= markers.Count()) return 1;
    const DocMarker m = markers[uint32_t(currentLink)];
    if (TypeOf(m) != kMarkLink && TypeOf(m) != kMarkContext) return 1;
    if (t.busy) return 1;
    // A place link whose entry is missing has nothing to send; the busy
    // flag stays clear so that later links still open.
    if (TypeOf(m) == kMarkContext && m.value >= paragraph.ContextMarks().Count()) return 1;
    // The target is shared by all links, so it is filled only while busy is clear. This method
    // does not clear the flag again, and until that happens further links are ignored.
    t.busy = 1;
    t.openingFlags = 0;
    CopyLinkText(uint32_t(currentLink));
    if (TypeOf(m) == kMarkLink) {
        t.document = m.value;
        // Cleared so that the place of a link followed earlier does not stay in the shared target.
        std::memset(t.place, 0, sizeof t.place);
        std::memset(t.entryTail, 0, sizeof t.entryTail);
    } else {
        // A place link also carries the position inside the document: the anchor hashes at the
        // start of place, the offset at byte 32 and two bytes of the length in entryTail.
        const ContextMark& c = paragraph.ContextMarks()[m.value];
        t.document = c.document;
        std::memcpy(t.place, c.anchor.hashes, sizeof c.anchor.hashes);
        std::memcpy(t.place + 32, &c.offset, 4);
        std::memcpy(t.entryTail, &c.length, 2);
    }
    t.query = nullptr;
    t.contextKey = 0;
    if (owner) owner->Request(id, reinterpret_cast<intptr_t>(&t));
    return 1;
}

void ScreenText::FollowLink() {
    auto& markers = paragraph.Markers();
    if (currentLink < 0 || uint32_t(currentLink) >= markers.Count()) return;
    const DocMarker m = markers[uint32_t(currentLink)];
    switch (TypeOf(m)) {
    case kMarkLink:
    case kMarkContext:
        // The key state has its high bits set while Shift is held, and the link then opens in a
        // new window.
        Command((GetKeyState(VK_SHIFT) & 0x8080) ? kCmdOpenLinkNewWindow : kCmdOpenLink);
        break;
    case kMarkNote:
        if (owner) owner->Request(0, intptr_t(m.value));
        break;
    case kMarkObjectRef:
        // While the window edits the document (its generated panes too)
        // every field asks its value; reading, an attachment opens.
        if (!IsEditMode(1))
            if (BinField* file = AttachmentOfAnchor(*this, m.value)) {
                OpenAttachment(*file);
                break;
            }
        InputFieldValue(*this, m.value);
        break;
    default: break;
    }
}

bool ScreenText::RemoveLinksTo(uint32_t key) {
    auto& markers = paragraph.Markers();
    StringsUser& cursor = paragraph.Text();
    VMapText* text = cursor.Text();
    bool removed = false;
    // Goes from the last marker to the first, so removing one does not move those still to be
    // looked at.
    for (int k = int(markers.Count()) - 1; k >= 0; k--) {
        const DocMarker m = markers[uint32_t(k)];
        if (!(TypeOf(m) & 6) || m.value != key) continue;
        // Read anew for each marker, because an earlier round may have erased bytes and moved the
        // offsets.
        const std::vector<uint8_t> bytes = paragraph.Bytes();
        uint32_t seen = 0, open = 0;
        bool found = false;
        for (uint32_t i = 0; i < bytes.size(); i++)
            if ((bytes[i] == 0 || bytes[i] == 4) && seen++ == uint32_t(k)) {
                open = i;
                found = bytes[i] == 4;
                break;
            }
        // Only runs opened by byte 4 are removed. The text between the control bytes stays in the
        // paragraph.
        if (!found) continue;
        uint32_t close = open + 1;
        while (close < bytes.size() && bytes[close] != 5) close++;
        const uint32_t at = cursor.Tell();
        // The closing byte first, so that the opening one keeps its place.
        auto erase = [&](uint32_t pos) {
            cursor.Seek(pos);
            cursor.Erase(1);
            // The marks hold offsets in the whole text, so the paragraph's start is added. After a
            // byte at 50 is erased, a mark at 51 moves to 50 and one at 50 stays.
            if (text && text->marks) {
                const uint32_t abs = cursor.Start() + pos;
                for (gsPtr& g : *text->marks)
                    if (g.offset > abs) g.offset--;
            }
        };
        if (close < bytes.size()) erase(close);
        erase(open);
        cursor.Seek(std::min(at, cursor.Length()));
        // The marker goes together with its opening byte; otherwise every later marker would
        // belong to the wrong run.
        markers.Remove(uint32_t(k), 1);
        // The current link must keep naming the same marker: if marker 3 goes, a current index of
        // 5 becomes 4.
        if (currentLink == k)
            currentLink = -1;
        else if (currentLink > k)
            currentLink--;
        removed = true;
    }
    if (removed) ResetLayout();
    return removed;
}

// ---- Mouse, keys and commands ----

int ScreenText::Mouse(int message, int x, int y) {
    if (!ToObjectCoords(&x, &y)) return 0;
    const int object = InlineObjectAt(x, y);
    // The object gets coordinates relative to its own top left corner.
    auto toObject = [&](int msg) {
        ScreenObj* o = ScrObjOwner::ObjectAt(object);
        return o ? o->Mouse(msg, x - objData[size_t(object)].x + 0, y - objData[size_t(object)].y) : 0;
    };
    switch (message) {
    case WM_MOUSEMOVE:
        // The drag has three states: 0 is none, 1 is armed by kCmdDragVertical, 2 is dragging with
        // the mouse captured.
        if (dragState == 2) {
            HWND hwnd = WindowHandle();
            HDC dc = hwnd ? GetDC(hwnd) : nullptr;
            // DrawFocusRect inverts pixels, so drawing the frame again at the same place removes
            // it. That is why dragShown must always hold the frame now on screen.
            if (dc) DrawFocusRect(dc, &dragShown);
            const int dy = y - pressY;
            // Each frame is worked out from the starting rectangle and not from the last one
            // shown, and only y changes.
            dragShown = RECT{dragRect.left, dragRect.top + dy, dragRect.right, dragRect.bottom + dy};
            if (dc) {
                DrawFocusRect(dc, &dragShown);
                ReleaseDC(hwnd, dc);
            }
            return 1;
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (dragState == 1) {
            // A press anywhere but on the armed object cancels the drag and is then handled as an
            // ordinary press.
            if (object < 0 || current != dragObject) {
                dragState = 0;
            } else {
                LayOut();
                pressY = y;
                const ObjData& d = objData[size_t(object)];
                ScreenObj* o = ScrObjOwner::ObjectAt(object);
                const int top = owner ? owner->ObjectTop(this, 0) : 0, left = owner ? owner->ObjectLeft(this) : 0;
                dragRect = RECT{left + d.x, top + d.y, left + d.x + (o ? o->Width() : 0), top + d.y + d.height};
                dragShown = dragRect;
                if (HWND hwnd = WindowHandle()) {
                    HDC dc = GetDC(hwnd);
                    DrawFocusRect(dc, &dragShown);
                    ReleaseDC(hwnd, dc);
                }
                SetMouseCapture(this);
                dragState = 2;
            }
        }
        if (object >= 0 && toObject(message)) {
            SetCurrent(object);
            return 0;
        }
        if ((GetKeyState(VK_CONTROL) & 0x8000) || IsEditMode(0)) return 1;
        {
            // A press only makes the link current; opening it waits for the button to be released.
            const int k = LinkAt(x, y);
            if (k >= 0) {
                const uint8_t type = TypeOf(paragraph.Markers()[uint32_t(k)]);
                if (type != kMarkObject && type != kMarkFont) {
                    SetCurrentLink(k + 1);
                    return 1;
                }
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (dragState == 2) {
            ReleaseMouseCapture();
            return 1;
        }
        if (object >= 0) return toObject(message);
        if (!OpensOnClick() || IsEditMode(0) || currentLink < 0) return 0;
        const int k = LinkAt(x, y);
        // The button must come up over the run that is current, so moving off the link before
        // release opens nothing.
        if (k != currentLink) return 0;
        const uint8_t type = TypeOf(paragraph.Markers()[uint32_t(k)]);
        if (type == kMarkObject || type == kMarkFont) return 0;
        FollowLink();
        return 1;
    }
    case WM_LBUTTONDBLCLK: {
        if (object >= 0) return toObject(message);
        int position = 0;
        // The result can be ignored, because a position is stored even for a point beside the
        // text.
        PositionAtPoint(x, y, &position);
        const int k = OpenRunAt(uint32_t(position - 1));
        if (!IsEditMode(0) && k >= 0) {
            const uint8_t type = TypeOf(paragraph.Markers()[uint32_t(k)]);
            if (type != kMarkObject && type != kMarkFont) {
                SetCurrentLink(k + 1);
                FollowLink();
                return 1;
            }
        }
        // The word around the point.
        const std::vector<uint8_t> bytes = paragraph.Bytes();
        // Digits, ASCII letters, bytes from 0xC0 up and the two single values count as parts of a
        // word; blanks, punctuation and control bytes end it.
        auto letter = [](uint8_t b) {
            return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0 ||
                   b == 0xA8 || b == 0xB8;
        };
        // Both ends start at the point and move outwards. In "see link1 now", position 6 gives
        // offsets 4 and 9, passed on as positions 5 and 10. With no letter on either side the
        // range is empty.
        uint32_t from = uint32_t(position - 1), to = from;
        while (from > 0 && letter(bytes[from - 1])) from--;
        while (to < bytes.size() && letter(bytes[to])) to++;
        if (owner) owner->StartSelection(int(from) + 1, int(to) + 1, this, 0);
        return 1;
    }
    default: return 0;
    }
}

// A handled key is set to 0, and a key left as it is remains for the caller. In edit mode the
// current object sees the key before the editor does.
void ScreenText::KeyDown(int* key) {
    if (!*key) return;
    const bool edit = IsEditMode(0);
    if (edit) {
        if (*key == VK_ESCAPE && dragState == 2) {
            EndDrag();
            *key = 0;
            return;
        }
        if (ScreenObj* o = ScrObjOwner::ObjectAt(current)) {
            o->KeyDown(key);
            if (!*key) return;
        }
        EditKeyDown(key);
        return;
    }
    if (active && currentLink >= 0 && !edit) {
        int k = *key;
        // TAB moves like Down and Shift+TAB like Up, but *key keeps its value, so the viewer still
        // sees a TAB if the key is not used here.
        if (k == VK_TAB) k = (GetKeyState(VK_SHIFT) & 0x8000) ? VK_UP : VK_DOWN;
        if (k == VK_UP || k == VK_DOWN) {
            auto& markers = paragraph.Markers();
            int next = -1;
            if (k == VK_DOWN) {
                for (int i = currentLink + 1; i < int(markers.Count()) && next < 0; i++)
                    if (IsLinkMarker(markers[uint32_t(i)])) next = i;
            } else {
                for (int i = currentLink - 1; i >= 0 && next < 0; i--)
                    if (IsLinkMarker(markers[uint32_t(i)])) next = i;
            }
            int y = 0, firstLine = 0;
            if (next >= 0 && owner && owner->VisiblePart(owner->IndexOf(this), &y, &firstLine)) {
                int bottom = y, value = next + 1;
                LinkExtent(firstLine, &y, &bottom, &value, nullptr);
                // The step is taken only if the next link is wholly in view; if not, the key stays
                // unhandled and the current link does not change.
                if (y >= 0 && bottom <= owner->ViewHeight(this)) {
                    SetCurrentLink(next + 1);
                    *key = 0;
                    return;
                }
            }
            return;  // the viewer scrolls
        }
    }
    if (*key == VK_RETURN && currentLink >= 0) {
        FollowLink();
        *key = 0;
    }
}

void ScreenText::EndDrag() {
    HWND hwnd = WindowHandle();
    if (HDC dc = hwnd ? GetDC(hwnd) : nullptr) {
        DrawFocusRect(dc, &dragShown);
        ReleaseDC(hwnd, dc);
    }
    dragState = 0;
    // The distance dragged is the difference between the frame shown last and the starting one. If
    // it is zero, the paragraph is not marked as modified and no undo record is made.
    const int moved = dragShown.top - dragRect.top;
    const int k = paragraph.MarkerIndex(uint32_t(std::max(0, dragObject)));
    if (moved == 0 || k < 0) return;
    DocMarker& m = paragraph.Markers()[uint32_t(k)];
    {
        UndoGroup group(owner, 0);
        UndoRecord* record = nullptr;
        if (EditUndo::NewRecord(&record, owner, 0) && record) {
            record->type = 29;
            // The record keeps the object's index and its old offset, so it must be filled before
            // the marker changes.
            record->value = uint32_t(dragObject);
            record->data = m.value & 0xFFFF;
        }
        // The low 16 bits of the value are a signed vertical offset, and the upper 16 must be
        // kept. A value of 0x0005FFFE holds -2; moved by 7 it becomes 0x00050005.
        const uint16_t offset = uint16_t(int16_t(m.value & 0xFFFF) + moved);
        m.value = (m.value & 0xFFFF0000u) | offset;
    }
    paragraph.SetModified(1);
    ResetLayout();
    if (owner) owner->Relayout();
}

int ScreenText::Command(int id) {
    switch (id) {
    case kCmdOpenLink:
    case kCmdOpenLinkNewWindow: return FollowCommand(id);
    case kCmdInsertField: {
        FieldPicker* picker = CurrentFieldPicker();
        if (!IsEditMode(0) || !picker || !picker->Available(owner)) return 0;
        std::string reference;
        // A cancelled or empty choice still counts as handled, and nothing is written or recorded.
        if (!picker->Run(owner, &reference) || reference.empty()) return 1;
        StringsUser& cursor = paragraph.Text();
        // The caret is 1-based and the text offset is 0-based; the clamp keeps the insertion
        // inside the paragraph.
        const uint32_t at = uint32_t(std::clamp(caret - 1, 0, int(cursor.Length())));
        {
            UndoGroup group(owner, 0);
            UndoRecord* record = nullptr;
            if (EditUndo::NewRecord(&record, owner, 0) && record) {
                record->type = 8;
                record->value = at;
                // Holds the caret as it will be after the insertion: caret 5 and a reference of 8
                // bytes give 13, with the text written at offset 4.
                record->data = uint32_t(caret) + uint32_t(reference.size());
            }
            cursor.Seek(at);
            cursor.Write(reference.data(), uint32_t(reference.size()));
        }
        ResetLayout();
        caret += int(reference.size());
        if (owner) owner->Relayout();
        return 1;
    }
    case kCmdDragVertical:
        // The command only arms the drag for the current object; the next press on that object
        // starts it.
        if (!IsEditMode(0) || current < 0) return 0;
        dragState = 1;
        dragObject = current;
        return 1;
    default:
        if (IsEditMode(0))
            if (ScreenObj* o = ScrObjOwner::ObjectAt(current)) return o->Command(id);
        return 0;
    }
}

// The result says whether the command is known here, and bit 1 of *state whether it can run now.
// The bit is added with "or", so bits already set are kept. The edit commands are known only in
// edit mode, the link commands in both.
int ScreenText::CommandState(int id, int* state) {
    const bool edit = IsEditMode(0);
    switch (id) {
    case kCmdOpenLink:
    case kCmdOpenLinkNewWindow:
        if (currentLink >= 0 && uint32_t(currentLink) < paragraph.Markers().Count()) {
            const uint8_t type = TypeOf(paragraph.Markers()[uint32_t(currentLink)]);
            // These are the same two types that FollowCommand accepts.
            if (type == kMarkLink || type == kMarkContext) *state |= 1;
        }
        return 1;
    case kCmdInsertField: {
        FieldPicker* picker = CurrentFieldPicker();
        if (edit && picker && picker->Available(owner)) *state |= 1;
        return edit ? 1 : 0;
    }
    case kCmdDragVertical:
        if (edit && current >= 0) *state |= 1;
        return edit ? 1 : 0;
    default:
        if (edit)
            if (ScreenObj* o = ScrObjOwner::ObjectAt(current)) return o->CommandState(id, state);
        return 0;
    }
}

int ScreenText::Request(int code, intptr_t a, intptr_t b) {
    if (code == 25648) {
        if (owner) owner->RedrawObject(this);
        return 1;
    }
    if (code == 25649) {
        // The inline objects are asked in order until one answers; an object without a screen face
        // is passed over.
        for (uint32_t i = 0; i < paragraph.Count(); i++)
            if (ScreenObj* o = ScreenFace(paragraph.ObjectAt(i)); o && o->Request(code, a, b)) return 1;
    }
    return 0;
}
