// The documents a volume's main key names before the volume is packed:
// {number, record block} for every entry with a record. A document record
// that has lost its own number takes the number the table gives its block.
//
// One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DocArray.h"

class PackTable {
public:
    struct Entry {
        uint32_t number;
        uint32_t block;
    };

    // Errors: 652.
    void Add(uint32_t number, uint32_t block);
    // The number of the entry whose record starts at block (the first added
    // when several do); 0 when none.
    uint32_t NumberAtBlock(uint32_t block);
    // The record block the entry of number names; 0xFFFFFFFF when none.
    uint32_t BlockOf(uint32_t number);
    uint32_t Count() const { return uint32_t(entries.size()); }
    const Entry& At(uint32_t i) const { return entries[i]; }
    // Forgets every entry and frees the memory.
    void Clear();

    // What the compacting walk does with words and what it met: whether it
    // enters the documents' words, the numbers it entered, and whether every
    // document it entered came from the record its entry names, with the
    // number it kept (the words of the old index are then theirs).
    bool enterWords = true;
    DocArray entered;
    bool allAsNamed = true;
    // The numbers the main key marks deleted: their entries stay, and
    // records of them give way.
    DocArray deleted;
    // Where the named documents start, in file order, as the pack's first
    // step left them: the starts of sound document frames on used blocks,
    // and those it could not vouch for.
    std::vector<uint32_t> soundStarts, otherStarts;
    // The documents with a delta field the walk kept: they take fields from
    // their base, which a read finds through the main keys, in this volume
    // only once the walk has built its main key. Read and entered then.
    struct Delta {
        uint32_t number, block, length;
        uint16_t check;
    };
    std::vector<Delta> deltas;

private:
    std::vector<Entry> entries;  // main-key order until the first look-up by block
    bool byBlock = false;        // sorted by block
    std::vector<Entry> byNumber; // a copy sorted by number, made at the first BlockOf
    size_t lastFound = 0;        // where BlockOf found the last number in byNumber
};
