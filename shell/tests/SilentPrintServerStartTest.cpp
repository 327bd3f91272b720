// The real program on an X server, with CUPS_SERVER naming a server that
// takes the connection and never answers (an office server seen from away):
// the main window comes without waiting for it. Before, it came once libcups
// gave up, many seconds later. Timed beside a start whose server refuses at
// once, in the same session, so that a loaded machine slows both alike.
// Skipped without xvfb-run or xdotool.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EmptyDatabase.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

TEST(SilentPrintServerStart, TheMainWindowDoesNotWaitForThePrintServer) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xdotool or xwd";
    std::string server, refusing;
    const int listener = testsupport::BindLoopback(server);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 16), 0);
    // A port where nothing listens: refused at once, which is an answer.
    const int closed = testsupport::BindLoopback(refusing);
    ASSERT_GE(closed, 0);
    close(closed);

    TestFolder folder;
    fs::create_directories(folder.HostPath("cfg/tavrix"));
    const std::string base = MakeEmptyDatabase(folder.HostPath("base"));
    std::ofstream(folder.HostPath("cfg/tavrix/win.ini")) << "[Tavrix]\nBase=" << base << "\n";
    const std::string out = folder.HostPath("").string();
    // start SERVER NAME: the time from start to the main window in NAME-ms.txt,
    // then the program closed and its exit status in NAME-exit.txt.
    std::ofstream(folder.HostPath("run.sh")) << "cd '" << out << "'\n"
        << "start() {\n"
        << "  begin=$(date +%s%N)\n"
        << "  CUPS_SERVER=$1 XDG_CONFIG_HOME='" << out << "/cfg' '" << TAVRIX_PROGRAM << "' > $2.log 2>&1 &\n"
        << "  pid=$!\n"
        << "  timeout 120 xdotool search --sync --class TavrixWin > $2-windows.txt\n"
        << "  end=$(date +%s%N)\n"
        << "  echo $(( (end - begin) / 1000000 )) > $2-ms.txt\n"
        << "  sleep 0.5\n  xdotool key alt+F4\n"
        << "  for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        << "  kill -9 $pid 2>/dev/null\n"
        << "  wait $pid; echo $? > $2-exit.txt\n"
        << "}\n"
        << "start " << refusing << " refusing\n"
        << "start " << server << " silent\n";
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" + out +
                                "/run.sh' > '" + out + "/xvfb.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("xvfb.log");
    close(listener);
    for (const char* name : {"refusing", "silent"}) {
        const std::string log = folder.Read(std::string(name) + ".log");
        EXPECT_FALSE(folder.Read(std::string(name) + "-windows.txt").empty()) << name << ": " << log;
        EXPECT_EQ(folder.Read(std::string(name) + "-exit.txt"), "0\n") << name << ": " << log;
    }
    // Waiting for the silent server would add the five seconds it is given
    // before it counts as silent; not waiting adds the start's short first
    // look (under half a second).
    const int refusingMs = std::atoi(folder.Read("refusing-ms.txt").c_str());
    const int silentMs = std::atoi(folder.Read("silent-ms.txt").c_str());
    EXPECT_LT(silentMs, refusingMs + 3000) << "refusing " << refusingMs << " ms, silent " << silentMs << " ms\n"
                                           << folder.Read("silent.log");
}

}  // namespace
}  // namespace shell_test
