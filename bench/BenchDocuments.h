// The benchmarks' side of the generated documents (demo/GeneratedDocuments.h,
// shared with the demo maker's library): the document count, timing and the
// side-by-side report of a measure beside its yardstick.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "demo/GeneratedDocuments.h"

namespace bench_docs {

using namespace gen_docs;

// The count named by the environment variable, else 100,000: also when the
// variable is empty, holds more than digits or names no documents at all.
inline uint32_t DocumentCount(const char* variable) {
    constexpr uint32_t kDefault = 100000;
    const char* count = std::getenv(variable);
    if (!count || *count < '0' || *count > '9') return kDefault;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(count, &end, 10);
    return *end || value == 0 || value > UINT32_MAX ? kDefault : uint32_t(value);
}

// Seconds of a run of f.
template <class F>
double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A measure beside its yardstick on the same data: both times and their
// ratio (above 1: the project is slower).
inline void ReportPair(benchmark::State& state, double projectSeconds, double yardstickSeconds) {
    state.counters["project_s"] = projectSeconds;
    state.counters["yardstick_s"] = yardstickSeconds;
    state.counters["ratio"] = yardstickSeconds > 0 ? projectSeconds / yardstickSeconds : 0;
}

// The project's time of a measure, kept by name for the yardstick that runs
// after it.
inline std::map<std::string, double>& ProjectSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

}  // namespace bench_docs
