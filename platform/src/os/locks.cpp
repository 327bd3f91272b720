// Share modes and byte-range locks with Win32 semantics over Linux
// open-file-description (OFD) locks, plus the table of descriptors opened
// through this layer.
//
// Why OFD locks and an own table: classic POSIX record locks (F_SETLK) belong
// to the process, not to the descriptor. Two descriptors of one process on
// the same file share one set of locks, so a second lock on a range the
// process already holds silently succeeds (or merges with it), and closing
// ANY descriptor of the file drops EVERY lock the process holds on it, even
// those taken through another descriptor that stays open. Windows locks
// belong to the handle and refuse a second lock on a held range even within
// one process, and the database relies on both (a second volume object on a
// file must not share the first one's locks; re-locking a held document
// number must fail). OFD locks (F_OFD_SETLK) belong to the open file
// description, survive the closing of unrelated descriptors, and conflict
// between two descriptors of one process. What they still don't do is refuse
// a lock that overlaps one held through the same descriptor (the kernel
// merges or converts it) or refuse an unlock of a range that was never
// locked; the table below does both, across every descriptor of the file
// (keyed by device and inode), so a dup'ed descriptor can't slip past it.
//
// Share modes: bytes far above any data (2^62 and 2^62 + 1) stand for read
// and write access. Every descriptor holds, for its whole life, a shared lock
// on the byte of each access it has; denying an access is an exclusive lock on
// that access's byte. A descriptor that denies what another one has (or
// asks for what another one denies) meets a conflicting lock: sharing
// violation 32. _SH_DENYRW is therefore an exclusive lock on both bytes:
// another process's open of that file fails, and it fails itself while the
// file is open anywhere else.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "os/OsHelpers.h"

namespace platform::detail {
namespace {

constexpr off_t kShareRead = off_t(1) << 62;
constexpr off_t kShareWrite = kShareRead + 1;
constexpr uint64_t kLockLimit = uint64_t(1) << 62;  // user ranges end below the share bytes

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return std::tie(dev, ino) < std::tie(o.dev, o.ino); }
};
FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

struct HeldRange {
    int fd;           // descriptor that took the lock; only it may unlock
    uint64_t start;
    uint64_t length;  // 0: a zero-length lock, which clashes with nothing
};

struct OpenFile {
    FileId id;
    std::string hostPath;  // as opened; removed at close for _O_TEMPORARY
    bool deleteOnClose;
    bool writable;         // open for writing (exclusive range locks possible)
};

std::mutex tableMutex;
std::map<int, OpenFile> openFiles;                 // descriptors opened through _sopen
std::map<FileId, std::vector<HeldRange>> heldRanges;  // every range this process holds

bool Overlap(const HeldRange& r, uint64_t start, uint64_t length) {
    return r.length != 0 && length != 0 && start < r.start + r.length && r.start < start + length;
}

// F_OFD_SETLK, never F_SETLK: a process lock would be shared by all our
// descriptors of the file and dropped by closing any one of them (above).
int SetOfdLock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;  // required by OFD locks
    return fcntl(fd, F_OFD_SETLK, &fl);
}

bool Writable(int fd) {
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && (fl & O_ACCMODE) != O_RDONLY;
}

// Identity and access mode of a descriptor, for the range locks: from the
// table for one opened here (no system call on every lock), else asked of
// the system. False for a descriptor that is not open. Requires: tableMutex.
bool DescribeLocked(int fd, FileId& id, bool& writable) {
    if (fd < 0) return false;
    auto it = openFiles.find(fd);
    if (it != openFiles.end()) {
        id = it->second.id;
        writable = it->second.writable;
        return true;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = IdOf(st);
    writable = Writable(fd);
    return true;
}

}  // namespace

DWORD TakeShareLocks(int fd, bool readAccess, bool writeAccess, int shflag) {
    bool denyRead = shflag == _SH_DENYRW || shflag == _SH_DENYRD;
    bool denyWrite = shflag == _SH_DENYRW || shflag == _SH_DENYWR;
    // An exclusive lock needs a writable descriptor.
    if ((denyRead || denyWrite) && !writeAccess) return ERROR_ACCESS_DENIED;
    struct Want {
        bool deny, use;
        off_t byte;
    } wants[] = {{denyRead, readAccess, kShareRead}, {denyWrite, writeAccess, kShareWrite}};
    for (const Want& w : wants) {
        if (!w.deny && !w.use) continue;
        if (SetOfdLock(fd, w.deny ? F_WRLCK : F_RDLCK, w.byte, 1) == 0) continue;
        if (errno == EAGAIN || errno == EACCES) return ERROR_SHARING_VIOLATION;
        // A file system without locks: a plain open goes on unprotected, but
        // a deny that can't be enforced must not pretend to be.
        if (w.deny) return ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

void RegisterDescriptor(int fd, const struct stat& st, const std::string& hostPath, bool deleteOnClose) {
    const bool writable = Writable(fd);
    std::lock_guard<std::mutex> lock(tableMutex);
    openFiles[fd] = OpenFile{IdOf(st), hostPath, deleteOnClose, writable};
}

bool KnownDescriptor(int fd) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return openFiles.count(fd) != 0;
}

std::string ForgetDescriptor(int fd) {
    std::lock_guard<std::mutex> lock(tableMutex);
    // The kernel drops the OFD locks with the last descriptor of the open
    // file; the table forgets this descriptor's ranges now.
    for (auto it = heldRanges.begin(); it != heldRanges.end();) {
        std::erase_if(it->second, [fd](const HeldRange& r) { return r.fd == fd; });
        it = it->second.empty() ? heldRanges.erase(it) : std::next(it);
    }
    auto it = openFiles.find(fd);
    if (it == openFiles.end()) return {};
    std::string remove = it->second.deleteOnClose ? it->second.hostPath : std::string();
    openFiles.erase(it);
    return remove;
}

bool FileInUse(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    // A fresh descriptor sees the share locks of every other one, this
    // process's included.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareRead;
    fl.l_len = 2;
    bool inUse = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    close(fd);
    return inUse;
}

}  // namespace platform::detail

using namespace platform::detail;

BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
    int fd = DescriptorOfHandle(file);
    std::lock_guard<std::mutex> lock(tableMutex);
    FileId id;
    bool writable;
    if (!DescribeLocked(fd, id, writable)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    uint64_t start = (uint64_t(offsetHigh) << 32) | offsetLow;
    uint64_t length = (uint64_t(lengthHigh) << 32) | lengthLow;
    if (start >= kLockLimit || length > kLockLimit - start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HeldRange>& held = heldRanges[id];
    for (const HeldRange& r : held) {
        if (Overlap(r, start, length)) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
    }
    if (length != 0) {
        // POSIX gives no exclusive lock on a descriptor not open for writing;
        // a shared one still stops every writer-side locker (see files.h).
        short type = writable ? F_WRLCK : F_RDLCK;
        if (SetOfdLock(fd, type, off_t(start), off_t(length)) != 0) {
            SetLastError(ErrorFromErrno(errno, {}, Op::Lock));
            if (held.empty()) heldRanges.erase(id);
            return FALSE;
        }
    }
    held.push_back({fd, start, length});
    return TRUE;
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
    int fd = DescriptorOfHandle(file);
    std::lock_guard<std::mutex> lock(tableMutex);
    FileId id;
    bool writable;
    if (!DescribeLocked(fd, id, writable)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    uint64_t start = (uint64_t(offsetHigh) << 32) | offsetLow;
    uint64_t length = (uint64_t(lengthHigh) << 32) | lengthLow;
    auto entry = heldRanges.find(id);
    if (entry == heldRanges.end()) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    std::vector<HeldRange>& held = entry->second;
    auto it = std::find_if(held.begin(), held.end(), [&](const HeldRange& r) {
        return r.fd == fd && r.start == start && r.length == length;
    });
    if (it == held.end()) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (length != 0 && SetOfdLock(fd, F_UNLCK, off_t(start), off_t(length)) != 0) {
        SetLastError(ErrorFromErrno(errno, {}, Op::Lock));
        return FALSE;
    }
    held.erase(it);
    if (held.empty()) heldRanges.erase(entry);
    return TRUE;
}
