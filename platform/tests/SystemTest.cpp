// Clock, program and folders in system form, memory status.
#include <sched.h>

#include <cstring>

#include "FolderFixture.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// Checks the platform's clock, processor count, paths and memory figures against the real machine
// or a replaced clock. The clock and the CPU mask outlive a single test, so the tests that change
// them put them back before they end.
TEST(SystemTest, ReplacedClockEndsARetryLoopAtOnce) {
    DWORD now = 0xFFFFF000;  // across the wrap
    platform::SetClock([&] { return now; }, [&](DWORD ms) { now += ms; });
    DWORD deadline = GetTickCount() + 20000;
    int sleeps = 0;
    // The signed difference survives the wrap: the deadline is 0x3E20, numerically below the
    // start. After 100 sleeps the difference is 0 and the loop goes on; the 101st makes it 200.
    while (LONG(GetTickCount() - deadline) <= 0) {
        Sleep(200);
        ++sleeps;
    }
    platform::SetClock({}, {});
    EXPECT_EQ(sleeps, 101);
    DWORD a = GetTickCount();
    Sleep(20);
    EXPECT_GE(GetTickCount() - a, 20u);
}

// A thread pinned to one core (as taskset pins a process) counts one.
TEST(SystemTest, ProcessorsFollowTheCpuMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(platform::ProcessorsAvailable(), unsigned(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::ProcessorsAvailable(), 1u);
    // Later tests on this thread would otherwise see one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(SystemTest, FoldersAndProgramInSystemForm) {
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buf, 3), "Z:\\");
    EXPECT_NE(std::string(buf).find("\\bin\\platform_tests"), std::string::npos);
    char tiny[4];
    // Three characters and the terminator fit, and the return value is the buffer size, not the
    // length.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof tiny), 4u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::strlen(tiny), 3u);

    n = GetTempPathA(sizeof buf, buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[n - 1], '\\');
    // Success returns the length without the terminator; a buffer too small returns the size
    // including it, hence n + 1.
    EXPECT_EQ(GetTempPathA(2, tiny), n + 1);  // size needed

    EXPECT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
    EXPECT_EQ(std::string(buf, 3), "Z:\\");
    EXPECT_EQ(GetEnvironmentVariableA("TAVRIX_NO_SUCH_VARIABLE", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));

    MEMORYSTATUS ms;
    GlobalMemoryStatus(&ms);
    EXPECT_GT(ms.dwAvailPhys, 0u);
    EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
}

}  // namespace
