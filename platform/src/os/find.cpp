// Directory search with DOS wildcard masks.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "os/OsHelpers.h"
#include "platform/paths.h"

using namespace platform::detail;

namespace {

// Lists the entries of one folder whose names fit a DOS mask, ignoring the case of ASCII letters.
// FindFirstFileA splits the pattern into folder and mask, opens the folder and returns a Search as
// the handle. FindNextFileA continues from the folder position kept there, and both fill their
// result through NextMatch. FindClose has to end a successful search, as it frees the folder
// stream and the Search.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The handle is a pointer to this object, which owns dir from its creation until FindClose.
struct Search {
    DIR* dir;
    std::string mask;
};

// Fills data from the next entry that matches; false at the end.
bool NextMatch(Search& s, WIN32_FIND_DATAA* data) {
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(s.dir);
        // A read error ends the search in the same way as the last entry does.
        if (e == nullptr) return false;
        size_t len = std::strlen(e->d_name);
        // Longer names are skipped, so the copy into cFileName below has room for the name and its
        // NUL.
        if (len >= MAX_PATH || !MatchMask(s.mask.c_str(), e->d_name)) continue;
        struct stat st;
        // Follows a link first to report its target. A link whose target is gone is reported as
        // the link itself.
        if (fstatat(dirfd(s.dir), e->d_name, &st, 0) != 0 &&
            fstatat(dirfd(s.dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        *data = WIN32_FIND_DATAA{};
        data->dwFileAttributes = AttributesOf(st, e->d_name);
        // No birth time is asked for here, so the last write time is given as the creation time.
        data->ftCreationTime = FileTimeOf(st.st_mtim);
        data->ftLastAccessTime = FileTimeOf(st.st_atim);
        data->ftLastWriteTime = FileTimeOf(st.st_mtim);
        if (!S_ISDIR(st.st_mode)) {
            // Splits the size into halves: 5 GiB gives high 1 and low 1073741824. Folders keep the
            // zeros set above.
            data->nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
            data->nFileSizeLow = DWORD(st.st_size);
        }
        std::memcpy(data->cFileName, e->d_name, len + 1);
        return true;
    }
}

}  // namespace

namespace platform::detail {

// '*' any run, '?' one character or, before a dot or at the end, none;
// a trailing "." or ".*" also matches the end of a name ("*.*" matches all).
bool MatchMask(const char* m, const char* n) {
    for (;;) {
        if (*m == '\0') return *n == '\0';
        if (*m == '*') {
            while (*m == '*') ++m;
            if (*m == '\0') return true;
            // Tries the rest of the mask on each tail of the name, including the empty one. For
            // "*.txt" and "a.b.txt", ".b.txt" fails but ".txt" matches.
            for (const char* p = n;; ++p) {
                if (MatchMask(m, p)) return true;
                if (*p == '\0') return false;
            }
        }
        if (*m == '?') {
            if ((*n == '\0' || *n == '.') && MatchMask(m + 1, n)) return true;
            if (*n == '\0') return false;
        } else if (*n == '\0') {
            // The name has run out: "readme.*" still accepts "readme", while other leftover mask
            // text fails.
            return std::strcmp(m, ".") == 0 || std::strcmp(m, ".*") == 0;
        } else if (Fold(*m) != Fold(*n)) {
            return false;
        }
        ++m;
        ++n;
    }
}

}  // namespace platform::detail

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (pattern == nullptr || data == nullptr || *pattern == '\0') {
        SetLastError(pattern != nullptr && *pattern == '\0' ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string p(pattern);
    size_t cut = p.find_last_of("\\/");
    // "C:x*" searches the drive's root, as paths.h reads "X:rest".
    if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') cut = 1;
    // The folder keeps its separator: "C:\dir\*.txt" splits into "C:\dir\" and "*.txt", and "C:x*"
    // into "C:" and "x*". A bare mask searches the current folder.
    std::string folder = cut == std::string::npos ? "." : p.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? p : p.substr(cut + 1);
    std::string host = platform::ToHostPath(folder.c_str());
    if (host.empty()) return INVALID_HANDLE_VALUE;
    // A pattern ending in a separator names a folder but nothing to look for in it.
    if (mask.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) {
        // ENOENT means the folder itself is missing, so it is reported as a path error even when
        // its parent exists.
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, host));
        return INVALID_HANDLE_VALUE;
    }
    auto* search = new Search{dir, mask};
    // Without a first match the caller gets no handle to close, so everything is released here.
    if (!NextMatch(*search, data)) {
        closedir(dir);
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
    if (search == nullptr || search == INVALID_HANDLE_VALUE || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // At the end data is left as it was, and the handle still has to be closed.
    if (!NextMatch(*static_cast<Search*>(search), data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// The handle points to freed memory afterwards, so it must be closed once and not used again.
BOOL FindClose(HANDLE search) {
    if (search == nullptr || search == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* s = static_cast<Search*>(search);
    closedir(s->dir);
    delete s;
    return TRUE;
}
