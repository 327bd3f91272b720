// The pending index-key changes of one document.
//
// When a save begins, the keys of the stored document are added as held
// before; when the document is stored, its present keys are added as holding
// now. A key added both ways is unchanged. Flush then removes the keys held
// before only, inserts the new ones, and leaves unchanged keys and trees
// alone: CollectTrees names only the trees that have something to do.
//
// Records {tree, kind, next in chain, key bytes} are packed into blocks of
// 0x7FFF bytes and freed only all at once. Every record of one tree is in
// the same one of 16 chains, so a lookup walks the records of few trees.
//
// Errors: 652 when a block cannot be had (the pool is unchanged); those of
// BTree::Insert and BTree::Delete other than 603 stop a flush. One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class BTree;
class Locks;

class TempIndexPool {
public:
    // Kind bits of a record.
    enum Kind : uint32_t {
        kHeldBefore = 1,  // remove unless added again
        kHoldsNow = 2,    // insert
        kUnchanged = 3,   // both
        kRemoved = 8,     // removed by the running flush
    };
    static constexpr uint32_t kBlockSize = 0x7FFF;
    static constexpr uint32_t kChains = 16;

    struct TempIndexBlock {
        uint8_t* bytes;  // kBlockSize bytes, owned
        uint32_t used;   // bytes taken by records
    };

    // The head of a record; the tree's key bytes follow it.
    struct Record {
        BTree* tree;    // not owned
        uint32_t kind;  // Kind bits
        Record* next;   // in the chain
        uint8_t* Key() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    TempIndexPool() = default;
    ~TempIndexPool() { Clear(); }
    TempIndexPool(const TempIndexPool&) = delete;
    TempIndexPool& operator=(const TempIndexPool&) = delete;

    // Frees every block and empties the chains.
    void Clear();
    // Records a key of tree (KeySize bytes): insert 0 as held before, 1 as
    // holding now. A record of the tree whose key has the same value
    // (CompareKeys mode 2) takes the new bit instead. Errors: 617, 652.
    void Add(BTree* tree, const void* key, int insert);
    // Adds to the set every tree with a key to remove or insert.
    void CollectTrees(Locks& set);
    // Applies the changes. With a set, tree by tree in the set's order,
    // each entry's write lock released right after its tree (entries
    // without records too); without one, in one pass. A delete of a key
    // already gone (603) is ignored. At the end every record is held
    // before, ready for the next save. Errors: those of the trees and of
    // Locks::ReleaseAt; records applied so far keep their new kinds, and
    // the set keeps the locks not released yet.
    void Flush(Locks* set);

    // Walks the records block by block in allocation order: from null the
    // first; null after the last. block and offset keep the place.
    Record* NextRecord(Record* record, uint32_t& block, uint32_t& offset);

    uint32_t BlockCount() const { return blocks.Count(); }

private:
    // Room for a record of tree in the first block it fits in, else in a
    // new block. Errors: 617, 652.
    Record* AllocRecord(BTree* tree);
    // Bytes of a record of tree (the head, the key, padding).
    static uint32_t RecordSize(BTree* tree);
    // The chain every record of tree is in.
    static uint32_t ChainOf(const BTree* tree);
    // Applies one record to its tree.
    static void Apply(Record* record);

    UnsortCore<TempIndexBlock> blocks;
    Record* chains[kChains] = {};
};
