// B-tree through the page cache: 1,000,000 random 8-byte keys inserted (and
// flushed), then looked up, beside std::map and an SQLite table with an
// integer primary key on the same keys. Figures are operations per second;
// the SQLite measures print both times and their ratio (above 1: the tree is
// slower). TAVRIX_BTREE_BENCH_KEYS sets another count of keys.
// Fair because: all sides hold the same keys, inserted in the same order,
// and none of them syncs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "database/btree/BTreeCache.h"
#include "database/keys/FixedSizeKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "platform/paths.h"

namespace {

const size_t kKeys = [] {
    const char* count = std::getenv("TAVRIX_BTREE_BENCH_KEYS");
    return count ? size_t(std::strtoul(count, nullptr, 10)) : size_t(1000000);
}();

const std::vector<uint64_t>& Keys() {
    static const std::vector<uint64_t> keys = [] {
        std::vector<uint64_t> k(kKeys);
        std::mt19937_64 rng(42);
        for (uint64_t& v : k) v = rng() >> 1;  // SQLite's keys are signed
        return k;
    }();
    return keys;
}

// Keys {u32 value, u32 document} in the order of the link index.
class LinkLikeKey : public FixedSizeKey {
public:
    explicit LinkLikeKey(DataBaseVolume* v) : FixedSizeKey(v, 1, 5, 8) { flags |= kWriteLocked; }
    void MakeKey(void* key, const void* value, uint32_t document) override {
        memcpy(key, value, 4);
        memcpy(static_cast<uint8_t*>(key) + 4, &document, 4);
    }
    uint32_t SplitKey(const void* key, void* valueOut) override {
        if (valueOut) memcpy(valueOut, key, 4);
        return btree_format::Get32(static_cast<const uint8_t*>(key) + 4);
    }
    int CompareKeys(const void* a, const void* b, int mode) override {
        const auto* x = static_cast<const uint8_t*>(a);
        const auto* y = static_cast<const uint8_t*>(b);
        uint32_t va = btree_format::Get32(x), vb = btree_format::Get32(y);
        if (va != vb) return va < vb ? -1 : 1;
        if (mode == 2) return 0;
        uint32_t da = btree_format::Get32(x + 4), db = btree_format::Get32(y + 4);
        return da < db ? -1 : da > db ? 1 : 0;
    }
    static void Encode(uint64_t v, uint8_t* key) {
        btree_format::Put32(key, uint32_t(v >> 32));
        btree_format::Put32(key + 4, uint32_t(v));
    }
};

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A volume file with its page cache and one tree.
struct BenchTree {
    BenchTree() {
        host = TempPath("tavrix-btree-bench.db4");
        volume = std::make_unique<DataBaseVolume>();
        volume->CreateFile(platform::ToSystemPath(host).c_str());
        {
            // Block 0 holds the key roots in every real volume; a tree reads
            // a page at block 0 as no page at all.
            DataBaseVolumeIO first(volume.get(), 1, volume_format::kRecordReserved, uint16_t(0));
            first.Write("", 1);
        }
        cache = std::make_unique<LinkHash>(volume.get());
        tree = std::make_unique<LinkLikeKey>(volume.get());
    }
    ~BenchTree() {
        tree.reset();
        cache.reset();
        volume.reset();
        std::error_code ec;
        std::filesystem::remove(host, ec);
    }
    void InsertAll() {
        uint8_t key[8];
        for (uint64_t v : Keys()) {
            LinkLikeKey::Encode(v, key);
            tree->Insert(key);
        }
        tree->Flush(nullptr);
    }

    std::string host;
    std::unique_ptr<DataBaseVolume> volume;
    std::unique_ptr<LinkHash> cache;
    std::unique_ptr<LinkLikeKey> tree;
};

void BM_BTreeInsert(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<BenchTree>();
        state.ResumeTiming();
        seconds += bench_docs::Seconds([&] { t->InsertAll(); });
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    bench_docs::ProjectSeconds()["insert"] = seconds / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * kKeys));
}

void BM_BTreeFind(benchmark::State& state) {
    BenchTree t;
    t.InsertAll();
    uint8_t key[8];
    size_t found = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds += bench_docs::Seconds([&] {
            for (uint64_t v : Keys()) {
                LinkLikeKey::Encode(v, key);
                found += size_t(t.tree->Find(key, 0));
            }
        });
    }
    benchmark::DoNotOptimize(found);
    bench_docs::ProjectSeconds()["find"] = seconds / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * kKeys));
}

void BM_MapInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::map<uint64_t, char> map;
        for (uint64_t v : Keys()) map[v] = 1;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kKeys));
}

void BM_MapFind(benchmark::State& state) {
    std::map<uint64_t, char> map;
    for (uint64_t v : Keys()) map[v] = 1;
    size_t found = 0;
    for (auto _ : state) {
        for (uint64_t v : Keys()) found += map.count(v);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations() * kKeys));
}

// An SQLite file with one table keyed by the same numbers; statements are
// fixed texts and the keys are bound, never pasted into SQL.
struct SqliteTable {
    SqliteTable() {
        path = TempPath("tavrix-btree-bench.sqlite");
        std::filesystem::remove(path);
        sqlite3_open(path.c_str(), &db);
        // No journal and no syncs, and a page cache that holds the table, as
        // the tree's cache holds its pages.
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE k (key INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
    }
    ~SqliteTable() {
        sqlite3_close(db);
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    void InsertAll() {
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO k (key) VALUES (?)", -1, &insert, nullptr);
        for (uint64_t v : Keys()) {
            sqlite3_bind_int64(insert, 1, int64_t(v));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    std::string path;
    sqlite3* db = nullptr;
};

void BM_SqliteInsert(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<SqliteTable>();
        state.ResumeTiming();
        seconds += bench_docs::Seconds([&] { table->InsertAll(); });
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    bench_docs::ReportPair(state, bench_docs::ProjectSeconds()["insert"], seconds / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations() * kKeys));
}

void BM_SqliteFind(benchmark::State& state) {
    SqliteTable table;
    table.InsertAll();
    sqlite3_stmt* find = nullptr;
    // One read transaction for all lookups, as the tree takes no lock here.
    sqlite3_exec(table.db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(table.db, "SELECT 1 FROM k WHERE key = ?", -1, &find, nullptr);
    size_t found = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds += bench_docs::Seconds([&] {
            for (uint64_t v : Keys()) {
                sqlite3_bind_int64(find, 1, int64_t(v));
                found += sqlite3_step(find) == SQLITE_ROW;
                sqlite3_reset(find);
            }
        });
    }
    bench_docs::ReportPair(state, bench_docs::ProjectSeconds()["find"], seconds / double(state.iterations()));
    sqlite3_finalize(find);
    sqlite3_exec(table.db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations() * kKeys));
}

}  // namespace

BENCHMARK(BM_BTreeInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BTreeFind)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFind)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFind)->Iterations(1)->Unit(benchmark::kMillisecond);
