// The program's files linked (or copied) into a folder of a test's own,
// beside each other as the build leaves them, so that a real start finds
// what it looks for in its own folder. Files the build did not make (a
// dictionary, say) are left out.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

extern "C" char** environ;

inline void PlaceProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                         std::initializer_list<const char*> extra = {}) {
    namespace fs = std::filesystem;
    const fs::path built = program.parent_path();
    fs::create_directories(folder);
    auto place = [&](const char* name) {
        if (!fs::exists(built / name)) return;
        std::error_code failed;
        fs::create_hard_link(built / name, folder / name, failed);
        if (failed) fs::copy_file(built / name, folder / name);
    };
    for (const char* name : {"tavrix32", "taveng32.dll", "TAVI32.DLL", "QZM32.dll"}) place(name);
    for (const char* name : extra) place(name);
}

// A test whose process must run from a folder holding only the program's
// files (the program folder is the folder of the running program, and a
// build folder may hold a database beside the test programs) runs itself
// again from such a folder: the test program is placed in folder beside the
// program's files and started on the current test alone. The copy sees
// TAVRIX_PLACED set and does the test's work; this process answers the
// copy's exit status (0 when its test passed) and shows its output.
inline bool RunningPlaced() { return std::getenv("TAVRIX_PLACED") != nullptr; }

inline int RunPlaced(const std::filesystem::path& program, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    PlaceProgram(program, folder);
    std::error_code failed;
    fs::create_hard_link(self, folder / self.filename(), failed);
    if (failed) fs::copy_file(self, folder / self.filename(), fs::copy_options::overwrite_existing);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string exe = (folder / self.filename()).string();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env{"TAVRIX_PLACED=1"};
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The copy runs exactly the one test, whatever share of a program
        // this process runs.
        if (v.rfind("GTEST_", 0) == 0 || v.rfind("TAVRIX_PLACED=", 0) == 0) continue;
        env.push_back(v);
    }
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    if (posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
