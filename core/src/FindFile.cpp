// FindFile: a directory walk matching a wildcard mask on the last path element, without regard to case.
#include "core/FindFile.h"

#include <string>

// Converts slashes in the caller's own buffer, which stays changed; the const overload works on a
// copy.
FindFile::FindFile(char* pattern) {
    for (char* p = pattern; *p; ++p)
        if (*p == '/') *p = '\\';
    Start(pattern);
}

FindFile::FindFile(const char* pattern) {
    std::string copy(pattern);
    for (char& c : copy)
        if (c == '/') c = '\\';
    Start(copy.c_str());
}

void FindFile::Start(const char* pattern) {
    search = FindFirstFileA(pattern, &data);
    // The first match is already in data here, so Next is called only to move past it.
    if (search != INVALID_HANDLE_VALUE) flags |= kStanding;
}

FindFile::~FindFile() {
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

int FindFile::Next() {
    if (!(flags & kStanding)) return 0;
    if (FindNextFileA(search, &data)) return 1;
    // Only the flag is cleared: later calls answer 0 at once, and the handle stays open for the
    // destructor.
    flags &= uint8_t(~kStanding);
    return 0;
}

void FindFile::GetTime(uint16_t& dosTime, uint16_t& dosDate) const {
    // Zeroed first, so a failed conversion leaves both at 0.
    dosTime = dosDate = 0;
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return;
    dosTime = time;
    dosDate = date;
}
