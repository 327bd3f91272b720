// A viewer page: the paragraphs that fill an 800 x 1000 window (Russian
// text in Liberation Serif, with links and bold runs) laid out from scratch
// and painted line by line into a memory bitmap, as the viewer does on the
// first paint of a document, and the same page painted again once laid out.
// The goal is a page in under 16 ms; the Time column is milliseconds per page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "docmodel/DocTextField.h"
#include "gui/Gdi.h"
#include "gui/Gui.h"
#include "gui/SysFont.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/paint.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// Windows only: the benchmark draws into memory.
const int headless = setenv("TAVRIX_HEADLESS", "1", 0);

constexpr int kWidth = 800, kHeight = 1000;

class Paragraph : public DocObjText, public ScreenText {
public:
    Paragraph(DocObjOwner* owner, int32_t index)
        : DocObjText(owner, index), ScreenText(*static_cast<DocObjText*>(this)) {}
};

class PageOwner : public ScrObjOwner {
public:
    explicit PageOwner(DocObjOwner* list) : ScrObjOwner(list) {}
    int AvailableWidth(ScreenObj*) override { return kWidth - 20; }
    int LeftOf(ScreenObj*) override { return 10; }
    int ViewHeight(ScreenObj*) override { return kHeight; }
    int ClientWidth(ScreenObj*) override { return kWidth; }
    void InvalidateRect(const RECT&) override {}
    void Relayout() override {}
    void RelayoutObject(ScreenObj*) override {}
    int IsVisible(ScreenObj*) override { return 1; }
    int OpensOnClick() override { return 1; }
    int SelectionRanges(std::vector<SelectionEl>& ranges, int*, int) override {
        ranges.clear();
        return 0;
    }
    int SelectionBounds(int* from, int* to, int*, int) override {
        *from = *to = kEndPosition;
        return 0;
    }
    void StartSelection(int, int, ScreenObj*, int) override {}
    void ExtendSelection(int, ScreenObj*, int) override {}
    int IsEditMode(int) override { return 0; }
    void MarkChanged() override {}
    int KeepCaretX(int x) override { return x; }
    HWND WindowHandle() override { return nullptr; }
    void ScheduleIdleDraw(int, int, int, int, int, ScreenObj*) override {}
};

// Windows-1251 Cyrillic words of a legal text.
std::string Words(int seed, int count) {
    static const char* const words[] = {
        "\xf1\xf2\xe0\xf2\xfc\xff",                  // статья
        "\xe7\xe0\xea\xee\xed\xe0",                  // закона
        "\xee",                                      // о
        "\xef\xee\xf0\xff\xe4\xea\xe5",              // порядке
        "\xf0\xe0\xf1\xf1\xec\xee\xf2\xf0\xe5\xed\xe8\xff",  // рассмотрения
        "\xee\xe1\xf0\xe0\xf9\xe5\xed\xe8\xe9",      // обращений
        "\xe3\xf0\xe0\xe6\xe4\xe0\xed",              // граждан
        "\xc2",                                      // В
        "\xf1\xee\xee\xf2\xe2\xe5\xf2\xf1\xf2\xe2\xe8\xe8",  // соответствии
        "\xf1",                                      // с
        "\xf3\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed\xed\xfb\xec",  // установленным
        "\xf1\xf0\xee\xea\xee\xec",                  // сроком
    };
    std::string out;
    for (int i = 0; i < count; i++) {
        if (i) out += ' ';
        out += words[(seed * 7 + i * 5) % 12];
    }
    return out;
}

struct Page {
    DocTextField field{5};
    PageOwner owner{&field};
    std::vector<Paragraph*> paragraphs;

    Page() {
        for (int p = 0; p < 40; p++) {
            auto* para = new Paragraph(&field, int32_t(field.Count()));
            field.InsertObject(para, -1);
            para->SetStyle(p % 5 == 0 ? kAlignLeftText : kAlignJustified);
            StringsUser& t = para->Text();
            const std::string head = Words(p, 30), link = Words(p + 1, 3), tail = Words(p + 2, 40);
            t.Write(head.data(), uint32_t(head.size()));
            para->AppendMarkedText(kRunMarker | kMarkLink, uint32_t(p), link.c_str());
            t.Write(tail.data(), uint32_t(tail.size()));
            para->SetOwner(&owner);
            paragraphs.push_back(para);
        }
    }
};

void SetStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) {
        LOGFONTA lf{};
        lf.lfHeight = s == kStyleTitle ? 14 : 12;
        lf.lfWeight = FW_NORMAL;
        lf.lfUnderline = s == kStyleLink || s == kStyleVisitedLink;
        lf.lfCharSet = RUSSIAN_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", s == kStyleUnformatted ? "Courier New" : "Times New Roman");
        DisplayStyles().Style(s)->SetLogFont(&lf);
    }
    DisplayStyles().Style(kStyleLink)->SetColor(2);
    ViewerFontMetrics::Update();
}

// Paints the paragraphs from the top until the page is full; answers the
// lines painted.
int PaintPage(Page& page, HDC dc) {
    int y = 0, lines = 0;
    for (Paragraph* p : page.paragraphs) {
        if (y >= kHeight) break;
        p->Paint(dc, 0, y, RECT{0, y, kWidth, kHeight}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        y += p->LinesHeight(0, -1, -1, nullptr, 1);
        lines += p->LineCount();
    }
    return lines;
}

void LayOutAndPaintPage(benchmark::State& state) {
    (void)headless;
    InitGui();
    SetStyles();
    Page page;
    MemoryDC dc;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    dc.SelectSaved(bitmap);
    int lines = 0;
    for (auto _ : state) {
        for (Paragraph* p : page.paragraphs) p->Invalidate(kInvalidateWidth, 0, 0);
        lines = PaintPage(page, dc.dc);
    }
    state.counters["lines_per_page"] = lines;
    dc.Restore();
    DeleteObject(bitmap);
}
BENCHMARK(LayOutAndPaintPage)->Unit(benchmark::kMillisecond);

void RepaintLaidOutPage(benchmark::State& state) {
    InitGui();
    SetStyles();
    Page page;
    MemoryDC dc;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    dc.SelectSaved(bitmap);
    PaintPage(page, dc.dc);
    for (auto _ : state) PaintPage(page, dc.dc);
    dc.Restore();
    DeleteObject(bitmap);
}
BENCHMARK(RepaintLaidOutPage)->Unit(benchmark::kMillisecond);

}  // namespace
