// Scoped read access to a tree and sets of trees write-locked together.
//
// Readers of an index hold a `BTreeReadLock` for one lookup or walk. Writers
// collect the trees they change in a `Locks` set and take all write locks
// at once: the set keeps its trees in one order that every process shares
// (area, attribute, volume path, and only then the object's address), so
// processes that lock overlapping sets take the common locks in the same
// order; a refused lock gives back every lock of the set and the whole set
// is tried again for 20 seconds.
//
// Errors: 731 "Sharing violation on write lock\n %s" when the retries give
// up, with "(path area attribute)" of the tree refused last; 785 "Volume %s
// not opened for modification" at once for a read-only volume; those of
// BTree::LockRead. One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeCache.h"

// A use of the tree with its read lock, for a scope.
class BTreeReadLock {
public:
    // Errors: those of BTree::LockRead (nothing is held then).
    explicit BTreeReadLock(BTree* tree) : use(tree), tree(tree) { tree->LockRead(); }
    // Unlocks (failures dropped), then the use ends.
    ~BTreeReadLock();
    BTreeReadLock(const BTreeReadLock&) = delete;
    BTreeReadLock& operator=(const BTreeReadLock&) = delete;

private:
    BTreeUse use;
    BTree* tree;
};

// One tree of a lock set.
struct LockPos {
    enum State : uint32_t {
        kFree = 0,  // the set does not hold the tree's write lock
        kHeld = 2,  // it does
    };
    BTree* tree;     // not owned
    uint32_t state;  // State
};

class Locks : public Core<LockPos> {
public:
    Locks() = default;
    // UnlockAll.
    ~Locks() override;

    // key: a BTree*. Orders by area (unsigned), attribute (signed), the
    // volume's path bytewise, then the address.
    int Compare(const void* key, const LockPos& element) const override;

    // Adds the tree at its place, unlocked; a tree in the set already stays
    // as it is. Errors: 617, 652.
    void Add(BTree* tree);
    // Write-locks every tree in set order, retrying the whole set for 20
    // seconds; a failure holds no lock of the set. Errors: 731, 785.
    void LockAll();
    // When the set is locked, releases every write lock it holds (failures
    // dropped); the set is emptied either way.
    void UnlockAll();
    // Releases the write lock of entry index (this flushes the tree and
    // writes its root entry) when the set is locked and holds it. Errors:
    // 600 for an index outside the set, those of BTree::UnlockWrite (the
    // entry then keeps its state).
    void ReleaseAt(uint32_t index);
    // ReleaseAt for the tree's entry; nothing when it is not in the set.
    void Release(BTree* tree);

    int IsLocked() const { return locked; }
    BTree* TreeAt(uint32_t index) const { return data[index].tree; }
    uint32_t StateAt(uint32_t index) const { return data[index].state; }

private:
    // Unlocks every entry it holds and marks it free; failures dropped.
    void BackOff();

    uint32_t locked = 0;  // LockAll succeeded and UnlockAll has not run
};
