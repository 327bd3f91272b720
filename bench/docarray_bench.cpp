// Sets of document numbers: set algebra and ordered walks over sets of one
// million numbers, dense (one in four numbers of a 4M range, as in a search
// over a whole database) and sparse (one in twenty of a 20M range). The
// yardstick is a sorted vector of the same numbers with the standard
// algorithms; the *VsSortedVector measures time both in one run and print
// the ratio (above 1: the set is slower).
// Fair because: both hold the same numbers and answer the same operations,
// timed in one run. A set walked again unchanged walks its decoded numbers
// (kept from its second walk on): the Walk, WalkByOrder and GetAtWalk
// measures walk those (labelled "kept numbers"), a vector beside a vector.
// The FirstWalk measures walk a set never walked, as after every change:
// every page's bitmap decoded, by the way this processor allows (their
// label names it: "gather" needs AVX-512 VBMI2, "avx2" AVX2, "bytes"
// SSE4.1, else "steps"; the ways differ several times over, so figures
// from different processors compare only with the same way, which the
// ByWay measures give for each way the processor has). FirstWalkDecode is
// the decoding alone, its visits doing nothing. The visits of a first walk
// are the yardstick's own loop, over the numbers of each run of pages
// decoded, and cost what it costs: a first walk's ratio is about one plus
// its decoding's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/DocArrayDecodeWay.h"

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

// The pair's first set, walked twice so that it keeps its decoded numbers
// whatever ran before: the "kept numbers" measures walk those.
DocArray& Kept(int64_t range) {
    DocArray& a = Sets(range).a;
    for (int i = 0; i < 2; i++) a.ForEach([](uint32_t) {});
    return a;
}

std::vector<uint32_t> Sorted(const DocArray& set) {
    std::vector<uint32_t> v;
    v.reserve(size_t(set.Count()));
    set.ForEach([&](uint32_t n) { v.push_back(n); });
    return v;
}

// The time of one run of project and of yardstick, repeated per iteration.
template <class Project, class Yardstick>
void Beside(benchmark::State& state, Project project, Yardstick yardstick) {
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += bench_docs::Seconds(project);
        theirs += bench_docs::Seconds(yardstick);
    }
    bench_docs::ReportPair(state, ours / double(state.iterations()), theirs / double(state.iterations()));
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
    Kept(state.range(0));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t i = 0; i < p.a.Count(); i++) sum += p.a.GetAt(uint32_t(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * p.a.Count());
    state.SetLabel("kept numbers");
}

void BM_WalkForEach(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    Kept(state.range(0));
    for (auto _ : state) {
        uint64_t sum = 0;
        p.a.ForEach([&](uint32_t n) { sum += n; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * p.a.Count());
    state.SetLabel("kept numbers");
}

void BM_WalkVsSortedVector(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    Kept(state.range(0));
    const std::vector<uint32_t> v = Sorted(p.a);
    uint64_t a = 0, b = 0;
    Beside(
        state,
        [&] {
            a = 0;
            p.a.ForEach([&](uint32_t n) { a += n; });
            benchmark::DoNotOptimize(a);
        },
        [&] {
            b = 0;
            for (uint32_t n : v) b += n;
            benchmark::DoNotOptimize(b);
        });
    state.SetLabel("kept numbers");
    if (a != b) state.SkipWithError("walks differ");
}

// A first walk of a fresh copy of the pair's first set beside the sum over
// the sorted vector: with the visits summing the numbers as the yardstick
// does, or (decodeOnly) with visits that do nothing, which leaves the
// decoding alone.
void FirstWalk(benchmark::State& state, bool decodeOnly) {
    Pair& p = Sets(state.range(0));
    const std::vector<uint32_t> v = Sorted(p.a);
    double ours = 0, theirs = 0;
    uint64_t a = 0, b = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DocArray fresh(p.a);
        state.ResumeTiming();
        if (decodeOnly) {
            ours += bench_docs::Seconds([&] { fresh.ForEach([](uint32_t) {}); });
        } else {
            ours += bench_docs::Seconds([&] {
                a = 0;
                fresh.ForEach([&](uint32_t n) { a += n; });
                benchmark::DoNotOptimize(a);
            });
        }
        theirs += bench_docs::Seconds([&] {
            b = 0;
            for (uint32_t n : v) b += n;
            benchmark::DoNotOptimize(b);
        });
    }
    bench_docs::ReportPair(state, ours / double(state.iterations()), theirs / double(state.iterations()));
    state.SetLabel(DocArrayDecodeWay());
    if (!decodeOnly && a != b) state.SkipWithError("walks differ");
}

void BM_FirstWalkVsSortedVector(benchmark::State& state) { FirstWalk(state, false); }

// The decoding part of a first walk alone (visits that do nothing), beside
// the same yardstick: what a first walk costs above the visits themselves.
void BM_FirstWalkDecodeVsSortedVector(benchmark::State& state) { FirstWalk(state, true); }

// The two above by each way this processor has, the sets' own choice among
// them: the ways compared on one machine, and a figure for each way to set
// beside another processor's.
const bool kByWay = [] {
    for (const DocArrayDecoder& way : DocArrayDecodeWays()) {
        for (const bool decodeOnly : {false, true}) {
            const std::string name = std::string(decodeOnly ? "BM_FirstWalkDecodeByWayVsSortedVector/"
                                                            : "BM_FirstWalkByWayVsSortedVector/") +
                                     way.name;
            const char* wayName = way.name;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [wayName, decodeOnly](benchmark::State& state) {
                                             const std::string chosen = DocArrayDecodeWay();
                                             DocArrayUseDecodeWay(wayName);
                                             FirstWalk(state, decodeOnly);
                                             DocArrayUseDecodeWay(chosen.c_str());
                                         })
                ->Arg(4000000)
                ->Arg(20000000)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

void BM_GetAtWalkVsSortedVector(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    Kept(state.range(0));
    const std::vector<uint32_t> v = Sorted(p.a);
    uint64_t a = 0, b = 0;
    Beside(
        state,
        [&] {
            a = 0;
            for (int32_t i = 0; i < p.a.Count(); i++) a += p.a.GetAt(uint32_t(i));
            benchmark::DoNotOptimize(a);
        },
        [&] {
            b = 0;
            for (size_t i = 0; i < v.size(); i++) b += v[i];
            benchmark::DoNotOptimize(b);
        });
    state.SetLabel("kept numbers");
    if (a != b) state.SkipWithError("walks differ");
}

void BM_UnionVsSortedVector(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    const std::vector<uint32_t> va = Sorted(p.a), vb = Sorted(p.b);
    Beside(
        state,
        [&] {
            DocArray c(p.a);
            benchmark::DoNotOptimize(c.Union(p.b));
        },
        [&] {
            std::vector<uint32_t> c;
            c.reserve(va.size() + vb.size());
            std::set_union(va.begin(), va.end(), vb.begin(), vb.end(), std::back_inserter(c));
            benchmark::DoNotOptimize(c.data());
        });
}

void BM_IntersectVsSortedVector(benchmark::State& state) {
    Pair& p = Sets(state.range(0));
    const std::vector<uint32_t> va = Sorted(p.a), vb = Sorted(p.b);
    Beside(
        state,
        [&] {
            DocArray c(p.a);
            benchmark::DoNotOptimize(c.Intersect(p.b));
        },
        [&] {
            std::vector<uint32_t> c;
            c.reserve(std::min(va.size(), vb.size()));
            std::set_intersection(va.begin(), va.end(), vb.begin(), vb.end(), std::back_inserter(c));
            benchmark::DoNotOptimize(c.data());
        });
}

}  // namespace

BENCHMARK(BM_Copy)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Union)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intersect)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkByOrder)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForEach)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkVsSortedVector)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstWalkVsSortedVector)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstWalkDecodeVsSortedVector)
    ->Arg(4000000)
    ->Arg(20000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GetAtWalkVsSortedVector)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnionVsSortedVector)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntersectVsSortedVector)->Arg(4000000)->Arg(20000000)->Unit(benchmark::kMillisecond)->UseRealTime();
