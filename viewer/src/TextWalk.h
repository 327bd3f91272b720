// The walk over a paragraph's bytes that every pass of the screen text runs
// (wrapping, layout, painting, hit testing): one display line at a time,
// reporting stretches of printable bytes with their string offsets, marker
// bytes, note bytes, the selection ends of the line state and the text
// field's context-hit marks.
#pragma once

#include <cstdint>
#include <vector>

#include "core/BoxBytes.h"
#include "viewer/ScreenText.h"

namespace viewer_detail {

inline bool IsLineEnd(uint8_t b) { return b == 10 || b == 13 || b == 14; }
inline bool IsMarkup(uint8_t b) { return b <= 5 || IsLineEnd(b); }
inline bool IsSeparator(uint8_t b) { return b == ' ' || b == 9; }

// The index among the paragraph's inline objects of the object of a marker.
inline uint32_t ObjectIndexOf(UnsortCore<DocMarker, 10>* markers, uint32_t markerIndex) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < markerIndex && i < markers->Count(); i++)
        if (((*markers)[i].kind & 0xFF) == kMarkObject) n++;
    return n;
}

class WalkSink {
public:
    virtual ~WalkSink() = default;
    // Printable bytes [p, p + n) at string offset at; nonzero stops.
    virtual int Run(const uint8_t* p, uint32_t n, uint32_t at) = 0;
    // Events of the text walk: 1 byte 0 (marker index), 2 byte 1 (index of
    // the run opened last), 3 and 4 the selection start and end, 5 byte 4,
    // 6 byte 5, 7 and 8 a context hit opening and closing.
    virtual int Event(int event, uint32_t argument, uint32_t at) = 0;
};

class TextWalk {
public:
    TextWalk(const std::vector<uint8_t>& bytes, const std::vector<HitMark>& hits, PutOutLine& state)
        : bytes(bytes), hits(hits), state(state) {}

    // Moves to string offset p.
    void SeekTo(uint32_t p) {
        pos = p;
        markers = 0;
        for (uint32_t i = 0; i < p && i < bytes.size(); i++)
            if (bytes[i] == 0 || bytes[i] == 4) markers++;
        hit = 0;
        while (hit < hits.size() && hits[hit].offset < p) hit++;
        endReported = false;
    }

    // Walks one line: answers the line end that stopped it (the walk then
    // stands behind it), 0 at the end of the text, 1 when the sink stopped.
    int Line(WalkSink& sink) {
        const uint32_t size = uint32_t(bytes.size());
        while (pos < size) {
            if (Report(sink, pos)) return 1;
            const uint8_t b = bytes[pos];
            if (IsMarkup(b)) {
                const uint32_t at = pos++;
                if (IsLineEnd(b)) return b;
                int event = 0;
                uint32_t argument = 0;
                switch (b) {
                case 0: event = 1; argument = markers++; break;
                case 4: event = 5; argument = markers++; break;
                case 1: event = 2; argument = markers ? markers - 1 : 0; break;
                case 5: event = 6; argument = markers ? markers - 1 : 0; break;
                default: break;  // 2 and 3 are skipped
                }
                if (event && sink.Event(event, argument, at)) return 1;
                continue;
            }
            uint32_t end = pos + 1;
            while (end < size && !IsMarkup(bytes[end]) && !SplitAt(end)) end++;
            const uint32_t at = pos;
            pos = end;
            if (sink.Run(&bytes[at], end - at, at)) return 1;
        }
        if (!endReported) {
            endReported = true;
            if (Report(sink, size)) return 1;
        }
        return 0;
    }

    const std::vector<uint8_t>& bytes;
    const std::vector<HitMark>& hits;
    PutOutLine& state;
    uint32_t pos = 0;
    uint32_t markers = 0;  // marker bytes (0, 4) before pos
    size_t hit = 0;        // next context-hit mark
    bool endReported = false;

private:
    bool SplitAt(uint32_t p) const {
        return (hit < hits.size() && hits[hit].offset == p) || state.selStart == int64_t(p) ||
               state.selEnd == int64_t(p);
    }
    int Report(WalkSink& sink, uint32_t p) {
        while (hit < hits.size() && hits[hit].offset <= p) {
            const HitMark m = hits[hit++];
            if (m.offset == p && sink.Event(m.kind, uint32_t(hit - 1), p)) return 1;
        }
        const int64_t start = state.selStart;
        if (start == int64_t(p) && sink.Event(3, 0, p)) return 1;
        if (state.selEnd == int64_t(p)) {
            if (sink.Event(4, 0, p)) return 1;
            // The next stretch of a list may start right here.
            if (state.selStart != start && state.selStart == int64_t(p) && sink.Event(3, 0, p)) return 1;
        }
        return 0;
    }
};

// The events every pass handles alike; passes add what they do with runs
// and inline objects.
class LineSink : public WalkSink {
public:
    explicit LineSink(PutOutLine& state) : s(state) {}

    int Event(int event, uint32_t argument, uint32_t at) override {
        switch (event) {
        case 1: {
            if (!s.markers || argument >= s.markers->Count()) return 0;
            const DocMarker& m = (*s.markers)[argument];
            if ((m.kind & 0xFF) == kMarkObject) return Object(argument, at);
            if (!(m.kind & kRunMarker)) return 0;
            s.RunState(argument);
            break;
        }
        case 2:
            if (!(s.flags & (kInLink | kInFontRun))) return 0;
            s.flags &= ~(kInLink | kVisitedLink | kInFontRun);
            break;
        case 3:
            s.flags |= kInSelection;
            SelectionOpened();
            break;
        case 4:
            s.flags &= ~kInSelection;
            SelectionClosed();
            if (s.flags & kSelectionList) NextStretch(at);
            break;
        case 5: s.flags |= kInNote; break;
        case 6: s.flags &= ~kInNote; break;
        case 7: s.flags |= kInContextHit; break;
        case 8: s.flags &= ~kInContextHit; break;
        default: return 0;
        }
        s.ApplyStyle();
        return 0;
    }

    virtual int Object(uint32_t /*markerIndex*/, uint32_t /*at*/) { return 0; }
    virtual void SelectionOpened() {}
    virtual void SelectionClosed() {}

    // Takes the next stretch of the selection list that ends after at.
    void NextStretch(uint32_t at) {
        while (++s.selectionIndex < s.selectionList.size()) {
            const SelectionEl& e = s.selectionList[s.selectionIndex];
            const int64_t end = int64_t(e.endOffset) - 1;
            if (end > int64_t(at)) {
                s.selStart = int64_t(e.startOffset) - 1;
                s.selEnd = end;
                return;
            }
        }
        s.selStart = s.selEnd = int64_t(0x7FFFFFFF) - 1;
    }

    PutOutLine& s;
};

// Splits a printable piece as a line sees it: without justification the
// whole piece is one word part; with it, word parts and separator stretches
// come one by one, separators after the first word widened (StretchGap).
// word(p, n) and gap(p, n, width, stretched).
template <class Word, class Gap>
void Segments(PutOutLine& s, const uint8_t* p, uint32_t n, Word word, Gap gap) {
    if (!(s.flags & kJustify)) {
        word(p, n);
        return;
    }
    uint32_t i = 0;
    while (i < n) {
        uint32_t j = i;
        if (IsSeparator(p[i])) {
            while (j < n && IsSeparator(p[j])) j++;
            if (s.flags & kWordSeen) {
                const int w = s.StretchGap(int(j - i));
                s.flags &= ~kAfterHardEnd;
                gap(p + i, j - i, w, true);
            } else {
                gap(p + i, j - i, -1, false);
            }
        } else {
            while (j < n && !IsSeparator(p[j])) j++;
            word(p + i, j - i);
            s.flags |= kWordSeen;
        }
        i = j;
    }
}

inline int Measure(HDC dc, const uint8_t* p, uint32_t n, bool unformatted) {
    return GetSpacedTextExtent(dc, p, int(n), 0, nullptr, unformatted) & 0xFFFF;
}

}  // namespace viewer_detail
