// Process and system information, the clock and sleeping.
#include <errno.h>
#include <limits.h>
#include <malloc.h>
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/OsHelpers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/system.h"

using namespace platform::detail;

namespace {

// Answers Windows calls about the process, its folders, the machine and the time from Linux
// sources such as /proc, uname and sysconf. Host paths pass through ToSystemPath before the
// caller's buffer is filled. The three functions here are shared state: SetClock replaces ticks
// and sleeping together, and SetModulePathResolver names modules other than the program itself.
// They are read without a lock, so install them before other threads make these calls.
std::function<DWORD()> fakeTick;
std::function<void(DWORD)> fakeSleep;
std::function<std::string(HMODULE)> moduleResolver;

// Copies a path, cut with a NUL when the buffer is short (answering size
// with 122), as GetModuleFileNameA does.
DWORD CopyCut(const std::string& text, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The NUL needs a place too. "abc" with size 3 becomes "ab" and answers 3; with size 4 it fits
    // and also answers 3, so a caller has to compare the answer with its own size.
    if (text.size() >= size) {
        std::memcpy(buffer, text.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

}  // namespace

DWORD GetTickCount() {
    if (fakeTick) return fakeTick();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and then cut to 32, so it wraps about every 49.7 days. 5 s and
    // 250000000 ns give 5250.
    return DWORD(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

void Sleep(DWORD milliseconds) {
    if (fakeSleep) {
        fakeSleep(milliseconds);
        return;
    }
    // tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns. After a signal the
    // loop sleeps only for what was left.
    struct timespec want = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L}, left;
    while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info) return FALSE;
    // Saved because the memset below clears the caller's size field along with the rest.
    const DWORD size = info->dwOSVersionInfoSize;
    memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = size;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    utsname names;
    if (uname(&names) != 0) return FALSE;
    unsigned parts[3] = {0, 0, 0};
    const char* p = names.release;
    // "6.8.0-45-generic" gives 6, 8 and 0, the last one ending at the dash. A number is stored
    // before the break, so "6.8" keeps its 8 and leaves the third at 0.
    for (unsigned& part : parts) {
        char* end;
        part = unsigned(strtoul(p, &end, 10));
        if (end == p || *end != '.') break;
        p = end + 1;
    }
    info->dwMajorVersion = parts[0];
    info->dwMinorVersion = parts[1];
    info->dwBuildNumber = parts[2];
    const std::string text = std::string(names.sysname) + " " + names.release;
    // The last byte is still zero from the memset, so a cut text stays terminated.
    strncpy(info->szCSDVersion, text.c_str(), sizeof info->szCSDVersion - 1);
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    std::string host;
    if (module == nullptr) {
        char path[PATH_MAX];
        // readlink writes no NUL; the length it returns is what bounds the string.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n < 0) {
            FailFromErrno();
            return 0;
        }
        host.assign(path, size_t(n));
    } else if (moduleResolver) {
        host = moduleResolver(module);
    }
    // Reached for a module when no resolver is installed or when it has no name to give.
    if (host.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return CopyCut(platform::ToSystemPath(host), buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) {
        FailFromErrno();
        return 0;
    }
    return CopyOut(platform::ToSystemPath(path), buffer, size);
}

UINT GetWindowsDirectoryA(char* buffer, UINT size) {
    std::string folder = platform::ConfigFolder();
    // Relies on ConfigFolder giving a non-empty path that ends in a separator.
    folder.pop_back();  // no trailing separator, as Windows gives it
    return CopyOut(platform::ToSystemPath(folder), buffer, size);
}

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
    const char* value = name == nullptr ? nullptr : getenv(name);
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOut(value, buffer, size);
}

unsigned platform::ProcessorsAvailable() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // The affinity mask counts the processors this process may run on, which can be fewer than the
    // machine has. If it cannot be read, the online count is used, and the answer is at least 1.
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        int count = CPU_COUNT(&mask);
        if (count > 0) return static_cast<unsigned>(count);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (status == nullptr) return;
    size_t total = 0, available = 0, free = 0, swapTotal = 0, swapFree = 0;
    bool haveAvailable = false;
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            char key[64];
            unsigned long long kb;
            // A line such as "MemTotal: 16384 kB" yields the key and 16384, stored as 16777216
            // bytes. Lines of another shape are skipped.
            if (std::sscanf(line, "%63[^:]: %llu", key, &kb) != 2) continue;
            size_t bytes = size_t(kb) * 1024;
            if (!std::strcmp(key, "MemTotal")) total = bytes;
            else if (!std::strcmp(key, "MemFree")) free = bytes;
            else if (!std::strcmp(key, "MemAvailable")) available = bytes, haveAvailable = true;
            else if (!std::strcmp(key, "SwapTotal")) swapTotal = bytes;
            else if (!std::strcmp(key, "SwapFree")) swapFree = bytes;
        }
        std::fclose(f);
    }
    if (!haveAvailable) available = free;  // kernels before 3.14
    size_t used = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        unsigned long long pages = 0;
        // The first field of statm is the size of the process in pages: 1000 pages of 4096 bytes
        // are 4096000 bytes.
        if (std::fscanf(f, "%llu", &pages) == 1) used = size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
        std::fclose(f);
    }
    constexpr size_t kVirtual = size_t(1) << 47;
    *status = MEMORYSTATUS{};
    status->dwLength = sizeof(MEMORYSTATUS);
    // With 8000 in total and 2000 available this is 100 - 25 = 75. A total of 0, when meminfo
    // could not be read, must not reach the division.
    status->dwMemoryLoad = total == 0 ? 0 : DWORD(100 - available * 100 / total);
    status->dwTotalPhys = total;
    status->dwAvailPhys = available;
    status->dwTotalPageFile = total + swapTotal;
    status->dwAvailPageFile = available + swapFree;
    status->dwTotalVirtual = kVirtual;
    // The test keeps the unsigned difference from wrapping to a huge number.
    status->dwAvailVirtual = used < kVirtual ? kVirtual - used : 0;
}

HANDLE GetProcessHeap() {
    // Only its address is used, as a handle that is not null and is the same on each call.
    static int heap;
    return &heap;
}

size_t HeapCompact(HANDLE, DWORD) {
    malloc_trim(0);
    return 1;
}

namespace platform {

// Passing empty functions brings the real clock and real sleeping back.
void SetClock(std::function<DWORD()> tick, std::function<void(DWORD)> sleep) {
    fakeTick = std::move(tick);
    fakeSleep = std::move(sleep);
}

void SetModulePathResolver(std::function<std::string(HMODULE)> resolver) { moduleResolver = std::move(resolver); }

}  // namespace platform
