// RemoveDeadTempFiles: the temporary files that processes killed before
// closing them leave behind.
#include <strings.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/FindFile.h"
#include "core/Paths.h"
#include "platform/files.h"

namespace {

constexpr char kDeadTempPrefix[] = "DB4";
constexpr int kDeadTempDigits = 5;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;          // FILETIME steps
constexpr uint64_t kFileTimeUnixEpochSeconds = 11644473600ull;  // 1601 to 1970
constexpr uint64_t kDeadTempMinAgeSeconds = 60;

// "DB4", five digits and the suffix, as CreateTemp makes a unique name of a
// file deleted on close. A kept temporary file (no suffix) may wait closed
// for its process and is never taken.
bool IsHandleLivedTempName(const char* name) {
    const size_t prefix = strlen(kDeadTempPrefix), suffix = strlen(kHandleLivedTempSuffix);
    if (strlen(name) != prefix + kDeadTempDigits + suffix || strncasecmp(name, kDeadTempPrefix, prefix) != 0) return false;
    for (int i = 0; i < kDeadTempDigits; ++i)
        if (name[prefix + size_t(i)] < '0' || name[prefix + size_t(i)] > '9') return false;
    return strcasecmp(name + prefix + kDeadTempDigits, kHandleLivedTempSuffix) == 0;
}

uint64_t NowAsFileTimeTicks() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(since).count() + kFileTimeUnixEpochSeconds) *
           kFileTimeTicksPerSecond;
}

}  // namespace

int RemoveDeadTempFiles() {
    std::string mask = std::string(kDeadTempPrefix) + std::string(kDeadTempDigits, '?') + kHandleLivedTempSuffix;
    char pattern[256];
    if (!MakeTempPath(mask.c_str(), pattern, sizeof pattern, 0)) return 0;
    const std::string folder(pattern, size_t(FileNamePart(pattern) - pattern));
    const uint64_t now = NowAsFileTimeTicks();
    std::vector<std::string> dead;
    for (FindFile found(pattern); found.Found(); found.Next()) {
        if (found.IsDirectory() || !IsHandleLivedTempName(found.Name())) continue;
        if (found.WriteTime() + kDeadTempMinAgeSeconds * kFileTimeTicksPerSecond > now) continue;
        dead.push_back(folder + found.Name());
    }
    int removed = 0;
    for (const std::string& path : dead) {
        // Made private to its user: one this user may not write is another's.
        if (_access(path.c_str(), 2) != 0) continue;
        // Refused while any process has the file open: its creator is alive.
        if (DeleteFileA(path.c_str())) ++removed;
    }
    return removed;
}
