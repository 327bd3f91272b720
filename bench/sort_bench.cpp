// Sorting found documents by name and by date: the time to the first screen
// of 30 rows and to the whole list, through the sorting engine (with its key
// array made afresh each run, or taken from the cache as later sorts of the
// same field do) beside SQLite ordering the same rows with an index on each
// column. Found sets of 10,000 documents (every tenth) and of all
// 100,000; TAVRIX_SORT_BENCH_COUNT sets another count of documents.
// Fair because: both order the same rows by the same key with an index on
// it and give the same first screen or whole list.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/PackedDate.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"
#include "search/SearchEngine.h"
#include "search/SortDocs.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
constexpr uint16_t kDate = 3;
// Used for both sides, in the GetDocument loop and in the LIMIT of the query, so the two screens
// stay the same length.
constexpr uint32_t kScreen = 30;

// The flags in the structure and the entries of the array name the same two fields and must change
// together, along with the length 2.
void MakeVolume(const std::string& host) {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    fields->AddAttribute(kDate, new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
    structure->AddArea(kArea, fields);
    const IndexedAttribute indexed[] = {{kArea, kName}, {kArea, kDate}};
    bench_docs::WriteVolumeFile(host, structure, indexed, 2);
}

// Holds the found sets in two forms: all and tenth for the sorting engine, and the tables
// all_found and tenth_found for SQLite to join with. Both forms are filled from the same document
// numbers in one loop.
struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    sqlite3* sql = nullptr;
    DocArray all, tenth;

    // The language and the search engine come before the DataBase, and the volume file before
    // AddVolume, since each step relies on the one before. The found sets are complete once the
    // constructor returns, and the benchmark only reads them.
    Bench() {
        BindLanguage(0);
        RegisterSearchEngine();
        folder = std::filesystem::temp_directory_path() / "tavrix-sort-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        database = std::make_unique<DataBase>();
        const std::string host = (folder / "v.db4").string();
        MakeVolume(host);
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3_open((folder / "rows.sqlite").string().c_str(), &sql);
        sqlite3_exec(sql,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE d (n INTEGER PRIMARY KEY, name TEXT, date INTEGER);"
                     "CREATE INDEX d_name ON d(name); CREATE INDEX d_date ON d(date);"
                     "CREATE TABLE all_found (n INTEGER PRIMARY KEY);"
                     "CREATE TABLE tenth_found (n INTEGER PRIMARY KEY);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* all_found = nullptr;
        sqlite3_stmt* tenth_found = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO d VALUES (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(sql, "INSERT INTO all_found VALUES (?)", -1, &all_found, nullptr);
        sqlite3_prepare_v2(sql, "INSERT INTO tenth_found VALUES (?)", -1, &tenth_found, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        std::mt19937 rng(17);
        const uint32_t count = bench_docs::DocumentCount("TAVRIX_SORT_BENCH_COUNT");
        // One Locks object is shared by a batch of saves instead of being made for each document.
        auto locks = std::make_unique<Locks>();
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = bench_docs::Word(rng) + " " + bench_docs::Word(rng);
            // The three draws are made from left to right, so a fixed seed gives the same dates
            // each time. Days end at 28 and so exist in every month.
            const int year = 1990 + int(rng() % 30), month = 1 + int(rng() % 12), day = 1 + int(rng() % 28);
            Doc doc(database.get());
            doc.SetArea(kArea);
            doc.SetStringField(kName, name.c_str());
            doc.AddField(new DateField(kDate, MakePackedDate(year, month, day)));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(locks.get());
            doc.EndSave();
            // True at i = 999, 1999 and so on, after each full thousand. The indexes are flushed
            // while the batch's locks still exist, and only then are the locks replaced.
            if (i % 1000 == 999) {
                database->FlushIndexes(nullptr);
                locks = std::make_unique<Locks>();
            }
            const uint32_t n = doc.Number();
            all.Insert(n);
            sqlite3_bind_int64(insert, 1, n);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, year * 10000 + month * 100 + day);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_bind_int64(all_found, 1, n);
            sqlite3_step(all_found);
            sqlite3_reset(all_found);
            // Chosen by position, not by document number: i = 0, 10, 20 and so on, which makes
            // 10,000 of 100,000 documents spread evenly over the whole set.
            if (i % 10 == 0) {
                tenth.Insert(n);
                sqlite3_bind_int64(tenth_found, 1, n);
                sqlite3_step(tenth_found);
                sqlite3_reset(tenth_found);
            }
        }
        // Covers the documents saved since the last full thousand. As in the loop, the flush comes
        // before the locks go.
        database->FlushIndexes(nullptr);
        locks.reset();
        // ANALYZE runs after the commit, when all rows are in, and gives SQLite's planner the
        // statistics it uses to choose between the indexes and the join order.
        sqlite3_exec(sql, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_finalize(all_found);
        sqlite3_finalize(tenth_found);
    }
    // The statements were finalized in the constructor and in the benchmark, so sqlite3_close
    // finds none open. Both stores are closed before the folder is deleted.
    ~Bench() {
        database.reset();
        sqlite3_close(sql);
        std::filesystem::remove_all(folder);
        UnbindLanguage();
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// args: 0 the tenth of the documents, 1 all; 0 by name, 1 by date; 0 the
// first screen, 1 the whole list; 0 a new key array, 1 the cached one.
void BM_Sort(benchmark::State& state) {
    Bench& bench = TheBench();
    const bool whole = state.range(2) != 0;
    const bool cached = state.range(3) != 0;
    // A reference, so the set is not copied for the run.
    DocArray& found = state.range(0) ? bench.all : bench.tenth;
    ShortArray fields;
    fields.area = kArea;
    fields.Append(state.range(1) ? kDate : kName);
    // For all documents by name and the first screen this gives "SELECT d.n FROM d JOIN all_found
    // f ON f.n = d.n ORDER BY d.name, d.n LIMIT 30". The second key d.n settles the order of rows
    // with equal names or dates.
    std::string query = std::string("SELECT d.n FROM d JOIN ") + (state.range(0) ? "all_found" : "tenth_found") +
                        " f ON f.n = d.n ORDER BY d." + (state.range(1) ? "date" : "name") + ", d.n";
    if (!whole) query += " LIMIT " + std::to_string(kScreen);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(bench.sql, query.c_str(), -1, &statement, nullptr);
    double ours = 0, theirs = 0;
    uint64_t rows = 0;
    for (auto _ : state) {
        SortHash* keys = SortHash::Of(bench.database.get());
        // Preparing the key array stays outside both Seconds calls, so neither reported time
        // includes it. The earlier sort goes over bench.all even when the tenth is measured, so
        // its keys are not limited to the smaller set.
        if (cached) {
            // A complete array of the field, as an earlier sort leaves it.
            SortDocs earlier(&fields, &bench.all, nullptr, bench.database.get(), nullptr, 0);
            while (earlier.Refresh() != SortDocs::kIdle) {
            }
        } else {
            // Needed in every iteration, not just the first: the sort timed in the previous one
            // would otherwise leave its keys for this one to use.
            keys->Release();
        }
        // The SortDocs object is made and destroyed inside the timing, so its setup counts as part
        // of the sort.
        ours += bench_docs::Seconds([&] {
            SortDocs sort(&fields, &found, nullptr, bench.database.get(), nullptr, 0);
            if (whole) {
                // Refresh works in steps, and the list is taken as fully sorted only when it
                // answers kIdle.
                while (sort.Refresh() != SortDocs::kIdle) {
                }
                rows += sort.Count();
            } else {
                // Positions are asked for without driving Refresh to kIdle first, which is what
                // sets the first screen apart from the whole list. Each non-zero document number
                // adds 1 to rows.
                for (uint32_t i = 0; i < kScreen; ++i) rows += sort.GetDocument(i) != 0;
            }
        });
        theirs += bench_docs::Seconds([&] {
            while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
            // Rewinds the statement, which is prepared once for all iterations, so the next one
            // reads from the first row.
            sqlite3_reset(statement);
        });
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(rows);
    bench_docs::ReportPair(state, ours / double(state.iterations()), theirs / double(state.iterations()));
    // The size of the set being sorted, not of the database: 10,000 for the tenth of 100,000.
    state.counters["documents"] = double(found.Count());
}

}  // namespace

// The lists follow the order of state.range(0) to state.range(3), as the names do. Four lists of
// two values make 16 combinations, each run three times.
BENCHMARK(BM_Sort)
    ->ArgNames({"all", "date", "whole", "cached"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
