// The PDF stream decoders and text reader beside their yardsticks: Deflate
// over the streams of a 10 MB mix (running text, random bytes, runs) beside
// zlib's inflate; ReadPdfText over a 500-page file made by Ghostscript and
// normalised by qpdf beside pdftotext on the same file. Prints MB/s and
// pages per second, and the reader's completeness: the share of pdftotext's
// words (split at bytes outside [A-Za-z0-9/-], upper-cased, as a multiset)
// that the reader gives, on that file and on files outside its subset.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/Error.h"
#include "output/PdfFilters.h"
#include "output/PdfText.h"
#include "testsupport/TestFolder.h"

namespace {

constexpr size_t kMix = 10u << 20;
constexpr size_t kStream = 256u << 10;
constexpr int kPages = 500;

struct Streams {
    std::vector<std::vector<uint8_t>> packed;
    size_t bytes = 0;
};

const Streams& Mix() {
    static Streams s;
    if (!s.packed.empty()) return s;
    const std::string text = bench_docs::CorpusText(kMix / 2);
    std::mt19937 random(11);
    std::string mix;
    mix.reserve(kMix);
    for (size_t at = 0; mix.size() < kMix; at += kStream / 2) {
        mix.append(text, at % text.size(), kStream / 2);
        for (size_t i = 0; i < kStream / 4; ++i) mix += char(random());
        mix.append(kStream / 4, char('a' + random() % 26));
    }
    mix.resize(kMix);
    for (size_t at = 0; at < mix.size(); at += kStream) {
        uLongf size = compressBound(uLong(kStream));
        std::vector<uint8_t> out(size + 1);
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(mix.data() + at), uLong(kStream), 6);
        out.resize(size);
        out.push_back(0);  // the decoder's trailing zero
        s.packed.push_back(std::move(out));
        s.bytes += kStream;
    }
    return s;
}

void BM_Deflate(benchmark::State& state) {
    const Streams& s = Mix();
    for (auto _ : state) {
        for (const auto& p : s.packed) {
            Deflate deflate(p.data(), uint32_t(p.size() - 1));
            if (deflate.Decode()) state.SkipWithError("damaged");
            std::unique_ptr<uint8_t[]> out;
            benchmark::DoNotOptimize(deflate.TakeOutput(out));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}
BENCHMARK(BM_Deflate)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Streams& s = Mix();
    std::vector<uint8_t> out(kStream);
    for (auto _ : state) {
        for (const auto& p : s.packed) {
            uLongf size = uLongf(out.size());
            if (uncompress(out.data(), &size, p.data(), uLong(p.size() - 1)) != Z_OK) state.SkipWithError("zlib");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// ---- Text of whole files ----

int Shell(const TestFolder& folder, const std::string& command) {
    return std::system(("cd '" + folder.HostPath("").string() + "' && (" + command + ") >/dev/null 2>&1").c_str());
}

std::string PostScript(int pages) {
    static const char* words[] = {"statute", "article", "law",   "court", "decision", "2024", "12.05.1999",
                                  "act-7",   "a/b",     "order", "Federal", "region",  "tax",  "code"};
    static const char* fonts[] = {"Courier", "Times-Roman", "Helvetica"};
    std::mt19937 random(3);
    std::string ps = "%!PS\n";
    for (int page = 0; page < pages; ++page) {
        for (int y = 740; y > 80; y -= 16) {
            std::string text;
            for (int n = 0; n < 8; ++n) text += std::string(words[random() % 14]) + " ";
            ps += "/" + std::string(fonts[random() % 3]) + " findfont 11 scalefont setfont 72 " + std::to_string(y) +
                  " moveto (" + text + ") show\n";
        }
        ps += "showpage\n";
    }
    return ps;
}

// The test folder with "big.pdf" (Ghostscript, normalised by qpdf) and, when
// the tools are there, files outside the reader's subset; null without them.
const TestFolder* Files() {
    static std::unique_ptr<TestFolder> folder = [] {
        auto f = std::make_unique<TestFolder>();
        f->Write("big.ps", PostScript(kPages));
        if (Shell(*f, "ps2pdf big.ps gs.pdf && qpdf --object-streams=disable --coalesce-contents gs.pdf big.pdf"))
            f.reset();
        return f;
    }();
    return folder.get();
}

void CountWord(char*, int32_t, int, uint32_t, void* user) { ++*static_cast<size_t*>(user); }

void BM_ReadPdfText(benchmark::State& state) {
    const TestFolder* files = Files();
    if (!files) {
        state.SkipWithError("ps2pdf or qpdf missing");
        return;
    }
    const std::string name = files->SystemPath("big.pdf");
    size_t words = 0;
    for (auto _ : state) {
        words = 0;
        if (ReadPdfText(name.c_str(), &CountWord, &words) != 0) state.SkipWithError("not read");
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["words"] = double(words);
}
BENCHMARK(BM_ReadPdfText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State& state) {
    const TestFolder* files = Files();
    if (!files || std::system("command -v pdftotext >/dev/null 2>&1")) {
        state.SkipWithError("tools missing");
        return;
    }
    for (auto _ : state)
        if (Shell(*files, "pdftotext -q big.pdf big.txt")) state.SkipWithError("pdftotext failed");
    state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time: the work is done in the child process.
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Completeness against pdftotext ----

std::map<std::string, size_t> PopplerWords(const TestFolder& folder, const std::string& file) {
    std::map<std::string, size_t> words;
    if (Shell(folder, "pdftotext -q '" + file + "' out.txt")) return words;
    std::string w;
    for (char ch : folder.Read("out.txt") + " ") {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '/') {
            w += (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
        } else if (!w.empty()) {
            ++words[w];
            w.clear();
        }
    }
    return words;
}

void AddWord(char* word, int32_t, int, uint32_t, void* user) { ++(*static_cast<std::map<std::string, size_t>*>(user))[word]; }

// counters: poppler words, found (multiset intersection), extra, percent.
void Completeness(benchmark::State& state, const std::string& file) {
    const TestFolder* files = Files();
    if (!files) {
        state.SkipWithError("tools missing");
        return;
    }
    std::map<std::string, size_t> ours, poppler;
    int result = -1;
    for (auto _ : state) {
        ours.clear();
        try {
            result = ReadPdfText(files->SystemPath(file).c_str(), &AddWord, &ours);
        } catch (const Error&) {
            result = -2;
        }
        poppler = PopplerWords(*files, file);
    }
    size_t total = 0, found = 0, extra = 0;
    for (auto& [w, n] : poppler) {
        total += n;
        const auto it = ours.find(w);
        found += it == ours.end() ? 0 : std::min(n, it->second);
    }
    for (auto& [w, n] : ours) {
        const auto it = poppler.find(w);
        const size_t p = it == poppler.end() ? 0 : it->second;
        extra += n > p ? n - p : 0;
    }
    state.counters["result"] = result;
    state.counters["poppler_words"] = double(total);
    state.counters["found"] = double(found);
    state.counters["extra"] = double(extra);
    state.counters["percent"] = total ? 100.0 * double(found) / double(total) : 0;
}

void BM_CompletenessQpdf(benchmark::State& state) { Completeness(state, "big.pdf"); }
BENCHMARK(BM_CompletenessQpdf)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ghostscript's own file, not normalised: its stream dictionaries end the
// filter name at the dictionary's end ("/Filter /FlateDecode>>"), with no
// blank after the name.
void BM_CompletenessGhostscript(benchmark::State& state) { Completeness(state, "gs.pdf"); }
BENCHMARK(BM_CompletenessGhostscript)->Iterations(1)->Unit(benchmark::kMillisecond);

// Running text without trailing blanks: Ghostscript shows every line after
// the first with the "'" operator, which must end the word before it.
void BM_CompletenessJoinedLines(benchmark::State& state) {
    const TestFolder* files = Files();
    if (files && !std::ifstream(files->HostPath("lines.pdf"))) {
        std::string ps = "%!PS\n";
        for (int y = 740; y > 80; y -= 12)
            ps += "/Courier findfont 10 scalefont setfont 72 " + std::to_string(y) +
                  " moveto (The court held that article 7 applies) show\n";
        ps += "showpage\n";
        // Not "lines.ps": Ghostscript finds its own example of that name first.
        files->Write("joined.ps", ps);
        Shell(*files, "ps2pdf joined.ps lgs.pdf && qpdf --object-streams=disable --coalesce-contents lgs.pdf lines.pdf");
    }
    Completeness(state, "lines.pdf");
}
BENCHMARK(BM_CompletenessJoinedLines)->Iterations(1)->Unit(benchmark::kMillisecond);

// Cross-reference streams.
void BM_CompletenessXrefStreams(benchmark::State& state) {
    const TestFolder* files = Files();
    if (files && !std::ifstream(files->HostPath("xs.pdf"))) Shell(*files, "qpdf --object-streams=generate big.pdf xs.pdf");
    Completeness(state, "xs.pdf");
}
BENCHMARK(BM_CompletenessXrefStreams)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
