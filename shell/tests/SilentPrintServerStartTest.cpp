// The real program on an X server, with CUPS_SERVER naming a server that
// takes the connection and never answers (an office server seen from away):
// the main window comes without waiting for it. Before, it came once libcups
// gave up, many seconds later. Skipped without xvfb-run or xdotool.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EmptyDatabase.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

TEST(SilentPrintServerStart, TheMainWindowDoesNotWaitForThePrintServer) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xdotool or xwd";
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    TestFolder folder;
    fs::create_directories(folder.HostPath("cfg/tavrix"));
    const std::string base = MakeEmptyDatabase(folder.HostPath("base"));
    std::ofstream(folder.HostPath("cfg/tavrix/win.ini")) << "[Tavrix]\nBase=" << base << "\n";
    const std::string out = folder.HostPath("").string();
    std::ofstream(folder.HostPath("run.sh")) << "cd '" << out << "'\n"
        << "start=$(date +%s%N)\n"
        << "CUPS_SERVER=" << server << " XDG_CONFIG_HOME='" << out << "/cfg' '" << TAVRIX_PROGRAM
        << "' > program.log 2>&1 &\n"
        << "pid=$!\n"
        << "timeout 120 xdotool search --sync --class TavrixWin > windows.txt\n"
        << "end=$(date +%s%N)\n"
        << "echo $(( (end - start) / 1000000 )) > ms.txt\n"
        << "sleep 0.5\nxdotool key alt+F4\n"
        << "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        << "kill -9 $pid 2>/dev/null\n"
        << "wait $pid; echo $? > exit.txt\n";
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" + out +
                                "/run.sh' > '" + out + "/xvfb.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("xvfb.log");
    close(listener);
    EXPECT_FALSE(folder.Read("windows.txt").empty()) << folder.Read("program.log");
    // Far below the five seconds the server is given before it counts as
    // silent; the start itself takes well under one.
    EXPECT_LT(std::atoi(folder.Read("ms.txt").c_str()), 4500) << folder.Read("program.log");
    EXPECT_EQ(folder.Read("exit.txt"), "0\n") << folder.Read("program.log");
}

}  // namespace
}  // namespace shell_test
