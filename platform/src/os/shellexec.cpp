// ShellExecuteA and FindExecutableA: programs started with an argument vector and never through a shell, and
// documents and URLs handed to the desktop opener.
#include "platform/shellexec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "OsHelpers.h"
#include "platform/paths.h"

// Starts programs and opens documents for the Windows shell calls by means of posix_spawn and the
// xdg tools. ShellExecuteA looks for a program in PATH, then at the file's own path, and hands
// what is not a program to the installed opener or to xdg-open. SpawnDetached does the starting,
// and SpawnError turns its errno into the small number that callers receive as an HINSTANCE.
// FindExecutableA makes a similar search but answers a name, asking xdg-mime through RunAndRead
// which handler a document has.
extern char** environ;

namespace platform::detail {

// Runs a program to its end and collects its standard output without the trailing line ends. True
// means a normal exit with status 0; after false, out may still hold what was read.
bool RunAndRead(const std::vector<std::string>& argv, std::string& out) {
    out.clear();
    if (argv.empty()) return false;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as descriptor
    // 1 does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    if (started != 0) {
        close(fds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block on writing while we blocked on its exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform::detail

namespace {

platform::DesktopOpener desktopOpener = nullptr;

// Windows callers take an answer above 32 as success.
constexpr uintptr_t kStarted = 42;

HINSTANCE Answer(uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

bool IsExecutableFile(const std::string& hostPath) {
    struct stat st {};
    // The regular file test matters because a directory can pass X_OK as well.
    return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(hostPath.c_str(), X_OK) == 0;
}

// The colon counts too, so URLs and drive paths are not searched for in PATH.
bool HasSeparator(const char* name) { return strchr(name, '/') || strchr(name, '\\') || strchr(name, ':'); }

std::string FindInPath(const char* name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    // The <= lets an empty last element count. With "/bin:" the second round starts at 5, the
    // length, and yields an empty folder, which stands for the current one.
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        at = end + 1;
    }
    return {};
}

// "name:" with a scheme of two or more letters (one letter is a drive).
bool IsUrl(const char* name) {
    const char* colon = strchr(name, ':');
    if (!colon || colon - name < 2) return false;
    for (const char* c = name; c < colon; ++c)
        if (!(isalnum(static_cast<unsigned char>(*c)) || *c == '+' || *c == '-' || *c == '.')) return false;
    return true;
}

// The host path of file: as given when it has a root, else against
// directory.
std::string HostPathOf(const char* file, const char* directory) {
    // file[0] is tested before file[1] so that an empty name is not read past its NUL.
    const bool rooted = file[0] == '/' || file[0] == '\\' || (file[0] && file[1] == ':');
    if (rooted || !directory || !*directory) return platform::ToHostPath(file);
    std::string joined = directory;
    if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
    joined += file;
    return platform::ToHostPath(joined.c_str());
}

// Starts argv in folder without waiting for it: a short-lived child
// spawns the program and exits, so nothing is left to reap later. The
// child's exit status carries the spawn's error.
int SpawnDetached(const std::string& path, const std::vector<std::string>& argv, const std::string& folder,
                  bool searchPath) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return errno;
    if (child == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid;
        const int err = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(), environ)
                                   : posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
        // _exit leaves the parent's exit handlers and copied output buffers alone. An exit status
        // has only eight bits, hence the cap: 256 would otherwise read as 0, a success.
        _exit(err > 255 ? 255 : err);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that ended by a signal has no errno to give; EIO stands in and ends up as
    // SE_ERR_OOM.
    return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
}

uintptr_t SpawnError(int err) {
    switch (err) {
    case 0:
        return kStarted;
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    default:
        return SE_ERR_OOM;
    }
}

}  // namespace

namespace platform {

void SetDesktopOpener(DesktopOpener opener) { desktopOpener = opener; }

std::vector<std::string> SplitParameters(const char* parameters) {
    std::vector<std::string> out;
    if (!parameters) return out;
    std::string current;
    // inWord is kept apart from the text so that "" yields an empty argument: a "b c" "" gives a,
    // then b c, then an empty string.
    bool inWord = false, quoted = false;
    for (const char* c = parameters; *c; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((*c == ' ' || *c == '\t') && !quoted) {
            if (inWord) out.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += *c;
            inWord = true;
        }
    }
    // Keeps the last word, also when its closing quote is missing.
    if (inWord) out.push_back(current);
    return out;
}

}  // namespace platform

HINSTANCE ShellExecuteA(HWND, const char*, const char* file, const char* parameters, const char* directory, int) {
    if (!file || !*file) return Answer(SE_ERR_FNF);
    std::string folder;
    if (directory && *directory) {
        folder = platform::ToHostPath(directory);
        struct stat st {};
        // A bad folder is reported before anything is searched for or started.
        if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Answer(SE_ERR_PNF);
    }
    std::string program;
    // PATH is searched before the given directory, so a bare name found in both runs the one from
    // PATH.
    if (!HasSeparator(file)) program = FindInPath(file);
    std::string hostFile;
    if (program.empty() && !IsUrl(file)) {
        hostFile = HostPathOf(file, directory);
        if (IsExecutableFile(hostFile)) program = hostFile;
    }
    if (!program.empty()) {
        std::vector<std::string> argv{program};
        for (std::string& p : platform::SplitParameters(parameters)) argv.push_back(std::move(p));
        // The program sees the name it was given as its own.
        argv[0] = file;
        return Answer(SpawnError(SpawnDetached(program, argv, folder, false)));
    }
    std::string target = file;
    if (!IsUrl(file)) {
        struct stat st {};
        // hostFile has been filled by now, since program is empty and file is no URL.
        if (hostFile.empty() || stat(hostFile.c_str(), &st) != 0) return Answer(SE_ERR_FNF);
        target = hostFile;
    }
    if (desktopOpener) return desktopOpener(target);
    return Answer(SpawnError(SpawnDetached("xdg-open", {"xdg-open", target}, folder, true)));
}

HINSTANCE FindExecutableA(const char* file, const char* directory, char* result) {
    if (result) result[0] = 0;
    if (!file || !*file) return Answer(SE_ERR_FNF);
    std::string found;
    if (!HasSeparator(file)) found = FindInPath(file);
    std::string hostFile = HostPathOf(file, directory);
    // Answers the name as the caller gave it, not the host path that was tested.
    if (found.empty() && IsExecutableFile(hostFile)) found = file;
    if (found.empty()) {
        struct stat st {};
        if (hostFile.empty() || stat(hostFile.c_str(), &st) != 0) return Answer(SE_ERR_FNF);
        std::string type, handler;
        if (!platform::detail::RunAndRead({"xdg-mime", "query", "filetype", hostFile}, type) || type.empty())
            return Answer(SE_ERR_NOASSOC);
        if (!platform::detail::RunAndRead({"xdg-mime", "query", "default", type}, handler) || handler.empty())
            return Answer(SE_ERR_NOASSOC);
        found = handler;
    }
    if (result) {
        // The caller's buffer must hold 260 bytes: up to 259 characters and the NUL.
        const size_t n = std::min<size_t>(found.size(), 259);
        memcpy(result, found.data(), n);
        result[n] = 0;
    }
    return Answer(kStarted);
}
