// The keys of one tree gathered by a walk over a volume's documents (a
// rebuild, a pack), written as a new tree bottom-up once the walk is over
// (IndexBuilder) rather than inserted key by key. Trees of a class the
// builders do not know take their keys by insert, in key order.
#pragma once

#include <cstdint>
#include <vector>

class AllocationMapLock;
class BTree;
class CompressLinks;
class IndexBuilder;
class TempIndexPool;

// Sorts numbers by 11-bit digits, lowest first; a digit all numbers share
// costs one counting pass. Errors: 652.
void RadixSort(std::vector<uint64_t>& numbers);

class GatheredKeys {
public:
    explicit GatheredKeys(BTree& tree);

    BTree& Tree() const { return tree; }
    // The keys of tree that pool holds to be inserted. Errors: 652.
    void Take(TempIndexPool& pool);
    // One key of the tree (KeySize bytes). Errors: 652.
    void Add(const uint8_t* key);
    // Whether the tree's keys are link pairs {owner, document}, which
    // AddPair takes without their bytes.
    bool TakesPairs() const { return pairKeys; }
    // One key {owner, document}. Requires: TakesPairs. Errors: 652.
    void AddPair(uint32_t owner, uint32_t document);
    // Writes the tree from the keys, one of each value, and its root entry;
    // the maps are written before the root names the new pages. Requires:
    // the tree is empty and write-locked.
    void Build();

private:
    // Keys of link pairs sorted in place as 64-bit numbers, one of each
    // value; false for other trees.
    bool SortPairs();
    void BuildLinks(CompressLinks& links, const std::vector<uint32_t>& order, AllocationMapLock& maps);
    void Finish(IndexBuilder& builder, AllocationMapLock& maps);

    BTree& tree;
    const uint32_t size;
    const bool pairKeys;
    std::vector<uint8_t> keys;
    std::vector<uint64_t> pairs;  // those AddPair took, owner in the high half
};
