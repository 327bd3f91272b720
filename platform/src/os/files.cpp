// Run-time style descriptors, file management calls and disk information.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "os/OsHelpers.h"
#include "platform/paths.h"

using namespace platform::detail;

namespace platform::detail {

// Implements run-time style descriptor calls and Win32 file calls on top of POSIX, recording most
// failures as Win32 last-error numbers. Path arguments go through HostOf, and _sopen takes share
// locks and registers a descriptor before returning it; _close undoes the registration. Delete and
// move ask FileInUse first and refuse files in use. _write and _writegatherat share the kill
// counter and the count of writes. A handle is the descriptor plus one, so descriptor 0 doesn't
// become a null handle.
HANDLE HandleOfDescriptor(int fd) { return reinterpret_cast<HANDLE>(intptr_t(fd) + 1); }

// Undoes the shift by one: handle 1 gives descriptor 0. Null gives -1, and so do
// INVALID_HANDLE_VALUE and values too large for an int.
int DescriptorOfHandle(HANDLE h) {
    intptr_t v = reinterpret_cast<intptr_t>(h) - 1;
    return v >= 0 && v < INT_MAX ? int(v) : -1;
}

}  // namespace platform::detail

namespace {

// Host path of a system path argument; empty with the last error set.
std::string HostOf(const char* path) {
    // Null and empty get different error numbers, but both return an empty string, which callers
    // take as "failed, last error already set".
    if (path == nullptr || *path == '\0') {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return {};
    }
    return platform::ToHostPath(path);
}

// A signal can interrupt open before it finishes, so EINTR starts it again. Other failures leave
// errno for the caller to translate.
int OpenRetrying(const std::string& host, int flags, mode_t mode) {
    int fd;
    do fd = open(host.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes on an error path without letting close replace the errno of the failure being reported.
void CloseQuietly(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

// The order matters: open without truncating, refuse folders, take the share locks, truncate, and
// register last. A refused open therefore leaves no table entry and doesn't empty the file.
int _sopen(const char* path, int oflag, int shflag, int pmode) {
    int access = oflag & (_O_WRONLY | _O_RDWR);
    // Write-only and read-write are separate bits and read-only is neither of them, so both set
    // together is no valid access.
    if (access == (_O_WRONLY | _O_RDWR) ||
        (shflag != _SH_DENYRW && shflag != _SH_DENYWR && shflag != _SH_DENYRD && shflag != _SH_DENYNO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::string host = HostOf(path);
    if (host.empty()) return -1;

    int flags = O_CLOEXEC | O_NOCTTY;
    if (oflag & _O_APPEND) flags |= O_APPEND;
    if (oflag & _O_CREAT) flags |= O_CREAT | ((oflag & _O_EXCL) ? O_EXCL : 0);
    // Without _S_IWRITE a new file is created read-only; the descriptor that creates it can still
    // write. The process umask narrows the mode further.
    mode_t mode = (pmode & _S_IWRITE) ? 0666 : 0444;
    // Short-lived files lose group and other access: 0666 becomes 0600 and 0444 becomes 0400.
    if (oflag & _O_SHORT_LIVED) mode &= 0600;
    bool readAccess = access != _O_WRONLY;
    bool writeAccess = access != _O_RDONLY;
    int fd;
    if (access == _O_WRONLY) {
        // Share locks of an access need a readable descriptor; a file that
        // can't be read stays write-only and outside the share checks.
        fd = OpenRetrying(host, flags | O_RDWR, mode);
        if (fd < 0 && errno == EACCES) fd = OpenRetrying(host, flags | O_WRONLY, mode);
    } else {
        fd = OpenRetrying(host, flags | (access == _O_RDWR ? O_RDWR : O_RDONLY), mode);
    }
    if (fd < 0) {
        FailFromErrno(host);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        FailFromErrno(host);
        CloseQuietly(fd);
        return -1;
    }
    // Linux lets a folder be opened for reading, so it has to be refused here. Opening one for
    // writing fails with EISDIR, which maps to the same error number.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    // A non-zero result is the error number itself. It is stored after close, so that nothing done
    // in between can replace it.
    if (DWORD e = TakeShareLocks(fd, readAccess, writeAccess, shflag)) {
        close(fd);
        SetLastError(e);
        return -1;
    }
    // Truncate only once the share check has passed, so an exclusively open
    // file is never emptied by a refused open.
    if ((oflag & _O_TRUNC) && writeAccess && ftruncate(fd, 0) != 0) {
        FailFromErrno(host, Op::Write);
        CloseQuietly(fd);
        return -1;
    }
    ForgetWriteMap(fd);  // a number closed past this layer, now reused
    // Reuses the fstat result from above. The temporary flag goes along so that _close can get the
    // path to remove back from ForgetDescriptor.
    RegisterDescriptor(fd, st, host, (oflag & _O_TEMPORARY) != 0);
    return fd;
}

// Both tables drop the number before close, because another thread may be given the same number as
// soon as it is free.
int _close(int fd) {
    ForgetWriteMap(fd);
    std::string remove = ForgetDescriptor(fd);
    struct stat before;
    // The file's identity has to be read while the descriptor is still open; it is compared with
    // the name after closing.
    bool known = !remove.empty() && fstat(fd, &before) == 0;
    // Linux has already released the descriptor when close reports EINTR. That counts as closed,
    // and a retry could close a number reused elsewhere.
    if (close(fd) != 0 && errno != EINTR) {
        FailFromErrno();
        return -1;
    }
    // Remove the temporary file only if its name still leads to it.
    struct stat now;
    if (known && stat(remove.c_str(), &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino)
        unlink(remove.c_str());
    return 0;
}

// Loops until n bytes are in or the file ends, so a short count means end of file or an error
// after some data. In the error case the last error is set although the count is positive.
int _read(int fd, void* buffer, unsigned int n) {
    // The count is returned as an int, so larger requests are cut to INT_MAX.
    if (n > INT_MAX) n = INT_MAX;
    unsigned int done = 0;
    while (done < n) {
        ssize_t got = read(fd, static_cast<char*>(buffer) + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            FailFromErrno({}, Op::Read);
            return done > 0 ? int(done) : -1;
        }
        if (got == 0) break;
        done += unsigned(got);
    }
    return int(done);
}

namespace {

// Test-only fault injection (see SetKillAtWrite): writes left before the
// process ends; 0 = off.
uint64_t gWritesBeforeKill = [] {
    // Read once during static initialization. An unset variable or text that isn't a number gives
    // 0, which leaves the injection off.
    const char* at = getenv("TAVRIX_KILL_AT_WRITE");
    return at ? strtoull(at, nullptr, 10) : 0ull;
}();
// Counts write calls, not bytes. A call is counted before its data is written, so one that fails
// later is included.
uint64_t gWritesDone = 0;

}  // namespace

// Counts from the next write: with n = 3 two more writes go through and the third ends the
// process.
void SetKillAtWrite(uint64_t n) { gWritesBeforeKill = n; }

uint64_t WritesDone() { return gWritesDone; }

int _write(int fd, const void* buffer, unsigned int n) {
    // The Nth write is never made: the process ends as a killed one would,
    // without flushing or unwinding anything.
    if (gWritesBeforeKill && --gWritesBeforeKill == 0) _exit(kKilledAtWriteExit);
    ++gWritesDone;
    if (n > INT_MAX) n = INT_MAX;
    unsigned int done = 0;
    while (done < n) {
        // write may accept just part of the data, so the loop goes on from the first byte not yet
        // taken.
        ssize_t put = write(fd, static_cast<const char*>(buffer) + done, n - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            FailFromErrno({}, Op::Write);
            return done > 0 ? int(done) : -1;  // a short count tells the caller the disk filled
        }
        done += unsigned(put);
    }
    return int(done);
}

// Opening through /proc gives a new open file description with its own position and flags, where
// dup would share them. The caller closes the result; -1 leaves the reason in errno.
int platform::detail::OwnDescription(int fd, int flags) {
    return open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags | O_CLOEXEC);
}

// Returns null on failure and doesn't set the last error. The view has to be released by
// _unmapreadview with the same offset and size.
const void* _mapreadview(int fd, int64_t offset, size_t size) {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || offset < 0 || size == 0) return nullptr;
    // mmap wants a page-aligned offset. With 4096-byte pages, offset 5000 maps from 4096, the
    // length grows by 904 and the returned pointer is 904 bytes into the mapping.
    const int64_t from = offset - offset % page;
    // A mapping keeps a reference to the description it was made from. Mapping fd directly would
    // keep its description, and locks tied to it, alive after the caller closes fd.
    const int own = OwnDescription(fd, O_RDONLY);
    if (own < 0) return nullptr;
    void* view = mmap(nullptr, size + size_t(offset - from), PROT_READ, MAP_SHARED, own, off_t(from));
    // The mapping stays valid without the descriptor.
    close(own);
    if (view == MAP_FAILED) return nullptr;
    return static_cast<const char*>(view) + (offset - from);
}

void _unmapreadview(const void* view, int64_t offset, size_t size) {
    if (!view) return;
    const long page = sysconf(_SC_PAGESIZE);
    // Repeats the rounding of _mapreadview to find the real start: offset 5000 steps back 904
    // bytes, and the length grows by as much.
    const int64_t lead = page > 0 ? offset % page : 0;
    munmap(const_cast<char*>(static_cast<const char*>(view) - lead), size + size_t(lead));
}

int _readat(int fd, void* buffer, unsigned int n, int64_t offset) {
    if (n > INT_MAX) n = INT_MAX;
    unsigned int done = 0;
    while (done < n) {
        // pread leaves the file position alone, so this call doesn't disturb _read or _lseeki64 on
        // the same descriptor.
        ssize_t got = pread(fd, static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            FailFromErrno({}, Op::Read);
            return done > 0 ? int(done) : -1;
        }
        if (got == 0) break;
        done += unsigned(got);
    }
    return int(done);
}

int _writeat(int fd, const void* buffer, unsigned int n, int64_t offset) {
    // Goes through the gathering call as one slice, so the kill counter and the write count move
    // once per call.
    const WriteSlice slice{buffer, n};
    return _writegatherat(fd, &slice, 1, offset);
}

int _writegatherat(int fd, const WriteSlice* slices, int count, int64_t offset) {
    if (gWritesBeforeKill && --gWritesBeforeKill == 0) _exit(kKilledAtWriteExit);
    ++gWritesDone;
    // Has to come before the loop below, which fills a fixed array of kMaxWriteSlices entries.
    if (count < 0 || count > kMaxWriteSlices) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    struct iovec pieces[kMaxWriteSlices];
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        pieces[i].iov_base = const_cast<void*>(slices[i].data);
        pieces[i].iov_len = slices[i].length;
        total += slices[i].length;
    }
    // Unlike _write, which shortens a large request, this call refuses a total that its int result
    // can't express.
    if (total > INT_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // True means that all slices were written this way, so nothing is left for pwritev.
    if (WriteThroughMap(fd, slices, count, offset, total)) return int(total);
    // A part-way write goes on with the pieces left.
    struct iovec* next = pieces;
    int left = count;
    uint64_t done = 0;
    while (done < total) {
        ssize_t put = pwritev(fd, next, left, off_t(offset + int64_t(done)));
        if (put < 0) {
            if (errno == EINTR) continue;
            FailFromErrno({}, Op::Write);
            return done > 0 ? int(done) : -1;
        }
        done += uint64_t(put);
        size_t skip = size_t(put);
        // Drops the pieces already written in full, then trims the next one. With pieces of 10 and
        // 20 bytes and 15 written, the first goes, and the second starts 5 bytes further on with
        // 15 left. Pieces of length 0 are dropped on the way.
        while (left > 0 && skip >= next->iov_len) {
            skip -= next->iov_len;
            ++next;
            --left;
        }
        // When nothing is left, next points past the last piece and must not be touched.
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + skip;
            next->iov_len -= skip;
        }
    }
    // Passes the end of the write, not its start: 50 bytes at offset 100 report 150.
    NoteWrittenTo(fd, offset + int64_t(done));
    return int(done);
}

int _commit(int fd) {
    if (fsync(fd) == 0) return 0;
    // Op::Write makes an EIO from fsync a write fault instead of a general failure.
    FailFromErrno({}, Op::Write);
    return -1;
}

int64_t _lseeki64(int fd, int64_t offset, int origin) {
    off_t pos = lseek(fd, off_t(offset), origin);
    if (pos < 0) {
        // A valid origin refused with EINVAL means the result would be negative.
        bool validOrigin = origin == SEEK_SET || origin == SEEK_CUR || origin == SEEK_END;
        // Seeking to -1 from the start gives ERROR_NEGATIVE_SEEK, while an unknown origin goes
        // through FailFromErrno and gives ERROR_INVALID_PARAMETER.
        if (errno == EINVAL && validOrigin)
            SetLastError(ERROR_NEGATIVE_SEEK);
        else
            FailFromErrno();
        return -1;
    }
    return int64_t(pos);
}

int64_t _filelengthi64(int fd) {
    // Takes the length from fstat, so the file position stays where it is.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        FailFromErrno();
        return -1;
    }
    return int64_t(st.st_size);
}

// Cuts the file or extends it with zero bytes; the file position doesn't move. The result is 0 or
// -1, with the reason in the last error.
int _chsize_s(int fd, int64_t size) {
    if (size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    int r;
    do r = ftruncate(fd, off_t(size));
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        FailFromErrno({}, Op::Write);
        return -1;
    }
    // Reported only after ftruncate has succeeded, so a failed resize leaves the recorded state as
    // it was.
    NoteNewLength(fd, size);
    return 0;
}

int _access(const char* path, int mode) {
    std::string host = HostOf(path);
    if (host.empty()) return -1;
    // Mode 2 asks for write, 4 for read and 6 for both. With neither bit set, the call just tests
    // that the path exists.
    int how = ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
    if (access(host.c_str(), how == 0 ? F_OK : how) != 0) {
        FailFromErrno(host);
        return -1;
    }
    return 0;
}

// Goes through DeleteFileA, so a file in use is refused here too.
int _unlink(const char* path) { return DeleteFileA(path) ? 0 : -1; }

HANDLE _get_osfhandle(int fd) {
    // A descriptor of the table is open; only others are asked of the system.
    if (fd < 0 || (!KnownDescriptor(fd) && fcntl(fd, F_GETFD) < 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    return HandleOfDescriptor(fd);
}

DWORD GetFileAttributesA(const char* path) {
    std::string host = HostOf(path);
    struct stat st;
    if (host.empty()) return INVALID_FILE_ATTRIBUTES;
    if (stat(host.c_str(), &st) != 0) {
        FailFromErrno(host);
        return INVALID_FILE_ATTRIBUTES;
    }
    // AttributesOf looks for a leading dot, so it needs the bare name: "/home/.cfg" passes ".cfg"
    // and is reported hidden.
    size_t slash = host.find_last_of('/');
    return AttributesOf(st, host.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

BOOL DeleteFileA(const char* path) {
    std::string host = HostOf(path);
    if (host.empty()) return FALSE;
    struct stat st;
    // lstat looks at a link itself, so a link to a folder can be deleted and so can one whose
    // target is gone.
    if (lstat(host.c_str(), &st) != 0) {
        FailFromErrno(host);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Windows refuses to remove an open file; Linux would unlink it from
    // under the other users, who would go on writing to a file nobody sees.
    if (FileInUse(host)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(host.c_str()) != 0) {
        FailFromErrno(host);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
    std::string hostFrom = HostOf(from);
    if (hostFrom.empty()) return FALSE;
    // Opening through _sopen applies the share checks to the source as well as the target.
    int in = _sopen(from, _O_RDONLY, _SH_DENYNO);
    if (in < 0) return FALSE;
    struct stat st;
    if (fstat(in, &st) != 0) {
        FailFromErrno(hostFrom);
        _close(in);
        return FALSE;
    }
    int out = _sopen(to, _O_WRONLY | _O_CREAT | (failIfExists ? _O_EXCL : _O_TRUNC), _SH_DENYNO);
    if (out < 0) {
        // Saved because _close may store an error of its own over the reason the target couldn't
        // be opened.
        DWORD e = GetLastError();
        _close(in);
        SetLastError(e);
        return FALSE;
    }
    // The path is known to be usable here, as _sopen has just opened it.
    std::string hostTo = platform::ToHostPath(to);
    static constexpr unsigned kChunk = 1 << 16;
    std::vector<char> buffer(kChunk);
    DWORD e = ERROR_SUCCESS;
    for (;;) {
        int got = _read(in, buffer.data(), kChunk);
        if (got < 0) {
            e = GetLastError();
            break;
        }
        if (got == 0) break;
        int put = _write(out, buffer.data(), unsigned(got));
        if (put != got) {
            // A short count means the write stopped part-way, which is reported as a full disk.
            e = put < 0 ? GetLastError() : ERROR_DISK_FULL;
            break;
        }
    }
    if (e == ERROR_SUCCESS) {
        // Set after the data, since each write would move the modification time again. Failures of
        // the two calls are ignored: the copy still succeeds.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        fchmod(out, st.st_mode & 07777);
    }
    _close(in);
    // Close can report a delayed write error, so a failure here also fails the copy, unless an
    // earlier error is already held.
    if (_close(out) != 0 && e == ERROR_SUCCESS) e = GetLastError();
    if (e != ERROR_SUCCESS) {
        unlink(hostTo.c_str());
        SetLastError(e);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileA(const char* from, const char* to) {
    std::string hostFrom = HostOf(from);
    if (hostFrom.empty()) return FALSE;
    std::string hostTo = HostOf(to);
    if (hostTo.empty()) return FALSE;
    struct stat st;
    if (lstat(hostFrom.c_str(), &st) != 0) {
        FailFromErrno(hostFrom);
        return FALSE;
    }
    if (FileInUse(hostFrom)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // RENAME_NOREPLACE checks for the target and renames in one step, so a file created meanwhile
    // isn't overwritten.
    if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system can't refuse to replace: check, then rename.
        struct stat target;
        if (lstat(hostTo.c_str(), &target) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // If this rename fails, its errno goes on to the tests below, so EXDEV still leads to the
        // copy.
        if (rename(hostFrom.c_str(), hostTo.c_str()) == 0) return TRUE;
    }
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno == EXDEV && S_ISREG(st.st_mode)) {
        // Another file system: copy, then remove the original.
        if (!CopyFileA(from, to, TRUE)) return FALSE;
        // If the original can't be removed the new copy is deleted, so a failed move doesn't leave
        // two files.
        if (unlink(hostFrom.c_str()) != 0) {
            DWORD e = FailFromErrno(hostFrom);
            unlink(hostTo.c_str());
            SetLastError(e);
            return FALSE;
        }
        return TRUE;
    }
    // The source was found above, so ENOENT is judged by the target's path: a missing target
    // folder gives ERROR_PATH_NOT_FOUND.
    FailFromErrno(hostTo);
    return FALSE;
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    // This is the one flag looked at; other bits have no effect.
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileA(from, to);
    std::string hostFrom = HostOf(from);
    if (hostFrom.empty()) return FALSE;
    std::string hostTo = HostOf(to);
    if (hostTo.empty()) return FALSE;
    struct stat st;
    if (lstat(hostFrom.c_str(), &st) != 0) {
        FailFromErrno(hostFrom);
        return FALSE;
    }
    // The target is checked too, because rename would take its name away from those who have it
    // open.
    if (FileInUse(hostFrom) || FileInUse(hostTo)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat target;
    // rename could replace an empty folder by another folder, so folder targets are refused
    // beforehand.
    if (lstat(hostTo.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (rename(hostFrom.c_str(), hostTo.c_str()) == 0) return TRUE;
    if (errno == EXDEV && S_ISREG(st.st_mode)) {
        // Another file system: copy over the target, then remove the original.
        if (!CopyFileA(from, to, FALSE)) return FALSE;
        // Unlike in MoveFileA, the copy stays when the original can't be removed, since the
        // earlier target has already been overwritten.
        if (unlink(hostFrom.c_str()) != 0) {
            FailFromErrno(hostFrom);
            return FALSE;
        }
        return TRUE;
    }
    FailFromErrno(hostTo);
    return FALSE;
}

DWORD GetTempPathA(DWORD size, char* buffer) {
    const char* env = getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored. The folder isn't checked for existence.
    std::string folder = env != nullptr && env[0] == '/' ? env : "/tmp";
    std::string system = platform::ToSystemPath(folder);
    // Callers can append a file name directly, as the result ends in a backslash. The return value
    // follows CopyOut.
    if (system.empty() || system.back() != '\\') system += '\\';
    return CopyOut(system, buffer, size);
}

BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters) {
    std::string host = root == nullptr ? std::string(".") : HostOf(root);
    if (host.empty()) return FALSE;
    struct statvfs vfs;
    if (statvfs(host.c_str(), &vfs) != 0) {
        FailFromErrno(host);
        return FALSE;
    }
    constexpr uint64_t kSector = 512;
    uint64_t cluster = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    // A 4096-byte block becomes 8 sectors of 512. Blocks smaller than a sector count as one
    // sector, so the cluster size isn't 0.
    uint64_t sectors = cluster / kSector != 0 ? cluster / kSector : 1;
    uint64_t clusterBytes = sectors * kSector;
    auto clusters = [&](uint64_t blocks) {
        // Converts blocks to the reported cluster size: 10 blocks of 256 bytes are 5 clusters of
        // 512. Counts beyond 32 bits stop at 0xFFFFFFFF instead of wrapping.
        uint64_t n = blocks * (vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize) / clusterBytes;
        return DWORD(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
    };
    if (sectorsPerCluster) *sectorsPerCluster = DWORD(sectors);
    if (bytesPerSector) *bytesPerSector = DWORD(kSector);
    // f_bavail leaves out the blocks reserved for privileged users, so it can be less than all
    // free blocks.
    if (freeClusters) *freeClusters = clusters(vfs.f_bavail);
    if (totalClusters) *totalClusters = clusters(vfs.f_blocks);
    return TRUE;
}
