// WndYield yields at most every 500 ms and sees a waiting key without taking it.
#include <gtest/gtest.h>

#include <vector>

#include "database/app/DataBaseHooks.h"
#include "database/app/DataBaseYield.h"
#include "platform/headless.h"
#include "platform/messages.h"
#include "platform/system.h"

namespace {

// Keeps the second argument of each Yield; the test passes its own time offset there, so the list
// shows when yields happened.
class CountingYield : public WndYield {
public:
    void Yield(uint32_t, uint32_t done, uint32_t) override { yields.push_back(done); }
    std::vector<uint32_t> yields;  // done of every yield
};

int pumped = 0;

}  // namespace

TEST(WndYield, YieldsAtMostEvery500MsAndSeesAWaitingKeyWithoutTakingIt) {
    platform::headless::Reset();
    const DWORD start = platform::headless::Now();
    ASSERT_EQ(GetTickCount(), start);  // the virtual clock
    CountingYield yield;
    for (uint32_t t : {0u, 100u, 499u, 500u, 999u, 1200u, 1699u, 1700u}) {
        // Advancing by the difference makes each t an offset from start: going from 100 to 499
        // moves the clock 399 ms.
        platform::headless::AdvanceClock(start + t - platform::headless::Now());
        yield.Progress(0, t, 2000);
    }
    // The interval runs from the last yield: 999 is 499 ms after 500 and is held back, 1200
    // yields, so 1699 waits and 1700 passes.
    EXPECT_EQ(yield.yields, (std::vector<uint32_t>{0, 500, 1200, 1700}));

    EXPECT_EQ(yield.KeyPressed(), 0);
    PostMessageA(nullptr, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(yield.KeyPressed(), 1);
    EXPECT_EQ(yield.KeyPressed(), 1);  // still waiting
    platform::headless::Reset();

    pumped = 0;
    GetDataBaseHooks().pumpMessage = [] { ++pumped; };
    WndYield plain;
    // A new object's first call yields at once.
    plain.Progress(0, 0, 0);
    GetDataBaseHooks().pumpMessage = nullptr;
    EXPECT_EQ(pumped, 1);
}
