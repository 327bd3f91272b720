// The kept threads of the sliced checks: every slice runs once, a failure
// comes back to the caller once all slices ended, and a caller that meets
// the threads busy runs its slices itself.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "SliceWorkers.h"

TEST(SliceWorkersTest, EverySliceRunsOnceAndTheFirstFailureComesBackAfterAllEnded) {
    for (const size_t slices : {size_t(0), size_t(1), size_t(3), size_t(40)}) {
        std::vector<std::atomic<int>> runs(slices);
        RunSlices(slices, [&](size_t k) { ++runs[k]; });
        for (size_t k = 0; k < slices; ++k) EXPECT_EQ(runs[k], 1) << slices << " slices, slice " << k;
    }
    std::atomic<int> ended{0};
    EXPECT_THROW(RunSlices(16,
                           [&](size_t k) {
                               ++ended;
                               if (k % 5 == 2) throw std::runtime_error("slice");
                           }),
                 std::runtime_error);
    EXPECT_EQ(ended, 16);
    // The threads serve the next caller as before.
    std::atomic<int> sum{0};
    RunSlices(8, [&](size_t k) { sum += int(k); });
    EXPECT_EQ(sum, 28);
}

TEST(SliceWorkersTest, ASliceThatSplitsAgainRunsItsOwnSlicesItself) {
    std::atomic<int> inner{0};
    RunSlices(4, [&](size_t) { RunSlices(5, [&](size_t) { ++inner; }); });
    EXPECT_EQ(inner, 20);
}
