// Search conditions over generated documents: a date range, a string
// prefix, a number prefix, the citers of a target and a two-card OR, each
// answered by the search engine and by SQLite over the same rows with
// indexes. Figures are queries per second. TAVRIX_SEARCH_BENCH_COUNT sets
// another count than 100,000 documents.
// Fair because: both answer the same conditions over the same rows, each
// with an index on the field it searches, and neither syncs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/PackedDate.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/app/SearchHooks.h"
#include "database/fields/StringField.h"
#include "platform/paths.h"
#include "search/Conditions.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"

namespace {

// A structure of its own: indexed name, link, date and number.
constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
constexpr uint16_t kCites = 2;
constexpr uint16_t kDate = 3;
constexpr uint16_t kNo = 4;
constexpr uint32_t kTargets = 1000;  // documents cite one of the first kTargets

// One generated document, kept in the forms both stores need: the packed date goes to the engine,
// and year, month and day make up SQLite's integer.
struct Row {
    std::string name;
    uint32_t cites;
    PackedDate date;
    int year, month, day;
    std::string no;
};

// The order of the draws from rng is part of the data: moving, adding or dropping one changes
// every later row, and with it the number of documents each query finds.
Row MakeRow(uint32_t i, std::mt19937& rng) {
    Row r;
    r.name = bench_docs::Word(rng);
    // Targets run from 1 to 1000, so with 100,000 documents about 100 cite each of them.
    r.cites = 1 + rng() % kTargets;
    r.year = 1990 + int(rng() % 30);
    r.month = 1 + int(rng() % 12);
    r.day = 1 + int(rng() % 28);
    r.date = MakePackedDate(r.year, r.month, r.day);
    // The number comes from i, not from rng, and starts again after 50000 documents. With 100,000
    // of them each value occurs twice: 4711 belongs to i = 4711 and i = 54711.
    r.no = std::to_string(i % 50000);
    return r;
}

// Each indexed field is named twice, by the kIndexed flag in the structure and by an entry in the
// array for the volume file. A new one needs both, and the 4 passed along is the length of that
// array.
void MakeVolume(const std::string& host) {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    fields->AddAttribute(kCites, new DefNumField("cites", kLinkFieldType, DefNumField::kIndexed));
    fields->AddAttribute(kDate, new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
    fields->AddAttribute(kNo, new DefNumField("no", kNumberFieldType, DefNumField::kIndexed));
    structure->AddArea(kArea, fields);
    const IndexedAttribute indexed[] = {{kArea, kName}, {kArea, kCites}, {kArea, kDate}, {kArea, kNo}};
    bench_docs::WriteVolumeFile(host, structure, indexed, 4);
}

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    sqlite3* sql = nullptr;

    // The order of the steps counts. The search engine is registered before the DataBase is made,
    // because its caches are made with a database, and the volume file is written before AddVolume
    // opens it.
    Bench() {
        BindLanguage(0);
        RegisterSearchEngine();
        folder = std::filesystem::temp_directory_path() / "tavrix-search-bench";
        // A run that was cut short leaves its folder behind. Without this the CREATE TABLE below
        // would fail on the old file and the new rows would meet the old ones.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The database fills the default language tables the new volume takes.
        database = std::make_unique<DataBase>();
        const std::string host = (folder / "v.db4").string();
        MakeVolume(host);
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3_open((folder / "rows.sqlite").string().c_str(), &sql);
        sqlite3_exec(sql,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE d (n INTEGER PRIMARY KEY, name TEXT, cites INTEGER, date INTEGER, no TEXT);"
                     "CREATE INDEX d_name ON d(name); CREATE INDEX d_cites ON d(cites);"
                     "CREATE INDEX d_date ON d(date); CREATE INDEX d_no ON d(no);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO d VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        // The fixed seed gives the same sequence on every run, so the found counts can be compared
        // between runs of the same document count.
        std::mt19937 rng(11);
        const uint32_t count = bench_docs::DocumentCount("TAVRIX_SEARCH_BENCH_COUNT");
        for (uint32_t i = 0; i < count; ++i) {
            // One Row fills both the document and the SQLite row, which is what makes the answers
            // of the two sides comparable.
            const Row r = MakeRow(i, rng);
            Doc doc(database.get());
            doc.SetArea(kArea);
            doc.SetStringField(kName, r.name.c_str());
            // NumberField takes its value first and the field number second, the other way round
            // from LinkField and DateField beside it.
            for (TavrixField* f : std::initializer_list<TavrixField*>{
                     new LinkField(kCites, r.cites), new DateField(kDate, r.date), new NumberField(r.no.c_str(), kNo)})
                doc.AddField(f);
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            // The document's number, read after the save, becomes the primary key, so both sides
            // know a document by the same number.
            sqlite3_bind_int64(insert, 1, doc.Number());
            sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, r.cites);
            // The date is stored as decimal digits: 1 March 2001 gives 20010000 + 300 + 1 =
            // 20010301. Such integers sort as the calendar does, and the BETWEEN bounds in the
            // queries are written in the same form.
            sqlite3_bind_int64(insert, 4, r.year * 10000 + r.month * 100 + r.day);
            sqlite3_bind_text(insert, 5, r.no.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
    // The database and the SQLite file are closed before their folder is removed. The language,
    // bound first in the constructor, is released last.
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

// C appears only in the result type, so callers must name it. LinkCondition takes its field number
// in the constructor and does not come through here.
template <class C>
C* Numbered(uint16_t number) {
    auto* c = new C;
    c->SetFieldNumber(number);
    return c;
}

// The range runs from 1 March to 30 April 2001 and is written again as 20010301 and 20010430 in
// both SQL queries on dates, so it must be changed in all three places. Two of 360 equally likely
// months make about 556 hits in 100,000 documents.
Template* DateCard() {
    auto* card = new Template(kArea);
    auto* c = Numbered<DateCondition>(kDate);
    c->SetMode(3);
    c->SetFirstDate(MakePackedDate(2001, 3, 1));
    c->SetSecondDate(MakePackedDate(2001, 4, 30));
    card->AddField(c);
    return card;
}
// Serves the name and the number field alike: the caller's field number decides which one is
// searched for the prefix.
Template* StringCard(uint16_t number, const char* prefix) {
    auto* card = new Template(kArea);
    auto* c = Numbered<StringCondition>(number);
    c->SetPattern(prefix);
    c->SetMode(3);
    card->AddField(c);
    return card;
}
Template* LinkCard() {
    auto* card = new Template(kArea);
    auto* c = new LinkCondition(kCites);
    c->SetMode(LinkCondition::kAll);  // not the cached form: the index is read each time
    // The target has to lie between 1 and kTargets to be cited at all, and it must match the 17 in
    // the SQL queries.
    c->Targets().Insert(17);
    card->AddField(c);
    return card;
}

// Takes functions that make cards rather than the cards themselves, since each iteration builds a
// new list with new cards. Building them is therefore part of the time measured.
void RunCards(benchmark::State& state, std::vector<Template* (*)()> makers) {
    Bench& bench = TheBench();
    int64_t found = 0;
    for (auto _ : state) {
        TemplatesCondition list;
        // The first card has nothing before it to be joined to and goes in with kAnd; each later
        // one is joined with kOr. Two cards thus give kAnd, then kOr.
        for (size_t i = 0; i < makers.size(); ++i)
            list.AddTemplate(makers[i](), i ? TemplatesCondition::kOr : TemplatesCondition::kAnd, 0);
        DocArray result;
        found += list.Evaluate(result, bench.database.get(), nullptr, nullptr, nullptr);
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The average per query. It should be compared with the same counter of the SQL twin, as
    // nothing here checks that the two agree.
    state.counters["found"] = double(found) / double(state.iterations());
}

// The query is prepared once, outside the loop, so its parsing is not timed. Each iteration steps
// through all rows, and the reset makes the next one start from the first row again.
void RunSql(benchmark::State& state, const char* query) {
    Bench& bench = TheBench();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(bench.sql, query, -1, &statement, nullptr);
    int64_t found = 0;
    for (auto _ : state) {
        while (sqlite3_step(statement) == SQLITE_ROW) ++found;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_Date(benchmark::State& s) { RunCards(s, {DateCard}); }
void BM_DateSql(benchmark::State& s) { RunSql(s, "SELECT n FROM d WHERE date BETWEEN 20010301 AND 20010430"); }
void BM_String(benchmark::State& s) { RunCards(s, {[] { return StringCard(kName, "PROZA"); }}); }
// The upper bound is the prefix with its last letter moved on by one, so the half-open range holds
// just the names that begin with PROZA, and the index on name can serve it.
void BM_StringSql(benchmark::State& s) {
    RunSql(s, "SELECT n FROM d WHERE name >= 'PROZA' AND name < 'PROZB'");
}
// The prefix takes in 4711 itself and 47110 to 47119, eleven values in all. With 100,000 documents
// each occurs twice, which makes 22 hits.
void BM_Number(benchmark::State& s) { RunCards(s, {[] { return StringCard(kNo, "4711"); }}); }
void BM_NumberSql(benchmark::State& s) {
    RunSql(s, "SELECT n FROM d WHERE no >= '4711' AND no < '4712'");  // the same prefix
}
void BM_Link(benchmark::State& s) { RunCards(s, {LinkCard}); }
void BM_LinkSql(benchmark::State& s) { RunSql(s, "SELECT n FROM d WHERE cites = 17"); }
void BM_TwoCardOr(benchmark::State& s) { RunCards(s, {DateCard, LinkCard}); }
// UNION drops repeated rows, so a document that lies in the date range and also cites 17 is
// counted once. UNION ALL would count it twice.
void BM_TwoCardOrSql(benchmark::State& s) {
    RunSql(s, "SELECT n FROM d WHERE date BETWEEN 20010301 AND 20010430 UNION SELECT n FROM d WHERE cites = 17");
}

}  // namespace

// No iteration count is fixed here, so the library repeats each query until the time is long
// enough to measure. Each engine run is followed by its SQL twin.
BENCHMARK(BM_Date)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DateSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_String)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Number)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumberSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Link)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoCardOr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoCardOrSql)->Unit(benchmark::kMicrosecond);
