// File times: FILETIME (100 ns since 1601-01-01 UTC) against POSIX times,
// DOS date and time, local time, and the times and identity of open files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <string_view>

#include "os/OsHelpers.h"

using namespace platform::detail;

namespace {

// Converts between FILETIME, POSIX, DOS and local times, and reads or sets the times of open
// files. TicksOf and FileTimeOfTicks join and split the two 32-bit halves, and the other
// conversions work on the resulting tick count or on seconds since 1970. DOS dates go through the
// day-number functions, local times through the C library's time zone rules. Handles are turned
// back into descriptors before the system is asked.
constexpr int64_t kTicksPerSecond = 10000000;
// The span is 134774 days of 86400 seconds: 369 years with 89 leap days.
constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970

int64_t TicksOf(const FILETIME& ft) { return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }

FILETIME FileTimeOfTicks(int64_t ticks) {
    // Times before 1601 can't be expressed and become tick 0.
    uint64_t t = ticks < 0 ? 0 : uint64_t(ticks);
    return FILETIME{DWORD(t), DWORD(t >> 32)};
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian) and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day comes last and month lengths follow one formula.
    // 1970-01-01 belongs to year 1969: era 4, year 369 of the era, day 306, which gives 584388 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    // Eras are 400 years or 146097 days. The adjustment rounds down for negative years, keeping
    // yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. For day 0, doe is 135080 and yoe is 369; doy
    // 306 then gives mp 10, hence January 1.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they get one year added back.
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

// Floor division, for times before 1970.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool StatOfHandle(HANDLE file, struct stat& st, int& fd) {
    fd = DescriptorOfHandle(file);
    if (fd < 0 || fstat(fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// Birth time where the file system keeps one, else the last write time.
struct timespec CreationOf(int fd, const struct stat& st) {
    struct statx sx;
    // The call can succeed without a birth time, so the returned mask has to be checked as well.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return timespec{time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
    return st.st_mtim;
}

}  // namespace

namespace platform::detail {

FILETIME FileTimeOf(const struct timespec& ts) {
    // Time 0 becomes 116444736000000000 ticks. Nanoseconds below 100 are cut off.
    return FileTimeOfTicks((int64_t(ts.tv_sec) + kEpochDifference) * kTicksPerSecond + ts.tv_nsec / 100);
}

struct timespec TimespecOf(const FILETIME& ft) {
    int64_t ticks = TicksOf(ft);
    struct timespec ts;
    // The remainder is taken from the count since 1601, so for non-negative ticks tv_nsec stays in
    // range even before 1970: 5 ticks give -11644473600 s and 500 ns.
    ts.tv_sec = time_t(ticks / kTicksPerSecond - kEpochDifference);
    ts.tv_nsec = long(ticks % kTicksPerSecond) * 100;
    return ts;
}

DWORD AttributesOf(const struct stat& st, const char* name) {
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Looks at the owner's write bit, not at whether the current user may write.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && std::string_view(name) != "." && std::string_view(name) != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

}  // namespace platform::detail

// Packs year, month and day into 7, 4 and 5 bits: 2024-03-05 gives 22629. Hour, minute and half
// seconds take 5, 6 and 5 bits, so 13:45:31 is stored as 13:45:30. No time zone is applied.
BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime) {
    if (ft == nullptr || dosDate == nullptr || dosTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds = TicksOf(*ft) / kTicksPerSecond - kEpochDifference;
    int64_t days = FloorDiv(seconds, 86400);
    int64_t inDay = seconds - days * 86400;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    // The year field has 7 bits, so 1980 + 127 = 2107 is the last year that fits.
    if (year < 1980 || year > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *dosDate = WORD(((year - 1980) << 9) | (month << 5) | day);
    *dosTime = WORD(((inDay / 3600) << 11) | ((inDay / 60 % 60) << 5) | (inDay % 60 / 2));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* ft) {
    unsigned day = dosDate & 0x1F, month = (dosDate >> 5) & 0x0F;
    int64_t year = 1980 + (dosDate >> 9);
    unsigned sec2 = dosTime & 0x1F, minute = (dosTime >> 5) & 0x3F, hour = dosTime >> 11;
    // The fields can hold values outside a clock or calendar: sec2 counts pairs of seconds, so 30
    // would already be second 60.
    if (ft == nullptr || day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 || sec2 > 29) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + sec2 * 2;
    *ft = FileTimeOfTicks((seconds + kEpochDifference) * kTicksPerSecond);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (utc == nullptr || local == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t ticks = TicksOf(*utc);
    time_t t = time_t(ticks / kTicksPerSecond - kEpochDifference);
    struct tm tm;
    // Uses the offset in force at that moment, including summer time. tm_gmtoff is in seconds east
    // of UTC, and adding it to the ticks keeps the fraction of a second.
    if (localtime_r(&t, &tm) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = FileTimeOfTicks(ticks + int64_t(tm.tm_gmtoff) * kTicksPerSecond);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    if (local == nullptr || utc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t ticks = TicksOf(*local);
    int64_t seconds = ticks / kTicksPerSecond - kEpochDifference;
    // Read the local wall clock as broken-down time and let mktime find the
    // offset in force then.
    time_t asUtc = time_t(seconds);
    struct tm tm;
    if (gmtime_r(&asUtc, &tm) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // gmtime_r has set this to 0, meaning standard time; -1 lets mktime decide whether summer time
    // applies.
    tm.tm_isdst = -1;
    errno = 0;
    // For a wall clock of 12:00 at UTC+1, t stands for 11:00 UTC, so t - seconds is -3600 and the
    // ticks move back one hour.
    time_t t = mktime(&tm);
    // -1 is also the valid second before 1970, so errno, cleared above, tells a failure from that
    // result.
    if (t == time_t(-1) && errno != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *utc = FileTimeOfTicks(ticks + (int64_t(t) - seconds) * kTicksPerSecond);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    struct stat st;
    int fd;
    if (!StatOfHandle(file, st, fd)) return FALSE;
    // Each output may be null and is then skipped.
    if (creation) *creation = FileTimeOf(CreationOf(fd, st));
    if (lastAccess) *lastAccess = FileTimeOf(st.st_atim);
    if (lastWrite) *lastWrite = FileTimeOf(st.st_mtim);
    return TRUE;
}

// The creation time is accepted but not used, as futimens sets just the access and write times.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    int fd = DescriptorOfHandle(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto pick = [](const FILETIME* ft) {
        // A null pointer or a zero FILETIME leaves that time unchanged.
        if (ft == nullptr || TicksOf(*ft) == 0) return timespec{0, UTIME_OMIT};
        return TimespecOf(*ft);
    };
    struct timespec times[2] = {pick(lastAccess), pick(lastWrite)};
    if (futimens(fd, times) != 0) {
        FailFromErrno();
        return FALSE;
    }
    return TRUE;
}
