// ChildProcess: a forked second process for tests of sharing between processes, which runs a body, reports ready
// and waits for release.
#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>

#include "platform/files.h"
#include "testsupport/TestFolder.h"

// Messages on the child's pipe: 'R' ready, then 'A' followed by the answer
// until the pipe closes.
namespace {

// One write may take only part of the data, so the loop moves on by what was taken until nothing
// is left.
bool WriteAll(int fd, const void* data, size_t n) {
    auto p = static_cast<const char*>(data);
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads one byte, waiting at most ms; -1 on end of pipe, -2 on time-out.
int ReadByte(int fd, int ms) {
    // A closed pipe also wakes poll; the read then gets 0 bytes and the answer is -1, not a
    // time-out.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -2;
    unsigned char c;
    return read(fd, &c, 1) == 1 ? c : -1;
}

}  // namespace

void ChildProcess::Link::Ready() { WriteAll(toParent, "R", 1); }

void ChildProcess::Link::WaitRelease() {
    char c;
    // Nothing is ever sent: the read ends with 0 bytes once Release closes the parent's end. Only
    // an interrupted read is repeated.
    while (read(fromParent, &c, 1) < 0 && errno == EINTR) {
    }
}

ChildProcess::ChildProcess(Body body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) std::abort();
    pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        close(up[0]);
        // While the child held this write end itself, WaitRelease would never see the pipe close.
        close(down[1]);
        Link link;
        link.toParent = up[1];
        link.fromParent = down[0];
        std::string result;
        try {
            result = body(link);
        } catch (...) {
            result = "exception";
        }
        WriteAll(up[1], "A", 1);
        WriteAll(up[1], result.data(), result.size());
        // _exit skips the exit handlers and the stdio flush inherited from the parent; closing the
        // pipe ends the answer.
        _exit(0);
    }
    // The parent's copy of the write end must go, or Result would never see the end of the pipe.
    close(up[1]);
    close(down[0]);
    fromChild = up[0];
    toChild = down[1];
}

ChildProcess::ChildProcess(const TestFolder&, Hold hold, const std::string& file, uint32_t offset, uint32_t length)
    : ChildProcess([hold, file, offset, length](Link& link) -> std::string {
          int fd = hold == kExclusive ? _sopen(file.c_str(), _O_RDWR | _O_BINARY, _SH_DENYRW)
                                      : _sopen(file.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO);
          if (fd < 0) return "open failed";
          if (hold == kLockRange && !LockFile(_get_osfhandle(fd), offset, 0, length, 0)) return "lock failed";
          // Ready goes out only once the hold is in place; the file stays open until the child
          // exits.
          link.Ready();
          link.WaitRelease();
          return "ok";
      }) {
    WaitReady(20);
}

bool ChildProcess::WaitReady(int seconds) {
    // The first outcome is kept, so later calls read nothing.
    if (readyState != 0 || ended) return readyState == 1;
    int c = ReadByte(fromChild, seconds * 1000);
    if (c == 'R') {
        readyState = 1;
    } else {
        readyState = -1;
        // The child finished without reporting ready, as with "open failed": the answer is read to
        // its end and the child reaped, so Result returns it at once.
        if (c == 'A') {
            char buffer[256];
            ssize_t n;
            while ((n = read(fromChild, buffer, sizeof buffer)) > 0) answer.append(buffer, size_t(n));
            ended = true;
            waitpid(pid, nullptr, 0);
        }
    }
    return readyState == 1;
}

void ChildProcess::Release() {
    if (released) return;
    released = true;
    close(toChild);
    toChild = -1;
}

std::string ChildProcess::Result(int seconds) {
    if (ended) return answer;
    Release();
    // One deadline covers all the bytes, however slowly they come.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool answered = false;
    for (;;) {
        int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (ms < 0) ms = 0;
        int c = ReadByte(fromChild, ms);
        if (c == -2) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ended = true;
            return answer = "lost";
        }
        if (c == -1) break;
        // Tested first, so that an 'R' or 'A' within the answer stays text: the bytes R, A, o, k
        // give "ok".
        if (answered) answer += char(c);
        else if (c == 'A') answered = true;
        else if (c == 'R') readyState = 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ended = true;
    // The pipe closed before any 'A'; an empty answer after 'A' stays empty.
    if (!answered) answer = "crashed";
    return answer;
}

ChildProcess::~ChildProcess() {
    // Releases and reaps a child still running, killing it after 60 seconds without an end.
    Result(60);
    if (fromChild >= 0) close(fromChild);
    if (toChild >= 0) close(toChild);
}
