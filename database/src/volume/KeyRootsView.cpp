// Shared read-only views of the key-roots entries and of the header with
// group 0's allocation map. Readers ask a tree's
// change count before and after every read that goes without the tree's
// lock; through the view that costs a load instead of a system call. The
// view shows the same bytes a read of the file would, writes of other
// processes included. Our own processes never cut the file below a live
// record while it is open (the tail is cut only by the last user), but a
// patch or an outside tool may: every copy out of a view survives that and
// answers false, and the views go.
#include "database/volume/DataBaseVolume.h"

#include <atomic>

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
    for (size_t g = 0; g < groupMapViews.size(); ++g)
        if (groupMapViews[g]) _unmapreadview(groupMapViews[g], int64_t(MapOffset(uint32_t(g))), MapSize());
    groupMapViews.clear();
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

bool DataBaseVolume::CopyMappedHead(uint32_t offset, void* to, uint32_t n) {
    const volatile uint8_t* mapped = MappedHead(offset, n);
    if (!mapped) return false;
    // The file's bytes as they are now, after whatever the caller did before.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool copied = _copyfromview(to, mapped, n) == 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!copied) UnmapKeyRoots();
    return copied;
}

bool DataBaseVolume::CopyMappedKeyRoot(uint32_t entryOffset, void* to) {
    const volatile uint8_t* mapped = MappedKeyRoot(entryOffset);
    if (!mapped) return false;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool copied = _copyfromview(to, mapped, kKeyRootSize) == 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!copied) UnmapKeyRoots();
    return copied;
}

bool DataBaseVolume::CopyMappedKeyRoots(std::vector<uint8_t>& to) {
    if (!rootsView) return false;
    to.resize(4 + size_t(rootsViewSize));
    Put32(to.data(), rootsViewFrom);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool copied = _copyfromview(to.data() + 4, rootsView, rootsViewSize) == 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!copied) UnmapKeyRoots();
    return copied;
}

void DataBaseVolume::MapGroupMap(uint32_t group) noexcept {
    if (group == 0 || !IsOpen() || MapSize() == 0 || MapOffset(group) + MapSize() > UINT32_MAX) return;
    if (group < groupMapViews.size() && groupMapViews[group]) return;
    const void* view = _mapreadview(Handle(), int64_t(MapOffset(group)), MapSize());
    if (!view) return;
    try {
        if (group >= groupMapViews.size()) groupMapViews.resize(size_t(group) + 1, nullptr);
    } catch (...) {
        _unmapreadview(view, int64_t(MapOffset(group)), MapSize());
        return;
    }
    groupMapViews[group] = view;
}

bool DataBaseVolume::CopyMappedGroupMap(uint32_t group, void* to) {
    if (group >= groupMapViews.size() || !groupMapViews[group]) return false;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool copied = _copyfromview(to, static_cast<const volatile uint8_t*>(groupMapViews[group]), MapSize()) == 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!copied) UnmapKeyRoots();
    return copied;
}
