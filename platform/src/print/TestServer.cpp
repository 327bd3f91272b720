// The cupsd of the tests, run from a temporary folder.
#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "print/Print.h"

// Runs a private cupsd for the tests and points the CUPS calls of the process at it. Start writes
// the configuration into a new temporary folder, spawns the server and waits until its socket
// answers. The queues are then managed by the command line tools through Run, and each prints into
// a PDF file under the folder. WaitIdle and CompletedJobs ask the default server, so they need a
// successful Start before them. Stop ends the server, restores the default and removes the folder;
// the destructor calls it too.
extern char** environ;

namespace platform::print {

namespace {

// The printer description for the test queues. Its cupsFilter2 line sends a PDF through passpdf,
// which copies it unchanged, so the output file holds what the program sent. It offers two papers,
// two trays and two resolutions, and custom sizes from 72 by 72 to 864 by 1296 points.
const char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TAVTEST.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test PDF"
*ShortNickName: "Test PDF"
*NickName: "Test PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 passpdf"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 12 583 830"
*ImageableArea Letter/US Letter: "12 12 600 780"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*VariablePaperSize: True
*MaxMediaWidth: "864"
*MaxMediaHeight: "1296"
*HWMargins: 12 12 12 12
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]>>setpagedevice"
*ParamCustomPageSize Width: 1 points 72 864
*ParamCustomPageSize Height: 2 points 72 1296
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 0
*OpenUI *InputSlot/Media Source: PickOne
*OrderDependency: 20 AnySetup *InputSlot
*DefaultInputSlot: Tray1
*InputSlot Tray1/Tray 1: "<</MediaPosition 0>>setpagedevice"
*InputSlot Tray2/Tray 2: "<</MediaPosition 1>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 30 AnySetup *Resolution
*DefaultResolution: 600dpi
*Resolution 300dpi/300 DPI: "<</HWResolution[300 300]>>setpagedevice"
*Resolution 600dpi/600 DPI: "<</HWResolution[600 600]>>setpagedevice"
*CloseUI: *Resolution
*DefaultFont: Courier
*Font Courier: Standard "(1.05)" Standard ROM
)PPD";

// The stream is closed before it is tested, so that an error in the last flush is seen. chmod
// gives the exact mode whatever the umask, which the filter script needs to be executable.
bool Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return out && chmod(path.c_str(), mode) == 0;
}

// The fixed folders are searched because the administration tools often lie outside a user's PATH.
// Empty when nothing executable is found.
std::string Found(const char* name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Only connects and hangs up; no request is sent.
bool Answers(const std::string& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte is held back, so the path keeps its final zero.
    // With the folder under /tmp it takes 33 characters.
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// 20 ms. WaitIdle counts its time in the same step, so the two must change together.
void Pause() {
    timespec t{0, 20 * 1000 * 1000};
    nanosleep(&t, nullptr);
}

}  // namespace

TestCupsServer::~TestCupsServer() { Stop(); }

// Runs a tool to its end and tells whether it exited with 0. The first argument must be a full
// path, since posix_spawn does not search PATH; an empty one from Found makes the spawn fail and
// gives false.
bool TestCupsServer::Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which outlive the spawn. The list must end with
    // a null.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool killed by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// On false the reason goes to why for most failures, if the caller gave one.
bool TestCupsServer::Start(std::string* why) {
    const std::string cupsd = Found("cupsd"), exec = "/usr/lib/cups/daemon/cups-exec";
    if (cupsd.empty() || Found("lpadmin").empty() || access(exec.c_str(), X_OK) != 0) {
        if (why) *why = "cupsd, lpadmin or cups-exec is not installed (tools/install-deps installs them)";
        return false;
    }
    // mkdtemp writes the chosen name over the X's, so this must be an array that can be changed.
    char pattern[] = "/tmp/tavrix-cups-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    // Kept at once, so that Stop or the destructor removes the folder even if a later step fails.
    folder = pattern;
    // cupsd runs its filters as another user: they must reach the folder.
    chmod(folder.c_str(), 0755);
    for (const char* sub : {"/spool", "/cache", "/state", "/log", "/out", "/bin", "/bin/filter", "/bin/daemon", "/ppd"})
        mkdir((folder + sub).c_str(), 0755);
    // The umask can trim the mode given to mkdir, so it is set again here: the output must be
    // writable for whichever user cupsd prints as.
    chmod((folder + "/out").c_str(), 0777);
    socket = folder + "/cups.sock";
    // FileDevice Yes permits the file: devices AddQueue uses, and the open locations let the tools
    // work without a password. ServerBin is the folder's own bin, so cups-exec has to be linked
    // into it beside the one filter. CUPS gives a filter the document as its sixth argument or on
    // standard input, and the script takes either. The chain stops at the first step that fails.
    bool ok = Write(folder + "/cupsd.conf",
                    "Listen " + socket +
                        "\nDefaultPaperSize None\nBrowsing No\nLogLevel warn\nWebInterface No\nDefaultAuthType None\n"
                        "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                        "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                        "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n") &&
              Write(folder + "/cups-files.conf",
                    "FileDevice Yes\nServerRoot " + folder + "\nServerBin " + folder + "/bin\nRequestRoot " + folder +
                        "/spool\nCacheDir " + folder + "/cache\nStateDir " + folder + "/state\nTempDir " + folder +
                        "/spool\nAccessLog " + folder + "/log/access_log\nErrorLog " + folder +
                        "/log/error_log\nPageLog " + folder + "/log/page_log\nSandboxing Relaxed\n") &&
              Write(folder + "/bin/filter/passpdf", "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; fi\nexec cat\n",
                    0755) &&
              Write(folder + "/test.ppd", kPpd) && symlink(exec.c_str(), (folder + "/bin/daemon/cups-exec").c_str()) == 0;
    if (!ok) {
        if (why) *why = "the test server's folder could not be written";
        return false;
    }
    // With -f cupsd stays in the foreground, so the spawned process is the server itself and its
    // pid can be waited for and signalled.
    std::vector<std::string> args{cupsd, "-f", "-c", folder + "/cupsd.conf", "-s", folder + "/cups-files.conf"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t child = 0;
    int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (why) *why = "cupsd could not be started";
        return false;
    }
    pid = child;
    // Ready once its socket takes connections.
    for (int i = 0; i < 500 && !Answers(socket); ++i) {
        // A server that has already exited, on a bad configuration for example, ends the wait
        // early. It has been reaped here, so pid becomes 0 and Stop will not signal it. Otherwise
        // the loop makes up to 500 tries with 20 ms between them, about 10 seconds.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        Pause();
    }
    // Asked once more, because the loop also ends when its tries run out.
    if (!pid || !Answers(socket)) {
        if (why) *why = "cupsd did not answer on its socket";
        Stop();
        return false;
    }
    // Only now do the CUPS calls of the process go to the test server.
    SetServer(socket.c_str());
    return true;
}

// Can be called at any stage and more than once: each part is undone only if it was set up, and
// the fields are cleared.
void TestCupsServer::Stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        // Waits for the real end, so that the folder is not removed under a server still writing
        // to it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = 0;
    }
    if (!socket.empty()) SetServer(nullptr);
    if (!folder.empty()) {
        // What cannot be removed is left behind without an exception, which matters as the
        // destructor comes through here.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    folder.clear();
    socket.clear();
}

// After -p, the -E enables the queue and makes it accept jobs. The second command runs only when a
// default is wanted; if it fails, the result is false though the queue exists.
bool TestCupsServer::AddQueue(const std::string& name, bool makeDefault) {
    const std::string lpadmin = Found("lpadmin");
    if (!Run({lpadmin, "-h", socket, "-p", name, "-E", "-v", "file://" + OutputOf(name), "-P", folder + "/test.ppd"}))
        return false;
    return !makeDefault || Run({lpadmin, "-h", socket, "-d", name});
}

bool TestCupsServer::RemoveQueue(const std::string& name) { return Run({Found("lpadmin"), "-h", socket, "-x", name}); }

// Makes the queue stop accepting jobs, the state in which StartDocA fails with
// ERROR_INVALID_PRINTER_STATE. The tool goes by either of two names.
bool TestCupsServer::Reject(const std::string& name) {
    std::string reject = Found("cupsreject");
    if (reject.empty()) reject = Found("reject");
    return !reject.empty() && Run({reject, "-h", socket, name});
}

// AddQueue prints to this path, so the tests find the result here.
std::string TestCupsServer::OutputOf(const std::string& name) const { return folder + "/out/" + name + ".pdf"; }

// Looks at the active jobs of all queues. A failed query gives a negative count and is not taken
// for idle. With a timeout of 100 it asks six times, at 0, 20 and so on to 100; with 0 it still
// asks once.
bool TestCupsServer::WaitIdle(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        cups_job_t* jobs = nullptr;
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        if (n == 0) return true;
        Pause();
    }
    return false;
}

// CUPS counts cancelled and aborted jobs as completed as well. A failed query gives 0.
int TestCupsServer::CompletedJobs() {
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_COMPLETED);
    cupsFreeJobs(n, jobs);
    return n < 0 ? 0 : n;
}

}  // namespace platform::print
