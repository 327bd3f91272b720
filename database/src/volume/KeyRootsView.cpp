// A shared read-only mapping of the key-roots entries. Readers ask a tree's
// change count before and after every read that goes without the tree's
// lock; through the mapping that costs a load instead of a system call. The
// mapping shows the same page-cache bytes a read of the file would, writes
// of other processes included. The file never shrinks below a live record
// while it is open here (the tail is cut only by the last user), so the
// mapped pages stay backed.
#include <sys/mman.h>
#include <unistd.h>

#include "database/volume/DataBaseVolume.h"

using namespace volume_format;

void DataBaseVolume::MapKeyRoots() noexcept {
    UnmapKeyRoots();
    if (!IsOpen() || keyRootsCount == 0) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const uint64_t end = uint64_t(keyRootsOffset) + uint64_t(keyRootsCount) * kKeyRootSize;
    const uint64_t from = keyRootsOffset - keyRootsOffset % uint64_t(page);
    if (end > UINT32_MAX) return;
    void* view = mmap(nullptr, size_t(end - from), PROT_READ, MAP_SHARED, Handle(), off_t(from));
    if (view == MAP_FAILED) return;
    rootsView = view;
    rootsViewFrom = uint32_t(from);
    rootsViewSize = uint32_t(end - from);
}

void DataBaseVolume::UnmapKeyRoots() noexcept {
    if (!rootsView) return;
    munmap(rootsView, rootsViewSize);
    rootsView = nullptr;
    rootsViewFrom = rootsViewSize = 0;
}
