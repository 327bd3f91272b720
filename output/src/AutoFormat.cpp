// AutoFormat: reads plain text typed for a fixed-width screen line by line, measures its margin, indent and width,
// and rebuilds running paragraphs, headings and tables from it.
#include "AutoFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/BoxBytes.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/volume/LanguageBlock.h"
#include "docmodel/DocObjText.h"
#include "scriptlib/STextField.h"

namespace {

constexpr uint32_t kMaxLine = 511;   // bytes of a line read whole
// An unended line takes one byte less than kMaxLine because ReadLine adds a line feed to it: 510 +
// 1 = 511. In both cases the closing zero lands at index 511 at the latest, so raising either
// limit needs a larger FormatLine::text.
constexpr uint32_t kMaxOpen = 510;   // bytes of a last line without a line feed
constexpr int32_t kNearEnd = 300;    // a title never ends this close to the end

// Style words of the paragraph kinds 1-4.
constexpr uint16_t kKindStyle[5] = {0, 3, 0x4002, 0x8000, 0x8001};

// Windows-1251 texts the recognisers look for.
const char kDash[] = "     - ";
const char kTotal[] = "\xc8\xd2\xce\xc3\xce";                              // ИТОГО
const char kSeal[] = "\xcc.\xcf.";                                         // М.П.
const char kApprove[] = "\xd3\xd2\xc2\xc5\xd0\xc6\xc4\xc0\xde";            // УТВЕРЖДАЮ
const char kAgreed[] = "\xd1\xce\xc3\xcb\xc0\xd1\xce\xc2\xc0\xcd\xce";     // СОГЛАСОВАНО
const char kTableStart[] = "<\xd2\xc0\xc1\xcb\xc8\xd6\xc0";                // <ТАБЛИЦА
const char kTableEnd[] = "</\xd2\xc0\xc1\xcb\xc8\xd6\xc0";                 // </ТАБЛИЦА

// A marked block: its lines go unchanged into a paragraph of kind.
struct Pattern {
    // Tag 0 ends the table. ApplyPatterns stops there, before the null start could reach Contains.
    int32_t tag;
    int32_t kind;
    const char* start;
    const char* end;
};
const Pattern kPatterns[] = {
    {1, AutoFormat::kPreformatted, kTableStart, kTableEnd},
    {0, 0, nullptr, nullptr},
};

// Searches by length, so a zero byte inside the line does not stop it. An empty pattern is never
// found.
bool FindIn(const char* bytes, uint32_t n, const char* what) {
    const size_t k = strlen(what);
    if (!k || k > n) return false;
    return memmem(bytes, n, what, k) != nullptr;
}

bool HasBoxByte(const FormatLine& line) {
    for (int32_t i = 0; i < line.length; i++)
        if (IsBoxByte(uint8_t(line.text[i]))) return true;
    return false;
}

bool HasByte(const FormatLine& line, uint8_t b) { return memchr(line.text, b, size_t(line.length)) != nullptr; }

// The leading blanks are left out of the search. With kDash this means that a dash at the start of
// an indented line does not match, only one with five blanks before it inside the text.
bool ContainsFromIndent(const FormatLine& line, const char* what) {
    return FindIn(line.AtIndent(), uint32_t(line.length - line.indent), what);
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The digit rules shared by titles and headings: true when they pass.
bool DigitsPass(const FormatLine& line) {
    // The digits field is a percentage of the counted letters, digits included. A line with 6
    // digits among 10 counted bytes has 60: it passes while its textWidth is at most 10, but fails
    // when it is longer.
    return !(line.textWidth > 10 && line.digits > 50) && line.digits <= 80;
}

// Integer division that answers 0 for an empty divisor, so a "greater than" limit is not met then.
// Callers that need one decimal multiply first: 45 * 10 / 30 = 15 stands for 1.5.
int32_t Ratio(int32_t a, int32_t b) { return b ? a / b : 0; }

}  // namespace

bool FormatLine::Contains(const char* what) const { return FindIn(text, uint32_t(length), what); }

char FormatLine::LastByte() const {
    int32_t n = length;
    if (n && text[n - 1] == '\n') n--;
    return n ? text[n - 1] : 0;
}

// Seven equal bytes in a row are enough, even between words. This is wider than ruleKind, which
// needs a line made of separators: a row of dots is a rule here but has ruleKind 0, since a dot is
// no separator.
bool HasRule(const FormatLine& line) {
    static const char* const rules[] = {"_______", "-------", ".......", "=======",
                                        "\x83\x83\x83\x83\x83\x83\x83"};
    for (const char* rule : rules)
        if (line.Contains(rule)) return true;
    return false;
}

// Replaces tabs by blanks up to the next multiple of eight. All later measures count bytes as
// columns, so this has to run before the text is analysed.
void ExpandTabs(VMapText& text) {
    static const char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    text.Seek(0);
    uint32_t column = 0;
    while (text.Tell() < text.Size()) {
        const uint32_t at = text.Tell();
        const uint8_t b = text.ReadByte();
        if (b == '\n') {
            column = 0;
        } else if (b == '\t') {
            // A tab at column 10 gives 8 - 2 = 6 blanks and leads to column 16. The first blank
            // overwrites the tab itself, the other five are written behind it.
            const uint32_t n = 8 - column % 8;
            text.Seek(at);
            text.OverwriteByte(' ');
            if (n > 1) text.Write(blanks, n - 1);
            column += n;
        } else {
            column++;
        }
    }
}

// ---- AutoFormat

bool AutoFormat::IsSeparator(uint8_t b) const {
    switch (b) {
    case ' ': case '\t': case '|': case '_': case '-': case '+': case '=':
        return true;
    default:
        return pseudoGraphics && IsBoxByte(b);
    }
}

// Turns one line into the measures that the recognisers compare, most of them percentages so that
// the limits hold for different text widths. It uses margin and width, so Analyse must have set
// them before; that is why Analyse itself calls ReadLine and not Next.
void AutoFormat::LineStats(FormatLine& line) const {
    const auto* t = reinterpret_cast<const uint8_t*>(line.text);
    const int32_t n = line.length;
    int32_t indent = 0;
    while (indent < n && (t[indent] == ' ' || t[indent] == '\t')) indent++;
    line.indent = indent;

    int32_t letters = 0;
    for (int32_t i = 0; i < n; i++) {
        if (t[i] == '\n') continue;
        if (!IsSeparator(t[i])) {
            letters++;
            continue;
        }
        // A lone separator between words counts as part of the text.
        const bool nextSeparator = i + 1 >= n || IsSeparator(t[i + 1]);
        // "a b" counts 3 letters, because its blank has no separator on either side. "a - b"
        // counts 2, because each blank touches the dash and the dash touches blanks.
        const bool previousSeparator = i > 0 && IsSeparator(t[i - 1]);
        if (!nextSeparator && !previousSeparator) letters++;
    }
    int32_t digits = 0, gap = 0, run = 0;
    // Starting at the indent keeps the leading blanks from counting as the widest gap.
    for (int32_t i = indent; i < n; i++) {
        if (IsDigitChar(char(t[i]))) digits++;
        run = t[i] == ' ' ? run + 1 : 0;
        gap = std::max(gap, run);
    }
    // The lower limit of 1 keeps the divisions below from dividing by zero when width is not above
    // margin.
    const int32_t span = std::max(width - margin, 1);
    // The divisor includes the line feed, so even solid text stays under 100: "abcd" with its line
    // feed gives 4 * 100 / 5 = 80.
    line.density = n - indent > 0 ? letters * 100 / (n - indent) : 0;
    line.digits = letters ? digits * 100 / letters : 0;
    // Compares the room right of the text with the extra indent on its left. With margin 0 and
    // width 70, a centred line with indent 20 and length 51 gives -100 / 70 = -1, while one pushed
    // right with indent 45 and length 66 gives -4100 / 70 = -58. A line standing at the margin and
    // filling the width gets 0.
    line.rightRoom = indent > margin || n < width ? (margin + width - indent - n) * 100 / std::max(margin + width, 1) : 0;
    line.widestGap = gap * 100 / span;
    int32_t textBytes = n - indent;
    if (n >= 1 && t[n - 1] == '\n') {
        textBytes--;
    } else if (n >= 2 && t[n - 2] == '\n' && t[n - 1] == ' ') {
        textBytes--;
    }
    line.textWidth = std::max(textBytes, 0) * 100 / span;
    line.letters = letters * 100 / span;
    line.ruleKind = 0;
    // Kind 2 is a separator line with at least four underscores in a row, kind 1 any other. Lines
    // of at most 10 percent of the text width are too short to count. The check below leaves out
    // the last byte because the line feed is no separator.
    if (line.letters == 0 && line.textWidth > 10) {
        bool allSeparators = true;
        for (int32_t i = indent; i < n - 1 && allSeparators; i++) allSeparators = IsSeparator(t[i]);
        if (allSeparators) line.ruleKind = line.Contains("____") ? 2 : 1;
    }
    line.framed = HasByte(line, '|') || HasByte(line, '+') || HasByte(line, 0xA6) || HasBoxByte(line);
}

// Needs a zero-terminated text, which ReadLine provides. A later byte is looked at only after the
// earlier ones have matched, so a short line is not read past its zero. The words are accepted in
// two spellings of case only.
bool AutoFormat::IsArticleHeading(const char* text) {
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    if (t[0] == '-' && t[1] == ' ') return false;
    if (t[0] == '[') return true;
    constexpr uint8_t kEs = 0xD1, kTe = 0xD2, kte = 0xF2, kO = 0xCE, kBe = 0xC1, kbe = 0xE1;
    if (t[0] == kEs && (t[1] == kTe || t[1] == kte))
        return !strncmp(text, "\xd1\xd2\xc0\xd2\xdc\xdf", 6) || !strncmp(text, "\xd1\xf2\xe0\xf2\xfc\xff", 6);
    // An opening quote mark may stand before the "О" of "О ..." and "Об ...".
    if (t[0] == '"' || t[0] == 0xAB || t[0] == 0x93 || t[0] == 0x84) t++;
    if (t[0] != kO) return false;
    if (t[1] == ' ') return true;
    return (t[1] == kBe || t[1] == kbe) && t[2] == ' ';
}

bool AutoFormat::Next(FormatLine& line) {
    if (!ReadLine(line)) return false;
    LineStats(line);
    return true;
}

// Only switches the state. Text still waiting in pending is dropped for a new running paragraph,
// so the old paragraph has to be ended first, as AutoFmtConvert::BeginParagraph does.
void AutoFormat::BeginParagraph(int32_t newKind) {
    kind = newKind;
    lineCount = 0;
    if (newKind == kRunning) pending.clear();
}

void AutoFormat::BeginUnlessCurrent(int32_t wanted) {
    if (kind != wanted) BeginParagraph(wanted);
}

// Lines of the other kinds are written at once. In a running paragraph the newest piece is held in
// pending until the next one arrives, because only then is it known whether a hyphen at its end
// divides a word. EndParagraph must write the last piece.
void AutoFormat::PutLine(const char* bytes, uint32_t n) {
    lineCount++;
    if (kind != kRunning) {
        WriteText(bytes, n);
        return;
    }
    if (!JoinCheck(bytes, n)) return;
    if (!pending.empty()) WriteText(pending.data(), uint32_t(pending.size()));
    pending.clear();
    // Runs of blanks inside the line shrink to their first byte; the
    // leading ones stay.
    uint32_t i = 0;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t')) pending.push_back(bytes[i++]);
    for (; i < n; i++) {
        const bool blank = bytes[i] == ' ' || bytes[i] == '\t';
        if (blank && i > 0 && (bytes[i - 1] == ' ' || bytes[i - 1] == '\t') && !pending.empty()) continue;
        pending.push_back(bytes[i]);
    }
}

// Prepares pending for the next piece. False means that the piece was a line end or a single blank
// and has already been appended, so the caller has nothing left to do.
bool AutoFormat::JoinCheck(const char* bytes, uint32_t n) {
    if ((n && bytes[0] == '\n') || (n == 1 && bytes[0] == ' ')) {
        pending.append(bytes, n);
        return false;
    }
    // Mends a word divided at a line end. "exam-" followed by the joining blank is "exam- ", 6
    // bytes; two are cut, and "ple" then continues it to "example". Pieces of up to 4 bytes keep
    // their hyphen, and so does one followed by a line feed, since the last byte is then neither a
    // hyphen nor a blank.
    const size_t k = pending.size();
    if (k > 4) {
        if (pending[k - 1] == '-') {
            pending.resize(k - 1);
        } else if (pending[k - 1] == ' ' && pending[k - 2] == '-') {
            pending.resize(k - 2);
        }
    }
    return true;
}

// Writes the held-back piece of a running paragraph, with a line feed after it unless how is 1.
// The swap empties pending first, so a second call writes nothing.
void AutoFormat::EndParagraph(int32_t how) {
    if (kind != kRunning || pending.empty()) return;
    std::string text;
    text.swap(pending);
    WriteText(text.data(), uint32_t(text.size()));
    if (how != 1) WriteText("\n", 1);
}

void AutoFormat::Reset() {
    kind = kNone;
    lineCount = 0;
    pending.clear();
    Analyse();
    textSize = Size();
}

// Finds the margin, the paragraph indent and the width by letting the lines vote. The first three
// lines have no vote, and reading stops once both counts are above 80. The read position is put
// back, so the conversion starts where it stood.
void AutoFormat::Analyse() {
    const uint32_t saved = Tell();
    uint32_t indents[256] = {}, lengths[256] = {};
    uint32_t indentCount = 0, lengthCount = 0, lineNumber = 0;
    FormatLine line;
    while (ReadLine(line)) {
        if (++lineNumber <= 3) continue;
        // Tables, frames, forms and lines with a very wide gap would distort the vote. The gap
        // test covers the leading blanks too, so a deeply indented line is also left out.
        if (line.Contains("            ") || HasBoxByte(line) || HasByte(line, '|') || HasByte(line, '_') ||
            HasByte(line, '+') || line.Contains("-----"))
            continue;
        if (line.length > 4) {
            int32_t k = 0;
            while (k < line.length && (line.text[k] == ' ' || line.text[k] == '\t')) k++;
            if (k < 10) {
                indents[k]++;
                indentCount++;
            }
        }
        // The length includes the line feed, and so does the width taken from it: a width of 70
        // means 69 bytes of text.
        if (line.length >= 59 && line.length <= 79) {
            lengths[line.length]++;
            lengthCount++;
        }
        if (indentCount > 80 && lengthCount > 80) break;
    }
    Seek(saved);

    margin = 0;
    // The commonest indent from 0 to 3 is the margin, the smaller one on a tie. With fewer than 4
    // votes the text gives no answer, and margin 0 with paragraph indent 5 is assumed.
    for (int32_t i = 1; i <= 3; i++)
        if (indents[i] > indents[margin]) margin = i;
    if (indents[margin] < 4) {
        margin = 0;
        paragraphIndent = 5;
    } else {
        int32_t best = margin + 1;
        for (int32_t i = margin + 2; i <= 14; i++)
            if (i < 256 && indents[i] > indents[best]) best = i;
        paragraphIndent = best;
        // The commonest indent right of the margin counts only with at least 2 votes and at a
        // distance of 3 to 10. With margin 0, an indent of 4 seen 12 times is taken; an indent of
        // 2 is too close and gives 5.
        if (indents[best] < 2 || best - margin > 10 || best - margin <= 2) paragraphIndent = 5;
    }
    int32_t best = 1;
    for (int32_t i = 2; i < 256; i++)
        if (lengths[i] > lengths[best]) best = i;
    width = lengths[best] < 4 ? 69 : best;
    if (lengths[best] >= 4) {
        // A text wrapped without justification has no one length: when more
        // lines run past the commonest length than stop at it, the width is
        // the longest length that several lines reach.
        uint32_t longer = 0;
        for (int32_t i = best + 1; i < 256; i++) longer += lengths[i];
        if (longer > lengths[best]) {
            // With lengths 70 seen 10 times, 72 four times, 74 five times, 76 three times and 79
            // once, 13 lines are longer than 70. The single 79 is passed over as an outlier and
            // the width becomes 76. If no longer length occurs twice, the commonest one stays.
            for (int32_t i = 255; i > best; i--) {
                if (lengths[i] >= 2) {
                    width = i;
                    break;
                }
            }
        }
    }
}

// Tells whether the line broke only because the next word did not fit. It reads the next line and
// goes back, so the read position must be directly behind the line given. The last line and one
// before an empty line are not wrapped.
bool AutoFormat::IsWrapped(const FormatLine& line) {
    const uint32_t at = Tell();
    FormatLine next;
    const bool more = Next(next);
    Seek(at);
    if (!more || next.IsEmpty()) return false;
    int32_t word = 0;
    while (next.indent + word < next.length && next.AtIndent()[word] != ' ' && next.AtIndent()[word] != '\n') word++;
    // With width 70 and a line of 62 bytes, a next word of 8 gives 62 + 8 + 1 = 71, so the line
    // was wrapped. A word of 7 gives 70 and would have fitted.
    return line.length + word + 1 > width;
}

// With margin 0, a line filling at least 92 percent of the text width runs on. As IsWrapped looks
// ahead, this too needs the read position directly behind the line.
bool AutoFormat::EndsRunningText(const FormatLine& line) {
    // A short line still runs on when the text was wrapped there.
    return line.textWidth < margin + 92 && !IsWrapped(line);
}

void AutoFormat::PutFromIndent(const FormatLine& line, bool withLineEnd) {
    uint32_t n = uint32_t(line.length - line.indent);
    if (!withLineEnd && n && line.text[line.length - 1] == '\n') n--;
    PutLine(line.AtIndent(), n);
}

// The caller has already read the first empty line, so it is written here and the count starts at
// 1. The first line with text is given back. Titles and right-hand blocks later check blankLines
// to learn whether a gap stood before them.
void AutoFormat::TakeBlankLines() {
    blankLines = 1;
    PutLine("\n", 1);
    FormatLine next;
    for (;;) {
        const uint32_t at = Tell();
        if (!Next(next)) break;
        if (!next.IsEmpty()) {
            Seek(at);
            break;
        }
        PutLine("\n", 1);
        blankLines++;
    }
}

// Leaves blankLines and the read position as they were when no empty line follows.
void AutoFormat::TakeFollowingBlankLines() {
    const uint32_t at = Tell();
    FormatLine next;
    if (Next(next) && next.IsEmpty()) {
        TakeBlankLines();
    } else {
        Seek(at);
    }
}

// Offers each line to the recognisers from the most specific to the most general. Each one reads
// ahead and either writes what it took and answers true, or returns to the position it started
// from, so the next one sees the same text. EmitPreformatted accepts any line that is left, which
// keeps the loop moving.
void AutoFormat::Convert() {
    Reset();
    // The start of the text counts as a place after empty lines, so the very first line may be a
    // title or a right-hand block.
    blankLines = 2;
    bool seenText = false;
    FormatLine line;
    while (Next(line)) {
        if (!seenText) {
            if (line.IsEmpty()) {
                BeginUnlessCurrent(kTitle);
                PutLine("\n", 1);
                continue;
            }
            seenText = true;
        }
        // Goes first so that the contents of a marked block are copied and not judged line by
        // line.
        if (ApplyPatterns(line)) continue;
        if (line.textWidth < 75 && line.density > 50 && line.widestGap < 3 && line.rightRoom < -30 &&
            blankLines != 0 && TryRightBlock(line))
            continue;
        const bool rule = HasRule(line);
        if (line.IsEmpty()) {
            // An empty line has a rightRoom near 100, so text below it fails the comparison in
            // TryTitle. It can get through only before another empty line, a rule line or the end.
            if (TryTitle(line)) continue;
        } else {
            const char last = line.LastByte();
            // A title is roughly centred, indented beyond the margin, dense and without wide gaps.
            // It needs an empty line or a right-hand block before it, and it must not hold a
            // total, a seal or an approval text. The position is that behind the line, so the
            // distance to the end is measured from there.
            const bool titleLike =
                line.textWidth < 90 && line.rightRoom >= -10 && line.rightRoom <= 20 && !rule &&
                (line.density > 50 || (line.density >= 46 && line.widestGap < 2)) && line.widestGap < 8 &&
                line.indent > margin && strncmp(line.AtIndent(), "- ", 2) != 0 && !line.Contains(kDash) &&
                !line.Contains(kTotal) && !line.Contains(kSeal) && !line.Contains(kApprove) &&
                !line.Contains(kAgreed) && !HasByte(line, '=') && !HasByte(line, '|') && !HasByte(line, 0xA6) &&
                !HasBoxByte(line) && last != ';' && last != ':' && (blankLines != 0 || kind == kRightBlock) &&
                int64_t(line.position) + kNearEnd < int64_t(textSize) && DigitsPass(line);
            if (titleLike && TryTitle(line)) continue;
        }
        if ((std::abs(line.length - width) < 10 || IsWrapped(line)) && std::abs(line.indent - paragraphIndent) <= 1 &&
            !rule && line.density >= 44 && !ContainsFromIndent(line, kDash) && line.widestGap < 16 &&
            TryParagraph(line))
            continue;
        // The order matters: TryLineGroup consumes lines when it succeeds, so it is asked only
        // after the cheap signs of a table or form have been ruled out.
        if (line.ruleKind || line.framed || rule || line.widestGap >= 8 || !TryLineGroup(line))
            EmitPreformatted(line);
    }
    // Running text still waits in pending here and would be lost without this call.
    EndParagraph(3);
    Finish();
}

// Neither marker line is written; the lines between them are copied with their blanks. When the
// end marker is absent, the block takes the rest of the text.
bool AutoFormat::ApplyPatterns(const FormatLine& line) {
    const Pattern* match = nullptr;
    for (const Pattern* p = kPatterns; p->tag; p++)
        if (line.Contains(p->start)) match = p;
    if (!match) return false;
    if (kind == match->kind) {
        PutLine("\n", 1);
    } else {
        BeginParagraph(match->kind);
    }
    FormatLine next;
    while (Next(next)) {
        if (next.Contains(match->end)) break;
        PutLine(next.text, uint32_t(next.length));
    }
    PutLine("\n", 1);
    TakeFollowingBlankLines();
    return true;
}

// Collects short lines pushed to the right side of the page. A block has at most 9 lines: reaching
// 10 refuses it, and then nothing has been written.
bool AutoFormat::TryRightBlock(const FormatLine& line) {
    const uint32_t start = Tell();
    std::vector<FormatLine> block{line};
    bool endedByEmpty = false;
    uint32_t resume = start;
    for (;;) {
        const uint32_t at = Tell();
        FormatLine next;
        if (!Next(next)) {
            resume = at;
            break;
        }
        if (next.IsEmpty()) {
            endedByEmpty = true;
            break;
        }
        // A line that ends within 4 columns of the right edge also belongs to the block, even when
        // it is too long for a strongly negative rightRoom.
        if (next.textWidth <= 74 && !next.ruleKind &&
            (next.rightRoom < -30 || std::abs(next.length - width) <= 4)) {
            block.push_back(next);
            if (block.size() >= 10) {
                Seek(start);
                return false;
            }
            continue;
        }
        // A following line that is a rule or narrower than the last one speaks against a block.
        // One at least as wide starts other text and is left to be read again.
        if (next.ruleKind || next.textWidth < block.back().textWidth) {
            Seek(start);
            return false;
        }
        resume = at;
        break;
    }
    BeginUnlessCurrent(kRightBlock);
    for (const FormatLine& l : block) PutFromIndent(l);
    if (endedByEmpty) {
        TakeBlankLines();
    } else {
        Seek(resume);
        blankLines = 0;
    }
    return true;
}

// Collects centred lines up to an empty line, a rule line or the end, and writes only after all
// checks have passed. A twelfth line refuses the title, so it has 11 at most.
bool AutoFormat::TryTitle(const FormatLine& line) {
    const uint32_t start = Tell();
    std::vector<FormatLine> lines{line};
    bool atEnd = false, takeBlanks = false, emptyStraightAfter = false;
    FormatLine ruleLine;
    bool hasRuleLine = false;
    uint32_t resume = start;
    auto refuse = [&] {
        Seek(start);
        return false;
    };
    for (int32_t k = 1;; k++) {
        if (lines.size() >= 12) return refuse();
        const uint32_t at = Tell();
        FormatLine next;
        if (!Next(next)) {
            atEnd = true;
            resume = at;
            break;
        }
        if (next.IsEmpty() || next.ruleKind == 1) {
            // A single line standing exactly at the paragraph indent is more likely a one-line
            // paragraph than a title.
            if (k == 1 && line.indent == paragraphIndent) return refuse();
            takeBlanks = true;
            if (next.ruleKind == 1) {
                ruleLine = next;
                hasRuleLine = true;
            }
            emptyStraightAfter = k == 1 && next.IsEmpty();
            break;
        }
        const FormatLine& previous = lines.back();
        // Centred lines keep nearly the same rightRoom whatever their length, so each line is
        // compared with the one before it.
        const bool fits = !HasRule(next) && !next.Contains(kDash) && next.indent > margin &&
                          std::abs(next.rightRoom - previous.rightRoom) <= 10 && next.textWidth <= 104 &&
                          next.rightRoom >= -10 && next.rightRoom <= 20 && next.density > 50 && next.widestGap < 8;
        if (!fits) return refuse();
        if (k == 1 && line.rightRoom < -15 && Ratio(line.textWidth, next.textWidth) > 2) return refuse();
        // Refuses a first line more than 1.5 times as wide as both lines after it: widths 90, 50
        // and 55 give 18 and 16, both above 15.
        if (k == 2 && Ratio(line.textWidth * 10, lines[1].textWidth) > 15 &&
            Ratio(line.textWidth * 10, next.textWidth) > 15)
            return refuse();
        lines.push_back(next);
        resume = Tell();
    }
    if ((atEnd && lines.size() == 1) || emptyStraightAfter) {
        // The length includes the line feed, so a lone line of up to three characters between
        // gaps, such as "IV", is no title.
        if (blankLines != 0 && line.length - line.indent < 5) return refuse();
    }
    BeginUnlessCurrent(kTitle);
    for (const FormatLine& l : lines) PutFromIndent(l);
    if (takeBlanks) {
        if (hasRuleLine) {
            // The rule stands in for the first empty line.
            blankLines = 1;
            PutFromIndent(ruleLine);
            FormatLine next;
            for (;;) {
                const uint32_t at = Tell();
                if (!Next(next)) break;
                if (!next.IsEmpty()) {
                    Seek(at);
                    break;
                }
                PutLine("\n", 1);
                blankLines++;
            }
        } else {
            TakeBlankLines();
        }
    } else {
        Seek(resume);
    }
    return true;
}

// Takes a first line at the paragraph indent and the lines at the margin after it. Up to eight
// lines behind the second are inspected first; if none of them shows where the paragraph ends, or
// one holds a rule or a dash, nothing is written.
bool AutoFormat::TryParagraph(const FormatLine& line) {
    const uint32_t start = Tell();
    auto refuse = [&] {
        Seek(start);
        return false;
    };
    FormatLine second;
    if (!Next(second) || second.IsEmpty()) return refuse();
    if (std::abs(second.indent - margin) > 2 || second.density < 52 || HasRule(second) ||
        ContainsFromIndent(second, kDash))
        return refuse();
    const uint32_t afterSecond = Tell();
    const bool secondEnds = EndsRunningText(second);
    bool ended = secondEnds;
    for (int32_t i = 0; i < 8 && !ended; i++) {
        FormatLine next;
        if (!Next(next) || next.IsEmpty()) {
            ended = true;
            break;
        }
        if (HasRule(next) || ContainsFromIndent(next, kDash)) return refuse();
        if (next.indent >= paragraphIndent || EndsRunningText(next)) ended = true;
    }
    if (!ended) return refuse();
    // The inspected lines are read once more below, where each is tested again before it is
    // joined.
    Seek(afterSecond);

    if (kind == kRunning) {
        // Consecutive running paragraphs share one document object and are separated by this line
        // feed.
        PutLine("\n", 1);
    } else {
        blankLines = 0;
        BeginParagraph(kRunning);
    }
    std::string first(line.text, size_t(line.length));
    // The line feed becomes a blank so that the two lines join. JoinCheck recognises a hyphen
    // before this blank and removes both.
    if (!first.empty() && first.back() == '\n') first.back() = ' ';
    PutLine(first.data(), uint32_t(first.size()));
    PutFromIndent(second, false);
    if (secondEnds) {
        TakeFollowingBlankLines();
        return true;
    }
    for (;;) {
        const uint32_t at = Tell();
        FormatLine next;
        if (!Next(next)) break;
        if (next.IsEmpty()) {
            TakeBlankLines();
            break;
        }
        // An indented line opens the next paragraph. It is given back, and blankLines is at least
        // 1 so that the line may also be taken for a title or a right-hand block.
        if (next.indent >= paragraphIndent - 1) {
            blankLines = std::max(blankLines, 1);
            Seek(at);
            break;
        }
        if (std::abs(next.indent - margin) > 2 || next.density < 52 || HasRule(next)) {
            Seek(at);
            break;
        }
        PutLine(" ", 1);
        PutFromIndent(next, false);
        if (EndsRunningText(next)) {
            TakeFollowingBlankLines();
            break;
        }
    }
    return true;
}

// Gathers up to 12 neighbouring lines with similar measures and judges them together: a title,
// running text or neither. The spreads record how far the lines stray from the first line or from
// the paragraph indent.
bool AutoFormat::TryLineGroup(const FormatLine& line) {
    if (ContainsFromIndent(line, kDash) || HasByte(line, '|') || HasBoxByte(line) || HasByte(line, 0xA6))
        return false;
    const uint32_t start = Tell();
    const bool heading = IsArticleHeading(line.AtIndent());
    std::vector<FormatLine> group{line};
    // Why the group ended: 0 a line of different shape, 1 a frame or rule inside a line, 2 a rule
    // line, 3 a line with "____", 4 an empty line, 5 the end of the text. It stays -1 when 12
    // lines were taken.
    int32_t ending = -1;
    FormatLine stop;
    bool hasStop = false;
    int32_t sumDensity = line.density, sumWidth = line.textWidth;
    int32_t rightSpread = 0, indentSpread = 0, widestGap = line.widestGap;
    int32_t paragraphSpread = std::abs(paragraphIndent - line.indent);
    while (group.size() < 12) {
        FormatLine next;
        if (!Next(next)) {
            ending = 5;
            break;
        }
        // The line read counts as the one that stopped the group until it has passed all tests and
        // joined it.
        hasStop = true;
        stop = next;
        if (next.IsEmpty()) {
            ending = 4;
            break;
        }
        if (next.ruleKind) {
            ending = next.Contains("____") ? 3 : 2;
            break;
        }
        if (next.framed || HasRule(next)) {
            ending = 1;
            break;
        }
        const FormatLine& previous = group.back();
        // One measure alone may vary freely. Only two that jump together, position on both sides
        // or density and gap, show a change of layout.
        if ((std::abs(next.rightRoom - previous.rightRoom) > 30 && std::abs(next.indent - previous.indent) > 30) ||
            (std::abs(next.density - previous.density) > 30 && std::abs(next.widestGap - previous.widestGap) > 6)) {
            ending = 0;
            break;
        }
        hasStop = false;
        group.push_back(next);
        sumDensity += next.density;
        sumWidth += next.textWidth;
        rightSpread = std::max(rightSpread, std::abs(next.rightRoom - line.rightRoom));
        indentSpread = std::max(indentSpread, std::abs(line.indent - next.indent));
        widestGap = std::max(widestGap, next.widestGap);
        paragraphSpread = std::max(paragraphSpread, std::abs(paragraphIndent - next.indent));
    }
    const int32_t n = int32_t(group.size());
    const FormatLine& last = group.back();
    const char lastByte = line.LastByte();
    const bool endsWithColon = lastByte == ';' || lastByte == ':';
    const bool nearEnd = int64_t(line.position) + kNearEnd > int64_t(textSize);
    const bool digitBounded = IsDigitChar(line.AtIndent()[0]) && IsDigitChar(lastByte);

    int32_t emitKind = kNone;
    int32_t used = n;
    if (heading && widestGap < 8 && last.widestGap < 16 && blankLines != 0 && !endsWithColon &&
        (ending == 4 || ending == 2) && !nearEnd && DigitsPass(line) && !digitBounded)
        emitKind = kTitle;
    if (!emitKind && line.length < width + 2 && widestGap < 8 && sumDensity / n > 51) {
        const int32_t averageWidth = sumWidth / n;
        // The line after the first, be it in the group or the one that stopped it; null when the
        // text ended there.
        const FormatLine* second = n > 1 ? &group[1] : (hasStop ? &stop : nullptr);
        bool ratiosPass = true;
        if (n > 1) {
            const int32_t r2 = Ratio(line.textWidth * 10, group[1].textWidth);
            if (line.rightRoom < -15 && r2 > 20) ratiosPass = false;
            if (n >= 3 && r2 >= 16 && Ratio(line.textWidth * 10, group[2].textWidth) >= 16) ratiosPass = false;
        }
        const bool title =
            ((averageWidth < 60 && rightSpread < 8) || (averageWidth < 40 && indentSpread < 2)) && n > 1 &&
            int64_t(last.position) + kNearEnd < int64_t(textSize) &&
            !(line.indent == paragraphIndent && line.length == width) &&
            (line.indent - margin > 1 || indentSpread > 1) && (ending == 4 || ending == 2) &&
            line.AtIndent()[0] != '-' && blankLines != 0 && !line.Contains(kTotal) && !line.Contains(kSeal) &&
            !line.Contains(kApprove) && !endsWithColon && !HasByte(line, '=') && DigitsPass(line) &&
            !digitBounded && ratiosPass;
        if (title) {
            emitKind = kTitle;
        } else if (paragraphSpread < 2 && widestGap < 4 &&
                   (!second || (second->widestGap <= 20 && !HasRule(*second)))) {
            emitKind = kRunning;
        } else if (line.indent == paragraphIndent && second && !second->framed &&
                   second->indent <= paragraphIndent + 1 && second->widestGap <= 20 && !HasRule(*second)) {
            // Only the first line looks like a paragraph start, so it alone is taken. The others
            // are read again and judged on their own.
            emitKind = kRunning;
            used = 1;
        }
    }
    if (!emitKind) {
        Seek(start);
        return false;
    }
    if (kind == emitKind) {
        PutLine("\n", 1);
    } else {
        BeginParagraph(emitKind);
    }
    for (int32_t i = 0; i < used; i++) {
        const FormatLine& l = group[size_t(i)];
        if (emitKind == kTitle) {
            PutFromIndent(l);
        } else {
            const bool lastOne = i == used - 1;
            // Running lines keep their line feeds here, so they stay separate lines instead of
            // being joined as in TryParagraph. Only the last one loses its own.
            uint32_t k = uint32_t(l.length);
            if (lastOne && k && l.text[k - 1] == '\n') k--;
            PutLine(l.text, k);
        }
    }
    if (ending == 4 && used == n) {
        TakeBlankLines();
    } else {
        // The stored position lies directly behind a line, so reading continues with the first
        // line that was not used.
        Seek(group[size_t(used - 1)].position);
        blankLines = 0;
    }
    return true;
}

// Writes lines unchanged until an empty line, a rule line, the start of running text or the end.
// The given line is written in any case.
void AutoFormat::EmitPreformatted(const FormatLine& line) {
    BeginUnlessCurrent(kPreformatted);
    PutLine(line.text, uint32_t(line.length));
    // A rule line of "_" is a line to fill in, not the end of a block.
    auto endsBlock = [](const FormatLine& l) { return l.ruleKind && !l.Contains("_"); };
    int32_t lastRule = endsBlock(line) ? line.ruleKind : 0;
    bool ended = lastRule != 0;
    while (!ended) {
        const uint32_t at = Tell();
        FormatLine next;
        if (!Next(next)) break;
        if (next.IsEmpty()) {
            TakeBlankLines();
            return;
        }
        if (std::abs(next.indent - paragraphIndent - margin) < 2 &&
            (std::abs(next.length - width) < 5 || IsWrapped(next))) {
            Seek(at);
            break;
        }
        PutLine(next.text, uint32_t(next.length));
        if (endsBlock(next)) {
            lastRule = next.ruleKind;
            ended = true;
        }
    }
    blankLines = 0;
    if (lastRule == 1) {
        const uint32_t at = Tell();
        FormatLine next;
        // A roughly centred line directly below a rule near the top of the text, ending within the
        // first 400 bytes, is treated as if an empty line stood before it, so it can become a
        // title.
        if (Next(next) && std::abs(next.rightRoom) < 10 && next.position <= 400) blankLines = 1;
        Seek(at);
    }
}

// ---- AutoFmtConvert

AutoFmtConvert::AutoFmtConvert(VMapText& text, DocObjOwner& target, uint32_t index)
    : text(&text), target(&target), index(index) {
    pseudoGraphics = true;
}

void AutoFmtConvert::Rebind(VMapText& newText, DocObjOwner& newTarget, uint32_t newIndex) {
    text = &newText;
    target = &newTarget;
    index = newIndex;
    current = nullptr;
}

uint32_t AutoFmtConvert::Tell() { return text->Tell(); }
uint32_t AutoFmtConvert::Size() { return text->Size(); }
void AutoFmtConvert::Seek(uint32_t position) { text->Seek(position); }

void AutoFmtConvert::Reset() {
    // Forgetting the paragraph first keeps the next BeginParagraph from ending one that belongs to
    // an earlier run.
    current = nullptr;
    AutoFormat::Reset();
}

// Reads one line, its line feed included, and closes it with a zero. Fewer than two bytes left
// count as the end, and the read position then stays unchanged, which the look-ahead loops rely
// on.
bool AutoFmtConvert::ReadLine(FormatLine& line) {
    const uint32_t size = text->Size();
    const uint32_t p = text->Tell();
    if (!size || p + 1 >= size) return false;
    const uint32_t avail = std::min(size - p, kMaxLine);
    text->Read(line.text, avail, MustFill::Yes);
    uint32_t n;
    bool addLineEnd = false;
    if (line.text[0] == '\n' || line.text[0] == '\r') {
        n = 1;
    } else if (const void* lf = memchr(line.text, '\n', avail)) {
        n = uint32_t(static_cast<const char*>(lf) - line.text) + 1;
    } else if (avail == kMaxLine && p + kMaxLine < size && HasLineEndFrom(p + kMaxLine)) {
        n = kMaxLine;  // a longer line: the rest is read as the next one
    } else {
        n = std::min(avail, kMaxOpen);
        addLineEnd = true;
    }
    // Reading resumes after the bytes taken, whatever the trimming below.
    text->Seek(p + n);
    // The position counts bytes of the text and not of the trimmed line, so seeking to it leads
    // exactly to the next line.
    line.position = p + n;
    if (addLineEnd) line.text[n++] = '\n';
    // Blanks before the line feed are cut: "ab", two blanks and a line feed shrink from 5 bytes to
    // 3. A line of blanks alone becomes a bare line feed.
    if (n >= 2 && line.text[n - 1] == '\n' && line.text[n - 2] == ' ') {
        while (n >= 2 && (line.text[n - 2] == ' ' || line.text[n - 2] == '\t')) n--;
        line.text[n - 1] = '\n';
    }
    line.text[n] = 0;
    line.length = int32_t(n);
    return true;
}

bool AutoFmtConvert::HasLineEndFrom(uint32_t from) {
    // Once a text is known to have no line feed after some place, later
    // long lines need not search again.
    if (noLineEndFrom <= from) return false;
    const uint32_t back = text->Tell();
    text->Seek(from);
    const uint32_t size = text->Size();
    text->SkipToByte('\n', 0);
    const uint32_t reached = text->Tell();
    // The search may also stop at the end of the text, so the byte before the place reached is
    // checked.
    bool found = reached > from && reached <= size;
    if (found) {
        text->Seek(reached - 1);
        found = text->ReadByte() == '\n';
    }
    if (!found) noLineEndFrom = from;
    text->Seek(back);
    return found;
}

void AutoFmtConvert::BeginParagraph(int32_t newKind) {
    // The old paragraph is ended before anything changes, because writing its held-back text
    // depends on the old kind and on current.
    if (current) EndParagraph(0);
    AutoFormat::BeginParagraph(newKind);
    current = nullptr;
    DocObject* object = target->CreateObject(kDocObjText);
    auto* paragraph = dynamic_cast<DocObjText*>(object);
    if (paragraph) DocObjText::PlaceTextCursor(paragraph, target, int32_t(index));
    // Until the insertion has succeeded the object belongs to this method, so a failure deletes it
    // before the error passes on.
    try {
        target->InsertObject(object, int32_t(index));
    } catch (...) {
        delete object;
        throw;
    }
    // The next paragraph then goes behind this one, which keeps the order of the text.
    index++;
    if (!paragraph) return;
    // The kind is an index into kKindStyle, so it must lie between 0 and 4. The bits are added to
    // the style the object already has.
    paragraph->SetStyle(uint16_t(paragraph->Style() | kKindStyle[newKind]));
    current = paragraph;
}

// Appends at the end wherever the cursor was left. Without a current paragraph the text is
// dropped.
void AutoFmtConvert::WriteText(const char* bytes, uint32_t n) {
    if (!current || !n) return;
    StringsUser& cursor = current->Text();
    cursor.Seek(cursor.Length());
    cursor.Write(bytes, n);
}

void AutoFmtConvert::EndParagraph(int32_t how) {
    // The base call comes first because it still writes through current; the line feed it may add
    // is then at the end when the trailing one is dropped.
    AutoFormat::EndParagraph(how);
    if (current) current->DropTrailingNewline();
}

namespace {
// The script text fields insert formatted text through this.
const struct RegisterAutoFormat {
    // Runs during static initialisation, so the hook is set without any call from the program's
    // start.
    RegisterAutoFormat() { SetAutoFormatHook(AutoFormatText); }
} registerAutoFormat;
}  // namespace

// Formats the whole text into target and answers 1; errors pass to the caller as exceptions. The
// text itself is changed on the way, since the line pass and the tab expansion work in place.
int AutoFormatText(VMapText& text, DocObjOwner& target, int32_t index, int /*flag*/, int convert) {
    text.Seek(0);
    LanguageSpecificInfo* language = convert ? CurrentLanguageInfo() : nullptr;
    if (language) {
        text.ForEachLine([language](char* bytes, uint32_t n) { language->AnsiToOem(bytes, n); });
    } else {
        text.ForEachLine({});
    }
    ExpandTabs(text);
    text.Seek(0);
    // A negative index or one beyond the last object appends at the end.
    const uint32_t at = index < 0 || uint32_t(index) > target.Count() ? target.Count() : uint32_t(index);
    auto formatter = std::make_unique<AutoFmtConvert>(text, target, at);
    formatter->Convert();
    return 1;
}
