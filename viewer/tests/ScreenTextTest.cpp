// Font metrics, wrapping, inline objects, line heights and the choice of
// styles of screen text, in the fixed-metric test font.
#include <algorithm>

#include "ViewerFixture.h"
#include "core/PackedDate.h"

namespace viewer_test {
namespace {

// The owner width that leaves room for n cells (wrapping keeps 24 pixels
// of right margin).
int WidthFor(int cells) { return 24 + cells * kCell; }

class ScreenTextTest : public ViewerTest {};

TEST_F(ScreenTextTest, MetricsShareOneBaseline) {
    struct Case {
        int linkPoints;
        int normalTop, normalBottom, linkTop, lineHeight;
    };
    // 12 points: 16 pixels, ascent 12, descent 4; 15 points: 20, 15, 5.
    for (const Case& c : {Case{12, 0, 0, 0, 16}, Case{15, 3, 1, 0, 20}}) {
        SetStyle(kStyleLink, c.linkPoints, kBlue, true);
        ViewerFontMetrics::Update();
        const ViewerFontMetrics& m = FontMetrics();
        EXPECT_EQ(m.topOffset[0], c.normalTop) << c.linkPoints;
        EXPECT_EQ(m.bottomOffset[0], c.normalBottom) << c.linkPoints;
        EXPECT_EQ(m.topOffset[1], c.linkTop) << c.linkPoints;
        EXPECT_EQ(m.lineHeight, c.lineHeight) << c.linkPoints;
        for (int i : {2, 3, 4}) EXPECT_EQ(m.topOffset[i], c.normalTop) << c.linkPoints;
        EXPECT_EQ(m.blankWidth, kCell);
        EXPECT_EQ(m.averageCharWidth, kCell);
    }
    EXPECT_EQ(PixelsToTwipsX(96), 1440);
    EXPECT_EQ(PixelsToTwipsY(48), 720);
    EXPECT_EQ(TwipsToPixelsX(1440), 96);
    EXPECT_EQ(PixelsToHundredthsMmX(96), 2540);
    EXPECT_EQ(ViewerFontMetrics::SpaceWidthTwips(), PixelsToTwipsX(kCell));
}

TEST_F(ScreenTextTest, WrappingWritesSoftLineEnds) {
    struct Case {
        const char* name;
        std::string text;
        int cells;
        std::string wrapped;
        int lines;
    };
    const Case cases[] = {
        {"first word and blank fit", "aaa bbb", 4, "aaa\rbbb", 2},
        {"long word stays whole", "aaaaaaaaaa bb", 5, "aaaaaaaaaa\rbb", 2},
        {"long word in the middle", "bb aaaaaaaaaa cc", 5, "bb\raaaaaaaaaa\rcc", 3},
        {"only the last of three blanks", "aaa   bbb", 6, "aaa  \rbbb", 2},
        {"TAB chosen as break", "aaa\tbbb", 11, "aaa\x0E" "bbb", 2},
        {"nothing to break", "aaa bbb", 10, "aaa bbb", 1},
        {"hard line ends stay", "aa bb\ncc", 10, "aa bb\ncc", 2},
    };
    for (const Case& c : cases) {
        for (uint32_t modified : {0u, 1u}) {
            DocTextField f(5);
            Para p(f);
            p.Text(c.text);
            p.owner->width = WidthFor(c.cells);
            f.Text().modified = modified;
            EXPECT_EQ(p.text->LineCount(), c.lines) << c.name;
            EXPECT_EQ(p.Bytes(), c.wrapped) << c.name;
            EXPECT_EQ(f.Text().modified, modified) << c.name;
            // A wider wrap gives every soft line end back.
            p.owner->width = WidthFor(40);
            p.text->Invalidate(kInvalidateWidth, 0, 0);
            EXPECT_EQ(p.text->LineCount(), 1 + int(std::count(c.text.begin(), c.text.end(), '\n'))) << c.name;
            EXPECT_EQ(p.Bytes(), c.text) << c.name;
            EXPECT_EQ(f.Text().modified, modified) << c.name;
        }
    }
}

TEST_F(ScreenTextTest, EmptyParagraphHasOneLine) {
    Para p(field);
    EXPECT_EQ(p.text->LineCount(), 1);
    EXPECT_EQ(p.text->LinesHeight(0, -1, -1, nullptr, 1), kLine);
    int next = -1;
    EXPECT_EQ(p.text->LinesHeight(5, -1, -1, &next, 1), 0);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(p.text->ClampLine(7), 0);
}

TEST_F(ScreenTextTest, BreakBeforeAnObjectStopsAtTheHardLineEnd) {
    // The object's line opens with a link glued to it; no blank of the
    // earlier hard line may become a soft line end.
    Para p(field);
    p.Text("aa bb\n").Link(7, "cc").Object(new InlineBox(5 * kCell, kLine));
    p.owner->width = WidthFor(5);
    p.text->LineCount();
    const std::string bytes = p.Bytes();
    EXPECT_EQ(bytes.substr(0, 6), "aa bb\n");
}

TEST_F(ScreenTextTest, InlineObjectsBreakLinesAndRaiseThem) {
    {
        // Does not fit after the words: moves alone to the next line.
        Para p(field);
        auto* box = new InlineBox(3 * kCell, 40);
        p.Text("aaa bbbb ").Object(box);
        p.owner->width = WidthFor(8);
        p.text->LayOut();
        EXPECT_EQ(p.Bytes(), std::string("aaa bbbb\r\0", 10));
        ASSERT_EQ(p.text->Objects().size(), 1u);
        EXPECT_EQ(p.text->Objects()[0].line, 1);
        EXPECT_EQ(p.text->Objects()[0].x, 0);
        // Line height = h + how far the object reaches above the text band.
        EXPECT_EQ(p.text->LinesHeight(1, -1, 1, nullptr, 1), 40);
        EXPECT_EQ(p.text->LinesHeight(0, -1, -1, nullptr, 1), kLine + 40);
        EXPECT_EQ(p.text->Objects()[0].y, kLine);
    }
    {
        // Wider than the line and first on it: alone, the break right after.
        DocTextField f(5);
        Para p(f);
        p.Object(new InlineBox(10 * kCell, kLine)).Text("bb");
        p.owner->width = WidthFor(8);
        EXPECT_EQ(p.text->LineCount(), 2);
        EXPECT_EQ(p.Bytes(), std::string("\0\rbb", 4));
        EXPECT_EQ(p.text->Width(), 10 * kCell);  // the widest unbreakable width
        EXPECT_EQ(p.Bytes(), std::string("\0\rbb", 4));  // rewrapping adds nothing
    }
    {
        // A vertical offset lowers the object below the line by that much.
        DocTextField f(5);
        Para p(f);
        p.Text("a").Object(new InlineBox(kCell, 40), 4);
        p.text->LayOut();
        EXPECT_EQ(p.text->LinesHeight(0, -1, -1, nullptr, 1), 40 - 4 - kLine + kLine + 4);
        EXPECT_EQ(p.text->Objects()[0].y, 0);
        EXPECT_EQ(p.text->Objects()[0].x, kCell);
    }
}

TEST_F(ScreenTextTest, ApplyStylePicksTheDisplayStyle) {
    struct Case {
        uint32_t flags;
        uint16_t format;
        int font, colour;
    };
    const Case cases[] = {
        {0, 0, kStyleNormal, kStyleNormal},
        {kInLink, 0, kStyleLink, kStyleLink},
        {kInLink | kVisitedLink, 0, kStyleVisitedLink, kStyleVisitedLink},
        {kInNote, 0, kStyleNote, kStyleNote},
        {kInContextHit, 0, kStyleContextHit, kStyleContextHit},
        {kInContextHit | kInLink, 0, kStyleLink, kStyleContextHit},  // keeps the hit's colour
        {0, kTitleParagraph, kStyleTitle, kStyleTitle},
        {0, kUnformattedParagraph | kAlignJustified, kStyleUnformatted, kStyleUnformatted},
        {kInLink, kTitleParagraph, kStyleTitle, kStyleLink},  // a link in a title keeps its colour
    };
    MemoryDC dc;
    for (const Case& c : cases) {
        PutOutLine s;
        s.dc = dc.dc;
        s.flags = c.flags;
        s.format = c.format;
        s.ApplyStyle();
        EXPECT_EQ(s.fontStyle, c.font) << std::hex << c.flags << " " << c.format;
        EXPECT_EQ(s.colourStyle, c.colour) << std::hex << c.flags << " " << c.format;
        EXPECT_EQ(GetCurrentObject(dc.dc, OBJ_FONT), DisplayStyles().Style(c.font)->handle);
        EXPECT_EQ(GetTextColor(dc.dc), StyleTextColor(c.colour));
    }
    // Links have their pen; normal text has none.
    PutOutLine s;
    s.dc = dc.dc;
    s.flags = kInLink;
    s.ApplyStyle();
    EXPECT_NE(s.underlinePen, nullptr);
    s.flags = 0;
    s.ApplyStyle();
    EXPECT_EQ(s.underlinePen, nullptr);
    // Never a change with fixed fonts.
    s.flags = kFixedFont | kInLink;
    s.fontStyle = 0;
    s.ApplyStyle();
    EXPECT_EQ(s.fontStyle, 0);
}

TEST_F(ScreenTextTest, FontRunColours) {
    MemoryDC dc;
    FontAttrTable fonts;
    fonts.Insert(0, 2);
    fonts[0] = FontRecord{1, 0, 0, 0};      // bold, black
    fonts[1] = FontRecord{0, 0, 0, 255};    // red
    PutOutLine s;
    s.dc = dc.dc;
    s.fonts = &fonts;
    s.flags = kInFontRun;
    s.fontRun = 0;
    s.ApplyStyle();
    EXPECT_EQ(s.fontStyle, -1);
    EXPECT_EQ(GetTextColor(dc.dc), GetSysColor(COLOR_WINDOWTEXT));  // black is the default colour
    LOGFONTA lf{};
    GetObjectA(GetCurrentObject(dc.dc, OBJ_FONT), sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    s.fontRun = 1;
    s.ApplyStyle();
    EXPECT_EQ(GetTextColor(dc.dc), RGB(255, 0, 0));
}

TEST_F(ScreenTextTest, UnformattedTextIsNeitherWrappedNorJustified) {
    Para p(field, kUnformattedParagraph | kAlignJustified);
    p.Text("aaaa bbbb cccc\nab\ncdefg hij");
    p.owner->width = WidthFor(3);
    EXPECT_EQ(p.text->LineCount(), 3);
    EXPECT_EQ(p.Bytes(), "aaaa bbbb cccc\nab\ncdefg hij");
    EXPECT_EQ(p.text->Width(), 14 * kCell);
    EXPECT_EQ(p.text->Invalidate(kInvalidateWidth, 0, 0), 0);
    // Box bytes are one average width each.
    DocTextField f(5);
    Para q(f, kUnformattedParagraph);
    q.Text("\x83\x8C\x80" "ab");
    EXPECT_EQ(q.text->Width(), 5 * kCell);
}

TEST_F(ScreenTextTest, LineQueries) {
    Para p(field);
    p.Text("aaa bbb ccc ddd");
    p.owner->width = WidthFor(4);
    // Before wrapping, the line under a y is estimated from the length.
    EXPECT_EQ(p.text->LineAtY(10 * kLine), (15 + 3) / 7);
    EXPECT_EQ(p.text->LineCount(), 4);
    EXPECT_EQ(p.text->LineAtY(kLine * 2 + 3), 2);
    EXPECT_EQ(p.text->LineAtY(100 * kLine), 3);
    EXPECT_EQ(p.text->LineAtY(-1), 3);
    EXPECT_EQ(p.text->YOfLine(2), 2 * kLine);
    EXPECT_EQ(p.text->YOfLine(9), 3 * kLine);
    EXPECT_EQ(p.text->LineStart(1), 4u);
    int next = 0;
    EXPECT_EQ(p.text->LinesHeight(0, 2 * kLine + 5, -1, &next, 1), 2 * kLine);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(p.text->LinesHeight(3, -1, 1, &next, 0), 3 * kLine);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(p.text->LineOfPosition(6, 0), 1);
    EXPECT_EQ(p.text->LineOfPosition(6, 1), 2);
    // A new format word lays the text out again.
    p.text->SetFormat(kAlignRightText);
    EXPECT_EQ(p.text->Format(), kAlignRightText);
    EXPECT_EQ(p.owner->relayouts, 1);
}

TEST_F(ScreenTextTest, DateRunsAreRewritten) {
    Para p(field);
    p.Text("on ").Run(1, MakePackedDate(2024, 3, 5), "old").Text(" day");
    char date[64];
    PackedDateToText(MakePackedDate(2024, 3, 5), date, sizeof date);
    field.Text().modified = 0;
    EXPECT_EQ(p.text->Invalidate(kInvalidateDates, 0, 0), 1);
    EXPECT_EQ(p.Bytes(), std::string("on \0", 4) + date + std::string("\1 day", 5));
    EXPECT_EQ(p.text->Invalidate(kInvalidateDates, 0, 0), 0);
    EXPECT_EQ(field.Text().modified, 0u);
}

}  // namespace
}  // namespace viewer_test
