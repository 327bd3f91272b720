// Fixtures of the platform tests: a fresh temporary folder that also serves
// as the configuration folder, and a forked child that holds something while
// the parent checks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/profile.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tavrix-platform-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        std::filesystem::create_directory(root + "/config");
        platform::SetConfigFolder(root + "/config");
    }
    void TearDown() override {
        platform::SetConfigFolder("");
        std::filesystem::remove_all(root);
    }
    // Linux path of a name in the folder.
    std::string Path(const std::string& name) const { return root + "/" + name; }
    void MakeFile(const std::string& name, const std::string& content = "") const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string root;
};

// Runs action in a forked child, which reports whether it succeeded and then
// holds whatever it took until the object is destroyed.
class Child {
public:
    explicit Child(const std::function<bool()>& action) {
        if (pipe(toParent) != 0 || pipe(toChild) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            char ok = action() ? 1 : 0, go;
            if (write(toParent[1], &ok, 1) != 1 || read(toChild[0], &go, 1) < 0) _exit(2);
            _exit(0);
        }
        char ok = 0;
        succeeded = read(toParent[0], &ok, 1) == 1 && ok == 1;
    }
    ~Child() {
        char go = 1;
        if (write(toChild[1], &go, 1) != 1) kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
    }
    bool succeeded = false;

private:
    int toParent[2], toChild[2];
    pid_t pid;
};
