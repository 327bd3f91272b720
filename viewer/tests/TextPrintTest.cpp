// Paragraphs printed at 300 dpi onto a memory bitmap: pages that end inside
// a paragraph, wrapping for the paper, exact run colours, unformatted lines
// with box characters, justified lines and inline pictures. The pages are
// kept as PNGs for a person to look at.
#include <filesystem>

#include "ViewerFixture.h"
#include "core/PictureData.h"
#include "gui/Gdi.h"
#include "viewer/PrintContext.h"
#include "viewer/ScrObjPict.h"

namespace viewer_test {
namespace {

class TextPrintTest : public ViewerTest {
protected:
    TextPrintTest() {
        for (int i = 0; i < 3; i++) fonts[i] = CreateFontA(-MulDiv(10, 300, 72), 0, 0, 0, i == 1 ? 700 : 400, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
    }
    ~TextPrintTest() override {
        for (HFONT f : fonts) DeleteObject(f);
    }
    PrintContext Job(int right = 1100, int bottom = 700) {
        PrintContext job;
        job.dc = page.dc.dc;
        job.measure = page.dc.dc;
        job.left = 100;
        job.right = right;
        job.top = job.y = 100;
        job.bottom = bottom;
        job.logPixelsX = job.logPixelsY = 300;
        for (int i = 0; i < 3; i++) job.fonts[i] = fonts[i];
        return job;
    }
    // The height of one printed line.
    int LineHeight() {
        HGDIOBJ old = SelectObject(page.dc.dc, fonts[0]);
        const int h = int(GetTabbedTextExtentA(page.dc.dc, "A", 1, 0, nullptr) >> 16);
        SelectObject(page.dc.dc, old);
        return h;
    }
    int Count(COLORREF ink, int top = 0, int bottom = -1) {
        int n = 0;
        for (int y = top; y < (bottom < 0 ? page.height : bottom); y++)
            for (int x = 0; x < page.width; x += 2) n += page.At(x, y) == ink;
        return n;
    }
    void Keep(const std::string& name) {
        const std::filesystem::path dir =
            std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(page.Save((dir / name).string()));
    }

    // The rightmost and leftmost inked x in a band of rows.
    std::pair<int, int> InkedColumns(int top, int bottom) {
        int left = page.width, right = -1;
        for (int y = top; y < bottom; y++)
            for (int x = 0; x < page.width; x++)
                if (page.At(x, y) != kWhite) left = std::min(left, x), right = std::max(right, x);
        return {left, right};
    }

    HFONT fonts[3] = {};
    Canvas page{1200, 800};
};

std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? " " : "") + std::string("word") + char('a' + i % 26);
    return s;
}

TEST_F(TextPrintTest, APageEndsInsideAParagraphAndTheNextGoesOn) {
    Para p(field);
    p.Text(Words(60));
    p.text->LayOut();
    const std::string before = p.Bytes();
    const int h = LineHeight();
    ASSERT_GT(h, 0);
    // Measured alone, the paragraph takes several lines.
    PrintContext all = Job();
    int start = 1;
    EXPECT_EQ(p.text->PrintPart(&all, &start, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(start, -1);
    const int lines = (all.y - 100) / h;
    ASSERT_GE(lines, 3);
    // A page with room for two lines.
    PrintContext job = Job(1100, 100 + 2 * h + h / 2);
    start = 1;
    EXPECT_EQ(p.text->PrintPart(&job, &start, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(job.y, 100 + 2 * h);
    EXPECT_GT(start, 1);
    const std::string text = p.Bytes();
    const char before0 = text[size_t(start - 2)];  // the first missing line begins after a blank
    EXPECT_TRUE(before0 == ' ' || before0 == '\r') << int(before0);
    EXPECT_GT(Count(WindowText(), 100, 100 + 2 * h) + Count(RGB(0, 0, 0), 100, 100 + 2 * h), 0);
    EXPECT_EQ(Count(RGB(0, 0, 0), 100 + 2 * h, page.height), 0);
    int pages = 1;
    while (start > 0 && pages < 20) {
        page.Clear();
        job = Job(1100, 100 + 2 * h + h / 2);
        p.text->PrintPart(&job, &start, 0, 0, nullptr, 1);
        pages++;
    }
    EXPECT_EQ(start, -1);
    EXPECT_EQ(pages, (lines + 1) / 2);
    // The paper never touched the document's own line ends.
    EXPECT_EQ(p.Bytes(), before);

    // A start past the text.
    start = int(text.size()) + 5;
    job = Job();
    EXPECT_EQ(p.text->PrintPart(&job, &start, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(job.y, 100);
}

TEST_F(TextPrintTest, ANarrowerPageWrapsDifferentlyWhileTheDocumentKeepsItsLineEnds) {
    Para p(field);
    p.Text(Words(40));
    p.text->LayOut();
    const std::string before = p.Bytes();
    ASSERT_NE(before.find('\r'), std::string::npos);  // wrapped on screen
    PrintContext wide = Job(1100), narrow = Job(500);
    int start = 1;
    p.text->PrintPart(&wide, &start, 0, 0, nullptr, 0);
    start = 1;
    int overflow = 0;
    p.text->PrintPart(&narrow, &start, 0, 0, &overflow, 0);
    EXPECT_GT(narrow.y, wide.y);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(p.Bytes(), before);
}

TEST_F(TextPrintTest, RunsPrintInTheirExactColourAndUnformattedLinesStayWhole) {
    Para p(field);
    const COLORREF odd = RGB(0x91, 0x63, 0x2F);  // blue, green, red records
    p.Text("plain ").Font(FontRecord{1, 0x2F, 0x63, 0x91}, "coloured bold").Text(" and ").Font(FontRecord{4, 0, 0, 0xC0}, "underlined");
    DocTextField f(5);
    Para box(f, kUnformattedParagraph);
    box.Text("\x89\x83\x83\x83\x83\x83\x8B\n\x8C" + Words(30) + "\x8C\n\x8A\x83\x83\x83\x83\x83\x8D");
    PrintContext job = Job();
    int start = 1;
    EXPECT_EQ(p.text->PrintPart(&job, &start, 0, 0, nullptr, 1), 0);
    const int h = LineHeight();
    EXPECT_GT(Count(odd, 100, job.y), 0);
    EXPECT_GT(Count(RGB(0xC0, 0, 0), 100, job.y), 0);
    const int boxTop = job.y;
    start = 1;
    int overflow = 0;
    EXPECT_EQ(box.text->PrintPart(&job, &start, 0, 0, &overflow, 1), 0);
    // Three lines, the long one unwrapped past the right edge.
    EXPECT_EQ(job.y, boxTop + 3 * h);
    EXPECT_EQ(overflow, 1);
    // The top border is a line across its cells.
    int across = 0;
    for (int y = boxTop; y < boxTop + h; y++) {
        int run = 0;
        for (int x = 100; x < 600; x++) run = page.At(x, y) != kWhite ? run + 1 : 0, across = std::max(across, run);
    }
    EXPECT_GT(across, 5 * h / 4);
    Keep("text-print.png");
}

TEST_F(TextPrintTest, JustifiedLinesMeetTheRightMarginAndTheLastLineDoesNot) {
    Para p(field, kAlignJustified);
    p.Text(Words(30));
    PrintContext job = Job();
    int start = 1;
    EXPECT_EQ(p.text->PrintPart(&job, &start, 0, 0, nullptr, 1), 0);
    const int h = LineHeight();
    const int lines = (job.y - 100) / h;
    ASSERT_GE(lines, 3);
    // Every wrapped line ends at the margin (less the last glyph's bearing).
    for (int line = 0; line + 1 < lines; line++) {
        const auto [left, right] = InkedColumns(100 + line * h, 100 + (line + 1) * h);
        EXPECT_LE(left, 104) << line;
        EXPECT_GT(right, 1100 - 8) << line;
        EXPECT_LE(right, 1100) << line;
    }
    EXPECT_LT(InkedColumns(100 + (lines - 1) * h, job.y).second, 1000);
    Keep("text-print-justified.png");
}

TEST_F(TextPrintTest, AnInlinePictureRaisesItsLineAndPrintsWhereTheLinePlacesIt) {
    const COLORREF ink = RGB(0, 128, 255);
    auto* data = new PictureData(40, 60);
    const RECT all{0, 0, 40, 60};
    HBRUSH b = CreateSolidBrush(ink);
    FillRect(data->memoryDc, &all, b);
    DeleteObject(b);
    auto* picture = new ScrObjPict();
    picture->SetPicture(data);
    data->Release();
    Para p(field);
    p.Text("before ");
    p.paragraph->InsertObjectMarker(picture, -1, 1, 0);
    picture->SetOwner(p.text);
    p.Text(" after");
    PrintContext job = Job();
    int start = 1;
    EXPECT_EQ(p.text->PrintPart(&job, &start, 0, 0, nullptr, 1), 0);
    const int h = LineHeight();
    const int w = MulDiv(40, 300, ScreenCapabilities().logPixelsX), ph = MulDiv(60, 300, ScreenCapabilities().logPixelsY);
    ASSERT_GT(ph, h);
    // The line grows to the picture's height; the text sits at its bottom.
    EXPECT_EQ(job.y, 100 + ph);
    HGDIOBJ old = SelectObject(page.dc.dc, fonts[0]);
    const int before = int(GetTabbedTextExtentA(page.dc.dc, "before ", 7, 0, nullptr) & 0xFFFF);
    SelectObject(page.dc.dc, old);
    int left = page.width, right = -1, top = page.height, bottom = -1;
    for (int y = 0; y < page.height; y++)
        for (int x = 0; x < page.width; x++)
            if (page.At(x, y) == ink)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_EQ(left, 100 + before);
    EXPECT_EQ(right, 100 + before + w - 1);
    EXPECT_EQ(top, 100);
    EXPECT_EQ(bottom, 100 + ph - 1);
    EXPECT_EQ(Count(RGB(0, 0, 0), 100, 100 + ph - h), 0);  // no text above the band
    EXPECT_GT(Count(RGB(0, 0, 0), 100 + ph - h, 100 + ph), 0);
    Keep("text-print-picture.png");
}

}  // namespace
}  // namespace viewer_test
