// PagedEntryStore: the sorts' ordered fixed-size entries in pool pages, with insertion and removal by position.
#include "search/SortStores.h"

#include "core/Error.h"

int32_t PagedEntryStore::Locate(uint32_t i, uint32_t& offset, bool place) {
    uint32_t page = 0, start = 0;
    if (hintPage < table.Count()) {
        page = hintPage;
        start = hintStart;
        // Back from the hint, as walks towards the front go.
        while (i < start && page > 0) start -= PageEntries(--page);
    }
    for (; page < table.Count(); ++page) {
        const uint32_t n = PageEntries(page);
        // The place after a page's last entry belongs to it while it has
        // room, or when no page follows.
        if (i < start + n || (place && i == start + n && (n < perPage || page + 1 == table.Count()))) {
            hintPage = page;
            hintStart = start;
            hintEntries = 0;
            offset = i - start;
            return int32_t(page);
        }
        start += n;
    }
    return -1;
}

uint8_t* PagedEntryStore::EntryAtSlow(uint32_t i) {
    if (i >= total) ThrowError(kErrBounds, int32_t(i));
    uint32_t offset = 0;
    const int32_t page = Locate(i, offset, false);
    if (page < 0) ThrowError(kErrInternal, int32_t(i));
    uint8_t* base = table.PageAddress(uint32_t(page));
    // Locate left the page as the hint; its memory stays put while it is
    // in use, which lasts until the next change of the table.
    hintBase = base;
    hintEntries = PageEntries(uint32_t(page));
    return base + offset * size;
}

uint8_t* PagedEntryStore::AppendSlow() {
    const uint32_t pages = table.Count();
    if (pages == 0 || PageEntries(pages - 1) == perPage) {
        Insert(-1, 1);
        return EntryAt(total - 1);
    }
    // The last page has room: the entry goes there without a search, and
    // appends in a row stay on the page found last.
    const uint32_t have = PageEntries(pages - 1);
    uint8_t* base =
        hintEntries && hintPage == pages - 1 && hintEntries == have ? hintBase : table.PageAddress(pages - 1);
    memset(base + have * size, 0, size);
    SetEntries(pages - 1, have + 1);
    ++total;
    hintPage = pages - 1;
    hintStart = total - have - 1;
    hintEntries = have + 1;
    hintBase = base;
    return base + have * size;
}

void PagedEntryStore::NewPage(uint32_t page) {
    // No memory yet: a page without one reads as zeroed entries and gets
    // its memory when an entry is first reached, so reserving a long
    // order costs the table alone.
    table.InsertEntry(page);
}

void PagedEntryStore::Insert(int64_t position, uint32_t n) {
    if (position < 0) position = total;
    if (position > total) ThrowError(kErrBounds, int32_t(position));
    uint32_t at = uint32_t(position);
    while (n) {
        ForgetHint();
        uint32_t offset = 0;
        int32_t found;
        if (at == total && table.Count() && PageEntries(table.Count() - 1) < perPage) {
            found = int32_t(table.Count() - 1);  // appending: the last page has room
            offset = PageEntries(table.Count() - 1);
        } else if (at == total) {
            NewPage(table.Count());  // appending past a full last page: no search
            continue;
        } else {
            found = Locate(at, offset, true);
        }
        if (found < 0) {
            NewPage(table.Count());
            continue;
        }
        const uint32_t page = uint32_t(found);
        const uint32_t have = PageEntries(page);
        if (have == perPage) {
            if (offset == 0) {
                // In front of a full page: a new page before it.
                NewPage(page);
                continue;
            }
            // Split: the entries from the place on move to a new page after.
            NewPage(page + 1);
            if (table.Handle(page)) {
                uint8_t* to = table.PageAddress(page + 1);
                memcpy(to, table.PageAddress(page) + offset * size, (have - offset) * size);
            }
            SetEntries(page + 1, have - offset);
            SetEntries(page, offset);
            continue;
        }
        const uint32_t take = n < perPage - have ? n : perPage - have;
        if (table.Handle(page)) {
            uint8_t* base = table.PageAddress(page);
            memmove(base + (offset + take) * size, base + offset * size, (have - offset) * size);
            memset(base + offset * size, 0, take * size);
        }
        SetEntries(page, have + take);
        // The pages before this one are as they were: it is a good start
        // for the next look-up, which mostly asks for what was just added.
        hintPage = page;
        hintStart = at - offset;
        total += take;
        at += take;
        n -= take;
    }
}

void PagedEntryStore::Remove(int64_t position, uint32_t n) {
    if (position < 0) {
        n = n > total ? total : n;
        position = total - n;
    }
    if (position > total) ThrowError(kErrBounds, int32_t(position));
    if (n > total - position) n = uint32_t(total - position);
    ForgetHint();
    uint32_t at = uint32_t(position);
    uint32_t start = 0;
    for (uint32_t page = 0; page < table.Count() && n;) {
        const uint32_t have = PageEntries(page);
        if (at >= start + have) {
            start += have;
            ++page;
            continue;
        }
        const uint32_t offset = at - start;
        const uint32_t take = have - offset < n ? have - offset : n;
        if (table.Handle(page)) {
            uint8_t* base = table.PageAddress(page);
            memmove(base + offset * size, base + (offset + take) * size, (have - offset - take) * size);
        }
        SetEntries(page, have - take);
        total -= take;
        n -= take;
        if (have == take) {
            table.RemoveEntry(page);
        } else {
            start += have - take;
            ++page;
        }
    }
}

void PagedEntryStore::Clear() {
    table.Clear();
    total = 0;
    ForgetHint();
}
