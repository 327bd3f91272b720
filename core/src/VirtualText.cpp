// The paged texts: VMapText reads and walks a chain of partly filled pool pages, VirtualText inserts and erases
// in them, with seeks, word walks, saving and the check value.
#include "core/VirtualText.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/BufferHash.h"
#include "core/ByteOrder.h"
#include "core/Crc16.h"
#include "core/Error.h"

namespace {

// Keeps a text as a chain of pages, each with its own fill, so that inserting and erasing move
// bytes only on nearby pages. The cursor is held three ways at once: position counts from the
// start of the text, while page and offset name the same place in the chain, and whatever moves
// one must move the others. A place between two pages may be held as the end of the first or the
// start of the second, so loops step on when offset reaches the fill. The size must stay equal to
// the sum of the fills. VMapText covers reading, overwriting and searching, and passes growth to
// the virtual Write, which VirtualText implements as an insertion.
constexpr uint32_t kPage = kPoolPageSize;

VMapText::WordSplitter gSplitter = nullptr;

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Any character that is not a hex digit counts as 0 rather than as an error.
int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// Orders by offset first and by code second, so entries with the same offset still have a fixed
// order and only a full match gives 0.
int gsTable::Compare(const void* key, const gsPtr& element) const {
    const gsPtr* k = static_cast<const gsPtr*>(key);
    uint32_t ko = k->offset, eo = element.offset;
    if (ko != eo) return ko < eo ? -1 : 1;
    uint16_t kc = k->code, ec = element.code;
    if (kc != ec) return kc < ec ? -1 : 1;
    return 0;
}

void VMapText::SetWordSplitter(WordSplitter splitter) { gSplitter = splitter; }

VMapText::VMapText(PagedArray* pages_, uint32_t size_, gsTable* marks_)
    : size(size_), pages(pages_), marks(marks_) {}

// Leaves position alone, so it may be called only when offset has reached the end of the page's
// fill. The caller picks the error for a chain that ends too early.
void VMapText::StepPage(int32_t code) {
    if (page + 1 >= pages->Count()) ThrowError(code);
    page++;
    offset = 0;
}

// At the end of the text a request is cut to what is left, or with MustFill::Yes refused before
// the cursor moves. With 3 bytes left, asking for 5 gives 3 or throws.
uint32_t VMapText::Read(void* buffer, uint32_t n, MustFill mustFill) {
    uint32_t rest = size > position ? size - position : 0;
    if (n > rest) {
        if (mustFill == MustFill::Yes) ThrowError(kErrBounds);
        n = rest;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t left = n;
    while (left) {
        if (page >= pages->Count()) ThrowError(kErrTooLarge);
        uint32_t f = Fill(page);
        if (offset >= f) {
            StepPage(kErrTooLarge);
            continue;
        }
        uint32_t take = Min(left, f - offset);
        memcpy(out, PageData(page) + offset, take);
        out += take;
        offset += take;
        position += take;
        left -= take;
    }
    return n;
}

uint32_t VMapText::Write(const void*, uint32_t) { ThrowError(kErrInternal); }

void VMapText::Erase(uint32_t) { ThrowError(kErrInternal); }

void VMapText::Clear() {
    // Clearing a text that is already empty is not a change.
    if (size) modified = 1;
    pages->Clear();
    size = position = offset = page = 0;
}

void VMapText::ForEachWord(uint32_t count, WordSink sink, LanguageSpecificInfo* language, int upcase,
                           uint32_t* counter, int wordsOnly, void* user, WordWalkControl* control) {
    if (!gSplitter) ThrowError(kErrInternal);
    gSplitter(*this, count, sink, language, upcase, counter, wordsOnly, user, control);
}

// Finds the page by counting from the start of the chain, without using the old cursor, so it also
// works when page and offset no longer fit the pages. With fills of 100 and 50, position 100
// becomes page 0, offset 100. The cursor is set only once the place is found.
void VMapText::Rewind(uint32_t p) {
    uint32_t count = pages->Count();
    if (count == 0) {
        if (p) ThrowError(kErrTooLarge);
        page = offset = position = 0;
        return;
    }
    uint32_t pg = 0, rem = p;
    while (rem > Fill(pg)) {
        rem -= Fill(pg);
        if (++pg >= count) ThrowError(kErrTooLarge);
    }
    page = pg;
    offset = rem;
    position = p;
}

void VMapText::Seek(uint32_t p) {
    if (p == position) return;
    uint32_t count = pages->Count();
    if (p > position) {
        // Walk forward; a target at the end of a page stays on that page.
        if (page >= count) ThrowError(kErrTooLarge);
        // The distance is taken from the start of the current page. With fills of 100 and 50 and
        // the cursor at 90, a seek to 120 starts with 120, drops 100 and lands on page 1, offset
        // 20.
        uint32_t pg = page, rem = p - position + offset;
        while (rem > Fill(pg)) {
            rem -= Fill(pg);
            if (++pg >= count) ThrowError(kErrTooLarge);
        }
        page = pg;
        offset = rem;
        position = p;
    } else if (p <= position / 2) {
        // The target is at least as near to the start as to the cursor, so counting from page 0 is
        // the shorter way.
        Rewind(p);
    } else {
        // Walk back; landing on a page start, hold it as the end of the page
        // before.
        uint32_t pg = page, o = offset, back = position - p;
        // With fills of 100 and 50 and the cursor at 120 (page 1, offset 20), going back 20 to 100
        // uses up that offset and ends on page 0, offset 100.
        while (back >= o && pg > 0) {
            back -= o;
            o = Fill(--pg);
        }
        if (back > o) ThrowError(kErrTooLarge);
        page = pg;
        offset = o - back;
        position = p;
    }
}

// Writes the whole chain wherever the cursor is, and does not move it.
void VMapText::SaveTo(Stream& stream) {
    for (uint32_t i = 0; i < pages->Count(); i++) {
        if (uint32_t f = Fill(i)) stream.Write(PageData(i), f);
    }
}

// Replaces the text by n bytes from the stream, cut into full pages with a shorter last one. The
// progress callback hears the count including the piece about to be read, and size grows only
// after that piece has arrived.
void VMapText::LoadFrom(Stream& stream, uint32_t n, const std::function<void(uint32_t)>& progress) {
    Clear();
    uint32_t done = 0;
    while (done < n) {
        uint32_t piece = Min(kPage, n - done);
        if (progress) progress(done + piece);
        uint32_t i = pages->Count();
        pages->InsertEntry(i);
        stream.Read(PageData(i), piece, MustFill::Yes);
        SetFill(i, uint16_t(piece));
        size += piece;
        done += piece;
    }
    position = offset = page = 0;
    // Clear may have set the flag, but a text just loaded has no changes of its own.
    modified = 0;
}

void VMapText::CopyTo(Stream& stream, uint32_t n) {
    n = Min(n, size > position ? size - position : 0);
    // A text that unpacks lazily has no pages yet for its packed part.
    SeekAt(position, n);
    while (n) {
        if (page >= pages->Count()) ThrowError(kErrTooLarge);
        uint32_t f = Fill(page);
        if (offset >= f) {
            StepPage(kErrTooLarge);
            continue;
        }
        uint32_t take = Min(n, f - offset);
        stream.Write(PageData(page) + offset, take);
        offset += take;
        position += take;
        n -= take;
    }
}

// Overwrites up to the end of the text and appends the rest. At position 8 of a text of 10 bytes,
// 5 bytes replace 2 and add 3, for a new size of 13.
void VMapText::WriteBytes(const void* buffer, uint32_t n) {
    if (!n) return;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint32_t over = Min(n, size > position ? size - position : 0);
    modified = 1;
    for (uint32_t left = over; left;) {
        if (page >= pages->Count()) ThrowError(kErrTooLarge);
        uint32_t f = Fill(page);
        if (offset >= f) {
            StepPage(kErrTooLarge);
            continue;
        }
        uint32_t take = Min(left, f - offset);
        memcpy(PageData(page) + offset, in, take);
        in += take;
        offset += take;
        position += take;
        left -= take;
    }
    // The cursor now stands at the end, so the inserting Write of VirtualText appends. The Write
    // of VMapText throws.
    if (n > over) Write(in, n - over);
}

uint8_t VMapText::ReadByte() {
    if (page < pages->Count() && offset < Fill(page)) {
        uint8_t b = PageData(page)[offset];
        offset++;
        position++;
        return b;
    }
    // The general path crosses page ends and reaches an overriding Read. At the end of the text
    // nothing is read and the answer is 0, which a caller can't tell from a stored zero byte.
    uint8_t b = 0;
    Read(&b, 1, MustFill::No);
    return b;
}

void VMapText::ReadValue(uint8_t* bytes, uint32_t k) {
    // The quick path needs all k bytes on this page. Otherwise Read collects them across pages,
    // and throws if the text ends first.
    if (page < pages->Count() && offset + k <= Fill(page)) {
        memcpy(bytes, PageData(page) + offset, k);
        offset += k;
        position += k;
    } else {
        Read(bytes, k, MustFill::Yes);
    }
}

uint16_t VMapText::ReadShort() {
    uint8_t b[2];
    ReadValue(b, 2);
    return byte_order::Get16(b);
}

uint32_t VMapText::ReadLong() {
    uint8_t b[4];
    ReadValue(b, 4);
    return byte_order::Get32(b);
}

void VMapText::PutByte(uint8_t b) {
    // Quick path for appending at the end of the text while the page has at least 4 bytes of room.
    // Anywhere else the byte goes through Write, which inserts it and does not overwrite.
    if (position == size && page < pages->Count() && offset == Fill(page) && offset + 4 <= kPage) {
        uint8_t* p = PageData(page);
        p[offset] = b;
        SetFill(page, uint16_t(offset + 1));
        offset++;
        position++;
        size++;
        modified = 1;
        return;
    }
    Write(&b, 1);
}

void VMapText::OverwriteByte(uint8_t b) {
    // At the end of the text there is nothing to overwrite, and the text does not grow.
    if (position >= size) return;
    if (page >= pages->Count()) ThrowError(kErrBounds);
    if (offset >= Fill(page)) StepPage(kErrBounds);
    uint8_t* p = PageData(page) + offset;
    // Writing the same value again moves the cursor but does not mark the text as modified.
    if (*p != b) {
        *p = b;
        modified = 1;
    }
    offset++;
    position++;
}

void VMapText::WriteValue(const uint8_t* bytes, uint32_t k) {
    if (page < pages->Count()) {
        uint32_t f = Fill(page);
        // Bytes past the fill of a page that is not the last belong to the
        // next page; growing this one there would insert instead of overwrite.
        bool inside = offset + k <= f;
        bool extendsEnd = page + 1 == pages->Count() && offset + k <= kPage;
        if (inside || extendsEnd) {
            memcpy(PageData(page) + offset, bytes, k);
            // Only the part beyond the old fill is growth: with a fill of 10, 4 bytes at offset 8
            // replace 2 and add 2 to both fill and size.
            if (offset + k > f) {
                size += offset + k - f;
                SetFill(page, uint16_t(offset + k));
            }
            offset += k;
            position += k;
            modified = 1;
            return;
        }
    }
    WriteBytes(bytes, k);
}

void VMapText::WriteShort(uint16_t v) {
    uint8_t b[2];
    byte_order::Put16(b, v);
    WriteValue(b, 2);
}

void VMapText::WriteLong(uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    WriteValue(b, 4);
}

// Answers the distance moved. Forward, the cursor stops just after the byte; backward, it stops on
// it. In "ab;cd" a search for the semicolon from 0 ends at 3, and one backward from 5 ends at 2;
// both answer 3. Without a hit, forward goes to the end and answers that distance, while backward
// goes to the start and answers 0.
uint32_t VMapText::SkipToByte(uint8_t b, int backward) {
    const uint32_t start = position;
    if (!backward) {
        while (position < size) {
            if (page >= pages->Count()) ThrowError(kErrTooLarge);
            uint32_t f = Fill(page);
            if (offset >= f) {
                StepPage(kErrTooLarge);
                continue;
            }
            uint8_t* p = PageData(page);
            const void* hit = memchr(p + offset, b, f - offset);
            if (hit) {
                uint32_t at = uint32_t(static_cast<const uint8_t*>(hit) - p);
                position += at + 1 - offset;
                offset = at + 1;
                // A hit on the last byte of a page moves the cursor to the start of the next page,
                // if there is one.
                if (offset == f && page + 1 < pages->Count()) {
                    page++;
                    offset = 0;
                }
                return position - start;
            }
            position += f - offset;
            offset = f;
        }
        return position - start;
    }
    if (pages->Count() == 0) return 0;
    for (;;) {
        if (offset) {
            const uint8_t* p = PageData(page);
            // Looks only at bytes before the cursor, so a repeated backward search does not find
            // the byte it stands on again.
            if (const uint8_t* hit = ReverseFindByte(p, offset, b)) {
                uint32_t at = uint32_t(hit - p);
                position -= offset - at;
                offset = at;
                return start - position;
            }
        }
        position -= offset;
        offset = 0;
        if (page == 0) break;
        offset = Fill(--page);
    }
    // None before: position 0 is page 0, offset 0, where the walk ended.
    return 0;
}

// Stops on the first byte found in set, without passing it, and answers that byte. If none is
// among the next n bytes, the cursor stands behind them and the answer is 0. A zero byte can't be
// searched for, since it ends the set.
uint8_t VMapText::SeekAnyOf(const char* set, uint32_t n) {
    bool in[256] = {};
    for (const uint8_t* s = reinterpret_cast<const uint8_t*>(set); *s; s++) in[*s] = true;
    uint32_t end = position + Min(n, size > position ? size - position : 0);
    while (position < end) {
        if (page >= pages->Count()) ThrowError(kErrTooLarge);
        uint32_t f = Fill(page);
        if (offset >= f) {
            StepPage(kErrTooLarge);
            continue;
        }
        const uint8_t* p = PageData(page);
        // The scan ends at the page's fill or at the end of the range, whichever comes first.
        uint32_t stop = Min(f, offset + (end - position));
        for (uint32_t i = offset; i < stop; i++) {
            if (in[p[i]]) {
                position += i - offset;
                offset = i;
                return p[i];
            }
        }
        position += stop - offset;
        offset = stop;
    }
    return 0;
}

// Skips spaces, then takes digits up to the first other character, which is consumed too: "  42;"
// gives 42 with the cursor behind the semicolon. The 0 that ReadByte answers at the end of the
// text also stops it. Without digits the value is 0, and one too large for 32 bits wraps around.
uint32_t VMapText::ReadNumber() {
    uint8_t c;
    do c = ReadByte();
    while (c == ' ');
    uint32_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + uint32_t(c - '0');
        c = ReadByte();
    }
    return v;
}

// Takes two characters, high digit first, so "4F" gives 79. Throws if fewer than two are left.
uint8_t VMapText::ReadHexByte() {
    uint8_t b[2];
    Read(b, 2, MustFill::Yes);
    return uint8_t(HexDigit(b[0]) << 4 | HexDigit(b[1]));
}

// Removes control bytes from the cursor to the end of the text, in place, and passes on the
// non-empty lines without their line feed. The text passed is not NUL-terminated, and a line that
// runs over a page end arrives in two calls.
void VMapText::ForEachLine(const std::function<void(char*, uint32_t)>& callback) {
    for (uint32_t pg = page, o = offset; pg < pages->Count(); pg++, o = 0) {
        uint32_t f = Fill(pg);
        if (f <= o) continue;
        char* p = reinterpret_cast<char*>(PageData(pg));
        // Bytes before the starting offset are not touched, so the new fill is that offset plus
        // what was kept.
        uint32_t kept = o + StripControlBytes(p + o, f - o);
        if (kept != f) {
            size -= f - kept;
            SetFill(pg, uint16_t(kept));
            modified = 1;
        }
        if (!callback) continue;
        for (uint32_t from = o; from < kept;) {
            const void* lf = memchr(p + from, '\n', kept - from);
            uint32_t to = lf ? uint32_t(static_cast<const char*>(lf) - p) : kept;
            if (to > from) callback(p + from, to - from);
            from = to + 1;
        }
    }
    // The old position may no longer match the shortened pages, so the cursor goes back to the
    // start.
    position = offset = page = 0;
}

uint16_t VMapText::Crc16(uint16_t start) {
    uint16_t crc = start;
    uint32_t left = size;
    for (uint32_t i = 0; i < pages->Count() && left; i++) {
        // Each page continues from the value of the one before, and the cursor plays no part.
        uint32_t take = Min(Fill(i), left);
        if (take) crc = ::Crc16(PageData(i), take, crc);
        left -= take;
    }
    return crc;
}

namespace {

// Pool pages taken before an insertion changes anything, so that the
// insertion itself cannot fail halfway and lose the bytes it set aside.
class SparePages {
public:
    explicit SparePages(uint32_t n) {
        try {
            // Room for every handle is made first, so that push_back needs no more memory once
            // pages are being taken.
            handles.reserve(n);
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
        for (uint32_t i = 0; i < n; i++) handles.push_back(BufferHash::AllocPage());
    }
    // Gives back the pages that were not used.
    ~SparePages() {
        for (uint16_t h : handles) BufferHash::FreePage(h);
    }
    SparePages(const SparePages&) = delete;
    SparePages& operator=(const SparePages&) = delete;
    // The page now belongs to the caller, and the destructor no longer frees it. At least one must
    // be left.
    uint16_t Take() {
        uint16_t h = handles.back();
        handles.pop_back();
        return h;
    }

private:
    std::vector<uint16_t> handles;
};

}  // namespace

// Inserts the bytes at the cursor and leaves it behind them; what stood there moves back. A small
// insertion is done within the page. A larger one sets the page's tail aside, lays down the new
// bytes, and then finds room for the tail.
uint32_t VirtualText::Write(const void* buffer, uint32_t n) {
    if (!n) return 0;
    // Checked by subtraction, because size + n could itself wrap around.
    if (n > UINT32_MAX - size) ThrowError(kErrTooLarge);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    PagedArray& table = *pages;
    if (table.Count() == 0) {
        table.Entry(0);
        page = offset = 0;
    }
    if (page >= table.Count()) ThrowError(kErrTooLarge);
    uint32_t f = Fill(page), o = offset;
    uint8_t* cur = PageData(page);

    // The comparison is strict, so this path leaves at least one byte free. With a fill of 10 and
    // offset 4, inserting 3 bytes moves 6 bytes to offset 7 and makes the fill 13.
    if (n < kPage - f) {
        memmove(cur + o + n, cur + o, f - o);
        memcpy(cur + o, in, n);
        SetFill(page, uint16_t(f + n));
        offset += n;
        position += n;
        size += n;
        modified = 1;
        return n;
    }

    // New pages: one before the current page, the whole pages of new bytes,
    // one for new bytes with the tail, one for what the tail leaves over.
    const uint32_t most = n / kPage + 3;
    // The table's room and the spare pages are both obtained before any byte moves.
    table.Reserve(most);
    SparePages spare(most);
    auto insertPage = [&](uint32_t i) {
        table.InsertEntry(i);
        table.SetHandle(i, spare.Take());
        return static_cast<uint8_t*>(BufferHash::PageAddress(table.Handle(i)));
    };
    // Nothing below can fail.
    const uint32_t pageStart = position - o;
    // At the start of a filled page the new bytes get a page of their own in front. The old page
    // keeps its contents and there is no tail to move.
    if (o == 0 && f > 0) {
        cur = insertPage(page);
        f = 0;
    }
    // The tail is set aside because the new bytes are about to be copied over its place.
    uint8_t tail[kPage];
    uint32_t tailLen = f - o;
    memcpy(tail, cur + o, tailLen);

    uint32_t last = page;  // page that received the latest bytes
    uint32_t lastFill = o;
    uint32_t k = Min(n, kPage - lastFill);
    memcpy(cur + lastFill, in, k);
    lastFill += k;
    SetFill(last, uint16_t(lastFill));
    in += k;
    uint32_t r = n - k;
    while (r >= kPage) {
        uint8_t* p = insertPage(++last);
        memcpy(p, in, kPage);
        SetFill(last, uint16_t(kPage));
        in += kPage;
        r -= kPage;
    }
    // Join the remaining new bytes and the tail, new bytes first.
    uint32_t restLen;
    // With 10 new bytes left and a tail of kPage - 4, a full page takes the 10 and the first kPage
    // - 10 of the tail, and 6 tail bytes remain.
    if (r + tailLen > kPage) {
        uint8_t* p = insertPage(++last);
        memcpy(p, in, r);
        memcpy(p + r, tail, kPage - r);
        SetFill(last, uint16_t(kPage));
        restLen = tailLen - (kPage - r);
        memmove(tail, tail + (kPage - r), restLen);
    } else {
        // The tail moves up before the new bytes are copied in front of it; the other order would
        // overwrite it. Both fit, since their sum is at most kPage.
        memmove(tail + r, tail, tailLen);
        memcpy(tail, in, r);
        restLen = r + tailLen;
    }
    // What remains goes to the free room of the last page, then to the front
    // of the next page, or is shared with the next page on a new one.
    uint32_t lf = Fill(last);
    // There is room here when the new bytes ended before the page did. With room for 6 and a tail
    // of 10, 6 go back on this page and 4 go on.
    uint32_t put = Min(kPage - lf, restLen);
    if (put) {
        memcpy(PageData(last) + lf, tail, put);
        SetFill(last, uint16_t(lf + put));
    }
    uint32_t left = restLen - put;
    const uint8_t* lp = tail + put;
    if (left) {
        uint32_t next = last + 1;
        if (next < table.Count() && Fill(next) + left <= kPage) {
            uint8_t* np = PageData(next);
            uint32_t nf = Fill(next);
            // The next page's bytes are moved up first to open a gap in front of them.
            memmove(np + left, np, nf);
            memcpy(np, lp, left);
            SetFill(next, uint16_t(nf + left));
        } else if (next < table.Count()) {
            // The next page can't take everything, so a new page before it shares the load evenly,
            // leaving room on both. With 20 bytes left and kPage - 10 on the next page, each ends
            // up with kPage / 2 + 5.
            uint8_t* fresh = insertPage(next);
            uint8_t* np = PageData(next + 1);
            uint32_t nf = Fill(next + 1);
            uint32_t half = (left + nf) / 2;
            // If half is no more than what is left, the new page takes only part of it and the
            // remainder goes in front of the next page. Otherwise the new page also takes bytes
            // from the next page's front, copied out before the others close up.
            if (half <= left) {
                memcpy(fresh, lp, half);
                memmove(np + (left - half), np, nf);
                memcpy(np, lp + half, left - half);
            } else {
                memcpy(fresh, lp, left);
                memcpy(fresh + left, np, half - left);
                memmove(np, np + (half - left), nf - (half - left));
            }
            SetFill(next, uint16_t(half));
            SetFill(next + 1, uint16_t(left + nf - half));
        } else {
            uint8_t* fresh = insertPage(next);
            memcpy(fresh, lp, left);
            SetFill(next, uint16_t(left));
        }
    }

    position += n;
    size += n;
    modified = 1;
    // The position ends right after the new bytes, held on the page that
    // received the last of them.
    uint32_t pg = page, rem = position - pageStart;
    // Counting can start at the old page index, because pages were inserted only at or after it,
    // so pageStart still holds for that index.
    while (rem > Fill(pg) && pg + 1 < table.Count()) {
        rem -= Fill(pg);
        pg++;
    }
    page = pg;
    offset = rem;
    return n;
}

// Removes up to n bytes after the cursor, which keeps its position. With fills of 100, 50 and 80
// and the cursor at 90, erasing 70 cuts the first page to 90, drops the second and takes 10 from
// the third, leaving 90 and 70.
void VirtualText::Erase(uint32_t n) {
    n = Min(n, size > position ? size - position : 0);
    if (!n) return;
    uint32_t pg = page, o = offset, left = n;
    while (left) {
        if (pg >= pages->Count()) ThrowError(kErrTooLarge);
        uint32_t f = Fill(pg);
        if (o >= f) {
            pg++;
            o = 0;
            continue;
        }
        uint32_t avail = f - o;
        if (left < avail) {
            uint8_t* p = PageData(pg);
            memmove(p + o, p + o + left, avail - left);
            SetFill(pg, uint16_t(f - left));
            left = 0;
            break;
        }
        left -= avail;
        if (o == 0) {
            // The following page moves into this index, so pg must not be advanced.
            RemovePage(pg);
        } else {
            SetFill(pg, uint16_t(o));
            pg++;
            o = 0;
        }
    }
    size -= n;
    modified = 1;
    // The cursor's page may have been removed, so page and offset are worked out again from
    // position.
    Rewind(position);
}

void VirtualText::RemovePage(uint32_t i) {
    pages->RemoveEntry(i);
    // Only the page index is corrected here; size, position and offset are left to the caller.
    if (i < page) page--;
}

// Answers the last place of b within the first n bytes, or null if there is none or n is 0.
const uint8_t* ReverseFindByte(const void* buffer, uint32_t n, uint8_t b) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    while (n) {
        if (p[--n] == b) return p + n;
    }
    return nullptr;
}

// Packs the kept bytes to the front and answers their count, adding no terminator. Only tab and
// line feed survive below 32, so a carriage return goes, while bytes from 128 up stay because they
// are compared as unsigned.
uint32_t StripControlBytes(void* buffer, uint32_t n) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    uint32_t w = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        if (c >= 32 || c == '\t' || c == '\n') p[w++] = c;
    }
    return w;
}

char* TrimBlanks(char* out, const char* text) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    while (*s && *s <= 32) s++;
    size_t len = strlen(reinterpret_cast<const char*>(s));
    while (len && s[len - 1] <= 32) len--;
    // The regions may overlap, so out can be text itself. It needs room for the trimmed length
    // plus the NUL, and a text of blanks alone gives an empty string.
    memmove(out, s, len);
    out[len] = 0;
    return out;
}

// Works modulo 2^32 and adds each byte as a signed value: "A" gives 65 + 28 = 93, and "AB" gives
// 66 + 93 * 314 + 28 = 29296. The result is never 0, so the word anchors can use 0 for an unused
// place.
uint32_t WordHash(const char* word) {
    uint32_t h = 0;
    for (const char* p = word; *p; p++) h = uint32_t(int32_t(static_cast<signed char>(*p))) + h * 314 + 28;
    return h ? h : 61680;
}
