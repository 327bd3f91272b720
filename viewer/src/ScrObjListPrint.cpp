// The embedded list printed line by line as text in the printer's font:
// each list line is broken to the page width, continuation lines indented,
// half a line after each; a page ends between two list lines.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "viewer/PrintContext.h"
#include "viewer/ScrObjList.h"

namespace {

// The list's screen font at the same size in points on the printer.
HFONT ListPrinterFont(const PrintContext& context) {
    LOGFONTA lf{};
    SysFont* base = DisplayStyles().Style(ScrObjList::kStyleLine);
    if (base && base->handle) GetObjectA(base->handle, sizeof lf, &lf);
    int points = base && base->logFont && base->logFont->lfHeight
                     ? std::abs(int(base->logFont->lfHeight))
                     : MulDiv(std::abs(int(lf.lfHeight)), 72, std::max(1, ScreenCapabilities().logPixelsY));
    if (points <= 0) points = 10;
    lf.lfHeight = -MulDiv(points, context.logPixelsY, 72);
    lf.lfWidth = 0;
    lf.lfUnderline = 0;
    return CreateFontIndirectA(&lf);
}

int TextWidth(HDC dc, const std::string& text) {
    if (text.empty()) return 0;
    return int(LOWORD(GetTabbedTextExtentA(dc, text.data(), int(text.size()), 0, nullptr)));
}

// The printed lines of one list line: byte 10 starts a new line, 13 is a
// blank and 14 a tab; a line wider than the room breaks after a blank, or
// inside a word that alone is wider.
std::vector<std::string> BreakLine(HDC dc, const std::string& text, int width, int indent) {
    std::vector<std::string> out;
    std::string segment;
    auto flush = [&] {
        size_t at = 0;
        do {
            const int room = std::max(1, width - (out.empty() ? 0 : indent));
            size_t end = segment.size(), lastBlank = std::string::npos;
            for (size_t i = at; i < segment.size(); i++) {
                if (TextWidth(dc, segment.substr(at, i - at + 1)) > room) {
                    end = i;
                    break;
                }
                if (segment[i] == ' ' || segment[i] == '\t') lastBlank = i;
            }
            if (end < segment.size()) {
                if (lastBlank != std::string::npos && lastBlank > at) end = lastBlank + 1;
                else if (end == at) end = at + 1;
            }
            std::string piece = segment.substr(at, end - at);
            while (!piece.empty() && piece.back() == ' ') piece.pop_back();
            out.push_back(piece);
            at = end;
        } while (at < segment.size());
        segment.clear();
    };
    for (char c : text) {
        if (c == 10) flush();
        else if (c == 13) segment += ' ';
        else if (c == 14) segment += '\t';
        else segment += c;
    }
    flush();
    return out;
}

}  // namespace

int ScrObjList::PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) {
    if (!context || !start || *start < 0) {
        if (start) *start = -1;
        return 0;
    }
    const int count = Lines();
    // end: the last line asked for (from 1); 0 or less, the list's end.
    const int n = end > 0 ? std::min(count, end) : count;
    HDC dc = context->measure ? context->measure : context->dc;
    HDC screen = nullptr;
    if (!dc) dc = screen = GetDC(nullptr);
    HFONT font = ListPrinterFont(*context);
    HGDIOBJ keptMeasure = SelectObject(dc, font);
    HGDIOBJ keptTarget = draw && context->dc && context->dc != dc ? SelectObject(context->dc, font) : nullptr;
    struct Restore {
        HDC dc, target;
        HGDIOBJ measure, drawn;
        HDC screen;
        HFONT font;
        ~Restore() {
            SelectObject(dc, measure);
            if (target && drawn) SelectObject(target, drawn);
            if (screen) ReleaseDC(nullptr, screen);
            DeleteObject(font);
        }
    } restore{dc, context->dc != dc ? context->dc : nullptr, keptMeasure, keptTarget, screen, font};
    if (draw && context->dc) {
        SetTextColor(context->dc, RGB(0, 0, 0));
        SetBkMode(context->dc, TRANSPARENT);
    }
    SIZE a{};
    GetTextExtentPoint32A(dc, "A", 1, &a);
    const int h = std::max(1, int(a.cy));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int indent = 3 * std::max(1, int(metrics.tmAveCharWidth));
    const int width = std::max(1, context->right - context->left);
    // Positions are lines counted from 1.
    const int first = std::max(0, *start - 1);
    if (first == 0 && context->y > context->top) context->y += h / 2;
    for (int line = first; line < n; line++) {
        // A long printout lets messages through now and then.
        static DWORD lastPump = 0;
        if (const DWORD now = GetTickCount(); now - lastPump >= 100) {
            lastPump = now;
            PumpMessage(0, nullptr);
        }
        // A line whose text cannot be fetched gets one more try; then the
        // error passes on.
        std::string text;
        try {
            text = GetLineText(line);
        } catch (const Error&) {
            text = GetLineText(line);
        }
        const std::vector<std::string> printed = BreakLine(dc, text, width, indent);
        const int needed = int(printed.size()) * h + h / 2;
        const bool emptyPage = context->y <= context->top;
        if (context->y + needed > context->bottom && !emptyPage) {
            *start = line + 1;
            return 1;
        }
        // A line taller than a page prints what fits on its own page.
        for (size_t k = 0; k < printed.size() && context->y + h <= context->bottom; k++) {
            const int x = context->left + (k ? indent : 0) - xOffset;
            if (overflow && TextWidth(dc, printed[k]) > width - (k ? indent : 0)) *overflow = 1;
            if (draw && context->dc && !printed[k].empty())
                TabbedTextOutA(context->dc, x, context->y, printed[k].data(), int(printed[k].size()), 0, nullptr, x);
            context->y += h;
        }
        context->y = std::min(context->bottom, context->y + h / 2);
    }
    *start = n >= count ? -1 : n + 1;
    return 0;
}
