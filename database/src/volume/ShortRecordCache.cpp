#include "database/volume/ShortRecordCache.h"

#include <algorithm>
#include <cstring>

#include "database/btree/BTree.h"

namespace {

uint32_t Spread(uint32_t key) { return key * 0x9E3779B1u; }

}  // namespace

uint32_t ShortRecordCache::Table::Find(uint32_t key) const {
    if (entries.empty()) return UINT32_MAX;
    const uint32_t mask = uint32_t(entries.size()) - 1;
    for (uint32_t i = Spread(key) & mask;; i = (i + 1) & mask) {
        const Entry& entry = entries[i];
        if (!entry.slot) return UINT32_MAX;
        if (entry.key == key) return entry.slot - 1;
    }
}

void ShortRecordCache::Table::Put(uint32_t key, uint32_t slot) {
    if ((used + 1) * 2 > entries.size()) {
        std::vector<Entry> old(entries.size() ? entries.size() * 2 : 1024, Entry{0, 0});
        old.swap(entries);
        used = 0;
        for (const Entry& entry : old)
            if (entry.slot) Put(entry.key, entry.slot - 1);
    }
    const uint32_t mask = uint32_t(entries.size()) - 1;
    uint32_t i = Spread(key) & mask;
    while (entries[i].slot && entries[i].key != key) i = (i + 1) & mask;
    if (!entries[i].slot) ++used;
    entries[i] = Entry{key, slot + 1};
}

void ShortRecordCache::Table::Clear() {
    // A large table is let go rather than wiped entry by entry: the cache
    // empties on every change of the main key.
    if (entries.size() > 4096) {
        std::vector<Entry>().swap(entries);
    } else {
        std::fill(entries.begin(), entries.end(), Entry{0, 0});
    }
    used = 0;
}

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

ShortRecordCache::Hit ShortRecordCache::HitOf(uint32_t slot) const {
    const Slot& kept = slots[slot];
    return Hit{bytes.data() + kept.offset, kept.size, kept.check};
}

bool ShortRecordCache::Find(uint32_t block, Hit& hit) const {
    const uint32_t slot = byBlock.Find(block);
    if (slot == UINT32_MAX) return false;
    hit = HitOf(slot);
    return true;
}

bool ShortRecordCache::FindNumber(uint32_t number, uint32_t& block, Hit& hit) const {
    const uint32_t slot = number ? byNumber.Find(number) : UINT32_MAX;
    if (slot == UINT32_MAX) return false;
    block = slots[slot].block;
    hit = HitOf(slot);
    return true;
}

void ShortRecordCache::Add(uint32_t block, uint32_t number, uint16_t check, const uint8_t* data, uint32_t size) {
    // A full cache keeps what it holds: a walk over more records than fit
    // would otherwise drop and refill it on every pass.
    if (!known || bytes.size() + size > kRoom) return;
    // The bytes move when the buffer grows, so slots keep offsets.
    const uint32_t slot = uint32_t(slots.size());
    slots.push_back(Slot{uint32_t(bytes.size()), size, block, check});
    bytes.insert(bytes.end(), data, data + size);
    byBlock.Put(block, slot);
    if (number) byNumber.Put(number, slot);
}

void ShortRecordCache::Clear() {
    slots.clear();
    byBlock.Clear();
    byNumber.Clear();
    bytes.clear();
    known = false;
}
