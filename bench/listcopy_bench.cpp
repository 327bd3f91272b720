// Copying a list of documents into a second volume and erasing it again
// through the list runs of the administration: 10,000 documents (every
// tenth) of a volume of 100,000 generated documents are copied into an
// empty volume of the same structure (command 2935's run), then deleted
// from it, main-key entries removed (command 2936's run, current versions
// only). TAVRIX_LISTCOPY_BENCH_COUNT sets another volume size; a tenth of
// it is copied.
// Fair because: both sides hold the same fields with matching indexes, take
// the same list of numbers one document at a time, and do the copy and the
// deletion each in one transaction without syncing. Ours keeps, as the
// program does, the main key, the index of the issuer link and the word
// index, which indexes the names; SQLite the primary key, an index of the
// issuer and an index of the names.
//
// Yardstick: SQLite rows of the same fields in two tables of one database:
// INSERT INTO copy SELECT * FROM docs WHERE number = ? for each number of
// the list beside the copy, DELETE FROM copy WHERE number = ? for each
// beside the erase. Each prints both times and their ratio (above 1: the
// project is slower).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "admin/ListCommands.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/wordindex/WordsPositions.h"
#include "platform/paths.h"

namespace {

using namespace bench_docs;

constexpr uint32_t kBatch = 1000;

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    DocArray list;  // the documents copied and erased
    uint32_t documents = 0;

    Bench() {
        BindLanguage(0);
        RegisterWordIndex();
        folder = std::filesystem::temp_directory_path() / "tavrix-listcopy-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        database = std::make_unique<DataBase>();
        for (const char* name : {"all.db4", "copy.db4"}) {
            const std::string host = (folder / name).string();
            MakeVolume(host);
            database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite,
                                0);
        }
        documents = DocumentCount("TAVRIX_LISTCOPY_BENCH_COUNT");
        std::mt19937 rng(7);
        std::vector<uint32_t> numbers;
        numbers.reserve(documents);
        for (uint32_t first = 0; first < documents; first += kBatch) {
            Locks locks;
            for (uint32_t i = first; i < documents && i < first + kBatch; ++i) {
                Doc doc(database.get());
                FillDocument(doc, i, rng, numbers);
                doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
                doc.Store(&locks);
                doc.EndSave();
                numbers.push_back(doc.Number());
                if (i % 10 == 0) list.Insert(doc.Number());
            }
            locks.UnlockAll();
            database->FlushIndexes(nullptr);
        }
    }
    ~Bench() {
        database.reset();
        std::filesystem::remove_all(folder);
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_CopyListToVolume(benchmark::State& state) {
    Bench& bench = TheBench();
    double seconds = 0;
    for (auto _ : state)
        seconds += Seconds([&] {
            Locks locks;
            CopyDocsToVolume(*bench.database, bench.database->GetVolume(1), bench.list, false, locks, nullptr);
            locks.UnlockAll();
            bench.database->FlushIndexes(nullptr);
        });
    ProjectSeconds()["copy"] = seconds / double(state.iterations());
    state.counters["docs_per_s"] = benchmark::Counter(double(bench.list.Count()), benchmark::Counter::kIsRate);
}

void BM_EraseListFromVolume(benchmark::State& state) {
    Bench& bench = TheBench();
    double seconds = 0;
    for (auto _ : state)
        seconds += Seconds([&] {
            Locks locks;
            DeleteDocList(*bench.database, bench.list, false, false, locks, nullptr);
            locks.UnlockAll();
            bench.database->FlushIndexes(nullptr);
        });
    ProjectSeconds()["erase"] = seconds / double(state.iterations());
    state.counters["docs_per_s"] = benchmark::Counter(double(bench.list.Count()), benchmark::Counter::kIsRate);
}

// The same rows in SQLite: all of them in one table, the copies in another.
struct Rows {
    sqlite3* db = nullptr;
    explicit Rows(const std::filesystem::path& path, uint32_t count) {
        std::filesystem::remove(path);
        sqlite3_open(path.string().c_str(), &db);
        Exec("PRAGMA synchronous=OFF");
        for (const char* table : {"docs", "copy"}) {
            Exec(("CREATE TABLE " + std::string(table) +
                  "(number INTEGER PRIMARY KEY, name TEXT, title TEXT, issuer INTEGER, list BLOB)").c_str());
            Exec(("CREATE INDEX " + std::string(table) + "_issuer ON " + table + "(issuer)").c_str());
            Exec(("CREATE INDEX " + std::string(table) + "_name ON " + table + "(name)").c_str());
        }
        std::mt19937 rng(7);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO docs VALUES(?, ?, ?, ?, ?)", -1, &row, nullptr);
        Exec("BEGIN");
        const uint32_t list[3] = {1, 2, 3};
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            for (int w = 0; w < 5; ++w) name += Word(rng) + " ";
            const std::string title = "No. " + std::to_string(i) + " of the year " + std::to_string(1990 + i % 30);
            sqlite3_bind_int64(row, 1, int64_t(i) + 1);
            sqlite3_bind_text(row, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 4, i ? int64_t(rng() % i) + 1 : 0);
            sqlite3_bind_blob(row, 5, list, sizeof list, SQLITE_TRANSIENT);
            sqlite3_step(row);
            sqlite3_reset(row);
        }
        sqlite3_finalize(row);
        Exec("COMMIT");
    }
    ~Rows() { sqlite3_close(db); }
    void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

Rows& TheRows() {
    static Rows rows(TheBench().folder / "rows.sqlite", TheBench().documents);
    return rows;
}

// The statement run once for each number of the list, in one transaction.
void Yardstick(benchmark::State& state, const char* sql, const char* measure) {
    Rows& rows = TheRows();
    const DocArray& list = TheBench().list;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(rows.db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(rows.db));
        return;
    }
    double seconds = 0;
    for (auto _ : state)
        seconds += Seconds([&] {
            rows.Exec("BEGIN");
            for (uint32_t i = 0; i < uint32_t(list.Count()); ++i) {
                sqlite3_bind_int64(statement, 1, int64_t(list.GetAt(i)));
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            rows.Exec("COMMIT");
        });
    sqlite3_finalize(statement);
    ReportPair(state, ProjectSeconds()[measure], seconds / double(state.iterations()));
}

void BM_SqliteInsertSelect(benchmark::State& state) {
    Yardstick(state, "INSERT INTO copy SELECT * FROM docs WHERE number = ?", "copy");
}

void BM_SqliteDelete(benchmark::State& state) { Yardstick(state, "DELETE FROM copy WHERE number = ?", "erase"); }

}  // namespace

BENCHMARK(BM_CopyListToVolume)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EraseListFromVolume)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteInsertSelect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteDelete)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
