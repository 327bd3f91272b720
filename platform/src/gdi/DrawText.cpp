// DrawTextA: lines, word wrapping, alignment and the '&' prefix.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/Text.h"

using namespace platform::gdi;

namespace {

// Layout builds these and DrawTextA draws them. text and marked keep the same length, since the
// drawing loop indexes both with one counter; width must be measured by the tab rule used in
// drawing, or centred and right-aligned lines would be misplaced.
struct Line {
    std::string text;
    std::vector<bool> marked;  // underlined by a '&' prefix
    int width = 0;             // device pixels
};

// Width of a line; tabs stop every 8 average widths when expanded.
int Measure(RealFont& font, const std::string& s, bool expandTabs) {
    // At least 1, since the tab step is a divisor. A tab moves to the next stop even from a stop:
    // with step 40, 39 goes to 40 and 40 goes to 80.
    int step = std::max<int>(1, 8 * font.metrics.tmAveCharWidth), x = 0;
    for (unsigned char c : s) {
        if (expandTabs && c == '\t')
            x = (x / step + 1) * step;
        else
            x += font.Advance(c);
    }
    return x;
}

// Splits at hard line ends and, with a width, at blanks; blanks at a break
// are dropped, a word longer than the width stays whole.
std::vector<Line> Layout(RealFont& font, const std::string& text, const std::vector<bool>& marked, UINT format,
                         int width) {
    bool expand = format & DT_EXPANDTABS;
    std::vector<Line> hard;
    Line cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!(format & DT_SINGLELINE) && (c == '\r' || c == '\n')) {
            // A CR LF pair counts as one line end, a lone CR or LF as one each.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            hard.push_back(std::move(cur));
            cur = Line{};
            continue;
        }
        cur.text.push_back(c);
        cur.marked.push_back(marked[i]);
    }
    // Added even when empty, so text that ends in a line break has a final empty line: "a\n" gives
    // two lines.
    hard.push_back(std::move(cur));
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
        for (Line& l : hard) l.width = Measure(font, l.text, expand);
        return hard;
    }
    std::vector<Line> out;
    for (const Line& h : hard) {
        size_t pos = 0, n = h.text.size();
        if (n == 0) {
            // The word loop below would produce nothing for an empty line, and blank lines would
            // disappear.
            out.push_back(Line{});
            continue;
        }
        while (pos < n) {
            // Take words while they fit; the first word always.
            size_t end = pos, lineEnd = pos;
            while (end < n) {
                size_t wordStart = end;
                while (wordStart < n && h.text[wordStart] == ' ') ++wordStart;
                size_t wordEnd = wordStart;
                while (wordEnd < n && h.text[wordEnd] != ' ') ++wordEnd;
                // Taking the remaining blanks into the line lets the outer loop finish; they are
                // trimmed off again below.
                if (wordStart == wordEnd) {  // only blanks are left
                    lineEnd = end = n;
                    break;
                }
                int w = Measure(font, h.text.substr(pos, wordEnd - pos), expand);
                // Requiring at least one word taken guarantees progress when a single word is too
                // wide. With 10 pixels a character and width 55, "aa bb cc" stops after "aa bb"
                // (50), as all of it needs 80.
                if (w > width && lineEnd > pos) break;
                end = lineEnd = wordEnd;
            }
            Line l;
            l.text = h.text.substr(pos, lineEnd - pos);
            while (!l.text.empty() && l.text.back() == ' ') l.text.pop_back();
            // Cut to the trimmed text, so that marks and characters stay aligned.
            l.marked.assign(h.marked.begin() + static_cast<long>(pos),
                            h.marked.begin() + static_cast<long>(pos + l.text.size()));
            l.width = Measure(font, l.text, expand);
            out.push_back(std::move(l));
            pos = lineEnd;
            while (pos < n && h.text[pos] == ' ') ++pos;
        }
    }
    return out;
}

}  // namespace

int DrawTextA(HDC handle, const char* text, int count, RECT* rect, UINT format) {
    Dc* dc = Dc::From(handle);
    if (!dc) return 0;
    if (!rect || (!text && count != 0)) return Fail(0, ERROR_INVALID_PARAMETER);
    if (count < 0) count = static_cast<int>(std::strlen(text));
    std::shared_ptr<RealFont> font = FontOf(*dc);
    // The '&' prefix: "&&" is one '&', "&x" underlines x.
    std::string shown;
    std::vector<bool> marked;
    for (int i = 0; i < count; ++i) {
        char c = text[i];
        // An '&' at the very end has nothing to mark and is shown as it is.
        if (c == '&' && !(format & DT_NOPREFIX) && i + 1 < count) {
            ++i;
            shown.push_back(text[i]);
            marked.push_back(text[i] != '&');
            continue;
        }
        shown.push_back(c);
        marked.push_back(false);
    }
    // Layout and drawing work in device pixels; results are converted back to logical units on
    // return.
    RECT box = dc->ToDevice(*rect);
    int lineHeight = font->metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? font->metrics.tmExternalLeading : 0);
    // Layout would return one empty line for empty text, which would give it a height.
    std::vector<Line> lines =
        count == 0 ? std::vector<Line>{} : Layout(*font, shown, marked, format, box.right - box.left);
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    int textHeight = static_cast<int>(lines.size()) * lineHeight;
    // Only measures: left and top stay as given, and the width of the rectangle still governs word
    // wrapping.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + dc->WidthToLogical(widest);
        rect->bottom = rect->top + dc->HeightToLogical(textHeight);
        return dc->HeightToLogical(textHeight);
    }
    int y = box.top;
    bool single = format & DT_SINGLELINE;
    if (single && (format & DT_VCENTER))
        y = box.top + (box.bottom - box.top - textHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = box.bottom - textHeight;
    RunStyle style;
    style.opaque = dc->state.bkMode == OPAQUE;
    // A null clip lets the text run beyond the rectangle.
    style.clip = (format & DT_NOCLIP) ? nullptr : &box;
    bool expand = format & DT_EXPANDTABS;
    int step = std::max<int>(1, 8 * font->metrics.tmAveCharWidth);
    for (const Line& l : lines) {
        int x = box.left;
        if (format & DT_CENTER)
            x = box.left + (box.right - box.left - l.width) / 2;
        else if (format & DT_RIGHT)
            x = box.right - l.width;
        // Draw piece by piece so that tabs and marked characters land right.
        int pen = x;
        for (size_t i = 0; i < l.text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(l.text[i]);
            if (expand && c == '\t') {
                // Stops are counted from the start of the line, not the device edge, which agrees
                // with Measure: with step 40, a pen 50 pixels in moves to 80.
                int next = x + ((pen - x) / step + 1) * step;
                // No character is drawn for a tab, so in opaque mode its gap has to be filled
                // separately.
                if (style.opaque) FillBackground(*dc, RECT{pen, y, next, y + font->metrics.tmHeight});
                pen = next;
                continue;
            }
            int w = DrawRun(*dc, *font, pen, y, &l.text[i], 1, style);
            if (l.marked[i]) Underline(*dc, *font, pen, pen + w, y, style.clip);
            pen += w;
        }
        y += lineHeight;
    }
    int answer = textHeight;
    // Measured from the top of the rectangle to the bottom of the text: height 20 centred in 100
    // starts at 40 and answers 60.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) answer = y - box.top;
    return dc->HeightToLogical(answer);
}
