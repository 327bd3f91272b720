// Last-error number and the translation of errno into Win32 numbers.
#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "os/OsHelpers.h"

namespace {
// Keeps one last-error number per thread and turns errno values into the Win32 numbers stored
// there. A failing call hands its host path and kind of operation to FailFromErrno, which maps
// errno through ErrorFromErrno and records the result. It has to run before another system call
// changes errno. CopyOut serves calls that return text in a caller's buffer and leaves the last
// error alone.
thread_local DWORD lastError = ERROR_SUCCESS;

// Tells a missing file from a missing folder for ENOENT: "/a/b" looks at "/a", "/b" at "/" and "b"
// at ".". An empty path counts as having a parent, so calls without a path report
// ERROR_FILE_NOT_FOUND.
bool ParentFolderExists(const std::string& hostPath) {
    if (hostPath.empty()) return true;
    size_t slash = hostPath.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

namespace platform::detail {

DWORD ErrorFromErrno(int err, const std::string& hostPath, Op op) {
    switch (err) {
    case ENOENT: return ParentFolderExists(hostPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    // fcntl answers EACCES or EAGAIN for a range another holder has.
    case EACCES: return op == Op::Lock ? ERROR_LOCK_VIOLATION : ERROR_ACCESS_DENIED;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM: return ERROR_NOT_READY;
    case ESPIPE: return ERROR_SEEK;
    case EIO: return op == Op::Write ? ERROR_WRITE_FAULT : op == Op::Read ? ERROR_READ_FAULT : ERROR_GEN_FAILURE;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOLCK: return ERROR_SHARING_BUFFER_EXCEEDED;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
    case EOVERFLOW: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_GEN_FAILURE;  // also errno 0: a failure is never number 0
    }
}

// The stat made for ENOENT may change errno, so callers go on with the returned number, not with
// errno.
DWORD FailFromErrno(const std::string& hostPath, Op op) {
    DWORD e = ErrorFromErrno(errno, hostPath, op);
    SetLastError(e);
    return e;
}

DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
    // The text needs room for its NUL: 3 characters with size 3 return 4, the size required, while
    // size 4 copies them and returns 3.
    if (buffer == nullptr || size <= text.size()) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return DWORD(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

}  // namespace platform::detail
