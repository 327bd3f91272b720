#include <gtest/gtest.h>

#include <vector>

#include "core/LockRetry.h"
#include "testsupport/FakeClock.h"

namespace {

TEST(LockRetryTest, GivesUpAfterTwentySeconds) {
    FakeClock clock;
    clock.now = 0xFFFFF000;  // wraps during the wait
    const DWORD start = clock.now;
    LockRetry retry;
    std::vector<DWORD> sleeps;  // how long each wait slept
    for (DWORD before = clock.now; !retry.Wait(); before = clock.now) {
        sleeps.push_back(clock.now - before);
        ASSERT_LT(sleeps.size(), 200u);
    }
    EXPECT_EQ(clock.sleeps, int(sleeps.size()));
    DWORD waited = clock.now - start;
    EXPECT_GT(waited, 20000u);
    EXPECT_LE(waited, 20000u + 455u);
    ASSERT_FALSE(sleeps.empty());
    for (DWORD ms : sleeps) {
        EXPECT_EQ(ms, sleeps[0]);  // fixed for one object
        EXPECT_GE(ms, 200u);
        EXPECT_LE(ms, 455u);
    }
    EXPECT_EQ(retry.Wait(), 1);
}

}  // namespace
