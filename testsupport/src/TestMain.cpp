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

}  // namespace testsupport

int main(int argc, char** argv) {
    // A test program a test started (a death test's child, a copy run from
    // a folder of its own) stays in the folder of the one that started it.
    if (const char* outer = std::getenv("TAVRIX_TEST_ENV"); outer && std::filesystem::is_directory(outer)) {
        testsupport::IsolateFromMachine(outer);
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    char pattern[] = "/tmp/tavrix-testenv-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::perror("tavrix tests: no folder for the test environment");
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
    const int rc = RUN_ALL_TESTS();
    if (rc == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    } else {
        std::fprintf(stderr, "tavrix tests: the failed run's files stay in %s\n", folder.c_str());
    }
    return rc;
}
