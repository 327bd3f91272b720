// AutoFormat: tabs, long lines, the measured margin, indent and width, running text and marked tables, and
// generated documents that come out as the blocks they were made from.
#include "AutoFormat.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "PlainTextFixture.h"
#include "docmodel/DocObjTable.h"

namespace plaintext_test {

// Paragraphs made by AutoFormatText from bytes.
std::vector<Para> Formatted(const std::string& bytes) {
    VirtualText text;
    Fill(text, bytes);
    DocTextField field(5);
    // Index -1 appends to the field. The check is an EXPECT because an ASSERT returns without a
    // value, which a function with a result does not allow.
    EXPECT_EQ(AutoFormatText(text, field, -1, 0, 0), 1);
    return Paragraphs(field);
}

TEST(ExpandTabsTest, TabsReachTheNextMultipleOfEight) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A tab fills up to the next column divisible by 8 and takes at least one blank: after 7
    // letters it gives one, after 8 characters it gives eight. In "ab\tc\td" the tabs give six and
    // seven blanks, which puts c at column 8 and d at 16. The count starts again after a line
    // feed.
    const Case cases[] = {
        {"abcdefg\tx", "abcdefg x"},
        {"\tx", "        x"},
        {"ab\tc\td", "ab      c       d"},
        {"x\n\ty", "x\n        y"},
        {"12345678\t!", "12345678        !"},
    };
    for (const Case& c : cases) {
        VirtualText text;
        Fill(text, c.in);
        ExpandTabs(text);
        EXPECT_EQ(All(text), c.out) << c.in;
    }
}

// Lines as ReadLine cuts them.
std::vector<std::string> Lines(const std::string& bytes) {
    VirtualText text;
    Fill(text, bytes);
    DocTextField field(5);
    AutoFmtConvert reader(text, field, 0);
    std::vector<std::string> out;
    FormatLine line;
    uint32_t last = 0;
    while (reader.ReadLine(line)) {
        // The length takes in the line feed, and a zero byte inside the line would make the two
        // differ.
        EXPECT_EQ(int32_t(strlen(line.text)), line.length);
        // As last starts at 0, even the first line has to report a position above 0, so the
        // position is one behind the line's start, and it has to grow from line to line.
        EXPECT_GT(line.position, last);
        last = line.position;
        out.emplace_back(line.text, size_t(line.length));
    }
    return out;
}

TEST(AutoFmtConvertTest, ReadLineCutsLongLinesAndEndsTheLast) {
    const std::string long600(599, 'a');
    const std::string open600(600, 'b');
    struct Case {
        std::string in;
        std::vector<std::string> lines;
    };
    // No piece is longer than 511 characters. The 599 letters with a line feed split into 511 and
    // 88, the first without a line feed; the 600 open letters split into 510 and 90, both with one
    // added. Blanks at the end of a line are dropped. A last line without a line feed gets one,
    // but if it is a single character it gives no line.
    const Case cases[] = {
        {long600 + "\nz\n", {std::string(511, 'a'), std::string(88, 'a') + "\n", "z\n"}},
        {"one\ntwo", {"one\n", "two\n"}},
        {"one\nX", {"one\n"}},
        {"one  \t \ntwo \n", {"one\n", "two\n"}},
        {"\n\nx\n", {"\n", "\n", "x\n"}},
        {open600, {std::string(510, 'b') + "\n", std::string(90, 'b') + "\n"}},
        {"", {}},
        {"x", {}},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters so that a failure does not print the 600 letters of the long
        // inputs.
        SCOPED_TRACE(c.in.substr(0, 20));
        EXPECT_EQ(Lines(c.in), c.lines);
    }
}

// A layout of n running lines of the given length after three title lines.
std::string Typed(int lines, int length, int indent, int firstEvery) {
    std::string out = "\n\n\n";
    for (int i = 0; i < lines; i++) {
        const int lead = i % firstEvery == 0 ? indent : 0;
        std::string line(size_t(lead), ' ');
        while (int(line.size()) < length - 1) line += (line.size() % 7 == 6) ? ' ' : 'a';
        // A blank at the end would be trimmed on reading and make the line shorter than asked for.
        // Length 78, for example, would end at index 76, which is 6 modulo 7 and so a blank. With
        // the line feed the line has exactly length characters.
        if (line.back() == ' ') line.back() = 'a';
        out += line + "\n";
    }
    return out;
}

struct Layout {
    // The order matters, since the expected values are written as plain lists. The width counts
    // the line feed, so a line of 64 characters and its feed measures 65.
    int32_t margin, indent, width;
};

Layout Measure(const std::string& bytes) {
    VirtualText text;
    Fill(text, bytes);
    text.ForEachLine({});
    DocTextField field(5);
    AutoFmtConvert f(text, field, 0);
    f.Reset();
    // Measuring reads through the text and has to leave it at the start again, or a conversion
    // after it would miss the first lines.
    EXPECT_EQ(text.Tell(), 0u);
    return {f.Margin(), f.ParagraphIndent(), f.Width()};
}

TEST(AutoFormatTest, AnalyseFindsMarginIndentAndWidth) {
    struct Case {
        const char* what;
        std::string text;
        Layout layout;
    };
    // The last three rows expect the same 0, 5 and 69, the values that stand when the text gives
    // no usable measure: too few lines, lines too short, or indents of 2 and 3 blanks, which do
    // not count as a paragraph's indent.
    const Case cases[] = {
        {"typed at width 65, indent 5", Typed(40, 65, 5, 4), {0, 5, 65}},
        {"typed at width 72, margin 2, indent 7", Typed(40, 72, 7, 3), {0, 7, 72}},
        {"three lines only", Typed(3, 65, 5, 2), {0, 5, 69}},
        {"short lines", Typed(30, 40, 5, 3), {0, 5, 69}},
        {"indents below four", "\n\n\nab cd ef\n  gh ij\n   kl mn\n", {0, 5, 69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout l = Measure(c.text);
        EXPECT_EQ(l.margin, c.layout.margin);
        EXPECT_EQ(l.indent, c.layout.indent);
        EXPECT_EQ(l.width, c.layout.width);
    }
    // A text the generator wrapped at 65 columns, not justified: 65
    // characters and the line feed.
    const Layout generated = Measure(ReadData("w65-000003.txt"));
    EXPECT_EQ(generated.margin, 0);
    EXPECT_EQ(generated.indent, 5);
    EXPECT_EQ(generated.width, 66);
}

TEST(AutoFormatTest, RunningTextJoinsHyphenatedWordsAndCollapsesBlanks) {
    const std::string text = Cp(
        "                         ЗАКОН О ПОРЯДКЕ\n"
        "\n"
        "     Настоящий  закон   устанавливает  порядок  рассмотрения  сельско-\n"
        "хозяйственных вопросов органами местного самоуправления и опреде-\n"
        "ляет полномочия муниципальных образований в области земельных\n"
        "отношений.\n"
        "     Органы местного самоуправления обеспечивают исполнение закона в\n"
        "пределах своих полномочий.\n"
        "\n"
        "                                            Глава администрации\n"
        "                                            города Калуги\n"
        "                                            И.И.ИВАНОВ\n");
    const std::vector<Para> out = Formatted(text);
    // Twelve lines become three paragraphs, because blank lines divide them. The two indented
    // paragraphs in the middle have no blank line between them and stay together in one.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].style, 0x4002);
    EXPECT_EQ(out[1].style, 3);
    // The hyphen at a line's end goes away with the line break, so the two halves make one word.
    // Runs of blanks shrink to one, but the five that indent a paragraph stay, and the second
    // indent still starts on a new line.
    EXPECT_EQ(out[1].text, Cp("     Настоящий закон устанавливает порядок рассмотрения сельскохозяйственных "
                              "вопросов органами местного самоуправления и определяет полномочия "
                              "муниципальных образований в области земельных отношений.\n     Органы местного "
                              "самоуправления обеспечивают исполнение закона в пределах своих полномочий.\n"));
    EXPECT_EQ(out[2].style, 0x8001);
    // The signature loses its leading blanks, since the style now sets it to the right, but keeps
    // its line breaks.
    EXPECT_EQ(out[2].text, Cp("Глава администрации\nгорода Калуги\nИ.И.ИВАНОВ"));
}

TEST(AutoFormatTest, MarkedTablesStayUnchangedWithoutTheirMarkers) {
    const std::string rows = "+---+---+\n| 1 | 2 |\n+---+---+\n";
    const std::string text = Cp("     Первый абзац текста.\n\n<ТАБЛИЦА>\n") + rows + Cp("</ТАБЛИЦА>\n\n     Конец.\n");
    const std::vector<Para> out = Formatted(text);
    bool found = false;
    for (const Para& p : out) {
        if (p.text.find("| 1 | 2 |") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(p.style, 0x8000);
        // Compares just the length of the rows, so what follows them in the paragraph is not
        // judged here.
        EXPECT_EQ(p.text.substr(0, rows.size()), rows);
        EXPECT_EQ(p.text.find(Cp("ТАБЛИЦА")), std::string::npos);
    }
    // The loop skips paragraphs without the row, so a table that got lost would otherwise pass
    // unnoticed.
    EXPECT_TRUE(found);
}

TEST(AutoFormatTest, InsertsAtTheIndexAndEmptyTextsMakeNothing) {
    DocTextField field(5);
    AddParagraph(field, "first");
    AddParagraph(field, "last");
    VirtualText text;
    Fill(text, Cp("     Абзац из одной строки текста.\n"));
    // Index 1 puts the new paragraph before the present second one, so "last" moves from place 1
    // to place 2.
    EXPECT_EQ(AutoFormatText(text, field, 1, 0, 0), 1);
    std::vector<Para> paras = Paragraphs(field);
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(paras[0].text, "first");
    EXPECT_EQ(paras[2].text, "last");
    EXPECT_NE(paras[1].text.find(Cp("Абзац")), std::string::npos);

    Fill(text, "");
    // An empty text is no error: the answer is still 1 and the field keeps its three paragraphs.
    // The same goes below for a text of nothing but control characters and carriage returns.
    EXPECT_EQ(AutoFormatText(text, field, -1, 0, 0), 1);
    EXPECT_EQ(field.Count(), 3u);
    Fill(text, "\x01\x02\r\r");
    EXPECT_EQ(AutoFormatText(text, field, -1, 0, 0), 1);
    EXPECT_EQ(field.Count(), 3u);
}

// The generator's blocks and the paragraph style each should get.
struct Block {
    // A half-open range in the word list: endWord is the index after the block's last word.
    size_t firstWord, endWord;
    // 0 means that the layout does not settle the style, and such a block is left out of the
    // score.
    uint16_t expected;
    std::string kind;
};

// Splits a generated document into its blocks by their layout; words of
// the marker lines are left out of the word list.
std::vector<Block> Blocks(const std::string& source, int width, std::vector<std::string>& words) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : source) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::vector<Block> blocks;
    bool marked = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.find(Cp("<ТАБЛИЦА>")) != std::string::npos || l.find(Cp("</ТАБЛИЦА>")) != std::string::npos) {
            // Opening and closing markers flip the same flag, so they have to come in pairs. The
            // line is skipped before its words are taken, as the converter removes the markers
            // too.
            marked = !marked;
            continue;
        }
        const std::vector<std::string> w = Words(l);
        if (w.empty()) continue;
        const size_t indent = l.find_first_not_of(' ');
        const size_t length = l.size() - indent;
        std::string kind;
        uint16_t expected = 0;
        // Asked first, because a table line inside the markers may be indented like a title or a
        // running line.
        if (marked || l[0] == '+' || l[0] == '|') {
            kind = "table", expected = 0x8000;
        } else if (indent == 5 && l.compare(5, 6, Cp("Статья")) == 0) {
            // Has to come before the plain test for five blanks, which would take the heading for
            // running text. Six letters are compared as six bytes, one for each in the code page.
            kind = "title", expected = 0x4002;  // an article heading
        } else if (indent == 5) {
            kind = "running", expected = 3;
        } else if (indent >= 30 && indent + length < size_t(width) - 2 && l.find("  ", indent) == std::string::npos &&
                   std::abs(int(indent) - int(width - indent - length)) > 4) {
            // Right means at least 30 blanks in front, more than two columns free behind, no
            // double blank inside, and sides that differ by more than 4. At width 72, an indent of
            // 44 and 18 characters end at column 62 and leave 10 behind, a difference of 34.
            kind = "right", expected = 0x8001;
        } else if (indent >= 6 && std::abs(int(indent) - int(width - indent - length)) <= 2) {
            // Centred within two columns: at width 72, 25 blanks before 20 characters leave 27
            // behind, a difference of 2, which still counts.
            kind = "title", expected = 0x4002;
        }
        // A line goes on with the block above when no blank line lies between and its kind is the
        // same or undecided. A running line is excluded, because its indent of five starts a new
        // paragraph each time.
        const bool continues = !blocks.empty() && i > 0 && !Words(lines[i - 1]).empty() &&
                               (kind.empty() || blocks.back().kind == kind) && !(kind == "running");
        if (!kind.empty() && kind == "running") {
            // The block starts with an empty range at the next word; the end is set below, once
            // the line's words are in the list.
            blocks.push_back({words.size(), words.size(), expected, kind});
        } else if (continues) {
            // a line of the block above
        } else if (!kind.empty()) {
            blocks.push_back({words.size(), words.size(), expected, kind});
        } else if (!blocks.empty() && blocks.back().kind == "running" && indent == 0 && i > 0 &&
                   !Words(lines[i - 1]).empty()) {
            // the running paragraph goes on at the margin
        } else {
            blocks.push_back({words.size(), words.size(), 0, "other"});
        }
        words.insert(words.end(), w.begin(), w.end());
        // Moves the end of the block just opened or continued. There is one by now, since a first
        // line with words cannot continue anything and so opened a block.
        blocks.back().endWord = words.size();
    }
    return blocks;
}

TEST(AutoFormatTest, GeneratedDocumentsComeOutAsTheirBlocks) {
    const std::pair<const char*, int> documents[] = {
        {"w72-000001.txt", 72}, {"w72-000002.txt", 72}, {"w72-000003.txt", 72}, {"w72-000004.txt", 72},
        {"w72-000005.txt", 72}, {"w72-000006.txt", 72}, {"w72-000054.txt", 72}, {"w72-000106.txt", 72},
        {"w65-000001.txt", 65}, {"w65-000003.txt", 65}, {"w65-000006.txt", 65}, {"w65-000106.txt", 65},
    };
    std::map<std::string, std::pair<int, int>> byKind;  // right, all
    int right = 0, all = 0;
    for (const auto& [name, width] : documents) {
        SCOPED_TRACE(name);
        const std::string source = ReadData(name);
        std::vector<std::string> sourceWords;
        const std::vector<Block> blocks = Blocks(source, width, sourceWords);
        std::vector<std::string> outWords;
        std::vector<uint16_t> styles;
        for (const Para& p : Formatted(source)) {
            for (const std::string& w : Words(p.text)) {
                outWords.push_back(w);
                styles.push_back(p.style);
            }
        }
        // Every word once, in order.
        ASSERT_EQ(outWords, sourceWords);
        // The word lists are equal at this point, so index i names the same word in both, and the
        // range of a source block can be used to look up the styles of the output.
        for (const Block& b : blocks) {
            if (!b.expected) continue;
            bool good = true;
            // One word with another style spoils the whole block, so a block that was split or
            // merged wrongly does not count as right.
            for (size_t i = b.firstWord; i < b.endWord; i++) good = good && styles[i] == b.expected;
            if (!good) printf("%s: %s block at word %zu came out %04x\n", name, b.kind.c_str(), b.firstWord,
                              styles[b.firstWord]);
            right += good;
            all++;
            byKind[b.kind].first += good;
            byKind[b.kind].second++;
        }
    }
    for (const auto& [kind, counts] : byKind) {
        printf("%s: %d of %d\n", kind.c_str(), counts.first, counts.second);
        EXPECT_GT(counts.second, 0) << kind;
    }
    // At least 95 percent, written without a division: of 200 blocks 190 must be right, as 190 *
    // 20 and 200 * 19 are both 3800.
    EXPECT_GE(right * 20, all * 19) << right << " of " << all;
}

TEST(AutoFormatTest, ConvertFlagTranslatesThroughTheLanguageTable) {
    // Without a database the flag changes nothing.
    const std::vector<Para> out = Formatted(Cp("     Текст.\n"));
    ASSERT_EQ(out.size(), 1u);
    VirtualText text;
    Fill(text, Cp("     Текст.\n"));
    DocTextField field(5);
    // Formatted passes 0 and 0 where this call has 7 and 1, and the text below has to equal the
    // one from that plain run.
    EXPECT_EQ(AutoFormatText(text, field, -1, 7, 1), 1);
    ASSERT_EQ(Paragraphs(field).size(), 1u);
    EXPECT_EQ(Paragraphs(field)[0].text, out[0].text);
}

}  // namespace plaintext_test
