// Automatic linking over a corpus of generated legal acts: the recognition
// methods 1 (legal acts), 3 (dates with numbers), 4 (fixed phrases) and 10
// (references inside the act) run over every act, beside the bare word walk
// over the same texts, which every method pays at least once.
// Fair because: the yardstick walks the very texts the methods link, and
// does no more than the least every method must do.
//
// Corpus: the folder named by TAVRIX_CORPUS, written by the corpus
// generator; else the generator (TAVRIX_GEN_CORPUS, else the path the build
// knows) writes 2,000 acts with seed 1 into a temporary folder; else the
// demo maker's library writes 2,000 of its acts there. Later runs reuse
// the folder. The acts, their types and bodies and the rule documents go
// into one volume through the shared corpus library.
//
// Printed: acts linked per second and links per act for each method; and,
// for the four methods run one after the other with the refinement to
// places, precision and recall against the corpus's links.tsv, of targets
// and of places (the heading a place link's anchor finds in its target,
// against the enclosing article or item the file names). Nothing is
// asserted; a corpus that cannot be had exits 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchCorpus.h"
#include "autolink/AutoLinker.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/paths.h"
#include "search/SearchEngine.h"

namespace {

namespace lc = link_corpus;

constexpr uint32_t kDefaultActs = 2000;

struct Bench {
    std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::path workFolder;
    std::unique_ptr<DataBase> database;
    lc::LoadedCorpus corpus;
    std::vector<lc::ExpectedLink> expected;
    std::string failure;

    Bench() {
        BindLanguage(0);
        RegisterSearchEngine();
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        const std::string folder =
            bench_docs::CorpusFolder("tavrix-autolink-corpus", kDefaultActs, "links.tsv", TAVRIX_GEN_CORPUS_DEFAULT);
        if (folder.empty()) {
            failure = "no corpus could be had or written";
            return;
        }
        workFolder = std::filesystem::temp_directory_path() / "tavrix-autolink-bench";
        std::filesystem::remove_all(workFolder);
        std::filesystem::create_directories(workFolder);
        // The run log of every pass goes there.
        std::filesystem::current_path(workFolder);
        const std::string volume = (workFolder / "v.db4").string();
        try {
            {
                DataBase languageTables;  // fills the default language tables the volume takes
                lc::CreateVolume(platform::ToSystemPath(volume));
            }
            database = std::make_unique<DataBase>();
            database->AddVolume(platform::ToSystemPath(volume).c_str(), kAppend, kNextNumber,
                                OpenAccess::kReadWrite, 0);
            const auto started = std::chrono::steady_clock::now();
            lc::SaveRuleDocuments(*database);
            corpus = lc::LoadFolder(*database, folder);
            expected = lc::ReadLinks(folder);
            FlushDocUpdates();
            printf("%zu acts loaded in %.1f s from %s, %zu listed links\n", corpus.documents.size(),
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                   folder.c_str(), expected.size());
        } catch (const Error& e) {
            failure = "loading the corpus failed: error " + std::to_string(e.Code());
        }
    }
    ~Bench() {
        database.reset();
        UpdList::Instance().Free();
        std::error_code ignored;
        std::filesystem::current_path(home, ignored);
        std::filesystem::remove_all(workFolder, ignored);
        UnbindLanguage();
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void NoWord(char*, int32_t, int, uint32_t, void*) {}

// Links the engine wrote into the act, to documents and to places.
uint64_t EngineLinks(Doc& doc) {
    uint64_t n = 0;
    auto* text = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText));
    for (uint32_t i = 0; text && i < text->Count(); i++)
        if (auto* paragraph = dynamic_cast<DocObjText*>(text->ObjectAt(i)))
            for (uint32_t k = 0; k < paragraph->Markers().Count(); k++) {
                const uint16_t kind = paragraph->Markers()[k].kind;
                n += kind == kEngineDocLink || kind == kEnginePlaceLink;
            }
    return n;
}

void BM_WordWalk(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) return state.SkipWithError(bench.failure.c_str());
    uint64_t acts = 0, words = 0;
    for (auto _ : state) {
        for (const auto& [file, number] : bench.corpus.documents) {
            Doc doc(bench.database.get());
            doc.Read(number);
            uint32_t counter = 0;
            // The walk a method makes over each paragraph.
            auto* text = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText));
            for (uint32_t i = 0; text && i < text->Count(); i++) {
                auto* paragraph = dynamic_cast<DocObjText*>(text->ObjectAt(i));
                if (!paragraph || !paragraph->Text().Text()) continue;
                MapStringsUser& cursor = paragraph->Text();
                cursor.Seek(0);
                cursor.Text()->SeekAt(cursor.Start(), cursor.Length());
                cursor.Text()->ForEachWord(cursor.Length(), NoWord, bench.database->GetLanguageInfo(), 1, &counter,
                                           0, nullptr);
            }
            words += counter;
            acts++;
        }
    }
    state.counters["acts_per_s"] = benchmark::Counter(double(acts), benchmark::Counter::kIsRate);
    state.counters["words_per_act"] = acts ? double(words) / double(acts) : 0;
}

void BM_Method(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) return state.SkipWithError(bench.failure.c_str());
    const int32_t kind = int32_t(state.range(0));
    uint64_t acts = 0, links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AutoLinker engine(bench.database.get());
        engine.linkField = 0;
        if (!engine.AddMethod(kind, 1)) {
            state.ResumeTiming();
            return state.SkipWithError("the method's rules did not load");
        }
        state.ResumeTiming();
        for (const auto& [file, number] : bench.corpus.documents) {
            Doc doc(bench.database.get());
            doc.Read(number);
            engine.ProcessDocument(doc, kind, 1);
            links += EngineLinks(doc);
            acts++;
        }
    }
    state.counters["acts_per_s"] = benchmark::Counter(double(acts), benchmark::Counter::kIsRate);
    state.counters["links_per_act"] = acts ? double(links) / double(acts) : 0;
}

void BM_Precision(benchmark::State& state) {
    Bench& bench = TheBench();
    if (!bench.failure.empty()) return state.SkipWithError(bench.failure.c_str());
    lc::Score score;
    for (auto _ : state) {
        score = lc::Score{};
        AutoLinker engine(bench.database.get());
        engine.linkField = 0;
        engine.refine = 1;
        for (int32_t kind : {1, 4, 3, 10}) engine.AddMethod(kind, 1);
        for (const auto& [file, number] : bench.corpus.documents) {
            Doc doc(bench.database.get());
            doc.Read(number);
            for (int32_t kind : {1, 4, 3, 10}) engine.ProcessDocument(doc, kind, 1);
            lc::AddScore(bench.corpus, bench.expected, file, lc::CollectLinks(*bench.database, bench.corpus, file, doc),
                         score);
        }
    }
    printf("links placed %u, listed %u; targets: precision %.3f recall %.3f; places: %u links, precision %.3f, "
           "recall %.3f of %u listed\n",
           score.placed, score.expected, score.Ratio(score.rightTarget, score.placed),
           score.Ratio(score.foundTarget, score.expected), score.placeLinks,
           score.Ratio(score.rightPlace, score.placeLinks), score.Ratio(score.foundPlaces, score.expectedPlaces),
           score.expectedPlaces);
    state.counters["target_precision"] = score.Ratio(score.rightTarget, score.placed);
    state.counters["target_recall"] = score.Ratio(score.foundTarget, score.expected);
    state.counters["place_precision"] = score.Ratio(score.rightPlace, score.placeLinks);
    state.counters["place_recall"] = score.Ratio(score.foundPlaces, score.expectedPlaces);
}

}  // namespace

BENCHMARK(BM_WordWalk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Method)->ArgName("kind")->Arg(1)->Arg(3)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Precision)->Unit(benchmark::kMillisecond)->Iterations(1);
