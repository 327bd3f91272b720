// LockRetry gives up after twenty seconds of short growing waits, and two waiters draw different waits.
#include <gtest/gtest.h>

#include <vector>

#include "core/LockRetry.h"
#include "platform/system.h"

namespace {

// A clock that moves only when someone sleeps.
class LockRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClock([this] { return now; },
                           [this](DWORD ms) {
                               sleeps.push_back(ms);
                               now += ms;
                           });
    }
    void TearDown() override { platform::SetClock(nullptr, nullptr); }

    DWORD now = 0xFFFFF000;  // wraps during the wait
    std::vector<DWORD> sleeps;
};

TEST_F(LockRetryTest, GivesUpAfterTwentySecondsOfShortGrowingWaits) {
    const DWORD start = now;
    LockRetry retry;
    while (!retry.Wait()) ASSERT_LT(sleeps.size(), 5000u);
    DWORD waited = now - start;
    EXPECT_GT(waited, 20000u);
    EXPECT_LE(waited, 20000u + kMaxLockWaitMs);
    ASSERT_GT(sleeps.size(), 10u);
    EXPECT_LE(sleeps[0], 1u);  // the first retry comes at once
    for (DWORD ms : sleeps) {
        EXPECT_GE(ms, 1u);
        EXPECT_LE(ms, kMaxLockWaitMs);
    }
    // Later waits are longer, but never long enough to starve a waiter.
    EXPECT_GE(sleeps[sleeps.size() / 2], kMaxLockWaitMs / 2);
    EXPECT_EQ(retry.Wait(), 1);
}

TEST_F(LockRetryTest, WaitersDrawDifferentWaits) {
    LockRetry a, b;
    std::vector<DWORD> first, second;
    for (int i = 0; i < 20; i++) {
        a.Wait();
        first.push_back(sleeps.back());
        b.Wait();
        second.push_back(sleeps.back());
    }
    EXPECT_NE(first, second);
}

}  // namespace
