// A bounded table of values by (owner, block), for what the page writer
// keeps of records it wrote lately (the packed leaves).
//
// Open addressing with linear probing over small slots, the values apart:
// a save looks a few blocks up among thousands, and on a large volume each
// is touched seldom, so a lookup that chased list nodes would miss the
// cache at every step. Deletion shifts the rest of a probe back, so no
// tombstones build up. The slots are twice the capacity; at the capacity a
// new key makes another entry go (any entry may go), taken in slot order
// from a point that moves on, so that none stays for good.
//
// Take and Forget never allocate (the free list has room for every value);
// Keep may raise bad_alloc, after which Clear leaves an empty table. One
// thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

template <class Value, uint32_t kCapacity>
class BlockTable {
public:
    // The value kept for (owner, block), or null. Valid until the table
    // changes.
    Value* Find(const void* owner, uint32_t block) {
        if (slots.empty()) return nullptr;
        const uint32_t at = SlotOf(owner, block);
        return slots[at].owner ? &values[slots[at].value] : nullptr;
    }
    // Takes the value out; a default one when there is none.
    Value Take(const void* owner, uint32_t block) {
        if (slots.empty()) return Value();
        const uint32_t at = SlotOf(owner, block);
        if (!slots[at].owner) return Value();
        const uint32_t index = slots[at].value;
        Value value = std::move(values[index]);
        values[index] = Value();
        Vacate(at);
        free.push_back(index);
        return value;
    }
    // Keeps value for (owner, block), over any value there. Requires: owner
    // is not null. Errors: bad_alloc.
    void Keep(const void* owner, uint32_t block, Value&& value) {
        if (slots.empty()) slots.resize(kSlots);
        uint32_t at = SlotOf(owner, block);
        if (slots[at].owner) {
            values[slots[at].value] = std::move(value);
            return;
        }
        if (used >= kCapacity) {
            while (!slots[sweep].owner) sweep = (sweep + 1) & (kSlots - 1);
            values[slots[sweep].value] = Value();
            free.push_back(slots[sweep].value);
            Vacate(sweep);
            sweep = (sweep + 1) & (kSlots - 1);
            at = SlotOf(owner, block);
        }
        uint32_t index;
        if (!free.empty()) {
            index = free.back();
            values[index] = std::move(value);
            free.pop_back();
        } else {
            free.reserve(values.size() + 1);
            values.push_back(std::move(value));
            index = uint32_t(values.size() - 1);
        }
        slots[at] = {owner, block, index};
        ++used;
    }
    // Drops every value of owner.
    void Forget(const void* owner) {
        for (uint32_t at = 0; at < slots.size();) {
            if (slots[at].owner != owner) {
                ++at;
                continue;
            }
            values[slots[at].value] = Value();
            free.push_back(slots[at].value);
            Vacate(at);  // a later entry of the probe may have moved here
        }
    }
    void Clear() {
        slots.clear();
        values.clear();
        free.clear();
        used = 0;
        sweep = 0;
    }
    uint32_t Size() const { return used; }

private:
    static constexpr uint32_t kSlots = 2 * kCapacity;
    static_assert(kCapacity > 0 && (kSlots & (kSlots - 1)) == 0, "the slots are a power of two");
    struct Slot {
        const void* owner;  // null: empty
        uint32_t block;
        uint32_t value;  // index in values
    };
    static uint32_t Home(const void* owner, uint32_t block) {
        const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(owner)) ^ (uint64_t(block) * 0x9E3779B97F4A7C15ull)) *
                           0xD6E8FEB86659FD93ull;
        return uint32_t(h >> 32) & (kSlots - 1);
    }
    // The slot holding (owner, block), or the empty slot that ends its
    // probe (there is one: the slots are at most half full).
    uint32_t SlotOf(const void* owner, uint32_t block) const {
        uint32_t at = Home(owner, block);
        while (slots[at].owner && !(slots[at].owner == owner && slots[at].block == block))
            at = (at + 1) & (kSlots - 1);
        return at;
    }
    // Empties slot at, moving back the entries of the probe after it that
    // may stand there.
    void Vacate(uint32_t at) {
        --used;
        for (uint32_t next = (at + 1) & (kSlots - 1); slots[next].owner; next = (next + 1) & (kSlots - 1)) {
            const uint32_t home = Home(slots[next].owner, slots[next].block);
            // It may when its home lies cyclically outside (at, next].
            if (((next - home) & (kSlots - 1)) >= ((next - at) & (kSlots - 1))) {
                slots[at] = slots[next];
                at = next;
            }
        }
        slots[at] = {};
    }

    std::vector<Slot> slots;
    std::vector<Value> values;
    std::vector<uint32_t> free;  // indexes of values not in use
    uint32_t used = 0;
    uint32_t sweep = 0;
};
