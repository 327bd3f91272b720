// SELECT statements over generated documents, run by the SQL engine and by
// SQLite over the same rows with the same indexes: each run finds the rows
// and reads one text column of every row. The statement is compiled once,
// as a prepared statement is. Figures are queries per second; the SQLite
// measure after each engine measure also prints the ratio of the two.
// TAVRIX_SQL_BENCH_COUNT sets another count than 100,000 documents.
// Fair because: both sides hold the same rows with an index on each column
// searched, answer in document-number order and read the same column of
// every row found, and neither writes while timed. Each side runs its query
// once untimed first, so that the timed ones read rows from memory of their
// own process: SQLite from its page cache (and the system's), the engine
// from the short-record cache of the volume.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "BenchDocuments.h"
#include "core/Arrays.h"
#include "core/LangDll.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"
#include "search/SearchEngine.h"
#include "sql/SQLExecuter.h"
#include "sql/SQLParser.h"
#include "sql/SQLResultScanner.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kA = 1, kB = 2, kN = 3, kD = 4;

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    sqlite3* sql = nullptr;
    uint32_t middle = 0;  // a document number in the middle
    uint32_t withoutB = 0;  // the last document saved without B

    Bench() {
        BindLanguage(0);
        RegisterSearchEngine();
        folder = std::filesystem::temp_directory_path() / "tavrix-sql-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto* structure = new DefAreas;
        auto* t = new DefFields;
        t->SetName("T");
        t->AddAttribute(kA, new DefNumField("A", kStringFieldType, DefNumField::kIndexed));
        t->AddAttribute(kB, new DefNumField("B", kStringFieldType, DefNumField::kIndexed));
        t->AddAttribute(kN, new DefNumField("N", kNumberFieldType, DefNumField::kIndexed));
        t->AddAttribute(kD, new DefNumField("D", kDateFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, t);
        const IndexedAttribute indexed[] = {{kArea, kA}, {kArea, kB}, {kArea, kN}, {kArea, kD}};
        database = std::make_unique<DataBase>();
        const std::string host = (folder / "v.db4").string();
        bench_docs::WriteVolumeFile(host, structure, indexed, 4);
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3_open((folder / "rows.sqlite").string().c_str(), &sql);
        sqlite3_exec(sql,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE T (oid INTEGER PRIMARY KEY, A TEXT, B TEXT, N TEXT, D TEXT);"
                     "CREATE INDEX t_a ON T(A); CREATE INDEX t_b ON T(B); CREATE INDEX t_n ON T(N);"
                     "CREATE INDEX t_d ON T(D);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO T VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        std::mt19937 rng(5);
        const uint32_t count = bench_docs::DocumentCount("TAVRIX_SQL_BENCH_COUNT");
        for (uint32_t i = 0; i < count; ++i) {
            const std::string a = bench_docs::Word(rng), b = bench_docs::Word(rng), n = std::to_string(i % 50000);
            // One document in a thousand has no B, the attribute whose index
            // lists the area: the listing finds those by their records.
            const bool withB = i % 1000 != 7;
            const int year = 1990 + int(rng() % 30), month = 1 + int(rng() % 12), day = 1 + int(rng() % 28);
            Doc doc(database.get());
            doc.SetArea(kArea);
            doc.SetStringField(kA, a.c_str());
            if (withB) doc.SetStringField(kB, b.c_str());
            doc.AddField(new NumberField(n.c_str(), kN));
            doc.AddField(new DateField(kD, MakePackedDate(year, month, day)));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            if (i == count / 2) middle = doc.Number();
            char date[16];
            snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
            sqlite3_bind_int64(insert, 1, doc.Number());
            sqlite3_bind_text(insert, 2, a.c_str(), -1, SQLITE_TRANSIENT);
            if (withB) {
                sqlite3_bind_text(insert, 3, b.c_str(), -1, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(insert, 3);
                withoutB = doc.Number();
            }
            sqlite3_bind_text(insert, 4, n.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, date, -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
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

std::string WithMiddle(std::string text) {
    const size_t at = text.find("%MID%");
    if (at != std::string::npos) text.replace(at, 5, std::to_string(TheBench().middle));
    return text;
}

void Count(benchmark::State& state, int64_t found, double seconds, const std::string& name, bool yardstick) {
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(found) / double(state.iterations());
    const double perQuery = seconds / double(state.iterations());
    if (!yardstick) {
        bench_docs::ProjectSeconds()[name] = perQuery;
    } else {
        bench_docs::ReportPair(state, bench_docs::ProjectSeconds()[name], perQuery);
    }
}

// Saves the document without B again, unchanged: the volume has changed, so
// what the area's listing found out about it must be found out anew. Fewer
// than eight documents have none without B: the middle one is saved then.
void SaveAgain(Bench& bench) {
    Doc doc(bench.database.get());
    doc.Read(bench.withoutB ? bench.withoutB : bench.middle);
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
}

enum class Rows { kRead, kListOnly };

// With kListOnly the rows are only found (the documents of the result
// counted), not read.
void RunEngine(benchmark::State& state, const char* name, const char* statement, bool afterSave = false,
               Rows rows = Rows::kRead) {
    Bench& bench = TheBench();
    SQLQuery query(bench.database.get());
    SQLParser(WithMiddle(statement).c_str(), query).ParseStatement();
    ParamSet none;
    int64_t found = 0;
    double saving = 0;
    // One query untimed on each side: the timed ones read from memory.
    {
        SQLOperatorExecuter executer(bench.database.get(), &query, &none);
        executer.Run();
        SQLResultScanner scanner(executer.TakeResult());
        KString text;
        while (scanner.Next()) scanner.GetColumnText(0, text);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (afterSave) {
            state.PauseTiming();
            const auto saved = std::chrono::steady_clock::now();
            SaveAgain(bench);
            saving += std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
            state.ResumeTiming();
        }
        SQLOperatorExecuter executer(bench.database.get(), &query, &none);
        executer.Run();
        std::unique_ptr<SQLResult> result = executer.TakeResult();
        if (rows == Rows::kListOnly) {
            found += (*result)[0].documents->Count();
            continue;
        }
        SQLResultScanner scanner(std::move(result));
        KString text;
        while (scanner.Next()) {
            scanner.GetColumnText(0, text);
            ++found;
        }
    }
    Count(state, found, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - saving,
          name, false);
}

void RunSqlite(benchmark::State& state, const char* name, const char* statement) {
    Bench& bench = TheBench();
    sqlite3_stmt* prepared = nullptr;
    sqlite3_prepare_v2(bench.sql, WithMiddle(statement).c_str(), -1, &prepared, nullptr);
    int64_t found = 0;
    size_t bytes = 0;
    while (sqlite3_step(prepared) == SQLITE_ROW) bytes += sqlite3_column_text(prepared, 0) ? 1 : 0;
    sqlite3_reset(prepared);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        while (sqlite3_step(prepared) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(prepared, 0);
            bytes += text ? 1 : 0;
            ++found;
        }
        sqlite3_reset(prepared);
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(prepared);
    Count(state, found, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), name, true);
}

#define SQL_PAIR(Name, engine, lite)                                                           \
    void BM_##Name(benchmark::State& s) { RunEngine(s, #Name, engine); }                       \
    void BM_##Name##Sqlite(benchmark::State& s) { RunSqlite(s, #Name, lite); }                 \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMicrosecond);                                       \
    BENCHMARK(BM_##Name##Sqlite)->Unit(benchmark::kMicrosecond);

SQL_PAIR(Equal, "SELECT A FROM T WHERE A = 'PROZAKON'", "SELECT A FROM T WHERE A = 'PROZAKON' ORDER BY oid")
SQL_PAIR(Like, "SELECT A FROM T WHERE A LIKE 'PROZA*'", "SELECT A FROM T WHERE A GLOB 'PROZA*' ORDER BY oid")
SQL_PAIR(Number, "SELECT A FROM T WHERE N = '4711'", "SELECT A FROM T WHERE N = '4711' ORDER BY oid")
SQL_PAIR(DateRange, "SELECT A FROM T WHERE D BETWEEN {d '2001-03-01'} AND {d '2001-03-31'}",
         "SELECT A FROM T WHERE D BETWEEN '2001-03-01' AND '2001-03-31' ORDER BY oid")
SQL_PAIR(And, "SELECT A FROM T WHERE A LIKE 'PRO*' AND D > {d '2019-06-01'}",
         "SELECT A FROM T WHERE A GLOB 'PRO*' AND D >= '2019-06-01' ORDER BY oid")
SQL_PAIR(Or, "SELECT A FROM T WHERE A = 'PROZAKON' OR B = 'KONDEK' OR N = '4711'",
         "SELECT A FROM T WHERE A = 'PROZAKON' OR B = 'KONDEK' OR N = '4711' ORDER BY oid")
SQL_PAIR(Oid, "SELECT A FROM T WHERE OID = %MID%", "SELECT A FROM T WHERE oid = %MID%")
// All rows of the area: the listing as it is kept, and found out anew after
// every save (the save itself not timed).
SQL_PAIR(AllRows, "SELECT A FROM T", "SELECT A FROM T ORDER BY oid")
void BM_AllRowsAfterSave(benchmark::State& s) { RunEngine(s, "AllRowsAfterSave", "SELECT A FROM T", true); }
void BM_AllRowsAfterSaveSqlite(benchmark::State& s) { RunSqlite(s, "AllRowsAfterSave", "SELECT A FROM T ORDER BY oid"); }
BENCHMARK(BM_AllRowsAfterSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllRowsAfterSaveSqlite)->Unit(benchmark::kMicrosecond);
// The listing alone: the rows of the area found, none read.
void BM_AreaList(benchmark::State& s) { RunEngine(s, "AreaList", "SELECT A FROM T", false, Rows::kListOnly); }
void BM_AreaListSqlite(benchmark::State& s) { RunSqlite(s, "AreaList", "SELECT oid FROM T ORDER BY oid"); }
void BM_AreaListAfterSave(benchmark::State& s) {
    RunEngine(s, "AreaListAfterSave", "SELECT A FROM T", true, Rows::kListOnly);
}
void BM_AreaListAfterSaveSqlite(benchmark::State& s) { RunSqlite(s, "AreaListAfterSave", "SELECT oid FROM T ORDER BY oid"); }
// The index ranges alone, rows found but not read: beside the measures above
// they show what reading the rows costs.
void BM_LikeFound(benchmark::State& s) {
    RunEngine(s, "LikeFound", "SELECT A FROM T WHERE A LIKE 'PROZA*'", false, Rows::kListOnly);
}
void BM_DateRangeFound(benchmark::State& s) {
    RunEngine(s, "DateRangeFound", "SELECT A FROM T WHERE D BETWEEN {d '2001-03-01'} AND {d '2001-03-31'}", false,
              Rows::kListOnly);
}
void BM_OrFound(benchmark::State& s) {
    RunEngine(s, "OrFound", "SELECT A FROM T WHERE A = 'PROZAKON' OR B = 'KONDEK' OR N = '4711'", false,
              Rows::kListOnly);
}
BENCHMARK(BM_LikeFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DateRangeFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AreaList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AreaListSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AreaListAfterSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AreaListAfterSaveSqlite)->Unit(benchmark::kMicrosecond);

}  // namespace
