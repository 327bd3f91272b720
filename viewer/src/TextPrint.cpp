// A paragraph printed onto a page: wrapped anew for the printer's width and
// fonts on a private copy of its bytes, so that paper never moves the
// document's own soft line ends.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "gui/SysFont.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "viewer/PrintContext.h"
#include "viewer/ScreenText.h"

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

// One stretch of a printed line in one font.
struct Piece {
    size_t from = 0, to = 0;  // byte offsets in the copy
    int fontRun = -1;
    int x = 0, width = 0;
};

// Lets waiting messages through at most once every 100 ms.
void PumpNow() {
    static DWORD last = 0;
    const DWORD now = GetTickCount();
    if (now - last < 100) return;
    last = now;
    PumpMessage(0, nullptr);
}

}  // namespace

HFONT ScreenText::SelectRunFont(PrintContext* context, PutOutLine& state) {
    const int style = StyleOfFormat(state.format);
    HFONT made = nullptr;
    const bool run = (state.flags & kInFontRun) && state.fonts && state.fontRun >= 0 &&
                     uint32_t(state.fontRun) < state.fonts->Count();
    HFONT prepared = run ? nullptr : PreparedFont(context, style);
    if (prepared) {
        SelectObject(state.dc, prepared);
    } else {
        // A run, or a style the print work prepared no font for: the
        // style's screen font at the same size in points on the printer.
        LOGFONTA lf{};
        if (SysFont* base = DisplayStyles().Style(style)) GetObjectA(base->handle, sizeof lf, &lf);
        if (run) {
            const FontRecord r = (*state.fonts)[uint32_t(state.fontRun)];
            lf.lfWeight = (r.attributes & 1) ? 700 : 400;
            lf.lfItalic = (r.attributes & 2) ? 1 : 0;
            lf.lfUnderline = (r.attributes & 4) ? 1 : 0;
            lf.lfStrikeOut = (r.attributes & 8) ? 1 : 0;
        }
        const int points = MulDiv(std::abs(int(lf.lfHeight)), 72, ScreenCapabilities().logPixelsY);
        lf.lfHeight = -MulDiv(points, context->logPixelsY, 72);
        made = CreateFontIndirectA(&lf);
        SelectObject(state.dc, made);
    }
    if (run) {
        // On paper every colour shows: the run's own, exactly.
        const FontRecord r = (*state.fonts)[uint32_t(state.fontRun)];
        SetTextColor(state.dc, RGB(r.red, r.green, r.blue));
    } else {
        SetTextColor(state.dc, RGB(0, 0, 0));
    }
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
    if (!unformatted)
        for (uint8_t& b : copy)
            if (b == 13 || b == 14) b = b == 13 ? ' ' : 9;

    HDC dc = context->dc ? context->dc : context->measure;
    if (!dc) {
        *start = -1;
        return 0;
    }
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    PutOutLine state;
    state.dc = dc;
    state.format = format;
    state.markers = &paragraph.Markers();
    state.fonts = &paragraph.Fonts();
    std::vector<HFONT> made;
    auto select = [&](int run) {
        state.fontRun = run;
        state.flags = run >= 0 ? (state.flags | kInFontRun) : (state.flags & ~kInFontRun);
        if (HFONT f = SelectRunFont(context, state)) made.push_back(f);
    };
    auto cleanup = [&] {
        RestoreDC(dc, saved);
        for (HFONT f : made) DeleteObject(f);
    };
    select(-1);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int lineHeight = int(GetTabbedTextExtentA(dc, "A", 1, 0, nullptr) >> 16);
    const int width = std::max(1, context->right - context->left);
    const int screenX = ScreenCapabilities().logPixelsX;
    const int onePixel = std::max(1, MulDiv(1, context->logPixelsY, ScreenCapabilities().logPixelsY));

    // Splits the copy into printable pieces by font run, tracking the run.
    int run = -1;
    uint32_t markerIndex = markerBase;
    // Marker of the run open at the start.
    {
        std::vector<int> open;
        uint32_t k = 0;
        for (size_t i = 0; i < from && i < all.size(); i++) {
            if (all[i] == 0 || all[i] == 4) open.push_back(int(k++));
            else if ((all[i] == 1 || all[i] == 5) && !open.empty()) open.pop_back();
        }
        for (int m : open) {
            const DocMarker& mk = paragraph.Markers()[uint32_t(m)];
            if ((mk.kind & 0xFF) == kMarkFont) run = int(mk.value);
        }
    }
    std::vector<int> runStack;
    size_t pos = 0;
    int answer = 0;
    while (pos < copy.size() || pos == 0) {
        // Collect one line: pieces until it no longer fits (or a hard end).
        std::vector<Piece> pieces;
        int x = 0;
        size_t lineStart = pos;
        size_t breakAt = copy.size();
        bool hardEnd = false;
        size_t i = pos;
        Piece cur;
        cur.from = i;
        cur.fontRun = run;
        select(run);
        auto measure = [&](size_t a, size_t b) {
            return b > a ? GetSpacedTextExtent(dc, copy.data() + a, int(b - a), 0, nullptr, unformatted) & 0xFFFF : 0;
        };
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
            if (b == 0 || b == 4 || b == 1 || b == 5 || b == 2 || b == 3) {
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
                        x += MulDiv(ObjectWidthOf(k), context->logPixelsX, screenX);
                        runStack.push_back(-2);
                    } else {
                        runStack.push_back(run);
                        if (mk && (mk->kind & 0xFF) == kMarkFont) run = int(mk->value);
                    }
                } else if (b == 1 || b == 5) {
                    if (!runStack.empty()) {
                        if (runStack.back() != -2) run = runStack.back();
                        runStack.pop_back();
                    }
                }
                select(run);
                cur = Piece{};
                cur.from = i + 1;
                cur.fontRun = run;
                continue;
            }
            if (!unformatted && (b == ' ' || b == 9)) {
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
        // Page full: resume at the line's first byte.
        if (context->y + lineHeight > context->bottom && !(context->y == context->top)) {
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
        if (draw && context->dc) {
            for (const Piece& p : pieces) {
                select(p.fontRun);
                const int px = context->left + shift + p.x - xOffset;
                DrawTextWithBoxChars(dc, px, context->y, copy.data() + p.from, int(p.to - p.from), 0, nullptr,
                                     context->left + shift - xOffset, dc, unformatted);
                // Underline and strike-out of runs with the run's colour.
                if (p.fontRun >= 0 && uint32_t(p.fontRun) < paragraph.Fonts().Count()) {
                    const FontRecord r = paragraph.Fonts()[uint32_t(p.fontRun)];
                    if (r.attributes & 0xC) {
                        HPEN pen = CreatePen(PS_SOLID, (r.attributes & 1) ? 2 : 1, RGB(r.red, r.green, r.blue));
                        HGDIOBJ old = SelectObject(dc, pen);
                        if (r.attributes & 4) {
                            MoveToEx(dc, px, context->y + lineHeight - onePixel, nullptr);
                            LineTo(dc, px + p.width, context->y + lineHeight - onePixel);
                        }
                        if (r.attributes & 8) {
                            MoveToEx(dc, px, context->y + lineHeight / 2 + onePixel, nullptr);
                            LineTo(dc, px + p.width, context->y + lineHeight / 2 + onePixel);
                        }
                        SelectObject(dc, old);
                        DeleteObject(pen);
                    }
                }
            }
        }
        if (overflow && x > width) *overflow = 1;
        context->y += lineHeight;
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
    cleanup();
    if (answer == 0) *start = -1;
    return answer;
}
