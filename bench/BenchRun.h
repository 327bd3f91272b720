// Running the registered benchmarks: as Google Benchmark's own main does,
// but a run in which a benchmark could not measure (it skipped with an
// error) ends with exit code 1, so that nothing reported is never taken
// for a success.
#pragma once

int RunBenchmarks(int argc, char** argv);
