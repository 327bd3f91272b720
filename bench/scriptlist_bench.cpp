// A script walks a list of 100,000 documents sorted by name: the first and
// the last 30 through a "ListIterator", and every position through
// "NumDocByOrder", beside SQLite giving the first and the last 30 rows with
// ORDER BY name (ascending and descending, name indexed) and the whole
// ordered list. TAVRIX_LIST_BENCH_COUNT sets another count of documents.
// Fair because: both order the same rows by the same indexed key and hand
// back the same documents.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "BenchNamedDocuments.h"
#include "BenchScript.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "search/SearchEngine.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;

const char kWalkEnds[] =
    "L = new List(10); L.Order = 1; I = new ListIterator(L); n = 0; k = 0;"
    "ok = I.first(); while (ok && k < 30) { n = n + 1; ok = !I.next(); k = k + 1; }"
    "k = 0; ok = I.last(); while (ok && k < 30) { n = n + 1; ok = !I.prev(); k = k + 1; }"
    "return n;";
const char kWalkAll[] =
    "L = new List(10); L.Order = 1; i = 0; while (L.NumDocByOrder(i) != 0) i = i + 1; return i;";

DefAreas* NamedStructure() {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    structure->AddArea(kArea, fields);
    return structure;
}

const IndexedAttribute kIndexed[] = {{kArea, kName}};

// The search engine's caches, the sort keys among them, are made with a
// database: registered before the scene opens its database.
struct SearchEngineFirst {
    SearchEngineFirst() { RegisterSearchEngine(); }
};

struct Bench : SearchEngineFirst, bench_docs::ScriptBench {
    Bench()
        : ScriptBench("tavrix-scriptlist-bench", NamedStructure(), kIndexed, 1,
                      "CREATE TABLE d (n INTEGER PRIMARY KEY, name TEXT); CREATE INDEX d_name ON d(name);") {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO d VALUES (?, ?)", -1, &insert, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        bench_docs::SaveNamedDocuments(*database, kArea, kName, bench_docs::DocumentCount("TAVRIX_LIST_BENCH_COUNT"),
                                       23, [&](uint32_t number, const std::string& name) {
                                           sqlite3_bind_int64(insert, 1, number);
                                           sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                                           sqlite3_step(insert);
                                           sqlite3_reset(insert);
                                       });
        sqlite3_exec(sql, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

uint64_t Rows(sqlite3* sql, const char* query) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(sql, query, -1, &statement, nullptr);
    uint64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_finalize(statement);
    return rows;
}

void Measure(benchmark::State& state, Bench& bench, bool all) {
    double ours = 0, theirs = 0;
    int64_t answer = 0;
    uint64_t rows = 0;
    for (auto _ : state) {
        ours += bench_docs::Seconds([&] { answer = bench.Run(all ? kWalkAll : kWalkEnds); });
        theirs += bench_docs::Seconds([&] {
            if (all) {
                rows += Rows(bench.sql, "SELECT n FROM d ORDER BY name, n");
            } else {
                rows += Rows(bench.sql, "SELECT n FROM d ORDER BY name, n LIMIT 30");
                rows += Rows(bench.sql, "SELECT n FROM d ORDER BY name DESC, n DESC LIMIT 30");
            }
        });
    }
    benchmark::DoNotOptimize(rows);
    if (answer <= 0) state.SkipWithError("the script did not walk the list");
    bench_docs::ReportPair(state, ours / double(state.iterations()), theirs / double(state.iterations()));
    state.counters["walked"] = double(answer);
}

// arg 0: the first and last 30 through an iterator; 1: every position.
void BM_ScriptList(benchmark::State& state) { Measure(state, TheBench(), state.range(0) != 0); }

// The ends once a walk outside the timing has read the name index whole:
// the area's listing and the documents with a name are kept from then on,
// so only the first run of BM_ScriptList/all:0 pays for them.
void BM_ScriptListWarmEnds(benchmark::State& state) {
    Bench& bench = TheBench();
    bench.Run(kWalkEnds);
    Measure(state, bench, false);
}

}  // namespace

// The ends take a few milliseconds: more runs, so that the first (which
// makes the key arrays on both sides) does not stand for all.
BENCHMARK(BM_ScriptList)->ArgNames({"all"})->Args({0})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScriptList)->ArgNames({"all"})->Args({1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptListWarmEnds)->Unit(benchmark::kMillisecond)->Iterations(20);
