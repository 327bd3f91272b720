// The benchmark programs' main: RunBenchmarks, so a benchmark that could not measure fails the run.
#include "../BenchRun.h"

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
