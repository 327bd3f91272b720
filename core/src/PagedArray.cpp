// PagedArray, a table of pool-page handles with owner bytes, and PagedRecords, fixed-size records laid over those
// pages.
#include "core/PagedArray.h"

#include <cstdlib>

#include "core/BufferHash.h"
#include "core/Error.h"

// Keeps a growable table whose entries pair a 16-bit pool-page handle with n owner bytes, and lays
// fixed-size records over the pages in table order. A handle of 0 means no page yet; PageAddress
// allocates and zeroes one at first use. PagedRecords finds a record by adding up the page counts,
// which may differ from page to page, and total must equal their sum. Growing the table can move
// it, so entry pointers don't outlast an insertion.
PagedArray::PagedArray(uint32_t n) : entrySize(n + 2) {}

void PagedArray::Fit(uint32_t total) {
    // The product is taken in 64 bits so that it can't wrap. For 600 bytes, want becomes (600 /
    // 512 + 1) * 512 = 1024.
    uint64_t bytes = uint64_t(entrySize) * total;
    if (bytes <= capacity) return;
    // The table grows in 512-byte steps past what the entries need.
    uint64_t want = (bytes / 512 + 1) * 512;
    if (want > UINT32_MAX) ThrowError(kErrNoMemory);
    uint8_t* p = static_cast<uint8_t*>(realloc(entries, size_t(want)));
    if (!p) ThrowError(kErrNoMemory);
    entries = p;
    capacity = uint32_t(want);
}

void PagedArray::Reserve(uint32_t n) { Fit(count + n); }

uint8_t* PagedArray::Entry(uint32_t i) {
    if (i > count) ThrowError(kErrBounds, i);
    // Asking for the entry just past the end appends a zeroed one; anything further is a bounds
    // error.
    if (i == count) InsertEntry(i);
    return entries + i * entrySize;
}

void PagedArray::InsertEntry(uint32_t i) {
    if (i > count) ThrowError(kErrBounds, i);
    Fit(count + 1);
    // The address is taken after Fit, since realloc may have moved the table.
    uint8_t* at = entries + i * entrySize;
    memmove(at + entrySize, at, (count - i) * entrySize);
    memset(at, 0, entrySize);
    count++;
}

void PagedArray::RemoveEntry(uint32_t i) {
    if (i >= count) ThrowError(kErrBounds, i);
    // The page is freed before the table changes, so if this throws the entry is still in place.
    BufferHash::FreePage(Handle(i));
    uint8_t* at = entries + i * entrySize;
    memmove(at, at + entrySize, (count - i - 1) * entrySize);
    count--;
    if (count == 0) {
        free(entries);
        entries = nullptr;
        capacity = 0;
    }
}

uint8_t* PagedArray::PageAddress(uint32_t i) {
    if (i >= count) ThrowError(kErrBounds, i);
    uint16_t h = Handle(i);
    if (!h) {
        h = BufferHash::AllocPage();
        SetHandle(i, h);
        void* p = BufferHash::PageAddress(h);
        memset(p, 0, kPoolPageSize);
        return static_cast<uint8_t*>(p);
    }
    return static_cast<uint8_t*>(BufferHash::PageAddress(h));
}

void PagedArray::Clear() {
    for (uint32_t i = 0; i < count; i++) {
        // A bad handle is the pool's internal error; the rest must still go.
        try {
            BufferHash::FreePage(Handle(i));
        } catch (const Error&) {
            // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
        }
    }
    free(entries);
    entries = nullptr;
    count = 0;
    capacity = 0;
}

void PagedRecords::RemoveRange(uint32_t first, int32_t n) {
    if (first > total) ThrowError(kErrBounds, first);
    uint32_t left = total - first;
    // A negative n means everything from first on, and a larger n is cut to what is left.
    uint32_t remove = (n < 0 || uint32_t(n) > left) ? left : uint32_t(n);
    uint32_t at = first;  // record index within the current page
    for (uint32_t i = 0; i < Count() && remove; i++) {
        uint32_t have = PageCount(i) > 0 ? uint32_t(PageCount(i)) : 0;
        if (at >= have) {
            at -= have;
            continue;
        }
        uint32_t take = have - at < remove ? have - at : remove;
        uint8_t* page = PageAddress(i);
        memmove(page + at * recordSize, page + (at + take) * recordSize, (have - at - take) * recordSize);
        // With pages of 10 records, removing 5 from index 8 takes 2 from page 0 and 3 from page 1.
        // A page that becomes empty keeps its entry, with count 0.
        SetPageCount(i, int16_t(have - take));
        remove -= take;
        total -= take;
        at = 0;
    }
}

void PagedRecords::Locate(uint32_t i, uint32_t* page, uint32_t* place) {
    if (i >= total) ThrowError(kErrBounds, i);
    auto have = [&](uint32_t p) { return PageCount(p) > 0 ? uint32_t(PageCount(p)) : 0; };
    // From the page found last, forwards or backwards; else from the start.
    uint32_t p = 0, first = 0;
    if (hintPage < Count()) {
        p = hintPage;
        first = hintFirst;
        while (i < first && p > 0) first -= have(--p);
        if (i < first) p = first = 0;
    }
    for (; p < Count(); p++) {
        const uint32_t n = have(p);
        // The subtraction is unsigned and relies on first never exceeding i, which the backward
        // walk and the reset to 0 ensure. With pages of 10 and a hint of page 2 starting at 20,
        // index 15 steps back to page 1 and place 5.
        if (i - first < n) {
            hintPage = p;
            hintFirst = first;
            *page = p;
            *place = i - first;
            return;
        }
        first += n;
    }
    ThrowError(kErrBounds, i);
}

uint8_t* PagedRecords::Record(uint32_t i) {
    uint32_t page = 0, place = 0;
    Locate(i, &page, &place);
    return PageAddress(page) + place * recordSize;
}

void PagedRecords::InsertAt(uint32_t at, uint32_t n) {
    if (at > total) ThrowError(kErrBounds, at);
    if (!n) return;
    // The page holding the place, or the last page for the end.
    uint32_t page = 0, offset = at;
    for (; page < Count(); page++) {
        const uint32_t have = PageCount(page) > 0 ? uint32_t(PageCount(page)) : 0;
        // A place right at a page's end stays on that page if it has room or is the last;
        // otherwise it becomes offset 0 of the next page.
        if (offset < have || (offset == have && (page + 1 == Count() || offset < perPage))) break;
        offset -= have;
    }
    // As at is at most total, the walk runs off the end only when the table has no pages.
    if (page == Count()) {
        InsertEntry(page);
        offset = 0;
    }
    const uint32_t have = PageCount(page) > 0 ? uint32_t(PageCount(page)) : 0;
    uint8_t* data = PageAddress(page);
    if (have + n <= perPage) {
        memmove(data + (offset + n) * recordSize, data + offset * recordSize, (have - offset) * recordSize);
        memset(data + offset * recordSize, 0, n * recordSize);
        SetPageCount(page, int16_t(have + n));
        total += n;
        return;
    }
    // Split: the records after the place go to pages of their own after the
    // zeroed ones. New entries are made before anything moves.
    const uint32_t tail = have - offset;
    const uint32_t room = perPage - offset;
    const uint32_t zerosAfter = n > room ? n - room : 0;
    // With 10 records a page, inserting 12 at offset 3 of a page holding 8 gives tail 5, room 7
    // and zerosAfter 5, hence 2 new pages. The pages end up holding 10, 5 and 5 records.
    const uint32_t pagesNeeded = (zerosAfter + perPage - 1) / perPage + (tail ? 1 : 0);
    uint32_t next = page + 1;
    for (uint32_t k = 0; k < pagesNeeded; k++) InsertEntry(next + k);
    // The results are ignored: the calls make each page get allocated now, so a failure throws
    // while the old records and counts are still untouched.
    for (uint32_t k = 0; k < pagesNeeded; k++) PageAddress(next + k);
    data = PageAddress(page);
    if (tail) {
        uint8_t* last = PageAddress(next + pagesNeeded - 1);
        // The tail is copied out before the memset below clears the place it occupied.
        memcpy(last, data + offset * recordSize, tail * recordSize);
        SetPageCount(next + pagesNeeded - 1, int16_t(tail));
    }
    const uint32_t here = n < room ? n : room;
    memset(data + offset * recordSize, 0, here * recordSize);
    SetPageCount(page, int16_t(offset + here));
    uint32_t left = n - here;
    for (uint32_t k = 0; left; k++) {
        const uint32_t put = left < perPage ? left : perPage;
        memset(PageAddress(next + k), 0, put * recordSize);
        SetPageCount(next + k, int16_t(put));
        left -= put;
    }
    total += n;
}
