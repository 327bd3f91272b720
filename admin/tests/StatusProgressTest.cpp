// The scoped status-bar gauge: only a total above the threshold, and only
// the outermost of nested gauges, reaches the status bar; nothing without a
// main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatusProgress.h"
#include "database/app/DataBaseHooks.h"

namespace {

// Checks when a Gauge reaches the status bar, using hooks that log calls and keep a fake state in
// gActive. Beginning sets that state to 1 and ending sets it to 0, so nested gauges see the outer
// one as running.
std::vector<std::string> gCalls;
// -1 means no main window, 0 an idle status bar, 1 a running progress. SetUp leaves it alone, so
// each test sets it first.
int gActive = -1;

class StatusProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GetDataBaseHooks();
        DataBaseHooks& hooks = GetDataBaseHooks();
        hooks.beginStatusProgress = [](const char* text, const char*, uint32_t total) {
            gCalls.push_back(std::string("begin ") + text + " " + std::to_string(total));
            gActive = 1;
        };
        hooks.stepStatusProgress = [](const char*, uint32_t done) { gCalls.push_back("step " + std::to_string(done)); };
        hooks.endStatusProgress = [] {
            gCalls.push_back("end");
            gActive = 0;
        };
        hooks.statusProgressActive = [] { return gActive; };
        gCalls.clear();
    }
    void TearDown() override { GetDataBaseHooks() = saved; }
    DataBaseHooks saved;
};

TEST_F(StatusProgressTest, OutermostGaugeAboveItsThresholdOnly) {
    gActive = 0;
    {
        Gauge outer("Copying", "100%", 10);
        outer.Step(nullptr, 3);
        {
            Gauge inner("Packing", "100%", 50);
            EXPECT_FALSE(inner.Started());
            // A gauge that did not start swallows its steps, and its destructor sends no "end"
            // that would close the outer one.
            inner.Step(nullptr, 7);
        }
        // A total of 5 against a threshold of 5 is not enough; it must be greater.
        Gauge small("Reading", "", 5, 5);  // not above its threshold
        EXPECT_FALSE(small.Started());
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"begin Copying 10", "step 3", "end"}));
}

TEST_F(StatusProgressTest, NothingWithoutAMainWindow) {
    gActive = -1;
    {
        Gauge gauge("Copying", "", 10);
        gauge.Step(nullptr, 1);
        EXPECT_FALSE(gauge.Started());
    }
    // A missing hook counts the same as no main window, so IsProgressRunning gives -1.
    GetDataBaseHooks().statusProgressActive = nullptr;
    { Gauge gauge("Copying", "", 10); }
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(IsProgressRunning(), -1);
}

}  // namespace
