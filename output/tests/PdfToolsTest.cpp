// Files made by Ghostscript and groff, normalised by qpdf: the reader's words
// against pdftotext's on the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PdfToolsFixture.h"

namespace {

using namespace pdf_test;

// Pages of PostScript in several fonts and sizes, each line placed on its own
// so that Ghostscript moves the text with Td, TL, Tm and "'". Every line ends
// in a blank, so that proportional fonts' advance guesses cannot join lines.
std::string GeneratedPostScript(int pages, uint32_t seed) {
    // PopplerWords splits at bytes other than letters, digits, '-' and '/', so "act-7" and "a/b"
    // stay whole while "12.05.1999" counts as three words. No entry holds a parenthesis or
    // backslash, so each can stand unescaped in a PostScript string. The 20 in the index below
    // must follow the length of this list.
    static const char* words[] = {"statute", "article", "law",  "court",  "decision", "2024",  "12.05.1999",
                                  "act-7",   "a/b",     "order", "Federal", "region",   "tax",   "code",
                                  "chapter", "section", "RULES", "of",     "the",      "budget"};
    static const char* fonts[] = {"Courier", "Times-Roman", "Helvetica", "Courier-Bold", "Times-Italic"};
    std::mt19937 random(seed);
    std::string ps = "%!PS\n";
    for (int page = 0; page < pages; ++page) {
        int y = 740;
        for (int line = 0; line < 12; ++line) {
            const int size = 8 + int(random() % 9);
            std::string text;
            for (int n = 2 + int(random() % 6); n > 0; --n) text += std::string(words[random() % 20]) + " ";
            ps += "/" + std::string(fonts[random() % 5]) + " findfont " + std::to_string(size) +
                  " scalefont setfont " + std::to_string(72 + 18 * int(random() % 3)) + " " + std::to_string(y) +
                  " moveto (" + text + ") show\n";
            // The step is the size plus 4 to 11 points, 27 at most, so the twelfth baseline lies
            // no lower than 740 - 11 * 27 = 443, well on the page.
            y -= size + 4 + int(random() % 8);
        }
        ps += "showpage\n";
    }
    return ps;
}

// Each test works in a folder of its own: it puts a PDF there, then holds ReadWords against
// PopplerWords, either as equal lists or, where the reader may miss text, as a part of pdftotext's
// list.
class PdfToolsTest : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at the first missing tool, and GoogleTest then leaves out
        // the test body.
        for (const char* tool : {"ps2pdf", "qpdf", "pdftotext"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps)";
    }

    // The two normalised forms of name: "name.q.pdf" and "name.qdf.pdf".
    void Normalise(const std::string& name) {
        // Without object streams the objects stand one by one under a plain cross-reference table;
        // coalescing joins a page's content streams into one. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(RunTool(folder, "qpdf --object-streams=disable --coalesce-contents " + name + ".pdf " + name + ".q.pdf"));
        ASSERT_TRUE(RunTool(folder, "qpdf --object-streams=disable --coalesce-contents --stream-data=uncompress --qdf " +
                                    name + ".pdf " + name + ".qdf.pdf"));
    }

    void ExpectPopplerWords(const std::string& name, size_t atLeast) {
        // The words come from name.pdf as it was before qpdf and serve for both forms. Sorting
        // drops the reading order but keeps duplicates, so a word lost or read twice still fails.
        const std::vector<std::string> poppler = Sorted(PopplerWords(folder, name + ".pdf"));
        // PopplerWords answers an empty list when pdftotext fails; the floor keeps two empty lists
        // from passing as equal.
        ASSERT_GE(poppler.size(), atLeast);
        for (const char* form : {".q.pdf", ".qdf.pdf"}) {
            SCOPED_TRACE(name + form);
            const ReadResult ours = ReadWords(folder, name + form);
            EXPECT_EQ(ours.result, 0);
            EXPECT_EQ(Sorted(ours.words), poppler);
        }
    }

    // What the reader cannot follow gives no word that pdftotext lacks.
    void ExpectNoExtraWords(const std::string& file) {
        SCOPED_TRACE(file);
        const ReadResult ours = ReadWords(folder, file);
        EXPECT_TRUE(ours.result == 0 || ours.result == 1);
        std::vector<std::string> poppler = Sorted(PopplerWords(folder, file)), mine = Sorted(ours.words);
        // std::includes needs both lists sorted and counts duplicates: {LAW, LAW} is not within
        // {LAW, TAX}. An empty list from the reader passes.
        EXPECT_TRUE(std::includes(poppler.begin(), poppler.end(), mine.begin(), mine.end()));
    }

    TestFolder folder;
};

}  // namespace

TEST_F(PdfToolsTest, GhostscriptPagesGiveThePopplerWords) {
    folder.Write("gen.ps", GeneratedPostScript(4, 1));
    ASSERT_TRUE(RunTool(folder, "ps2pdf gen.ps gen.pdf"));
    Normalise("gen");
    // 48 lines of 2 to 7 words average about 216 words, more with the split dates, so 150 shows
    // that the text really came through.
    ExpectPopplerWords("gen", 150);
    // As Ghostscript writes it ("/Type/Pages" is taken for a page), and with
    // cross-reference streams.
    ExpectNoExtraWords("gen.pdf");
    ASSERT_TRUE(RunTool(folder, "qpdf --object-streams=generate gen.pdf gen.xs.pdf"));
    ExpectNoExtraWords("gen.xs.pdf");
}

TEST_F(PdfToolsTest, GroffCourierGivesThePopplerWords) {
    if (!HaveTool("groff")) GTEST_SKIP() << "groff is not installed";
    // Courier, no hyphenation, left-adjusted: a hyphenated word would be broken over two lines and
    // no longer be one word.
    std::string roff = ".fam C\n.nh\n.ad l\n";
    std::mt19937 random(7);
    static const char* words[] = {"The", "court", "held", "that", "article", "7-bis", "of", "law", "N/12",
                                  "applies", "2019", "Federal", "tax", "code", "in", "region", "decision"};
    for (int paragraph = 0; paragraph < 60; ++paragraph) {
        if (paragraph % 10 == 0) roff += ".ps " + std::to_string(9 + paragraph / 10) + "\n";
        // The thirtieth word ends its line (29 % 10 is 9), as ".sp" needs: groff takes a request
        // only at the start of a line.
        for (int n = 0; n < 30; ++n) roff += std::string(words[random() % 17]) + (n % 10 == 9 ? "\n" : " ");
        roff += ".sp\n";
    }
    folder.Write("doc.tr", roff);
    ASSERT_TRUE(RunTool(folder, "groff -Tpdf doc.tr > doc.pdf"));
    Normalise("doc");
    // 60 paragraphs of 30 words make 1800 words.
    ExpectPopplerWords("doc", 1500);
}

TEST_F(PdfToolsTest, LibreOfficeExportGivesNoExtraWords) {
    if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    folder.Write("note.txt", "Statute of the court, article 7-bis.\nSecond line of text.\n");
    // LibreOffice refuses to start with a relative profile folder.
    ASSERT_TRUE(RunTool(folder, "HOME=\"$PWD\" soffice --headless --convert-to pdf note.txt"));
    ExpectNoExtraWords("note.pdf");
}

namespace {

// One page in Courier whose content stream object (4) is given whole.
PdfFile CourierPage(const std::string& contentsObject) {
    // Object 5 is the font that /F1 names. Object 6 is a slot for the caller: the filter test puts
    // the stream's length in objects[5], where "/Length 6 0 R" finds it.
    return PdfFile{{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                    "/Contents 4 0 R >>",
                    contentsObject, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", ""},
                   ""};
}

// Four words and five, the nine that the filter test asks for.
const char kTwoLines[] =
    "BT /F1 10 Tf 72 700 Td (Statute of the court) Tj 0 -12 Td (article 7-bis applies to N/12) Tj ET\n";

}  // namespace

// What the test writes, read as it is: the words of pdftotext -raw.
class PdfRawTest : public PdfToolsTest {
protected:
    void ExpectRawWords(const std::string& file, size_t atLeast) {
        SCOPED_TRACE(file);
        const std::vector<std::string> poppler = Sorted(PopplerWords(folder, file, "-raw"));
        ASSERT_GE(poppler.size(), atLeast);
        const ReadResult ours = ReadWords(folder, file);
        EXPECT_EQ(ours.result, 0);
        EXPECT_EQ(Sorted(ours.words), poppler);
    }
};

TEST_F(PdfRawTest, FilterNamesEndAtADelimiterOrWhiteSpace) {
    const std::string packed = Flate(kTwoLines);
    const std::string length = std::to_string(packed.size());
    // The filter's name is ended in turn by '>', '/', a blank, a carriage return and a '%'
    // comment. The second dictionary also gives its length by reference to object 6.
    const std::string dictionaries[] = {
        "<</Length " + length + "/Filter /FlateDecode>>",
        "<</Filter/FlateDecode/Length 6 0 R>>",
        "<< /Filter /FlateDecode /Length " + length + " >>",
        "<< /Filter /FlateDecode\r/Length " + length + " >>",
        "<</Filter/FlateDecode%comment\n/Length " + length + ">>",
    };
    int n = 0;
    for (const std::string& dictionary : dictionaries) {
        PdfFile file = CourierPage(dictionary + "\nstream\n" + packed + "\nendstream");
        file.objects[5] = length;
        const std::string name = "filter" + std::to_string(n++) + ".pdf";
        folder.Write(name, file.Bytes());
        ExpectRawWords(name, 9);
    }
}

TEST_F(PdfRawTest, LinesShownWithQuoteOperatorsEndTheirWords) {
    // The ' operator moves down by TL and shows its string; '"' first takes word and character
    // spacing. With 0 TL the last two strings start again at the same point, with no move down.
    const std::string content =
        "BT /F1 10 Tf 12 TL 72 700 Td (Statute of the)Tj (court held)' (that article)'\n"
        "(7-bis applies)' 2 0.5 (to the region)\" 0 0(and the tax code)\"\n"
        "0 TL (at the same)' (leading)' ET\n";
    folder.Write("quotes.pdf", CourierPage(StreamObject(content)).Bytes());
    ExpectRawWords("quotes.pdf", 18);
    // The spacing of '"' counts from its own operands on.
    folder.Write("spaced.pdf", CourierPage(StreamObject("BT /F1 10 Tf 12 TL (ab)Tj 0 2 (cd)\" ET\n")).Bytes());
    const ReadResult spaced = ReadWords(folder, "spaced.pdf");
    // Spacing 2 widens Courier's advance of 6 at size 10 to 8, which parts C from D; "ab" was
    // shown before it and stays whole.
    EXPECT_EQ(spaced.words, (std::vector<std::string>{"AB", "C", "D"}));
}

TEST_F(PdfRawTest, GhostscriptCourierReadAsItIs) {
    std::string ps = "%!PS\n/Courier findfont 10 scalefont setfont\n";
    static const char* words[] = {"The", "court", "held", "that", "article", "7-bis", "of", "law", "N/12",
                                  "applies", "2019", "Federal", "tax", "code", "in", "region", "decision"};
    std::mt19937 random(5);
    for (int page = 0; page < 2; ++page) {
        for (int y = 740; y > 80; y -= 12) {
            std::string line;
            // No blank ends the line here, unlike in GeneratedPostScript, so the move to the next
            // line has to end the last word.
            for (int n = 3 + int(random() % 6); n > 0; --n) line += std::string(line.empty() ? "" : " ") + words[random() % 17];
            ps += "72 " + std::to_string(y) + " moveto (" + line + ") show\n";
        }
        ps += "showpage\n";
    }
    // Not "lines.ps": Ghostscript finds its own example of that name first.
    folder.Write("courier.ps", ps);
    ASSERT_TRUE(RunTool(folder, "ps2pdf courier.ps courier.pdf"));
    // 55 lines a page (740 down to 92) with 3 to 8 words each average about 605 words over the two
    // pages.
    ExpectRawWords("courier.pdf", 400);
}
