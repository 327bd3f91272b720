// Process and system information, time and sleeping.
#pragma once

#include <functional>

#include "platform/types.h"

// Milliseconds since an arbitrary start; wraps at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
DWORD GetCurrentProcessId();

// Full system path of a module's file; null module = the program.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);
// The "Windows directory": the configuration folder, in system form.
UINT GetWindowsDirectoryA(char* buffer, UINT size);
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
// Physical memory from /proc/meminfo.
void GlobalMemoryStatus(MEMORYSTATUS* status);

namespace platform {
// Replaces the clock behind GetTickCount and Sleep (tests): tick answers the
// time, sleep advances it. Empty functions restore the real clock.
void SetClock(std::function<DWORD()> tick, std::function<void(DWORD)> sleep);
}  // namespace platform
