// Process and system information, time and sleeping.
//
// Calls that fill a caller's buffer answer the length written (without the
// NUL) or, when the buffer is too small, the size needed (with the NUL) and
// leave the buffer empty; GetModuleFileNameA follows its own rule below.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

// Milliseconds since an arbitrary start; wraps at 2^32, so compare with
// signed differences.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
DWORD GetCurrentProcessId();

// Full system path of a module's file; null module = the program ("Z:\...").
// A path longer than the buffer is cut with a NUL; the answer is then size
// with error 122. An unknown module answers 0 with 126.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
// The "Windows directory": the configuration folder, in system form.
UINT GetWindowsDirectoryA(char* buffer, UINT size);
// Not set: 0 with 203.
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
    size_t dwTotalVirtual;
    size_t dwAvailVirtual;
};
// Physical memory from /proc/meminfo (available = MemAvailable), the page
// file as memory plus swap, the virtual space of a 47-bit address range.
void GlobalMemoryStatus(MEMORYSTATUS* status);

// Gives freed heap memory back to the system; the heap handle is ignored.
HANDLE GetProcessHeap();
size_t HeapCompact(HANDLE heap, DWORD flags);

// The system's version: the Windows NT family, the kernel release's first
// three numbers as major, minor and build, and "<system name> <release>" as
// the service-pack text.
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
BOOL GetVersionExA(OSVERSIONINFOA* info);

namespace platform {
// The processors this process may run on (its CPU mask, as taskset or a
// container sets it), at least 1.
unsigned ProcessorsAvailable();

// Replaces the clock behind GetTickCount and Sleep (tests): tick answers the
// time, sleep advances it. Empty functions restore the real clock. For
// example, a fake clock that lets a 20-second retry loop end at once:
//   DWORD now = 0;
//   platform::SetClock([&] { return now; }, [&](DWORD ms) { now += ms; });
void SetClock(std::function<DWORD()> tick, std::function<void(DWORD)> sleep);

// Lets the module loader answer GetModuleFileNameA for its modules: the
// resolver gives a module's Linux path, or empty when it does not know it.
void SetModulePathResolver(std::function<std::string(HMODULE)> resolver);
}  // namespace platform
