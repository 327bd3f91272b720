// Sets of document numbers: set algebra and ordered walks over sets of one
// million numbers, dense (one in four numbers of a 4M range, as in a search
// over a whole database) and sparse (one in twenty of a 20M range).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/DocArray.h"

namespace {

constexpr uint32_t kNumbers = 1000000;

// Two sets of kNumbers distinct numbers each in [0, range).
struct Pair {
    DocArray a, b;
    explicit Pair(uint32_t range) {
        std::mt19937 rng(range);
        for (DocArray* s : {&a, &b}) {
            while (uint32_t(s->Count()) < kNumbers) {
                uint32_t batch[1024];
                for (uint32_t& n : batch) n = rng() % range;
                s->InsertMany(batch, 1024);
            }
        }
    }
};

Pair& Sets(int64_t range) {
    static Pair dense(4000000), sparse(20000000);
    return range == 4000000 ? dense : sparse;
}

// Baseline for the two below, which start from a copy.
void BM_Copy(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    for (auto _ : state) {
        DocArray c(p.a);
        benchmark::DoNotOptimize(c.Count());
    }
}

void BM_Union(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    for (auto _ : state) {
        DocArray c(p.a);
        benchmark::DoNotOptimize(c.Union(p.b));
    }
}

void BM_Intersect(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    for (auto _ : state) {
        DocArray c(p.a);
        benchmark::DoNotOptimize(c.Intersect(p.b));
    }
}

void BM_WalkByOrder(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t i = 0; i < p.a.Count(); i++) sum += p.a.GetAt(uint32_t(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * p.a.Count());
}

}  // namespace

BENCHMARK(BM_Copy)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Union)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intersect)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkByOrder)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
