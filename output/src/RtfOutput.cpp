// RtfOutput, the state of one RTF writing run: short lines, open groups, the colour table, escapes and the
// header with its font and colour tables.
#include "RtfOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "core/Error.h"
#include "core/Stream.h"
#include "docmodel/DocObject.h"
#include "RtfControlWords.h"
#include "shell/SysFontInfo.h"

// Font 7 of every header: the face with the box-drawing characters.
const char kRtfLineDrawFont[] = "{\\f7\\fmodern MS LineDraw;}";

// The index is the paragraph style, which also fixes its font: style s uses font s + 1 in Header
// and SetParagraphStyle. Style 4 is written with font 5 and display style 3, the pair
// WriteHyperlink repeats as plain numbers, so a reordering must change both places.
const int RtfOutput::kStyleDisplayStyle[6] = {6, 5, 4, 8, 3, 7};

namespace rtf_output {

// Same order as kStyleDisplayStyle, since Header writes both with one index. The reader recognises
// heading styles by names that begin with "Heading", so renaming that entry would lose titles when
// the text is read back.
const char* const kStyleNames[6] = {"Normal", "List", "Heading", "Preformat", "Hyperlink", "Context"};

// Windows' language number of Russian, in every style of the style sheet.
constexpr int32_t kRussian = 1049;

}  // namespace rtf_output
using namespace rtf_output;

// ---- ColorTable ----

void ColorTable::Add(uint8_t red, uint8_t green, uint8_t blue) {
    const Rgb c{red, green, blue};
    auto less = [](const Rgb& a, const Rgb& b) {
        return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
    };
    // Keeps the entries sorted and free of duplicates. The order by red, then green, then blue
    // must stay equal to the order of the packed key in Find, or its binary search would miss
    // colours.
    auto at = std::lower_bound(entries.begin(), entries.end(), c, less);
    if (at != entries.end() && at->red == red && at->green == green && at->blue == blue) return;
    const size_t index = size_t(at - entries.begin());
    try {
        // Grows the room by ten entries at a time, and a failed allocation leaves as the program's
        // own error instead of std::bad_alloc.
        if (entries.size() == entries.capacity()) entries.reserve(entries.size() + 10);
        entries.insert(entries.begin() + std::ptrdiff_t(index), c);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

// The source colours are packed with red in bits 16 to 23: 0xFF8000 gives red 255, green 128, blue
// 0. The casts drop whatever lies above those bits.
void ColorTable::AddAll(const RtfColorTable& table) {
    for (const uint32_t c : table.colors) Add(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

// Binary search over the half-open range low to high. The answer is the index plus 1, because
// number 0 is the automatic colour that Header writes as a lone semicolon: a colour at index 0 is
// "\cf1".
uint32_t ColorTable::Find(uint8_t red, uint8_t green, uint8_t blue) const {
    uint32_t low = 0, high = uint32_t(entries.size());
    const uint32_t key = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        const Rgb& e = entries[mid];
        const uint32_t k = uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
        if (k == key) return mid + 1;
        if (k < key) low = mid + 1;
        else high = mid;
    }
    return 0;
}

// ---- fonts of the display styles ----

RtfStyleFont RtfFontOfStyle(int displayStyle) {
    SysFontInfo info;
    GetSysFontInfo(displayStyle, info, 1);
    RtfStyleFont font;
    font.face = info.face;
    font.points = info.height;
    font.bold = info.bold;
    font.italic = info.italic;
    font.underline = info.underline;
    font.strikeOut = info.strikeOut;
    // The colour is a COLORREF, so the Windows macros take it apart; its red is in the lowest
    // byte, the reverse of the packing in AddAll.
    font.red = GetRValue(info.color);
    font.green = GetGValue(info.color);
    font.blue = GetBValue(info.color);
    return font;
}

// ---- RtfOutput ----

RtfOutput::RtfOutput(Stream& stream, const RtfColorTable* table) : target(&stream) {
    std::vector<const RtfColorTable*> tables;
    // A null table gives an empty list, and the colour table then holds just the display styles'
    // colours.
    if (table) tables.push_back(table);
    Header(tables);
}

RtfOutput::RtfOutput(Stream& stream, const std::vector<const RtfColorTable*>& tables) : target(&stream) {
    Header(tables);
}

RtfOutput::~RtfOutput() = default;

void RtfOutput::Header(const std::vector<const RtfColorTable*>& tables) {
    // The outermost group stays open when Header returns, because the body belongs inside it;
    // CloseAll writes its brace at the end.
    OpenGroup();
    WriteControlNumber(kRtfRtf, 1);
    WriteControl(kRtfAnsi);
    // Readers take \ansi alone as Western European; the text is Cyrillic.
    DropPendingBlank();
    Reserve(13);
    // Written as raw bytes instead of through WriteControl, so the pending blank has to be marked
    // by hand afterwards.
    Put("\\ansicpg1251 ", 13);
    blankPending = true;

    OpenGroup();
    WriteControl(kRtfFonttbl);
    for (int n = 1; n <= 6; ++n) {
        OpenGroup();
        WriteControlNumber(kRtfF, n);
        WriteControl(kRtfFnil);
        WriteText(RtfFontOfStyle(kStyleDisplayStyle[n - 1]).face);
        WriteText(";", 1);
        CloseGroup();
    }
    DropPendingBlank();
    const uint32_t size = uint32_t(std::strlen(kRtfLineDrawFont));
    Reserve(size);
    Put(kRtfLineDrawFont, size);
    CloseGroup();
    FlushLine();

    OpenGroup();
    WriteControl(kRtfStylesheet);
    for (int s = 0; s < 6; ++s) {
        OpenGroup();
        // The normal style goes out without "\s"; the reader takes such an entry as style 0.
        if (s) WriteControlNumber(kRtfS, s);
        WriteControlNumber(kRtfF, s + 1);
        // No "\cf" comes out here, since the colour table is built further down and colorsWritten
        // is still false.
        WriteCharFormat(kStyleDisplayStyle[s]);
        WriteControlNumber(kRtfLang, kRussian);
        WriteText(kStyleNames[s], uint32_t(std::strlen(kStyleNames[s])));
        WriteText(";", 1);
        CloseGroup();
    }
    CloseGroup();

    colors = std::make_unique<ColorTable>();
    for (const RtfColorTable* t : tables)
        if (t) colors->AddAll(*t);
    // The display styles' colours must be in the table before it is written, or WriteCharFormat
    // would get 0 for them in the body.
    for (const int s : kStyleDisplayStyle) {
        const RtfStyleFont f = RtfFontOfStyle(s);
        colors->Add(f.red, f.green, f.blue);
    }
    OpenGroup();
    WriteControl(kRtfColortbl);
    DropPendingBlank();
    Reserve(1);
    // The semicolon with no components before it is entry 0, the automatic colour. It shifts the
    // table's own entries to 1 and up, as Find counts them.
    Put(";", 1);
    for (uint32_t i = 0; i < colors->Count(); ++i) {
        const ColorTable::Rgb& c = colors->At(i);
        WriteControlNumber(kRtfRed, c.red);
        WriteControlNumber(kRtfGreen, c.green);
        WriteControlNumber(kRtfBlue, c.blue);
        DropPendingBlank();
        Reserve(1);
        Put(";", 1);
    }
    CloseGroup();
    // From here on the colour numbers are in use. A later insertion into the sorted table would
    // shift them away from what the header says.
    colorsWritten = true;
    FlushLine();
}

void RtfOutput::Emit(const char* bytes, uint32_t n) {
    try {
        // Keeps the result for Finish. A throwing write sets failed, so that Finish does not try
        // to write to the stream again.
        lastWrite = target->Write(bytes, n);
    } catch (...) {
        failed = true;
        throw;
    }
}

void RtfOutput::Reserve(uint32_t n) {
    // Makes room for n bytes that must stay on one line. With 250 bytes in the line, 5 more still
    // fit, while 6 would reach 256 and flush first. Callers must ask for fewer than 256, since an
    // empty line is all the room a flush can give.
    if (fill + n >= kLineSize) FlushLine();
    // Whatever is about to follow keeps the blank. Callers that want it removed call
    // DropPendingBlank before Reserve.
    blankPending = false;
}

void RtfOutput::DropPendingBlank() {
    // After a flush the line is empty and the blank has already gone out, hence the test of fill.
    if (blankPending && fill && line[fill - 1] == ' ') --fill;
    blankPending = false;
}

void RtfOutput::Put(const char* bytes, uint32_t n) {
    // No bounds check here: the bytes must have been covered by a Reserve. FlushLine may do
    // without one thanks to the two extra bytes of the buffer.
    std::memcpy(line + fill, bytes, n);
    fill += n;
}

void RtfOutput::PutControlName(int word) {
    const char* name = RtfControlWords::Name(word);
    const uint32_t n = uint32_t(std::strlen(name));
    Put(name, n);
}

void RtfOutput::FlushLine() {
    if (fill) {
        Put("\r\n", 2);  // the buffer keeps room for the line end
        const uint32_t n = fill;
        // The line is emptied before the write, so a throwing stream does not leave bytes that a
        // later flush would send twice.
        fill = 0;
        blankPending = false;
        Emit(line, n);
        return;
    }
    blankPending = false;
}

void RtfOutput::OpenGroup() {
    Reserve(1);
    Put("{", 1);
    ++groups;
}

void RtfOutput::CloseGroup() {
    // A close without an open group is ignored, which keeps the count from going below zero.
    if (!groups) return;
    DropPendingBlank();
    Reserve(1);
    Put("}", 1);
    --groups;
}

void RtfOutput::WriteControl(int word) {
    const char* name = RtfControlWords::Name(word);
    DropPendingBlank();
    // The 2 covers the backslash and the closing blank. Reserving the whole word at once keeps it
    // on one line.
    Reserve(uint32_t(std::strlen(name)) + 2);
    Put("\\", 1);
    PutControlName(word);
    Put(" ", 1);
    blankPending = true;
}

void RtfOutput::WriteControlNumber(int word, int32_t n) {
    if (n < 0) ThrowError(kErrInternal, n);
    const char* name = RtfControlWords::Name(word);
    char digits[16];
    const int d = std::snprintf(digits, sizeof digits, "%d", n);
    DropPendingBlank();
    // For "\fs24 " this is 2 for the name, 2 for the digits and 2 for backslash and blank, 6 in
    // all.
    Reserve(uint32_t(std::strlen(name)) + uint32_t(d) + 2);
    Put("\\", 1);
    PutControlName(word);
    Put(digits, uint32_t(d));
    Put(" ", 1);
    blankPending = true;
}

void RtfOutput::WriteControlSwitch(int word, int on) {
    if (on) WriteControl(word);
    else WriteControlNumber(word, 0);
}

void RtfOutput::WriteIgnorableControl(int word) {
    DropPendingBlank();
    // Reserves "\*" and the word together. The Reserve inside WriteControl then asks for the same
    // end position and cannot flush between the two.
    Reserve(2 + uint32_t(std::strlen(RtfControlWords::Name(word))) + 2);
    Put("\\*", 2);
    WriteControl(word);
}

void RtfOutput::WriteText(const char* bytes, uint32_t length) {
    static const char kHex[] = "0123456789abcdef";
    // Works byte by byte on Windows-1251 text. Bytes from 0x80 up become hex escapes, 0xC7 as
    // "\'c7"; control bytes other than tab, line feed and carriage return are dropped. Each unit
    // reserves its own room, so long text wraps between units, and readers skip the line ends.
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        switch (b) {
        case 9: WriteControl(kRtfTab); continue;
        case 10: WriteControl(kRtfPar); continue;
        case 13: Reserve(1); Put(" ", 1); continue;
        case '\'': WriteControl(kRtfRquote); continue;
        case '`': WriteControl(kRtfLquote); continue;
        case '\\':
        case '{':
        case '}': {
            const char e[2] = {'\\', char(b)};
            Reserve(2);
            Put(e, 2);
            continue;
        }
        default: break;
        }
        if (b >= 0x80) {
            const char e[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 15]};
            Reserve(4);
            Put(e, 4);
        } else if (b >= 0x20) {
            Reserve(1);
            Put(bytes + i, 1);
        }
    }
}

void RtfOutput::WriteNumber(uint32_t n) {
    char digits[16];
    const int d = std::snprintf(digits, sizeof digits, "%u ", n);
    WriteText(digits, uint32_t(d));
    // The blank ends the number. Marking it as pending lets a following control word or closing
    // brace take it back, so "12 " and "}" become "12}".
    blankPending = true;
}

void RtfOutput::WriteFieldSwitch(char letter) {
    // The backslash is doubled because the switch belongs to the field code: a reader turns "\\o"
    // into "\o" before it interprets the field.
    const char e[3] = {'\\', '\\', letter};
    Reserve(3);
    Put(e, 3);
}

void RtfOutput::WriteCharFormat(int displayStyle) {
    const RtfStyleFont f = RtfFontOfStyle(displayStyle);
    // The four attributes are written even when off, as "\b0" and so on, so that nothing set
    // earlier carries over.
    WriteControlSwitch(kRtfB, f.bold);
    WriteControlSwitch(kRtfI, f.italic);
    WriteControlSwitch(kRtfUl, f.underline);
    WriteControlSwitch(kRtfStrike, f.strikeOut);
    // RTF counts font sizes in half points: 12 points are "\fs24".
    WriteControlNumber(kRtfFs, 2 * f.points);
    if (colorsWritten) WriteControlNumber(kRtfCf, int32_t(FindColor(f.red, f.green, f.blue)));
}

uint32_t RtfOutput::FindColor(uint8_t red, uint8_t green, uint8_t blue) const {
    return colors ? colors->Find(red, green, blue) : 0;
}

void RtfOutput::SetParagraphStyle(int newStyle, int newAlignment) {
    FlushLine();
    bool pard = false;
    // style starts as -1, as it does after ResetParagraphState, so the next call writes the style
    // in full. newStyle must be 0 to 5, as it indexes kStyleDisplayStyle.
    if (newStyle != style) {
        WriteControl(kRtfPard);
        pard = true;
        if (newStyle) WriteControlNumber(kRtfS, newStyle);
        else WriteControl(kRtfPlain);
        WriteControlNumber(kRtfF, newStyle + 1);
        WriteCharFormat(kStyleDisplayStyle[newStyle]);
        style = newStyle;
        // "\pard" has just set left alignment, so a left-aligned paragraph needs no further word,
        // while any other alignment is written below without a second "\pard".
        alignment = 0;
    }
    if (newAlignment != alignment) {
        if (!pard) WriteControl(kRtfPard);
        static const int kAlign[4] = {kRtfQl, kRtfQr, kRtfQc, kRtfQj};
        WriteControl(kAlign[newAlignment & 3]);
        alignment = newAlignment;
    }
}

void RtfOutput::SetLineDrawMode(int on, int markers) {
    // Reduced to 0 or 1 to compare with the stored mode. The -1 of a reset equals neither, so the
    // next call counts as a change. The mode is recorded even when no marker is wanted.
    on = on ? 1 : 0;
    if (on == lineDraw) return;
    lineDraw = on;
    if (!markers) return;
    OpenGroup();
    WriteControl(kRtfV);
    WriteText(on ? "#G1" : "#G0", 3);
    CloseGroup();
}

void RtfOutput::WritePageMarker(uint32_t typeCode) {
    // The hidden group is left open on return; the caller has to close it.
    OpenGroup();
    WriteControl(kRtfV);
    char text[24];
    const int n = std::snprintf(text, sizeof text, "#P %u ", typeCode);
    WriteText(text, uint32_t(n));
}

void RtfOutput::WriteEndMarker() {
    OpenGroup();
    WriteControl(kRtfV);
    WriteText("#E", 2);
    CloseGroup();
}

void RtfOutput::WriteHexBytes(const uint8_t* bytes, uint32_t n) {
    static const char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < n; ++i) {
        const char e[2] = {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
        Reserve(2);
        // The two digits are reserved as a pair, so a line end falls between bytes and not inside
        // one.
        Put(e, 2);
    }
}

void RtfOutput::WriteHexBlock(Stream& stream) {
    const uint32_t size = stream.Size();
    stream.Seek(0);
    uint8_t chunk[1024];
    for (uint32_t done = 0; done < size;) {
        // A stream of 2500 bytes goes through in pieces of 1024, 1024 and 452. The read has to
        // fill the piece, so a short stream does not put stale buffer bytes into the output.
        const uint32_t n = std::min<uint32_t>(sizeof chunk, size - done);
        stream.Read(chunk, n, MustFill::Yes);
        WriteHexBytes(chunk, n);
        done += n;
    }
}

namespace rtf_output {

// A field argument: a quote or backslash of its own is escaped for the field
// code, so that it neither ends the argument nor starts a switch.
std::string FieldArgument(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // The text a"b becomes "a\"b" with its quotes. WriteText then doubles the backslash again
        // for RTF, so the two levels of escaping must stay separate.
        if (*p == '"' || *p == '\\') out.push_back('\\');
        out.push_back(*p);
    }
    out += "\" ";
    return out;
}

}  // namespace rtf_output
using namespace rtf_output;

int RtfOutput::WriteHyperlink(const char* link, const char* tooltip, const char* location, int newWindow) {
    const bool hasTarget = link && *link, hasLocation = location && *location;
    // Nothing has been opened at this point, so EndHyperlink may be called only after an answer of
    // 1.
    if (!hasTarget && !hasLocation) return 0;
    OpenGroup();
    WriteControl(kRtfField);
    OpenGroup();
    WriteIgnorableControl(kRtfFldinst);
    OpenGroup();
    WriteText(" HYPERLINK ", 11);
    if (hasTarget) WriteText(FieldArgument(link));
    if (tooltip && *tooltip) {
        WriteFieldSwitch('o');
        WriteText(" ", 1);
        WriteText(FieldArgument(tooltip));
    }
    if (hasLocation) {
        WriteFieldSwitch('l');
        WriteText(" ", 1);
        WriteText(FieldArgument(location));
    }
    if (newWindow) {
        WriteFieldSwitch('n');
        WriteText(" ", 1);
    }
    CloseGroup();
    CloseGroup();
    OpenGroup();
    WriteIgnorableControl(kRtfFldrslt);
    // Three groups are now open: the field, its result and this inner one. The caller writes the
    // visible text into the last, and EndHyperlink closes all three.
    OpenGroup();
    WriteControlNumber(kRtfF, 5);
    WriteCharFormat(3);
    return 1;
}

void RtfOutput::EndHyperlink() {
    CloseGroup();
    CloseGroup();
    CloseGroup();
}

void RtfOutput::CloseAll() {
    while (groups) CloseGroup();
    FlushLine();
}

// After a failed write the remaining braces are not attempted. The state is cleared either way, so
// a repeated call writes nothing and gives the same answer. A last write that returned 0 without
// throwing is answered as 1, because 0 means failure.
int RtfOutput::Finish() {
    if (!failed) {
        try {
            CloseAll();
        } catch (...) {
            failed = true;
        }
    }
    groups = 0;
    fill = 0;
    colors.reset();
    colorsWritten = false;
    return failed ? 0 : int(lastWrite ? lastWrite : 1);
}
