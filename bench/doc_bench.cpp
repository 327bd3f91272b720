// Documents through the whole save and read path: 100,000 generated
// documents saved one by one (each its own save: number, lock, record, main
// key, link index, word index of the names, flushed) into a database of 4
// volumes, then 100,000 random ones read whole and in short form. Figures
// are documents per second. TAVRIX_DOC_BENCH_COUNT sets another count.
// Fair because: both sides save the same fields and indexes one document a
// transaction, neither syncing, and read the same documents back.
//
// Yardsticks: SQLite rows of the same fields (number, name, title, issuer,
// list), the issuer indexed and the names in an FTS5 index, each document
// saved in a transaction of its own, then read whole and short by number;
// twice over:
//   - BM_SqliteWal*: write-ahead log with synchronous=OFF. Our save writes
//     a journal of its own and syncs nothing, so this is the save's matching
//     yardstick.
//   - BM_Sqlite* (no Wal): SQLite's default rollback journal, synchronous=OFF,
//     kept beside it as the figure earlier runs gave. Its readers lock the
//     file for each read as ours lock a byte of the main key; write-ahead
//     readers meet in shared memory without a system call.
// Each prints both wall times and their ratio (above 1: the project is
// slower), and the CPU times of this process and their ratio beside them,
// with the kernel's part of each.
//
// The save's growth: both saves note the time at 10,000, 30,000 and 100,000
// documents (those reached), so one run gives the microseconds per document
// of a run to each count (us_per_doc_N), the yardstick's beside ours with
// their ratio (growth_ratio_N), and the exponent k of the total time
// (time ~ n^k between the first and the last count; k_ours, k), and the
// same from CPU time (cpu_...), which a busy machine does not inflate.
//
// BM_SaveFromProcesses/N: N processes save 4,000 documents in all into one
// new volume at the same time; with N = 1 it is the yardstick of the others,
// which print its rate beside theirs and the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"
#include "testsupport/ChildProcess.h"

namespace {

using namespace bench_docs;

constexpr int kVolumes = 4;

// The counts at which a save run notes its time, and what each side noted:
// {count, seconds since the run began}.
constexpr uint32_t kGrowthMarks[] = {10000, 30000, 100000};
using GrowthTimes = std::vector<std::pair<uint32_t, double>>;

// Notes the time when saved (documents so far) is a mark or the last one.
// Wall and CPU seconds, the CPU ones apart: on a busy machine the wall
// times grow with the load.
struct GrowthClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    GrowthTimes times, cpu;
    void Saved(uint32_t saved, uint32_t count) {
        bool mark = saved == count;
        for (uint32_t m : kGrowthMarks) mark = mark || saved == m;
        if (!mark) return;
        times.push_back({saved, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
        cpu.push_back({saved, double(std::clock() - cpuStart) / CLOCKS_PER_SEC});
    }
};

GrowthTimes& ProjectGrowth() {
    static GrowthTimes times;
    return times;
}
GrowthTimes& ProjectCpuGrowth() {
    static GrowthTimes times;
    return times;
}

// prefix: "" for wall times, "cpu_" for CPU times.
void ReportGrowth(benchmark::State& state, const GrowthTimes& ours, const GrowthTimes* yardstick,
                  const std::string& prefix = "") {
    auto perDoc = [](const std::pair<uint32_t, double>& t) { return t.second * 1e6 / double(t.first); };
    auto exponent = [](const GrowthTimes& t) {
        if (t.size() < 2 || t.front().second <= 0) return 0.0;
        return std::log(t.back().second / t.front().second) / std::log(double(t.back().first) / t.front().first);
    };
    const GrowthTimes& own = yardstick ? *yardstick : ours;
    for (const auto& t : own) state.counters[prefix + "us_per_doc_" + std::to_string(t.first)] = perDoc(t);
    state.counters[prefix + "k"] = exponent(own);
    if (!yardstick) return;
    for (size_t i = 0; i < ours.size() && i < yardstick->size(); i++)
        if (ours[i].first == (*yardstick)[i].first) {
            state.counters[prefix + "ours_us_per_doc_" + std::to_string(ours[i].first)] = perDoc(ours[i]);
            state.counters[prefix + "growth_ratio_" + std::to_string(ours[i].first)] =
                perDoc(ours[i]) / perDoc((*yardstick)[i]);
        }
    state.counters[prefix + "k_ours"] = exponent(ours);
}

uint32_t DocumentCount() { return bench_docs::DocumentCount("TAVRIX_DOC_BENCH_COUNT"); }

// Seconds the kernel spent for this process so far.
double SystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

// Wall, CPU and kernel seconds of a run of f.
struct Times {
    double wall = 0, cpu = 0, system = 0;
};
template <class F>
Times Timed(F f) {
    const std::clock_t cpu = std::clock();
    const double system = SystemSeconds();
    const auto wall = std::chrono::steady_clock::now();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            double(std::clock() - cpu) / CLOCKS_PER_SEC, SystemSeconds() - system};
}

// The project's CPU and kernel time of a measure, beside its wall time in
// ProjectSeconds.
std::map<std::string, double>& ProjectCpuSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}
std::map<std::string, double>& ProjectSystemSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void KeepProjectTimes(const std::string& measure, Times t, double iterations) {
    ProjectSeconds()[measure] = t.wall / iterations;
    ProjectCpuSeconds()[measure] = t.cpu / iterations;
    ProjectSystemSeconds()[measure] = t.system / iterations;
}

// Wall times and their ratio as ReportPair gives them, and the CPU times
// and theirs.
void ReportTimes(benchmark::State& state, const std::string& measure, Times yardstick, double iterations) {
    ReportPair(state, ProjectSeconds()[measure], yardstick.wall / iterations);
    const double project = ProjectCpuSeconds()[measure], other = yardstick.cpu / iterations;
    state.counters["project_cpu_s"] = project;
    state.counters["yardstick_cpu_s"] = other;
    state.counters["cpu_ratio"] = other > 0 ? project / other : 0;
    // The kernel's part of each (system calls mostly).
    state.counters["project_sys_s"] = ProjectSystemSeconds()[measure];
    state.counters["yardstick_sys_s"] = yardstick.system / iterations;
}

// The database the read benchmarks use, made by the save benchmark.
struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    std::vector<uint32_t> numbers;

    Bench() {
        BindLanguage(0);
        folder = std::filesystem::temp_directory_path() / "tavrix-doc-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        database = std::make_unique<DataBase>();
        for (int v = 0; v < kVolumes; ++v) {
            const std::string host = (folder / ("v" + std::to_string(v) + ".db4")).string();
            MakeVolume(host);
            database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        }
    }
    ~Bench() {
        database.reset();
        std::filesystem::remove_all(folder);
    }

    void SaveAll(uint32_t count) {
        std::mt19937 rng(7);
        numbers.reserve(count);
        GrowthClock clock;
        for (uint32_t i = 0; i < count; ++i) {
            Doc doc(database.get());
            FillDocument(doc, i, rng, numbers);
            doc.BeginSave(nullptr, database->GetVolume(i % kVolumes), Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            numbers.push_back(doc.Number());
            clock.Saved(i + 1, count);
        }
        ProjectGrowth() = clock.times;
        ProjectCpuGrowth() = clock.cpu;
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_SaveDocuments(benchmark::State& state) {
    const uint32_t count = DocumentCount();
    Times times;
    for (auto _ : state) {
        const Times t = Timed([&] { TheBench().SaveAll(count); });
        times.wall += t.wall;
        times.cpu += t.cpu;
        times.system += t.system;
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    // What the saves left on disk: page records stored unpacked or packed
    // show here.
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TheBench().folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    state.counters["volumes_mb"] = double(bytes) / (1024.0 * 1024.0);
    KeepProjectTimes("save", times, double(state.iterations()));
    ReportGrowth(state, ProjectGrowth(), nullptr);
    ReportGrowth(state, ProjectCpuGrowth(), nullptr, "cpu_");
}

template <bool whole>
void BM_ReadDocuments(benchmark::State& state) {
    Bench& bench = TheBench();
    if (bench.numbers.empty()) bench.SaveAll(DocumentCount());
    const uint32_t count = DocumentCount();
    std::mt19937 rng(11);
    std::vector<uint32_t> picks(count);
    for (uint32_t& p : picks) p = bench.numbers[rng() % bench.numbers.size()];
    Times times;
    for (auto _ : state) {
        const Times t = Timed([&] {
            Doc doc(bench.database.get());
            for (uint32_t number : picks) {
                if (whole) {
                    doc.Read(number);
                } else {
                    doc.ReadShortData(number, 1);
                }
                benchmark::DoNotOptimize(doc.FirstField());
            }
        });
        times.wall += t.wall;
        times.cpu += t.cpu;
        times.system += t.system;
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    KeepProjectTimes(whole ? "whole" : "short", times, double(state.iterations()));
}

// The same documents as SQLite rows, in a write-ahead log or with the
// rollback journal; nothing synced either way.
struct SqliteBench {
    std::filesystem::path path;
    sqlite3* db = nullptr;
    std::vector<int64_t> numbers;
    GrowthTimes growth, cpuGrowth;

    explicit SqliteBench(bool wal) {
        path = std::filesystem::temp_directory_path() /
               (wal ? "tavrix-doc-bench-wal.sqlite" : "tavrix-doc-bench.sqlite");
        RemoveFiles();
        sqlite3_open(path.string().c_str(), &db);
        if (wal) Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=OFF");
        Exec("CREATE TABLE docs(number INTEGER PRIMARY KEY, name TEXT, title TEXT, issuer INTEGER, list BLOB)");
        Exec("CREATE INDEX docs_issuer ON docs(issuer)");
        Exec("CREATE VIRTUAL TABLE names USING fts5(name, content='docs', content_rowid='number')");
    }
    ~SqliteBench() {
        sqlite3_close(db);
        RemoveFiles();
    }
    void RemoveFiles() {
        for (const char* end : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + end);
    }
    void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // The fields of FillDocument, drawn the same way.
    void SaveAll(uint32_t count) {
        std::mt19937 rng(7);
        sqlite3_stmt *row = nullptr, *words = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO docs VALUES(?, ?, ?, ?, ?)", -1, &row, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO names(rowid, name) VALUES(?, ?)", -1, &words, nullptr);
        GrowthClock clock;
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            for (int w = 0; w < 5; ++w) name += Word(rng) + " ";
            const std::string title = "No. " + std::to_string(i) + " of the year " + std::to_string(1990 + i % 30);
            const int64_t issuer = numbers.empty() ? 0 : numbers[rng() % numbers.size()];
            uint32_t list[3];
            for (uint32_t& n : list) n = 1 + rng() % 200000;
            const int64_t number = int64_t(i) + 1;
            Exec("BEGIN");
            sqlite3_bind_int64(row, 1, number);
            sqlite3_bind_text(row, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 4, issuer);
            sqlite3_bind_blob(row, 5, list, sizeof list, SQLITE_TRANSIENT);
            sqlite3_step(row);
            sqlite3_reset(row);
            sqlite3_bind_int64(words, 1, number);
            sqlite3_bind_text(words, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(words);
            sqlite3_reset(words);
            Exec("COMMIT");
            numbers.push_back(number);
            clock.Saved(i + 1, count);
        }
        growth = clock.times;
        cpuGrowth = clock.cpu;
        sqlite3_finalize(row);
        sqlite3_finalize(words);
    }
};

template <bool wal>
SqliteBench& TheSqlite() {
    static SqliteBench bench(wal);
    return bench;
}

template <bool wal>
void BM_SqliteSave(benchmark::State& state) {
    const uint32_t count = DocumentCount();
    Times times;
    for (auto _ : state) {
        const Times t = Timed([&] { TheSqlite<wal>().SaveAll(count); });
        times.wall += t.wall;
        times.cpu += t.cpu;
        times.system += t.system;
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    ReportTimes(state, "save", times, double(state.iterations()));
    ReportGrowth(state, ProjectGrowth(), &TheSqlite<wal>().growth);
    ReportGrowth(state, ProjectCpuGrowth(), &TheSqlite<wal>().cpuGrowth, "cpu_");
}

template <bool wal, bool whole>
void BM_SqliteRead(benchmark::State& state) {
    SqliteBench& bench = TheSqlite<wal>();
    if (bench.numbers.empty()) bench.SaveAll(DocumentCount());
    const uint32_t count = DocumentCount();
    std::mt19937 rng(11);
    std::vector<int64_t> picks(count);
    for (int64_t& p : picks) p = bench.numbers[rng() % bench.numbers.size()];
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(bench.db,
                       whole ? "SELECT name, title, issuer, list FROM docs WHERE number = ?"
                             : "SELECT name, title FROM docs WHERE number = ?",
                       -1, &read, nullptr);
    Times times;
    for (auto _ : state) {
        const Times t = Timed([&] {
            for (int64_t number : picks) {
                sqlite3_bind_int64(read, 1, number);
                if (sqlite3_step(read) == SQLITE_ROW) {
                    benchmark::DoNotOptimize(sqlite3_column_text(read, 0));
                    benchmark::DoNotOptimize(sqlite3_column_text(read, 1));
                    if (whole) benchmark::DoNotOptimize(sqlite3_column_blob(read, 3));
                }
                sqlite3_reset(read);
            }
        });
        times.wall += t.wall;
        times.cpu += t.cpu;
        times.system += t.system;
    }
    sqlite3_finalize(read);
    state.counters["docs_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    ReportTimes(state, whole ? "whole" : "short", times, double(state.iterations()));
}

void BM_SaveFromProcesses(benchmark::State& state) {
    TheBench();  // binds the language library, also when this runs alone
    const uint32_t processes = uint32_t(state.range(0));
    const uint32_t total = std::min<uint32_t>(DocumentCount(), 4000);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrix-doc-bench-shared";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string host = platform::ToSystemPath((folder / "v.db4").string());
        MakeVolume((folder / "v.db4").string());
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (uint32_t c = 0; c < processes; ++c) {
            children.push_back(std::make_unique<ChildProcess>([&, c](ChildProcess::Link& link) {
                DataBase database;
                database.AddVolume(host.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
                std::mt19937 rng(7 + c);
                std::vector<uint32_t> numbers;
                link.Ready();
                link.WaitRelease();
                for (uint32_t i = c; i < total; i += processes) {
                    Doc doc(&database);
                    FillDocument(doc, i, rng, numbers);
                    doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
                    doc.Store(nullptr);
                    doc.EndSave();
                    numbers.push_back(doc.Number());
                }
                return std::string("saved");
            }));
        }
        bool ready = true;
        for (auto& child : children) ready = child->WaitReady() && ready;
        state.ResumeTiming();
        std::string failed;
        seconds += Seconds([&] {
            for (auto& child : children) child->Release();
            for (auto& child : children) {
                const std::string answer = child->Result(600);
                if (answer != "saved") failed = answer;
            }
        });
        if (!ready || !failed.empty()) state.SkipWithError(("a saving process failed: " + failed).c_str());
    }
    std::filesystem::remove_all(folder);
    const double rate = double(total) / (seconds / double(state.iterations()));
    state.counters["saves_per_s"] = rate;
    // One process is the yardstick of several (run first): the ratio is its
    // rate over theirs (above 1: several save more slowly than one).
    static double oneProcess = 0;
    if (processes == 1) {
        oneProcess = rate;
    } else if (oneProcess > 0) {
        state.counters["one_process_saves_per_s"] = oneProcess;
        state.counters["ratio"] = oneProcess / rate;
    }
}

}  // namespace

BENCHMARK(BM_SaveDocuments)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDocuments<true>)->Name("BM_ReadWhole")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDocuments<false>)->Name("BM_ReadShort")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteSave<true>)->Name("BM_SqliteWalSave")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteRead<true, true>)
    ->Name("BM_SqliteWalReadWhole")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqliteRead<true, false>)
    ->Name("BM_SqliteWalReadShort")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqliteSave<false>)->Name("BM_SqliteSave")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteRead<false, true>)
    ->Name("BM_SqliteReadWhole")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqliteRead<false, false>)
    ->Name("BM_SqliteReadShort")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveFromProcesses)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
