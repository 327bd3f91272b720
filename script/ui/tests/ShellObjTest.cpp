// "Shell" against programs of the test's own put first on PATH: this test
// program itself stands in for the started program and for xdg-open (it
// records its argv and folder and exits before the tests run), and a small
// script answers for xdg-mime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LibraryTestSupport.h"
#include "core/Paths.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/shellexec.h"
#include "scriptui/ShellObj.h"
#include "testsupport/TestFolder.h"

namespace {

constexpr const char* kRecordVariable = "SCRIPTUI_TEST_RECORD";

// Started as a recorder: argv one per line, then the working folder.
const bool recorder = [] {
    const char* file = getenv(kRecordVariable);
    if (!file) return false;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(in)), {});
    std::string out;
    for (char c : args) out += c ? c : '\n';
    out += "cwd=" + std::filesystem::current_path().string() + "\n";
    std::string temp = std::string(file) + ".part";
    std::ofstream(temp, std::ios::binary) << out;
    std::filesystem::rename(temp, file);
    _exit(0);
}();

class ShellObjTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)recorder;
        LinkScriptUiClasses();
        const std::string bin = folder.HostPath("bin").string();
        std::filesystem::create_directories(bin);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::filesystem::create_symlink(self, bin + "/prog");
        std::filesystem::create_symlink(self, bin + "/xdg-open");
        const std::string mime = bin + "/xdg-mime";
        std::ofstream(mime) << "#!/bin/sh\n"
                               "case \"$3\" in\n"
                               "  x-scheme-handler/desk) echo desk.desktop ;;\n"
                               "  text/plain) echo editor.desktop ;;\n"
                               "  x-scheme-handler/*) ;;\n"
                               "  *) echo text/plain ;;\n"
                               "esac\n";
        std::filesystem::permissions(mime, std::filesystem::perms::owner_all);
        oldPath = getenv("PATH");
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        record = folder.HostPath("record.txt").string();
        setenv(kRecordVariable, record.c_str(), 1);
        platform::SetConfigFolder(folder.HostPath("").string());
        folder.Write("registry.ini",
                     "[HKCR\\x-test]\nURL Protocol=\n[HKCR\\x-test\\Shell\\Open\\Command]\n@=prog %1\n");
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv(kRecordVariable);
    }
    // What the started program recorded (waits for it: a sanitized start of
    // this program takes seconds on a loaded machine).
    std::string Recorded() {
        for (int i = 0; i < 6000 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(record);
        return text;
    }

    TestFolder folder;
    std::string oldPath, record;
    librarytest::SourceRun run;
};

std::string ProgramFolder() {
    char path[300];
    MakeProgramPath(".", path, sizeof path);
    return std::filesystem::canonical(platform::ToHostPath(path)).string();
}

TEST_F(ShellObjTest, ExecuteStartsTheProgramWithAnArgumentVector) {
    EXPECT_EQ(run.Text("return Shell.Execute('prog a;b $(x) `y` \"c d\"');"), "True");
    EXPECT_EQ(Recorded(), "prog\na;b\n$(x)\n`y`\nc d\ncwd=" + ProgramFolder() + "\n");
    // A directory argument is the working folder.
    EXPECT_EQ(run.Text("return Shell.Execute('prog', '" + folder.SystemPath("bin") + "');"), "True");
    EXPECT_EQ(Recorded(), "prog\ncwd=" + folder.HostPath("bin").string() + "\n");
    EXPECT_EQ(run.Text("return Shell.Execute('no-such-program-here x');"), "False");
}

TEST_F(ShellObjTest, DocumentsAndUrlsGoToXdgOpen) {
    folder.Write("a doc;x.txt", "text");
    const std::string document = folder.SystemPath("a doc;x.txt");
    // A path with a blank cannot come through "Execute" (it splits there),
    // so the platform call is asked directly.
    ShellExecuteA(nullptr, nullptr, document.c_str(), nullptr, nullptr, 5);
    EXPECT_EQ(Recorded(), "xdg-open\n" + folder.HostPath("a doc;x.txt").string() + "\ncwd=" +
                              std::filesystem::current_path().string() + "\n");
    EXPECT_EQ(run.Text("return Shell.Execute('http://example.invalid/a?b=$(c)');"), "True");
    EXPECT_EQ(Recorded().substr(0, 40), "xdg-open\nhttp://example.invalid/a?b=$(c)");
}

TEST_F(ShellObjTest, CanExecuteAndMachineName) {
    const struct {
        std::string name;
        const char* answer;
    } cases[] = {
        {"x-test:abc", "True"},       // a registry scheme key
        {"desk:abc", "True"},         // a scheme the desktop knows
        {"nowhere:abc", "False"},     // unknown: FindExecutable on the whole text
        {"prog", "True"},             // an executable through PATH
        {folder.SystemPath("registry.ini"), "True"},  // a document with a default application
        {folder.SystemPath("missing.txt"), "False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run.Text("return Shell.CanExecute('" + c.name + "');"), c.answer) << c.name;
    char user[200];
    DWORD length = sizeof user;
    ASSERT_EQ(WNetGetUserA(nullptr, user, &length), 0u);
    EXPECT_EQ(run.Text("return Shell.MachineName();"), user);
    EXPECT_EQ(run.Fails("return Shell.toString();"), 7010);
    EXPECT_EQ(run.Fails("Shell.Execute = 1;"), 7010);
}

}  // namespace
