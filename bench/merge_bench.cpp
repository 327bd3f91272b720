// Merging an operative update into an update volume: an update volume of
// 100,000 generated documents (TAVRIX_MERGE_BENCH_COUNT sets another count)
// takes an update of 2,000 documents, half of them new versions of its own
// documents and half new ones. Each run starts from fresh copies of both
// files; the figure is the time of the merge until its result is on the
// disk.
//
// Yardstick: SQLite rows of the same fields in a table with the same
// indexes (the link and the name), and the update's rows in an attached
// database merged with INSERT OR REPLACE ... SELECT, also from fresh copies.
// Fair because: both sides merge the same rows from fresh copies and end
// with the result on the disk (SQLite's synced commit; the volume closed
// and its file synced).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/File.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using namespace bench_docs;
namespace fs = std::filesystem;

constexpr uint32_t kUpdate = 2000;

struct Row {
    uint32_t number, issuer;
    std::string name, title;
};

struct Bench {
    fs::path folder;
    std::vector<Row> rows, updateRows;

    Bench() {
        BindLanguage(0);
        folder = fs::temp_directory_path() / "tavrix-merge-bench";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const uint32_t count = DocumentCount("TAVRIX_MERGE_BENCH_COUNT");
        std::mt19937 rng(11);
        std::vector<uint32_t> numbers;
        Fill((folder / "target.db4").string(), count, rng, numbers, rows, {});
        std::vector<uint32_t> chosen;
        for (uint32_t i = 0; i < kUpdate / 2; ++i) chosen.push_back(numbers[(i * 97) % numbers.size()]);
        for (uint32_t i = 0; i < kUpdate / 2; ++i) chosen.push_back(numbers.back() + 1000 + i);
        std::vector<uint32_t> unused;
        Fill((folder / "update.db4").string(), kUpdate, rng, unused, updateRows, chosen);
        MakeSqlite();
    }
    ~Bench() { fs::remove_all(folder); }

    static std::string Sys(const fs::path& p) { return platform::ToSystemPath(p.string()); }

    // A volume of count documents (numbered from chosen when given).
    void Fill(const std::string& host, uint32_t count, std::mt19937& rng, std::vector<uint32_t>& numbers,
              std::vector<Row>& out, const std::vector<uint32_t>& chosen) {
        MakeVolume(host);
        DataBase db;
        db.AddVolume(Sys(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        for (uint32_t first = 0; first < count; first += 1000) {
            Locks locks;
            for (uint32_t i = first; i < count && i < first + 1000; ++i) {
                Doc doc(&db);
                FillDocument(doc, i, rng, numbers.empty() ? chosen : numbers);
                if (!chosen.empty()) doc.SetNumber(chosen[i]);
                doc.BeginSave(nullptr, db.GetVolume(0), Doc::LockNumber::kYes);
                doc.Store(&locks);
                doc.EndSave();
                numbers.push_back(doc.Number());
                char name[256] = "", title[256] = "";
                doc.FieldOfAttribute(kName)->GetText(name, sizeof name);
                doc.FieldOfAttribute(kTitle)->GetText(title, sizeof title);
                TavrixField* issuer = doc.FieldOfAttribute(kIssuer);
                out.push_back({doc.Number(), issuer ? issuer->GetValue() : 0, name, title});
            }
            locks.UnlockAll();
            db.FlushIndexes(nullptr);
        }
    }

    static void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    void WriteRows(const fs::path& path, const std::vector<Row>& data) {
        sqlite3* db = nullptr;
        sqlite3_open(path.string().c_str(), &db);
        Exec(db, "CREATE TABLE docs(number INTEGER PRIMARY KEY, name TEXT, issuer INTEGER, title TEXT);"
                 "CREATE INDEX by_issuer ON docs(issuer); CREATE INDEX by_name ON docs(name); BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO docs VALUES(?,?,?,?)", -1, &insert, nullptr);
        for (const Row& r : data) {
            sqlite3_bind_int64(insert, 1, r.number);
            sqlite3_bind_text(insert, 2, Utf8(r.name).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, r.issuer);
            sqlite3_bind_text(insert, 4, r.title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    void MakeSqlite() {
        WriteRows(folder / "target.sqlite", rows);
        WriteRows(folder / "update.sqlite", updateRows);
    }

    void Fresh(const char* from, const char* to) {
        fs::copy_file(folder / from, folder / to, fs::copy_options::overwrite_existing);
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_MergeUpdate(benchmark::State& state) {
    Bench& b = TheBench();
    double seconds = 0;
    bool synced = true;
    for (auto _ : state) {
        state.PauseTiming();
        b.Fresh("target.db4", "t.udb");
        b.Fresh("update.db4", "u.db4");
        auto db = std::make_unique<DataBase>();
        db->AddVolume(Bench::Sys(b.folder / "t.udb").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite,
                      kVolumeUpdate);
        VolumeHandle update(Bench::Sys(b.folder / "u.db4").c_str(), OpenAccess::kReadWrite, 0);
        state.ResumeTiming();
        seconds += Seconds([&] {
            db->GetVolume(0)->MergeFrom(db.get(), *update.Get(), nullptr);
            // Durable as SQLite's commit: the volume written out and synced.
            db.reset();
            File merged;
            merged.Open(Bench::Sys(b.folder / "t.udb").c_str(), 0);
            if (_commit(merged.Handle()) != 0) synced = false;
        });
        state.PauseTiming();
        update.Reset();
        state.ResumeTiming();
    }
    if (!synced) return state.SkipWithError("the merged volume could not be synced");
    ProjectSeconds()["merge"] = seconds / double(state.iterations());
    state.counters["documents"] = double(b.rows.size());
}

void BM_SqliteInsertOrReplace(benchmark::State& state) {
    Bench& b = TheBench();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Fresh("target.sqlite", "t.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open((b.folder / "t.sqlite").string().c_str(), &db);
        const std::string attach = "ATTACH '" + (b.folder / "update.sqlite").string() + "' AS upd";
        Bench::Exec(db, attach.c_str());
        Bench::Exec(db, "PRAGMA synchronous=FULL");
        state.ResumeTiming();
        seconds += Seconds([&] { Bench::Exec(db, "INSERT OR REPLACE INTO main.docs SELECT * FROM upd.docs"); });
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    ReportPair(state, ProjectSeconds()["merge"], seconds / double(state.iterations()));
}

BENCHMARK(BM_MergeUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertOrReplace)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
