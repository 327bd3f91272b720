// An edit's text and its lines (EditText.h).
#include "controls/EditText.h"

#include <algorithm>

#include "platform/locale.h"

namespace platform::ctl {

namespace {

// Splits a text into lines and answers caret, word and pixel questions about them. Layout comes
// first and must run again when the text, font, width or mask changes, since the other methods
// rely on the lines and settings it stores. Each Line holds its start, its end without the break,
// and the start of what follows, so next is greater than end just where a hard break was.
// Horizontal measurements all go through Advance, which keeps wrapping, caret placement and hit
// testing in agreement.
bool Blank(char c) { return c == ' ' || c == '\t'; }
bool WordChar(char c) { return IsCharAlphaNumericA(c) || c == '_'; }
// Word movement and selection treat a run of one class as a unit: 0 blanks, 1 word characters, 2
// the rest, including '\r' and '\n'.
int Class(char c) { return Blank(c) ? 0 : WordChar(c) ? 1 : 2; }

}  // namespace

// x is the distance from the line's start, which a tab needs to find its stop: with aveWidth 8 the
// stops are 64 apart, so a tab at x 70 is 58 wide and ends at 128. A mask gives every character
// the same width, tabs included.
int EditText::Advance(int pos, int x) const {
    const FontMetrics& m = *metrics_;
    char c = text_[static_cast<size_t>(pos)];
    if (mask_) return m.widths[static_cast<unsigned char>(mask_)];
    if (c == '\t' && multiLine_) {
        int stop = 8 * m.aveWidth;
        return stop - x % stop;
    }
    return m.widths[static_cast<unsigned char>(c)];
}

void EditText::Layout(const FontMetrics& metrics, bool multiLine, int wrapWidth, char mask) {
    // Only the address is kept, so the metrics must outlive the use of this layout.
    metrics_ = &metrics;
    multiLine_ = multiLine;
    mask_ = mask;
    lines_.clear();
    int size = Size();
    if (!multiLine) {
        lines_.push_back(Line{0, size, size});
        return;
    }
    int pos = 0;
    for (;;) {
        // Finds the end of the paragraph: "\r\n" or a lone '\n' breaks it, while a '\r' without
        // '\n' is an ordinary character.
        int hard = pos;
        while (hard < size && text_[static_cast<size_t>(hard)] != '\n' &&
               !(text_[static_cast<size_t>(hard)] == '\r' && hard + 1 < size && text_[static_cast<size_t>(hard) + 1] == '\n'))
            ++hard;
        int breakLength = hard >= size ? 0 : text_[static_cast<size_t>(hard)] == '\r' ? 2 : 1;
        int start = pos, x = 0, afterBlank = -1;
        for (int i = pos; i < hard;) {
            int w = Advance(i, x);
            // Blanks may hang past the edge; the next word starts a new line.
            if (wrapWidth > 0 && x + w > wrapWidth && i > start && !Blank(text_[static_cast<size_t>(i)])) {
                // Breaks after the last blank, or in mid-word if the line has none; i > start
                // guarantees a character per line and so progress. With 8-pixel characters and a
                // width of 40, "ab cdefg" overflows at 'e' and goes back to 3, giving "ab " and
                // "cdefg".
                int end = afterBlank > start ? afterBlank : i;
                lines_.push_back(Line{start, end, end});
                start = i = end;
                x = 0;
                afterBlank = -1;
                continue;
            }
            x += w;
            if (Blank(text_[static_cast<size_t>(i)])) afterBlank = i + 1;
            ++i;
        }
        // Also runs for an empty paragraph, so empty text has one line and text ending in a break
        // gets an empty last line.
        lines_.push_back(Line{start, hard, hard + breakLength});
        if (hard >= size) break;
        pos = hard + breakLength;
    }
}

// Takes the last line starting at or before pos, so a position at a soft wrap belongs to the later
// line.
int EditText::LineOf(int pos) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                               [](int p, const Line& line) { return p < line.start; });
    return std::max(0, static_cast<int>(it - lines_.begin()) - 1);
}

// Moves a position inside a break back to the line's end: in "a\r\nb", 2 becomes 1.
int EditText::Valid(int pos) const {
    pos = std::clamp(pos, 0, Size());
    const Line& line = lines_[static_cast<size_t>(LineOf(pos))];
    return std::min(pos, line.end);
}

int EditText::Previous(int pos) const {
    if (pos <= 0) return 0;
    int line = LineOf(pos);
    const Line& l = lines_[static_cast<size_t>(line)];
    if (pos == l.start && line > 0) {
        const Line& before = lines_[static_cast<size_t>(line) - 1];
        // After a soft wrap there is no break to cross, so the step goes over the earlier line's
        // last character.
        return before.next == before.end ? before.end - 1 : before.end;  // over a break as one
    }
    return pos - 1;
}

int EditText::Next(int pos) const {
    if (pos >= Size()) return Size();
    const Line& l = lines_[static_cast<size_t>(LineOf(pos))];
    if (pos == l.end && l.next > l.end) return l.next;
    return pos + 1;
}

// Steps back once before looking, so a caret at a word's start goes to the word before: in "foo
// bar", 7 leads to 4, and 4 to 0.
int EditText::WordLeft(int pos) const {
    pos = Previous(pos);
    while (pos > 0 && Blank(text_[static_cast<size_t>(pos)])) --pos;
    int kind = pos < Size() ? Class(text_[static_cast<size_t>(pos)]) : 0;
    while (pos > 0 && kind && Class(text_[static_cast<size_t>(pos) - 1]) == kind) --pos;
    return Valid(pos);
}

// Passes the rest of the current run, then the blanks and breaks after it: in "foo  bar", 0 leads
// to 5.
int EditText::WordRight(int pos) const {
    int size = Size();
    if (pos < size) {
        int kind = Class(text_[static_cast<size_t>(pos)]);
        if (kind)
            while (pos < size && Class(text_[static_cast<size_t>(pos)]) == kind) ++pos;
    }
    while (pos < size && (Blank(text_[static_cast<size_t>(pos)]) || text_[static_cast<size_t>(pos)] == '\r' ||
                          text_[static_cast<size_t>(pos)] == '\n'))
        ++pos;
    return Valid(pos);
}

void EditText::WordAt(int pos, int* from, int* to) const {
    const Line& line = lines_[static_cast<size_t>(LineOf(pos))];
    // At the line's end the character before the caret decides, so position 7 in "foo bar" still
    // selects "bar". An empty line gives an empty range.
    int at = pos < line.end ? pos : std::max(line.start, pos - 1);
    if (at >= line.end) {
        *from = *to = pos;
        return;
    }
    int kind = Class(text_[static_cast<size_t>(at)]);
    int a = at, b = at;
    while (a > line.start && Class(text_[static_cast<size_t>(a) - 1]) == kind) --a;
    while (b < line.end && Class(text_[static_cast<size_t>(b)]) == kind) ++b;
    *from = a;
    *to = b;
}

int EditText::XOf(int pos) const {
    const Line& line = lines_[static_cast<size_t>(LineOf(pos))];
    int x = 0;
    for (int i = line.start; i < std::min(pos, line.end); ++i) x += Advance(i, x);
    return x;
}

int EditText::LineWidth(int line) const {
    const Line& l = lines_[static_cast<size_t>(line)];
    int x = 0;
    for (int i = l.start; i < l.end; ++i) x += Advance(i, x);
    return x;
}

int EditText::PosAtX(int line, int x) const {
    const Line& l = lines_[static_cast<size_t>(line)];
    int at = 0;
    for (int i = l.start; i < l.end; ++i) {
        int w = Advance(i, at);
        // The nearer side of the character wins: with a width of 8, offsets 0 to 3 give its own
        // position and 4 to 7 the next one.
        if (x < at + (w + 1) / 2) return i;
        at += w;
    }
    return l.end;
}

std::vector<int> EditText::Advances(int from, int to) const {
    const Line& line = lines_[static_cast<size_t>(LineOf(from))];
    int x = 0;
    // Measures the part before from as well, since the width of a tab in the range depends on
    // where it starts.
    for (int i = line.start; i < from; ++i) x += Advance(i, x);
    std::vector<int> out;
    for (int i = from; i < to; ++i) {
        out.push_back(Advance(i, x));
        x += out.back();
    }
    return out;
}

std::string EditText::Shown(int from, int to) const {
    std::string out = text_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    // Replaces one character by one, so the result still matches the widths from Advances index by
    // index; a tab's space gets its gap from there.
    for (char& c : out) c = mask_ ? mask_ : c == '\t' ? ' ' : c;
    return out;
}

}  // namespace platform::ctl
