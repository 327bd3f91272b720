// TempIndexPool: the index-key changes pending for one document's save, collected per tree and applied under the
// trees' locks when the save ends.
#include "database/fields/TempIndexPool.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"

// Add notes for a tree and key whether the document held the key before, holds it now, or both, by
// setting bits in one record. Records lie packed in malloc'd blocks, which NextRecord walks in
// order, and are also linked into hash chains by tree, where Add finds repeats. Given a lock set,
// CollectTrees names the trees to change, and Flush then applies their records and releases each
// tree. Records keep tree pointers, so the trees must live until Clear.
uint32_t TempIndexPool::RecordSize(BTree* tree) {
    // Records follow each other in a block; each starts aligned for its head.
    const uint32_t size = uint32_t(sizeof(Record)) + tree->KeySize();
    // With an alignment of 8, a size of 37 becomes (37 + 7) & ~7 = 40.
    return (size + alignof(Record) - 1) & ~uint32_t(alignof(Record) - 1);
}

uint32_t TempIndexPool::ChainOf(const BTree* tree) {
    // Objects from the heap share their low address bits; a multiplicative
    // hash spreads the high ones over the chains.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(tree));
    // The top 4 bits remain, giving 0 to 15, so chains needs 16 entries.
    return uint32_t((address * 0x9E3779B97F4A7C15ull) >> 60);
}

void TempIndexPool::Clear() {
    // Chains only ever name records in blocks: an empty pool is clear.
    if (!blocks.Count()) return;
    for (TempIndexBlock& b : blocks) free(b.bytes);
    blocks.Free();
    // The chain heads point into the blocks just freed.
    memset(chains, 0, sizeof chains);
}

TempIndexPool::Record* TempIndexPool::AllocRecord(BTree* tree) {
    const uint32_t size = RecordSize(tree);
    for (TempIndexBlock& b : blocks) {
        if (b.used + size < kBlockSize) {
            Record* r = reinterpret_cast<Record*>(b.bytes + b.used);
            b.used += size;
            return r;
        }
    }
    if (size >= kBlockSize) ThrowError(kErrInternal, int32_t(size));
    std::unique_ptr<uint8_t, FreeDeleter> owned(static_cast<uint8_t*>(malloc(kBlockSize)));
    if (!owned) ThrowError(kErrNoMemory);
    // Growing the list may throw; until release, owned still frees the new block.
    blocks.Grow(1);
    uint8_t* bytes = owned.release();
    blocks[blocks.Count() - 1] = TempIndexBlock{bytes, size};
    return reinterpret_cast<Record*>(bytes);
}

void TempIndexPool::Add(BTree* tree, const void* key, int insert) {
    const uint32_t bit = insert ? kHoldsNow : kHeldBefore;
    Record** link = &chains[ChainOf(tree)];
    for (; *link; link = &(*link)->next) {
        Record* r = *link;
        if (r->tree == tree && tree->CompareKeys(key, r->Key(), 2) == 0) {
            // A key added both ways ends with both bits, which Apply answers without touching the
            // tree.
            r->kind |= bit;
            return;
        }
    }
    Record* r = AllocRecord(tree);
    r->tree = tree;
    r->kind = bit;
    r->next = nullptr;
    memcpy(r->Key(), key, tree->KeySize());
    *link = r;
}

TempIndexPool::Record* TempIndexPool::NextRecord(Record* record, uint32_t& block, uint32_t& offset) {
    if (!record) {
        block = 0;
        offset = 0;
    } else {
        // The step is worked out again from the tree, so its KeySize must not change while records
        // exist.
        offset += RecordSize(record->tree);
        if (offset >= blocks[block].used) {
            ++block;
            offset = 0;
        }
    }
    if (block >= blocks.Count() || offset >= blocks[block].used) return nullptr;
    return reinterpret_cast<Record*>(blocks[block].bytes + offset);
}

void TempIndexPool::CollectTrees(Locks& set) {
    uint32_t block = 0, offset = 0;
    for (Record* r = NextRecord(nullptr, block, offset); r; r = NextRecord(r, block, offset)) {
        // These are the kinds for which Apply changes a tree; one left out here would not be
        // locked, and Flush would pass its tree over.
        if (r->kind == kHeldBefore || r->kind == kHoldsNow || r->kind == (kRemoved | kHoldsNow)) set.Add(r->tree);
    }
}

void TempIndexPool::Apply(Record* r) {
    switch (r->kind) {
        case kHeldBefore:
            try {
                r->tree->Delete(r->Key());
            } catch (const Error& e) {
                // A key already gone is as wanted; other errors leave the kind as it was.
                if (e.Code() != kErrRecordNotFound) throw;
            }
            r->kind = kRemoved;
            break;
        case kHoldsNow:
        case kRemoved | kHoldsNow:
            r->tree->Insert(r->Key());
            r->kind = kHeldBefore;
            break;
        case kUnchanged:
            r->kind = kHeldBefore;
            break;
        default:
            break;
    }
}

void TempIndexPool::Flush(Locks* set) {
    uint32_t block = 0, offset = 0;
    if (set) {
        for (uint32_t i = 0; i < set->Count(); ++i) {
            BTree* tree = set->TreeAt(i);
            for (Record* r = chains[ChainOf(tree)]; r; r = r->next) {
                // Different trees can share a chain.
                if (r->tree == tree) Apply(r);
            }
            set->ReleaseAt(i);
        }
    } else {
        for (Record* r = NextRecord(nullptr, block, offset); r; r = NextRecord(r, block, offset)) Apply(r);
    }
    for (Record* r = NextRecord(nullptr, block, offset); r; r = NextRecord(r, block, offset)) r->kind = kHeldBefore;
}
