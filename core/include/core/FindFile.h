// Directory search with a wildcard mask ("C:\base\*.db4"); the mask's last
// element may hold * and ?, matched without regard to case.
#pragma once

#include <cstdint>

#include "platform/files.h"

class FindFile {
public:
    // Turns every "/" of pattern into a backslash (in place) and searches
    // the first match.
    explicit FindFile(char* pattern);
    // Same, on a copy of pattern.
    explicit FindFile(const char* pattern);
    ~FindFile();
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    // Moves to the next match: 1, or 0 at the end (Found then answers 0).
    int Next();
    int Found() const { return flags & kStanding; }
    int IsDirectory() const { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // File name without folder.
    const char* Name() const { return data.cFileName; }
    // Last write time as DOS date and time (local time).
    void GetTime(uint16_t& dosTime, uint16_t& dosDate) const;
    // Last write time in 100-nanosecond steps since 1601 (UTC).
    uint64_t WriteTime() const {
        return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    }
    // Low 32 bits of the size.
    uint32_t Size() const { return data.nFileSizeLow; }

private:
    void Start(const char* pattern);

    static constexpr uint8_t kStanding = 1;  // standing on a match

    uint8_t flags = 0;
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data{};
};
