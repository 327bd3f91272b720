// The RTF writer: paragraph styles, marks, line-drawing markers, tables and selections, colours, failing streams,
// and the visible text as unrtf and LibreOffice read it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RtfFixture.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "database/fields/StringField.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "RtfControlWords.h"
#include "RtfOutput.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScreenObj.h"
#include "viewer/ViewerFontMetrics.h"
#include "viewer/ViewerHooks.h"
#include "viewer/ViewerSelection.h"

namespace rtf_test {
namespace {

// Adds nothing to RtfSampleTest but a suite name, and serves as base for RtfReadersTest below. The
// tests mostly build a DocTextField in memory, turn it into RTF with Screen or an entry point of
// the writer, and search the resulting string for exact control words.
class RtfWriterTest : public RtfSampleTest {};

TEST_F(RtfWriterTest, ParagraphStylesIndentAndRuns) {
    DocTextField field(kText);
    Para(field, "    four", 3);
    auto* runs = Para(field, "black bold red", 0);
    // Positions 0 to 10 take in "black bold", whose ten characters end just before the second
    // blank.
    runs->SetFontRun(FontRecord{1, 0, 0, 0}, 0, 10, 0);
    runs->SetFontRun(FontRecord{0, 0, 0, 255}, 13, 16, 0);
    const std::string rtf = Joined(Screen(field));
    // Leading blanks are not written as characters but turned into a first-line indent, so four of
    // them give \fi with four times the width of a space and the text starts at "four".
    const std::string fi = "\\fi" + std::to_string(4 * ViewerFontMetrics::SpaceWidthTwips()) + " four";
    EXPECT_NE(rtf.find(fi), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("    four"), std::string::npos);
    // Black is the automatic colour of a run: no \cf.
    EXPECT_NE(rtf.find("{\\b black bold}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\cf2 red}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\intbl"), std::string::npos);
}

TEST_F(RtfWriterTest, TextMarkOfCode4EndsTheParagraph) {
    DocTextField field(kText);
    Para(field, "first");
    auto* p = Para(field, "keep|drop");
    // Marks are kept for the text of the whole field, not for one paragraph. The position is
    // therefore the paragraph's start plus 4, which is the offset of the bar in "keep|drop".
    const gsPtr stop{p->Text().Start() + 4, 4, 0};
    field.Text().marks->InsertSorted(&stop, stop);
    Para(field, "last");
    const std::string rtf = Joined(Screen(field));
    // Two \par directly after "keep" show that neither the bar nor anything behind it came out,
    // while the paragraph that follows is still written.
    EXPECT_NE(rtf.find("keep\\par \\par"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("drop"), std::string::npos);
    EXPECT_NE(rtf.find("last"), std::string::npos);
}

TEST_F(RtfWriterTest, LineDrawMarkersOnFirstParagraphAndEachTable) {
    DocTextField field(kText);
    Para(field, "a");
    Para(field, "b");
    Para(field, "c", 0x8000);
    Table(field, {"x", "y"}, {0, 0});
    Para(field, "d");
    const std::string rtf = Joined(Screen(field));
    // Two #G0 for a, b, the table and d mean that the marker is not repeated before each ordinary
    // paragraph. The single #G1 belongs to the format 0x8000.
    EXPECT_EQ(Count(rtf, "{\\v #G0}"), 2u) << rtf;
    EXPECT_EQ(Count(rtf, "{\\v #G1}"), 1u);
    EXPECT_NE(rtf.find("{\\v #G0}a"), std::string::npos);
    // The last argument switches the markers off, and then no #G of either kind may remain.
    EXPECT_EQ(Screen(field, nullptr, 0).find("#G"), std::string::npos);
}

// Bytes 0x80-0x8F draw lines only in a pseudographic paragraph.
TEST_F(RtfWriterTest, LineDrawCharactersOnlyInPseudographicParagraphs) {
    std::string all;
    // The counter is an int, and the cast to char happens only when a byte is appended, so the
    // comparison with 0x8F works whether or not char is signed.
    for (int b = 0x80; b <= 0x8F; ++b) all += char(b);
    DocTextField field(kText);
    // Both paragraphs get the same sixteen bytes and differ only in their format, so any
    // difference in the output comes from the format alone.
    for (const uint16_t format : {0, 0x8000}) Para(field, "", format)->Text().Write(all.data(), uint32_t(all.size()));
    const std::string rtf = Joined(Screen(field));
    EXPECT_NE(rtf.find("\\ansicpg1251"), std::string::npos);
    EXPECT_NE(rtf.find("\\'80\\'81\\'82\\'83\\'84\\'85\\'86\\'87\\'88\\'89\\'8a\\'8b\\'8c\\'8d\\'8e\\'8f"),
              std::string::npos)
        << rtf;
    EXPECT_EQ(Count(rtf, "{\\f7 "), 1u) << rtf;
    // The first blank after \f7 only ends the control word; the second is the drawing of byte
    // 0x80. Then 0x81 to 0x83 give "---", 0x84, 0x88 and 0x8C give "|", and the other bytes give
    // "+", which makes sixteen characters for sixteen bytes.
    EXPECT_NE(rtf.find("{\\v #G1}{\\f7  ---|+++|+++|+++}"), std::string::npos) << rtf;
}

TEST_F(RtfWriterTest, TableRowsAndSelectionInsideOneCell) {
    DocTextField field(kText);
    Table(field, {"left", "right"}, {kBorderTop | kBorderRight, kAllBorders}, 10, 4);
    const std::string rtf = Joined(Screen(field));
    // A \cellx names the right edge of a cell, counted from the same origin as the table's left
    // edge at 10 pixels. Edges at 110 and 260 thus mean columns 100 and 150 pixels wide. Borders
    // come in the order top, left, bottom, right, and the first cell has only its top and right
    // ones.
    const std::string row = "\\trgaph" + std::to_string(PixelsToTwipsX(4)) + "\\trleft" +
                            std::to_string(PixelsToTwipsX(10)) + "\\clbrdrt\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15\\cellx" +
                            std::to_string(PixelsToTwipsX(110)) +
                            "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15"
                            "\\clbrdrr\\brdrs\\brdrw15\\cellx" +
                            std::to_string(PixelsToTwipsX(260));
    EXPECT_NE(rtf.find(row), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("left\\cell"), std::string::npos);
    EXPECT_NE(rtf.find("right\\cell\\row\\trowd}"), std::string::npos) << rtf;

    // Positions 2..4 of the table lie inside "left".
    ViewerSelection selection;
    selection.Grow(1);
    selection[0] = SelectionEl{0, 2, 0, 4};
    const std::string inside = Joined(Screen(field, &selection));
    EXPECT_NE(inside.find("ef"), std::string::npos) << inside;
    // A selection that stays within one cell is written as plain text: no row or cell control
    // words, and nothing of the neighbouring cell.
    for (const char* word : {"\\trowd", "\\cell", "\\row", "right"}) EXPECT_EQ(inside.find(word), std::string::npos) << word;
}

TEST_F(RtfWriterTest, RunColourTwoTablesDeepHasItsOwnEntry) {
    DocTextField field(kText);
    auto* outer = Table(field, {"outer"}, {0});
    auto* inner = Table(*outer, {"deep"}, {0});
    // The cell must count two objects, its own paragraph and the inner table, or the inner table
    // would lie outside the cell's range.
    outer->Rows()[0]->cells[0].objects = 2;
    auto* p = static_cast<DocObjText*>(inner->ObjectAt(0));
    p->SetFontRun(FontRecord{0, 0x33, 0x22, 0x11}, 0, 4, 0);  // red 0x11, green 0x22, blue 0x33
    // The run was coloured after the tables were built, so the cached colours are dropped and the
    // writer has to gather them afresh, down to the inner table.
    field.ReleaseColorCache();
    const std::string rtf = Joined(Screen(field));
    const std::string entry = "\\red17\\green34\\blue51;";
    ASSERT_NE(rtf.find(entry), std::string::npos) << rtf;
    // Its number is its place in the table.
    const std::string table = rtf.substr(rtf.find("{\\colortbl;"));
    // The table opens with an empty entry 0, the automatic colour, which is just a semicolon. The
    // semicolons ahead of an entry therefore equal its number: with one other colour before it
    // there are two, and the run must say \cf2.
    const size_t number = Count(table.substr(0, table.find(entry)), ";");
    EXPECT_NE(rtf.find("{\\cf" + std::to_string(number) + " deep}"), std::string::npos) << rtf;
}

TEST_F(RtfWriterTest, MarkersByteForByte) {
    SaveListed();
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    BuildSample(doc);
    Save(doc);
    Doc form(database.get());
    form.AddField(new StringField("form", kNameField));
    // The list of field numbers ends with a zero, so a zero can't be used as a field number in it.
    const uint16_t fields[] = {kSecondText, kText, 0};
    StringStream s;
    ASSERT_GT(WriteDocRtf(s, doc, &form, fields, database.get(), nullptr, 1, nullptr), 0);
    const std::string rtf = Joined(s.text);

    // The expected marker is built from the live objects: the document and volume numbers, then
    // the form's stored bytes in hex after #J. The document has to be saved before this, as its
    // number is part of the text.
    VirtualText formBytes;
    form.Write(formBytes, nullptr);
    const std::string n = "{\\v #N" + std::to_string(doc.Number()) + " " + std::to_string(doc.VolumeNumber()) + " #J" +
                          Hex(formBytes) + "}";
    EXPECT_NE(rtf.find(n), std::string::npos) << n;
    EXPECT_LT(rtf.find("{\\v #T4}"), rtf.find("{\\v #T5}"));
    EXPECT_NE(rtf.find("{\\v #P 6 }"), std::string::npos);
    const std::string list = "{\\v #P 3 0 65535 2 " + std::to_string(listed[0]) + " " + std::to_string(listed[1]) +
                             " 0000}";
    EXPECT_NE(rtf.find(list), std::string::npos) << list;
    EXPECT_EQ(Count(rtf, "{\\v #E}"), 2u);
    EXPECT_NE(rtf.find("{\\v #M5 17 4242 100 101 102 103 104 105 106 107}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\v #S}"), std::string::npos);
    for (const uint16_t number : {uint16_t(kNameField), uint16_t(9)}) {
        TavrixField* f = nullptr;
        // The walk doesn't stop at the first hit, so if several fields share the number, the last
        // one is compared.
        for (TavrixField* g = doc.FirstField(); g; g = doc.NextField(g))
            if (g->FieldNumber() == number) f = g;
        ASSERT_TRUE(f);
        VirtualText stored;
        f->Write(stored, nullptr);
        // A field outside the list travels in hidden text as its type code, a blank, and its
        // stored bytes in hex.
        const std::string marker = "{\\v #F" + std::to_string(f->TypeCode()) + " " + Hex(stored) + "}";
        EXPECT_NE(rtf.find(marker), std::string::npos) << marker;
    }
    EXPECT_EQ(rtf.find("#F4 "), std::string::npos);  // both text fields are listed
}

TEST_F(RtfWriterTest, FailedStreamReachesBothEntryPoints) {
    Doc doc(database.get());
    BuildSample(doc);
    const uint16_t fields[] = {kText, 0};
    auto* text = static_cast<DocTextField*>(doc.FindField(kTextFieldType, kText));
    // The two lambdas give both entry points one signature, so the same limits can be tried on
    // each. They capture by reference and may not outlive doc and fields.
    const std::function<int(StringStream&)> writers[] = {
        [&](StringStream& s) { return WriteDocRtf(s, doc, nullptr, fields, nullptr, nullptr, 1, nullptr); },
        [&](StringStream& s) { return WriteScreenDocRtf(*text, s, nullptr, nullptr, nullptr, 1, nullptr); },
    };
    for (const auto& write : writers) {
        // A run without a limit comes first, because the last limit is one byte less than the full
        // length and makes only the final write fail. The sample has to be longer than 2000 bytes
        // for the middle limit to take effect.
        StringStream whole;
        ASSERT_GT(write(whole), 0);
        // In the header, in the text, and only the closing line end.
        for (const int64_t limit : {int64_t(100), int64_t(2000), int64_t(whole.text.size() - 1)}) {
            SCOPED_TRACE(limit);
            StringStream s;
            s.limit = limit;
            // The failure must arrive as a raised error. CodeOf turns it into a code, so a writer
            // that merely returned some value would not pass.
            EXPECT_EQ(CodeOf([&] { write(s); }), kErrDiskFull);
        }
    }
}

TEST_F(RtfWriterTest, ViewerHookReachesTheWriter) {
    ASSERT_EQ(CurrentScreenDocRtfWriter(), &WriteScreenDocRtf);
    DocTextField field(kText);
    Para(field, "Привет");
    StringStream s;
    EXPECT_GT(CurrentScreenDocRtfWriter()(field, s, nullptr, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(s.text.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
    // The source text is UTF-8, but the output holds its Windows-1251 bytes: П is cf, р is f0, and
    // so on to т, f2.
    EXPECT_NE(s.text.find("\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2"), std::string::npos);
}

// Declared ahead because HtmlLines ends by calling it.
std::vector<std::string> PlainLines(std::string text);

// The visible lines of unrtf's HTML: its line breaks are <br> and the ends
// of table cells and rows; it places alignment blocks inside lines, and the
// source's own line breaks are blanks.
std::vector<std::string> HtmlLines(const std::string& html) {
    // Without a body tag find gives npos, and the smaller value, the size, leaves an empty body
    // instead of an out-of-range error.
    std::string body = html.substr(std::min(html.find("<body"), html.size()));
    // Comments go before the tags, since a comment may itself contain angle brackets that would
    // end the tag removal too early.
    for (size_t at; (at = body.find("<!--")) != std::string::npos;) body.erase(at, body.find("-->", at) + 3 - at);
    for (char& c : body)
        if (c == '\r' || c == '\n') c = ' ';
    // This must follow the blanking of the source's own line breaks and precede the removal of
    // tags: from here on a newline in body stands for a visible line end only.
    for (const char* tag : {"<br>", "</td>", "</tr>"})
        for (size_t at; (at = body.find(tag)) != std::string::npos;) body.replace(at, std::strlen(tag), "\n");
    for (size_t at; (at = body.find('<')) != std::string::npos;) body.erase(at, body.find('>', at) + 1 - at);
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        // A decimal reference becomes UTF-8. Two bytes reach as far as U+07FF, which covers
        // Cyrillic: for 1055, 1055 >> 6 is 16 and gives D0, the low six bits are 31 and give 9F,
        // together П.
        if (body.compare(i, 2, "&#") == 0) {
            const size_t end = body.find(';', i);
            const uint32_t u = uint32_t(std::stoul(body.substr(i + 2, end - i - 2)));
            if (u < 0x80) text += char(u);
            else text += char(0xC0 | (u >> 6)), text += char(0x80 | (u & 0x3F));
            i = end;
            continue;
        }
        // Entities are decoded after the tags are gone, so a decoded "<" is not taken for a tag.
        // Each is read once: "&amp;lt;" gives the text "&lt;".
        bool entity = false;
        for (const auto& [name, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}) {
            if (body.compare(i, std::strlen(name), name) != 0) continue;
            text += c;
            // One less than the name's length, as the loop's own step adds the last one.
            i += std::strlen(name) - 1;
            entity = true;
            break;
        }
        if (!entity) text += body[i];
    }
    return PlainLines(text);
}

// Trimmed non-empty lines, blanks collapsed; a leading BOM goes.
std::vector<std::string> PlainLines(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string clean;
        for (char c : line) {
            if (c == '\t' || c == '\r') c = ' ';
            // A blank is dropped at the start of a line and after another blank, so at most one is
            // left at the end for the check below. For example, " a \t b \r" becomes "a b " and
            // then "a b".
            if (c == ' ' && (clean.empty() || clean.back() == ' ')) continue;
            clean += c;
        }
        if (!clean.empty() && clean.back() == ' ') clean.pop_back();
        if (!clean.empty()) lines.push_back(clean);
    }
    return lines;
}

// Writes the sample to a folder as RTF, lets outside programs convert it, and compares the text
// they show with VisibleLines. This catches output that matches the expected strings but that a
// real reader would not display properly.
class RtfReadersTest : public RtfWriterTest {
protected:
    void SetUp() override {
        RtfWriterTest::SetUp();
        SaveListed();
        listLines = {"Первый закон", "Второй закон"};
        Doc doc(database.get());
        BuildSample(doc);
        const uint16_t fields[] = {kSecondText, kText, 0};
        // The same document is written twice, without markers to plain.rtf and with them to
        // marked.rtf.
        for (const int markers : {0, 1}) {
            StringStream s;
            ASSERT_GT(WriteDocRtf(s, doc, nullptr, fields, database.get(), nullptr, markers, nullptr), 0);
            folder.Write(markers ? "marked.rtf" : "plain.rtf", s.text);
        }
    }
    std::string Path(const char* name) const { return folder.HostPath(name).string(); }
    // Quotes, the euro and the ellipsis (bytes 0x80-0x8F) in a formatted
    // paragraph, and a frame in a pseudographic one.
    std::string CharactersRtf() {
        DocTextField field(kText);
        // Only the Cyrillic parts pass through Cp1251; the quotes, the euro and the ellipsis are
        // given as finished Windows-1251 bytes.
        const std::string text = "\x84" + Cp1251("Закон") + "\x93 " + Cp1251("стоит 5 ") + "\x88 \x85";
        auto* formatted = Para(field, "", 3);
        formatted->Text().Write(text.data(), uint32_t(text.size()));
        // Seven bytes cover the word with both its quotes: 1 + 5 + 1.
        formatted->SetFontRun(FontRecord{2, 0, 0, 0}, 0, 7, 0);
        // By the drawing rule tested above, these four bytes come out as "+--+".
        Para(field, "", 0x8000)->Text().Write("\x86\x81\x81\x87", 4);
        return Screen(field, nullptr, 0);
    }
    TestFolder folder;
};

TEST_F(RtfReadersTest, UnrtfReadsTheVisibleText) {
    REQUIRE_TOOL("unrtf");
    const std::string out = Path("plain.html");
    // The && makes the exit code cover the change of folder as well as the conversion.
    ASSERT_EQ(std::system(("cd '" + Path("") + "' && unrtf --html plain.rtf > plain.html 2>/dev/null").c_str()), 0);
    EXPECT_EQ(HtmlLines(folder.Read("plain.html")), VisibleLines());
}

TEST_F(RtfReadersTest, LibreOfficeReadsTheVisibleText) {
    REQUIRE_TOOL("soffice");
    // A profile inside the test folder keeps the conversion apart from the user's settings and
    // from an office instance already running.
    const std::string command = "cd '" + Path("") + "' && soffice --headless -env:UserInstallation=file://" +
                                Path("profile") + " --convert-to 'txt:Text (encoded):UTF8' --outdir '" + Path("out") +
                                "' plain.rtf marked.rtf chars.rtf >/dev/null 2>&1";
    // The command names chars.rtf, so the file has to exist before the command is run.
    folder.Write("chars.rtf", CharactersRtf());
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(PlainLines(folder.Read("out/plain.txt")), VisibleLines());
    // The Windows-1251 characters of a formatted paragraph show as such, a
    // pseudographic paragraph draws its frame.
    EXPECT_EQ(PlainLines(folder.Read("out/chars.txt")), (std::vector<std::string>{"„Закон“ стоит 5 € …", "+--+"}));
    // With markers the hidden text shows too, between the words: every
    // visible word still comes, in order.
    std::string marked;
    // The line ends are put back so that the last word of one line and the first of the next don't
    // run together.
    for (const std::string& line : PlainLines(folder.Read("out/marked.txt"))) marked += line + "\n";
    size_t at = 0;
    for (const std::string& line : VisibleLines()) {
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Each search starts behind the previous hit, which enforces the order, while hidden
            // text in between is simply passed over.
            at = marked.find(word, at);
            ASSERT_NE(at, std::string::npos) << "missing: " << word << " of " << line;
            at += word.size();
        }
    }
}

}  // namespace
}  // namespace rtf_test
