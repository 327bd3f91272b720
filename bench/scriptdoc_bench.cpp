// A script reads the name and one date field of 10,000 documents by number
// ("new Document(n)", "Name", "Attr(2).Value"), beside the engine reading
// the same short data of the same documents and SQLite reading the same two
// fields by key. TAVRIX_SCRIPTDOC_BENCH_COUNT sets another count.
// Fair because: all three fetch the same two values of the same documents
// one document at a time, each from its own store on the same disk; the
// script's extra is what a script pays for a "Document" object per number.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "BenchNamedDocuments.h"
#include "BenchScript.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
// The script below spells this number out as Attr(2), so changing it here means changing the
// script text too.
constexpr uint16_t kDate = 2;

DefAreas* DatedStructure() {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    // Only the name carries an index. The date is never searched in this bench, only read from a
    // document already found by its number.
    fields->AddAttribute(kDate, new DefNumField("date", kDateFieldType, 0));
    structure->AddArea(kArea, fields);
    return structure;
}

// ScriptBench is given this array with the length 1, so an entry added here needs that count
// raised.
const IndexedAttribute kIndexed[] = {{kArea, kName}};

// The date depends on i alone, so the two stores can be filled apart and still agree. For i = 59
// the year is 1990 + 29 = 2019, the month 1 + 11 = 12 and the day 1 + 3 = 4. Days stop at 28,
// which keeps every month valid.
PackedDate DateOf(uint32_t i) { return MakePackedDate(1990 + int(i % 30), 1 + int(i % 12), 1 + int(i % 28)); }

struct Bench : bench_docs::ScriptBench {
    Bench()
        : ScriptBench("tavrix-scriptdoc-bench", DatedStructure(), kIndexed, 1,
                      "CREATE TABLE d (n INTEGER PRIMARY KEY, name TEXT, date INTEGER);") {
        const uint32_t count = getenv("TAVRIX_SCRIPTDOC_BENCH_COUNT")
                                   ? bench_docs::DocumentCount("TAVRIX_SCRIPTDOC_BENCH_COUNT")
                                   : 10000;
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO d VALUES (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        uint32_t i = 0;
        // The row callback dates its rows by its own counter i, the field callback by the n it is
        // handed. A document has the same date in both stores only while n also counts from 0 in
        // the same order.
        bench_docs::SaveNamedDocuments(
            *database, kArea, kName, count, 31,
            [&](uint32_t number, const std::string& name) {
                // Zero stands for "no document yet", so the first number reported stays in first
                // while last follows every call. The timed loops visit every number between the
                // two.
                if (!first) first = number;
                last = number;
                sqlite3_bind_int64(insert, 1, number);
                sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, DateOf(i++));
                sqlite3_step(insert);
                sqlite3_reset(insert);
            },
            [](Doc& doc, uint32_t n) { doc.AddField(new DateField(kDate, DateOf(n))); });
        sqlite3_exec(sql, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
    uint32_t first = 0, last = 0;
};

// The static object is built on the first call. The benchmark makes that call ahead of its loop,
// so filling the stores is not timed.
Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_ScriptReadsDocuments(benchmark::State& state) {
    Bench& bench = TheBench();
    // The script returns how many documents gave both values. With numbers 1 to 10000 and nothing
    // null it returns 10000, which is the figure checked after the loop.
    const std::string script = "s = 0; for (i = " + std::to_string(bench.first) + "; i <= " +
                               std::to_string(bench.last) +
                               "; i = i + 1) { d = new Document(i); n = d.Name; v = d.Attr(2).Value;"
                               " if (n != null && v != null) s = s + 1; } return s;";
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(bench.sql, "SELECT name, date FROM d WHERE n = ?", -1, &select, nullptr);
    double scripted = 0, engine = 0, theirs = 0;
    int64_t read = 0, engineRead = 0, rows = 0;
    for (auto _ : state) {
        // read is overwritten by each run, while engineRead and rows add up over all of them. The
        // check below therefore sees the last run alone.
        scripted += bench_docs::Seconds([&] { read = bench.Run(script.c_str()); });
        engine += bench_docs::Seconds([&] {
            for (uint32_t n = bench.first; n <= bench.last; ++n) {
                Doc doc(bench.database.get());
                doc.ReadShortData(n, 1);
                const char* name = doc.GetNameText(0);
                TavrixField* date = doc.FindField(kDateFieldType, kDate);
                // The order of the tests matters: date is compared with null before GetValue is
                // called on it.
                if (name && date && date->GetValue()) ++engineRead;
            }
        });
        theirs += bench_docs::Seconds([&] {
            for (uint32_t n = bench.first; n <= bench.last; ++n) {
                sqlite3_bind_int64(select, 1, n);
                if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_text(select, 0) &&
                    sqlite3_column_int64(select, 1))
                    ++rows;
                // The statement must be reset before the next number is bound, because SQLite
                // refuses to bind to a statement that is still on a row.
                sqlite3_reset(select);
            }
        });
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(engineRead);
    // Both ends are included, hence the + 1.
    const double count = double(bench.last - bench.first + 1);
    if (read != int64_t(count)) state.SkipWithError("the script did not read every document");
    const double iterations = double(state.iterations());
    scripted /= iterations;
    engine /= iterations;
    theirs /= iterations;
    bench_docs::ReportPair(state, scripted, theirs);
    state.counters["engine_s"] = engine;
    // Above 1 the script took longer than the engine; in the next counter, above 1 the engine took
    // longer than SQLite.
    state.counters["script_vs_engine"] = engine > 0 ? scripted / engine : 0;
    state.counters["engine_vs_sqlite"] = theirs > 0 ? engine / theirs : 0;
    state.counters["documents"] = count;
}

}  // namespace

BENCHMARK(BM_ScriptReadsDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);
