// A shared read-only view of the key-roots entries. Readers ask a tree's
// change count before and after every read that goes without the tree's
// lock; through the view that costs a load instead of a system call. The
// view shows the same bytes a read of the file would, writes of other
// processes included. The file never shrinks below a live record while it
// is open here (the tail is cut only by the last user), so the viewed
// pages stay backed.
#include "database/volume/DataBaseVolume.h"
#include "platform/files.h"

using namespace volume_format;

void DataBaseVolume::MapKeyRoots() noexcept {
    UnmapKeyRoots();
    if (!IsOpen() || keyRootsCount == 0) return;
    const uint64_t size = uint64_t(keyRootsCount) * kKeyRootSize;
    if (uint64_t(keyRootsOffset) + size > UINT32_MAX) return;
    rootsView = _mapreadview(Handle(), keyRootsOffset, size_t(size));
    if (!rootsView) return;
    rootsViewFrom = keyRootsOffset;
    rootsViewSize = uint32_t(size);
}

void DataBaseVolume::UnmapKeyRoots() noexcept {
    if (!rootsView) return;
    _unmapreadview(rootsView, rootsViewFrom, rootsViewSize);
    rootsView = nullptr;
    rootsViewFrom = rootsViewSize = 0;
}
