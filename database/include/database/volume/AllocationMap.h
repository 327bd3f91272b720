// The allocation maps of a volume and the lock that guards them.
//
// Every process that allocates or frees blocks holds the byte range of group
// 0's map bytes, [289, 289 + mb * bs), locked. Maps are valid only while that
// lock is held: taking it (the step from nesting level 0 to 1) empties the
// cache so that maps are read afresh, and the outermost unlock writes every
// changed map back before the range is released. A nested operation (a tree
// that frees and allocates many pages) takes the lock once around the batch.
//
// States: unlocked (level 0, cache empty) -> Lock -> locked (level >= 1, maps
// loaded on demand) -> Unlock at level 1 -> unlocked, changed maps written.
// Abandon at level 1 leaves for unlocked too, dropping the changes unwritten
// (the way out after a failure). A map that is neither pinned nor changed
// leaves the cache when its last pin goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Arrays.h"

class DataBaseVolume;

class AllocationMapHash {
public:
    // One cached map: mb * bs bytes, owned.
    struct BlockDescr {
        uint32_t group;    // group number
        uint8_t* map;      // the map bytes (malloc)
        uint32_t pins;     // MapBlockRef objects holding it
        uint32_t changed;  // to be written at the outermost unlock
    };

    // Requires: volume outlives the cache.
    explicit AllocationMapHash(DataBaseVolume& volume);
    ~AllocationMapHash();
    AllocationMapHash(const AllocationMapHash&) = delete;
    AllocationMapHash& operator=(const AllocationMapHash&) = delete;

    // Nested lock. The first level locks the map range, retrying for 20
    // seconds; any failure of a try counts as a refusal. Errors: 607 when the
    // range stays held, 652.
    void Lock();
    // The outermost level writes the changed maps back (the file position is
    // kept), frees the cache and unlocks the range. Errors: those of the
    // file; the range is unlocked and the level dropped even then.
    void Unlock();
    // As Unlock, but the outermost level drops the changed maps unwritten.
    // Never throws.
    void Abandon() noexcept;
    // A hold keeps the range and the cached maps across several operations
    // (the steps of one save) without moving a single map write: taken at
    // level 0, every scope nested directly inside it writes its changed maps
    // when it ends, as it would have without the hold, and a failure to
    // write drops the cache as the outermost unlock does. EndHold drops what
    // is left unwritten (changes of abandoned scopes) and unlocks. A hold
    // taken inside a lock is only one more level. Errors: those of Lock.
    void Hold();
    void EndHold() noexcept;
    // Writes what scopes ending under a deferral (AllocationMapDefer) left
    // unwritten; nothing when they left nothing. Errors: the file's (the
    // deferred maps are kept for another try).
    void WriteDeferred();

    // The cached map of a group, loaded when missing: read from the file when
    // it starts before the file's end (bytes past the end read as free), else
    // all free. The entry stays valid until the cache changes; the map bytes
    // until the map leaves the cache. Errors: 600 without the lock or for a
    // group whose map lies beyond 4 GB, 652, the file's.
    BlockDescr& Block(uint32_t group);
    // Writes every changed map to its place and marks it unchanged.
    void Flush();
    // Frees all cached maps.
    void Clear();

    // Pinning, for MapBlockRef: Pin answers the map bytes; Unpin adds the
    // changed flag and drops a map that is neither changed nor pinned.
    uint8_t* Pin(uint32_t group);
    void Unpin(uint32_t group, uint32_t changed);

    uint32_t Level() const { return level; }

    // A block below which the cached maps have no free block: first-fit
    // searches start there instead of crawling through the full start of
    // the file again (a pack moves every record into the lowest gap).
    // Kept from one lock to the next while the volume's trees show no
    // commit between (see KeptHints), else back to 0; freeing lowers it.
    uint32_t AllUsedBelow() const { return allUsedBelow; }
    void SetAllUsedBelow(uint32_t block) { allUsedBelow = block; }
    // Blocks were freed and now lie in a free run of length blocks from
    // start (as far as it was looked at; whole: the blocks on either side
    // of it are used or lie in another group, so the run is no longer), a
    // run that really starts at runStart: AllUsedBelow and the hints of the
    // lengths that run holds go down to it.
    void FreedRun(uint32_t start, uint32_t length, bool whole, uint32_t runStart) {
        if (start < allUsedBelow) allUsedBelow = start;
        // A run above every hint lowers none: a pack frees behind the front
        // where it places records, once per record.
        if (runStart >= hintsTop) return;
        const uint32_t top = length < kRunHints ? length + 1 : kRunHints;
        for (auto& hints : noRunBelow)
            for (uint32_t n = 1; n < top; ++n) hints[n] = std::min(hints[n], start);
        if (whole && length < kRunHints) return;
        for (auto& hints : longNoRunBelow)
            for (LongHint& hint : hints)
                if (!whole || length >= hint.n) hint.below = std::min(hint.below, runStart);
    }
    // Per run length n and per search that may or may not start at block 0:
    // a block before which a first-fit search found no run of n free blocks
    // in the cached maps. Searches for the same length skip what was
    // searched before, as a rebuild writing many pages into a file of short
    // gaps does. Kept and lowered like AllUsedBelow. Lengths from kRunHints
    // on (a save's run of inner pages, a document set) keep the last few
    // lengths searched: no run of n or more starts before the block, so a
    // search for a longer run starts there too instead of crossing every
    // full group of a large volume again.
    static constexpr uint32_t kRunHints = 64;
    static constexpr uint32_t kLongHints = 8;
    uint32_t NoRunBelow(uint32_t n, bool fromZero) const;
    void SetNoRunBelow(uint32_t n, bool fromZero, uint32_t block) {
        if (n < kRunHints)
            noRunBelow[fromZero][n] = block;
        else
            SetLongNoRunBelow(n, fromZero, block);
        hintsTop = std::max(hintsTop, block);
    }

private:
    friend class AllocationMapDefer;
    // A map as deferred scopes left it.
    struct Deferred {
        uint32_t group;
        std::vector<uint8_t> bytes;
    };
    void KeepDeferred();
    void RestoreDeferred() noexcept;
    // Writes the held maps, deferred ones included; on failure the maps are
    // read again with what deferred scopes left. Errors: as Flush.
    void FlushHeld();

    class Maps : public Core<BlockDescr, 10, 1> {
    public:
        int Compare(const void* key, const BlockDescr& element) const override;
    };

    void Release(bool write);

    struct LongHint {
        uint32_t n = UINT32_MAX;  // none: matches no search
        uint32_t below = 0;
    };
    void SetLongNoRunBelow(uint32_t n, bool fromZero, uint32_t block);

    DataBaseVolume& volume;  // owner of the file the maps live in
    Maps maps;               // cached maps by group
    uint32_t level = 0;      // lock nesting
    bool held = false;       // a hold holds level 1
    bool deferring = false;  // scopes ending in the hold keep their changes unwritten
    uint64_t changes = 0;    // maps marked changed, counted
    uint64_t scopeStart = 0; // changes when the scope inside the hold began
    std::vector<Deferred> deferred;  // unwritten maps of deferred scopes
    uint32_t allUsedBelow = 0;
    uint32_t noRunBelow[2][kRunHints] = {};
    LongHint longNoRunBelow[2][kLongHints] = {};
    uint32_t hintsTop = 0;  // no hint lies above it
    // The hints as the last unlock left them, with the maps all written,
    // and the key-roots entries then (their file offset first): the next
    // lock takes them up when the entries are still those.
    struct KeptHints {
        uint32_t allUsedBelow = 0;
        uint32_t noRunBelow[2][kRunHints] = {};
        LongHint longNoRunBelow[2][kLongHints] = {};
        uint32_t hintsTop = 0;
    } kept;
    bool hintsKept = false;
    std::vector<uint8_t> rootsSeen, rootsNow;
    void KeepHints();
    void RestoreHints();
};

// Pins one cached map for as long as it lives. Requires: the cache is locked
// for the whole life of the reference.
class MapBlockRef {
public:
    // Errors: those of AllocationMapHash::Block.
    MapBlockRef(AllocationMapHash& cache, uint32_t group);
    ~MapBlockRef();
    MapBlockRef(const MapBlockRef&) = delete;
    MapBlockRef& operator=(const MapBlockRef&) = delete;

    uint8_t* Bits() { return map; }
    bool Used(uint32_t k) const { return map[k >> 3] >> (k & 7) & 1; }
    void Set(uint32_t k) { map[k >> 3] = uint8_t(map[k >> 3] | 1u << (k & 7)); }
    void Reset(uint32_t k) { map[k >> 3] = uint8_t(map[k >> 3] & ~(1u << (k & 7))); }
    void SetChanged() { changed = 1; }

private:
    AllocationMapHash& cache;
    uint32_t group;
    uint8_t* map;          // the pinned map bytes
    uint32_t changed = 0;  // this reference changed the map
};

// A hold of the allocation maps for a scope (AllocationMapHash::Hold).
class AllocationMapHold {
public:
    // Errors: those of AllocationMapHash::Lock.
    explicit AllocationMapHold(AllocationMapHash& c) : cache(c) { cache.Hold(); }
    ~AllocationMapHold() { cache.EndHold(); }
    AllocationMapHold(const AllocationMapHold&) = delete;
    AllocationMapHold& operator=(const AllocationMapHold&) = delete;

private:
    AllocationMapHash& cache;
};

// Inside a hold, the scopes that end while it lives leave their changes
// unwritten, for a record whose blocks nothing but a later commit of the
// holder's names (a document record before its main-key entry). The next
// scope that changes a map writes them with its own; the holder must call
// WriteDeferred before anything could name those blocks. A scope abandoned
// meanwhile drops only its own changes. Requires: the hold.
class AllocationMapDefer {
public:
    explicit AllocationMapDefer(AllocationMapHash& c) : cache(c) { cache.deferring = true; }
    ~AllocationMapDefer() { cache.deferring = false; }
    AllocationMapDefer(const AllocationMapDefer&) = delete;
    AllocationMapDefer& operator=(const AllocationMapDefer&) = delete;

private:
    AllocationMapHash& cache;
};

// A hold for a walk over many records (a rebuild, a check): the range is
// locked and the maps are read once per batch of kStepsPerHold steps rather
// than once per record, and let go between batches so that other processes
// get their turn. Scopes inside write their maps when they end, as under any
// hold. Errors: those of AllocationMapHash::Lock (constructor and Step).
class AllocationMapWalkHold {
public:
    static constexpr uint32_t kStepsPerHold = 1024;

    explicit AllocationMapWalkHold(AllocationMapHash& c) : cache(c) { cache.Hold(); }
    ~AllocationMapWalkHold() {
        if (holding) cache.EndHold();
    }
    AllocationMapWalkHold(const AllocationMapWalkHold&) = delete;
    AllocationMapWalkHold& operator=(const AllocationMapWalkHold&) = delete;

    // Counts one record; the last of a batch lets the maps go and takes them
    // again.
    void Step() {
        if (++steps < kStepsPerHold) return;
        steps = 0;
        holding = false;
        cache.EndHold();
        cache.Hold();
        holding = true;
    }

private:
    AllocationMapHash& cache;
    uint32_t steps = 0;
    bool holding = true;
};

// Holds the allocation-map lock for a scope. Leaving the scope by an error
// abandons the changes; Unlock ends the hold and writes them.
class AllocationMapLock {
public:
    enum class Take { kNo, kYes };
    // Errors: those of AllocationMapHash::Lock.
    explicit AllocationMapLock(AllocationMapHash& cache, Take take = Take::kYes);
    ~AllocationMapLock();
    AllocationMapLock(const AllocationMapLock&) = delete;
    AllocationMapLock& operator=(const AllocationMapLock&) = delete;

    // Errors: those of AllocationMapHash::Unlock.
    void Unlock();

private:
    AllocationMapHash& cache;
    bool held;  // this scope still holds a level
};
