// The kept threads of the sliced checks: every slice runs once, a failure
// comes back to the caller once all slices ended, and a caller that meets
// the threads busy runs its slices itself.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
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

// However many slices a job has, no more threads work on it than the cores
// the process may use: a job under one core runs on the caller alone.
TEST(SliceWorkersTest, TheThreadsThatWorkAreThoseOfTheAllowedCores) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // Threads made while all cores were allowed are kept meanwhile.
    RunSlices(64, [](size_t) {});
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; c++)
        if (CPU_ISSET(c, &saved)) cores.push_back(c);
    for (size_t allowed = 1; allowed <= cores.size(); allowed++) {
        SCOPED_TRACE(allowed);
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (size_t i = 0; i < allowed; i++) CPU_SET(cores[i], &mask);
        ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
        EXPECT_EQ(SliceThreads(), allowed);
        std::mutex guard;
        std::set<std::thread::id> seen;
        RunSlices(64, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(guard);
            seen.insert(std::this_thread::get_id());
        });
        EXPECT_LE(seen.size(), allowed);
        if (allowed == 1) {
            EXPECT_EQ(seen.count(std::this_thread::get_id()), 1u);
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}
