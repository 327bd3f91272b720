// The guard every test program carries: a string or dialog template asked
// for and found in no resource library fails the test that asked. Here the
// ids are missing on purpose and the guard's failure is caught.
#include <gtest/gtest-spi.h>

#include "ShellFixture.h"
#include "core/Resources.h"
#include "platform/resources.h"
#include "testsupport/ResourceGuard.h"

namespace shell_test {
namespace {

TEST_F(ShellTest, TheGuardFailsATestThatAsksForAMissingStringOrDialog) {
    // Present: nothing recorded.
    EXPECT_STREQ(LoadResString(4026), "Clipboard contains some data.\nLeave this data on the clipboard?");
    EXPECT_TRUE(platform::TakeMissingResources().empty());

    EXPECT_STREQ(LoadResString(64999), "");
    // An override is no miss.
    SetStringOverride(64997, "set at run time");
    EXPECT_STREQ(LoadResString(64997), "set at run time");
    RemoveStringOverride(64997);
    EXPECT_NONFATAL_FAILURE(CheckMissingResources(), "string 64999");
    EXPECT_TRUE(platform::TakeMissingResources().empty()) << "checking empties the record";

    EXPECT_THROW(FindResourceData(64998, RT_DIALOG), Error);
    EXPECT_NONFATAL_FAILURE(CheckMissingResources(), "dialog 64998");
}

}  // namespace
}  // namespace shell_test
