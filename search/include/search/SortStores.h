// The paged stores of the sorts: ordered entries of fixed size in pool pages,
// each page-table entry holding its page handle and the page's entry count.
//
//   SortedIdStore   6-byte entries {u32 document, u16 tag}, 682 to a page
//   TieGroupStore   8-byte entries {u32 first position, u32 length}, 512 to
//                   a page: runs of entries with equal keys
//
// Inserting reserves zeroed entries, filling the page that holds the place
// first and splitting a page that would pass its limit; removing drops
// entries and empty pages. A page gets its pool memory when one of its
// entries is first reached: until then its entries read as zero, so a
// sort that reserves a long order pays only for the pages it fills. Locating entry i walks the page counts (with the
// page found last remembered, so that walks in order cost little).
//
// Errors: 604 for an index at or past the count; the pool's; 652.
// One thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/PagedArray.h"

class PagedEntryStore {
public:
    PagedEntryStore(uint32_t entrySize, uint32_t perPage) : size(entrySize), perPage(perPage) {}
    PagedEntryStore(const PagedEntryStore&) = delete;
    PagedEntryStore& operator=(const PagedEntryStore&) = delete;

    // Reserves n zeroed entries at position (-1: at the end).
    // Errors: 604 for a position past the count, 617, 652.
    void Insert(int64_t position, uint32_t n);
    // Removes n entries at position (-1: from the end), clamped to the count.
    // Errors: 604 for a position past the count.
    void Remove(int64_t position, uint32_t n);
    void Clear();

    uint32_t Count() const { return total; }
    uint32_t PageCount() const { return table.Count(); }
    uint32_t PageEntries(uint32_t page) const { return table.Get16(page, 2); }

protected:
    // The bytes of entry i. Errors: 604.
    uint8_t* EntryAt(uint32_t i) {
        // Reads and writes in order stay on the page found last.
        if (i - hintStart < hintEntries) return hintBase + (i - hintStart) * size;
        return EntryAtSlow(i);
    }
    // The bytes of a new entry at the end, for the caller to write whole.
    // Errors: 617, 652.
    uint8_t* AppendEntry() {
        // Appends in a row stay on the last page while it has room.
        if (hintEntries && hintEntries < perPage && hintPage + 1 == table.Count()) {
            uint8_t* p = hintBase + hintEntries * size;
            SetEntries(hintPage, ++hintEntries);
            ++total;
            return p;
        }
        return AppendSlow();
    }

private:
    uint8_t* EntryAtSlow(uint32_t i);
    uint8_t* AppendSlow();
    // Forgets the page found last (its place, entries and memory).
    void ForgetHint() {
        hintPage = 0;
        hintStart = 0;
        hintEntries = 0;
    }
    // The page holding entry i and the offset in it; with place, the page
    // where an entry inserted at i goes (i may equal the count). -1 when no
    // page takes it.
    int32_t Locate(uint32_t i, uint32_t& offset, bool place);
    void SetEntries(uint32_t page, uint32_t n) { table.Set16(page, 2, uint16_t(n)); }
    // Opens an empty page at index page of the table.
    void NewPage(uint32_t page);

    PagedArray table{2};     // {u16 handle, u16 entries}
    uint32_t size;           // bytes of an entry
    uint32_t perPage;        // entries a page holds
    uint32_t total = 0;      // entries of all pages
    uint32_t hintPage = 0;   // page found last and the position of its first entry
    uint32_t hintStart = 0;
    uint32_t hintEntries = 0;    // its entries while hintBase holds its memory, else 0
    uint8_t* hintBase = nullptr;
};

class SortedIdStore : public PagedEntryStore {
public:
    static constexpr uint32_t kPerPage = 682;
    struct Entry {
        uint32_t document;
        uint16_t tag;
    };

    SortedIdStore() : PagedEntryStore(6, kPerPage) {}

    Entry At(uint32_t i) {
        const uint8_t* p = EntryAt(i);
        Entry e;
        memcpy(&e.document, p, 4);
        memcpy(&e.tag, p + 4, 2);
        return e;
    }
    void Set(uint32_t i, uint32_t document, uint16_t tag) {
        uint8_t* p = EntryAt(i);
        memcpy(p, &document, 4);
        memcpy(p + 4, &tag, 2);
    }
    // Appends one entry.
    void Append(uint32_t document, uint16_t tag) {
        uint8_t* p = AppendEntry();
        memcpy(p, &document, 4);
        memcpy(p + 4, &tag, 2);
    }
};

class TieGroupStore : public PagedEntryStore {
public:
    static constexpr uint32_t kPerPage = 512;
    struct Group {
        uint32_t first;
        uint32_t length;
    };

    TieGroupStore() : PagedEntryStore(8, kPerPage) {}

    Group At(uint32_t i) {
        const uint8_t* p = EntryAt(i);
        Group g;
        memcpy(&g.first, p, 4);
        memcpy(&g.length, p + 4, 4);
        return g;
    }
    void Set(uint32_t i, uint32_t first, uint32_t length) {
        uint8_t* p = EntryAt(i);
        memcpy(p, &first, 4);
        memcpy(p + 4, &length, 4);
    }
    void Append(uint32_t first, uint32_t length) {
        uint8_t* p = AppendEntry();
        memcpy(p, &first, 4);
        memcpy(p + 4, &length, 4);
    }
};
