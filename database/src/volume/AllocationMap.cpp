// AllocationMapHash: a volume's allocation maps, read and written only under the byte-range lock that every
// allocating process takes, with writes deferred inside a hold.
#include "database/volume/AllocationMap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/LockRetry.h"
#include "database/volume/DataBaseVolume.h"

using namespace volume_format;

int AllocationMapHash::Maps::Compare(const void* key, const BlockDescr& element) const {
    uint32_t group = *static_cast<const uint32_t*>(key);
    return group < element.group ? -1 : group > element.group ? 1 : 0;
}

AllocationMapHash::AllocationMapHash(DataBaseVolume& owner) : volume(owner) {}

AllocationMapHash::~AllocationMapHash() { Clear(); }

void AllocationMapHash::Lock() {
    if (level == 0) {
        LockRetry retry;
        for (;;) {
            try {
                volume.LockRange(kHeaderSize, volume.MapSize());
                break;
            } catch (const Error&) {
                if (retry.Wait()) ThrowError(kErrSharing);
            }
        }
        // Another process may have changed the maps since we last held them:
        // they are read afresh. The search hints stand while no tree of the
        // volume committed meanwhile: what another process frees comes with
        // a commit of its own (at worst one lock later), and what it takes
        // leaves the hints true. A stale hint only passes over free blocks;
        // the maps read afresh never give out a used one.
        const bool stand = hintsKept && volume.CopyMappedKeyRoots(rootsNow) && rootsNow == rootsSeen;
        Clear();
        if (stand) RestoreHints();
        deferred.clear();
    }
    ++level;
    if (held && level == 2) scopeStart = changes;
}

void AllocationMapHash::Unlock() {
    if (level == 0) ThrowError(kErrInternal, 0, volume.Name());
    Release(true);
}

void AllocationMapHash::Abandon() noexcept {
    if (level == 0) return;
    try {
        Release(false);
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
}

void AllocationMapHash::Hold() {
    const bool outermost = level == 0;
    Lock();
    if (outermost) held = true;
}

void AllocationMapHash::EndHold() noexcept {
    if (level == 1 && held) held = false;
    Abandon();
}

void AllocationMapHash::WriteDeferred() {
    if (!held || level != 1 || deferred.empty()) return;
    FlushHeld();
}

void AllocationMapHash::FlushHeld() {
    try {
        Flush();
    } catch (const Error&) {
        Clear();
        RestoreDeferred();
        throw;
    }
    deferred.clear();
}

void AllocationMapHash::KeepDeferred() {
    for (BlockDescr& d : maps) {
        if (!d.changed) continue;
        auto kept = std::find_if(deferred.begin(), deferred.end(), [&](const Deferred& k) { return k.group == d.group; });
        if (kept == deferred.end()) kept = deferred.insert(deferred.end(), Deferred{d.group, {}});
        kept->bytes.assign(d.map, d.map + volume.MapSize());
    }
}

void AllocationMapHash::RestoreDeferred() noexcept {
    // The maps are read again, then the deferred bytes go over them: they
    // are the file's as of the deferral, with what deferred scopes changed.
    try {
        for (const Deferred& k : deferred) {
            BlockDescr& d = Block(k.group);
            std::memcpy(d.map, k.bytes.data(), std::min<size_t>(k.bytes.size(), volume.MapSize()));
            d.changed = 1;
        }
    } catch (const Error&) {
        // Left in the list: WriteDeferred tries again.
    }
}

void AllocationMapHash::Release(bool write) {
    if (--level > 0) {
        if (held && level == 1) {
            // A scope inside a hold ends as an outermost one would: its maps
            // go out now, before anything names the blocks it took, or an
            // abandoned scope's changes are dropped (the maps are read again,
            // with what deferred scopes left).
            if (!write) {
                Clear();
                RestoreDeferred();
                return;
            }
            if (deferring) {
                if (changes != scopeStart) KeepDeferred();
                return;
            }
            // A scope that changed nothing leaves what is deferred waiting.
            if (!deferred.empty() && changes == scopeStart) return;
            FlushHeld();
        }
        return;
    }
    held = false;
    // Changes dropped unwritten leave blocks free that the hints may pass.
    bool dropped = !write && !deferred.empty();
    for (const BlockDescr& d : maps) dropped = dropped || (!write && d.changed);
    deferred.clear();
    try {
        if (write) Flush();
    } catch (const Error&) {
        Clear();
        try {
            volume.UnlockRange(kHeaderSize, volume.MapSize());
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    // The hints as the maps now stand in the file, and the trees' commits
    // they stand for.
    if (!dropped) KeepHints();
    Clear();
    hintsKept = !dropped && volume.CopyMappedKeyRoots(rootsSeen);
    volume.UnlockRange(kHeaderSize, volume.MapSize());
}

AllocationMapHash::BlockDescr& AllocationMapHash::Block(uint32_t group) {
    if (level == 0) ThrowError(kErrInternal, 0, volume.Name());
    int32_t at = maps.IndexOf(&group);
    if (at >= 0) return maps[uint32_t(at)];

    uint32_t size = volume.MapSize();
    uint64_t offset = volume.MapOffset(group);
    if (offset + size > UINT32_MAX) ThrowError(kErrInternal, int32_t(group), volume.Name());
    std::unique_ptr<uint8_t, FreeDeleter> map(static_cast<uint8_t*>(calloc(size, 1)));
    if (!map) ThrowError(kErrNoMemory);
    // A map cut by the end of the file reads as free past it: the short read
    // leaves the rest cleared.
    // The file's bytes as they are now, after the lock was taken.
    if (!volume.CopyMappedHead(uint32_t(offset), map.get(), size) && !volume.CopyMappedGroupMap(group, map.get())) {
        std::memset(map.get(), 0, size);
        uint32_t keep = volume.Tell();
        volume.Seek(uint32_t(offset));
        const bool whole = volume.Read(map.get(), size, MustFill::No) == size;
        volume.Seek(keep);
        // The file holds the whole map now, and no process of ours cuts it
        // below a live record: later locks copy it through a view.
        if (whole) volume.MapGroupMap(group);
    }
    BlockDescr descr{group, map.get(), 0, 0};
    BlockDescr& inserted = maps[maps.InsertSorted(&group, descr)];
    map.release();  // the cache frees it
    return inserted;
}

void AllocationMapHash::Flush() {
    uint32_t keep = volume.Tell();
    for (BlockDescr& d : maps) {
        if (!d.changed) continue;
        // A write ends buffering anyway; ended first, the seek reads nothing
        // ahead of it.
        volume.SetBuffered(0);
        volume.Seek(uint32_t(volume.MapOffset(d.group)));
        volume.Write(d.map, volume.MapSize());
        d.changed = 0;
    }
    volume.Seek(keep);
}

void AllocationMapHash::Clear() {
    for (BlockDescr& d : maps) free(d.map);
    maps.Free();
    allUsedBelow = 0;
    for (auto& hints : noRunBelow) std::fill(std::begin(hints), std::end(hints), 0);
    for (auto& hints : longNoRunBelow) std::fill(std::begin(hints), std::end(hints), LongHint{});
    hintsTop = 0;
    hintsKept = false;
}

void AllocationMapHash::KeepHints() {
    kept.allUsedBelow = allUsedBelow;
    std::copy(&noRunBelow[0][0], &noRunBelow[0][0] + 2 * kRunHints, &kept.noRunBelow[0][0]);
    std::copy(&longNoRunBelow[0][0], &longNoRunBelow[0][0] + 2 * kLongHints, &kept.longNoRunBelow[0][0]);
    kept.hintsTop = hintsTop;
}

void AllocationMapHash::RestoreHints() {
    allUsedBelow = kept.allUsedBelow;
    std::copy(&kept.noRunBelow[0][0], &kept.noRunBelow[0][0] + 2 * kRunHints, &noRunBelow[0][0]);
    std::copy(&kept.longNoRunBelow[0][0], &kept.longNoRunBelow[0][0] + 2 * kLongHints, &longNoRunBelow[0][0]);
    hintsTop = kept.hintsTop;
    hintsKept = true;
}

uint32_t AllocationMapHash::NoRunBelow(uint32_t n, bool fromZero) const {
    // No run of m before a block says the same of every longer run, and a
    // search from block 0 the same of one from block 1: the length's own
    // hint may lag behind one that a search for a shorter run moved on.
    uint32_t below = 0;
    for (uint32_t m = 1; m <= std::min(n, kRunHints - 1); ++m) {
        below = std::max(below, noRunBelow[fromZero][m]);
        if (!fromZero) below = std::max(below, noRunBelow[1][m]);
    }
    if (n < kRunHints) return below;
    for (const LongHint& hint : longNoRunBelow[fromZero])
        if (hint.n <= n) below = std::max(below, hint.below);
    return below;
}

void AllocationMapHash::SetLongNoRunBelow(uint32_t n, bool fromZero, uint32_t block) {
    // The length's own entry, else the one that skips least.
    LongHint* slot = nullptr;
    for (LongHint& hint : longNoRunBelow[fromZero]) {
        if (hint.n == n) {
            slot = &hint;
            break;
        }
        if (!slot || hint.n == UINT32_MAX || (slot->n != UINT32_MAX && hint.below < slot->below)) slot = &hint;
    }
    slot->n = n;
    slot->below = block;
}

uint8_t* AllocationMapHash::Pin(uint32_t group) {
    BlockDescr& d = Block(group);
    ++d.pins;
    return d.map;
}

void AllocationMapHash::Unpin(uint32_t group, uint32_t changed) {
    int32_t at = maps.IndexOf(&group);
    if (at < 0) return;
    BlockDescr& d = maps[uint32_t(at)];
    d.changed |= changed;
    if (changed) ++changes;
    // The map stays cached until the lock ends (Clear): no other process
    // can change it meanwhile, and walks pin the same group again and again.
    if (d.pins) --d.pins;
}

MapBlockRef::MapBlockRef(AllocationMapHash& owner, uint32_t g) : cache(owner), group(g), map(owner.Pin(g)) {}

MapBlockRef::~MapBlockRef() {
    try {
        cache.Unpin(group, changed);
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

AllocationMapLock::AllocationMapLock(AllocationMapHash& owner, Take take) : cache(owner), held(take == Take::kYes) {
    if (held) cache.Lock();
}

AllocationMapLock::~AllocationMapLock() {
    if (held) cache.Abandon();
}

void AllocationMapLock::Unlock() {
    if (!held) return;
    held = false;
    cache.Unlock();
}
