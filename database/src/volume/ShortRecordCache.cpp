#include "database/volume/ShortRecordCache.h"

#include <cstring>

#include "database/btree/BTree.h"

bool ShortRecordCache::Sync(const BTree* tree) {
    if (!tree || tree->ChangeCount() == BTree::kUnknownCount) {
        Clear();
        return false;
    }
    if (known && tree->ChangeCount() == count && tree->Root() == root) return true;
    Clear();
    known = true;
    count = tree->ChangeCount();
    root = tree->Root();
    return true;
}

bool ShortRecordCache::Find(uint32_t block, Hit& hit) const {
    auto found = slots.find(block);
    if (found == slots.end()) return false;
    hit = Hit{bytes.data() + found->second.offset, found->second.size, found->second.check};
    return true;
}

void ShortRecordCache::Add(uint32_t block, uint16_t check, const uint8_t* data, uint32_t size) {
    // A full cache keeps what it holds: a walk over more records than fit
    // would otherwise drop and refill it on every pass.
    if (!known || bytes.size() + size > kRoom) return;
    // The bytes move when the buffer grows, so slots keep offsets.
    const uint32_t offset = uint32_t(bytes.size());
    bytes.insert(bytes.end(), data, data + size);
    slots[block] = Slot{offset, size, check};
}

void ShortRecordCache::Clear() {
    slots.clear();
    bytes.clear();
    known = false;
}
