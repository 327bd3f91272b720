// RunBenchmarks: Google Benchmark's main with a FailureReporter that turns a benchmark skipped with an error into
// exit code 1.
#include "../BenchRun.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Counters inline and no colour escapes, as the figures usually go to a file.
class FailureReporter : public benchmark::ConsoleReporter {
public:
    FailureReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};

}  // namespace

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FailureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
