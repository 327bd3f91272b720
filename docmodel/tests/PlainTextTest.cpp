// Document texts as plain text: paragraph layout, embedded lists through
// the documents' forms, and tables framed with line codes.
#include <string>
#include <vector>

#include "DocModelFixture.h"
#include "core/Resources.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/TextLine.h"

namespace docmodel_test {
namespace {

// Renders paragraphs, document lists and tables to plain text and compares the result byte for
// byte, line ends and frame codes included. AsText does this through SaveAsText, the entry point
// that the three kinds of object share. Table builds a table row by row with one paragraph per
// cell, so the tests can state just widths, borders and texts. The list tests need saved
// documents, because a list holds numbers and its lines come from the documents' forms.
class PlainTextTest : public DocModelTest {
protected:
    // Here from is an offset for a paragraph but a position counted from 1 for a list. The upper
    // end is left open, so everything from there on is written.
    static std::string AsText(DocObject& object, uint32_t width, uint32_t from = 0) {
        VirtualText out;
        object.SaveAsText(out, from, 0xFFFFFFFF, width, nullptr);
        return All(out);
    }

    struct Cell {
        uint16_t width;
        uint8_t borders;
        std::string text;
    };
    // A table in field, one paragraph per cell.
    static DocObjTable& Table(DocTextField& field, const std::vector<std::vector<Cell>>& rows, uint16_t gap = 0) {
        auto* table = new DocObjTable(&field);
        // The table joins the field before it has rows; the reference returned is good for as long
        // as the field keeps it.
        field.InsertObject(table, -1);
        for (const auto& cells : rows) {
            auto* row = new TableRow;
            row->InsertCells(0, uint32_t(cells.size()));
            for (size_t c = 0; c < cells.size(); ++c) row->cells[uint32_t(c)] = {cells[c].width, 1, cells[c].borders};
            row->gap = gap;
            table->Rows().InsertRow(row, -1);
            for (const Cell& c : cells) {
                // Paragraphs are numbered across the rows: in a table of two by two, the first
                // cell of the second row is object 2. An empty cell gets its paragraph as well, or
                // the later cells would pair with the wrong texts.
                auto* p = new DocObjText(table, int32_t(table->Count()));
                table->InsertObject(p, -1);
                if (!c.text.empty()) p->Text().Write(c.text.data(), uint32_t(c.text.size()));
            }
        }
        return *table;
    }

    static std::string Repeat(char c, size_t n) { return std::string(n, c); }
};

TEST_F(PlainTextTest, ParagraphLayout) {
    constexpr uint32_t W = 20;
    // In the first case "aaa bb cc dd ee ff" is 18 wide, so 2 blanks are spread over the gaps
    // after the first. In the third, "c dd ee ff ggg" is 14 wide and its 4 gaps share 6 blanks,
    // giving gaps of 2, 3, 2 and 3. Centring rounds down: 10 letters in 15 columns leave 5 blanks,
    // and 2 of them go in front.
    struct Case {
        const char* what;
        uint16_t style;
        std::string text;
        std::string expected;
    } cases[] = {
        {"justified: the first line filled to W, its first gap single; the last line as it is",
         TextLine::kJustify, "aaa bb cc dd ee ff gg hh", "aaa bb cc  dd ee  ff\r\ngg hh\r\n"},
        {"justified, first line of two words: not stretched", TextLine::kJustify, "aaaaaaaaa bbbbbbbbb cc",
         "aaaaaaaaa bbbbbbbbb\r\ncc\r\n"},
        {"justified, later lines stretch every gap", TextLine::kJustify,
         "aaaaaaaaa bbbbbbbbb c dd ee ff ggg hhhhhhh",
         "aaaaaaaaa bbbbbbbbb\r\nc  dd   ee  ff   ggg\r\nhhhhhhh\r\n"},
        {"right-aligned line of W - 3", TextLine::kRight, Repeat('x', W - 3), "   " + Repeat('x', W - 3) + "\r\n"},
        {"centred", TextLine::kCentre, "abcd", "        abcd\r\n"},
        {"four leading blanks stay on the first line", TextLine::kLeft, "    aaaaaaa bbbbbbbb cc",
         "    aaaaaaa bbbbbbbb\r\ncc\r\n"},
        {"a word of 2W + 3 letters", TextLine::kLeft, Repeat('w', 2 * W + 3),
         Repeat('w', W) + "\r\n" + Repeat('w', W) + "\r\nwww\r\n"},
        {"a cut word's rest shares the next line", TextLine::kLeft, "x " + Repeat('w', W + 2) + " y",
         "x\r\n" + Repeat('w', W) + "\r\nww y\r\n"},
        {"preformatted centred 10 in 15", TextLine::kPreformatted | TextLine::kCentre, "0123456789",
         "  0123456789\r\n"},
        {"preformatted right, its own blanks kept", TextLine::kPreformatted | TextLine::kRight, "a  b",
         Repeat(' ', W - 4) + "a  b\r\n"},
        {"a cut on an indented first line takes its room", TextLine::kLeft, "  " + Repeat('w', W + 1),
         "  " + Repeat('w', W - 2) + "\r\nwww\r\n"},
        {"empty paragraph", TextLine::kLeft, "", "\r\n"},
        {"two LFs give an empty line between", TextLine::kLeft, "ab\n\ncd", "ab\r\n\r\ncd\r\n"},
        {"CR is a blank, 14 a tab that parts words", TextLine::kLeft, "a\rb\x0E" "c", "a b c\r\n"},
    };
    for (const Case& c : cases) {
        DocTextField field(kText);
        DocObjText* p = Paragraph(field, c.text);
        p->SetStyle(c.style);
        // The preformatted centred case is laid out at 15.
        const uint32_t width = c.style == (TextLine::kPreformatted | TextLine::kCentre) ? 15 : W;
        EXPECT_EQ(AsText(*p, width), c.expected) << c.what;
    }
}

TEST_F(PlainTextTest, ParagraphFromAnOffset) {
    DocTextField field(kText);
    DocObjText* p = Paragraph(field, "skip this");
    // Offset 6 is the "h" of "this". The text starts at the beginning of the word that holds the
    // offset, so no word is cut, and offset 1 gives the whole paragraph.
    EXPECT_EQ(AsText(*p, 20, 6), "this\r\n");
    EXPECT_EQ(AsText(*p, 20, 1), "skip this\r\n");
}

TEST_F(PlainTextTest, TextCacheLines) {
    DocTextField field(kText);
    DocObjText* p = Paragraph(field, "one two three four");
    EXPECT_EQ(p->LongestLine(), 0u);
    // At width 9, "one two" takes 7 and "three" does not fit after it; "three four" would need 10,
    // so "four" gets its own line. The longest line is 7, and it reads 0 while nothing is
    // rendered.
    p->RenderText(9, 0, 0xFFFFFFFF);
    EXPECT_EQ(p->LongestLine(), 7u);
    VirtualText out;
    std::vector<uint32_t> lengths;
    // NextLine moves position on to the next line and makes it negative after the last, which ends
    // the loop. The lines come without line ends and without the blank they were broken at, hence
    // "one twothreefour".
    for (int32_t position = 0; position >= 0;) lengths.push_back(p->NextLine(&out, position));
    EXPECT_EQ(lengths, (std::vector<uint32_t>{7, 5, 4}));
    EXPECT_EQ(All(out), "one twothreefour");
    p->DropText();
    EXPECT_EQ(p->LongestLine(), 0u);
}

TEST_F(PlainTextTest, ListLinesThroughForms) {
    const char* names[] = {"One", "Two", "Three"};
    std::vector<uint32_t> numbers;
    for (const char* name : names) {
        // Each document is gone at the end of its pass. What stays is its number, from which the
        // list has to read it back out of the database.
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kNameField, name);
        numbers.push_back(Save(doc));
    }
    DocObjList list;
    for (uint32_t n : numbers) list.Documents().Insert(n);
    // Each document gives one line, and the list adds a line end of its own after the last.
    EXPECT_EQ(AsText(list, 80), "One\r\nTwo\r\nThree\r\n\r\n");
    VirtualText out;
    // Both ends of the range count from 1 and are included, so 2 to 2 is the second document
    // alone.
    list.SaveAsText(out, 2, 2, 80, nullptr);
    EXPECT_EQ(All(out), "Two\r\n\r\n");
    // From past the end: the line end only.
    VirtualText none;
    list.SaveAsText(none, 4, 0xFFFFFFFF, 80, nullptr);
    EXPECT_EQ(All(none), "\r\n");

    // A document that cannot be read leaves its line out.
    DocObjList gap;
    gap.Documents().Insert(numbers[0]);
    // Nothing was saved under this number or the next one. They sit between two good entries to
    // show that the list goes on after a failed read, and no blank line marks the place.
    gap.Documents().Insert(numbers[0] + 1000);
    gap.Documents().Insert(numbers[2] + 2000);
    gap.Documents().Insert(numbers[2]);
    EXPECT_EQ(AsText(gap, 80), "One\r\nThree\r\n\r\n");
}

TEST_F(PlainTextTest, TableOfOneFramedCell) {
    DocTextField field(kText);
    DocObjTable& table = Table(field, {{{80, kAllBorders, "ab"}}});
    // A width of 80 gives 9 columns between the two side lines. The literals are split after \x8C
    // because "a" and "b" are hex digits and would otherwise be read as part of the escape.
    const std::string expected = "\x8A" + Repeat('\x83', 9) + "\x89\r\n" +  //
                                 "\x8C" "ab" + Repeat(' ', 7) + "\x8C\r\n" +  //
                                 "\x86" + Repeat('\x83', 9) + "\x85\r\n";
    EXPECT_EQ(AsText(table, 80), expected);
}

TEST_F(PlainTextTest, SharedBordersMergeIntoOneLine) {
    DocTextField field(kText);
    DocObjTable& table = Table(field, {{{40, kAllBorders, "a"}, {40, kAllBorders, "b"}},
                                       {{40, kAllBorders, "c"}, {40, kAllBorders, "d"}}});
    const std::string text = AsText(table, 80);
    std::vector<std::string> lines;
    // Cuts the text at its line ends. This relies on the last line having one too, as table output
    // does.
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    // Two rows give five lines, not six: the bottom border of the first row and the top border of
    // the second are one line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "\x8C" "a   \x8C" "b   \x8C");
    // Each column is 4 wide here, so the line is 1 + 4 + 1 + 4 + 1 = 11 bytes, as wide as a single
    // cell of 80. The three codes other than \x83 stand where the line meets the left, middle and
    // right verticals.
    const std::string between = "\x8E\x83\x83\x83\x83\x8F\x83\x83\x83\x83\x8D";
    EXPECT_EQ(lines[2], between);
    EXPECT_EQ(lines[3], "\x8C" "c   \x8C" "d   \x8C");

    // Through the language library's table to code page 866: ├, ┼ and ┤.
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(3, MAKEINTRESOURCEA(51), &size);
    // The table is indexed by the byte itself, so it must have 256 entries before the lookups
    // below.
    ASSERT_GE(size, 256u);
    const auto* oem = static_cast<const uint8_t*>(LockResource(data));
    EXPECT_EQ(oem[0x8E], 0xC3);
    EXPECT_EQ(oem[0x8F], 0xC5);
    EXPECT_EQ(oem[0x8D], 0xB4);
}

TEST_F(PlainTextTest, ALongLineWidensItsColumnInEveryRow) {
    // Words are cut at the column's width; a preformatted line is not, and
    // asks for a wider column.
    DocTextField field(kText);
    DocObjTable& table = Table(field, {{{40, kAllBorders, "abcdefg"}, {40, kAllBorders, "b"}},
                                       {{40, kAllBorders, "c"}, {40, kAllBorders, "d"}}});
    // Has to come before the rendering. Object 0 is the cell with "abcdefg", whose 7 letters
    // exceed the 4 columns that a width of 40 gives.
    dynamic_cast<DocObjText*>(table.ObjectAt(0))->SetStyle(TextLine::kPreformatted);
    const std::string text = AsText(table, 80);
    EXPECT_NE(text.find("\x8C" "abcdefg\x8C" "b   \x8C\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\x8C" "c      \x8C" "d   \x8C\r\n"), std::string::npos) << text;
    // The first column grows to 7 and the second stays at 4, so a line is 1 + 7 + 1 + 4 + 1 = 14.
    EXPECT_EQ(text.substr(0, text.find("\r\n")).size(), 14u);
}

TEST_F(PlainTextTest, BorderlessRowAndPlacement) {
    {
        DocTextField field(kText);
        DocObjTable& table = Table(field, {{{80, 0, "ab"}}});
        // Without borders the layout keeps the places of the frame. The top line and the sides are
        // blanks, while the bottom line is made of bytes 0, so a comparison with blanks would fail
        // there.
        EXPECT_EQ(AsText(table, 80), Repeat(' ', 11) + "\r\n " + "ab" + Repeat(' ', 8) + "\r\n" +
                                         std::string(11, '\0') + "\r\n");
    }
    struct Case {
        uint16_t code;
        // The table is 11 wide and is laid out in 30: code 2 puts it at the right, 30 - 11 = 19;
        // code 3 in the middle, 19 / 2 = 9 rounded down; 0 and 1 leave it at the left edge.
        uint32_t offset;
    } cases[] = {{1, 0}, {2, 19}, {3, 9}, {0, 0}};
    for (const Case& c : cases) {
        DocTextField field(kText);
        DocObjTable& table = Table(field, {{{80, kAllBorders, "ab"}}});
        table.wordA = c.code;
        const std::string text = AsText(table, 30);
        EXPECT_EQ(text.substr(0, c.offset + 1), Repeat(' ', c.offset) + "\x8A") << c.code;
        const size_t bottom = text.rfind("\x86");
        ASSERT_NE(bottom, std::string::npos);
        // The indent of the bottom line is written as bytes 0 and that of the top line as blanks,
        // so the two need different expected strings.
        EXPECT_EQ(text.substr(bottom - c.offset, c.offset), std::string(c.offset, '\0')) << c.code;
    }
}

TEST_F(PlainTextTest, SmallTableOperations) {
    DocTextField field(kText);
    DocObjTable& table = Table(field, {{{40, kAllBorders, "abc"}, {40, kAllBorders, "de"}}});
    // Format 2 counts the cells' text alone, 3 + 2. Format 1 adds fixed amounts to it, 5 + 12 + 37
    // + 28 = 82 for these two cells.
    EXPECT_EQ(table.ExportSize(2), 5u);
    EXPECT_EQ(table.ExportSize(1), 5u + 2 * 6 + 37 + 2 * 14);
    // The code is one more than the value, within two bits: 3 wraps to 0, and 6 acts like 2 and
    // gives 3.
    const std::pair<uint32_t, uint16_t> align[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {6, 3}};
    for (auto [value, code] : align) {
        // Starts with the two low bits clear and the rest set, to show that Set writes its code
        // there and leaves the other bits alone.
        uint16_t word = 0xFFFC;
        EXPECT_EQ(ObjectAlign::Set(word, value), code);
        EXPECT_EQ(word, 0xFFFC | code);
    }
}

}  // namespace
}  // namespace docmodel_test
