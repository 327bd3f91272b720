// Volume maintenance over a volume of generated documents: 100,000
// documents (names of five made-up words, a title, an indexed link to an
// earlier document, a link list; every fourth also a text of a few
// paragraphs, as a real database's documents hold) are saved, a tenth of
// them deleted and another tenth renamed, so that the file has gaps; then
// the volume is packed, its word index, main key and link index are rebuilt
// and all its indexes checked. Figures are times and documents per second.
// TAVRIX_MAINT_BENCH_COUNT sets another count, TAVRIX_MAINT_BENCH_TEXT_EVERY
// another share of texts (0: none).
// Fair because: each yardstick does the least work that gives the same
// result on the same data, as durably (the pack beside one synced copy of
// the unpacked file and beside VACUUM).
//
// Yardsticks: reading the unpacked volume file once and writing it once,
// synced, as the pack must at least do; and SQLite rows of the same fields
// and texts with the same gaps: VACUUM beside the pack, the FTS5 'rebuild'
// of the names and texts beside the word index, REINDEX beside the link
// index, integrity_check beside the index check. Each prints both times and
// their ratio (above 1: the project is slower); the SQLite ones also both
// sides' CPU seconds of the whole process, every thread counted, and their
// ratio (cpu_ratio).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/File.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "testsupport/TestFolder.h"

namespace {

using namespace bench_docs;

constexpr uint32_t kBatch = 1000;  // documents saved under one lock set

// A fresh folder of the run under the temporary folder (TMPDIR), removed at
// the end: runs side by side never share a file.
const TestFolder& RunFolder() {
    static const TestFolder folder;
    return folder;
}

uint32_t DocumentCount() { return bench_docs::DocumentCount("TAVRIX_MAINT_BENCH_COUNT"); }

constexpr uint16_t kText = 5;  // the document text, of no attribute of the area
constexpr int kParagraphs = 3;
constexpr int kParagraphWords = 60;

// Every how many documents one holds a text: 4 unless
// TAVRIX_MAINT_BENCH_TEXT_EVERY names another (0: none).
uint32_t TextEvery() {
    const char* every = std::getenv("TAVRIX_MAINT_BENCH_TEXT_EVERY");
    return every && *every >= '0' && *every <= '9' ? uint32_t(std::strtoul(every, nullptr, 10)) : 4;
}

// The text of document i, or none: paragraphs of made-up words from a
// generator of its own, so that both sides make the same texts and the
// other fields stay as without them.
std::vector<std::string> TextOf(uint32_t i, std::mt19937& rng) {
    std::vector<std::string> paragraphs;
    static const uint32_t every = TextEvery();
    if (!every || i % every != every - 1) return paragraphs;
    for (int p = 0; p < kParagraphs; ++p) {
        std::string line;
        for (int w = 0; w < kParagraphWords; ++w) line += Word(rng) + (w % 12 == 11 ? ". " : " ");
        paragraphs.push_back(std::move(line));
    }
    return paragraphs;
}

void AddText(Doc& doc, const std::vector<std::string>& paragraphs) {
    if (paragraphs.empty()) return;
    auto field = std::make_unique<DocTextField>(kText);
    for (const std::string& line : paragraphs) {
        auto* paragraph = new DocObjText(field.get(), int32_t(field->Count()));
        field->InsertObject(paragraph, -1);
        paragraph->Text().Write(line.data(), uint32_t(line.size()));
    }
    doc.AddField(field.get());
    field.release();
}

// CPU seconds of the whole process, every thread's: the pack compresses
// pages on a thread of its own, which the benchmark's CPU column misses.
// The system's part alone when asked: file writes and syncs count there.
double ProcessCpuSeconds(bool systemOnly = false) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return (systemOnly ? 0 : seconds(usage.ru_utime)) + seconds(usage.ru_stime);
}

// Bytes this process has read and written through system calls so far
// (the kernel's rchar and wchar; 0 where it does not tell).
std::pair<double, double> ProcessIoBytes() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return {0, 0};
    double read = 0, written = 0;
    char line[128];
    while (std::fgets(line, sizeof line, io)) {
        unsigned long long n = 0;
        if (std::sscanf(line, "rchar: %llu", &n) == 1) read = double(n);
        if (std::sscanf(line, "wchar: %llu", &n) == 1) written = double(n);
    }
    std::fclose(io);
    return {read, written};
}

// Wall and process CPU seconds of a run of f, and the bytes it read and wrote.
struct Times {
    double wall = 0, cpu = 0, system = 0;  // system: the part of cpu spent in the system
    double read = 0, written = 0;
};
template <class F>
Times Measure(F f) {
    const double cpu = ProcessCpuSeconds(), system = ProcessCpuSeconds(true);
    const auto io = ProcessIoBytes();
    Times t;
    t.wall = Seconds(f);
    t.cpu = ProcessCpuSeconds() - cpu;
    t.system = ProcessCpuSeconds(true) - system;
    const auto after = ProcessIoBytes();
    t.read = after.first - io.first;
    t.written = after.second - io.second;
    return t;
}

std::map<std::string, double>& ProjectCpuSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// ReportPair's wall figures, and beside them both sides' process CPU
// seconds and their ratio.
void ReportPairWithCpu(benchmark::State& state, const char* measure, const Times& yardstick) {
    ReportPair(state, ProjectSeconds()[measure], yardstick.wall);
    const double project = ProjectCpuSeconds()[measure];
    state.counters["project_cpu_s"] = project;
    state.counters["yardstick_cpu_s"] = yardstick.cpu;
    state.counters["yardstick_sys_s"] = yardstick.system;
    state.counters["cpu_ratio"] = yardstick.cpu > 0 ? project / yardstick.cpu : 0;
}

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    uint32_t documents = 0;

    Bench() {
        BindLanguage(0);
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        folder = RunFolder().HostPath("volume");
        std::filesystem::create_directories(folder);
        const std::string host = (folder / "v.db4").string();
        MakeVolume(host);
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Fill(DocumentCount());
    }
    ~Bench() {
        database.reset();
        std::filesystem::remove_all(folder);
    }

    DataBaseVolume& Volume() { return *database->GetVolume(0); }

    void Fill(uint32_t count) {
        std::mt19937 rng(7), textRng(11);
        std::vector<uint32_t> numbers;
        numbers.reserve(count);
        for (uint32_t first = 0; first < count; first += kBatch) {
            Locks locks;
            for (uint32_t i = first; i < count && i < first + kBatch; ++i) {
                Doc doc(database.get());
                FillDocument(doc, i, rng, numbers);
                AddText(doc, TextOf(i, textRng));
                doc.BeginSave(nullptr, &Volume(), Doc::LockNumber::kYes);
                doc.Store(&locks);
                doc.EndSave();
                numbers.push_back(doc.Number());
            }
            locks.UnlockAll();
            database->FlushIndexes(nullptr);
        }
        // Gaps: a tenth deleted (their entries stay, marked), a tenth renamed.
        for (uint32_t i = 0; i < count; i += 10) DeleteDocument(numbers[i], database.get(), nullptr, nullptr, 0);
        for (uint32_t first = 5; first < count; first += 10 * kBatch) {
            Locks locks;
            for (uint32_t i = first; i < count && i < first + 10 * kBatch; i += 10) {
                Doc doc(database.get());
                doc.Read(numbers[i]);
                doc.SetStringField(kName, (Word(rng) + " " + Word(rng) + " RENAMED").c_str());
                doc.BeginSave(nullptr, &Volume(), Doc::LockNumber::kYes);
                doc.Store(&locks);
                doc.EndSave();
            }
            locks.UnlockAll();
            database->FlushIndexes(nullptr);
        }
        documents = count;
    }

    // The file's size once closed: the last user to close a volume cuts its
    // free tail. The closed file is copied to keep when that is named.
    uint64_t ClosedSize(const char* keep = nullptr) {
        database.reset();
        const uint64_t size = std::filesystem::file_size(folder / "v.db4");
        if (keep && *keep)
            std::filesystem::copy_file(folder / "v.db4", keep, std::filesystem::copy_options::overwrite_existing);
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath((folder / "v.db4").string()).c_str(), kAppend, kNextNumber,
                            OpenAccess::kReadWrite, 0);
        return size;
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

template <class F>
void Run(benchmark::State& state, F operation, const char* measure) {
    Bench& bench = TheBench();
    Times sum;
    for (auto _ : state) {
        const Times t = Measure([&] { operation(bench); });
        sum.wall += t.wall;
        sum.cpu += t.cpu;
        sum.system += t.system;
        sum.read += t.read;
        sum.written += t.written;
    }
    state.counters["read_MB"] = sum.read / double(state.iterations()) / 1e6;
    state.counters["written_MB"] = sum.written / double(state.iterations()) / 1e6;
    state.counters["docs_per_s"] = benchmark::Counter(double(bench.documents), benchmark::Counter::kIsRate);
    ProjectSeconds()[measure] = sum.wall / double(state.iterations());
    ProjectCpuSeconds()[measure] = sum.cpu / double(state.iterations());
    state.counters["process_cpu_s"] = sum.cpu / double(state.iterations());
    state.counters["process_sys_s"] = sum.system / double(state.iterations());
}

void BM_Pack(benchmark::State& state) {
    Bench& bench = TheBench();
    const double before = double(bench.ClosedSize());
    // The unpacked file stays for the copy yardstick, which reads it as the
    // pack reads the volume.
    std::filesystem::copy_file(bench.folder / "v.db4", bench.folder / "unpacked.db4",
                               std::filesystem::copy_options::overwrite_existing);
    Run(state, [](Bench& b) { b.Volume().Pack(b.database.get(), nullptr, nullptr); }, "pack");
    state.counters["file_MB_before"] = before / 1e6;
    // TAVRIX_MAINT_BENCH_KEEP_PACKED names a file to keep the packed volume
    // in, to compare the bytes of two builds' packs.
    state.counters["file_MB_after"] = double(TheBench().ClosedSize(std::getenv("TAVRIX_MAINT_BENCH_KEEP_PACKED"))) / 1e6;
}

void BM_RebuildWordIndex(benchmark::State& state) {
    Run(state, [](Bench& b) { b.Volume().RebuildWordIndex(b.database.get(), nullptr); }, "words");
}

void BM_RebuildMainKey(benchmark::State& state) {
    Run(state, [](Bench& b) { b.Volume().RebuildIndex(b.database.get(), nullptr, 0xFFFF, 0); }, "mainkey");
}

// pairs: the {linked, linking} pairs of the rebuilt index, as many as the
// index entries REINDEX rebuilds.
void BM_RebuildLinkIndex(benchmark::State& state) {
    Run(state, [](Bench& b) { b.Volume().RebuildIndex(b.database.get(), nullptr, kArea, kIssuer); }, "links");
    double pairs = 0;
    if (BTree* links = TheBench().Volume().FindIndex(kArea, kIssuer)) {
        BTreeReadLock lock(links);
        std::vector<uint8_t> key(links->KeySize());
        for (int more = links->First(key.data()); more; more = links->Next(key.data(), nullptr, 0)) ++pairs;
    }
    state.counters["pairs"] = pairs;
}

void BM_CheckIndexes(benchmark::State& state) {
    bool healthy = false;
    Run(
        state,
        [&](Bench& b) {
            UnsortCore<uint32_t> findings;
            healthy = b.Volume().CheckIndexes(findings);
        },
        "check");
    state.counters["healthy"] = healthy ? 1 : 0;
}

// The check with the count of blocks in use that nothing reaches: the walk
// of the check, then the named records' frames and the allocation map.
void BM_CheckIndexesAndUnreached(benchmark::State& state) {
    bool healthy = false;
    DataBaseVolume::UnreachedBlocks unreached;
    Run(
        state,
        [&](Bench& b) {
            UnsortCore<uint32_t> findings;
            healthy = b.Volume().CheckIndexes(findings, &unreached);
        },
        "check");
    state.counters["healthy"] = healthy ? 1 : 0;
    state.counters["unreached"] = unreached.known ? double(unreached.count) : -1;
}

// Reads the unpacked volume file once and writes a copy of it once, 1 MB at
// a time, then syncs the copy: the least a pack that can be rolled back
// does. The pack's time ("pack_s") and its ratio to the copy ("pack_x") are
// printed beside the copy's.
void BM_ReadAndWriteFileOnceSynced(benchmark::State& state) {
    Bench& bench = TheBench();
    const std::filesystem::path from = bench.folder / "unpacked.db4", to = bench.folder / "copy.db4";
    std::vector<char> buffer(1 << 20);
    double seconds = 0;
    bool copied = true;
    for (auto _ : state) {
        seconds += Seconds([&] {
            File in, out;
            in.Open(platform::ToSystemPath(from.string()).c_str(), 1);
            out.Create(platform::ToSystemPath(to.string()).c_str(), 1);
            for (uint32_t n; (n = in.Read(buffer.data(), uint32_t(buffer.size()), MustFill::No)) > 0;)
                copied = copied && out.Write(buffer.data(), n) == n;
            copied = copied && _commit(out.Handle()) == 0;
        });
        std::filesystem::remove(to);
    }
    if (!copied) return state.SkipWithError("the copy was not written");
    seconds /= double(state.iterations());
    state.counters["file_MB"] = double(std::filesystem::file_size(from)) / 1e6;
    ReportPair(state, ProjectSeconds()["pack"], seconds);
}

// The same rows in SQLite, a tenth deleted and a tenth renamed.
struct SqliteBench {
    std::filesystem::path path;
    sqlite3* db = nullptr;

    SqliteBench() {
        path = RunFolder().HostPath("rows.sqlite");
        sqlite3_open(path.string().c_str(), &db);
        Exec("PRAGMA synchronous=OFF");
        Exec("CREATE TABLE docs(number INTEGER PRIMARY KEY, name TEXT, title TEXT, issuer INTEGER, list BLOB, "
             "body TEXT)");
        Exec("CREATE INDEX docs_issuer ON docs(issuer)");
        Exec("CREATE VIRTUAL TABLE names USING fts5(name, body, content='docs', content_rowid='number')");
        const uint32_t count = DocumentCount();
        std::mt19937 rng(7), textRng(11);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO docs VALUES(?, ?, ?, ?, ?, ?)", -1, &row, nullptr);
        Exec("BEGIN");
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            for (int w = 0; w < 5; ++w) name += Word(rng) + " ";
            const std::string title = "No. " + std::to_string(i) + " of the year " + std::to_string(1990 + i % 30);
            uint32_t list[3];
            for (uint32_t& n : list) n = 1 + rng() % 200000;
            sqlite3_bind_int64(row, 1, int64_t(i) + 1);
            sqlite3_bind_text(row, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 4, i ? int64_t(rng() % i) + 1 : 0);
            sqlite3_bind_blob(row, 5, list, sizeof list, SQLITE_TRANSIENT);
            std::string body;
            for (const std::string& line : TextOf(i, textRng)) body += line + "\n";
            if (body.empty()) {
                sqlite3_bind_null(row, 6);
            } else {
                sqlite3_bind_text(row, 6, body.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(row);
            sqlite3_reset(row);
        }
        sqlite3_finalize(row);
        Exec("DELETE FROM docs WHERE number % 10 = 1");
        Exec("UPDATE docs SET name = name || ' RENAMED' WHERE number % 10 = 6");
        Exec("COMMIT");
        Exec("INSERT INTO names(names) VALUES('rebuild')");
    }
    ~SqliteBench() {
        sqlite3_close(db);
        std::filesystem::remove(path);
    }
    void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The first column of the first row of a query; -1 when none.
    double Number(const char* sql) {
        sqlite3_stmt* query = nullptr;
        double value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
            value = sqlite3_column_double(query, 0);
        sqlite3_finalize(query);
        return value;
    }
};

SqliteBench& TheSqlite() {
    static SqliteBench bench;
    return bench;
}

// synced: SQLite syncs as the project's measure does (only the pack syncs).
void Yardstick(benchmark::State& state, const char* sql, const char* measure, bool synced = false) {
    SqliteBench& bench = TheSqlite();
    bench.Exec(synced ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    Times sum;
    for (auto _ : state) {
        const Times t = Measure([&] { bench.Exec(sql); });
        sum.wall += t.wall;
        sum.cpu += t.cpu;
        sum.system += t.system;
    }
    sum.wall /= double(state.iterations());
    sum.cpu /= double(state.iterations());
    sum.system /= double(state.iterations());
    ReportPairWithCpu(state, measure, sum);
}

void BM_SqliteVacuum(benchmark::State& state) { Yardstick(state, "VACUUM", "pack", true); }
void BM_SqliteFts5Rebuild(benchmark::State& state) {
    Yardstick(state, "INSERT INTO names(names) VALUES('rebuild')", "words");
}
// pairs: the entries of the rebuilt index (rows with an issuer).
void BM_SqliteReindex(benchmark::State& state) {
    Yardstick(state, "REINDEX docs_issuer", "links");
    state.counters["pairs"] = TheSqlite().Number("SELECT count(issuer) FROM docs INDEXED BY docs_issuer");
}
void BM_SqliteIntegrityCheck(benchmark::State& state) { Yardstick(state, "PRAGMA integrity_check", "check"); }

}  // namespace

BENCHMARK(BM_Pack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildWordIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildMainKey)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildLinkIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckIndexes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckIndexesAndUnreached)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndWriteFileOnceSynced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteVacuum)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteFts5Rebuild)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteReindex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteIntegrityCheck)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
