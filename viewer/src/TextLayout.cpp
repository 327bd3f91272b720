// Wrapping, line counts and layout of a screen text, and the line state with
// its choice of fonts and colours.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TextWalk.h"
#include "core/PackedDate.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/SysFont.h"
#include "viewer/EditUndo.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"
#include "viewer/ViewerHooks.h"

using namespace viewer_detail;

namespace {

// The font all font runs share, and the description it was made from last.
struct RunFont {
    SysFont font;
    LOGFONTA made{};
    bool valid = false;
};
RunFont& SharedRunFont() {
    static RunFont f;
    return f;
}

// The pen a style draws its underline or strike-out with; null when the
// font draws its own lines or has none.
HPEN PenOf(int style) {
    SysFont* f = DisplayStyles().Style(style);
    if (!f || !f->penDrawn || !(f->metrics & 0x6000)) return nullptr;
    return f->underlinePen ? f->underlinePen->handle : SysColorPen(COLOR_WINDOWTEXT).handle;
}

// Index 0-16 of a colour in the table of font-run colours (auto, then the
// 16 colours of the styles' palette); -1 when absent.
int RunColourIndex(const FontRecord& r) {
    // Black counts as automatic and returns before the palette is searched, so a black palette
    // entry is not reported under its own number.
    if (r.red == 0 && r.green == 0 && r.blue == 0) return 0;
    for (int i = 1; i <= 16; i++) {
        const COLORREF c = StylePaletteColour(i);
        if (GetRValue(c) == r.red && GetGValue(c) == r.green && GetBValue(c) == r.blue) return i;
    }
    return -1;
}

// A style without a slot of its own gives a negative number; slot 0 then serves as the index into
// the offset tables.
int Slot(int style) { return std::max(0, BaselineSlot(style)); }

}  // namespace

// ---- The line state ----

void PutOutLine::ApplyStyle() {
    // Sets the font, colours, offsets and line pen that follow from the flags. Whoever changes a
    // flag has to call this again, since the device context keeps what was selected last.
    if ((flags & kFixedFont) || !dc) return;
    const ViewerFontMetrics& m = FontMetrics();
    SysFonts& styles = DisplayStyles();
    const bool hit = flags & kInContextHit;
    // A font run counts only when its index lies inside the table; otherwise the text falls back
    // on the font of its style.
    const bool run = (flags & kInFontRun) && fonts && fontRun >= 0 && uint32_t(fontRun) < fonts->Count();
    // Takes font and colours from the style, while fontOnly below leaves the colours as they are.
    // Calling the two in turn gives one style's colours with another style's font.
    auto whole = [&](int style) {
        if (SysFont* f = styles.Style(style)) f->SelectInto(dc);
        fontStyle = colourStyle = style;
    };
    auto fontOnly = [&](int style) {
        if (SysFont* f = styles.Style(style)) SelectObject(dc, f->handle);
        fontStyle = style;
    };
    // The order decides between flags that are set together: visited link before link, link before
    // note, note before normal.
    const int s = (flags & kVisitedLink) ? kStyleVisitedLink
                  : (flags & kInLink)    ? kStyleLink
                  : (flags & kInNote)    ? kStyleNote
                                         : kStyleNormal;
    // The hit style goes in first for its colours. For a link or note without a font run, fontOnly
    // then changes just the font, so the text keeps its own shape in the colours of a hit.
    if (hit) {
        whole(kStyleContextHit);
        top = m.topOffset[Slot(kStyleContextHit)];
        bottom = m.bottomOffset[Slot(kStyleContextHit)];
    }
    top = m.topOffset[Slot(s)];
    bottom = m.bottomOffset[Slot(s)];
    HPEN pen = nullptr;
    int penStyle = 0;  // the style whose pen the state takes
    if (hit) {
        if (s == kStyleNormal) {
            whole(kStyleContextHit);
            top = bottom = 0;
        } else if (run) {
            whole(s);
        } else {
            fontOnly(s);
        }
        SysFont* own = styles.Style(s);
        SysFont* seven = styles.Style(kStyleContextHit);
        if (((own ? own->metrics : 0) | (seven ? seven->metrics : 0)) & 0x6000) {
            pen = PenOf(kStyleContextHit);
            if (!pen) pen = SysColorPen(COLOR_WINDOWTEXT).handle;
        }
    } else {
        if (run)
            SelectFont(s);
        else
            whole(s);
        penStyle = s;
    }
    if (format & (kTitleParagraph | kUnformattedParagraph)) {
        const int t = (format & kTitleParagraph) ? kStyleTitle : kStyleUnformatted;
        top = bottom = 0;
        // Plain text and font runs take the paragraph's style. Links, notes and hits take only its
        // font, so that they keep the colours selected above.
        if (!hit && (s == kStyleNormal || run)) {
            if (run)
                SelectFont(t);
            else
                whole(t);
            penStyle = t;
        } else {
            fontOnly(t);
        }
    }
    // penStyle stays 0 in a context hit, so the pen chosen for the hit is not replaced.
    if (penStyle) pen = PenOf(penStyle);
    underlinePen = pen;
    // The selection comes last because it has to override the colours that selecting a font has
    // set. The background turns opaque to show the highlight, and the underline follows the colour
    // of the selected text.
    if (flags & kInSelection) {
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        if (underlinePen) underlinePen = SysColorPen(COLOR_HIGHLIGHTTEXT).handle;
        SetBkMode(dc, OPAQUE);
    } else {
        SetBkColor(dc, backgroundColour);
        SetBkMode(dc, TRANSPARENT);
    }
}

// Builds the font of a run from the style's font: face and size come from the style, weight, slant
// and lines from the run's attributes. Without a valid run or style nothing is selected, and the
// font in the device context stays.
void PutOutLine::SelectFont(int style) {
    SysFont* base = DisplayStyles().Style(style);
    if (!base || !fonts || fontRun < 0 || uint32_t(fontRun) >= fonts->Count()) return;
    const FontRecord r = (*fonts)[uint32_t(fontRun)];
    LOGFONTA lf{};
    GetObjectA(base->handle, sizeof lf, &lf);
    // Inside a link or a note the run keeps what marks the run: the style's
    // weight and slant stay under the run's own, and a run of the default
    // colour takes the style's colour (a bookmark on a bold word shows).
    const bool marked = style == kStyleLink || style == kStyleVisitedLink || style == kStyleNote;
    const bool styleBold = marked && lf.lfWeight >= FW_BOLD, styleItalic = marked && lf.lfItalic;
    lf.lfWeight = (r.attributes & 1) || styleBold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (r.attributes & 2) || styleItalic ? 1 : 0;
    lf.lfUnderline = (r.attributes & 4) ? 1 : 0;
    lf.lfStrikeOut = (r.attributes & 8) ? 1 : 0;
    // The height in pixels becomes one in points, stored as negative: 16 pixels at 96 per inch
    // give 16 * 72 / 96 = 12, so -12.
    lf.lfHeight = -MulDiv(std::abs(int(lf.lfHeight)), 72, ScreenCapabilities().logPixelsY);
    RunFont& shared = SharedRunFont();
    // With a pen the lines are drawn by the walk, else by the font itself.
    const int penDrawn = PenOf(style) ? 1 : 0;
    // The shared font is made again only when its description or its way of drawing lines has
    // changed, as this runs at every change of style.
    if (!shared.valid || shared.font.penDrawn != penDrawn || std::memcmp(&shared.made, &lf, sizeof lf) != 0) {
        shared.font.penDrawn = penDrawn;
        LOGFONTA copy = lf;
        shared.font.SetLogFont(&copy);
        // What is remembered is the description that was asked for, not the copy handed to
        // SetLogFont, so the next comparison stays like with like.
        shared.made = lf;
        shared.valid = true;
    }
    int index = RunColourIndex(r);
    if (marked && index == 0) index = base->colorIndex;
    if (index >= 0) shared.font.SetColor(index);
    shared.font.SelectInto(dc);
    // The font selected now belongs to no plain style, so neither number may go on naming one.
    fontStyle = colourStyle = -1;
}

// Returns the width of n separators and spreads the surplus pixels over the line's gaps. With a
// surplus of 7, three gaps and an accumulator of 0, the gaps get 2, 2 and 3 extra pixels. The
// remainder stays in the accumulator between calls, so the line must be taken from left to right.
int PutOutLine::StretchGap(int n) {
    int width = 0;
    int i = 0;
    // The first separator after a hard line end keeps its plain width. Justify takes the same one
    // off its number of gaps, and the two must agree.
    if (n > 0 && (flags & kAfterHardEnd)) {
        width += gapWidth;
        i = 1;
    }
    for (; i < n; i++) {
        width += gapWidth;
        accumulator += surplus;
        // The test of gapCount is needed: with 0 gaps the subtraction would change nothing and the
        // loop would not end.
        while (gapCount > 0 && accumulator >= gapCount) {
            width++;
            accumulator -= gapCount;
        }
    }
    return width;
}

// Adds the flags for the run a marker opens; it clears none, so the caller removes old ones first.
// A link marker holds the document itself, while a context marker holds an index into
// contextMarks, where the document is found.
void PutOutLine::RunState(uint32_t markerIndex) {
    if (!markers || markerIndex >= markers->Count()) return;
    const DocMarker& m = (*markers)[markerIndex];
    switch (m.kind & 0xFF) {
    case kMarkLink:
        flags |= kInLink;
        if (IsVisitedDoc(m.value)) flags |= kVisitedLink;
        break;
    case kMarkContext:
        flags |= kInLink;
        if (contextMarks && m.value < contextMarks->Count() && IsVisitedDoc((*contextMarks)[m.value].document))
            flags |= kVisitedLink;
        break;
    case kMarkFont:
        flags |= kInFontRun;
        fontRun = int(m.value);
        break;
    default: flags |= kInLink; break;
    }
}

// Keeps how far the line's objects reach beyond the text height h. With h 16, an object of height
// 40 and offset 4 reaches 4 below and 40 - 4 - 16 = 20 above, so the line grows to 40.
void PutOutLine::AddObject(const PutOutObj& object) {
    objects.push_back(object);
    maxBelow = std::max<int>(maxBelow, object.offset);
    maxAbove = std::max(maxAbove, object.height - object.offset - h);
}

// ---- Measuring ----

int GetSpacedTextExtent(HDC dc, const uint8_t* bytes, int count, int tabStops, const int* stopList, int unformatted) {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!unformatted) {
        const DWORD e = GetTabbedTextExtentA(dc, text, count, tabStops, stopList);
        return int(e & 0xFFFF0000u) | int(e & 0xFFFF);
    }
    // Unformatted text is measured in pieces: ordinary bytes by the system, box bytes at the
    // font's average width each. Two letters, two box bytes and a letter give the extents of both
    // letter pieces plus twice that average.
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int width = 0, height = tm.tmHeight;
    int i = 0;
    while (i < count) {
        int j = i;
        while (j < count && !IsBoxByte(bytes[j])) j++;
        if (j > i) {
            const DWORD e = GetTabbedTextExtentA(dc, text + i, j - i, tabStops, stopList);
            width += int(e & 0xFFFF);
            height = int(e >> 16);
        }
        while (j < count && IsBoxByte(bytes[j])) {
            width += tm.tmAveCharWidth;
            j++;
        }
        i = j;
    }
    // Packed like the result of GetTabbedTextExtentA, height in the high word and width in the low
    // one, so callers unpack both branches alike.
    return int(uint32_t(height & 0xFFFF) << 16 | uint32_t(width & 0xFFFF));
}

// ---- ScreenText: construction and the owner face ----

ScreenText::ScreenText(DocObjText& paragraph_) : ScrObjOwner(&paragraph_), paragraph(paragraph_) {}

ScreenText::~ScreenText() = default;

// The inline objects get the paragraph as their owner, so that their requests climb through it. It
// must run again whenever the paragraph gets another owner.
void ScreenText::SetOwner(ScrObjOwner* newOwner) {
    ScreenObj::SetOwner(newOwner);
    for (uint32_t i = 0; i < paragraph.Count(); i++)
        if (ScreenObj* o = ScreenFace(paragraph.ObjectAt(i))) o->SetOwner(this);
}

// Here and in the forwarding methods below, the paragraph passes itself on in place of the inline
// object, because its owner knows only the paragraph.
int ScreenText::AvailableWidth(ScreenObj*) { return owner ? owner->AvailableWidth(this) : 0; }
int ScreenText::LeftOf(ScreenObj*) { return 0; }
int ScreenText::ViewHeight(ScreenObj*) { return LinesHeight(0, -1, -1, nullptr, 1); }
int ScreenText::ClientWidth(ScreenObj*) { return owner ? owner->ClientWidth(this) : 0; }

// The rectangle comes in paragraph coordinates and is moved by the paragraph's place in its owner.
// With nested owners, each paragraph on the way adds its own offset.
void ScreenText::InvalidateRect(const RECT& rect) {
    if (!owner) return;
    const int top = owner->ObjectTop(this, 0), left = owner->ObjectLeft(this);
    owner->InvalidateRect(RECT{rect.left + left, rect.top + top, rect.right + left, rect.bottom + top});
}

void ScreenText::Request(int code, intptr_t parameter) {
    if (owner) owner->Request(code, parameter);
}

void ScreenText::SetFormat(int word) {
    if (uint16_t(word) == paragraph.Style()) return;
    {
        // The undo record must take the old style before SetStyle replaces it. The braces end the
        // group before the layout is dropped and the owner is told.
        UndoGroup group(owner, 0);
        UndoRecord* record = nullptr;
        if (EditUndo::NewRecord(&record, owner, 0) && record) {
            record->type = 9;
            record->data = paragraph.Style();
        }
        paragraph.SetStyle(uint16_t(word));
    }
    paragraph.SetModified(1);
    ResetLayout();
    if (owner) owner->RelayoutObject(this);
}

// Positions start at 1 and offsets at 0, so position 1 means offset 0, and anything lower is
// treated as 1. With after set, the answer is the line below.
int ScreenText::LineOfPosition(int position, int after) {
    return LineOfOffset(uint32_t(std::max(1, position) - 1)) + (after ? 1 : 0);
}

void ScreenText::Relayout() {
    ResetLayout();
    if (owner) owner->RelayoutObject(this);
}
void ScreenText::RelayoutObject(ScreenObj*) { Relayout(); }
int ScreenText::IsVisible(ScreenObj*) { return owner ? owner->IsVisible(this) : 0; }
int ScreenText::OpensOnClick() { return owner ? owner->OpensOnClick() : 0; }
int ScreenText::SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int) {
    ranges.clear();
    if (mode) *mode = 0;
    return 0;
}
int ScreenText::SelectionBounds(int* from, int* to, int* mode, int) {
    *from = *to = kEndPosition;
    if (mode) *mode = 0;
    return 0;
}
void ScreenText::StartSelection(int, int, ScreenObj*, int) {}
void ScreenText::ExtendSelection(int, ScreenObj*, int) {}
int ScreenText::IsEditMode(int ignored) { return owner ? owner->IsEditMode(ignored) : 0; }
void ScreenText::MarkChanged() {
    if (owner) owner->MarkChanged();
}
int ScreenText::KeepCaretX(int x) { return owner ? owner->KeepCaretX(x) : x; }
HWND ScreenText::WindowHandle() { return owner ? owner->WindowHandle() : nullptr; }
// The inline object's coordinates become the paragraph's by adding its place from the last layout;
// no new layout is made here.
void ScreenText::ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) {
    if (!owner) return;
    for (size_t i = 0; i < objData.size(); i++)
        if (ScrObjOwner::ObjectAt(int(i)) == object) {
            x += objData[i].x;
            y += objData[i].y;
        }
    owner->ScheduleIdleDraw(x, y, height, placeCaret, scroll, this);
}
// objData is filled only by LayOut, so the layout has to be up to date before the object is looked
// up. An unknown object gives 0.
int ScreenText::ObjectTop(ScreenObj* object, int) {
    LayOut();
    for (size_t n = 0; n < objData.size(); n++)
        if (ScrObjOwner::ObjectAt(int(n)) == object) return objData[n].y;
    return 0;
}
void ScreenText::SetMouseCapture(ScreenObj*) {
    if (owner) owner->SetMouseCapture(this);
}
void ScreenText::ReleaseMouseCapture() {
    if (owner) owner->ReleaseMouseCapture();
}

// ---- Wrapping ----

namespace {

// The wrapping callback: words, separators and inline objects of one hard
// line, and the break positions they call for.
class WrapRun : public LineSink {
public:
    WrapRun(PutOutLine& state, std::vector<uint32_t>& breaks_, int avail_, int indent_, bool unformatted_,
             ScrObjOwner* objectOwner_)
        : LineSink(state), breaks(breaks_), avail(avail_), indent(indent_), unformatted(unformatted_),
          objectOwner(objectOwner_) {}

    // Starts a line at offset start. lastBreak and wordStart become equal, which the other methods
    // read as "nothing has been settled on this line yet".
    void ResetLine(int startX, uint32_t start) {
        x = startX;
        lastBreak = wordStart = start;
        pending = wordWidth = separatorWidth = 0;
    }

    // A word can arrive in several pieces when its style changes inside, so the widths add up
    // across calls and kInWord remembers where the last piece ended. A word is settled only when
    // the separators after it are over.
    int Run(const uint8_t* p, uint32_t n, uint32_t at) override {
        uint32_t i = 0;
        while (i < n) {
            uint32_t j = i;
            if (s.flags & kInWord) {
                while (j < n && !IsSeparator(p[j])) j++;
                if (j > i) {
                    const int w = Measure(s.dc, p + i, j - i, unformatted);
                    pending += w;
                    wordWidth += w;
                }
                if (j < n) {
                    s.flags &= ~kInWord;
                    s.flags |= kWordSeen;
                }
            } else {
                while (j < n && IsSeparator(p[j])) j++;
                if (j > i) {
                    // In a justified line, separators after the first word count at the blank
                    // width, as MeasureRun counts them. Otherwise the wrapping and the later
                    // stretching would start from different widths.
                    const int w = (s.flags & (kJustify | kWordSeen)) == (kJustify | kWordSeen)
                                      ? int(j - i) * s.gapWidth
                                      : Measure(s.dc, p + i, j - i, unformatted);
                    pending += w;
                    separatorWidth += w;
                }
                if (j == n) return 0;  // the separators may go on in the next piece
                Settle(at + j);
            }
            i = j;
        }
        return 0;
    }

    // An inline object can be broken before and after. The word in front of it is settled first,
    // so that x is right when the object is tested.
    int Object(uint32_t markerIndex, uint32_t at) override {
        if (pending) Settle(at);
        const int w = ObjectWidth(markerIndex);
        x += w;
        if (x > avail) {
            // An object with nothing before it on its line would fit no better on the next one, so
            // the break goes behind it. Otherwise the break goes before it, and it opens the next
            // line at indent + w.
            if (wordStart == lastBreak) {
                // A blank right after the object (where an earlier wrap had
                // its soft line end) takes the break, so that rewrapping
                // never adds a line end.
                const bool blank = bytes && at + 1 < bytes->size() && (*bytes)[at + 1] == ' ';
                Break(blank ? at + 2 : at + 1);
                x = indent;
            } else {
                Break(at);
                x = indent + w;
            }
            wordStart = lastBreak;
        } else {
            // Text right behind the object starts a new word, which can move to the next line
            // without the object.
            wordStart = at + 1;
        }
        widest = std::max(widest, w);
        s.flags |= kInWord;
        return 0;
    }

    // The last word of a hard line has no separators after it to settle it. If it does not fit it
    // gets a break before it, unless it is alone on the line.
    void EndLine() {
        x += pending;
        if (x > avail && wordStart != lastBreak) Break(wordStart);
        widest = std::max(widest, wordWidth);
        pending = wordWidth = separatorWidth = 0;
    }

    // The widest piece that cannot be broken, a word or an object. ResetLine leaves it alone, so
    // it covers the whole text.
    int widest = 0;
    const std::vector<uint8_t>* bytes = nullptr;

private:
    // Adds the finished word with its separators and breaks if needed. With avail 100 and x 80, a
    // pending 30 with 12 of separators ends at 98 without them, so the word stays and the break
    // follows its blanks. With 4 of separators it ends at 106, so the word moves down and x
    // becomes indent + 30. A word alone on its line stays there, however wide.
    void Settle(uint32_t next) {
        x += pending;
        if (x > avail) {
            if (wordStart == lastBreak || x - separatorWidth <= avail) {
                Break(next);
                x = indent;
            } else {
                Break(wordStart);
                x = indent + pending;
            }
        }
        widest = std::max(widest, wordWidth);
        pending = wordWidth = separatorWidth = 0;
        wordStart = next;
        s.flags |= kInWord;
    }
    void Break(uint32_t p) {
        breaks.push_back(p);
        lastBreak = p;
    }
    // Markers of all kinds share one numbering, so the marker's index is first turned into the
    // number of the object among the objects.
    int ObjectWidth(uint32_t markerIndex) {
        if (!objectOwner || !s.markers) return 0;
        ScreenObj* o = objectOwner->ObjectAt(int(ObjectIndexOf(s.markers, markerIndex)));
        return o ? o->Width() : 0;
    }

    std::vector<uint32_t>& breaks;
    int avail, indent;
    bool unformatted;
    ScrObjOwner* objectOwner;
    // x is the settled width of the line, and pending is what has been measured after it.
    // wordWidth and separatorWidth are the two parts of pending.
    int x = 0, pending = 0, wordWidth = 0, separatorWidth = 0;
    // lastBreak is the offset where the current line begins, and wordStart is where the word being
    // read begins. Both count in the text as it was before any soft line end is inserted.
    uint32_t lastBreak = 0, wordStart = 0;
};

}  // namespace

// Wraps by rewriting the text itself: 13 replaces a blank and 14 a TAB at the end of a line. It
// first takes out the old soft ends, then collects break offsets, and only then writes the new
// ends. The length changes only where a 13 is inserted behind an inline object.
void ScreenText::WrapText(StringsUser& cursor, uint32_t length, int width, uint16_t format,
                          UnsortCore<DocMarker, 10>* markers, ContextMarkTable* contextMarks,
                          FontAttrTable* fonts, int indent, uint32_t extraFlags, int* widest, ScrObjOwner* owner,
                          const std::vector<HitMark>* hits) {
    std::vector<uint8_t> bytes(length);
    VMapText* text = cursor.Text();
    // Kept and put back at the end, because wrapping is not an edit by the user.
    const uint32_t modified = text ? text->modified : 0;
    if (length) {
        cursor.Seek(0);
        cursor.Read(bytes.data(), length, MustFill::Yes);
    }
    // Old wrapping never survives: soft line ends become what they stood for.
    for (uint32_t i = 0; i < length; i++) {
        if (bytes[i] != 13 && bytes[i] != 14) continue;
        bytes[i] = bytes[i] == 13 ? ' ' : 9;
        cursor.Seek(i);
        cursor.PutChar(bytes[i]);
    }
    MemoryDC dc;
    PutOutLine s;
    s.dc = dc.dc;
    s.format = format;
    s.markers = markers;
    s.contextMarks = contextMarks;
    s.fonts = fonts;
    s.flags = extraFlags;
    s.gapWidth = FontMetrics().blankWidth;
    s.backgroundColour = GetSysColor(COLOR_WINDOW);
    const std::vector<HitMark> none;
    std::vector<uint32_t> breaks;
    // The 24 taken off here is also taken off in LineShift and Justify. If they differed, lines
    // would be wrapped to one width and aligned to another.
    WrapRun sink(s, breaks, width - 24, indent, (format & kUnformattedParagraph) != 0, owner);
    sink.bytes = &bytes;
    TextWalk walk(bytes, hits ? *hits : none, s);
    walk.SeekTo(0);
    s.ApplyStyle();
    const bool justified = (format & kAlignMask) == kAlignJustified;
    bool first = true;
    for (;;) {
        sink.ResetLine(first ? 0 : indent, walk.pos);
        s.flags = (s.flags & ~(kWordSeen | kJustify)) | kInWord | (justified ? kJustify : 0);
        const int end = walk.Line(sink);
        sink.EndLine();
        first = false;
        // Soft ends were taken out above, so only a hard end, 10, leads to another line.
        if (end != 10) break;
    }
    // Each break turns the last blank or TAB before it into a soft line end,
    // or goes in right after an inline object; a hard line end stops the
    // scan, so that a break never reaches into an earlier hard line.
    uint32_t inserted = 0;
    for (uint32_t p0 : breaks) {
        // The breaks were collected before anything was inserted. A break at 40 lies at 42 once
        // two soft ends have gone in before it.
        const uint32_t p = p0 + inserted;
        // A break is the offset where the next line starts, so the scan begins one byte before it
        // and runs backwards.
        for (uint32_t i = p; i-- > 0;) {
            const uint8_t b = bytes[i];
            if (b == ' ' || b == 9) {
                bytes[i] = b == ' ' ? 13 : 14;
                cursor.Seek(i);
                cursor.PutChar(bytes[i]);
                break;
            }
            if (b == 13 || b == 14 || b == 10) break;
            if (b == 0 && markers) {
                // The markers follow the order of their opening bytes, 0 and 4, so the number of
                // such bytes before i is the index of this one.
                uint32_t k = 0;
                for (uint32_t j = 0; j < i; j++)
                    if (bytes[j] == 0 || bytes[j] == 4) k++;
                if (k < markers->Count() && ((*markers)[k].kind & 0xFF) == kMarkObject) {
                    // No blank can be replaced here, so the soft end is added to the working copy
                    // and the stored text alike; both must keep the same offsets for the breaks
                    // that follow.
                    bytes.insert(bytes.begin() + i + 1, uint8_t(13));
                    cursor.Seek(i + 1);
                    cursor.InsertChar(13);
                    // The field's marks behind it keep their characters.
                    if (text && text->marks) {
                        const uint32_t at = cursor.Start() + i + 1;
                        for (gsPtr& m : *text->marks)
                            if (m.offset >= at) m.offset++;
                    }
                    inserted++;
                    break;
                }
            }
        }
    }
    if (text) text->modified = modified;
    if (widest) *widest = sink.widest;
}

void ScreenText::WrapLines() {
    // Unformatted paragraphs keep their own lines and are not wrapped. A wrapped paragraph stays
    // as it is until the flag is cleared, so a change of width has to reset it.
    if ((paragraph.Style() & kUnformattedParagraph) || wrapped) return;
    StringsUser& cursor = paragraph.Text();
    const uint32_t at = cursor.Tell();
    const std::vector<HitMark> hits = HitMarks();
    WrapText(cursor, cursor.Length(), AvailableWidth(this), paragraph.Style(), &paragraph.Markers(),
             &paragraph.ContextMarks(), &paragraph.Fonts(), 0, 0, &widest, this, &hits);
    // WrapText moves the paragraph's cursor, so its old place is put back, held within the text.
    cursor.Seek(std::min(at, cursor.Length()));
    wrapped = true;
    // The soft line ends may have moved, which makes the stored line starts wrong.
    linesValid = false;
    MarkChanged();
}

// The marks count from the start of the whole text, the results from the start of this paragraph.
// With start 100 and length 50, a mark at 150 becomes 50: the end is included, so that a closing
// mark there is not lost.
std::vector<HitMark> ScreenText::HitMarks() {
    std::vector<HitMark> out;
    StringsUser& cursor = paragraph.Text();
    VMapText* text = cursor.Text();
    if (!text || !text->marks) return out;
    const uint32_t start = cursor.Start(), end = start + cursor.Length();
    for (const gsPtr& m : *text->marks)
        if ((m.code == 7 || m.code == 8) && m.offset >= start && m.offset <= end)
            out.push_back(HitMark{m.offset - start, m.code});
    return out;
}

// ---- Lines ----

void ScreenText::EnsureLines() {
    // The length is compared too, so an edit that makes the text longer or shorter renews the
    // lines by itself. An edit that keeps the length has to go through ResetLayout.
    if (linesValid && lineStarts.size() && paragraph.Text().Length() == cachedLength) return;
    if (!wrapped && !laidOut) ResetLayout();
    WrapLines();
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    lineStarts.assign(1, 0);
    for (uint32_t i = 0; i < bytes.size(); i++)
        if (IsLineEnd(bytes[i])) lineStarts.push_back(i + 1);
    cachedLength = uint32_t(bytes.size());
    linesValid = true;
}

// Any line past the last gives the length of the text, so LineStart(line + 1) is the end of a line
// even for the last one.
uint32_t ScreenText::LineStart(int line) {
    EnsureLines();
    if (line <= 0) return 0;
    if (size_t(line) >= lineStarts.size()) return paragraph.Text().Length();
    return lineStarts[size_t(line)];
}

int ScreenText::LineCount() {
    EnsureLines();
    return int(lineStarts.size());
}

int ScreenText::LineHeight() {
    const ViewerFontMetrics& m = FontMetrics();
    const uint16_t f = paragraph.Style();
    if (f & kTitleParagraph) return m.titleHeight;
    if (f & kUnformattedParagraph) return m.unformattedHeight;
    return m.lineHeight;
}

int ScreenText::TextLength() { return int(paragraph.Text().Length()); }

bool ScreenText::HasInlineObjects() {
    for (uint32_t i = 0; i < paragraph.Markers().Count(); i++)
        if ((paragraph.Markers()[i].kind & 0xFF) == kMarkObject) return true;
    return false;
}

// The height a line needs beyond LineHeight because of its objects. Before LayOut has filled the
// table it is 0, so callers with inline objects lay out first.
int ScreenText::LineExtent(int line) const {
    return size_t(line) < lineExtras.size() ? lineExtras[size_t(line)] : 0;
}

// Adds up whole lines from first, down with direction 1 and up otherwise. A negative maxHeight or
// last means no limit. *next gets the first line not taken: lines of 16 with a maxHeight of 40
// give 32, and 2 in *next.
int ScreenText::LinesHeight(int first, int maxHeight, int last, int* next, int direction) {
    const int n = LineCount();
    const int h = LineHeight();
    if (HasInlineObjects()) LayOut();
    int total = 0;
    if (direction == 1) {
        if (first < 0) first = 0;
        if (first >= n) {
            if (next) *next = n;
            return 0;
        }
        int i = first;
        for (; i < n && (last < 0 || i <= last); i++) {
            const int lh = h + LineExtent(i);
            if (maxHeight >= 0 && total + lh > maxHeight) break;
            total += lh;
        }
        if (next) *next = i;
        return total;
    }
    // Going up, last is the topmost line to take, and *next is -1 when everything up to the top
    // fitted.
    int i = std::min(first, n - 1);
    for (; i >= 0 && (last < 0 || i >= last); i--) {
        const int lh = h + LineExtent(i);
        if (maxHeight >= 0 && total + lh > maxHeight) break;
        total += lh;
    }
    if (next) *next = i;
    return total;
}

int ScreenText::LineAtY(int y) {
    // At least 1, because the height is divided by below.
    const int h = std::max(1, LineHeight());
    if (!wrapped && !(paragraph.Style() & kUnformattedParagraph)) {
        // An estimate, so that a long document scrolls before it is wrapped.
        const int length = int(paragraph.Text().Length());
        const int perLine = std::max(1, AvailableWidth(this) / std::max(1, FontMetrics().averageCharWidth));
        // A quarter is added for line ends that leave space unused: 1000 characters at 100 to a
        // line are taken as 1250 / 100 + 1 = 13 lines.
        const int lines = (length + length / 4) / perLine + 1;
        if (y < 0) return lines - 1;
        return std::min(y / h, lines - 1);
    }
    const int n = LineCount();
    if (y < 0) return n - 1;
    // Lines with objects differ in height, so y cannot simply be divided; the lines are added up
    // until one reaches past y.
    if (HasInlineObjects()) {
        LayOut();
        int top = 0;
        for (int i = 0; i < n; i++) {
            top += h + LineExtent(i);
            if (y < top) return i;
        }
        return n - 1;
    }
    return std::min(y / h, n - 1);
}

int ScreenText::YOfLine(int line) {
    const int n = LineCount();
    line = std::min(line, n - 1);
    if (line <= 0) return 0;
    if (HasInlineObjects()) return LinesHeight(0, -1, line - 1, nullptr, 1);
    return line * LineHeight();
}

int ScreenText::ClampLine(int line) {
    if (paragraph.Text().Length() == 0) return 0;
    return std::clamp(line, 0, LineCount() - 1);
}

// The three flags go together, because the line starts follow from the wrapping and the layout
// from the line starts. Soft ends already in the text stay there until the next WrapText.
void ScreenText::ResetLayout() {
    widest = -1;
    wrapped = linesValid = laidOut = false;
}

int ScreenText::Invalidate(int kind, intptr_t a, intptr_t b) {
    switch (kind) {
    case kInvalidateWidth:
        // The lines of unformatted text do not depend on the width, so nothing is dropped and 0
        // reports no change.
        if (paragraph.Style() & kUnformattedParagraph) return 0;
        wrapped = linesValid = laidOut = false;
        widest = -1;
        return 1;
    case kInvalidateLayout: widest = -1; return 1;
    case kInvalidateDates: return RegenerateDates();
    case kInvalidateInline: {
        int any = 0;
        for (uint32_t i = 0; i < paragraph.Count(); i++)
            if (ScreenObj* o = ScreenFace(paragraph.ObjectAt(i))) any |= o->Invalidate(kind, a, b) ? 1 : 0;
        return any;
    }
    default: return 0;
    }
}

// Writes the text of each date marker anew, between its opening byte 0 and closing byte 1, in the
// form PackedDateToText gives now. A marker without a matching pair of bytes is passed over. The
// result tells whether anything changed.
int ScreenText::RegenerateDates() {
    int changed = 0;
    StringsUser& cursor = paragraph.Text();
    const uint32_t modified = cursor.Text() ? cursor.Text()->modified : 0;
    for (uint32_t k = 0; k < paragraph.Markers().Count(); k++) {
        const DocMarker m = paragraph.Markers()[k];
        if ((m.kind & 0xFF) != 1) continue;
        // Read again for each marker, since a date replaced before may have moved everything
        // behind it.
        const std::vector<uint8_t> bytes = paragraph.Bytes();
        uint32_t seen = 0, open = 0;
        bool found = false;
        for (uint32_t i = 0; i < bytes.size(); i++)
            if (bytes[i] == 0 || bytes[i] == 4) {
                if (seen++ == k) {
                    open = i;
                    found = true;
                    break;
                }
            }
        if (!found || bytes[open] != 0) continue;
        uint32_t close = open + 1;
        while (close < bytes.size() && bytes[close] != 1) close++;
        if (close >= bytes.size()) continue;
        char date[64];
        PackedDateToText(m.value, date, sizeof date);
        const std::string now(bytes.begin() + open + 1, bytes.begin() + close);
        // An unchanged date is not rewritten, so the layout survives when no date differs.
        if (now == date) continue;
        cursor.Seek(open + 1);
        cursor.Erase(close - open - 1);
        cursor.Seek(open + 1);
        cursor.Write(date, uint32_t(std::strlen(date)));
        changed = 1;
    }
    if (changed) {
        // A date shown in another form is not an edit, so the text's modified value is put back.
        if (cursor.Text()) cursor.Text()->modified = modified;
        ResetLayout();
    }
    return changed;
}

// Unformatted text gives the width of its longest line, kept until the layout is reset. Other text
// is wrapped anew and gives its widest word or object, not the width of a line.
int ScreenText::Width() {
    if (paragraph.Style() & kUnformattedParagraph) {
        if (widest >= 0) return widest;
        // The widest line, adding the width of every run of each line.
        const std::vector<uint8_t> bytes = paragraph.Bytes();
        const std::vector<HitMark> hits = HitMarks();
        MemoryDC dc;
        PutOutLine s;
        s.dc = dc.dc;
        s.format = paragraph.Style();
        s.markers = &paragraph.Markers();
        s.contextMarks = &paragraph.ContextMarks();
        s.fonts = &paragraph.Fonts();
        s.backgroundColour = GetSysColor(COLOR_WINDOW);
        struct Sink : LineSink {
            using LineSink::LineSink;
            int Run(const uint8_t* p, uint32_t n, uint32_t) override {
                s.x += Measure(s.dc, p, n, true);
                return 0;
            }
            int Object(uint32_t markerIndex, uint32_t) override {
                s.x += text->ObjectWidthOf(markerIndex);
                return 0;
            }
            ScreenText* text = nullptr;
        } sink(s);
        sink.text = this;
        TextWalk walk(bytes, hits, s);
        walk.SeekTo(0);
        s.ApplyStyle();
        int w = 0;
        for (;;) {
            s.x = 0;
            const int end = walk.Line(sink);
            w = std::max(w, s.x);
            if (end == 0 || end == 1) break;
        }
        widest = w;
        return widest;
    }
    ResetLayout();
    WrapLines();
    return widest;
}

// Does not start a wrapping: wrapped text gives at least the available width, or more if one word
// or object is wider, and text not yet wrapped gives 0.
int ScreenText::LaidOutWidth() {
    if (paragraph.Style() & kUnformattedParagraph) return Width();
    if (!wrapped) return 0;
    return std::max(AvailableWidth(this), widest);
}

int ScreenText::ObjectWidthOf(uint32_t markerIndex) {
    ScreenObj* o = ScrObjOwner::ObjectAt(int(ObjectIndexOf(&paragraph.Markers(), markerIndex)));
    return o ? o->Width() : 0;
}

// ---- Layout ----

void ScreenText::InitLineState(PutOutLine& s, uint32_t offset) {
    InitLineState(s, offset, paragraph.Bytes(), HitMarks());
}

// Finds the state at any offset by going through the text from its start, since runs can begin
// many lines earlier. Only the flags named below are worked out again; the others stay as the
// caller set them.
void ScreenText::InitLineState(PutOutLine& s, uint32_t offset, const std::vector<uint8_t>& bytes,
                               const std::vector<HitMark>& hits) {
    s.flags &= ~(kInLink | kVisitedLink | kInNote | kInFontRun | kInContextHit | kInSelection);
    // The start is left out and the end included: with selStart 4 and selEnd 8, offsets 5 to 8 are
    // selected.
    if (s.selStart < int64_t(offset) && int64_t(offset) <= s.selEnd) s.flags |= kInSelection;
    // The last mark at or before the offset decides. Stopping at the first one beyond it relies on
    // the marks being in ascending order.
    for (const HitMark& m : hits) {
        if (m.offset > offset) break;
        if (m.kind == 7)
            s.flags |= kInContextHit;
        else
            s.flags &= ~kInContextHit;
    }
    // Runs opened by 0 and closed by 1 can overlap those opened by 4 and closed by 5, so each kind
    // keeps its own open marker. An inline object is also a byte 0 but opens no run.
    int open0 = -1, open4 = -1;
    uint32_t k = 0;
    for (uint32_t i = 0; i < offset && i < bytes.size(); i++) {
        switch (bytes[i]) {
        case 0:
            if (k >= s.markers->Count() || ((*s.markers)[k].kind & 0xFF) != kMarkObject) open0 = int(k);
            k++;
            break;
        case 1: open0 = -1; break;
        case 4: open4 = int(k++); break;
        case 5: open4 = -1; break;
        default: break;
        }
    }
    // The flags of both open runs add up. If both are font runs, the one opened by 0 is taken last
    // and its font holds.
    for (int open : {open4, open0}) {
        if (open < 0 || uint32_t(open) >= s.markers->Count()) continue;
        const DocMarker& m = (*s.markers)[uint32_t(open)];
        if ((m.kind & 0xFF) == kMarkNote)
            s.flags |= kInNote;
        else if (m.kind & kRunMarker)
            s.RunState(uint32_t(open));
    }
    s.ApplyStyle();
}

void ScreenText::PrepareState(PutOutLine& s, HDC dc) {
    s.dc = dc;
    s.h = LineHeight();
    s.format = paragraph.Style();
    s.markers = &paragraph.Markers();
    s.contextMarks = &paragraph.ContextMarks();
    s.fonts = &paragraph.Fonts();
    s.text = this;
    s.gapWidth = FontMetrics().blankWidth;
    s.backgroundColour = GetSysColor(COLOR_WINDOW);
}

int ScreenText::LineShift(PutOutLine& s, int width) {
    const int avail = AvailableWidth(this);
    switch (s.format & kAlignMask) {
    case kAlignRightText: return avail - 24 < width ? 0 : avail - width - 24;
    case kAlignCentreText: return avail - 24 < width ? 0 : (avail - width - 24) / 2;
    default: return 0;
    }
}

namespace {

// Measures a justified line: its natural width with each counted separator
// at the blank width, and the separators after its first word.
class MeasureRun : public LineSink {
public:
    MeasureRun(PutOutLine& state, ScreenText* text_, bool unformatted_)
        : LineSink(state), text(text_), unformatted(unformatted_) {}
    int Run(const uint8_t* p, uint32_t n, uint32_t) override {
        uint32_t i = 0;
        while (i < n) {
            uint32_t j = i;
            if (IsSeparator(p[i])) {
                while (j < n && IsSeparator(p[j])) j++;
                // Separators before the first word keep their natural width and are not counted,
                // so the indentation of a line is not stretched.
                if (s.flags & kWordSeen) {
                    gaps += int(j - i);
                    width += int(j - i) * s.gapWidth;
                } else {
                    width += Measure(s.dc, p + i, j - i, unformatted);
                }
            } else {
                while (j < n && !IsSeparator(p[j])) j++;
                width += Measure(s.dc, p + i, j - i, unformatted);
                s.flags |= kWordSeen;
            }
            i = j;
        }
        return 0;
    }
    int Object(uint32_t markerIndex, uint32_t) override {
        width += text->ObjectWidthOf(markerIndex);
        // An object counts as a word, so the separators behind it can be stretched.
        s.flags |= kWordSeen;
        return 0;
    }
    ScreenText* text;
    bool unformatted;
    int width = 0, gaps = 0;
};

}  // namespace

// Prepares the stretching of the line the walk stands at. It runs through the line once on a copy
// of the state and with a second walk, so the real ones still stand at its start. Lines that are
// not justified leave with all three values at 0.
void ScreenText::Justify(PutOutLine& s, TextWalk& walk, bool afterHardEnd) {
    s.surplus = s.gapCount = s.accumulator = 0;
    s.flags &= ~(kJustify | kAfterHardEnd | kWordSeen);
    if ((s.format & kAlignMask) != kAlignJustified || (s.format & kUnformattedParagraph)) return;
    s.flags |= kJustify | (afterHardEnd ? kAfterHardEnd : 0);
    PutOutLine copy;
    copy.dc = s.dc;
    copy.h = s.h;
    copy.flags = s.flags;
    copy.format = s.format;
    copy.markers = s.markers;
    copy.gapWidth = s.gapWidth;
    copy.fonts = s.fonts;
    copy.fontRun = s.fontRun;
    copy.selStart = copy.selEnd = -1;
    // Measuring selects the fonts of the runs it passes; the real state's
    // fonts are selected again after.
    copy.contextMarks = s.contextMarks;
    copy.backgroundColour = s.backgroundColour;
    MeasureRun sink(copy, this, false);
    TextWalk measure(walk.bytes, walk.hits, copy);
    measure.pos = walk.pos;
    measure.markers = walk.markers;
    measure.hit = walk.hit;
    const int end = measure.Line(sink);
    s.ApplyStyle();
    int surplus = AvailableWidth(this) - sink.width - 24;
    // Only a line closed by a soft end is stretched. The last line before a hard end or the end of
    // the text keeps its natural width.
    if ((end != 13 && end != 14) || surplus < 0) surplus = 0;
    int gaps = sink.gaps - ((s.flags & kAfterHardEnd) ? 1 : 0);
    if (gaps < 0) gaps = 0;
    s.surplus = surplus;
    s.gapCount = gaps;
    // Starting at half the remainder spreads the odd pixels over the line instead of leaving them
    // to its end. A surplus of 10 over 4 gaps has remainder 2 and starts at 1, so the gaps get 2,
    // 3, 2 and 3.
    s.accumulator = gaps ? (surplus % gaps) / 2 : 0;
}

namespace {

// The layout callback: x of the line's runs and its inline objects.
class PlaceRun : public LineSink {
public:
    PlaceRun(PutOutLine& state, ScreenText* text_) : LineSink(state), text(text_) {}
    int Run(const uint8_t* p, uint32_t n, uint32_t) override {
        Segments(
            s, p, n, [&](const uint8_t* w, uint32_t k) { s.x += Measure(s.dc, w, k, unformatted()); },
            [&](const uint8_t* g, uint32_t k, int width, bool stretched) {
                s.x += stretched ? width : Measure(s.dc, g, k, unformatted());
            });
        return 0;
    }
    int Object(uint32_t markerIndex, uint32_t) override {
        const uint32_t index = ObjectIndexOf(s.markers, markerIndex);
        ScreenObj* o = text->ScrObjOwner::ObjectAt(int(index));
        if (!o) return 0;
        // The low 16 bits are read as a signed number, so 0xFFFC means -4 and lifts the object by
        // 4.
        const int16_t offset = int16_t((*s.markers)[markerIndex].value & 0xFFFF);
        // The x stored here is still unshifted, because the alignment needs the width of the
        // finished line; LayOut adds the shift.
        s.AddObject(PutOutObj{o, index, s.x, offset, o->LinesHeight(0, -1, -1, nullptr, 1)});
        s.x += o->Width();
        s.flags |= kWordSeen;
        return 0;
    }
    bool unformatted() const { return (s.format & kUnformattedParagraph) != 0; }
    ScreenText* text;
};

}  // namespace

// Places the inline objects and finds the extra height of each line in a single walk. The state is
// set up only for offset 0 and then carried from line to line, so lines cannot be left out or
// taken in another order.
void ScreenText::LayOut() {
    if (laidOut) return;
    // Must come before the bytes are read, since wrapping can change them.
    EnsureLines();
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    const std::vector<HitMark> hits = HitMarks();
    MemoryDC dc;
    PutOutLine s;
    PrepareState(s, dc.dc);
    const int h = s.h;
    uint32_t objectCount = 0;
    for (uint32_t i = 0; i < paragraph.Markers().Count(); i++)
        if ((paragraph.Markers()[i].kind & 0xFF) == kMarkObject) objectCount++;
    // Objects the walk does not reach keep these zeros.
    objData.assign(objectCount, ObjData{0, 0, 0, 0, 0});
    const int n = int(lineStarts.size());
    lineExtras.assign(size_t(n), 0);
    TextWalk walk(bytes, hits, s);
    walk.SeekTo(0);
    InitLineState(s, 0, bytes, hits);
    PlaceRun sink(s, this);
    int y = 0;
    bool afterHardEnd = true;
    for (int line = 0; line < n; line++) {
        s.objects.clear();
        s.maxAbove = s.maxBelow = 0;
        s.x = 0;
        s.line = line;
        // Has to run before walk.Line, which moves the walk on and uses the stretching found here.
        Justify(s, walk, afterHardEnd);
        const int end = walk.Line(sink);
        const int shift = LineShift(s, s.x);
        const int above = std::max(0, s.maxAbove), below = std::max(0, s.maxBelow);
        // All objects share the base line y + above + h. In a line with h 16 and above 20, an
        // object of height 40 and offset 4 begins at y + 20 + 16 + 4 - 40, which is y, the top of
        // the line.
        for (const PutOutObj& o : s.objects)
            if (o.index < objData.size())
                objData[o.index] = ObjData{o.x + shift, y + above + h + o.offset - o.height, o.offset, o.height, line};
        lineExtras[size_t(line)] = above + below;
        y += h + above + below;
        afterHardEnd = end == 10;
        if (end == 0 || end == 1) break;
    }
    laidOut = true;
}
