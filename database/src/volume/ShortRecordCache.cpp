// ShortRecordCache: the leading bytes of document records that short reads consumed, found again by first block
// or document number and dropped when the main key changes.
#include "database/volume/ShortRecordCache.h"

#include <algorithm>
#include <cstring>

#include "database/btree/BTree.h"

namespace {

// Where a key's search starts: eight neighbouring keys share one cache line,
// so that a walk in number or block order touches each line once; groups of
// eight are spread.
uint32_t Home(uint32_t key, uint32_t mask) { return (((key >> 3) * 0x9E3779B1u) << 3 | (key & 7)) & mask; }

}  // namespace

uint32_t ShortRecordCache::Table::Find(uint32_t key) const {
    if (entries.empty()) return UINT32_MAX;
    const uint32_t mask = uint32_t(entries.size()) - 1;
    for (uint32_t i = Home(key, mask);; i = (i + 1) & mask) {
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
    uint32_t i = Home(key, mask);
    while (entries[i].slot && entries[i].key != key) i = (i + 1) & mask;
    if (!entries[i].slot) ++used;
    entries[i] = Entry{key, slot + 1};
}

void ShortRecordCache::Table::Erase(uint32_t key, uint32_t slot) {
    if (entries.empty()) return;
    const uint32_t mask = uint32_t(entries.size()) - 1;
    uint32_t i = Home(key, mask);
    for (;; i = (i + 1) & mask) {
        if (!entries[i].slot) return;
        if (entries[i].key == key) break;
    }
    if (entries[i].slot != slot + 1) return;
    // The entries after it move back where their search would miss the gap.
    for (uint32_t j = i;;) {
        j = (j + 1) & mask;
        if (!entries[j].slot) break;
        const uint32_t home = Home(entries[j].key, mask);
        if (j > i ? home <= i || home > j : home <= i && home > j) {
            entries[i] = entries[j];
            i = j;
        }
    }
    entries[i] = Entry{0, 0};
    --used;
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

void ShortRecordCache::Add(uint32_t block, uint32_t number, uint16_t check, const uint8_t* data, uint32_t size) {
    // A full cache keeps what it holds: a walk over more records than fit
    // would otherwise drop and refill it on every pass.
    if (!known || bytes.size() + size > kRoom) return;
    // What is kept under the same block or number goes first, so that every
    // slot is found by both its keys or by none, and forgetting a number
    // forgets its block.
    uint32_t old = byBlock.Find(block);
    if (old != UINT32_MAX) Drop(old);
    old = number ? byNumber.Find(number) : UINT32_MAX;
    if (old != UINT32_MAX) Drop(old);
    // The bytes move when the buffer grows, so slots keep offsets.
    const uint32_t slot = uint32_t(slots.size());
    slots.push_back(Slot{uint32_t(bytes.size()), size, block, number, check, true});
    bytes.insert(bytes.end(), data, data + size);
    byBlock.Put(block, slot);
    if (number) {
        byNumber.Put(number, slot);
    } else {
        ++anonymous;
    }
    ++live;
}

void ShortRecordCache::Drop(uint32_t slot) {
    Slot& kept = slots[slot];
    kept.live = false;
    byBlock.Erase(kept.block, slot);
    if (kept.number) {
        byNumber.Erase(kept.number, slot);
    } else {
        --anonymous;
    }
    --live;
    dropped += kept.size;
}

void ShortRecordCache::Forget(uint32_t number) {
    // A record kept without its number may be that number's.
    if (anonymous) {
        Clear();
        return;
    }
    const uint32_t slot = SlotOfNumber(number);
    if (slot != UINT32_MAX) Drop(slot);
}

void ShortRecordCache::Committed(uint16_t countBefore, uint32_t rootBefore, uint16_t countAfter, uint32_t rootAfter,
                                 const uint32_t* numbers, size_t n) {
    if (!known) return;
    if (count != countBefore || root != rootBefore) {
        Clear();
        return;
    }
    for (size_t i = 0; i < n && known; ++i) Forget(numbers[i]);
    // The bytes of forgotten records stay until the cache empties: once they
    // are many, it empties now.
    if (!known || dropped > kRoom / 4) {
        Clear();
        return;
    }
    count = countAfter;
    root = rootAfter;
}

void ShortRecordCache::Clear() {
    slots.clear();
    byBlock.Clear();
    byNumber.Clear();
    bytes.clear();
    live = anonymous = dropped = 0;
    known = false;
}
