// A paragraph printed onto a page: wrapped anew for the printer's width and
// fonts on a private copy of its bytes, so that paper never moves the
// document's own soft line ends.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TextWalk.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "gui/SysFont.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "viewer/PrintContext.h"
#include "viewer/ScreenText.h"

using namespace viewer_detail;

namespace {

int StyleOfFormat(uint16_t format) {
    if (format & kUnformattedParagraph) return kStyleUnformatted;
    if (format & kTitleParagraph) return kStyleTitle;
    return kStyleNormal;
}

HFONT PreparedFont(PrintContext* context, int style) {
    const int slot = style == kStyleTitle ? 1 : style == kStyleUnformatted ? 2 : 0;
    return context->fonts[slot];
}

// One stretch of a printed line in one font, or one inline object.
struct Piece {
    size_t from = 0, to = 0;  // byte offsets in the copy
    int fontRun = -1;
    int x = 0, width = 0;
    ScreenObj* object = nullptr;  // an inline object (no bytes)
    int offset = 0, height = 0;   // its vertical offset and height on paper
};

// Lets waiting messages through at most once every 100 ms.
void PumpNow() {
    static DWORD last = 0;
    const DWORD now = GetTickCount();
    if (now - last < 100) return;
    last = now;
    PumpMessage(0, nullptr);
}

// The size in points of a style's screen font: the size the style was set
// at when it keeps it, else its pixel height at the screen's resolution.
int PointsOf(SysFont* base, const LOGFONTA& lf) {
    if (base && base->logFont && base->logFont->lfHeight) return std::abs(int(base->logFont->lfHeight));
    return MulDiv(std::abs(int(lf.lfHeight)), 72, ScreenCapabilities().logPixelsY);
}

// How far a line with surplus room moves right by its paragraph's alignment.
int AlignShift(uint16_t format, int surplus) {
    switch (format & kAlignMask) {
    case kAlignRightText: return surplus;
    case kAlignCentreText: return surplus / 2;
    default: return 0;
    }
}

}  // namespace

ScreenText::PrintFonts::~PrintFonts() {
    for (HFONT f : made)
        if (f) DeleteObject(f);
}

HFONT ScreenText::SelectRunFont(PrintContext* context, PutOutLine& state, PrintFonts* kept) {
    const int style = StyleOfFormat(state.format);
    const bool run = (state.flags & kInFontRun) && state.fonts && state.fontRun >= 0 &&
                     uint32_t(state.fontRun) < state.fonts->Count();
    const FontRecord record = run ? (*state.fonts)[uint32_t(state.fontRun)] : FontRecord{};
    HFONT made = nullptr;
    HFONT font = run ? nullptr : PreparedFont(context, style);
    HFONT* slot = kept && !font ? &kept->made[run ? (record.attributes & 0xF) : 16] : nullptr;
    if (slot) font = *slot;
    if (!font) {
        // A run, or a style the print work prepared no font for: the
        // style's screen font at the same size in points on the printer.
        LOGFONTA lf{};
        SysFont* base = DisplayStyles().Style(style);
        if (base) GetObjectA(base->handle, sizeof lf, &lf);
        const int points = PointsOf(base, lf);
        if (run) {
            lf.lfWeight = (record.attributes & 1) ? 700 : 400;
            lf.lfItalic = (record.attributes & 2) ? 1 : 0;
            lf.lfUnderline = (record.attributes & 4) ? 1 : 0;
            lf.lfStrikeOut = (record.attributes & 8) ? 1 : 0;
        }
        lf.lfHeight = -MulDiv(points, context->logPixelsY, 72);
        lf.lfWidth = 0;
        font = CreateFontIndirectA(&lf);
        if (slot)
            *slot = font;
        else
            made = font;
    }
    SelectObject(state.dc, font);
    // On paper every colour shows: a run's own, exactly.
    SetTextColor(state.dc, run ? RGB(record.red, record.green, record.blue) : RGB(0, 0, 0));
    context->selected = static_cast<HFONT>(GetCurrentObject(state.dc, OBJ_FONT));
    state.gapWidth = int(GetTabbedTextExtentA(state.dc, " ", 1, 0, nullptr) & 0xFFFF);
    return made;
}

// One paragraph's print call: the private copy of its bytes, the printer's
// fonts and the runs open as the lines are cut from the copy.
struct ScreenText::PrintWork {
    // One printed line: its pieces, its width, where it ended and the band
    // its inline objects need above and below the text.
    struct Line {
        std::vector<Piece> pieces;
        int x = 0;
        size_t breakAt = 0;
        bool hardEnd = false, overlong = false;
        int above = 0, full = 0;
    };

    ScreenText& text;
    PrintContext* context;
    HDC dc = nullptr;
    std::vector<uint8_t> all, copy;
    size_t from = 0;
    uint16_t format = 0;
    bool unformatted = false, justified = false;
    PrintFonts kept;
    PutOutLine state;
    int lineHeight = 0, width = 1, screenX = 96, screenY = 96, onePixel = 1;
    int run = -1;  // the font run open where the next line starts
    std::vector<int> runStack;
    uint32_t markerIndex = 0;

    PrintWork(ScreenText& owner, PrintContext* c) : text(owner), context(c) {}

    const DocMarker* Marker(uint32_t k) const {
        return k < text.paragraph.Markers().Count() ? &text.paragraph.Markers()[k] : nullptr;
    }
    void Select(int fontRun) {
        state.fontRun = fontRun;
        state.flags = fontRun >= 0 ? (state.flags | kInFontRun) : (state.flags & ~kInFontRun);
        SelectRunFont(context, state, &kept);
    }
    int Measure(size_t a, size_t b) {
        return b > a ? GetSpacedTextExtent(dc, copy.data() + a, int(b - a), 0, nullptr, unformatted) & 0xFFFF : 0;
    }
    // A marker byte opens a run (0, 4) or closes one (1, 5).
    void Open(const DocMarker* mk) {
        runStack.push_back(run);
        if (mk && (mk->kind & 0xFF) == kMarkFont) run = int(mk->value);
    }
    void Close() {
        if (runStack.empty()) return;
        run = runStack.back();
        runStack.pop_back();
    }

    void CopyBytes(int length, int last);
    void OpenRunsBeforeStart();
    void Prepare();
    Line CollectLine(size_t pos);
    void StretchLine(const Line& line, bool afterHardEnd);
    void DrawLine(Line& line, int origin, int textY, bool stretch);
    void DrawRunLines(const Piece& p, int origin, int textY);
    void PrintObjects(const Line& line, int origin, int textY);
};

// The bytes from the start to the end on a copy: soft line ends become
// blanks and tabs, as paper wraps them anew; markers before the start are
// counted so that the copy's markers keep their indexes.
void ScreenText::PrintWork::CopyBytes(int length, int last) {
    all.assign(size_t(std::max(0, length)), 0);
    if (!all.empty()) {
        text.paragraph.Text().Seek(0);
        text.paragraph.Text().Read(all.data(), uint32_t(all.size()), MustFill::Yes);
    }
    for (size_t i = 0; i < from && i < all.size(); i++)
        if (all[i] == 0 || all[i] == 4) markerIndex++;
    copy.assign(all.begin() + std::ptrdiff_t(from),
                all.begin() + std::max<std::ptrdiff_t>(std::ptrdiff_t(from), last));
    format = uint16_t(text.paragraph.Style());
    unformatted = (format & kUnformattedParagraph) != 0;
    justified = !unformatted && (format & kAlignMask) == kAlignJustified;
    if (!unformatted)
        for (uint8_t& b : copy)
            if (b == 13 || b == 14) b = b == 13 ? ' ' : 9;
}

// The runs open at the start: the stack of runs each opening byte hid.
void ScreenText::PrintWork::OpenRunsBeforeStart() {
    uint32_t k = 0;
    for (size_t i = 0; i < from && i < all.size(); i++) {
        const uint8_t b = all[i];
        if (b == 0 || b == 4) {
            const DocMarker* mk = Marker(k++);
            if (b == 0 && mk && (mk->kind & 0xFF) == kMarkObject) continue;  // a lone byte, no run
            Open(mk);
        } else if (b == 1 || b == 5) {
            Close();
        }
    }
}

void ScreenText::PrintWork::Prepare() {
    SetBkMode(dc, TRANSPARENT);
    state.dc = dc;
    state.format = format;
    state.markers = &text.paragraph.Markers();
    state.fonts = &text.paragraph.Fonts();
    Select(-1);
    lineHeight = int(GetTabbedTextExtentA(dc, "A", 1, 0, nullptr) >> 16);
    width = std::max(1, context->right - context->left);
    screenX = ScreenCapabilities().logPixelsX;
    screenY = ScreenCapabilities().logPixelsY;
    onePixel = std::max(1, MulDiv(1, context->logPixelsY, screenY));
    OpenRunsBeforeStart();
}

// Pieces from pos until the line no longer fits the page's width (back to
// its last blank) or a hard line end comes.
ScreenText::PrintWork::Line ScreenText::PrintWork::CollectLine(size_t pos) {
    Line line;
    size_t i = pos;
    Piece cur;
    cur.from = i;
    cur.fontRun = run;
    Select(run);
    // What the line was at its last blank, to go back to.
    size_t lastBlank = size_t(-1);
    int xAtBlank = 0;
    std::vector<Piece> atBlank;
    int runAtBlank = run;
    std::vector<int> stackAtBlank;
    uint32_t markerAtBlank = markerIndex;
    auto close = [&](Piece& p, size_t to) {
        p.to = to;
        p.x = line.x;
        p.width = Measure(p.from, p.to);
        line.x += p.width;
        if (p.to > p.from) line.pieces.push_back(p);
    };
    for (; i < copy.size(); i++) {
        const uint8_t b = copy[i];
        if (b == 10 || (unformatted && (b == 13 || b == 14))) {
            line.hardEnd = true;
            break;
        }
        if (b <= 5) {
            close(cur, i);
            if (b == 0 || b == 4) {
                const uint32_t k = markerIndex++;
                const DocMarker* mk = Marker(k);
                if (mk && (mk->kind & 0xFF) == kMarkObject && b == 0) {
                    // An inline object keeps its place, scaled to the printer.
                    if (ScreenObj* o = text.ScrObjOwner::ObjectAt(int(ObjectIndexOf(&text.paragraph.Markers(), k)))) {
                        Piece object;
                        object.object = o;
                        object.x = line.x;
                        object.width = MulDiv(o->Width(), context->logPixelsX, screenX);
                        object.offset = MulDiv(int16_t(mk->value & 0xFFFF), context->logPixelsY, screenY);
                        object.height = MulDiv(o->LinesHeight(0, -1, -1, nullptr, 1), context->logPixelsY, screenY);
                        line.x += object.width;
                        line.pieces.push_back(object);
                    }
                } else {
                    Open(mk);
                }
            } else if (b == 1 || b == 5) {
                Close();
            }
            Select(run);
            cur = Piece{};
            cur.from = i + 1;
            cur.fontRun = run;
            continue;
        }
        if (!unformatted && IsSeparator(b)) {
            const int w = line.x + Measure(cur.from, i);
            if (w > width && lastBlank != size_t(-1)) break;
            lastBlank = i;
            xAtBlank = w;
            atBlank = line.pieces;
            Piece part = cur;
            part.to = i;
            part.x = line.x;
            part.width = Measure(part.from, part.to);
            if (part.to > part.from) atBlank.push_back(part);
            runAtBlank = run;
            stackAtBlank = runStack;
            markerAtBlank = markerIndex;
        }
    }
    // A line wider than the page goes back to its last blank.
    line.overlong = !unformatted && lastBlank != size_t(-1) && line.x + Measure(cur.from, i) > width;
    if (line.overlong) {
        line.hardEnd = false;
        line.pieces = atBlank;
        line.x = xAtBlank;
        run = runAtBlank;
        runStack = stackAtBlank;
        markerIndex = markerAtBlank;
        line.breakAt = lastBlank;
    } else {
        close(cur, i);
        line.breakAt = i;
    }
    // Inline objects reach above and below the line's text band.
    int below = 0;
    for (const Piece& p : line.pieces)
        if (p.object) {
            below = std::max(below, p.offset);
            line.above = std::max(line.above, p.height - p.offset - lineHeight);
        }
    line.full = lineHeight + line.above + below;
    return line;
}

// A justified line the paper's wrapping ended spreads its surplus over the
// separators after its first word, as on screen.
void ScreenText::PrintWork::StretchLine(const Line& line, bool afterHardEnd) {
    int natural = 0, gaps = 0;
    bool seen = false;
    for (const Piece& p : line.pieces) {
        if (p.object) {
            natural += p.width;
            seen = true;
            continue;
        }
        Select(p.fontRun);
        for (size_t a = p.from; a < p.to;) {
            size_t z = a;
            if (IsSeparator(copy[a])) {
                while (z < p.to && IsSeparator(copy[z])) z++;
                if (seen) {
                    gaps += int(z - a);
                    natural += int(z - a) * state.gapWidth;
                } else {
                    natural += Measure(a, z);
                }
            } else {
                while (z < p.to && !IsSeparator(copy[z])) z++;
                natural += Measure(a, z);
                seen = true;
            }
            a = z;
        }
    }
    gaps = std::max(0, gaps - (afterHardEnd ? 1 : 0));
    state.surplus = std::max(0, width - natural);
    state.gapCount = gaps;
    state.accumulator = gaps ? (state.surplus % gaps) / 2 : 0;
    state.flags |= kJustify | (afterHardEnd ? kAfterHardEnd : 0);
}

void ScreenText::PrintWork::DrawLine(Line& line, int origin, int textY, bool stretch) {
    int reached = 0;  // x on a stretched line
    for (Piece& p : line.pieces) {
        if (stretch) p.x = reached;
        if (p.object) {
            reached += p.width;
            state.flags |= kWordSeen;
            continue;
        }
        Select(p.fontRun);
        if (stretch) {
            Segments(
                state, copy.data() + p.from, uint32_t(p.to - p.from),
                [&](const uint8_t* w, uint32_t k) {
                    DrawTextWithBoxChars(dc, origin + reached, textY, w, int(k), 0, nullptr, origin, dc, 0);
                    reached += viewer_detail::Measure(dc, w, k, false);
                },
                [&](const uint8_t* g, uint32_t k, int w, bool stretched) {
                    reached += stretched ? w : viewer_detail::Measure(dc, g, k, false);
                });
            p.width = reached - p.x;
        } else {
            DrawTextWithBoxChars(dc, origin + p.x, textY, copy.data() + p.from, int(p.to - p.from), 0, nullptr,
                                 origin, dc, unformatted);
        }
        DrawRunLines(p, origin, textY);
    }
}

// Underline and strike-out of a run, in the run's colour.
void ScreenText::PrintWork::DrawRunLines(const Piece& p, int origin, int textY) {
    if (p.fontRun < 0 || uint32_t(p.fontRun) >= text.paragraph.Fonts().Count()) return;
    const FontRecord r = text.paragraph.Fonts()[uint32_t(p.fontRun)];
    if (!(r.attributes & 0xC)) return;
    const int px = origin + p.x;
    HPEN pen = CreatePen(PS_SOLID, (r.attributes & 1) ? 2 : 1, RGB(r.red, r.green, r.blue));
    HGDIOBJ old = SelectObject(dc, pen);
    if (r.attributes & 4) {
        MoveToEx(dc, px, textY + lineHeight - onePixel, nullptr);
        LineTo(dc, px + p.width, textY + lineHeight - onePixel);
    }
    if (r.attributes & 8) {
        MoveToEx(dc, px, textY + lineHeight / 2 + onePixel, nullptr);
        LineTo(dc, px + p.width, textY + lineHeight / 2 + onePixel);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The line's objects print themselves where the line placed them, their
// bottom at the text band's bottom moved by their offset.
void ScreenText::PrintWork::PrintObjects(const Line& line, int origin, int textY) {
    for (const Piece& p : line.pieces) {
        if (!p.object) continue;
        PrintContext at = *context;
        at.left = origin + p.x;
        at.right = at.left + p.width;
        at.top = at.y = textY + lineHeight + p.offset - p.height;
        int objectStart = 1, objectOverflow = 0;
        p.object->PrintPart(&at, &objectStart, 0, 0, &objectOverflow, 1);
    }
}

int ScreenText::PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) {
    const int length = ScreenObj::PositionCount() - 1;
    // Start 0 is the text's beginning, as callers printing whole cells pass it.
    if (*start == 0) *start = 1;
    if (!context || *start < 1 || *start > std::max(1, length)) {
        *start = -1;
        return 0;
    }
    LayOut();
    PrintWork work(*this, context);
    work.from = size_t(*start - 1);
    work.CopyBytes(length, end > 0 ? std::min(end - 1, length) : length);
    HDC dc = work.dc = context->dc ? context->dc : context->measure;
    if (!dc) {
        *start = -1;
        return 0;
    }
    // Put back before the kept fonts go, on every path.
    struct Restore {
        HDC dc;
        int saved;
        ~Restore() { RestoreDC(dc, saved); }
    } restore{dc, SaveDC(dc)};
    work.Prepare();
    const std::vector<uint8_t>& copy = work.copy;
    const size_t from = work.from;
    // The first line, or one after a hard line end, keeps its first separator.
    bool afterHardEnd = from == 0 || work.all[from - 1] == 10;
    for (size_t pos = 0; pos < copy.size() || pos == 0;) {
        PrintWork::Line line = work.CollectLine(pos);
        // Page full: resume at the line's first byte.
        if (context->y + line.full > context->bottom && !(context->y == context->top)) {
            *start = int(from + pos) + 1;
            return 1;
        }
        const bool stretch = work.justified && line.overlong;
        work.state.flags &= ~(kJustify | kAfterHardEnd | kWordSeen);
        if (draw && context->dc) {
            if (stretch) work.StretchLine(line, afterHardEnd);
            const int origin = context->left + (work.unformatted ? 0 : AlignShift(work.format, work.width - line.x)) - xOffset;
            const int textY = context->y + line.above;
            work.DrawLine(line, origin, textY, stretch);
            work.PrintObjects(line, origin, textY);
        }
        work.state.flags &= ~(kJustify | kAfterHardEnd | kWordSeen);
        if (overflow && line.x > work.width) *overflow = 1;
        context->y += line.full;
        afterHardEnd = line.hardEnd;
        PumpNow();
        pos = line.breakAt < copy.size() ? line.breakAt + 1 : copy.size();
        if (pos < copy.size()) continue;
        // A text ending in a line end owes the page one more line.
        if (line.hardEnd && line.breakAt + 1 == copy.size()) {
            if (context->y + work.lineHeight > context->bottom) {
                *start = int(from + copy.size()) + 1;
                return 1;
            }
            context->y += work.lineHeight;
        }
        break;
    }
    *start = -1;
    return 0;
}
