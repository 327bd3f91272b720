// Trees: search, cursors, range walks, flushing, and the whole-tree check.
#include "database/btree/BTree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"

using namespace btree_format;

namespace {

constexpr int32_t kStringUpdatingIndex = 9014;  // "Updating index: "
constexpr int kMaxDepth = 32;                    // deeper trees keep their pages on release
constexpr size_t kMaxInnerRun = 32;              // inner pages of a flush given one run of blocks

uint32_t gFlushWritten = 0;  // pages written by the running database-wide flush
uint32_t gFlushTotal = 0;    // pages it has to write; 0: no progress is shown

// Numbers met in key order go into the set this many at a time: a small
// buffer, reused, spares a first listing the faults of fresh memory for one
// number per key.
constexpr size_t kListingChunk = 16384;

// Adds numbers met in key order to a set in number order, so that the set
// takes them a page of its numbers at a time: ORed in as a bitmap of their
// span when they are dense enough, else sorted. Leaves numbers empty; bits
// is scratch, left all zero.
void InsertInNumberOrder(std::vector<uint32_t>& numbers, std::vector<uint64_t>& bits, DocArray& result) {
    if (numbers.empty()) return;
    // A plain loop: the compiler turns it into vector minimum and maximum.
    uint32_t low = numbers[0], high = numbers[0];
    for (const uint32_t n : numbers) {
        low = std::min(low, n);
        high = std::max(high, n);
    }
    const uint32_t first = low >> 6;
    const size_t words = size_t((high >> 6) - first) + 1;
    if (words <= numbers.size() + 1024) {
        if (bits.size() < words) bits.resize(words);
        for (const uint32_t n : numbers) bits[(n >> 6) - first] |= uint64_t(1) << (n & 63);
        numbers.clear();
        try {
            result.OrBits(first, bits.data(), words);
        } catch (...) {
            std::fill_n(bits.begin(), words, uint64_t(0));
            throw;
        }
        std::fill_n(bits.begin(), words, uint64_t(0));
        return;
    }
    std::sort(numbers.begin(), numbers.end());
    result.InsertMany(numbers.data(), uint32_t(numbers.size()));
    numbers.clear();
}

// Records a commit released but could not free: the map or a frame of the
// volume is wrong, and only the log can tell (a commit raises nothing).
void LogKeptRecords(const char* volume, int32_t kept, const Error& first) {
    char text[1024];
    Error::GetText(first, text, sizeof text);
    const std::string line = "Volume " + std::string(volume ? volume : "") + ": " + std::to_string(kept) +
                             " released record(s) could not be freed and stay used until the volume is packed:\n" +
                             text;
    WriteLog(line.c_str(), 1);
}

}  // namespace

BTree::BTree(DataBaseVolume* v, uint16_t attr, uint16_t ar)
    : area(ar), attribute(attr), volume(v), cache(LinkHash::ForVolume(v)) {
    if (!cache) ThrowError(kErrInternal, attr, v ? v->Name() : nullptr);
}

BTree::~BTree() {
    // The key classes have run Clear; what it cannot reach goes here, without
    // the page layout (which went with them).
    try {
        DropAllDescriptors();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

void BTree::CloseQuietly() {
    // The write lock goes first: releasing it writes the changed pages,
    // which needs the key layout.
    try {
        UnlockWrite();
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
    try {
        Clear();
    } catch (const Error&) {
        // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
    }
}

void BTree::Merge(BTree*, const DocArray&, DocArray&) {}

int BTree::IsSameKind(BTree*) { return 0; }

uint32_t BTree::PageSize() { return kPageSize; }

void BTree::PageHook(uint8_t*, int) {}

void BTree::Damaged(int32_t detail) const { ThrowError(kErrCorrupted, detail, volume->Name()); }

void BTree::RequireWriteLock() const {
    if (!(flags & kWriteLocked)) ThrowError(kErrInternal, attribute, volume->Name());
}

void BTree::SetFlushProgress(uint32_t written, uint32_t total) {
    gFlushWritten = written;
    gFlushTotal = total;
}

void BTree::StoreCursor(BTreeCursor* cursor) {
    if (!cursor) return;
    cursor->changeCount = changeCount;
    cursor->positionCounter = positionCounter;
    cursor->page = currentPage;
    cursor->index = uint16_t(currentIndex);
}

// --- Search and navigation ---

uint32_t BTree::RefreshHeader() {
    RefreshFromVolume();
    currentPage = 0;
    currentIndex = 0;
    currentPage = RootDescr();
    return currentPage;
}

int BTree::Search(const void* key, int mode, DataBaseYield* yield) {
    currentPage = 0;
    currentIndex = 0;
    currentPage = RootDescr();
    if (!currentPage) return 0;
    for (;;) {
        if (yield && yield->KeyPressed()) throw UserInterrupted();
        bool inner;
        {
            LinkRef pin(*cache, currentPage);
            const uint8_t* page = pin.Page();
            int32_t lo = 0, hi = KeyCount(page);
            while (lo < hi) {
                int32_t mid = (lo + hi) >> 1;
                int r = CompareAt(page, uint32_t(mid), key, 0);
                if (r == 0) {
                    currentIndex = mid;
                    return 1;
                }
                if (r < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            currentIndex = lo;
            inner = IsInner(page);
        }
        if (!inner) break;
        currentPage = RootDescr();
    }
    if (mode != 1) return 0;
    // The insertion point is past the leaf's last key: the next greater key
    // is the separator above, the first one whose page has a key there.
    for (;;) {
        Link* e = cache->EntryOf(currentPage);
        if (currentIndex < KeyCount(e->LoadPage())) return 1;
        if (!e->parent) return 0;
        currentIndex = int32_t(e->indexInParent);
        currentPage = e->parent;
    }
}

int BTree::StepForward(int release) {
    const uint32_t savedPage = currentPage;
    const int32_t savedIndex = currentIndex;
    ++currentIndex;
    const uint8_t* page = PageOf(currentPage);
    if (IsInner(page) && KeyCount(page) >= currentIndex) {
        // The next key is the first of the subtree right of the current key.
        currentPage = RootDescr();
        currentIndex = 0;
        for (page = PageOf(currentPage); IsInner(page); page = PageOf(currentPage)) currentPage = RootDescr();
        return KeyCount(page) > 0;
    }
    uint32_t left[kMaxDepth];
    int leftCount = 0;
    while (currentIndex >= KeyCount(page)) {
        Link* e = cache->EntryOf(currentPage);
        if (!e->parent) {
            currentPage = savedPage;
            currentIndex = savedIndex;
            return 0;
        }
        if (release && leftCount < kMaxDepth) left[leftCount++] = currentPage;
        currentIndex = int32_t(e->indexInParent);
        currentPage = e->parent;
        page = PageOf(currentPage);
    }
    // Pages left behind go only once a next key was found, so that a scan
    // that ends keeps its position.
    if (leftCount) ReleasePages(left, leftCount);
    return 1;
}

void BTree::ReleasePages(const uint32_t* pages, int count) {
    for (int i = 0; i < count; ++i) {
        Link* e = cache->EntryOf(pages[i]);
        if (e->CanEvict() && e->Evict()) cache->Remove(pages[i]);
    }
}

int BTree::StepBackward() {
    if (!currentPage) return 0;
    const uint32_t savedPage = currentPage;
    const int32_t savedIndex = currentIndex;
    // The key before a key of an inner page is the last of the subtree left of it.
    for (const uint8_t* page = PageOf(currentPage); IsInner(page);) {
        currentPage = RootDescr();
        page = PageOf(currentPage);
        currentIndex = KeyCount(page);
    }
    --currentIndex;
    while (currentIndex < 0) {
        Link* e = cache->EntryOf(currentPage);
        if (!e->parent) {
            currentPage = savedPage;
            currentIndex = savedIndex;
            return 0;
        }
        currentIndex = int32_t(e->indexInParent) - 1;
        currentPage = e->parent;
    }
    return 1;
}

int BTree::Find(void* key, int mode) {
    BTreeUse use(this);
    RefreshFromVolume();
    if (!Search(key, mode)) return 0;
    LinkRef pin(*cache, currentPage);
    CopyKey(key, pin.Page());
    return 1;
}

int BTree::StepPast(void* key, BTreeCursor* cursor, int release) {
    const int changed = RefreshFromVolume();
    const bool stale =
        cursor && (cursor->changeCount != changeCount || cursor->positionCounter != positionCounter);
    bool step = true;
    if (stale || changed || !currentPage) {
        if (!Search(key, 1)) return 0;
        // When the last returned key has gone, its lower bound is already the
        // key after it; stepping on would skip that key.
        LinkRef pin(*cache, currentPage);
        step = CompareAt(pin.Page(), uint32_t(currentIndex), key, 0) == 0;
    } else if (cursor) {
        currentPage = cursor->page;
        currentIndex = cursor->index;
    }
    return !step || StepForward(release);
}

int BTree::Next(void* key, BTreeCursor* cursor, int release) {
    BTreeUse use(this);
    if (!StepPast(key, cursor, release)) return 0;
    StoreCursor(cursor);
    LinkRef pin(*cache, currentPage);
    CopyKey(key, pin.Page());
    return 1;
}

uint32_t BTree::NextKeys(void* key, BTreeCursor* cursor, uint32_t max, KeyCallback callback, void* userData,
                         int release) {
    if (max == 0) return 0;
    BTreeUse use(this);
    if (!StepPast(key, cursor, release)) return 0;
    uint32_t handed = 0;
    for (;;) {
        {
            LinkRef pin(*cache, currentPage);
            const uint8_t* page = pin.Page();
            // A separator of an inner page is followed by the next leaf.
            const int32_t last = IsInner(page) ? currentIndex : KeyCount(page) - 1;
            for (;;) {
                CopyKey(key, page);
                callback(key, userData);
                if (++handed == max || currentIndex >= last) break;
                ++currentIndex;
            }
        }
        if (handed == max || !StepForward(release)) break;
    }
    StoreCursor(cursor);
    return handed;
}

int BTree::Prev(void* key, BTreeCursor* cursor) {
    BTreeUse use(this);
    const int changed = RefreshFromVolume();
    const bool matches =
        !cursor || (cursor->changeCount == changeCount && cursor->positionCounter == positionCounter);
    if (matches && !changed && currentPage) {
        if (cursor) {
            currentPage = cursor->page;
            currentIndex = cursor->index;
        }
    } else if (!Search(key, 1)) {
        // Nothing at or above the key: the answer is the last key.
        if (!LastFromRoot(key)) return 0;
        StoreCursor(cursor);
        return 1;
    }
    if (!StepBackward()) return 0;
    StoreCursor(cursor);
    LinkRef pin(*cache, currentPage);
    CopyKey(key, pin.Page());
    return 1;
}

int BTree::Last(void* key) {
    BTreeUse use(this);
    return LastFromRoot(key);
}

int BTree::First(void* key) {
    BTreeUse use(this);
    RefreshFromVolume();
    currentPage = 0;
    currentIndex = 0;
    currentPage = RootDescr();
    if (!currentPage) return 0;
    for (const uint8_t* page = PageOf(currentPage); IsInner(page); page = PageOf(currentPage)) {
        currentIndex = 0;
        currentPage = RootDescr();
    }
    if (KeyCount(PageOf(currentPage)) == 0) {
        // An empty leaf: the first key is the one after it.
        currentIndex = -1;
        const int found = StepForward(0);
        if (currentIndex < 0) currentIndex = 0;
        if (!found) return 0;
    } else {
        currentIndex = 0;
    }
    LinkRef pin(*cache, currentPage);
    CopyKey(key, pin.Page());
    return 1;
}

int BTree::LastFromRoot(void* key) {
    currentPage = 0;
    currentIndex = 0;
    currentPage = RootDescr();
    if (!currentPage) return 0;
    for (;;) {
        const uint8_t* page = PageOf(currentPage);
        currentIndex = KeyCount(page);
        if (!IsInner(page)) break;
        currentPage = RootDescr();
    }
    if (currentIndex > 0) {
        --currentIndex;
    } else if (!StepBackward()) {
        // An empty last leaf (bulk-built trees end with one when the last
        // key went up as a separator): the last key is the one before it.
        return 0;
    }
    LinkRef pin(*cache, currentPage);
    CopyKey(key, pin.Page());
    return 1;
}

void BTree::ForRange(const void* start, const void* limit, RangeCallback callback, void* userData) {
    BTreeUse use(this);
    RefreshFromVolume();
    if (!Search(start, 1)) return;
    do {
        LinkRef pin(*cache, currentPage);
        uint8_t* page = pin.Page();
        if (CompareAt(page, uint32_t(currentIndex), limit, 2) > 0) return;
        callback(page + kKeyArea + KeyOffset(uint32_t(currentIndex), page), userData);
    } while (StepForward(0));
}

void BTree::CollectDocuments(DocArray& result) {
    BTreeUse use(this);
    RefreshFromVolume();
    // Taken before the walk: a change seen during it advances the generation.
    const bool committed = AsCommitted();
    const uint64_t seen = generation;
    if (committed && listingKept && listingGeneration == seen) {
        result.Union(listing);
        return;
    }
    // Every key in order, a leaf's documents read in one call under one pin.
    std::vector<uint32_t> numbers;
    std::vector<uint64_t> bits;
    numbers.reserve(kListingChunk + kPageSize / 4);
    DocArray walked;
    currentPage = 0;
    currentIndex = 0;
    currentPage = RootDescr();
    if (currentPage) {
        for (const uint8_t* page = PageOf(currentPage); IsInner(page); page = PageOf(currentPage)) {
            currentIndex = 0;
            currentPage = RootDescr();
        }
        currentIndex = 0;
        do {
            LinkRef pin(*cache, currentPage);
            const uint8_t* page = pin.Page();
            if (IsInner(page)) {
                // A separator key: the step below goes down to the next leaf.
                numbers.push_back(CurrentDocument(page));
                continue;
            }
            const int32_t count = KeyCount(page);
            if (currentIndex == 0) {
                PrefetchNextLeaf(currentPage);
                LeafDocuments(page, numbers);
            } else {
                for (int32_t i = currentIndex; i < count; ++i) {
                    currentIndex = i;
                    numbers.push_back(CurrentDocument(page));
                }
            }
            if (numbers.size() >= kListingChunk) InsertInNumberOrder(numbers, bits, walked);
            // From the leaf's last key (or before an empty leaf's first) the
            // step climbs to the separator that follows it.
            currentIndex = count - 1;
        } while (StepForward(0));
    }
    InsertInNumberOrder(numbers, bits, walked);
    result.Union(walked);
    listingKept = false;
    if (!committed || generation != seen) return;
    listing.Assign(walked);
    listingGeneration = seen;
    listingKept = true;
}

void BTree::PrefetchNextLeaf(uint32_t leaf) {
    const Link* e = cache->EntryOf(leaf);
    if (!e->parent) return;
    const Link* p = cache->EntryOf(e->parent);
    if (!p->InMemory() || p->wide) return;
    uint8_t* parent = p->Address();
    const uint32_t next = uint32_t(e->indexInParent) + 1;
    if (!IsInner(parent) || next > uint32_t(KeyCount(parent))) return;
    const uint32_t at = KeyOffset(next, parent);
    if (at < 4 || kKeyArea + uint64_t(at) > kPageSize) return;
    const uint32_t d = CachedChild(e->parent, Get32(parent + kKeyArea + at - 4));
    if (!d) return;
    const Link* n = cache->EntryOf(d);
    if (!n->InMemory()) return;
    const uint8_t* bytes = n->Address();
    for (uint32_t i = 0; i < kPageSize; i += 64) __builtin_prefetch(bytes + i);
}

void BTree::Revalidate(BTreeCursor* cursor, void* key) {
    BTreeUse use(this);
    if (cursor->changeCount != changeCount || RefreshFromVolume()) {
        Search(key, 0);
        StoreCursor(cursor);
    } else {
        cursor->page = currentPage;
        cursor->index = uint16_t(currentIndex);
    }
}

// --- Flushing ---

void BTree::Flush(DataBaseYield* yield) {
    BTreeUse use(this);
    if (dirtyPages > 0 && root) {
        uint32_t d = CachedChild(0, root);
        if (d) {
            // The new pages' blocks are marked in one map write, made before
            // the root entry can name them.
            AllocationMapLock maps(volume->AllocationMap());
            writeInPlace = dirtyPages == 1;
            // Copied pages are named by nothing committed until the root
            // entry, so they may go out in any order: in file order, those
            // that follow one another in one write.
            gatherWrites = !writeInPlace;
            try {
                if (gatherWrites) ReserveInnerRun();
                WriteChangedPages(d, yield);
                ReturnInnerRun();
                WriteGatheredPages();
            } catch (...) {
                // The map lock's scope drops the run with its other changes.
                innerRunLeft = 0;
                writeInPlace = false;
                gatherWrites = false;
                DropGatheredPages();
                throw;
            }
            writeInPlace = false;
            gatherWrites = false;
            maps.Unlock();
        }
    }
    dirtyPages = 0;
}

void BTree::ReserveInnerRun() {
    innerRunLeft = 0;
    if (changedPagesLost) return;
    // Inner pages go out unpacked in a flush (see WritePage).
    const uint32_t size = compressed ? kStoredSize + kPackedHead : kStoredSize;
    const uint32_t blocks = volume->BlocksForLength(size);
    std::vector<uint32_t> inner;
    for (uint32_t d : changedPages) {
        if (inner.size() >= kMaxInnerRun) break;
        const Link* e = cache->EntryIfHeld(d);
        if (!e || e->tree != this || !e->Changed() || e->Dropped()) continue;
        for (uint32_t at = e->Inner() ? d : e->parent; at && inner.size() < kMaxInnerRun;) {
            const Link* p = cache->EntryIfHeld(at);
            if (!p || p->tree != this || p->Dropped() || !p->Inner()) break;
            // Its ancestors came with it.
            if (std::find(inner.begin(), inner.end(), at) != inner.end()) break;
            inner.push_back(at);
            at = p->parent;
        }
    }
    const uint32_t count = uint32_t(inner.size());
    // One page gains nothing; a run stays inside one group.
    if (count < 2 || uint64_t(count) * blocks >= volume->BlocksPerGroup()) return;
    const uint8_t type = compressed ? volume_format::kRecordPackedPage : volume_format::kRecordPage;
    innerRun = volume->ReserveRecord(uint32_t(volume->CapacityOfBlocks(count * blocks)), type);
    innerRunBlocks = blocks;
    innerRunLeft = count;
}

void BTree::ReturnInnerRun() {
    if (!innerRunLeft) return;
    const uint32_t left = innerRunLeft;
    innerRunLeft = 0;
    volume->FreeBlocks(innerRun, left * innerRunBlocks);
}

void BTree::Forget() {
    DiscardChanges();
    Clear();
    flags &= ~uint32_t(kSaveRoot);
    // The refresh skips a write-locked tree; this one must read its entry.
    const uint32_t held = flags & kWriteLocked;
    flags &= ~held;
    try {
        RefreshFromVolume();
    } catch (...) {
        flags |= held;
        throw;
    }
    flags |= held;
}

void BTree::LeafDocuments(const uint8_t* page, std::vector<uint32_t>& out) {
    const int32_t count = KeyCount(page);
    for (currentIndex = 0; currentIndex < count; ++currentIndex) out.push_back(CurrentDocument(page));
}

void BTree::Committed() {
    if (!released.Count()) return;
    // A block whose frame can't be right (FreeRecord's 601) stays taken;
    // the others are freed all the same.
    AllocationMapLock maps(volume->AllocationMap());
    int32_t kept = 0;
    std::optional<Error> first;
    for (int32_t i = 0; i < released.Count(); ++i) {
        const uint32_t block = released.GetAt(uint32_t(i));
        uint32_t length = 0;
        for (const auto& known : releasedLengths)
            if (known.first == block) length = known.second;
        try {
            if (length)
                volume->FreeRecordOfLength(block, length);
            else
                volume->FreeRecord(block);
        } catch (const Error& e) {
            // The commit is written and stands: the record stays used until
            // the volume is packed, and the log tells of the damage.
            if (!kept++) first = e;
        }
    }
    ForgetReleased();
    maps.Unlock();
    if (first) LogKeptRecords(volume->Name(), kept, *first);
}

void BTree::WriteDirtyPages(uint32_t d, DataBaseYield* yield) {
    LinkRef pin(*cache, d);
    if (pin->Inner() && pin->InMemory()) {
        const int32_t n = KeyCount(pin->Address());
        for (int32_t i = 0; i <= n; ++i) {
            uint32_t c = pin->ChildPage(uint32_t(i));
            if (c) WriteDirtyPages(c, yield);
        }
    }
    // Written after its children: storing a child may move it and change
    // the pointer here.
    if (pin->Changed()) {
        StorePage(d, RecordBuffer(), WorkArea());
        ++gFlushWritten;
        if (yield && gFlushTotal) yield->Progress(kStringUpdatingIndex, gFlushWritten, gFlushTotal);
    }
}

// --- Changed pages ---

namespace {

// The child indexes from the root down to a page.
using PagePath = std::vector<uint16_t>;

// Whether a comes before b in the order of WriteDirtyPages: children left to
// right, each page after the pages below it.
bool WrittenBefore(const PagePath& a, const PagePath& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return a.size() > b.size();
}

struct PendingPage {
    PagePath path;
    uint32_t d;
};

}  // namespace

void BTree::NoteChangedPage(uint32_t d) noexcept {
    try {
        if (changedPages.size() >= changedCompactAt) {
            KeepChangedPages(changedPages);
            changedCompactAt = 2 * changedPages.size() + 256;
        }
        changedPages.push_back(d);
    } catch (...) {
        changedPagesLost = true;
    }
}

void BTree::KeepChangedPages(std::vector<uint32_t>& pages) {
    std::erase_if(pages, [this](uint32_t d) {
        const Link* e = cache->EntryIfHeld(d);
        return !e || e->tree != this || !e->Changed() || e->Dropped();
    });
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
}

void BTree::WriteChangedPages(uint32_t rootDescr, DataBaseYield* yield) {
    if (changedPagesLost) {
        WriteDirtyPages(rootDescr, yield);
        changedPagesLost = false;
        KeepChangedPages(changedPages);
        return;
    }
    // The path of a changed page of this tree that the walk from the root
    // reaches (each parent in memory, naming the page's block at its
    // index); false for any other.
    auto pathOf = [&](uint32_t d, PagePath& path) {
        path.clear();
        const Link* e = cache->EntryIfHeld(d);
        if (!e || e->tree != this || !e->Changed() || e->Dropped()) return false;
        for (uint32_t at = d; at != rootDescr;) {
            e = cache->EntryIfHeld(at);
            if (!e || e->tree != this || e->Dropped() || !e->parent || path.size() >= size_t(kMaxDepth)) return false;
            const Link* p = cache->EntryIfHeld(e->parent);
            if (!p || p->tree != this || p->Dropped() || !p->InMemory() || !p->Inner()) return false;
            uint8_t* page = p->Address();
            if (int32_t(e->indexInParent) > KeyCount(page) || ChildAt(page, e->indexInParent) != e->block)
                return false;
            path.push_back(e->indexInParent);
            at = e->parent;
        }
        std::reverse(path.begin(), path.end());
        return true;
    };
    const auto later = [](const PendingPage& a, const PendingPage& b) { return WrittenBefore(b.path, a.path); };
    std::vector<uint32_t> noted;
    noted.swap(changedPages);
    try {
        std::vector<PendingPage> pending;
        PagePath path;
        auto take = [&](uint32_t d) {
            if (!pathOf(d, path)) return;
            pending.push_back({path, d});
            std::push_heap(pending.begin(), pending.end(), later);
        };
        for (uint32_t d : noted) take(d);
        while (!pending.empty()) {
            std::pop_heap(pending.begin(), pending.end(), later);
            const uint32_t d = pending.back().d;
            pending.pop_back();
            // A repeat of a page written already, or one an eviction wrote.
            const Link* e = cache->EntryIfHeld(d);
            if (!e || e->tree != this || !e->Changed() || e->Dropped()) continue;
            // The next page's last packing comes in while this one packs.
            if (compressed && !pending.empty()) PrefetchPackedLeaf(pending.front().d);
            {
                // Pinned: writing may allocate, and evictions must not take it.
                LinkRef pin(*cache, d);
                StorePage(d, RecordBuffer(), WorkArea());
            }
            ++gFlushWritten;
            if (yield && gFlushTotal) yield->Progress(kStringUpdatingIndex, gFlushWritten, gFlushTotal);
            // A parent that storing its page changed.
            for (uint32_t p : changedPages) {
                noted.push_back(p);
                take(p);
            }
            changedPages.clear();
        }
    } catch (...) {
        try {
            noted.insert(noted.end(), changedPages.begin(), changedPages.end());
            changedPages.swap(noted);
        } catch (...) {
            changedPagesLost = true;
        }
        throw;
    }
    noted.insert(noted.end(), changedPages.begin(), changedPages.end());
    KeepChangedPages(noted);
    changedPages.swap(noted);
    changedCompactAt = 2 * changedPages.size() + 256;
}

void BTree::DiscardChanges() {
    ++generation;
    ForgetReleased();
    dirtyPages = 0;
}

// --- Checks ---

const char* BTree::CheckPage(uint32_t d) {
    Link* e = cache->EntryOf(d);
    if (e->self != d) return "wrong self index";
    if (e->Dropped()) return "dropped but still in use";
    if (e->pins) return "pinned between operations";
    if (e->wide) return "wide between operations";
    if (e->hashKey != e->block) return "hashed under another block";
    uint32_t h = cache->FindBlock(e->block);
    while (h && h != d) h = cache->FindBlock(e->block, h);
    if (!h) return "missing from its hash chain";
    if (cache->InList(d, e) != e->InMemory()) return "listed without its page, or not listed with it";
    if (e->InMemory()) {
        uint8_t* page = e->Address();
        const int32_t n = KeyCount(page);
        if (n < 0 || KeyOffset(uint32_t(n), page) > kMaxUsed) return "over-full";
        if (IsInner(page) != e->Inner()) return "inner flag differs from the page";
        if (Get16(page + kOffAttribute) != attribute || Get16(page + kOffArea) != area) return "header of another tree";
    }
    if (!e->parent) return e->block == root ? nullptr : "no parent, but not the root";
    Link* p = cache->EntryOf(e->parent);
    if (p->tree != this || p->Dropped()) return "parent of another tree or dropped";
    if (!p->InMemory()) return "parent not in memory";
    uint8_t* pp = p->Address();
    if (!IsInner(pp)) return "parent is a leaf";
    if (int32_t(e->indexInParent) > KeyCount(pp)) return "index past the parent's key count";
    if (ChildAt(pp, e->indexInParent) != e->block) return "the parent's child at its index is another block";
    return nullptr;
}

std::string BTree::CheckInvariants() {
    for (uint32_t p = 0; p < cache->DirectoryPages(); ++p) {
        const Link* page = cache->directoryPages[p];
        for (uint32_t s = 0, n = cache->HandedOut(p); s < n; ++s) {
            if (page[s].tree != this) continue;
            const uint32_t d = p * LinkHash::kPerDirectoryPage + s + 1;
            if (const char* fault = CheckPage(d))
                return "page " + std::to_string(d) + " (block " + std::to_string(cache->EntryOf(d)->block) +
                       "): " + fault;
        }
    }
    if (currentPage && (cache->EntryOf(currentPage)->tree != this)) return "current page of another tree";
    uint32_t listed = 0;
    const uint32_t inUse = cache->DescriptorsInUse();
    for (uint32_t d = cache->newest; d; d = cache->EntryOf(d)->older) {
        if (++listed > inUse) return "LRU list has a cycle";
        if (!cache->EntryOf(d)->tree) return "free descriptor in the LRU list";
    }
    if (users) return "tree still in use";
    return {};
}
