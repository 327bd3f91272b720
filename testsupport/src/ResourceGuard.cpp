// Linked into every test program: a string or dialog template that a test
// asked for and no resource library held fails that test.
#include "testsupport/ResourceGuard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/resources.h"

void CheckMissingResources() { DrainMadeUpResources({}); }

void DrainMadeUpResources(std::initializer_list<std::string> madeUp) {
    for (const std::string& id : platform::TakeMissingResources())
        if (std::find(madeUp.begin(), madeUp.end(), id) == madeUp.end())
            ADD_FAILURE() << "asked for and found in no resource library: " << id;
}

namespace {

// End events reach the listeners last-appended first: the failure is
// counted before the test's result is printed.
class ResourceGuard : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { CheckMissingResources(); }
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResourceGuard);
    return true;
}();

}  // namespace
