// Sets of document numbers.
//
// The set the whole system hands from part to part: search results, lists,
// cached results, sets kept in volume records, selections. Numbers are
// unsigned 32-bit; a set keeps, for every occupied range of 2048 numbers (a
// page, number >> 11), a 256-byte bitmap in a sub-page of the shared pool,
// so dense ranges cost one bit per number and set algebra runs a machine
// word at a time.
//
// Bitmap: number n of its page is present when bit n & 7 of byte
// (n >> 3) & 255 is set (least significant bit first), which is bit n & 15
// of little-endian 16-bit word (n >> 4) & 127.
//
// Stream form (little-endian):
//   offset  size    field
//   0       4       count N
//   4       4 * N   the numbers, ascending (a reader accepts any order and
//                   duplicates)
//
// Invariants: page numbers ascending and unique; count equals the bits set,
// except between a page-wise operation (AndPages, OrPages, SubtractPages,
// TakeUnion) and its Recount. A page without bits can exist after Remove
// and after the page-wise operations; Recount removes such pages.
//
// Sets are values: copying duplicates the sub-pages. The read cursor of
// GetAt is valid until the next change of the set. One thread: the
// sub-page allocator and the stream buffer are process-wide and unguarded.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "core/Arrays.h"
#include "core/Stream.h"
#include "core/VolumeList.h"

class DocArray {
public:
#pragma pack(push, 1)
    struct PageInfo {
        uint32_t page;    // document number >> 11
        uint16_t handle;  // sub-page of the bitmap
    };
#pragma pack(pop)
    static_assert(sizeof(PageInfo) == 6, "page entries are 6 bytes");

    // Hands out 256-byte sub-pages, 16 to a pool page, to all sets of the
    // process. Sub-page handle: block * 16 + slot (0 is a valid handle).
    class DocArraySubPageAllocator {
    public:
        struct SubPageInfo {
            uint16_t page;  // pool page handle, 0 = none
            uint16_t mask;  // bit j: slot j in use
        };
        ~DocArraySubPageAllocator();
        // A zeroed sub-page. Errors: 617 (no handle left), 652.
        uint16_t Alloc();
        // Errors: 600 when the handle names no sub-page in use.
        void Free(uint16_t handle);
        // The bitmap, valid while the sub-page is in use. Errors: 600.
        uint64_t* Address(uint16_t handle);

        uint32_t lowestFree = 0;          // lowest block that may have a free slot
        UnsortCore<SubPageInfo> blocks;   // one record per pool page
        uint32_t users = 0;               // sets attached
        uint32_t inUse = 0;               // sub-pages handed out
    };

    DocArray();
    // Errors: 617, 652.
    DocArray(const DocArray& other);
    DocArray& operator=(const DocArray& other) {
        Assign(other);
        return *this;
    }
    ~DocArray();

    // This becomes a copy of other in new sub-pages (count copied, volumes
    // not); unchanged on failure. Errors: 617, 652.
    void Assign(const DocArray& other);

    // Nonzero when n is present.
    int Contains(uint32_t n) const;
    // Contains, answering at once from the page known absent and the page
    // used last.
    int ContainsCached(uint32_t n) const;
    // 1 when added, 0 when present. Errors: 617, 652.
    int Insert(uint32_t n);
    int AddNumber(uint32_t n) { return Insert(n); }
    // 1 when removed, 0 when absent; the page stays even when emptied.
    int Remove(uint32_t n);
    // Adds k numbers in any order (duplicates allowed); sorted input costs
    // one page lookup per page. Errors: 617, 652.
    void InsertMany(const uint32_t* numbers, uint32_t k);
    // Adds the numbers of a bitmap: bit b of words[i] stands for number
    // (firstWord + i) * 64 + b. Pages are made only for words with bits;
    // the same set as InsertMany of those numbers. Errors: 617, 652 (what
    // was added before stays, counted).
    void OrBits(uint32_t firstWord, const uint64_t* words, size_t wordCount);
    // Frees all sub-pages and the page table; count 0.
    void Clear();
    // The i-th smallest number (from 0); 0 when i >= count. Ascending walks
    // continue from the cursor, so reading i = 0, 1, 2, ... is linear in
    // total.
    uint32_t GetAt(uint32_t i) const {
        if (i < decoded.size() && decoded.size() == uint32_t(count)) return decoded[i];
        // The next number of an ascending walk, found in the rest of the
        // cursor's page without a call.
        if (i == uint32_t(lastIndex) + 1 && lastIndex >= 0 && count > 0 && i < uint32_t(count)) {
            const uint32_t b = cursorBit + 1;
            uint32_t wi = b >> 6;
            if (wi < kBitmapWords) {
                uint64_t word = cursorBits[wi] & (~uint64_t(0) << (b & 63));
                while (!word && ++wi < kBitmapWords) word = cursorBits[wi];
                if (word) {
                    cursorBit = wi * 64 + uint32_t(std::countr_zero(word));
                    lastIndex = int32_t(i);
                    return lastValue = cursorBase + cursorBit;
                }
            }
        }
        return GetAtSearch(i);
    }
    // The smallest number not below n that the set lacks; 0xFFFFFFFF when
    // it holds every number from n on.
    uint32_t NextAbsent(uint32_t n) const;
    // Calls visit(n) for every number, ascending, a bitmap word at a time;
    // the fastest ordered walk. visit must not change the set.
    // A page is first decoded into a buffer, so the visits run as a plain
    // loop over numbers.
    // Sparse pages are decoded several to a run, so the visits still run
    // in long loops. A set walked again unchanged is walked over its
    // decoded numbers.
    template <class Visit>
    void ForEach(Visit visit) const {
        if (decoded.empty() && KeepDecoded()) FillDecoded();
        if (!decoded.empty()) {
            for (const uint32_t n : decoded) visit(n);
            return;
        }
        uint32_t numbers[kRunNumbers];
        for (uint32_t pg = 0; pg < pages.Count();) {
            const uint32_t n = DecodeRun(pg, numbers);
            for (uint32_t k = 0; k < n; k++) visit(numbers[k]);
        }
    }

    // this = this OR other; returns the new count (the sum of both counts
    // when no page is common, else recounted). Errors: 600, 617, 652.
    int32_t Union(const DocArray& other);
    // this = this OR other, moving other's pages that this lacks into this:
    // other loses them and its count is no longer valid; this's count is 0
    // until Recount. Errors: 600, 617, 652.
    void TakeUnion(DocArray& other);
    // this = this AND other, recounted; returns the count. Errors: 600, 652.
    int32_t Intersect(const DocArray& other);
    // this = this AND NOT other, recounted; returns the count.
    int32_t Subtract(const DocArray& other);
    // Recomputes count, frees pages without bits, resets the cursor.
    int32_t Recount();
    // 1 when the sets share a number.
    int Intersects(const DocArray& other) const;
    // 1 when counts, page numbers and bitmaps are all equal.
    int Equals(const DocArray& other) const;

    // Page-wise steps; count is fixed by Recount: AndPages keeps the old
    // count, OrPages and SubtractPages leave 0. OrPages answers whether a
    // page was common. On failure this is unchanged.
    void AndPages(const DocArray& other);
    bool OrPages(const DocArray& other);
    void SubtractPages(const DocArray& other);

    // Writes the stream form. Errors: the stream's.
    void WriteToStream(Stream& stream) const;
    // The tail of the stream form from the first number not below first:
    // the bytes WriteToStream puts from offset 4 + 4 * CountBelow(first)
    // on. A stored set of which only numbers from first on changed is
    // brought up to date by them. Errors: the stream's.
    void WriteNumbersFrom(Stream& stream, uint32_t first) const;
    // How many numbers of the set are below n. Requires: a count that
    // holds (not between a page-wise operation and its Recount).
    uint32_t CountBelow(uint32_t n) const;
    // Clears the set and reads the stream form. Errors: the stream's,
    // including its short-read error; 617, 652.
    void ReadFromStream(Stream& stream);

    // Index of n's page, creating it when asked; -1 when absent.
    // Errors: 600, 617, 652.
    int32_t FindPage(uint32_t n, int create);

    int32_t Count() const { return count; }
    uint32_t PageCount() const { return pages.Count(); }
    uint32_t PageNumber(uint32_t i) const { return pages[i].page; }
    // Sub-pages in use by all sets of the process.
    static uint32_t SubPagesInUse();

    static constexpr uint32_t kPageNumbers = 2048;  // numbers per page
    static constexpr uint32_t kDecodeSlack = 64;    // DecodePage writes past its count
    // Writes the numbers of a page's bitmap (its first number base),
    // ascending, to out and answers how many; out must hold kPageNumbers +
    // kDecodeSlack. Takes the processor's fastest way.
    static uint32_t DecodePage(const uint64_t* bitmap, uint32_t base, uint32_t* out);
    // The same by the way every processor has.
    static uint32_t DecodePageBySteps(const uint64_t* bitmap, uint32_t base, uint32_t* out);

    VolumeList volumes;  // carried with the set; not copied

private:
    static constexpr uint32_t kBitmapWords = 32;    // 64-bit words per bitmap

    class Pages : public Core<PageInfo> {
    public:
        int Compare(const void* key, const PageInfo& element) const override;
        // First index whose page number is not below key.
        uint32_t LowerBound(uint32_t key) const;
        void Swap(Pages& other);
        // Drops the entries from n on; never fails (a block that cannot
        // shrink stays larger).
        void Truncate(uint32_t n);
    };

    static void AttachAllocator();
    static void DetachAllocator();
    uint64_t* Bits(uint32_t i) const;
    // Decodes pages from page pg on into out until it holds at least
    // kPageNumbers numbers or the pages end; answers how many and moves pg
    // past the pages decoded. out must hold kRunNumbers.
    static constexpr uint32_t kRunNumbers = 2 * kPageNumbers + kDecodeSlack;
    uint32_t DecodeRun(uint32_t& pg, uint32_t* out) const;
    // Calls f(i, j) for each page number both tables hold (i here, j in
    // other), in order, until f answers true; answers whether it did.
    template <class F>
    bool EachCommonPage(const DocArray& other, F f) const;
    // Writes up to limit numbers not below first, then zeros up to limit.
    void WriteNumbers(Stream& stream, uint32_t first, uint32_t limit) const;
    // GetAt past its shortcut: from the cursor, or from the start.
    uint32_t GetAtSearch(uint32_t i) const;
    // Index of page key or -1, remembering it as the page used last.
    int32_t Lookup(uint32_t key) const;
    void ResetCursor() const {
        lastIndex = -1;
        if (walks) DropDecoded();
    }
    // Whether a walk from the start should also decode the set for the
    // walks after it: from the second walk of an unchanged set on, for sets
    // of up to kDecodedMax numbers.
    bool KeepDecoded() const;
    // Decodes every page into decoded; leaves it empty when memory runs out.
    void FillDecoded() const;
    // Forgets the decoded numbers and the walks counted.
    void DropDecoded() const;
    void ResetHints() const;
    // Frees every sub-page of the table; never fails.
    static void FreeAll(Pages& table);

    Pages pages;                      // sorted by page number, unique
    mutable uint32_t lastValue = 0;   // read cursor: number of the last GetAt
    mutable int32_t lastIndex = -1;   // read cursor: its index; -1 = none
    mutable int32_t lastPage = -1;    // page used last by a lookup; -1 = none
    int32_t count = 0;                // numbers in the set
    mutable uint32_t cursorPage = 0;  // read cursor: page index
    mutable uint32_t cursorBase = 0;  // read cursor: first number of its page
    mutable uint32_t cursorBit = 0;   // read cursor: bit 0 to 2047 in the page
    mutable const uint64_t* cursorBits = nullptr;  // read cursor: its page's bitmap
    mutable uint32_t absentPage;      // a page number known absent, or none
    // The numbers, ascending, while the set is unchanged since they were
    // decoded (every change drops them with the read cursor); walks counts
    // the walks from the start since the last change.
    static constexpr uint32_t kDecodedMax = 1u << 22;
    mutable std::vector<uint32_t> decoded;
    mutable uint32_t walks = 0;
};

// Collects numbers and adds them to a set 128 at a time.
class DocArrayBatch {
public:
    // Requires: target outlives the batch.
    explicit DocArrayBatch(DocArray* target) : target(target) {}
    DocArrayBatch(const DocArrayBatch&) = delete;
    DocArrayBatch& operator=(const DocArrayBatch&) = delete;
    // Adds what is held; errors pass on unless another exception is already
    // unwinding the stack.
    ~DocArrayBatch() noexcept(false);

    void Add(uint32_t n) {
        numbers[fill++] = n;
        if (fill == 128) Flush();
    }
    // Errors: 617, 652.
    void Flush();

    DocArray* target;
    uint32_t numbers[128];
    uint32_t fill = 0;
};
