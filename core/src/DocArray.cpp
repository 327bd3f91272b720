// DocArray, the set of document numbers passed between every part: pages of ranges or bitmaps, their sub-page
// allocator, set operations and the stored form.
#include "core/DocArray.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/BufferHash.h"
#include "core/ByteOrder.h"
#include "core/Error.h"

// Bitmaps are handled as 32 64-bit words; on a little-endian machine these
// are the same bytes as the 128 16-bit words of the layout.
static_assert(std::endian::native == std::endian::little, "bitmap words are little-endian");

namespace {

constexpr uint32_t kWords = 32;            // 64-bit words per bitmap
static_assert(kWords * 64 == 2048, "a bitmap covers one page");
constexpr uint32_t kSubPageBytes = 256;
constexpr uint32_t kSlots = 16;            // sub-pages per pool page
constexpr uint32_t kMaxBlocks = 0x10000 / kSlots;  // blocks a 16-bit handle can name
constexpr uint32_t kNoPage = 0xFFFFFFFF;   // page numbers stop at 0x1FFFFF
constexpr uint32_t kStreamBlock = 512;     // numbers per write of the stream form

DocArray::DocArraySubPageAllocator* gAllocator = nullptr;

// The stream form goes through one shared 2048-byte buffer. A stream that
// reads or writes another set from inside our call gets a buffer of its own;
// the flag is dropped however the call ends, so no call is left believing
// it owns the shared buffer.
uint32_t gStreamBuffer[kStreamBlock];
bool gStreamBufferBusy = false;

class StreamBuffer {
public:
    StreamBuffer() : shared(!gStreamBufferBusy) {
        if (shared) {
            gStreamBufferBusy = true;
            data = gStreamBuffer;
        } else {
            own.reset(new (std::nothrow) uint32_t[kStreamBlock]);
            if (!own) ThrowError(kErrNoMemory);
            data = own.get();
        }
    }
    ~StreamBuffer() {
        if (shared) gStreamBufferBusy = false;
    }
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    uint32_t* data;

private:
    bool shared;
    std::unique_ptr<uint32_t[]> own;
};

// Bits of one word. The build targets the baseline instruction set, where
// std::popcount is a library call; this inlines to a dozen operations.
inline uint32_t PopCount64(uint64_t x) {
#if defined(__POPCNT__)
    return uint32_t(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((x * 0x0101010101010101ull) >> 56);
#endif
}

// Bits of a whole bitmap: where the loader can choose by the processor, a
// copy built for the popcount instruction is taken when it has one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__POPCNT__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
uint32_t PopCountByWords(const uint64_t* w) {
    uint32_t c = 0;
    for (uint32_t i = 0; i < kWords; i++) c += uint32_t(std::popcount(w[i]));
    return c;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight words to an instruction: recounts run over every page of a set.
__attribute__((target("avx512f,avx512vpopcntdq"))) uint32_t PopCountByVectors(const uint64_t* w) {
    static_assert(kWords % 8 == 0, "eight words a vector");
    __m512i sum = _mm512_setzero_si512();
    for (uint32_t i = 0; i < kWords; i += 8)
        sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_loadu_si512(w + i)));
    // (Not the library's reduce: it starts from an undefined register, which
    // the compiler's uninitialised-use warning takes for a fault.)
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, sum);
    uint64_t c = 0;
    for (const uint64_t lane : lanes) c += lane;
    return uint32_t(c);
}
#endif

using PopCountWay = uint32_t (*)(const uint64_t*);

PopCountWay ChoosePopCount() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) return PopCountByVectors;
#endif
    return PopCountByWords;
}

uint32_t PopCount(const uint64_t* w) {
    static const PopCountWay way = ChoosePopCount();
    return way(w);
}

}  // namespace

// ---- sub-page allocator ----

DocArray::DocArraySubPageAllocator::~DocArraySubPageAllocator() {
    for (SubPageInfo& b : blocks) BufferHash::FreePage(b.page);
}

uint16_t DocArray::DocArraySubPageAllocator::Alloc() {
    for (uint32_t b = lowestFree; b < blocks.Count(); b++) {
        if (blocks[b].mask == 0xFFFF) continue;
        if (!blocks[b].page) {
            uint16_t h = BufferHash::AllocPage();
            // The pool may have run releases that took this block meanwhile.
            if (blocks[b].page) {
                BufferHash::FreePage(h);
                return Alloc();
            }
            blocks[b].page = h;
        }
        SubPageInfo& block = blocks[b];
        uint32_t slot = uint32_t(std::countr_zero(uint16_t(~block.mask)));
        block.mask = uint16_t(block.mask | (1u << slot));
        lowestFree = b;
        inUse++;
        uint16_t handle = uint16_t(b * kSlots + slot);
        memset(Address(handle), 0, kSubPageBytes);
        return handle;
    }
    if (blocks.Count() >= kMaxBlocks) ThrowError(kErrArray64K);
    uint16_t h = BufferHash::AllocPage();
    uint32_t b = blocks.Count();
    try {
        blocks.Grow(1);
    } catch (...) {
        BufferHash::FreePage(h);
        throw;
    }
    blocks[b] = SubPageInfo{h, 1};
    inUse++;
    uint16_t handle = uint16_t(b * kSlots);
    memset(Address(handle), 0, kSubPageBytes);
    return handle;
}

void DocArray::DocArraySubPageAllocator::Free(uint16_t handle) {
    uint32_t b = handle / kSlots;
    if (b >= blocks.Count()) ThrowError(kErrInternal, handle);
    SubPageInfo& block = blocks[b];
    uint16_t bit = uint16_t(1u << (handle % kSlots));
    if (!(block.mask & bit)) ThrowError(kErrInternal, handle);
    if (b < lowestFree) lowestFree = b;
    block.mask = uint16_t(block.mask & ~bit);
    inUse--;
    if (block.mask == 0) {
        uint16_t page = block.page;
        block.page = 0;
        BufferHash::FreePage(page);
    }
}

uint64_t* DocArray::DocArraySubPageAllocator::Address(uint16_t handle) {
    uint32_t b = handle / kSlots;
    if (b >= blocks.Count() || !blocks[b].page) ThrowError(kErrInternal, handle);
    uint8_t* page = static_cast<uint8_t*>(BufferHash::PageAddress(blocks[b].page));
    return reinterpret_cast<uint64_t*>(page + (handle % kSlots) * kSubPageBytes);
}

void DocArray::AttachAllocator() {
    if (!gAllocator) {
        gAllocator = new (std::nothrow) DocArraySubPageAllocator();
        if (!gAllocator) ThrowError(kErrNoMemory);
    }
    gAllocator->users++;
}

void DocArray::DetachAllocator() {
    if (gAllocator && --gAllocator->users == 0) {
        delete gAllocator;
        gAllocator = nullptr;
    }
}

uint32_t DocArray::SubPagesInUse() { return gAllocator ? gAllocator->inUse : 0; }

// ---- page table ----

int DocArray::Pages::Compare(const void* key, const PageInfo& element) const {
    uint32_t k = *static_cast<const uint32_t*>(key);
    uint32_t p = element.page;
    return k < p ? -1 : (k > p ? 1 : 0);
}

uint32_t DocArray::Pages::LowerBound(uint32_t key) const {
    // Without a branch on the comparison: look-ups of documents in key
    // order land on unrelated pages, where a branch is a coin toss.
    if (count == 0) return 0;
    // Where no page is missing between the first and the key, the key's
    // entry is at its distance from the first page.
    const uint32_t direct = key - data[0].page;
    if (direct < count && data[direct].page == key) return direct;
    uint32_t base = 0, n = count;
    while (n > 1) {
        const uint32_t half = n / 2;
        base = data[base + half - 1].page < key ? base + half : base;
        n -= half;
    }
    return base + (data[base].page < key ? 1 : 0);
}

void DocArray::Pages::Swap(Pages& other) {
    std::swap(data, other.data);
    std::swap(count, other.count);
}

void DocArray::Pages::Truncate(uint32_t n) {
    if (n >= count) return;
    memset(static_cast<void*>(data + n), 0, (count - n) * sizeof(PageInfo));
    count = n;
    if (n == 0) {
        free(data);
        data = nullptr;
        return;
    }
    // Spare slots stay zero, so a block kept larger than needed is harmless.
    if (void* p = realloc(static_cast<void*>(data), Capacity(n) * sizeof(PageInfo))) data = static_cast<PageInfo*>(p);
}

// ---- the set ----

DocArray::DocArray() : absentPage(kNoPage) { AttachAllocator(); }

DocArray::DocArray(const DocArray& other) : DocArray() { Assign(other); }

DocArray::~DocArray() {
    FreeAll(pages);
    DetachAllocator();
}

void DocArray::FreeAll(Pages& table) {
    for (const PageInfo& p : table) {
        try {
            gAllocator->Free(p.handle);
        } catch (const Error&) {
            // A handle the allocator does not know is its internal error;
            // the other sub-pages must still go back.
        }
    }
    table.Free();
}

void DocArray::ResetHints() const {
    lastPage = -1;
    lastIndex = -1;
    absentPage = kNoPage;
    DropDecoded();
}

bool DocArray::KeepDecoded() const { return ++walks >= 2 && count > 0 && uint32_t(count) <= kDecodedMax; }

void DocArray::FillDecoded() const {
    try {
        std::vector<uint32_t> all;
        all.reserve(uint32_t(count));
        uint32_t numbers[kRunNumbers];
        for (uint32_t pg = 0; pg < pages.Count();) {
            const uint32_t n = DecodeRun(pg, numbers);
            all.insert(all.end(), numbers, numbers + n);
        }
        decoded.swap(all);
    } catch (const std::bad_alloc&) {
        decoded.clear();
    }
}

void DocArray::DropDecoded() const {
    walks = 0;
    if (decoded.capacity()) std::vector<uint32_t>().swap(decoded);
}

uint64_t* DocArray::Bits(uint32_t i) const { return gAllocator->Address(pages[i].handle); }

uint32_t DocArray::DecodeRun(uint32_t& pg, uint32_t* out) const {
    // A set's sub-pages mostly share pool pages, so each pool page's address
    // is found once for its run of neighbours. Only within one run: the
    // visits between runs may move the pool's pages.
    uint32_t block = ~0u;
    const uint8_t* blockAt = nullptr;
    uint32_t n = 0;
    for (; pg < pages.Count() && n < kPageNumbers; pg++) {
        const uint16_t handle = pages[pg].handle;
        if (handle / kSlots != block) {
            blockAt = reinterpret_cast<const uint8_t*>(gAllocator->Address(handle)) - (handle % kSlots) * kSubPageBytes;
            block = handle / kSlots;
        }
        const uint64_t* w = reinterpret_cast<const uint64_t*>(blockAt + (handle % kSlots) * kSubPageBytes);
        n += DecodePage(w, pages[pg].page * kPageNumbers, out + n);
    }
    return n;
}

template <class F>
bool DocArray::EachCommonPage(const DocArray& other, F f) const {
    for (uint32_t i = 0, j = 0; i < pages.Count() && j < other.pages.Count();) {
        uint32_t a = pages[i].page, b = other.pages[j].page;
        if (a < b) {
            i++;
        } else if (b < a) {
            j++;
        } else {
            if (f(i, j)) return true;
            i++;
            j++;
        }
    }
    return false;
}

int32_t DocArray::Lookup(uint32_t key) const {
    if (lastPage >= 0 && uint32_t(lastPage) < pages.Count() && pages[lastPage].page == key) return lastPage;
    uint32_t at = pages.LowerBound(key);
    if (at < pages.Count() && pages[at].page == key) {
        lastPage = int32_t(at);
        return lastPage;
    }
    return -1;
}

int32_t DocArray::FindPage(uint32_t n, int create) {
    uint32_t key = n >> 11;
    int32_t found = Lookup(key);
    if (found >= 0 || !create) return found;
    uint32_t at = pages.LowerBound(key);
    uint16_t h = gAllocator->Alloc();
    try {
        pages.InsertAt(at, 1);
    } catch (...) {
        gAllocator->Free(h);
        throw;
    }
    pages[at] = PageInfo{key, h};
    if (absentPage == key) absentPage = kNoPage;
    lastPage = int32_t(at);
    return lastPage;
}

void DocArray::Assign(const DocArray& other) {
    if (&other == this) return;
    Pages fresh;
    fresh.Grow(other.pages.Count());
    uint32_t made = 0;
    try {
        for (; made < other.pages.Count(); made++) {
            uint16_t h = gAllocator->Alloc();
            memcpy(gAllocator->Address(h), other.Bits(made), kSubPageBytes);
            fresh[made] = PageInfo{other.pages[made].page, h};
        }
    } catch (...) {
        fresh.Truncate(made);
        FreeAll(fresh);
        throw;
    }
    FreeAll(pages);
    pages.Swap(fresh);
    count = other.count;
    ResetHints();
}

int DocArray::Contains(uint32_t n) const {
    int32_t i = Lookup(n >> 11);
    if (i < 0) return 0;
    return (Bits(uint32_t(i))[(n >> 6) & 31] >> (n & 63)) & 1 ? 1 : 0;
}

int DocArray::ContainsCached(uint32_t n) const {
    uint32_t key = n >> 11;
    if (key == absentPage) return 0;
    int32_t i = Lookup(key);
    if (i < 0) {
        absentPage = key;
        return 0;
    }
    return (Bits(uint32_t(i))[(n >> 6) & 31] >> (n & 63)) & 1 ? 1 : 0;
}

int DocArray::Insert(uint32_t n) {
    int32_t i = FindPage(n, 1);
    uint64_t& word = Bits(uint32_t(i))[(n >> 6) & 31];
    uint64_t bit = uint64_t(1) << (n & 63);
    if (word & bit) return 0;
    word |= bit;
    count++;
    ResetCursor();
    return 1;
}

int DocArray::Remove(uint32_t n) {
    int32_t i = Lookup(n >> 11);
    if (i < 0) return 0;
    uint64_t& word = Bits(uint32_t(i))[(n >> 6) & 31];
    uint64_t bit = uint64_t(1) << (n & 63);
    if (!(word & bit)) return 0;
    word &= ~bit;
    count--;
    ResetCursor();
    return 1;
}

void DocArray::InsertMany(const uint32_t* numbers, uint32_t k) {
    for (uint32_t i = 0; i < k;) {
        uint32_t key = numbers[i] >> 11;
        uint64_t* w = Bits(uint32_t(FindPage(numbers[i], 1)));
        // Without a branch per number: sets that overlap (a word's forms)
        // make it unpredictable.
        uint32_t added = 0;
        do {
            const uint32_t n = numbers[i];
            const uint64_t bit = uint64_t(1) << (n & 63);
            uint64_t& word = w[(n >> 6) & 31];
            added += uint32_t((word & bit) == 0);
            word |= bit;
            i++;
        } while (i < k && numbers[i] >> 11 == key);
        if (added) {
            count += int32_t(added);
            ResetCursor();
        }
    }
}

void DocArray::OrBits(uint32_t firstWord, const uint64_t* words, size_t wordCount) {
    for (size_t i = 0; i < wordCount;) {
        // The words of one page: up to the next multiple of kWords.
        const uint64_t word = uint64_t(firstWord) + i;
        const size_t span = std::min<size_t>(kWords - size_t(word % kWords), wordCount - i);
        bool any = false;
        for (size_t k = 0; k < span && !any; k++) any = words[i + k] != 0;
        if (any) {
            const uint32_t page = uint32_t(word / kWords);
            uint64_t* w = Bits(uint32_t(FindPage(page << 11, 1))) + word % kWords;
            int32_t fresh = 0;
            for (size_t k = 0; k < span; k++) {
                fresh += int32_t(PopCount64(words[i + k] & ~w[k]));
                w[k] |= words[i + k];
            }
            // Page by page: a later page that cannot be made must not leave
            // a walk of the pages changed so far cached.
            if (fresh) {
                count += fresh;
                ResetCursor();
            }
        }
        i += span;
    }
}

void DocArray::Clear() {
    FreeAll(pages);
    count = 0;
    ResetHints();
}

uint32_t DocArray::GetAtSearch(uint32_t i) const {
    if (count <= 0 || i >= uint32_t(count)) return 0;
    uint32_t pg, bit, need;
    if (lastIndex < 0 || i < uint32_t(lastIndex)) {
        // A walk by index starting again: the second one decodes the set.
        if (decoded.empty() && KeepDecoded()) {
            FillDecoded();
            if (i < decoded.size() && decoded.size() == uint32_t(count)) return decoded[i];
        }
        pg = 0;
        bit = 0;
        need = i + 1;
    } else if (i == uint32_t(lastIndex)) {
        return lastValue;
    } else {
        // The bit under the cursor is set and counts as the first.
        pg = cursorPage;
        bit = cursorBit;
        need = i - uint32_t(lastIndex) + 1;
    }
    for (; pg < pages.Count(); pg++, bit = 0) {
        const uint64_t* w = Bits(pg);
        for (uint32_t wi = bit >> 6; wi < kWords; wi++) {
            uint64_t word = w[wi];
            if (wi == bit >> 6) word &= ~uint64_t(0) << (bit & 63);
            uint32_t c = PopCount64(word);
            if (c < need) {
                need -= c;
                continue;
            }
            while (--need) word &= word - 1;
            uint32_t b = wi * 64 + uint32_t(std::countr_zero(word));
            cursorPage = pg;
            cursorBits = w;
            cursorBase = pages[pg].page * 2048;
            cursorBit = b;
            lastIndex = int32_t(i);
            lastValue = cursorBase + b;
            return lastValue;
        }
    }
    // The count promised more bits than the pages hold.
    ResetCursor();
    return 0;
}

uint32_t DocArray::NextAbsent(uint32_t n) const {
    for (uint32_t i = pages.LowerBound(n >> 11);; i++) {
        if (i >= pages.Count() || pages[i].page != n >> 11) return n;
        const uint64_t* w = Bits(i);
        const uint32_t bit = n & 2047;
        for (uint32_t wi = bit >> 6; wi < kWords; wi++) {
            uint64_t absent = ~w[wi];
            if (wi == bit >> 6) absent &= ~uint64_t(0) << (bit & 63);
            if (absent) return (n & ~2047u) + wi * 64 + uint32_t(std::countr_zero(absent));
        }
        // The rest of this page is full: on from the next one.
        if (n >> 11 == 0xFFFFFFFFu >> 11) return 0xFFFFFFFF;
        n = ((n >> 11) + 1) << 11;
    }
}

void DocArray::AndPages(const DocArray& other) {
    if (&other == this) return;
    uint32_t kept = 0, j = 0;
    for (uint32_t i = 0; i < pages.Count(); i++) {
        uint32_t key = pages[i].page;
        while (j < other.pages.Count() && other.pages[j].page < key) j++;
        if (j < other.pages.Count() && other.pages[j].page == key) {
            uint64_t* a = Bits(i);
            const uint64_t* b = other.Bits(j);
            for (uint32_t w = 0; w < kWords; w++) a[w] &= b[w];
            pages[kept++] = pages[i];
        } else {
            gAllocator->Free(pages[i].handle);
        }
    }
    pages.Truncate(kept);
    ResetHints();
}

bool DocArray::OrPages(const DocArray& other) {
    if (&other == this) return true;
    // Copies of the pages this lacks are made first, so that a failure
    // leaves this unchanged.
    std::vector<uint32_t> missing;  // indexes into other
    std::vector<uint16_t> copies;   // their new sub-pages
    bool overlap = false;
    try {
        for (uint32_t i = 0, j = 0; j < other.pages.Count(); j++) {
            uint32_t key = other.pages[j].page;
            while (i < pages.Count() && pages[i].page < key) i++;
            if (i < pages.Count() && pages[i].page == key)
                overlap = true;
            else
                missing.push_back(j);
        }
        copies.resize(missing.size());
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    if (!missing.empty()) {
        Pages merged;
        uint32_t made = 0;
        try {
            for (; made < missing.size(); made++) {
                uint16_t h = gAllocator->Alloc();
                copies[made] = h;
                memcpy(gAllocator->Address(h), other.Bits(missing[made]), kSubPageBytes);
            }
            merged.Grow(pages.Count() + uint32_t(missing.size()));
        } catch (...) {
            for (uint32_t m = 0; m < made; m++) gAllocator->Free(copies[m]);
            throw;
        }
        uint32_t i = 0, m = 0, w = 0;
        while (i < pages.Count() || m < missing.size()) {
            if (m == missing.size() || (i < pages.Count() && pages[i].page < other.pages[missing[m]].page)) {
                merged[w++] = pages[i++];
            } else {
                merged[w++] = PageInfo{other.pages[missing[m]].page, copies[m]};
                m++;
            }
        }
        pages.Swap(merged);
    }
    if (overlap) {
        EachCommonPage(other, [&](uint32_t i, uint32_t j) {
            uint64_t* x = Bits(i);
            const uint64_t* y = other.Bits(j);
            for (uint32_t k = 0; k < kWords; k++) x[k] |= y[k];
            return false;
        });
    }
    count = 0;
    ResetHints();
    return overlap;
}

int32_t DocArray::Union(const DocArray& other) {
    if (&other == this) return count;
    int32_t sum = count + other.count;
    if (OrPages(other))
        Recount();
    else
        count = sum;
    return count;
}

void DocArray::TakeUnion(DocArray& other) {
    if (&other == this) return;
    // Entries of other's pages that this lacks move over with their sub-pages.
    uint32_t missing = 0;
    for (uint32_t i = 0, j = 0; j < other.pages.Count(); j++) {
        uint32_t key = other.pages[j].page;
        while (i < pages.Count() && pages[i].page < key) i++;
        if (i == pages.Count() || pages[i].page != key) missing++;
    }
    Pages merged;
    merged.Grow(pages.Count() + missing);
    uint32_t i = 0, j = 0, w = 0, left = 0;
    while (i < pages.Count() || j < other.pages.Count()) {
        if (j == other.pages.Count() || (i < pages.Count() && pages[i].page < other.pages[j].page)) {
            merged[w++] = pages[i++];
        } else if (i == pages.Count() || other.pages[j].page < pages[i].page) {
            merged[w++] = other.pages[j++];
        } else {
            uint64_t* x = Bits(i);
            const uint64_t* y = other.Bits(j);
            for (uint32_t k = 0; k < kWords; k++) x[k] |= y[k];
            merged[w++] = pages[i++];
            other.pages[left++] = other.pages[j++];  // common page: other keeps it
        }
    }
    pages.Swap(merged);
    other.pages.Truncate(left);
    count = 0;
    ResetHints();
    other.ResetHints();
}

int32_t DocArray::Intersect(const DocArray& other) {
    AndPages(other);
    return Recount();
}

void DocArray::SubtractPages(const DocArray& other) {
    EachCommonPage(other, [&](uint32_t i, uint32_t j) {
        uint64_t* x = Bits(i);
        const uint64_t* y = other.Bits(j);
        if (x == y) {
            memset(x, 0, kSubPageBytes);
        } else {
            for (uint32_t k = 0; k < kWords; k++) x[k] &= ~y[k];
        }
        return false;
    });
    count = 0;
    ResetHints();
}

int32_t DocArray::Subtract(const DocArray& other) {
    SubtractPages(other);
    return Recount();
}

int32_t DocArray::Recount() {
    uint32_t kept = 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < pages.Count(); i++) {
        uint32_t c = PopCount(Bits(i));
        if (c == 0) {
            gAllocator->Free(pages[i].handle);
        } else {
            total += c;
            pages[kept++] = pages[i];
        }
    }
    pages.Truncate(kept);
    count = int32_t(total);
    ResetHints();
    return count;
}

int DocArray::Intersects(const DocArray& other) const {
    return EachCommonPage(other, [&](uint32_t i, uint32_t j) {
        const uint64_t* x = Bits(i);
        const uint64_t* y = other.Bits(j);
        for (uint32_t k = 0; k < kWords; k++)
            if (x[k] & y[k]) return true;
        return false;
    });
}

int DocArray::Equals(const DocArray& other) const {
    if (count != other.count || pages.Count() != other.pages.Count()) return 0;
    for (uint32_t i = 0; i < pages.Count(); i++) {
        if (pages[i].page != other.pages[i].page) return 0;
        if (memcmp(Bits(i), other.Bits(i), kSubPageBytes) != 0) return 0;
    }
    return 1;
}

void DocArray::WriteToStream(Stream& stream) const {
    uint8_t head[4];
    const uint32_t n = count > 0 ? uint32_t(count) : 0;
    byte_order::Put32(head, n);
    stream.Write(head, 4);
    WriteNumbers(stream, 0, n);
}

void DocArray::WriteNumbersFrom(Stream& stream, uint32_t first) const {
    const uint32_t n = count > 0 ? uint32_t(count) : 0, below = CountBelow(first);
    WriteNumbers(stream, first, n > below ? n - below : 0);
}

uint32_t DocArray::CountBelow(uint32_t n) const {
    const uint32_t key = n >> 11, at = pages.LowerBound(key);
    // The numbers of n's page below it.
    uint32_t inPage = 0;
    if (at < pages.Count() && pages[at].page == key) {
        const uint64_t* w = Bits(at);
        const uint32_t bit = n & 2047;
        for (uint32_t wi = 0; wi < bit >> 6; wi++) inPage += PopCount64(w[wi]);
        if (bit & 63) inPage += PopCount64(w[bit >> 6] & ((uint64_t(1) << (bit & 63)) - 1));
    }
    // Counted from the nearer end: a set that grows at its top is asked
    // about numbers near its top.
    uint32_t below = 0;
    if (at <= pages.Count() / 2) {
        for (uint32_t i = 0; i < at; i++) below += PopCount(Bits(i));
        return below + inPage;
    }
    uint32_t from = 0;
    for (uint32_t i = at; i < pages.Count(); i++) from += PopCount(Bits(i));
    return (count > 0 ? uint32_t(count) : 0) + inPage - from;
}

void DocArray::WriteNumbers(Stream& stream, uint32_t first, uint32_t n) const {
    StreamBuffer buffer;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data);
    // The numbers straight from the bitmaps, a word at a time; exactly n of
    // them, as GetAt would give (0 past the bits a stale count promises).
    uint32_t written = 0, k = 0;
    auto put = [&](uint32_t number) {
        byte_order::Put32(bytes + 4 * k, number);
        if (++k == kStreamBlock) {
            stream.Write(bytes, 4 * k);
            k = 0;
        }
        written++;
    };
    for (uint32_t pg = pages.LowerBound(first >> 11); pg < pages.Count() && written < n; pg++) {
        const uint64_t* w = Bits(pg);
        const uint32_t base = pages[pg].page * 2048;
        // In the page of first, the bits below it are passed over.
        const uint32_t from = pages[pg].page == first >> 11 ? first & 2047 : 0;
        for (uint32_t wi = from >> 6; wi < kWords && written < n; wi++) {
            uint64_t word = w[wi];
            if (wi == from >> 6) word &= ~uint64_t(0) << (from & 63);
            if (!word) continue;
            // A word holds at most 64 numbers: with room for them in the
            // buffer and the count, it goes without the checks of each.
            if (n - written >= 64) {
                if (kStreamBlock - k < 64) {
                    stream.Write(bytes, 4 * k);
                    k = 0;
                }
                uint8_t* out = bytes + 4 * k;
                const uint32_t at = base + wi * 64;
                for (; word; word &= word - 1, out += 4) byte_order::Put32(out, at + uint32_t(std::countr_zero(word)));
                const uint32_t put = uint32_t(out - (bytes + 4 * k)) / 4;
                written += put;
                k += put;
                if (k == kStreamBlock) {
                    stream.Write(bytes, 4 * k);
                    k = 0;
                }
                continue;
            }
            for (; word && written < n; word &= word - 1) put(base + wi * 64 + uint32_t(std::countr_zero(word)));
        }
    }
    while (written < n) put(0);
    if (k) stream.Write(bytes, 4 * k);
}

void DocArray::ReadFromStream(Stream& stream) {
    Clear();
    uint8_t head[4];
    stream.Read(head, 4, MustFill::Yes);
    uint32_t n = byte_order::Get32(head);
    StreamBuffer buffer;
    uint32_t* numbers = buffer.data;
    for (uint32_t i = 0; i < n;) {
        uint32_t k = n - i < kStreamBlock ? n - i : kStreamBlock;
        stream.Read(numbers, 4 * k, MustFill::Yes);
        for (uint32_t j = 0; j < k; j++) {
            uint8_t b[4];
            memcpy(b, numbers + j, 4);
            numbers[j] = byte_order::Get32(b);
        }
        InsertMany(numbers, k);
        i += k;
    }
}

DocArrayBatch::~DocArrayBatch() noexcept(false) {
    if (std::uncaught_exceptions() == 0) {
        Flush();
        return;
    }
    try {
        Flush();
    } catch (...) {
        // Another failure is already on its way up.
    }
}

void DocArrayBatch::Flush() {
    uint32_t k = fill;
    fill = 0;
    if (k) target->InsertMany(numbers, k);
}
