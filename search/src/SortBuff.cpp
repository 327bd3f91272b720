// SortBuff: the record tree of short sorts, {key, value} records in pool pages walked in ascending or descending
// order.
#include "SortBuff.h"

#include <cstring>

#include "core/BufferHash.h"
#include "core/Crc16.h"
#include "core/Error.h"

namespace {

// Packs records one after another into pool pages and addresses them by 32-bit links instead of
// pointers. Add appends a record and hangs it on the tree; a Start call then loads a stack with
// the path to the first record, and each Next call delivers the top record and pushes the path
// into the subtree that follows it. Start must come before Next, because an empty stack means the
// end of the walk.
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// Keys of varying length leave records at odd offsets, so fields are copied with memcpy rather
// than accessed through a uint32_t pointer.
void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

constexpr uint32_t kGreater = 0;  // offsets inside a record
constexpr uint32_t kSmaller = 4;
constexpr uint32_t kValue = 8;
constexpr uint32_t kLength = 12;

}  // namespace

// Each page has its own try, so one failed release does not keep the pages after it.
SortBuff::~SortBuff() {
    for (uint16_t handle : pages) {
        try {
            BufferHash::FreePage(handle);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
}

// The low half of a link is the page index, the high half the offset: 0x01200003 is byte 288 of
// page 3.
uint8_t* SortBuff::RecordAt(uint32_t link) const {
    const uint32_t page = link & 0xFFFF;
    if (page >= pages.Count()) ThrowError(kErrInternal, int32_t(link));
    return static_cast<uint8_t*>(BufferHash::PageAddress(pages[page])) + (link >> 16);
}

// Negative means the existing record orders before the key. Existing "ab" against key "abc" gives
// 1, so "abc" goes to its smaller side.
int SortBuff::Compare(const uint8_t* existing, const void* key, uint32_t length) const {
    const uint32_t have = Get32(existing + kLength);
    const int c = memcmp(existing + kHeaderSize, key, have < length ? have : length);
    if (c) return c < 0 ? -1 : 1;
    if (have == length) return 0;
    return have > length ? -1 : 1;  // the longer key orders first
}

void SortBuff::Add(const void* key, uint32_t length, uint32_t value) {
    if (length > kMaxKey) ThrowError(kErrTooLarge, int32_t(length));
    const uint32_t size = kHeaderSize + length;
    uint32_t link;
    if (pages.Count() == 0 || used + size > kPoolPageSize) {
        const uint16_t handle = BufferHash::AllocPage();
        try {
            pages.Grow(1);
        } catch (...) {
            // The handle is not in pages yet, so the destructor would not free it.
            BufferHash::FreePage(handle);
            throw;
        }
        pages[pages.Count() - 1] = handle;
        current = uint16_t(pages.Count() - 1);
        used = 0;
    }
    link = (used << 16) | current;
    uint8_t* record = RecordAt(link);
    Put32(record + kGreater, kNoLink);
    Put32(record + kSmaller, kNoLink);
    Put32(record + kValue, value);
    Put32(record + kLength, length);
    if (length) memcpy(record + kHeaderSize, key, length);
    used += size;
    if (root == kNoLink) {
        root = link;
        return;
    }
    // Keys arriving in sorted order form a chain, so the thousandth is compared with 999 records;
    // the loop keeps that depth off the call stack.
    uint32_t at = root;
    for (;;) {
        uint8_t* existing = RecordAt(at);
        uint8_t* slot = existing + (Compare(existing, key, length) <= 0 ? kGreater : kSmaller);
        const uint32_t next = Get32(slot);
        if (next == kNoLink) {
            Put32(slot, link);
            return;
        }
        at = next;
    }
}

void SortBuff::PushSpine(uint32_t link, bool descending) {
    while (link != kNoLink) {
        stack.Push({link, 0});
        link = Get32(RecordAt(link) + (descending ? kGreater : kSmaller));
    }
}

void SortBuff::StartAscending() {
    stack.Free();
    delivered = false;
    PushSpine(root, false);
}

void SortBuff::StartDescending() {
    stack.Free();
    delivered = false;
    PushSpine(root, true);
}

int SortBuff::Next(uint32_t& value, uint16_t& crc, int& changed, bool descending) {
    while (stack.Count() && stack.Top().visited) stack.Pop();
    if (!stack.Count()) return 0;
    StackRec& top = stack.Top();
    top.visited = 1;
    const uint32_t link = top.link;
    const uint8_t* record = RecordAt(link);
    const uint32_t length = Get32(record + kLength);
    const uint8_t* key = record + kHeaderSize;
    value = Get32(record + kValue);
    crc = Crc16(key, length);
    // The delivered test comes first because previous holds nothing before the first record of a
    // walk.
    changed = !delivered || length != previousLength || memcmp(previous, key, length) != 0;
    memcpy(previous, key, length);
    previousLength = length;
    delivered = true;
    PushSpine(Get32(record + (descending ? kSmaller : kGreater)), descending);
    return 1;
}
