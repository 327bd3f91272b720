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

int ScreenText::PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) {
    const int length = ScreenObj::PositionCount() - 1;
    // Start 0 is the text's beginning, as callers printing whole cells pass it.
    if (*start == 0) *start = 1;
    if (!context || *start < 1 || *start > std::max(1, length)) {
        *start = -1;
        return 0;
    }
    LayOut();
    const int last = end > 0 ? std::min(end - 1, length) : length;
    const size_t from = size_t(*start - 1);
    // The private copy; markers of the copy are counted from the opening
    // bytes before the start.
    std::vector<uint8_t> all(size_t(std::max(0, length)));
    if (!all.empty()) {
        paragraph.Text().Seek(0);
        paragraph.Text().Read(all.data(), uint32_t(all.size()), MustFill::Yes);
    }
    uint32_t markerBase = 0;
    for (size_t i = 0; i < from && i < all.size(); i++)
        if (all[i] == 0 || all[i] == 4) markerBase++;
    std::vector<uint8_t> copy(all.begin() + std::ptrdiff_t(from), all.begin() + std::max<std::ptrdiff_t>(std::ptrdiff_t(from), last));
    const uint16_t format = uint16_t(paragraph.Style());
    const bool unformatted = (format & kUnformattedParagraph) != 0;
    const bool justified = !unformatted && (format & kAlignMask) == kAlignJustified;
    if (!unformatted)
        for (uint8_t& b : copy)
            if (b == 13 || b == 14) b = b == 13 ? ' ' : 9;

    HDC dc = context->dc ? context->dc : context->measure;
    if (!dc) {
        *start = -1;
        return 0;
    }
    PrintFonts kept;
    // Put back before the kept fonts go, on every path.
    struct Restore {
        HDC dc;
        int saved;
        ~Restore() { RestoreDC(dc, saved); }
    } restore{dc, SaveDC(dc)};
    SetBkMode(dc, TRANSPARENT);
    PutOutLine state;
    state.dc = dc;
    state.format = format;
    state.markers = &paragraph.Markers();
    state.fonts = &paragraph.Fonts();
    auto select = [&](int run) {
        state.fontRun = run;
        state.flags = run >= 0 ? (state.flags | kInFontRun) : (state.flags & ~kInFontRun);
        SelectRunFont(context, state, &kept);
    };
    select(-1);
    const int lineHeight = int(GetTabbedTextExtentA(dc, "A", 1, 0, nullptr) >> 16);
    const int width = std::max(1, context->right - context->left);
    const int screenX = ScreenCapabilities().logPixelsX, screenY = ScreenCapabilities().logPixelsY;
    const int onePixel = std::max(1, MulDiv(1, context->logPixelsY, screenY));
    auto measure = [&](size_t a, size_t b) {
        return b > a ? GetSpacedTextExtent(dc, copy.data() + a, int(b - a), 0, nullptr, unformatted) & 0xFFFF : 0;
    };

    // The runs open at the start: the stack of runs each opening byte hid.
    int run = -1;
    std::vector<int> runStack;
    {
        uint32_t k = 0;
        for (size_t i = 0; i < from && i < all.size(); i++) {
            const uint8_t b = all[i];
            if (b == 0 || b == 4) {
                const DocMarker* mk = k < paragraph.Markers().Count() ? &paragraph.Markers()[k] : nullptr;
                k++;
                if (b == 0 && mk && (mk->kind & 0xFF) == kMarkObject) continue;  // a lone byte, no run
                runStack.push_back(run);
                if (mk && (mk->kind & 0xFF) == kMarkFont) run = int(mk->value);
            } else if ((b == 1 || b == 5) && !runStack.empty()) {
                run = runStack.back();
                runStack.pop_back();
            }
        }
    }
    uint32_t markerIndex = markerBase;
    // The first line, or one after a hard line end, keeps its first separator.
    bool afterHardEnd = from == 0 || all[from - 1] == 10;
    size_t pos = 0;
    int answer = 0;
    while (pos < copy.size() || pos == 0) {
        // Collect one line: pieces until it no longer fits (or a hard end).
        std::vector<Piece> pieces;
        int x = 0;
        const size_t lineStart = pos;
        size_t breakAt = copy.size();
        bool hardEnd = false;
        size_t i = pos;
        Piece cur;
        cur.from = i;
        cur.fontRun = run;
        select(run);
        size_t lastBlank = size_t(-1);
        int xAtBlank = 0;
        std::vector<Piece> atBlank;
        int runAtBlank = run;
        std::vector<int> stackAtBlank;
        uint32_t markerAtBlank = markerIndex;
        for (; i < copy.size(); i++) {
            const uint8_t b = copy[i];
            if (b == 10 || (unformatted && (b == 13 || b == 14))) {
                hardEnd = true;
                break;
            }
            if (b <= 5) {
                cur.to = i;
                cur.width = measure(cur.from, cur.to);
                cur.x = x;
                x += cur.width;
                if (cur.to > cur.from) pieces.push_back(cur);
                if (b == 0 || b == 4) {
                    const uint32_t k = markerIndex++;
                    const DocMarker* mk = k < paragraph.Markers().Count() ? &paragraph.Markers()[k] : nullptr;
                    if (mk && (mk->kind & 0xFF) == kMarkObject && b == 0) {
                        // An inline object keeps its place, scaled to the printer.
                        if (ScreenObj* o = ScrObjOwner::ObjectAt(int(ObjectIndexOf(&paragraph.Markers(), k)))) {
                            Piece object;
                            object.object = o;
                            object.x = x;
                            object.width = MulDiv(o->Width(), context->logPixelsX, screenX);
                            object.offset = MulDiv(int16_t(mk->value & 0xFFFF), context->logPixelsY, screenY);
                            object.height = MulDiv(o->LinesHeight(0, -1, -1, nullptr, 1), context->logPixelsY, screenY);
                            x += object.width;
                            pieces.push_back(object);
                        }
                    } else {
                        runStack.push_back(run);
                        if (mk && (mk->kind & 0xFF) == kMarkFont) run = int(mk->value);
                    }
                } else if ((b == 1 || b == 5) && !runStack.empty()) {
                    run = runStack.back();
                    runStack.pop_back();
                }
                select(run);
                cur = Piece{};
                cur.from = i + 1;
                cur.fontRun = run;
                continue;
            }
            if (!unformatted && IsSeparator(b)) {
                const int w = x + measure(cur.from, i);
                if (w > width && lastBlank != size_t(-1)) break;
                lastBlank = i;
                xAtBlank = w;
                atBlank = pieces;
                Piece part = cur;
                part.to = i;
                part.x = x;
                part.width = measure(part.from, part.to);
                if (part.to > part.from) atBlank.push_back(part);
                runAtBlank = run;
                stackAtBlank = runStack;
                markerAtBlank = markerIndex;
            }
        }
        // A line wider than the page goes back to its last blank.
        const bool overlong = !unformatted && lastBlank != size_t(-1) && x + measure(cur.from, i) > width;
        if (overlong) {
            hardEnd = false;
            pieces = atBlank;
            x = xAtBlank;
            run = runAtBlank;
            runStack = stackAtBlank;
            markerIndex = markerAtBlank;
            breakAt = lastBlank;
        } else {
            cur.to = i;
            cur.x = x;
            cur.width = measure(cur.from, cur.to);
            x += cur.width;
            if (cur.to > cur.from) pieces.push_back(cur);
            breakAt = i;
        }
        // Inline objects reach above and below the line's text band.
        int above = 0, below = 0;
        for (const Piece& p : pieces)
            if (p.object) {
                below = std::max(below, p.offset);
                above = std::max(above, p.height - p.offset - lineHeight);
            }
        const int full = lineHeight + above + below;
        // Page full: resume at the line's first byte.
        if (context->y + full > context->bottom && !(context->y == context->top)) {
            *start = int(from + lineStart) + 1;
            answer = 1;
            break;
        }
        const int surplus = width - x;
        int shift = 0;
        switch (format & kAlignMask) {
        case kAlignRightText: shift = surplus; break;
        case kAlignCentreText: shift = surplus / 2; break;
        default: break;
        }
        if (unformatted) shift = 0;
        // A justified line the paper's wrapping ended spreads its surplus
        // over the separators after its first word, as on screen.
        const bool stretch = justified && overlong;
        state.flags &= ~(kJustify | kAfterHardEnd | kWordSeen);
        if (stretch && draw && context->dc) {
            int natural = 0, gaps = 0;
            bool seen = false;
            for (const Piece& p : pieces) {
                if (p.object) {
                    natural += p.width;
                    seen = true;
                    continue;
                }
                select(p.fontRun);
                for (size_t a = p.from; a < p.to;) {
                    size_t z = a;
                    if (IsSeparator(copy[a])) {
                        while (z < p.to && IsSeparator(copy[z])) z++;
                        if (seen) {
                            gaps += int(z - a);
                            natural += int(z - a) * state.gapWidth;
                        } else {
                            natural += measure(a, z);
                        }
                    } else {
                        while (z < p.to && !IsSeparator(copy[z])) z++;
                        natural += measure(a, z);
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
        const int textY = context->y + above;
        if (draw && context->dc) {
            const int origin = context->left + shift - xOffset;
            int reached = 0;  // x on a stretched line
            for (Piece& p : pieces) {
                if (stretch) p.x = reached;
                if (p.object) {
                    reached += p.width;
                    state.flags |= kWordSeen;
                    continue;
                }
                select(p.fontRun);
                if (stretch) {
                    Segments(
                        state, copy.data() + p.from, uint32_t(p.to - p.from),
                        [&](const uint8_t* w, uint32_t k) {
                            DrawTextWithBoxChars(dc, origin + reached, textY, w, int(k), 0, nullptr, origin, dc, 0);
                            reached += Measure(dc, w, k, false);
                        },
                        [&](const uint8_t* g, uint32_t k, int w, bool stretched) {
                            reached += stretched ? w : Measure(dc, g, k, false);
                        });
                    p.width = reached - p.x;
                } else {
                    DrawTextWithBoxChars(dc, origin + p.x, textY, copy.data() + p.from, int(p.to - p.from), 0, nullptr,
                                         origin, dc, unformatted);
                }
                // Underline and strike-out of runs with the run's colour.
                if (p.fontRun >= 0 && uint32_t(p.fontRun) < paragraph.Fonts().Count()) {
                    const FontRecord r = paragraph.Fonts()[uint32_t(p.fontRun)];
                    if (r.attributes & 0xC) {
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
                }
            }
            // The line's objects print themselves where the line placed
            // them, their bottom at the text band's bottom moved by their
            // offset.
            for (const Piece& p : pieces) {
                if (!p.object) continue;
                PrintContext at = *context;
                at.left = origin + p.x;
                at.right = at.left + p.width;
                at.top = at.y = textY + lineHeight + p.offset - p.height;
                int objectStart = 1, objectOverflow = 0;
                p.object->PrintPart(&at, &objectStart, 0, 0, &objectOverflow, 1);
            }
        }
        state.flags &= ~(kJustify | kAfterHardEnd | kWordSeen);
        if (overflow && x > width) *overflow = 1;
        context->y += full;
        afterHardEnd = hardEnd;
        PumpNow();
        pos = breakAt < copy.size() ? breakAt + 1 : copy.size();
        if (pos >= copy.size()) {
            // A text ending in a line end owes the page one more line.
            if (hardEnd && breakAt + 1 == copy.size()) {
                if (context->y + lineHeight > context->bottom) {
                    *start = int(from + copy.size()) + 1;
                    answer = 1;
                } else {
                    context->y += lineHeight;
                }
            }
            break;
        }
    }
    if (answer == 0) *start = -1;
    return answer;
}
