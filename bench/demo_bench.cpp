// The program on a large demo database: the time from starting tavrix32 to
// its first painted window, and the demo query set beside SQLite FTS5 over
// the same documents.
// Fair because: both sides answer the same questions over the same acts'
// texts, each from its own merged full-text index.
//
// Database: the demo maker's acts (TAVRIX_DEMO_DOCS, else 100,000; seed 1),
// made once into a cache folder under the temporary folder and reused by
// later runs; the FTS5 table of the same acts' texts is kept beside it.
//
// Start: the program runs under xvfb-run on a fresh configuration folder
// naming the database (a first start, the database file already in the
// page cache). This program runs itself again under xvfb-run as the
// watcher: it starts tavrix32 and dumps the screen with xwd in a loop until
// it has stayed the same for two seconds. "window" is when the screen first
// changed, "painted" when it first looked as it does at the end: the main
// window with the start document painted. Five starts; needs xvfb-run, xwd
// and xdotool (else the measure fails and the program exits 1).
//
// Queries: a context condition per query run through
// TemplatesCondition::Evaluate over the whole database (word forms from the
// dictionary beside the program when there is one); FTS5's form of the same
// question over a contentless table (unicode61, detail=full, merged), where
// a word's forms become its stem as a prefix ("approx": hits shown side by
// side, not compared). Each FTS5 line gives the ratio of the wall times
// and, as our checks may run a thread per core the process may use (FTS5
// one), of the whole process's CPU times (cpu_ratio); taskset -c N runs
// ours on one thread. Printed, never asserted.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchDocuments.h"
#include "BenchRun.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/app/Update.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordPlaces.h"
#include "database/wordindex/WordsPositions.h"
#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/paths.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"
#include "testsupport/XvfbChild.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSeed = 1;
constexpr int kStarts = 5;
constexpr char kWatcher[] = "TAVRIX_DEMO_BENCH_WATCH";

uint32_t ActCount() {
    const char* count = std::getenv("TAVRIX_DEMO_DOCS");
    const unsigned long n = count ? std::strtoul(count, nullptr, 10) : 100000;
    return uint32_t(std::clamp<unsigned long>(n, 1, 1000000));
}

// The cache folder of the database of count acts; made when missing (a
// stamp written last marks a finished one).
fs::path DemoFolder(uint32_t count) {
    const fs::path folder = fs::temp_directory_path() / ("tavrix-demo-bench-" + std::to_string(count));
    if (fs::exists(folder / "made")) return folder;
    fs::remove_all(folder);
    printf("making the demo database of %u acts in %s\n", count, folder.c_str());
    fflush(stdout);
    BindLanguage(0);
    const auto started = std::chrono::steady_clock::now();
    const demo::DemoSummary made = demo::MakeDemoDatabase((folder / "db").string(), count, kSeed);
    UnbindLanguage();
    printf("made: %u documents, %u linked, in %.1f s\n", made.documents, made.links,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::ofstream(folder / "made") << made.documents << "\n";
    return folder;
}

// ---- start to first paint ----

uint64_t ScreenHash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) h = (h ^ p) * 1099511628211ull;
    return h;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Under xvfb-run: kStarts starts of the program on the database, each on a
// fresh configuration; writes "window painted" seconds per line to out.
int Watch(const fs::path& out) {
    const fs::path database = out / "../db";
    std::ofstream results(out / "starts.txt");
    const fs::path shot = out / "screen.xwd";
    const std::string dump = "xwd -root -silent > '" + shot.string() + "'";
    auto screen = [&](uint64_t* hash) {
        if (std::system(dump.c_str()) != 0) return false;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        if (!ReadXwd(shot, &width, &height, &pixels)) return false;
        *hash = ScreenHash(pixels);
        return true;
    };
    uint64_t blank = 0;
    if (!screen(&blank)) return 1;
    for (int run = 0; run < kStarts; ++run) {
        const fs::path config = out / ("cfg" + std::to_string(run));
        fs::remove_all(config);
        fs::create_directories(config / "tavrix");
        std::ofstream(config / "tavrix/win.ini") << "[Tavrix]\nBase=" << fs::canonical(database).string() << "\n";
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
            execl(TAVRIX_PROGRAM, TAVRIX_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        // (time, screen) until the screen stays the same for two seconds.
        std::vector<std::pair<double, uint64_t>> seen;
        double window = -1;
        for (;;) {
            uint64_t hash = 0;
            if (!screen(&hash)) break;
            const double at = Since(started);
            if (window < 0 && hash != blank) window = at;
            if (!seen.empty() && seen.back().second == hash && window >= 0) {
                double since = at;
                for (auto it = seen.rbegin(); it != seen.rend() && it->second == hash; ++it) since = it->first;
                if (at - since >= 2.0) break;
            }
            seen.emplace_back(at, hash);
            if (at > 120) break;
        }
        double painted = -1;
        if (!seen.empty())
            for (auto it = seen.rbegin(); it != seen.rend() && it->second == seen.back().second; ++it)
                painted = it->first;
        std::system("xdotool key alt+F4 >/dev/null 2>&1");
        int status = 0;
        for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        results << window << " " << painted << "\n";
    }
    return 0;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    if (!HaveXvfbTools() || !InPath("xdotool")) {
        state.SkipWithError("no xvfb-run, xwd or xdotool");
        return;
    }
    const fs::path folder = DemoFolder(ActCount());
    const fs::path out = folder / "starts";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS " +
                                std::string(kWatcher) + "='" + out.string() + "' '" + self + "' > '" +
                                (out / "log.txt").string() + "' 2>&1";
    std::vector<double> windows, painted;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the watcher under xvfb-run failed");
            return;
        }
        std::ifstream results(out / "starts.txt");
        double w = 0, p = 0;
        while (results >> w >> p) {
            windows.push_back(w);
            painted.push_back(p);
        }
    }
    if (painted.empty() || *std::min_element(painted.begin(), painted.end()) < 0) {
        state.SkipWithError("the program's window was not seen");
        return;
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / double(v.size());
    };
    state.counters["starts"] = double(painted.size());
    state.counters["window_s"] = mean(windows);
    state.counters["painted_s"] = mean(painted);
    state.counters["painted_min_s"] = *std::min_element(painted.begin(), painted.end());
    state.counters["painted_max_s"] = *std::max_element(painted.begin(), painted.end());
}

// ---- the demo query set ----

struct Query {
    const char* kind;
    const char* ours;  // the context-query syntax, UTF-8 here
    const char* fts;   // FTS5's form
    const char* relation;
};

// What a user of the demo asks: a word with its forms, one exact form, two
// words, either of two, a word without another, a phrase, the first-start
// query (a word with its forms and a phrase), two words near each other.
constexpr Query kQueries[] = {
    {"word", "договор", "договор*", "approx"},
    {"form", "договора.", "договора", "same"},
    {"words", "пожарной безопасности", "пожарн* AND безопасност*", "approx"},
    {"or", "субсидий | льгот", "субсиди* OR льгот*", "approx"},
    {"not", "закупок % лицензионных", "закупок* NOT лицензионн*", "approx"},
    {"phrase", "\"судебном порядке\"", "\"судебном порядке\"", "approx"},
    {"first-start", "договором \"судебном порядке\"", "договор* AND \"судебном порядке\"", "approx"},
    {"near", "исполнения \\3 обязательств", "NEAR(исполнени* обязательств*, 2)", "approx"},
};

struct Queries {
    std::unique_ptr<DataBase> database;
    sqlite3* sql = nullptr;
    std::string failure;

    Queries() {
        const uint32_t count = ActCount();
        const fs::path folder = DemoFolder(count);
        BindLanguage(0);
        RegisterFieldTypes();
        RegisterSearchEngine();
        RegisterWordIndex();
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath((folder / "db" / demo::kVolumeName).string()).c_str(), kAppend,
                            kNextNumber, OpenAccess::kReadOnly, 0);
        std::string forms = "the language library";
        try {
            database->Dictionaries().Load("tavrix.spl");
            if (database->Dictionaries().Count()) forms = "tavrix.spl and the language library";
        } catch (const Error&) {
        }
        CurrentWordPlaces();
        DocArray all;
        database->AllDocuments(all);
        printf("demo database: %d documents (%s); word forms from %s\n", all.Count(), folder.c_str(), forms.c_str());
        LoadFts5(folder, count);
    }
    // A cache made by an older build may hold word places this one passes
    // over (an older version, or made from another state): made again, as
    // the maker would, so that phrase and NEAR run as on a fresh database.
    void CurrentWordPlaces() {
        DataBaseVolume* volume = database->GetVolume(0);
        if (std::unique_ptr<WordPlaces> places = WordPlaces::Open(volume)) {
            MainKeyReadLock lock(*volume->GetMainKey());
            if (WordPlacesStamp::Of(volume) == places->Stamp()) return;
        }
        const auto started = std::chrono::steady_clock::now();
        RebuildWordPlaces(volume, database.get());
        std::unique_ptr<WordPlaces> places = WordPlaces::Open(volume);
        MainKeyReadLock lock(*volume->GetMainKey());
        printf("word places made again in %.1f s (%s)\n", Since(started),
               places && WordPlacesStamp::Of(volume) == places->Stamp()
                   ? "current"
                   : "not current: phrase and NEAR check each document");
    }
    ~Queries() {
        database.reset();
        UpdList::Instance().Free();
        if (sql) sqlite3_close(sql);
        UnbindLanguage();
    }

    // The acts' texts (the start document's first, as the maker saves it).
    void LoadFts5(const fs::path& folder, uint32_t count) {
        const fs::path file = folder / "fts5.sqlite";
        const bool made = fs::exists(folder / "fts5.made");
        if (!made) fs::remove(file);
        sqlite3_open(file.c_str(), &sql);
        sqlite3_exec(sql, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;", nullptr,
                     nullptr, nullptr);
        if (made) return;
        const auto started = std::chrono::steady_clock::now();
        if (sqlite3_exec(sql, "CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='unicode61', detail=full, content='')",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure = "this SQLite has no FTS5";
            return;
        }
        std::vector<demo::DemoAct> acts = demo::GenerateActs(count, kSeed);
        acts.insert(acts.begin(), demo::StartAct(acts));
        sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
        for (size_t d = 0; d < acts.size(); ++d) {
            std::string body;
            for (const std::string& p : acts[d].paragraphs) body += p + "\n";
            sqlite3_bind_int64(insert, 1, int64_t(d + 1));
            sqlite3_bind_text(insert, 2, body.data(), int(body.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(sql, "INSERT INTO docs(docs) VALUES('optimize')", nullptr, nullptr, nullptr);
        std::ofstream(folder / "fts5.made") << acts.size() << "\n";
        printf("FTS5 (SQLite %s): %zu texts loaded and merged in %.1f s\n", sqlite3_libversion(), acts.size(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }

    int64_t RunOurs(const std::string& cp1251) {
        TemplatesCondition list;
        auto* card = new Template(kAnyArea);
        auto* condition = new ContextCondition;
        condition->AddPattern(cp1251.c_str());
        card->AddField(condition);
        list.AddTemplate(card, TemplatesCondition::kAnd, 0);
        DocArray result;
        return list.Evaluate(result, database.get(), nullptr, nullptr, nullptr);
    }
};

Queries& TheQueries() {
    static Queries queries;
    return queries;
}

// The CPU time of the whole process, every thread's: our checks split many
// candidates over the cores the process may use, FTS5 runs one thread.
double ProcessCpu() { return double(std::clock()) / CLOCKS_PER_SEC; }

std::map<std::string, double>& ProjectCpu() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void Latency(benchmark::State& state, int64_t hits, double seconds) {
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["ms/query"] = seconds * 1000 / double(state.iterations());
}

void BM_Ours(benchmark::State& state, const Query* q) {
    Queries& queries = TheQueries();
    const std::string pattern = link_corpus::ToCp1251(q->ours);
    int64_t hits = 0;
    double seconds = 0;
    const double cpu = ProcessCpu();
    for (auto _ : state) seconds += bench_docs::Seconds([&] { hits += queries.RunOurs(pattern); });
    Latency(state, hits, seconds);
    bench_docs::ProjectSeconds()[q->kind] = seconds / double(state.iterations());
    ProjectCpu()[q->kind] = (ProcessCpu() - cpu) / double(state.iterations());
}

void BM_Fts5(benchmark::State& state, const Query* q) {
    Queries& queries = TheQueries();
    if (!queries.failure.empty()) {
        state.SkipWithError(queries.failure.c_str());
        return;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(queries.sql, "SELECT rowid FROM docs WHERE docs MATCH ?", -1, &statement, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(queries.sql));
        return;
    }
    sqlite3_bind_text(statement, 1, q->fts, -1, SQLITE_STATIC);
    int64_t hits = 0;
    double seconds = 0;
    const double cpu = ProcessCpu();
    for (auto _ : state)
        seconds += bench_docs::Seconds([&] {
            while (sqlite3_step(statement) == SQLITE_ROW) ++hits;
            sqlite3_reset(statement);
        });
    const double ftsCpu = (ProcessCpu() - cpu) / double(state.iterations());
    sqlite3_finalize(statement);
    Latency(state, hits, seconds);
    bench_docs::ReportPair(state, bench_docs::ProjectSeconds()[q->kind], seconds / double(state.iterations()));
    state.counters["cpu_ratio"] = ftsCpu > 0 ? ProjectCpu()[q->kind] / ftsCpu : 0;
    state.SetLabel(q->relation);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* out = std::getenv(kWatcher)) return Watch(out);
    benchmark::RegisterBenchmark("BM_StartToFirstPaint", BM_StartToFirstPaint)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    for (const Query& q : kQueries) {
        benchmark::RegisterBenchmark((std::string("BM_Ours/") + q.kind).c_str(), BM_Ours, &q)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Fts5/") + q.kind).c_str(), BM_Fts5, &q)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return RunBenchmarks(argc, argv);
}
