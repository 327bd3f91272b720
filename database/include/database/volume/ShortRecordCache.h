// The leading bytes of document records that short reads consumed, by the
// record's first block and by the document number the main key gave for
// that block, kept while the main key stays as it was when they were read.
//
// A record's blocks are freed only after the main key entry that named it
// has changed and been committed, which moves the key's change count (in
// this process or, read from the key roots when its read lock is taken, in
// another); so while count and root are those the bytes were read under,
// the bytes at a block the key names are the ones the file holds, and the
// key still names that block for that number. A commit of this process
// tells which numbers' entries it changed: their bytes go and the rest stay
// under the count and root after it, provided the cache was at the state
// the commit started from. Used only under the main key's read lock (or
// its write lock, for what a commit tells). One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BTree;

class ShortRecordCache {
public:
    struct Hit {
        const uint8_t* bytes;
        uint32_t size;
        uint16_t check;  // the record frame's check value
    };

    // Drops everything unless tree (the main key, read-locked; null when it
    // is no tree) still has the count and root the bytes were read under.
    // Answers whether the cache may be used.
    bool Sync(const BTree* tree);
    // The bytes kept for the record at block; false when none.
    bool Find(uint32_t block, Hit& hit) const;
    // The slot kept for document number: UINT32_MAX when none. A slot's
    // bytes stay where they are until the cache empties (a Sync that finds a
    // change, Clear, or a Forget or Committed that empties it).
    uint32_t SlotOfNumber(uint32_t number) const { return number ? byNumber.Find(number) : UINT32_MAX; }
    // As above, trying the slot near first: records read in number order
    // are kept in that order, so a walk finds the next one beside the last
    // without a search.
    uint32_t SlotOfNumber(uint32_t number, uint32_t near) const {
        if (near < slots.size() && number && slots[near].number == number && slots[near].live) return near;
        return SlotOfNumber(number);
    }
    uint32_t BlockAt(uint32_t slot) const { return slots[slot].block; }
    Hit HitOf(uint32_t slot) const;
    // Keeps a copy of size bytes for the record at block, which the main key
    // names for number (0: not known), unless the room is used up (until the
    // next change of the main key empties the cache). The bytes of earlier
    // hits may move.
    void Add(uint32_t block, uint32_t number, uint16_t check, const uint8_t* bytes, uint32_t size);
    void Clear();

    // The entry of number changes (this process writes the main key): what
    // is kept for it goes.
    void Forget(uint32_t number);
    // This process committed a change of the main key from the count and
    // root before to those after, changing the entries of numbers only (the
    // tree is write-locked still): a cache at the state before forgets those
    // numbers and moves to the state after; any other cache stays as it is
    // (the next Sync then empties it).
    void Committed(uint16_t countBefore, uint32_t rootBefore, uint16_t countAfter, uint32_t rootAfter,
                   const uint32_t* numbers, size_t n);
    // Records kept (those forgotten not counted).
    uint32_t Count() const { return live; }

    // Bytes kept at most.
    static constexpr uint32_t kRoom = 16u << 20;

private:
    struct Slot {
        uint32_t offset;
        uint32_t size;
        uint32_t block;
        uint32_t number;
        uint16_t check;
        bool live;  // found by its keys: not dropped
    };
    // Slot numbers by a key, open addressing: a look-up touches one or two
    // cache lines where a node map touches several.
    class Table {
    public:
        // The slot of key; UINT32_MAX when none.
        uint32_t Find(uint32_t key) const;
        void Put(uint32_t key, uint32_t slot);
        // Takes the key out when it names slot.
        void Erase(uint32_t key, uint32_t slot);
        void Clear();

    private:
        struct Entry {
            uint32_t key;
            uint32_t slot;  // plus one; 0 marks a free entry
        };
        std::vector<Entry> entries;  // a power of two long, at most half used
        uint32_t used = 0;
    };

    // Drops slot from both tables (its bytes stay until the cache empties).
    void Drop(uint32_t slot);

    std::vector<Slot> slots;
    Table byBlock, byNumber;
    std::vector<uint8_t> bytes;
    uint32_t live = 0;       // slots reachable from the tables
    uint32_t anonymous = 0;  // slots kept without a number
    uint32_t dropped = 0;    // bytes of slots dropped
    bool known = false;      // count and root hold the tree's state
    uint16_t count = 0;
    uint32_t root = 0;
};
