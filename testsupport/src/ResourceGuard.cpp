// Linked into every test program: a string or dialog template that a test
// asked for and no resource library held fails that test.
#include "testsupport/ResourceGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/resources.h"

void CheckMissingResources() {
    for (const std::string& id : platform::TakeMissingResources())
        ADD_FAILURE() << "asked for and found in no resource library: " << id;
}

namespace {

// End events reach the listeners last-appended first: the failure is
// counted before the test's result is printed.
class ResourceGuard : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { CheckMissingResources(); }
};

// Installed where TAVRIX_RESOURCE_GUARD is set, until every test program
// passes with it.
[[maybe_unused]] const bool installed = [] {
    if (!std::getenv("TAVRIX_RESOURCE_GUARD")) return false;
    testing::UnitTest::GetInstance()->listeners().Append(new ResourceGuard);
    return true;
}();

}  // namespace
