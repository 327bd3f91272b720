// Painting of screen text, read back pixel by pixel. Test-font glyphs are
// solid boxes of their 8 x 16 cell less its last column and first row, so
// the first row of a cell shows the background the text was drawn on.
#include "ViewerFixture.h"

namespace viewer_test {
namespace {

class TextPaintTest : public ViewerTest {};

// The x of the first glyph pixel at or after x0 on row y; -1 when none.
int GlyphFrom(Canvas& c, int x0, int y, COLORREF ink) {
    for (int x = x0; x < c.width; x++)
        if (c.At(x, y) == ink) return x;
    return -1;
}

TEST_F(TextPaintTest, SelectionRunsToTheRightEdgeAndOnFromTheLeft) {
    Para p(field);
    p.Text("aaa bbb\nccc ddd");
    // From position 3 (mid first line) to 11 (inside the second line).
    p.owner->selection = {SelectionEl{0, 3, 0, 11}};
    Canvas c(p.owner->width + 20, 3 * kLine);
    c.Paint(*p.text);
    EXPECT_EQ(c.At(15, 0), kWhite);                 // before the start
    EXPECT_EQ(c.At(16, 0), Highlight());            // from the start x
    EXPECT_EQ(c.At(c.width - 1, 5), Highlight());   // to the right edge
    EXPECT_EQ(c.At(0, kLine), Highlight());         // from the left edge of the next
    EXPECT_EQ(c.At(15, kLine), Highlight());
    EXPECT_EQ(c.At(16, kLine), kWhite);             // the end
    EXPECT_EQ(c.At(c.width - 1, kLine + 5), kWhite);
    EXPECT_EQ(c.At(17, kLine + 5), WindowText());   // unselected text
    EXPECT_EQ(c.At(1, kLine + 5), GetSysColor(COLOR_HIGHLIGHTTEXT));
}

TEST_F(TextPaintTest, CurrentLinkOfTheActiveTextShowsAsSelection) {
    Para p(field);
    p.Text("aa ").Link(5, "bb").Text(" cc");
    p.owner->selection = {SelectionEl{0, 9, 0, 11}};  // "cc"
    p.text->SetCurrentLink(1);
    p.text->Activate();
    Canvas c(300, kLine);
    c.Paint(*p.text);
    EXPECT_EQ(c.At(3 * kCell, 0), Highlight());     // the link
    EXPECT_EQ(c.At(6 * kCell, 0), kWhite);          // the selection is not shown
    p.text->Deactivate();
    c.Clear();
    c.Paint(*p.text);
    EXPECT_EQ(c.At(3 * kCell, 0), kWhite);
    EXPECT_EQ(c.At(6 * kCell, 0), Highlight());
}

TEST_F(TextPaintTest, BoxCharactersDrawLines) {
    Para p(field, kUnformattedParagraph);
    p.Text("\x83\x8C\x80X");
    Canvas c(200, kLine);
    c.Paint(*p.text);
    const int middle = kLine / 2;
    for (int x = 0; x < kCell; x++) EXPECT_EQ(c.At(x, middle), WindowText()) << x;  // 0x83 across its cell
    EXPECT_EQ(c.At(kCell, middle), kWhite);
    for (int y = 0; y < kLine; y++) EXPECT_EQ(c.At(kCell + kCell / 2, y), WindowText()) << y;  // 0x8C
    for (int x = 2 * kCell; x < 3 * kCell; x++)
        for (int y = 0; y < kLine; y++) EXPECT_EQ(c.At(x, y), kWhite) << x << "," << y;  // 0x80 empty
    EXPECT_EQ(c.At(3 * kCell, 5), WindowText());    // X after three cells
}

TEST_F(TextPaintTest, RunLinesOnlyWhereTheStyleHasAPen) {
    Para p(field);
    p.Text("a b ").Link(5, "c d").Text(" ").Font(FontRecord{8, 0, 0, 0}, "e f").Text(" ");
    Canvas c(300, kLine);
    c.Paint(*p.text);
    const COLORREF blue = StylePaletteColour(kBlue);
    const int underline = kLine - 2;
    EXPECT_EQ(c.At(kCell + 2, underline), kWhite);  // the blank of plain text: nothing
    EXPECT_EQ(c.At(5 * kCell + 2, underline), blue);  // the blank inside the link is underlined
    EXPECT_EQ(c.At(9 * kCell + 2, underline), kWhite);  // the font run has no pen here

    // A strike-out run inside a link: its own bits decide, with the link's pen.
    DocTextField f(5);
    Para q(f);
    q.paragraph->Fonts().Insert(0, 1);
    q.paragraph->Fonts()[0] = FontRecord{8, 0, 0, 0};
    q.Open(kLinkKind, 6).Open(kRunMarker | kMarkFont, 0).Text("g h").Close().Close();
    c.Clear();
    c.Paint(*q.text);
    EXPECT_EQ(c.At(kCell + 2, kLine / 2), blue);
    EXPECT_EQ(c.At(kCell + 2, underline), kWhite);
}

TEST_F(TextPaintTest, JustifiedLines) {
    // Ten cells of room.
    struct Case {
        std::string text;
        std::vector<int> starts;  // x where the words of line 'line' begin
        int line;
    };
    const Case cases[] = {
        // First line of a paragraph: the first blank keeps its width, the
        // second takes all 16 surplus pixels.
        {"aa bb cc dd", {0, 24, 64}, 0},
        // One word: its natural width.
        {"aaaaaaaaaaaa bb", {0}, 0},
        // A middle line: 16 pixels over three blanks, one at a time.
        {"aaaaaaaaaa b c d ee ffffffff", {0, 21, 42, 64}, 1},
        // The last line keeps normal spacing.
        {"aaaaaaaaaa b c", {0, 16}, 1},
    };
    for (const Case& t : cases) {
        DocTextField f(5);
        Para p(f, kAlignJustified);
        p.Text(t.text);
        p.owner->width = 24 + 10 * kCell;
        Canvas c(p.owner->width + 20, 3 * kLine);
        c.Paint(*p.text);
        const int y = t.line * kLine + 5;
        int x = 0;
        for (int start : t.starts) {
            x = GlyphFrom(c, x, y, WindowText());
            EXPECT_EQ(x, start) << t.text;
            while (x >= 0 && x < c.width && (c.At(x, y) == WindowText() || c.At(x + 1, y) == WindowText())) x++;
        }
        EXPECT_EQ(GlyphFrom(c, x, y, WindowText()), -1) << t.text;
    }
}

TEST_F(TextPaintTest, AlignedLines) {
    struct Case {
        uint16_t format;
        std::string text;
        int x;
    };
    const int avail = 24 + 10 * kCell;
    const Case cases[] = {
        {kAlignRightText, "aa", avail - 24 - 2 * kCell},
        {kAlignCentreText, "aa", (avail - 24 - 2 * kCell) / 2},
        {kAlignRightText, "aaaaaaaaaaaaaa", 0},  // longer than the width: left-aligned
        {kAlignLeftText, "aa", 0},
    };
    for (const Case& t : cases) {
        DocTextField f(5);
        Para p(f, t.format);
        p.Text(t.text);
        p.owner->width = avail;
        Canvas c(avail + 60, kLine);
        c.Paint(*p.text);
        EXPECT_EQ(GlyphFrom(c, 0, 5, WindowText()), t.x) << t.format << " " << t.text;
    }
}

TEST_F(TextPaintTest, InlineObjectsAndTheirBands) {
    Para p(field);
    auto* box = new InlineBox(2 * kCell, 40, RGB(0, 160, 0));
    p.Text("a").Object(box).Text("b");
    Canvas c(200, 60);
    c.Paint(*p.text);
    // The box reaches 24 pixels above the text band; the text sits on its
    // bottom line.
    EXPECT_EQ(c.At(kCell + 3, 2), RGB(0, 160, 0));
    EXPECT_EQ(c.At(kCell + 3, 39), RGB(0, 160, 0));
    EXPECT_EQ(c.At(kCell + 3, 41), kWhite);
    EXPECT_EQ(c.At(3, 24 + 5), WindowText());
    EXPECT_EQ(c.At(3, 5), kWhite);
    EXPECT_EQ(c.At(3 * kCell + 3, 24 + 5), WindowText());
}

TEST_F(TextPaintTest, BlackFontRunInTheDefaultColour) {
    Para p(field);
    p.Font(FontRecord{0, 0, 0, 0}, "aa").Font(FontRecord{0, 0, 0, 255}, "bb");
    Canvas c(200, kLine);
    c.Paint(*p.text);
    EXPECT_EQ(c.At(3, 5), WindowText());
    EXPECT_EQ(c.At(2 * kCell + 3, 5), RGB(255, 0, 0));
}

// A bold word inside a note (a bookmark) or a link keeps the mark's colour;
// a coloured run inside them keeps its own.
TEST_F(TextPaintTest, ABoldRunInsideANoteOrALinkShowsTheMark) {
    struct Case {
        uint16_t kind;
        FontRecord record;
        COLORREF ink;
    };
    const Case cases[] = {
        {kRunMarker | kMarkNote, FontRecord{1, 0, 0, 0}, StylePaletteColour(kDarkGreen)},
        {kLinkKind, FontRecord{1, 0, 0, 0}, StylePaletteColour(kBlue)},
        {kRunMarker | kMarkNote, FontRecord{1, 0, 0, 255}, RGB(255, 0, 0)},
    };
    for (const Case& k : cases) {
        DocTextField f(5);
        Para q(f);
        q.paragraph->Fonts().Insert(0, 1);
        q.paragraph->Fonts()[0] = k.record;
        const bool note = (k.kind & 0xFF) == kMarkNote;
        q.Text("a ").Open(k.kind, 9, note ? 4 : 0).Open(kRunMarker | kMarkFont, 0).Text("bb").Close();
        q.Close(note ? 5 : 1);
        Canvas c(200, kLine);
        c.Paint(*q.text);
        EXPECT_EQ(c.At(3, 5), WindowText()) << k.kind;
        EXPECT_EQ(c.At(2 * kCell + 3, 5), k.ink) << k.kind;
    }
}

// A paint deletes the drawing objects it makes: the line and band bitmaps
// of every paragraph would otherwise stay for as long as the program runs.
TEST_F(TextPaintTest, PaintLeavesNoDrawingObjectsBehind) {
    Para p(field);
    p.Text("a").Object(new InlineBox(2 * kCell, 40, RGB(0, 160, 0))).Text("b\ncc dd");
    Canvas c(200, 80);
    c.Paint(*p.text);  // fonts and brushes made once are kept
    HBRUSH before = CreateSolidBrush(RGB(1, 2, 3));
    for (int i = 0; i < 3; i++) c.Paint(*p.text);
    HBRUSH after = CreateSolidBrush(RGB(1, 2, 3));
    for (auto h = reinterpret_cast<uintptr_t>(before) + 1; h < reinterpret_cast<uintptr_t>(after); h++)
        EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(h)), 0u) << h;
    EXPECT_GT(reinterpret_cast<uintptr_t>(after), reinterpret_cast<uintptr_t>(before) + 4);  // it did make some
    DeleteObject(before);
    DeleteObject(after);
}

}  // namespace
}  // namespace viewer_test
