// Building the full-text word index of a volume in bulk from a corpus of
// Russian-like documents, beside SQLite FTS5 building its full-text index
// over the same documents. Figures: documents per second and index size.
// Fair because: both build an index of the same words without positions
// and without keeping the texts, and both merge it at the end. The word
// index keeps per word its documents, each with the word's frequency and
// whether it stands in a string field, but no word positions (those go to
// the word places file, built apart from it); so FTS5 keeps no positions
// either: detail=column, each word's documents with their columns.
//
// Corpus: TAVRIX_CORPUS names a folder written by the corpus generator
// (000001.txt ... in Windows-1251); otherwise documents are generated from
// a made-up word list with a Zipf distribution (about 2.5 KB each, by
// BenchDocuments.h). TAVRIX_BENCH_DOCS sets the number of documents (20000).
//
// FTS5 gets a contentless table with detail=column (it keeps the index
// only, as the word index does) and its final merge ('optimize') is timed,
// as the word index's merge of its runs is. BM_Fts5Build prints both times
// and their ratio (above 1: the word index is slower), and the ratio of
// the process's CPU times (wall time also counts waits for the disk).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/DefAreas.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/DocWordValues.h"
#include "database/wordindex/WordsPositions.h"
#include "platform/paths.h"
#include "testsupport/TestFolder.h"

namespace {

struct Document {
    std::string title;  // Windows-1251
    std::string text;
};

uint32_t DocumentCount() {
    const char* n = getenv("TAVRIX_BENCH_DOCS");
    return n && atoi(n) > 0 ? uint32_t(atoi(n)) : 20000;
}

std::vector<Document> Generated(uint32_t count) {
    std::mt19937 random(20240501);
    bench_docs::ZipfWords words(60000, random);
    std::vector<Document> out(count);
    for (uint32_t d = 0; d < count; ++d) {
        for (int i = 0; i < 6; ++i) out[d].title += words.Next() + " ";
        const size_t size = 800 + random() % 3400;
        while (out[d].text.size() < size) {
            out[d].text += words.Next();
            out[d].text += random() % 12 ? " " : ".\r\n";
        }
        if (random() % 5 == 0) out[d].text += "N " + std::to_string(random() % 5000) + "-" + std::to_string(d % 90);
    }
    return out;
}

std::vector<Document> FromFolder(uint32_t count) {
    std::vector<Document> out;
    for (std::string& text : bench_docs::CorpusFiles(count)) {
        Document doc;
        doc.title = text.substr(0, text.find('\r'));
        doc.text = std::move(text);
        out.push_back(std::move(doc));
    }
    return out;
}

const std::vector<Document>& Corpus() {
    static const std::vector<Document> corpus = [] {
        const char* folder = getenv("TAVRIX_CORPUS");
        std::vector<Document> c = folder ? FromFolder(DocumentCount()) : Generated(DocumentCount());
        size_t bytes = 0;
        for (const Document& d : c) bytes += d.title.size() + d.text.size();
        printf("corpus: %zu documents, %.1f MB (%s)\n", c.size(), double(bytes) / 1e6,
               folder ? folder : "generated, Zipf");
        return c;
    }();
    return corpus;
}

// In a fresh folder of the run under the temporary folder (TMPDIR): runs
// side by side never share a file.
std::string TempPath(const char* name) {
    static const TestFolder folder;
    return folder.HostPath(name).string();
}

// The CPU time of the whole process, every thread's.
double ProcessCpu() { return double(std::clock()) / CLOCKS_PER_SEC; }
double projectCpu = 0;

void BM_WordIndexBulkBuild(benchmark::State& state) {
    const std::vector<Document>& corpus = Corpus();
    BindLanguage(0);
    const std::string host = TempPath("tavrix-wordindex-bench.db4");
    uint64_t indexBytes = 0;
    std::chrono::steady_clock::time_point started;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(host);
        auto database = std::make_unique<DataBase>();
        bench_docs::WriteVolumeFile(host, new DefAreas, nullptr, 0);
        const uint64_t before = std::filesystem::file_size(host);
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        WordsPositions* words = WordsPositionsOf(database->GetVolume(0));
        state.ResumeTiming();
        started = std::chrono::steady_clock::now();
        const double used = ProcessCpu();

        words->BeginBulk();
        for (uint32_t d = 0; d < corpus.size(); ++d) {
            DocWordValues table;
            words->BeginDocument(table);
            IndexFieldWords(words, corpus[d].title.c_str(), database.get());
            VirtualText text;
            text.Write(corpus[d].text.data(), uint32_t(corpus[d].text.size()));
            text.Seek(0);
            IndexTextWords(words, text, database.get(), text.Size());
            words->EndDocument(1, d + 1);
            table.Clear();
            words->FlushIfFull();
        }
        Locks locks;
        locks.Add(words);
        locks.LockAll();
        locks.UnlockAll();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        cpu += ProcessCpu() - used;

        state.PauseTiming();
        database.reset();
        indexBytes = std::filesystem::file_size(host) - before;
        std::filesystem::remove(host);
        state.ResumeTiming();
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(corpus.size()), benchmark::Counter::kIsRate);
    state.counters["index_MB"] = double(indexBytes) / 1e6;
    bench_docs::ProjectSeconds()["wordindex"] = seconds / double(state.iterations());
    projectCpu = cpu / double(state.iterations());
}

void BM_Fts5Build(benchmark::State& state) {
    const std::vector<Document>& corpus = Corpus();
    std::vector<std::pair<std::string, std::string>> utf8;
    for (const Document& d : corpus) utf8.emplace_back(bench_docs::Utf8(d.title), bench_docs::Utf8(d.text));
    const std::string path = TempPath("tavrix-wordindex-bench.sqlite");
    uint64_t indexBytes = 0;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(title, body, content='', detail=column)", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            state.SkipWithError("this SQLite has no FTS5");
            sqlite3_close(db);
            break;
        }
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const double used = ProcessCpu();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t(rowid, title, body) VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (size_t d = 0; d < utf8.size(); ++d) {
            sqlite3_bind_int64(insert, 1, int64_t(d + 1));
            sqlite3_bind_text(insert, 2, utf8[d].first.data(), int(utf8[d].first.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, utf8[d].second.data(), int(utf8[d].second.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // The final merge into one segment.
        sqlite3_exec(db, "INSERT INTO t(t) VALUES('optimize')", nullptr, nullptr, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        cpu += ProcessCpu() - used;
        state.PauseTiming();
        // The index alone: the FTS5 shadow tables without the stored content.
        sqlite3_stmt* size = nullptr;
        indexBytes = 0;
        if (sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE name IN ('t_data', 't_idx')", -1, &size,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(size) == SQLITE_ROW)
            indexBytes = uint64_t(sqlite3_column_int64(size, 0));
        sqlite3_finalize(size);
        sqlite3_close(db);
        if (!indexBytes) indexBytes = std::filesystem::file_size(path);
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(corpus.size()), benchmark::Counter::kIsRate);
    state.counters["index_MB"] = double(indexBytes) / 1e6;
    bench_docs::ReportPair(state, bench_docs::ProjectSeconds()["wordindex"], seconds / double(state.iterations()));
    state.counters["cpu_ratio"] = cpu > 0 ? projectCpu / (cpu / double(state.iterations())) : 0;
}

BENCHMARK(BM_WordIndexBulkBuild)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fts5Build)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
