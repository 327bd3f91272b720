// RtfOutput: text escapes, blanks between control words, short lines, the colour table, the header against its
// golden file, and hyperlink arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RtfFixture.h"
#include "docmodel/DocObject.h"
#include "RtfControlWords.h"
#include "RtfOutput.h"
#include "testsupport/RaisedBy.h"

namespace rtf_test {
namespace {

// What the output writes after its header, up to a flush.
class Tail {
public:
    // Members are initialized in declaration order: the stream first, then the output, whose
    // constructor writes the header into it, then start from the stream's size. With start
    // declared before out, the header would count as part of the tail.
    Tail() : out(stream, nullptr), start(stream.text.size()) {}
    std::string Flushed() {
        // The output holds back the current line, so it is pushed out before the stream is looked
        // at. The flush ends a pending line with CR LF and writes nothing when no line is pending.
        out.FlushLine();
        return stream.text.substr(start);
    }
    StringStream stream;
    RtfOutput out;
    size_t start;
};

// Splits at CR LF and drops the pairs. Text left behind the last pair fails the expectation,
// because at then stops short of the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST(RtfOutputTest, TextEscapes) {
    // A control word needs one blank before following text, so a tab between letters gives \tab, a
    // blank and the letter. A hex escape has a fixed length and takes none: 0x80 0xC0 follow each
    // other directly. In the control byte case five bytes go in and "ab" comes out.
    const struct {
        const char* what;
        std::string text;
        std::string written;
    } cases[] = {
        {"tab", "a\tb", "a\\tab b"},
        {"line end", "a\nb", "a\\par b"},
        {"carriage return", "a\rb", "a b"},
        {"apostrophe", "it's", "it\\rquote s"},
        {"grave accent", "`x", "\\lquote x"},
        {"braces and backslash", "{a}\\", "\\{a\\}\\\\"},
        {"bytes from 0x80", Win1251({0x80, 0xC0, 0xFF}), "\\'80\\'c0\\'ff"},
        {"control bytes dropped", std::string("a\x01\x1f", 3) + std::string(1, '\0') + "b", "ab"},
        {"two words in a row", "\t\t", "\\tab\\tab "},
    };
    for (const auto& c : cases) {
        Tail t;
        // The length is passed apart from the pointer, so the zero byte of one case is part of the
        // text and does not end it.
        t.out.WriteText(c.text.data(), uint32_t(c.text.size()));
        EXPECT_EQ(t.Flushed(), c.written + "\r\n") << c.what;
    }
}

TEST(RtfOutputTest, BlanksBetweenControlWordsAndText) {
    // The blank after a word waits for what follows. \f1 gets one before x, while a backslash or a
    // brace ends the word by itself, as in {\f1}. The field switch goes out with a doubled
    // backslash, because the field code must still hold one after the RTF escapes are read.
    Tail t;
    t.out.WriteControl(kRtfPard);
    t.out.WriteControl(kRtfPlain);
    t.out.WriteControlNumber(kRtfF, 1);
    t.out.WriteText("x", 1);
    t.out.OpenGroup();
    t.out.WriteControl(kRtfB);
    t.out.WriteControlSwitch(kRtfI, 0);
    t.out.CloseGroup();
    t.out.OpenGroup();
    t.out.WriteControlNumber(kRtfF, 1);
    t.out.CloseGroup();
    t.out.WriteNumber(17);
    t.out.WriteFieldSwitch('o');
    EXPECT_EQ(t.Flushed(), "\\pard\\plain\\f1 x{\\b\\i0}{\\f1}17 \\\\o\r\n");
    EXPECT_EQ(CodeOf([&] { t.out.WriteControlNumber(kRtfF, -1); }), 600);
    // Once every group is closed, a closing brace writes nothing.
    Tail u;
    // The header leaves one group open. The first call closes it and the second finds nothing to
    // close.
    u.out.CloseGroup();
    u.out.CloseGroup();
    EXPECT_EQ(u.Flushed(), "}\r\n");
}

TEST(RtfOutputTest, LinesStayShortAndEscapesWhole) {
    Tail t;
    std::string text;
    // Every seventh byte is written as one character and the others as four, so the possible line
    // ends fall at changing offsets. One text comes to 129 + 771 * 4 = 3213 characters and has to
    // be broken many times.
    for (int i = 0; i < 900; ++i) text += i % 7 == 3 ? 'a' : char(0xC0 + i % 64);
    for (int i = 0; i < 3; ++i) {
        t.out.WriteText(text.data(), uint32_t(text.size()));
        t.out.WriteControl(kRtfPar);
    }
    for (const std::string& line : Lines(t.Flushed())) {
        EXPECT_LE(line.size(), 255u);
        // A line never ends inside an escape.
        const size_t slash = line.rfind('\\');
        // A whole escape takes four characters: backslash, apostrophe and two hex digits.
        if (slash != std::string::npos && line.compare(slash, 2, "\\'") == 0) {
            EXPECT_GE(line.size() - slash, 4u) << line;
        }
    }
}

TEST(RtfOutputTest, ColorTableSortedWithoutDuplicates) {
    ColorTable table;
    // Six colours go in with red and blue repeated, and four stay. They are ordered by red, then
    // green, then blue, and numbered from 1.
    const uint8_t colors[][3] = {{255, 0, 0}, {0, 0, 255}, {0, 128, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
    for (const auto& c : colors) table.Add(c[0], c[1], c[2]);
    ASSERT_EQ(table.Count(), 4u);
    EXPECT_EQ(table.Find(0, 0, 0), 1u);
    EXPECT_EQ(table.Find(0, 0, 255), 2u);
    EXPECT_EQ(table.Find(0, 128, 0), 3u);
    EXPECT_EQ(table.Find(255, 0, 0), 4u);
    EXPECT_EQ(table.Find(1, 2, 3), 0u);  // missing: automatic
}

// The header with black and red: red comes from the text's own runs, black
// from the display styles.
TEST(RtfOutputTest, HeaderMatchesGoldenFile) {
    RtfColorTable runs;
    for (int i = 0; i < 5; ++i) runs.Add(255, 0, 0);
    StringStream stream;
    RtfOutput out(stream, &runs);
    // Opened as binary, so that the line ends are compared byte for byte.
    std::ifstream golden(std::string(OUTPUT_TEST_DATA) + "/rtf/header.rtf", std::ios::binary);
    ASSERT_TRUE(golden) << "golden file missing";
    std::stringstream expected;
    expected << golden.rdbuf();
    // Nothing has been written since the constructor, so the stream holds the header alone. Red
    // was added five times and still has one entry.
    EXPECT_EQ(stream.text, expected.str());
    EXPECT_NE(stream.text.find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}"), std::string::npos);
    EXPECT_EQ(stream.text.rfind("{\\rtf1\\ansi\\ansicpg1251 ", 0), 0u);
    EXPECT_GT(out.Finish(), 0);
}

// Reads a HYPERLINK field's instruction as a field reader does: RTF escapes
// first, then the field code's quoted arguments and switches.
std::vector<std::string> FieldCode(const std::string& rtf) {
    const size_t at = rtf.find("\\*\\fldinst ");
    const size_t end = rtf.find("}}", at);
    std::string code;
    // Eleven is the length of the searched text, so the scan starts right behind its blank.
    for (size_t i = at + 11; i < end; ++i) {
        if (rtf[i] == '\r' || rtf[i] == '\n') continue;
        if (rtf[i] == '\\') {
            // The first of two layers of escapes: a doubled backslash becomes one, which the loop
            // below may then read as the field code's own escape.
            code += rtf[++i];  // \\, \{, \}
            continue;
        }
        if (rtf[i] == '{' || rtf[i] == '}') continue;
        code += rtf[i];
    }
    std::vector<std::string> tokens;
    for (size_t i = 0; i < code.size();) {
        if (code[i] == ' ') {
            ++i;
        } else if (code[i] == '"') {
            // The equals sign marks a quoted argument, so that quoted text which looks like a
            // switch can't pass for one in the comparison.
            std::string arg = "=";
            for (++i; i < code.size() && code[i] != '"'; ++i) {
                // Inside quotes a backslash protects the next character, so an escaped quote
                // belongs to the argument and does not end it.
                if (code[i] == '\\' && i + 1 < code.size()) ++i;
                arg += code[i];
            }
            ++i;
            tokens.push_back(arg);
        } else {
            const size_t e = code.find(' ', i);
            tokens.push_back(code.substr(i, e - i));
            i = e == std::string::npos ? code.size() : e;
        }
    }
    return tokens;
}

TEST(RtfOutputTest, HyperlinkArgumentsKeepQuotesAndBackslashes) {
    // The target holds a quote, a blank and \o. Written without field escapes it would end early
    // and start a second tooltip.
    const char* target = "http://x/a\"b \\o \"c{d}";
    const char* tooltip = "say \"hi\" {now}";
    const char* location = "C:\\dir\\\"x";
    Tail t;
    ASSERT_EQ(t.out.WriteHyperlink(target, tooltip, location, 1), 1);
    t.out.WriteText("link", 4);
    t.out.EndHyperlink();
    const std::vector<std::string> expected = {"HYPERLINK", std::string("=") + target, "\\o", std::string("=") + tooltip,
                                               "\\l",       std::string("=") + location, "\\n"};
    EXPECT_EQ(FieldCode(t.Flushed()), expected);

    Tail plain;
    // Empty tooltip and location leave out \o and \l, and the last argument 0 leaves out \n.
    plain.out.WriteHyperlink("http://x/", "", "", 0);
    plain.out.EndHyperlink();
    EXPECT_EQ(FieldCode(plain.Flushed()), (std::vector<std::string>{"HYPERLINK", "=http://x/"}));
    Tail none;
    EXPECT_EQ(none.out.WriteHyperlink("", "tip", nullptr, 0), 0);
    EXPECT_EQ(none.Flushed(), "");
}

}  // namespace
}  // namespace rtf_test
