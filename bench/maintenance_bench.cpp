// Volume maintenance over a volume of generated documents: 100,000
// documents (names of five made-up words, a title, an indexed link to an
// earlier document, a link list) are saved, a tenth of them deleted and
// another tenth renamed, so that the file has gaps; then the volume is
// packed, its word index, main key and link index are rebuilt and all its
// indexes checked. Figures are times and documents per second.
// TAVRIX_MAINT_BENCH_COUNT sets another count.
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
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"

namespace {

using namespace bench_docs;

constexpr uint32_t kBatch = 1000;  // documents saved under one lock set

uint32_t DocumentCount() { return bench_docs::DocumentCount("TAVRIX_MAINT_BENCH_COUNT"); }

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    uint32_t documents = 0;

    Bench() {
        BindLanguage(0);
        folder = std::filesystem::temp_directory_path() / "tavrix-maintenance-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string host = (folder / "v.db4").string();
        MakeVolume(host);
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Fill(DocumentCount());
    }
    ~Bench() {
        database.reset();
        std::filesystem::remove_all(folder);
    }

    DataBaseVolume& Volume() { return *database->GetVolume(0); }

    void Fill(uint32_t count) {
        std::mt19937 rng(7);
        std::vector<uint32_t> numbers;
        numbers.reserve(count);
        for (uint32_t first = 0; first < count; first += kBatch) {
            Locks locks;
            for (uint32_t i = first; i < count && i < first + kBatch; ++i) {
                Doc doc(database.get());
                FillDocument(doc, i, rng, numbers);
                doc.BeginSave(nullptr, &Volume(), Doc::LockNumber::kYes);
                doc.Store(&locks);
                doc.EndSave();
                numbers.push_back(doc.Number());
            }
            locks.UnlockAll();
            database->FlushIndexes(nullptr);
        }
        // Gaps: a tenth deleted (their entries stay, marked), a tenth renamed.
        for (uint32_t i = 0; i < count; i += 10) DeleteDocument(numbers[i], database.get(), nullptr, nullptr, 0);
        for (uint32_t first = 5; first < count; first += 10 * kBatch) {
            Locks locks;
            for (uint32_t i = first; i < count && i < first + 10 * kBatch; i += 10) {
                Doc doc(database.get());
                doc.Read(numbers[i]);
                doc.SetStringField(kName, (Word(rng) + " " + Word(rng) + " RENAMED").c_str());
                doc.BeginSave(nullptr, &Volume(), Doc::LockNumber::kYes);
                doc.Store(&locks);
                doc.EndSave();
            }
            locks.UnlockAll();
            database->FlushIndexes(nullptr);
        }
        documents = count;
    }

    // The file's size once closed: the last user to close a volume cuts its
    // free tail.
    uint64_t ClosedSize() {
        database.reset();
        const uint64_t size = std::filesystem::file_size(folder / "v.db4");
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath((folder / "v.db4").string()).c_str(), kAppend, kNextNumber,
                            OpenAccess::kReadWrite, 0);
        return size;
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

template <class F>
void Run(benchmark::State& state, F operation) {
    Bench& bench = TheBench();
    for (auto _ : state) operation(bench);
    state.counters["docs_per_s"] = benchmark::Counter(double(bench.documents), benchmark::Counter::kIsRate);
}

void BM_Pack(benchmark::State& state) {
    const double before = double(TheBench().ClosedSize());
    Run(state, [](Bench& b) { b.Volume().Pack(b.database.get(), nullptr, nullptr); });
    state.counters["file_MB_before"] = before / 1e6;
    state.counters["file_MB_after"] = double(TheBench().ClosedSize()) / 1e6;
}

void BM_RebuildWordIndex(benchmark::State& state) {
    Run(state, [](Bench& b) { b.Volume().RebuildWordIndex(b.database.get(), nullptr); });
}

void BM_RebuildMainKey(benchmark::State& state) {
    Run(state, [](Bench& b) { b.Volume().RebuildIndex(b.database.get(), nullptr, 0xFFFF, 0); });
}

void BM_RebuildLinkIndex(benchmark::State& state) {
    Run(state, [](Bench& b) { b.Volume().RebuildIndex(b.database.get(), nullptr, kArea, kIssuer); });
}

void BM_CheckIndexes(benchmark::State& state) {
    bool healthy = false;
    Run(state, [&](Bench& b) {
        UnsortCore<uint32_t> findings;
        healthy = b.Volume().CheckIndexes(findings);
    });
    state.counters["healthy"] = healthy ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_Pack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildWordIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildMainKey)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildLinkIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckIndexes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
