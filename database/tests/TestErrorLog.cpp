// Volumes the tests damage on purpose write to the error log when they
// close: for this test program that log is the null device, not a file
// beside the program. Tests that read the log point it elsewhere for
// themselves. Set when the tests start, after every static object (the
// system settings name their own log).
#include <gtest/gtest.h>

#include <string>

#include "core/Error.h"
#include "platform/paths.h"

namespace {

class NullErrorLog : public ::testing::Environment {
public:
    void SetUp() override {
        GetErrorHooks().logFileName = [] {
            static const std::string none = platform::ToSystemPath("/dev/null");
            return none.c_str();
        };
    }
};

[[maybe_unused]] ::testing::Environment* const gNullErrorLog =
    ::testing::AddGlobalTestEnvironment(new NullErrorLog);

}  // namespace
