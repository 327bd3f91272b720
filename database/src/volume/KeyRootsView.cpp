// Shared read-only views of the key-roots entries and of the header with
// group 0's allocation map. Readers ask a tree's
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
    // The header and group 0's map lie before the key roots' record, so the
    // file reaches past them too. Saves read a header field and the map
    // once each; through the view that is a copy, not a read of the file.
    const uint64_t head = uint64_t(kHeaderSize) + MapSize();
    if (MapSize() == 0 || head > keyRootsOffset) return;
    headView = _mapreadview(Handle(), 0, size_t(head));
    if (headView) headViewSize = uint32_t(head);
}

void DataBaseVolume::UnmapKeyRoots() noexcept {
    if (headView) {
        _unmapreadview(headView, 0, headViewSize);
        headView = nullptr;
        headViewSize = 0;
    }
    if (!rootsView) return;
    _unmapreadview(rootsView, rootsViewFrom, rootsViewSize);
    rootsView = nullptr;
    rootsViewFrom = rootsViewSize = 0;
}
