// The record tree of short sorts: variable-length records {key bytes,
// 32-bit value} kept in 4 KB pool pages and linked, as they are added, into
// an unbalanced binary search tree; handed back in ascending or descending
// key order with each key's CRC-16 and whether it differs from the one
// before.
//
// Record in its page (never crossing a page), little-endian:
//   u32 link to the greater-or-equal subtree, u32 link to the smaller
//   subtree, u32 value, u32 key length, then the key bytes.
// Link: (byte offset in the page << 16) | page index; kNoLink none.
//
// Key order: unsigned bytes over the shorter length; when those are equal
// the longer key orders first. Equal keys go to the greater-or-equal side,
// so ascending walks give them in the order added, descending walks in the
// reverse order.
//
// One thread; one sort makes one tree and drops it when its result is kept.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class SortBuff {
public:
    static constexpr uint32_t kNoLink = 0xFFFFFFFF;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kMaxKey = 256;

    struct StackRec {
        uint32_t link;
        uint32_t visited;
    };

    SortBuff() = default;
    SortBuff(const SortBuff&) = delete;
    SortBuff& operator=(const SortBuff&) = delete;
    // Frees every page.
    ~SortBuff();

    // Errors: 609 for a key over 256 bytes; the pool's; 617, 652.
    void Add(const void* key, uint32_t length, uint32_t value);

    // Prepare a walk from the smallest / the largest key. Errors: 617, 652.
    void StartAscending();
    void StartDescending();
    // 1 with the next record's value, key CRC (start 0) and key-changed flag
    // (1 for the first record and whenever length or bytes differ from the
    // record before); 0 at the end.
    int NextAscending(uint32_t& value, uint16_t& crc, int& changed) { return Next(value, crc, changed, false); }
    int NextDescending(uint32_t& value, uint16_t& crc, int& changed) { return Next(value, crc, changed, true); }

    uint32_t PageCount() const { return pages.Count(); }
    // Bytes used in the current page.
    uint32_t UsedInPage() const { return used; }

private:
    uint8_t* RecordAt(uint32_t link) const;
    int Compare(const uint8_t* existing, const void* key, uint32_t length) const;
    void PushSpine(uint32_t link, bool descending);
    int Next(uint32_t& value, uint16_t& crc, int& changed, bool descending);

    Stack<StackRec> stack;                  // the walk
    uint16_t current = 0xFFFF;              // index of the current page; none
    uint32_t used = 0;                      // bytes used in it
    UnsortCore<uint16_t, 10, 1> pages;      // pool page handles in page-index order
    uint32_t root = kNoLink;                // the first record added
    uint8_t previous[kMaxKey];              // key of the record delivered last
    uint32_t previousLength = 0;
    bool delivered = false;                 // a record was delivered in this walk
};
