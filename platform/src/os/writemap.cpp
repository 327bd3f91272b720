// Positioned writes into the larger files go through a shared writable
// mapping of the file: a write is then a copy into the page cache with no
// system call. Those are the pages the file's reads and every other
// process see, so such a write is kept exactly as a pwrite's: a process
// killed after it loses nothing, and neither is synced. Only writes within
// the file's known length go this way; one that lengthens the file, or one
// the mapping can't take (a page cut off under it, a hole the disk has no
// room for), goes through pwritev, which sets the file's length and
// answers the error.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "os/OsHelpers.h"

namespace platform::detail {

namespace {

// Smaller files are written by pwritev: a mapping and its first touches
// cost more than the few writes they get.
constexpr int64_t kMapFromLength = int64_t(1) << 20;

struct WriteMap {
    char* base = nullptr;
    size_t length = 0;   // bytes mapped, past the file's end as room to grow
    int64_t size = 0;    // the file's length as this process last set it
    bool never = false;  // written by pwritev only
    dev_t device = 0;    // the file, for its other descriptors' cuts
    ino_t inode = 0;
};

std::mutex gWriteMapsMutex;
std::unordered_map<int, WriteMap> gWriteMaps;

void DropMapping(WriteMap& m) {
    if (m.base) munmap(m.base, m.length);
    m.base = nullptr;
    m.length = 0;
}

// Local disks' file systems, where a mapping's pages are the very pages
// every reader of the machine sees. A network file system hands writes to
// other machines by its own rules, which pwritev keeps to.
bool LocalFileSystem(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// A fresh descriptor's state: mapped only when opened here for reading and
// writing without append (a pwritev on an appending descriptor writes at
// the end, whatever the offset), on a local disk.
WriteMap LookAtDescriptor(int fd) {
    WriteMap m;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    m.never = !KnownDescriptor(fd) || flags < 0 || (flags & O_ACCMODE) != O_RDWR || (flags & O_APPEND) ||
              fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !LocalFileSystem(fd);
    if (m.never) return m;
    m.size = int64_t(st.st_size);
    m.device = st.st_dev;
    m.inode = st.st_ino;
    return m;
}

bool MapForWrites(int fd, WriteMap& m, int64_t end) {
    DropMapping(m);
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    // Room for a quarter more, so that a growing file is mapped again only
    // now and then.
    size_t length = size_t(end) + size_t(m.size / 4) + size_t(kMapFromLength);
    length += size_t(page) - length % size_t(page);
    const int own = OwnDescription(fd, O_RDWR);
    if (own < 0) return false;
    void* at = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, own, 0);
    close(own);
    if (at == MAP_FAILED) return false;
    m.base = static_cast<char*>(at);
    m.length = length;
    return true;
}

}  // namespace

bool WriteThroughMap(int fd, const WriteSlice* slices, int count, int64_t offset, uint64_t total) {
    if (total == 0 || offset < 0) return false;
    std::lock_guard<std::mutex> lock(gWriteMapsMutex);
    auto [it, fresh] = gWriteMaps.try_emplace(fd);
    WriteMap& m = it->second;
    if (fresh) m = LookAtDescriptor(fd);
    const int64_t end = offset + int64_t(total);
    if (m.never || m.size < kMapFromLength || end > m.size) return false;
    if (uint64_t(end) > m.length && !MapForWrites(fd, m, end)) {
        m.never = true;
        return false;
    }
    if (CopyIntoView(m.base + offset, slices, count) != 0) {
        // The file was cut under the mapping, or the disk is full: pwritev
        // says which, from now on.
        DropMapping(m);
        m.never = true;
        return false;
    }
    return true;
}

void NoteWrittenTo(int fd, int64_t end) {
    std::lock_guard<std::mutex> lock(gWriteMapsMutex);
    auto it = gWriteMaps.find(fd);
    if (it != gWriteMaps.end() && end > it->second.size) it->second.size = end;
}

void NoteNewLength(int fd, int64_t size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(gWriteMapsMutex);
    // Every descriptor of the file in this process: a page holding the new
    // end takes writes past it without a fault, and they would be lost.
    for (auto& [other, m] : gWriteMaps) {
        if (m.never || m.device != st.st_dev || m.inode != st.st_ino) continue;
        if (size < m.size) DropMapping(m);
        m.size = size;
    }
}

void ForgetWriteMap(int fd) {
    std::lock_guard<std::mutex> lock(gWriteMapsMutex);
    auto it = gWriteMaps.find(fd);
    if (it == gWriteMaps.end()) return;
    DropMapping(it->second);
    gWriteMaps.erase(it);
}

}  // namespace platform::detail
