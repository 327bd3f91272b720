// Words from the text operators of one content stream.
#include <cstring>

#include "output/PdfText.h"

namespace {

// Turns the text operators of a PDF content stream into words, one per Extract call. NextOperator
// scans forward for a string or a positioning operator, Apply reads its numbers backwards and
// updates the matrix, leading and spacing, and Extract compares the position before and after to
// decide whether the word goes on. The scan position, the matrix and the in-string state stay in
// the object, so each call resumes where the last one stopped.
bool IsBlank(char ch) { return ch == ' ' || ch == '\r' || ch == '\n'; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsWordByte(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || IsDigit(ch) || ch == '-' || ch == '/';
}

// The index is the operator number that Apply switches on, so this order and those cases must
// change together. Tj and TJ are absent because the string itself is taken as the operator.
constexpr char kOperators[11][3] = {"BT", "ET", "Tm", "Td", "TD", "TL", "Tf", "Tc", "Tw", "Tz", "T*"};

}  // namespace

PdfText::PdfText(const char* text, uint32_t length) : text(text), length(length) {}

int PdfText::NextOperator() {
    while (pos < length) {
        const char ch = text[pos];
        if (ch == '(') {
            // "'" and '"' stand after their string but move to the next
            // line before it is shown.
            const int op = ShowingOperator(pos);
            // The operands of the '"' operator stand before its string, so ReadOperand has to
            // start its walk back at the parenthesis.
            operandPos = pos;
            ++pos;
            return op;
        }
        if (IsBlank(ch)) {
            ++pos;
            continue;
        }
        const uint32_t start = pos;
        while (pos < length && !IsBlank(text[pos]) && text[pos] != '(') ++pos;
        // Only a two-byte token with a blank after it is an operator.
        if (pos - start != 2 || pos >= length || !IsBlank(text[pos])) continue;
        for (int op = 0; op < 11; ++op) {
            if (text[start] == kOperators[op][0] && text[start + 1] == kOperators[op][1]) {
                // ReadOperand walks back from here over the operator's name, which holds no digit,
                // to the last operand.
                operandPos = ++pos;
                return op;
            }
        }
    }
    return kEnd;
}

// Looks ahead without moving pos, so Extract can still read the string. "(abc) '" gives
// kNextLineString, while "(abc) Tj" gives kString.
int PdfText::ShowingOperator(uint32_t open) const {
    uint32_t p = open + 1;
    // Strings do not nest: the first ")" that no backslash escapes ends it.
    while (p < length && text[p] != ')') p += text[p] == '\\' ? 2 : 1;
    for (++p; p < length && IsBlank(text[p]); ++p) {
    }
    if (p >= length) return kString;
    if (text[p] == '\'') return kNextLineString;
    if (text[p] == '"') return kSpacedLineString;
    return kString;
}

// Leaves operandPos at the start of the number it read, so repeated calls return an operator's
// operands last first.
double PdfText::ReadOperand() {
    uint32_t p = operandPos;
    while (p > 0 && !IsDigit(text[p - 1])) --p;
    // Nothing before: the operand is 0.
    double value = 0;
    int digits = 0;
    for (; p > 0; --p) {
        const char ch = text[p - 1];
        if (IsDigit(ch)) {
            // Digits arrive from the right. For "12.5" the value runs 5, 2.5, 1.25; the point has
            // reset the count, so two digits are counted and one multiplication by 10 gives 12.5.
            value = (ch - '0') + value * 0.1;
            ++digits;
        } else if (ch == '.') {
            digits = 0;
        } else if (ch == '-') {
            value = -value;
        } else {
            break;
        }
    }
    for (int i = 1; i < digits; ++i) value *= 10;
    operandPos = p;
    return value;
}

void PdfText::Apply(int op) {
    if (op == 0) {
        inTextObject = true;
        return;
    }
    if (op == 1) {
        inTextObject = false;
        return;
    }
    if (!inTextObject || op == kString || op > kSpacedLineString) return;
    if (op == kSpacedLineString) {
        // aw ac (string) ": word and character spacing, read backwards from
        // the string's opening parenthesis.
        charSpacing = spacing = ReadOperand();
        wordSpacing = ReadOperand();
    }
    if (op >= kNextLineString) op = 10;  // then as T*
    switch (op) {
    case 2:
        f = ReadOperand();
        e = ReadOperand();
        d = ReadOperand();
        c = ReadOperand();
        b = ReadOperand();
        a = ReadOperand();
        // x is the advance since the start of the line, so a new matrix or line restarts it.
        x = 0;
        break;
    case 3:
    case 4:
    case 10: {
        double tx = 0, ty;
        if (op == 10) {
            ty = -leading;
        } else {
            ty = ReadOperand();
            tx = ReadOperand();
        }
        // The offset passes through the matrix. With the identity matrix, "0 -14 TD" lowers f by
        // 14 and leaves a leading of 14, so a later T* lowers it by 14 again.
        e += tx * a + ty * c;
        f += tx * b + ty * d;
        x = 0;
        if (op == 4) leading = -ty;
        break;
    }
    case 5: leading = ReadOperand(); break;
    case 6: fontSize = ReadOperand(); break;
    case 7: charSpacing = spacing = ReadOperand(); break;
    case 8: wordSpacing = ReadOperand(); break;
    case 9: scaling = ReadOperand(); break;
    }
}

int PdfText::Extract(char* word) {
    int length = 0;
    word[0] = 0;
    for (;;) {
        if (!inString) {
            for (;;) {
                const int op = NextOperator();
                const double xBefore = a * (a * x + e) - c * (f - c * x);
                const double yBefore = e * b + f * d;
                Apply(op);
                if (op == kEnd) return length ? 1 : -1;
                bool moved = false;
                if (length) {
                    const double xAfter = a * (a * x + e) - c * (f - c * x);
                    const double yAfter = e * b + f * d;
                    const double tolerance = 3 * (a * a + c * c);
                    // With the identity matrix, a word that ended at x 30 on a line starting at 0
                    // goes on after "28 0 Td", 2 units back, but ends at "40 0 Td", 10 units
                    // ahead.
                    moved = xAfter < xBefore - tolerance || xAfter > xBefore + tolerance || yAfter < yBefore - 0.1 ||
                            yAfter > yBefore + 0.1;
                }
                const bool shows = inTextObject && (op == kString || op >= kNextLineString);
                // A new line before the string ends the word, even at a
                // leading of 0; the string is read on the next call.
                if (length && shows && op >= kNextLineString) moved = true;
                // Set before the return below: NextOperator has already passed the opening
                // parenthesis, and without the flag the next call would miss the string.
                if (shows) inString = true;
                if (moved) return 1;
                if (shows) break;
            }
        }
        while (pos < this->length) {
            const char ch = text[pos];
            if (inEscape) {
                // The escape swallows the byte after the backslash and the
                // digits that follow it.
                ++pos;
                if (pos >= this->length || !IsDigit(text[pos])) inEscape = false;
                continue;
            }
            if (IsWordByte(ch)) {
                // The byte is not consumed here. The next call starts with an empty word and so
                // accepts it, however wide the spacing still is.
                if (length && (spacing * scaling * 0.01 >= 1 || length == kMaxWord)) return 1;
                word[length++] = ch;
                word[length] = 0;
                // A glyph is taken to be half the font size wide: at size 12, with no spacing and
                // a scaling of 100, x grows by 6.
                x += (0.5 * fontSize + spacing) * scaling * 0.01;
                spacing = charSpacing;
                ++pos;
                continue;
            }
            if (ch == '\\') {
                inEscape = true;
                // An escaped character advances x like a glyph but adds nothing to the word and
                // does not end it.
                x += (0.5 * fontSize + spacing) * scaling * 0.01;
                ++pos;
                continue;
            }
            // The end of a string leaves the word open, so "(Hel) Tj (lo) Tj" can still give one
            // word.
            if (ch == ')') {
                ++pos;
                bool negative = false;
                if (pos < this->length && text[pos] == '-') {
                    negative = true;
                    ++pos;
                }
                double value = 0;
                for (; pos < this->length && IsDigit(text[pos]); ++pos) {
                    value = value * 10 + (text[pos] - '0');
                    spacing += negative ? value / (scaling * 10) : -value / (scaling * 10);
                }
                if (pos >= this->length) return length ? 1 : -1;
                inString = false;
                break;
            }
            ++pos;
            if (length) {
                x += (0.3 * fontSize + wordSpacing) * scaling * 0.01;
                return 1;
            }
        }
        if (inString) return length ? 1 : -1;
    }
}
