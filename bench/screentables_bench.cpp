// A large screen table: 1,000 rows of 8 cells of Russian text (the corpus
// generator's sentences when TAVRIX_CORPUS names its output, else sentences
// of Zipf-drawn words) on the headless backend, in an 800 x 1000 view.
// Printed, each as milliseconds beside the yardstick of one frame (16 ms):
// the first full layout (every cell wrapped anew, the row index rebuilt),
// painting the first screen, painting a screen in the middle, a whole new
// layout after one cell's text changed, and the layout after one cell's text
// changed its row's height, the cell telling the table as after an edit.
// Fair because: the yardstick is the frame a user waits for, not another
// program's speed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "BenchPageOwner.h"
#include "BenchScreen.h"
#include "docmodel/DocTextField.h"
#include "gui/Gdi.h"
#include "gui/Gui.h"
#include "gui/SysFont.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/paint.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ScrObjText.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

const int headless = setenv("TAVRIX_HEADLESS", "1", 0);

constexpr int kWidth = 800, kHeight = 1000;
constexpr int kRows = 1000, kColumns = 8;
constexpr double kFrameMs = 16.0;

using bench_screen::SetStyles;

// Sentences of the text, cut at full stops; line ends become blanks.
std::vector<std::string> Sentences(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\r' || c == '\n') c = ' ';
        if (cur.empty() && c == ' ') continue;
        cur += c;
        if (c == '.' && cur.size() > 8) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (out.empty()) out.push_back("?");
    return out;
}

struct BigTable {
    DocTextField field{5};
    BenchPageOwner owner{&field, kWidth, kHeight};
    ScrObjTable* table = nullptr;
    MemoryDC dc;
    HBITMAP bitmap = nullptr;

    BigTable() {
        (void)headless;
        InitGui();
        SetStyles();
        RegisterScrObjTable();
        const std::vector<std::string> sentences = Sentences(bench_docs::CorpusText(kRows * kColumns * 60));
        table = static_cast<ScrObjTable*>(static_cast<DocObjTable*>(CreateScrObjTable(&field)));
        field.InsertObject(static_cast<DocObjTable*>(table), -1);
        size_t next = 0;
        for (int r = 0; r < kRows; r++) {
            auto row = std::make_unique<TableRow>();
            row->gap = 3;
            row->cells.Grow(kColumns);
            for (int c = 0; c < kColumns; c++) row->cells[uint32_t(c)] = TableCell{uint16_t(c == 0 ? 60 : 100), 1, kAllBorders};
            table->Rows().InsertRow(row.release(), -1);
            for (int c = 0; c < kColumns; c++) {
                auto* p = new ScrObjText(static_cast<DocObjTable*>(table), int32_t(table->Count()));
                table->InsertObject(static_cast<DocObjText*>(p), -1);
                const std::string& s = c == 0 ? std::to_string(r + 1) : sentences[next++ % sentences.size()];
                StringsUser& t = p->Text();
                t.Write(s.data(), uint32_t(s.size()));
            }
        }
        table->SetOwner(&owner);
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        dc.SelectSaved(bitmap);
    }
    ~BigTable() {
        dc.Restore();
        DeleteObject(bitmap);
    }
    void Paint(int line) {
        table->Paint(dc.dc, line, 0, RECT{0, 0, kWidth, kHeight}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
};

BigTable& Table() {
    static BigTable table;
    return table;
}

void Report(benchmark::State& state) {
    state.counters["frame_ms"] = kFrameMs;
    state.counters["rows"] = kRows;
}

void FirstFullLayout(benchmark::State& state) {
    BigTable& t = Table();
    for (auto _ : state) {
        t.table->Invalidate(kInvalidateLayout, 0, 0);
        t.table->EnsureLayout(false);
    }
    Report(state);
}
BENCHMARK(FirstFullLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void PaintFirstScreen(benchmark::State& state) {
    BigTable& t = Table();
    t.table->EnsureLayout(false);
    for (auto _ : state) t.Paint(0);
    Report(state);
}
BENCHMARK(PaintFirstScreen)->Unit(benchmark::kMillisecond);

void PaintMiddleScreen(benchmark::State& state) {
    BigTable& t = Table();
    const int line = t.table->LineOfRow(kRows / 2, false);
    for (auto _ : state) t.Paint(line);
    Report(state);
}
BENCHMARK(PaintMiddleScreen)->Unit(benchmark::kMillisecond);

// The cell in the middle of the table whose text the two below change.
ScrObjText* MiddleCell(BigTable& t) {
    return dynamic_cast<ScrObjText*>(t.table->DocObjOwner::ObjectAt(uint32_t(kColumns * (kRows / 2) + 3)));
}

// One cell's text grows by a character, then every row is laid out anew:
// what a layout of the whole table costs after any change.
void FullLayoutAfterOneCellChanged(benchmark::State& state) {
    BigTable& t = Table();
    t.table->EnsureLayout(false);
    ScrObjText* cell = MiddleCell(t);
    for (auto _ : state) {
        StringsUser& text = cell->Text();
        text.Seek(0);
        text.Write("x", 1);
        cell->Invalidate(kInvalidateLayout, 0, 0);
        t.table->InvalidateLayout();
        t.table->EnsureLayout(false);
    }
    Report(state);
}
BENCHMARK(FullLayoutAfterOneCellChanged)->Unit(benchmark::kMillisecond);

// One cell's text alternately gains and loses 80 words, so that it becomes
// the tallest of its row and the row changes height every time, and the
// cell tells the table as it does after an edit; then the table is laid
// out. The table was laid out before, its widths settled by the first
// layout, as in a table that was shown.
void LayoutAfterOneCellChanged(benchmark::State& state) {
    BigTable& t = Table();
    for (int i = 0; i < 2; i++) {
        t.table->InvalidateLayout();
        t.table->EnsureLayout(false);
    }
    ScrObjText* cell = MiddleCell(t);
    const uint32_t row = kRows / 2;
    std::string more;
    for (int i = 0; i < 80; i++) more += " slovo";
    const uint32_t shortLength = cell->Text().Length();
    int heightChanges = 0;
    bool longer = false;
    for (auto _ : state) {
        const int before = t.table->Row(row).height;
        StringsUser& text = cell->Text();
        longer = !longer;
        if (longer) {
            text.Seek(shortLength);
            text.Write(more.data(), uint32_t(more.size()));
        } else {
            text.Seek(shortLength);
            text.Erase(uint32_t(more.size()));
        }
        static_cast<ScreenText*>(cell)->Relayout();
        t.table->EnsureLayout(false);
        heightChanges += t.table->Row(row).height != before;
    }
    state.counters["row_height_changes"] = heightChanges;
    Report(state);
}
BENCHMARK(LayoutAfterOneCellChanged)->Unit(benchmark::kMillisecond);

}  // namespace
