// Windows-style paths: temporary names (MakeTempPath), program-folder paths, SamePath, drive and folder splitting
// and free disk space.
#include "core/Paths.h"

#include <cstring>
#include <string>

#include "CopyOut.h"
#include "TempName.h"
#include "core/Arrays.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace {

// Builds, compares and splits path strings held as single-byte text. Results go to the caller's
// buffer through CopyOut, and paths made by MakeProgramPath are cut at 255 characters.
// FreeSpaceForPath chains the splitting and the disk query, and StartDirectory supplies the folder
// when a path names none or its share has no drive letter.
constexpr size_t kMaxPathChars = 255;

// Case folding of Windows-1251 paths: Latin and Cyrillic letters.
unsigned char Fold(unsigned char c) {
    // Both separators fold to one, so "c:/Data" and "C:\DATA" compare equal.
    if (c == '/') return '\\';
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDF) return c + 32;
    // Ё and ё lie outside the main alphabet range and are 16 apart, so the +32 rule can't cover
    // them.
    if (c == 0xA8) return 0xB8;
    return c;
}

std::string WithBackslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace

// Fills from the right with zero padding and drops high digits: 42 in five places is "00042",
// 12345 in three is "345".
void WriteTempDigits(char* at, int count, uint32_t number) {
    for (int i = count; i > 0; --i) {
        at[i - 1] = char('0' + number % 10);
        number /= 10;
    }
}

// Only the run of X at the very end is replaced: "tavXXXXX" with 1234 becomes "tav01234". Without
// such a run the name is unchanged and the result is 0.
int FillTempDigits(char* name, uint32_t number) {
    size_t end = strlen(name);
    int run = 0;
    while (end > 0 && name[end - 1] == 'X') {
        --end;
        ++run;
    }
    WriteTempDigits(name + end, run, number);
    return run;
}

char* MakeTempPath(const char* name, char* out, size_t size, int unique) {
    size_t nameLen = strlen(name);
    std::string folder;
    char buf[MAX_PATH];
    DWORD n = GetTempPathA(sizeof buf, buf);
    // GetTempPathA returns the needed size when the buffer is too small, so n counts as a length
    // only below sizeof buf.
    if (n > 0 && n < sizeof buf && n + nameLen < kMaxPathChars) {
        folder.assign(buf, n);
    } else {
        n = GetEnvironmentVariableA("TAVTEMP", buf, sizeof buf);
        folder = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string("C:\\");
    }
    std::string path = WithBackslash(folder) + name;
    // The number comes from the process id alone, so repeated calls with one name in the same
    // process fill in the same digits.
    if (unique) FillTempDigits(path.data(), GetCurrentProcessId() % 100000);
    return CopyOut(path, out, size);
}

int CheckFileAccess(const char* path, int mode) { return _access(path, mode) == 0 ? 0 : -1; }

char* MakeProgramPath(const char* name, char* out, size_t size) {
    std::string path;
    if ((name[0] && name[1] == ':') || (name[0] == '\\' && name[1] == '\\')) {
        path = name;
    } else {
        char module[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
        // A full buffer means the module name was cut off; with n at 0 the result is just the
        // name, with no folder.
        if (n >= sizeof module) n = 0;
        path.assign(module, n);
        size_t slash = path.rfind('\\');
        path.resize(slash == std::string::npos ? 0 : slash + 1);
        path += name;
    }
    if (path.size() > kMaxPathChars) path.resize(kMaxPathChars);
    return CopyOut(path, out, size);
}

int SamePath(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = Fold(static_cast<unsigned char>(*a));
        unsigned char cb = Fold(static_cast<unsigned char>(*b));
        if (ca != cb) return 0;
        if (!ca) return 1;
    }
}

// The directory is recorded at the first call and kept, so that call has to come before anything
// changes the current directory.
const char* StartDirectory() {
    static char start[MAX_PATH] = "";
    static bool recorded = false;
    if (!recorded) {
        DWORD n = GetCurrentDirectoryA(sizeof start, start);
        if (n == 0 || n >= sizeof start) start[0] = 0;
        recorded = true;
    }
    return start;
}

// Shortens path in place to the file name and puts the folder, without its last backslash, in
// folderOut: "C:\data\a.txt" leaves "a.txt" and "C:\data". A result of 0 means a network share
// with no drive letter; path has been shortened by then too.
int SplitPathToDriveFolder(char* path, char* folderOut, size_t folderSize) {
    char* slash = strrchr(path, '\\');
    if (!slash) {
        CopyOut(StartDirectory(), folderOut, folderSize);
        return 1;
    }
    // The folder is copied out first because the memmove overwrites it.
    std::string folder(path, slash);
    memmove(path, slash + 1, strlen(slash + 1) + 1);
    if (folder.compare(0, 2, "\\\\") != 0) {
        CopyOut(folder, folderOut, folderSize);
        return 1;
    }
    // "\\server\share\rest": find a drive mapped to "\\server\share".
    size_t serverEnd = folder.find('\\', 2);
    size_t shareEnd = serverEnd == std::string::npos ? std::string::npos : folder.find('\\', serverEnd + 1);
    std::string share = folder.substr(0, shareEnd);
    std::string rest = shareEnd == std::string::npos ? std::string() : folder.substr(shareEnd + 1);
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const char local[3] = {drive, ':', 0};
        char remote[MAX_PATH];
        DWORD length = sizeof remote;
        if (WNetGetConnectionA(local, remote, &length) == 0 && SamePath(remote, share.c_str())) {
            // For "\\srv\docs\2024\a.txt" with Z: mapped to "\\srv\docs", this gives "Z:\2024".
            CopyOut(std::string(local) + "\\" + rest, folderOut, folderSize);
            return 1;
        }
    }
    CopyOut(StartDirectory(), folderOut, folderSize);
    return 0;
}

uint32_t DiskFreeSpace(const char* folder) {
    if (!folder[0]) return 0;
    const char root[4] = {folder[0], ':', '\\', 0};
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
    // Taken in 64 bits: 8 sectors of 512 bytes and 2,000,000 free clusters make 8,192,000,000,
    // which is returned as 4294967295.
    uint64_t bytes = uint64_t(sectorsPerCluster) * bytesPerSector * freeClusters;
    // Saturated: a large disk must not look nearly full.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

int64_t FreeSpaceForPath(const char* path) {
    // The split shortens its argument, so it works on a copy.
    std::string copy(path);
    char folder[MAX_PATH];
    if (!SplitPathToDriveFolder(copy.data(), folder, sizeof folder)) return -1;
    return DiskFreeSpace(folder);
}
