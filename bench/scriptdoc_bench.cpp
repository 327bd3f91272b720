// A script reads the name and one date field of 10,000 documents by number
// ("new Document(n)", "Name", "Attr(2).Value"), beside the engine reading
// the same short data of the same documents and SQLite reading the same two
// fields by key. TAVRIX_SCRIPTDOC_BENCH_COUNT sets another count.
// Fair because: all three fetch the same two values of the same documents
// one document at a time, each from its own store on the same disk; the
// script's extra is what a script pays for a "Document" object per number.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "BenchDocuments.h"
#include "BenchScript.h"
#include "core/LangDll.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"
#include "script/ScriptLibrary.h"
#include "scriptlib/DocumentLibrary.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
constexpr uint16_t kDate = 2;

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    sqlite3* sql = nullptr;
    GlobalVars* library = nullptr;
    uint32_t first = 0, last = 0;

    Bench() {
        BindLanguage(0);
        InitScriptLibrary();
        InitDocumentLibrary();
        library = new GlobalVars();
        folder = std::filesystem::temp_directory_path() / "tavrix-scriptdoc-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kDate, new DefNumField("date", kDateFieldType, 0));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kName}};
        const std::string host = (folder / "v.db4").string();
        bench_docs::WriteVolumeFile(host, structure, indexed, 1);
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3_open((folder / "rows.sqlite").string().c_str(), &sql);
        sqlite3_exec(sql,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE d (n INTEGER PRIMARY KEY, name TEXT, date INTEGER);",
                     nullptr, nullptr, nullptr);
        Fill(getenv("TAVRIX_SCRIPTDOC_BENCH_COUNT") ? bench_docs::DocumentCount("TAVRIX_SCRIPTDOC_BENCH_COUNT")
                                                     : 10000);
    }
    ~Bench() {
        library->Release();
        database.reset();
        sqlite3_close(sql);
        std::filesystem::remove_all(folder);
        UnbindLanguage();
    }

    void Fill(uint32_t count) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO d VALUES (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        std::mt19937 rng(31);
        auto locks = std::make_unique<Locks>();
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = bench_docs::Word(rng) + " " + bench_docs::Word(rng);
            const PackedDate date = MakePackedDate(1990 + int(i % 30), 1 + int(i % 12), 1 + int(i % 28));
            Doc doc(database.get());
            doc.SetArea(kArea);
            doc.SetStringField(kName, name.c_str());
            doc.AddField(new DateField(kDate, date));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(locks.get());
            doc.EndSave();
            if (i % 1000 == 999) {
                database->FlushIndexes(nullptr);
                locks = std::make_unique<Locks>();
            }
            if (!first) first = doc.Number();
            last = doc.Number();
            sqlite3_bind_int64(insert, 1, doc.Number());
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, date);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        database->FlushIndexes(nullptr);
        sqlite3_exec(sql, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_ScriptReadsDocuments(benchmark::State& state) {
    Bench& bench = TheBench();
    const std::string script = "s = 0; for (i = " + std::to_string(bench.first) + "; i <= " +
                               std::to_string(bench.last) +
                               "; i = i + 1) { d = new Document(i); n = d.Name; v = d.Attr(2).Value;"
                               " if (n != null && v != null) s = s + 1; } return s;";
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(bench.sql, "SELECT name, date FROM d WHERE n = ?", -1, &select, nullptr);
    double scripted = 0, engine = 0, theirs = 0;
    int64_t read = 0, engineRead = 0, rows = 0;
    for (auto _ : state) {
        scripted += bench_docs::Seconds([&] { read = bench_docs::RunScript(script.c_str(), bench.library, bench.database.get()); });
        engine += bench_docs::Seconds([&] {
            for (uint32_t n = bench.first; n <= bench.last; ++n) {
                Doc doc(bench.database.get());
                doc.ReadShortData(n, 1);
                const char* name = doc.GetNameText(0);
                TavrixField* date = doc.FindField(kDateFieldType, kDate);
                if (name && date && date->GetValue()) ++engineRead;
            }
        });
        theirs += bench_docs::Seconds([&] {
            for (uint32_t n = bench.first; n <= bench.last; ++n) {
                sqlite3_bind_int64(select, 1, n);
                if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_text(select, 0) &&
                    sqlite3_column_int64(select, 1))
                    ++rows;
                sqlite3_reset(select);
            }
        });
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(engineRead);
    const double count = double(bench.last - bench.first + 1);
    if (read != int64_t(count)) state.SkipWithError("the script did not read every document");
    const double iterations = double(state.iterations());
    scripted /= iterations;
    engine /= iterations;
    theirs /= iterations;
    bench_docs::ReportPair(state, scripted, theirs);
    state.counters["engine_s"] = engine;
    state.counters["script_vs_engine"] = engine > 0 ? scripted / engine : 0;
    state.counters["engine_vs_sqlite"] = theirs > 0 ? engine / theirs : 0;
    state.counters["documents"] = count;
}

}  // namespace

BENCHMARK(BM_ScriptReadsDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);
