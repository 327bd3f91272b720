// GatheredKeys: the keys of one tree gathered by a walk over a volume's documents, sorted and written as a new
// tree bottom-up, link runs included.
#include "maintenance/GatheredKeys.h"

#include <algorithm>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/fields/TempIndexPool.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/keys/StringKey.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "keys/CompressLinks.h"
#include "maintenance/IndexBuilder.h"

using volume_format::Get32;
using volume_format::Put32;

// Link pairs use few of their 64 bits, and a compare sort of them cost a
// tenth of a link-index rebuild.
void RadixSort(std::vector<uint64_t>& numbers) {
    constexpr uint32_t kBits = 11, kBuckets = 1u << kBits;
    std::vector<uint64_t> moved;
    try {
        moved.resize(numbers.size());
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    std::vector<uint32_t> at(kBuckets);
    for (uint32_t shift = 0; shift < 64 && !numbers.empty(); shift += kBits) {
        std::fill(at.begin(), at.end(), 0);
        for (uint64_t x : numbers) ++at[(x >> shift) & (kBuckets - 1)];
        if (at[(numbers[0] >> shift) & (kBuckets - 1)] == numbers.size()) continue;
        uint32_t total = 0;
        for (uint32_t& a : at) total += std::exchange(a, total);
        for (uint64_t x : numbers) moved[at[(x >> shift) & (kBuckets - 1)]++] = x;
        numbers.swap(moved);
    }
}

namespace {

// Keys of link pairs (two little-endian numbers, the first deciding)
// sort as 64-bit numbers, without a virtual compare per step.
bool HoldsPairs(BTree& tree) {
    const std::type_info& kind = typeid(tree);
    return tree.KeySize() == 8 && (kind == typeid(LinkKey) || kind == typeid(CompressLinks));
}

}  // namespace

GatheredKeys::GatheredKeys(BTree& t) : tree(t), size(t.KeySize()), pairKeys(HoldsPairs(t)) {}

void GatheredKeys::Take(TempIndexPool& pool) {
    uint32_t block = 0, offset = 0;
    for (TempIndexPool::Record* r = pool.NextRecord(nullptr, block, offset); r;
         r = pool.NextRecord(r, block, offset)) {
        if (r->tree == &tree && (r->kind & TempIndexPool::kHoldsNow)) Add(r->Key());
    }
}

void GatheredKeys::Add(const uint8_t* key) {
    try {
        keys.insert(keys.end(), key, key + size);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

void GatheredKeys::AddPair(uint32_t owner, uint32_t document) {
    try {
        pairs.push_back(uint64_t(owner) << 32 | document);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

void GatheredKeys::Build() {
    std::vector<uint32_t> order;
    try {
        order.resize(keys.size() / size);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    if (SortPairs()) {
        order.resize(keys.size() / size);
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i * size;
    } else {
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i * size;
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return tree.CompareKeys(&keys[a], &keys[b], 0) < 0; });
        // One key of each value, as the inserts would keep.
        order.erase(std::unique(order.begin(), order.end(),
                                [&](uint32_t a, uint32_t b) { return tree.CompareKeys(&keys[a], &keys[b], 0) == 0; }),
                    order.end());
    }
    // The maps are locked once for all the page writes, and written
    // before the root entry names the new pages.
    AllocationMapLock maps(tree.Volume()->AllocationMap());
    if (auto* links = dynamic_cast<CompressLinks*>(&tree)) return BuildLinks(*links, order, maps);
    std::unique_ptr<IndexBuilder> builder;
    if (dynamic_cast<StringKey*>(&tree)) {
        builder = std::make_unique<VarKeyIndexBuilder>(&tree, IndexBuilder::Pages::kQueued);
    } else if (dynamic_cast<DateKey*>(&tree) || dynamic_cast<LinkKey*>(&tree)) {
        builder = std::make_unique<FixedKeyIndexBuilder>(&tree, IndexBuilder::Pages::kQueued);
    } else {
        for (uint32_t at : order) tree.Insert(&keys[at]);
        maps.Unlock();
        return;
    }
    for (uint32_t at : order) builder->AddKey(&keys[at], BTree::RecordBuffer(), BTree::WorkArea());
    Finish(*builder, maps);
}

bool GatheredKeys::SortPairs() {
    if (!pairKeys) return false;
    const size_t taken = pairs.size();
    try {
        pairs.resize(taken + keys.size() / size);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    for (size_t i = 0; i < keys.size() / size; ++i)
        pairs[taken + i] = uint64_t(Get32(&keys[i * size])) << 32 | Get32(&keys[i * size + 4]);
    RadixSort(pairs);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    keys.resize(pairs.size() * size);
    for (size_t i = 0; i < pairs.size(); ++i) {
        Put32(&keys[i * size], uint32_t(pairs[i] >> 32));
        Put32(&keys[i * size + 4], uint32_t(pairs[i]));
    }
    std::vector<uint64_t>().swap(pairs);
    return true;
}

// Pairs {owner, document} in order into each owner's runs of at most
// 250 documents, packed as the merge of link lists packs them.
void GatheredKeys::BuildLinks(CompressLinks& links, const std::vector<uint32_t>& order, AllocationMapLock& maps) {
    VarKeyIndexBuilder builder(&links, IndexBuilder::Pages::kQueued);
    auto append = [&](const uint8_t* key) { builder.AddKey(key, BTree::RecordBuffer(), BTree::WorkArea()); };
    LinkRun run;
    auto emit = [&] {
        if (run.count) CompressLinks::EncodeRun(run, append);
        run.count = 0;
    };
    for (uint32_t at : order) {
        uint32_t owner = 0;
        const uint32_t document = links.SplitKey(&keys[at], &owner);
        if (run.count && (owner != run.owner || run.count == link_keys::kMaxRun)) emit();
        run.owner = owner;
        run.documents[run.count++] = document;
    }
    emit();
    Finish(builder, maps);
}

void GatheredKeys::Finish(IndexBuilder& builder, AllocationMapLock& maps) {
    builder.Finish(BTree::RecordBuffer(), BTree::WorkArea());
    maps.Unlock();
    tree.SaveRoot();
}
