/*
 * Runs both sides of a two-process test from one program, which talk only through marker files
 * sharing a path prefix. The parent starts its own executable again through the shell and polls
 * for ".ready" or ".done"; its destructor writes ".release" and waits for ".done". The child does
 * its work in a test environment's SetUp and leaves the process there.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/Error.h"
#include "core/File.h"

namespace {

// Looks every 5 ms and answers false once the time is up.
bool WaitFor(const std::string& path, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Touch(const std::string& path) { std::ofstream(path) << ""; }

// The child's side: runs before any test of the child program, then ends it.
class ChildEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* hold = std::getenv("TAVRIX_TEST_CHILD");
        if (!hold) return;
        std::string marker = std::getenv("TAVRIX_TEST_MARKER");
        try {
            File file;
            if (std::string(hold) == "lock") {
                file.Open(std::getenv("TAVRIX_TEST_FILE"), 0);
                file.LockRange(uint32_t(std::atol(std::getenv("TAVRIX_TEST_OFFSET"))),
                               uint32_t(std::atol(std::getenv("TAVRIX_TEST_LENGTH"))));
            } else {
                file.OpenExclusive(std::getenv("TAVRIX_TEST_FILE"));
            }
            Touch(marker + ".ready");
            // The limit lets the child end by itself if the parent never releases it.
            WaitFor(marker + ".release", 30);
        } catch (const Error&) {
            Touch(marker + ".failed");
        }
        // By now file has gone out of scope, on success and on error alike, so ".done" tells the
        // parent that the file is closed.
        Touch(marker + ".done");
        std::_Exit(0);
    }
};

// Registered during static initialization, before the tests are run.
[[maybe_unused]] ::testing::Environment* const childEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChildEnvironment);

}  // namespace

// Gives the child program one test to run, so that its environment is set up.
TEST(ChildProcess, RunsOnlyWhenAsked) { EXPECT_EQ(std::getenv("TAVRIX_TEST_CHILD"), nullptr); }

ChildProcess::ChildProcess(const TestFolder& folder, Hold hold, const std::string& file, uint32_t offset,
                           uint32_t length)
    : marker(folder.HostPath("child").string()) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = std::string("TAVRIX_TEST_CHILD=") + (hold == kLockRange ? "lock" : "exclusive") +
                          " TAVRIX_TEST_FILE='" + file + "' TAVRIX_TEST_MARKER='" + marker +
                          "' TAVRIX_TEST_OFFSET=" + std::to_string(offset) +
                          " TAVRIX_TEST_LENGTH=" + std::to_string(length) + " '" + self +
                          "' --gtest_filter=ChildProcess.* >/dev/null 2>&1 &";
    // The trailing & makes the shell return at once, so 0 means only that the command was
    // launched, not that the file is held.
    if (std::system(command.c_str()) != 0) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(marker + ".ready")) {
            ready = true;
            return;
        }
        // ".done" without ".ready" means the child could not get hold of the file, so ready stays
        // false.
        if (std::filesystem::exists(marker + ".done")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ChildProcess::~ChildProcess() {
    Touch(marker + ".release");
    WaitFor(marker + ".done", 20);
}
