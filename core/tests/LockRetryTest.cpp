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

TEST_F(LockRetryTest, GivesUpAfterTwentySeconds) {
    const DWORD start = now;
    LockRetry retry;
    while (!retry.Wait()) ASSERT_LT(sleeps.size(), 200u);
    DWORD waited = now - start;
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
