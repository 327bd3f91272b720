// The update volumes of a program started from another current folder: the
// real program, linked into a folder of its own beside a database volume and
// "operup/NEWS.udb", runs under Xvfb from an unrelated current folder that
// holds an "operup" of its own. A first start (empty Home) takes the folder
// beside the program and records it; a second start reads it back from the
// configuration. Both times the program holds NEWS.udb open once its frame is
// up, never the decoy, and ends with 0. Skipped without xvfb-run or xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EmptyDatabase.h"
#include "testsupport/PlaceProgram.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// One start from the folder "elsewhere": the open files once the frame is
// up go to fds-<run>.txt, the exit code to exit-<run>.txt.
std::string RunScript(const std::string& out, const std::string& run) {
    return "cd '" + out + "/elsewhere'\n"
           "XDG_CONFIG_HOME='" + out + "/cfg' '" + out + "/prog/tavrix32' > '" + out + "/program-" + run +
           ".log' 2>&1 &\n"
           "pid=$!\n"
           "timeout 90 xdotool search --sync --class TavrixWin > /dev/null\n"
           // Every thread of the program asleep: its start is done.
           "asleep() { for t in /proc/$pid/task/*/stat; do case \"$(sed 's/.*) //' \"$t\" 2>/dev/null)\" in "
           "R*|D*) return 1 ;; esac; done; }\n"
           "for i in $(seq 1 600); do asleep && break; sleep 0.1; done\n"
           "ls -l /proc/$pid/fd > '" + out + "/fds-" + run + ".txt' 2>&1\n"
           "xdotool mousemove 500 400 click 1 key alt+F4\n"
           "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
           "kill -9 $pid 2>/dev/null\n"
           "wait $pid; echo $? > '" + out + "/exit-" + run + ".txt'\n";
}

TEST(OperupStart, UpdateVolumesAreFoundBesideTheProgramFromAnyCurrentFolder) {
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "no xvfb-run, xdotool or xwd";
    TestFolder folder;
    const std::string out = folder.HostPath("prog").parent_path().string();
    PlaceProgram(TAVRIX_PROGRAM, folder.HostPath("prog"));
    MakeEmptyDatabase(folder.HostPath("prog"));
    fs::create_directories(folder.HostPath("prog/operup"));
    fs::create_directories(folder.HostPath("elsewhere/operup"));
    fs::create_directories(folder.HostPath("cfg/tavrix"));
    BindLanguage(0);
    MakeVolumeFile(folder.SystemPath("prog\\operup\\NEWS.udb"));
    MakeVolumeFile(folder.SystemPath("elsewhere\\operup\\DECOY.udb"));
    UnbindLanguage();

    std::string script = RunScript(out, "first") + RunScript(out, "second");
    folder.Write("run.sh", script);
    const std::string command = XvfbRun("1024x768x24") + "env -u TAVRIX_HEADLESS sh '" + out +
                                "/run.sh' > '" + out + "/xvfb.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("xvfb.log");
    for (const std::string run : {"first", "second"}) {
        const std::string fds = folder.Read("fds-" + run + ".txt");
        EXPECT_NE(fds.find(out + "/prog/operup/NEWS.udb"), std::string::npos) << run << "\n" << fds;
        EXPECT_EQ(fds.find("DECOY.udb"), std::string::npos) << run;
        EXPECT_EQ(folder.Read("exit-" + run + ".txt"), "0\n") << run << "\n" << folder.Read("program-" + run + ".log");
    }
}

}  // namespace
}  // namespace shell_test
