// Tables of pool pages.
//
// A `PagedArray` is a table of entries, each a 16-bit pool page handle
// (0: no page yet) followed by entrySize - 2 bytes for the owner (a paged
// text keeps the page's fill there). The entries lie back to back in one
// heap block that grows in 512-byte steps and is not shrunk when entries go.
// `PagedRecords` keeps 14-byte records at the start of its pages.
#pragma once

#include <cstdint>
#include <cstring>

class PagedArray {
public:
    // Empty table with entries of n + 2 bytes.
    explicit PagedArray(uint32_t n);
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;
    ~PagedArray() { Clear(); }

    // The entry (or the bytes after its handle). An index equal to the count
    // first appends a zeroed entry. Valid until the table next grows.
    // Errors: 604 when i > count; 652.
    uint8_t* Entry(uint32_t i);
    // Opens a zeroed entry at i (0 to count). Errors: 604, 652.
    void InsertEntry(uint32_t i);
    // Frees the entry's pool page and removes the entry. Errors: 604 when
    // i >= count.
    void RemoveEntry(uint32_t i);
    // The memory of entry i's page; an entry without a page gets a new pool
    // page, zeroed. Valid while the page is in use. Errors: 604, 617, 652.
    uint8_t* PageAddress(uint32_t i);
    // Frees every page and the table; count 0.
    void Clear();

    // Makes room for n more entries, so that the next n insertions cannot
    // fail for lack of memory. Errors: 652.
    void Reserve(uint32_t n);

    uint32_t Count() const { return count; }
    uint32_t EntrySize() const { return entrySize; }
    // Requires: i < count.
    uint16_t Handle(uint32_t i) const { return Get16(i, 0); }
    void SetHandle(uint32_t i, uint16_t handle) { Set16(i, 0, handle); }
    // 16-bit field at byte `at` of entry i (entries may be unaligned).
    // Requires: i < count.
    uint16_t Get16(uint32_t i, uint32_t at) const {
        uint16_t v;
        memcpy(&v, entries + i * entrySize + at, 2);
        return v;
    }
    void Set16(uint32_t i, uint32_t at, uint16_t v) { memcpy(entries + i * entrySize + at, &v, 2); }

private:
    // Grows the block so that `total` entries fit. Errors: 652.
    void Fit(uint32_t total);

    uint8_t* entries = nullptr;  // the table, owned; null while empty
    uint32_t entrySize;          // bytes per entry, handle included
    uint32_t count = 0;          // entries in use
    uint32_t capacity = 0;       // bytes allocated for the table
};

// Pages of fixed-size records (14 bytes unless given, as many as fit in
// 4 KB): entries {u16 page handle, i16 record count}, and the total record
// count.
class PagedRecords : public PagedArray {
public:
    static constexpr uint32_t kRecordSize = 14;
    static constexpr uint32_t kPerPage = 4096 / kRecordSize;

    explicit PagedRecords(uint32_t size = kRecordSize) : PagedArray(2), recordSize(size), perPage(4096 / size) {}

    // Removes n records from record index first (n = -1: to the end; cut to
    // the total). Emptied pages stay in the table with count 0.
    // Errors: 604 when first is past the records.
    void RemoveRange(uint32_t first, int32_t n);
    // Makes room for n zeroed records at index at (0 to total), filling the
    // page there, splitting it or adding pages as needed. Errors: 604 when
    // at is past the records; 617, 652 (the records may then be partly
    // moved but none is lost).
    void InsertAt(uint32_t at, uint32_t n);
    // The page holding record i and the record's place in it. Errors: 604
    // when i is not below the total.
    void Locate(uint32_t i, uint32_t* page, uint32_t* place);
    // Record i. Valid until the records next change. Errors: 604 when i is
    // not below the total.
    uint8_t* Record(uint32_t i);

    // Frees every page and the table (the total is the caller's).
    void Clear() {
        PagedArray::Clear();
        hintPage = UINT32_MAX;
    }

    int16_t PageCount(uint32_t i) const { return int16_t(Get16(i, 2)); }
    void SetPageCount(uint32_t i, int16_t n) {
        Set16(i, 2, uint16_t(n));
        hintPage = UINT32_MAX;
    }

    uint32_t total = 0;  // records in all pages
    const uint32_t recordSize;
    const uint32_t perPage;

private:
    // The page Locate last found and its first record: walks over a long
    // table start there instead of at the first page. Forgotten whenever a
    // page's count changes.
    uint32_t hintPage = UINT32_MAX, hintFirst = 0;
};
