// Documents through the whole save and read path: 100,000 generated
// documents saved one by one (each its own save: number, lock, record, main
// key, link index, word index of the names, flushed) into a database of 4
// volumes, then 100,000 random ones read whole and in short form. Figures
// are documents per second. TAVRIX_DOC_BENCH_COUNT sets another count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"

namespace {

using namespace bench_docs;

constexpr int kVolumes = 4;

uint32_t DocumentCount() { return bench_docs::DocumentCount("TAVRIX_DOC_BENCH_COUNT"); }

// The database the read benchmarks use, made by the save benchmark.
struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    std::vector<uint32_t> numbers;

    Bench() {
        BindLanguage(0);
        folder = std::filesystem::temp_directory_path() / "tavrix-doc-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        database = std::make_unique<DataBase>();
        for (int v = 0; v < kVolumes; ++v) {
            const std::string host = (folder / ("v" + std::to_string(v) + ".db4")).string();
            MakeVolume(host);
            database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        }
    }
    ~Bench() {
        database.reset();
        std::filesystem::remove_all(folder);
    }

    void SaveAll(uint32_t count) {
        std::mt19937 rng(7);
        numbers.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Doc doc(database.get());
            FillDocument(doc, i, rng, numbers);
            doc.BeginSave(nullptr, database->GetVolume(i % kVolumes), Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            numbers.push_back(doc.Number());
        }
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_SaveDocuments(benchmark::State& state) {
    const uint32_t count = DocumentCount();
    for (auto _ : state) TheBench().SaveAll(count);
    state.counters["docs_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}

template <bool whole>
void BM_ReadDocuments(benchmark::State& state) {
    Bench& bench = TheBench();
    if (bench.numbers.empty()) bench.SaveAll(DocumentCount());
    const uint32_t count = DocumentCount();
    std::mt19937 rng(11);
    std::vector<uint32_t> picks(count);
    for (uint32_t& p : picks) p = bench.numbers[rng() % bench.numbers.size()];
    for (auto _ : state) {
        Doc doc(bench.database.get());
        for (uint32_t number : picks) {
            if (whole) {
                doc.Read(number);
            } else {
                doc.ReadShortData(number, 1);
            }
            benchmark::DoNotOptimize(doc.FirstField());
        }
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SaveDocuments)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDocuments<true>)->Name("BM_ReadWhole")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDocuments<false>)->Name("BM_ReadShort")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
