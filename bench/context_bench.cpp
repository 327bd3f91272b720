// Context queries over a corpus of generated legal documents, beside SQLite
// FTS5 answering the same queries over the same texts.
// Fair because: both sides search the same texts with the same queries and
// give the same answer size (every match, or a natural query's best 50).
//
// Corpus: the folder named by TAVRIX_CORPUS, written by the corpus generator
// (NNNNNN.txt, index.tsv, queries.tsv); else the generator (TAVRIX_GEN_CORPUS,
// else the path the build knows) writes TAVRIX_BENCH_DOCS documents (5000)
// into a temporary folder; else the demo maker's library writes its acts and
// a query set there. Later runs reuse the folder.
//
// Ours: one volume whose documents hold their texts as text fields, the word
// index built in bulk; each query is one context condition in a card run
// through TemplatesCondition::Evaluate (its final check reads the texts of
// the documents left to check), natural queries through WeightedWordsQuery,
// whose weighted result is cut to its best 50 by weight.
// Word forms come from the dictionary the build makes (tavrix.spl beside
// the program) when it is there, else from the language library alone; the
// program prints which.
//
// FTS5: a contentless table with positions (detail=full) and the unicode61
// tokenizer, merged ('optimize'); each query is the FTS5 column of
// queries.tsv, natural ones ORDER BY rank LIMIT 50, except NEAR/distance
// ones: one NEAR of the two words' stems as prefixes (NEAR(stem1* stem2*,
// N), the stems our word forms share, N the column's), rather than an OR of
// a NEAR per pair of forms, which FTS5 answers far more slowly.
//
// Threads: our phrase and NEAR checks split many candidates (16,384 or
// more) over one thread per core the process may use (taskset counts);
// FTS5 runs one. So every pair prints wall time (ratio) and the CPU time of
// the whole process, all threads (cpu_ratio); run under taskset -c N for
// ours on one thread.
//
// Figures per kind (word, form, phrase, near, mask, natural): queries per
// second and mean hits on each side (the relation column says where FTS5's
// form is only approximate: hits are shown side by side, not compared), the
// ratio of the two wall times and of the two CPU times on the FTS5 line
// (above 1: ours is slower), and
// the word look-ups alone (WordsPositions::CollectDocuments per query word,
// with its forms and by its stem as prefix); last, a save with and without
// the word places beside the volume, and phrase and NEAR after such saves
// (one pass each side, and then repeated).
// Printed, never asserted; a corpus that cannot be had exits 1.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/TermWeights.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordPlaces.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "platform/paths.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"
#include "search/WeightedWordsQuery.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kText = 5;
constexpr size_t kBest = 50;  // natural queries: the best documents both sides give

struct Query {
    std::string kind;
    std::string ours;  // the context-query syntax, Windows-1251
    std::string fts;   // FTS5's form, UTF-8
};

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) out.push_back(cell);
    return out;
}

struct Bench {
    std::filesystem::path workFolder;
    std::unique_ptr<DataBase> database;
    DocArray all;
    sqlite3* sql = nullptr;
    std::vector<Query> queries;
    std::string failure;
    std::string forms;  // where word forms come from

    Bench() {
        BindLanguage(0);
        RegisterSearchEngine();
        const uint32_t count = std::getenv("TAVRIX_BENCH_DOCS") ? bench_docs::DocumentCount("TAVRIX_BENCH_DOCS") : 5000;
        const std::string folder =
            bench_docs::CorpusFolder("tavrix-context-corpus", count, "queries.tsv", TAVRIX_GEN_CORPUS_DEFAULT);
        if (folder.empty()) {
            failure = "no corpus could be had or written";
            return;
        }
        std::vector<std::string> texts;
        for (uint32_t d = 1;; ++d) {
            char name[32];
            snprintf(name, sizeof name, "%06u.txt", d);
            std::ifstream in(std::filesystem::path(folder) / name, std::ios::binary);
            if (!in) break;
            std::stringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
        }
        std::ifstream tsv(std::filesystem::path(folder) / "queries.tsv", std::ios::binary);
        std::string line;
        std::getline(tsv, line);  // the header
        while (std::getline(tsv, line)) {
            const std::vector<std::string> cells = SplitTabs(line);
            if (cells.size() >= 3) queries.push_back({cells[0], cells[1], bench_docs::Utf8(cells[2])});
        }
        if (texts.empty() || queries.empty()) {
            failure = "the corpus " + folder + " holds no documents or no queries";
            return;
        }
        size_t bytes = 0;
        for (const std::string& t : texts) bytes += t.size();
        printf("corpus: %zu documents, %.1f MB, %zu queries (%s)\n", texts.size(), double(bytes) / 1e6,
               queries.size(), folder.c_str());

        workFolder = std::filesystem::temp_directory_path() / "tavrix-context-bench";
        std::filesystem::remove_all(workFolder);
        std::filesystem::create_directories(workFolder);
        LoadOurs(texts);
        LoadFts5(texts);
        if (!failure.empty()) return;
        std::string example;
        for (Query& q : queries) {
            if (q.kind != "near") continue;
            q.fts = StemNear(q);
            if (example.empty()) example = q.fts;
        }
        printf("FTS5's NEAR form: the stems as prefixes, as %s\n", example.c_str());
    }

    // NEAR(stem1* stem2*, N) of a two-word NEAR query, each stem what the
    // word's forms share, N from the generator's form; its own form where
    // it is not such.
    std::string StemNear(const Query& q) {
        ContextCondition c;
        c.AddPattern(q.ours.c_str());
        c.Prepare(database.get());
        const size_t distance = q.fts.find(", ");
        const size_t distanceEnd = q.fts.find(')', distance);
        if (c.SampleCount() != 2 || distance == std::string::npos || distanceEnd == std::string::npos) return q.fts;
        std::string near = "NEAR(";
        for (uint32_t i = 0; i < c.SampleCount(); ++i) {
            const WordSample& sample = c.Sample(i);
            const size_t stem = std::min<size_t>(sample.PrefixLength(), strlen(sample.Text()));
            near += "\"" + bench_docs::Utf8(std::string(sample.Text(), stem)) + "\"* ";
        }
        near.pop_back();
        return near + q.fts.substr(distance, distanceEnd + 1 - distance);
    }
    ~Bench() {
        database.reset();
        UpdList::Instance().Free();
        if (sql) sqlite3_close(sql);
        std::filesystem::remove_all(workFolder);
        UnbindLanguage();
    }

    void OpenDatabase(const std::string& host) {
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // The dictionary the build makes beside the program, when there is one.
        try {
            database->Dictionaries().Load("tavrix.spl");
        } catch (const Error&) {
        }
        forms = database->Dictionaries().Count() ? "tavrix.spl and the language library" : "the language library";
    }

    void LoadOurs(const std::vector<std::string>& texts) {
        const auto started = std::chrono::steady_clock::now();
        const std::string host = (workFolder / "v.db4").string();
        {
            auto* structure = new DefAreas;
            auto* fields = new DefFields;
            fields->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
            structure->AddArea(kArea, fields);
            DataBase languageTables;  // fills the default language tables the volume takes
            bench_docs::WriteVolumeFile(host, structure, nullptr, 0);
        }
        // The documents go in without a word index, which is then built in bulk.
        SetWordIndexFactory(nullptr);
        OpenDatabase(host);
        // One lock set for a run of documents: their pages are written once
        // when it is released, not after every document.
        auto locks = std::make_unique<Locks>();
        uint32_t held = 0;
        for (const std::string& source : texts) {
            Doc doc(database.get());
            doc.SetArea(kArea);
            auto field = std::make_unique<DocTextField>(kText);
            // One paragraph per line; CR LF and tabs become blanks.
            size_t from = 0;
            while (from < source.size()) {
                size_t end = source.find('\n', from);
                if (end == std::string::npos) end = source.size();
                std::string line = source.substr(from, end - from);
                for (char& c : line)
                    if (c == '\r' || c == '\t' || c == 0) c = ' ';
                line += ' ';
                auto* paragraph = new DocObjText(field.get(), int32_t(field->Count()));
                field->InsertObject(paragraph, -1);
                paragraph->Text().Write(line.data(), uint32_t(line.size()));
                from = end + 1;
            }
            doc.AddField(field.get());
            field.release();
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(locks.get());
            doc.EndSave();
            if (++held == 500) {
                locks->UnlockAll();
                held = 0;
            }
        }
        locks->UnlockAll();
        FlushDocUpdates();
        const double stored = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        database.reset();
        RegisterWordIndex();
        OpenDatabase(host);
        // The word index alone, then the word places that phrase and NEAR
        // queries read, each timed.
        SetWordPlacesBuilder(nullptr);
        const auto indexing = std::chrono::steady_clock::now();
        database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
        const double indexed = std::chrono::duration<double>(std::chrono::steady_clock::now() - indexing).count();
        RegisterWordPlacesBuilder();
        const auto placing = std::chrono::steady_clock::now();
        RebuildWordPlaces(database->GetVolume(0), database.get());
        const double placed = std::chrono::duration<double>(std::chrono::steady_clock::now() - placing).count();
        database->AllDocuments(all);
        std::error_code ignored;
        const double volumeMb = double(std::filesystem::file_size(host, ignored)) / 1e6;
        const double placesMb =
            double(std::filesystem::file_size(host + ".wpl", ignored)) / 1e6;
        printf("ours: %d documents stored in %.1f s, word index built in %.1f s, word places in %.1f s (%.1f s in all; "
               "volume %.1f MB, word places %.1f MB); word forms from %s\n",
               all.Count(), stored, indexed, placed, indexed + placed, volumeMb, placesMb, forms.c_str());
    }

    void LoadFts5(const std::vector<std::string>& texts) {
        const auto started = std::chrono::steady_clock::now();
        sqlite3_open((workFolder / "fts5.sqlite").string().c_str(), &sql);
        sqlite3_exec(sql, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;", nullptr,
                     nullptr, nullptr);
        if (sqlite3_exec(sql, "CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='unicode61', detail=full, content='')",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure = "this SQLite has no FTS5";
            return;
        }
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
        for (size_t d = 0; d < texts.size(); ++d) {
            const std::string body = bench_docs::Utf8(texts[d]);
            sqlite3_bind_int64(insert, 1, int64_t(d + 1));
            sqlite3_bind_text(insert, 2, body.data(), int(body.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(sql, "INSERT INTO docs(docs) VALUES('optimize')", nullptr, nullptr, nullptr);
        printf("FTS5 (SQLite %s): loaded and merged in %.1f s\n", sqlite3_libversion(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }

    // The hits of one query on our side; a natural query's best kBest, as
    // FTS5 gives its best by rank.
    int64_t RunOurs(const Query& q) {
        if (q.kind == "natural") {
            WeightedWordsQuery natural(database.get(), &all);
            TermWeights weights;
            try {
                natural.Evaluate(q.ours.c_str(), weights, nullptr);
            } catch (const Error&) {
                return 0;
            }
            std::vector<TermWeight> ranked(weights.Count());
            for (uint32_t i = 0; i < weights.Count(); ++i) ranked[i] = weights[i];
            const size_t best = std::min(ranked.size(), kBest);
            std::partial_sort(ranked.begin(), ranked.begin() + ptrdiff_t(best), ranked.end(),
                              [](const TermWeight& a, const TermWeight& b) { return a.weight > b.weight; });
            return int64_t(best);
        }
        TemplatesCondition list;
        auto* card = new Template(kAnyArea);
        auto* condition = new ContextCondition;
        condition->AddPattern(q.ours.c_str());
        card->AddField(condition);
        list.AddTemplate(card, TemplatesCondition::kAnd, 0);
        DocArray result;
        return list.Evaluate(result, database.get(), nullptr, nullptr, nullptr);
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

std::vector<const Query*> OfKind(Bench& bench, const std::string& kind) {
    std::vector<const Query*> out;
    for (const Query& q : bench.queries)
        if (q.kind == kind) out.push_back(&q);
    return out;
}

// The CPU time of the whole process, every thread's.
double ProcessCpu() { return double(std::clock()) / CLOCKS_PER_SEC; }

std::map<std::string, double>& ProjectCpu() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void Report(benchmark::State& state, size_t count, int64_t hits) {
    state.counters["queries/s"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hits"] = count ? double(hits) / double(count) / double(state.iterations()) : 0;
    state.counters["queries"] = double(count);
}

void BM_Ours(benchmark::State& state, const char* kind) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    const std::vector<const Query*> queries = OfKind(bench, kind);
    int64_t hits = 0;
    double seconds = 0;
    const double cpu = ProcessCpu();
    for (auto _ : state)
        seconds += bench_docs::Seconds([&] {
            for (const Query* q : queries) hits += bench.RunOurs(*q);
        });
    Report(state, queries.size(), hits);
    bench_docs::ProjectSeconds()[kind] = seconds / double(state.iterations());
    ProjectCpu()[kind] = (ProcessCpu() - cpu) / double(state.iterations());
}

void BM_Fts5(benchmark::State& state, const char* kind) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    const bool natural = std::string(kind) == "natural";
    std::vector<sqlite3_stmt*> statements;
    for (const Query* q : OfKind(bench, kind)) {
        sqlite3_stmt* statement = nullptr;
        const std::string text = natural ? "SELECT rowid FROM docs WHERE docs MATCH ? ORDER BY rank LIMIT " +
                                               std::to_string(kBest)
                                         : "SELECT rowid FROM docs WHERE docs MATCH ?";
        if (sqlite3_prepare_v2(bench.sql, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) continue;
        sqlite3_bind_text(statement, 1, q->fts.data(), int(q->fts.size()), SQLITE_STATIC);
        statements.push_back(statement);
    }
    int64_t hits = 0;
    double seconds = 0;
    const double cpu = ProcessCpu();
    for (auto _ : state)
        seconds += bench_docs::Seconds([&] {
            for (sqlite3_stmt* statement : statements) {
                while (sqlite3_step(statement) == SQLITE_ROW) ++hits;
                sqlite3_reset(statement);
            }
        });
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    Report(state, statements.size(), hits);
    // Ours beside FTS5 for the class (above 1: ours is slower).
    bench_docs::ReportPair(state, bench_docs::ProjectSeconds()[kind], seconds / double(state.iterations()));
    const double ftsCpu = (ProcessCpu() - cpu) / double(state.iterations());
    state.counters["cpu_ratio"] = ftsCpu > 0 ? ProjectCpu()[kind] / ftsCpu : 0;
}

// Phrase and NEAR/distance queries timed on both sides in one run: one pass
// of each, wall and CPU time, and ours over FTS5's (at or below 1.0 is the
// aim).
void BM_Ratio(benchmark::State& state, const char* kind) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    const std::vector<const Query*> queries = OfKind(bench, kind);
    std::vector<sqlite3_stmt*> statements;
    for (const Query* q : queries) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(bench.sql, "SELECT rowid FROM docs WHERE docs MATCH ?", -1, &statement, nullptr) !=
            SQLITE_OK)
            continue;
        sqlite3_bind_text(statement, 1, q->fts.data(), int(q->fts.size()), SQLITE_STATIC);
        statements.push_back(statement);
    }
    using Clock = std::chrono::steady_clock;
    auto cpu = ProcessCpu;
    double ours = 0, oursCpu = 0, fts = 0, ftsCpu = 0;
    // One pass first on each side, untimed: what a first query reads once
    // (word places made again, dictionary blocks) is not the class's time.
    for (const Query* q : queries) benchmark::DoNotOptimize(bench.RunOurs(*q));
    for (sqlite3_stmt* statement : statements) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
    }
    for (auto _ : state) {
        auto wall = Clock::now();
        double used = cpu();
        for (const Query* q : queries) benchmark::DoNotOptimize(bench.RunOurs(*q));
        ours += std::chrono::duration<double>(Clock::now() - wall).count();
        oursCpu += cpu() - used;
        wall = Clock::now();
        used = cpu();
        for (sqlite3_stmt* statement : statements) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
            sqlite3_reset(statement);
        }
        fts += std::chrono::duration<double>(Clock::now() - wall).count();
        ftsCpu += cpu() - used;
    }
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    const double n = double(state.iterations());
    bench_docs::ReportPair(state, ours / n, fts / n);
    state.counters["cpu_ratio"] = ftsCpu > 0 ? oursCpu / ftsCpu : 0;
}

// The words of the queries of one kind, without operators and quotes.
std::vector<std::string> QueryWords(Bench& bench) {
    std::vector<std::string> words;
    for (const Query& q : bench.queries) {
        if (q.kind == "natural") continue;
        ContextCondition c;
        c.AddPattern(q.ours.c_str());
        c.Prepare(bench.database.get());
        for (uint32_t i = 0; i < c.SampleCount(); ++i)
            if (c.Sample(i).SampleKind() == WordSample::kForms) words.push_back(c.Sample(i).Text());
    }
    return words;
}

// Each query word looked up with its forms (byPrefix 0) or as every word
// that begins with its stem (1).
void BM_WordLookups(benchmark::State& state, int byPrefix) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    const std::vector<std::string> words = QueryWords(bench);
    std::vector<std::unique_ptr<WordSample>> samples;
    for (const std::string& word : words) {
        auto sample = std::make_unique<WordSample>();
        sample->SetWithForms(word.c_str(), bench.database->Dictionaries());
        if (byPrefix) sample = std::make_unique<WordSample>(std::string(word, 0, sample->PrefixLength()).c_str());
        samples.push_back(std::move(sample));
    }
    WordsPositions* index = WordsPositionsOf(bench.database->GetVolume(0));
    int64_t hits = 0;
    for (auto _ : state) {
        for (const auto& sample : samples) {
            DocArray found;
            index->CollectDocuments(*sample, found, 0, &bench.database->Dictionaries());
            hits += found.Count();
        }
    }
    state.counters["lookups/s"] =
        benchmark::Counter(double(samples.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hits"] = samples.empty() ? 0 : double(hits) / double(samples.size()) / double(state.iterations());
}

// Re-saves of documents one at a time (each its own commit), with the word
// places beside the volume (each save notes its document in their list of
// changes) and without them, in turns: the cost the places add to a save,
// beside the save without them. The volume is left with places made before
// the last turn's saves, for the queries after saves.
constexpr uint32_t kResaved = 50;
constexpr int kTurns = 3;

double Resave(Bench& bench, uint32_t from) {
    return bench_docs::Seconds([&] {
        for (uint32_t k = 0; k < kResaved; ++k) {
            Doc doc(bench.database.get());
            doc.Read(bench.all.GetAt((from + k) % uint32_t(bench.all.Count())));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
        }
        FlushDocUpdates();
    });
}

void BM_Saves(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.failure.empty() || bench.all.Count() == 0) {
        state.SkipWithError(bench.failure.empty() ? "no documents" : bench.failure.c_str());
        return;
    }
    DataBaseVolume* volume = bench.database->GetVolume(0);
    double with = 0, without = 0;
    uint32_t from = 0;
    for (auto _ : state) {
        for (int turn = 0; turn <= kTurns; ++turn) {
            RebuildWordPlaces(volume, bench.database.get());
            const double seconds = Resave(bench, from += kResaved);
            if (turn == kTurns) break;  // the queries after saves find these
            with += seconds;
            RemoveWordPlaces(volume);
            without += Resave(bench, from += kResaved);
        }
    }
    const double saves = double(kResaved) * kTurns * double(state.iterations());
    state.counters["saves"] = saves;
    bench_docs::ReportPair(state, with / saves, without / saves);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Ours, word, "word")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, word, "word")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, form, "form")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, form, "form")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, phrase, "phrase")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, phrase, "phrase")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, near, "near")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, near, "near")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, mask, "mask")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, mask, "mask")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, natural, "natural")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, natural, "natural")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ratio, phrase, "phrase")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Ratio, near, "near")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_WordLookups, forms, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WordLookups, prefix, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Last, as they change the volume: saves with and without the word places,
// then phrase and NEAR after saves (decided by the places, the documents
// their list of changes names by their texts).
BENCHMARK(BM_Saves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Ratio, phrase_after_saves, "phrase")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Ratio, near_after_saves, "near")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Ours, phrase_after_saves, "phrase")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, phrase_after_saves, "phrase")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours, near_after_saves, "near")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Fts5, near_after_saves, "near")->Unit(benchmark::kMillisecond)->UseRealTime();
