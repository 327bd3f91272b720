// The real program started where no display opens says so and ends with 1,
// instead of showing its windows to nobody and waiting on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testsupport/TestFolder.h"

namespace shell_test {
namespace {

TEST(NoDisplayStart, TheProgramSaysSoAndEnds) {
    TestFolder folder;
    const std::string home = folder.HostPath("").string();
    struct Case {
        const char* display;  // nullptr: not set
        const char* said;
    };
    for (const Case& c : {Case{nullptr, "(DISPLAY is not set)"}, Case{":987", ":987"}}) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        std::string command = "cd '" + home + "' && env -u TAVRIX_HEADLESS -u DISPLAY XDG_CONFIG_HOME='" + home + "' ";
        if (c.display) command += std::string("DISPLAY=") + c.display + " ";
        command += "timeout 120 '" TAVRIX_PROGRAM "' 2>&1; echo \"exit $?\"";
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string said;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, out)) said.append(buf, n);
        pclose(out);
        EXPECT_NE(said.find(std::string("cannot open the X display ") + c.said), std::string::npos) << said;
        EXPECT_NE(said.find("exit 1\n"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace shell_test
