// The main of every test program: the process is isolated from the machine
// (see Isolation.h) in a folder of its own before any test runs. The tests'
// temporary files (testing::TempDir()) live in it too, screen dumps of whole
// walks included, so the folder goes when the tests pass and stays for a look
// when one failed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Isolation.h"

namespace testsupport {

std::string NoServerSocket(const std::string& folder) { return folder + "/no-server.sock"; }

void IsolateFromMachine(const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string home = folder + "/home", cups = folder + "/cups";
    fs::create_directories(home + "/.cups");
    fs::create_directories(cups);
    // libcups takes ServerName from client.conf only when CUPS_SERVER is
    // unset; both name the missing socket, and neither file names a default
    // destination.
    for (const std::string& conf : {cups + "/client.conf", home + "/.cups/client.conf"})
        std::ofstream(conf) << "ServerName " << NoServerSocket(folder) << "\n";
    for (const std::string& options : {cups + "/lpoptions", home + "/.cups/lpoptions"}) std::ofstream{options};
    setenv("HOME", home.c_str(), 1);
    setenv("CUPS_SERVERROOT", cups.c_str(), 1);
    setenv("CUPS_SERVER", NoServerSocket(folder).c_str(), 1);
    for (const char* name : {"CUPS_USER", "CUPS_ENCRYPTION", "CUPS_EXPIREDCERTS", "CUPS_ANYROOT", "CUPS_GSSSERVICENAME",
                             "LPDEST", "PRINTER", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
}

namespace {

// Under CI (CI=true) a test that skips fails by name: ctest counts a shard
// whose tests skipped as passed, so a missing tool or data set would hide
// the checks that need it. Only a test's part that the test's own child
// process runs ("run by ..." when started on its own) may skip. It hears
// the test's end before the printer does, so the test prints as failed.
class SkipsFailUnderCi : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const testing::TestPartResult& part = result.GetTestPartResult(i);
            if (!part.skipped()) continue;
            const std::string why = part.message() ? part.message() : "";
            if (why.rfind("run by ", 0) == 0 || why.rfind("runs inside ", 0) == 0) return;
            ADD_FAILURE_AT(part.file_name() ? part.file_name() : "?", part.line_number())
                << "skipped under CI (CI=true), where what a test needs must be there: " << why;
            return;
        }
    }
};

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

void FailSkipsUnderCi() {
    if (!UnderCi()) return;
    // Listeners hear a test's end in the reverse order of their adding.
    testing::UnitTest::GetInstance()->listeners().Append(new SkipsFailUnderCi);
}

// The folder for the test environment: under TMPDIR when it names a folder.
std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp && std::filesystem::is_directory(tmp) ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

}  // namespace testsupport

int main(int argc, char** argv) {
    // A test program a test started (a death test's child, a copy run from
    // a folder of its own) stays in the folder of the one that started it.
    if (const char* outer = std::getenv("TAVRIX_TEST_ENV"); outer && std::filesystem::is_directory(outer)) {
        testsupport::IsolateFromMachine(outer);
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    std::string pattern = testsupport::TempBase() + "/tavrix-testenv-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (!made) {
        std::perror(("tavrix tests: no folder for the test environment in " + testsupport::TempBase()).c_str());
        return 2;
    }
    const std::string folder = made;
    chmod(folder.c_str(), 0700);
    testsupport::IsolateFromMachine(folder);
    setenv("TAVRIX_TEST_ENV", folder.c_str(), 1);
    const std::string temp = folder + "/tmp/";
    std::filesystem::create_directories(temp);
    setenv("TEST_TMPDIR", temp.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    testsupport::FailSkipsUnderCi();
    const int rc = RUN_ALL_TESTS();
    if (rc == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    } else {
        std::fprintf(stderr, "tavrix tests: the failed run's files stay in %s\n", folder.c_str());
    }
    return rc;
}
