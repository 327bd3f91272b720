// The page cache: directory of descriptors, hash, LRU list, pins, loading,
// eviction.
#include "database/btree/BTreeCache.h"

#include <cassert>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/volume/DataBaseVolume.h"

using namespace btree_format;

namespace {

// The caches of the open volumes, so that a tree finds its volume's cache.
std::vector<LinkHash*>& Caches() {
    static std::vector<LinkHash*> caches;
    return caches;
}

// Puts the volume file back where an interrupted reader or writer left it:
// eviction runs inside pool allocations, which may come in the middle of a
// record stream.
class FilePositionScope {
public:
    explicit FilePositionScope(DataBaseVolume& v) : volume(v), position(v.Tell()), buffered(v.Buffered()) {}
    ~FilePositionScope() {
        try {
            volume.Seek(position);
            if (buffered) volume.SetBuffered(1);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    FilePositionScope(const FilePositionScope&) = delete;
    FilePositionScope& operator=(const FilePositionScope&) = delete;

private:
    DataBaseVolume& volume;
    uint32_t position;
    int buffered;
};

}  // namespace

// --- LinkHash ---

LinkHash::LinkHash(DataBaseVolume* v) : volume(v) { Caches().push_back(this); }

LinkHash::~LinkHash() {
    auto& caches = Caches();
    for (auto it = caches.begin(); it != caches.end(); ++it) {
        if (*it == this) {
            caches.erase(it);
            break;
        }
    }
    // Trees are gone by now; free whatever page bytes are left.
    for (uint32_t p = 0; p < directory.Count(); ++p) {
        Link* page = directoryPages[p];
        for (uint32_t s = 0; s < HandedOut(p); ++s) {
            if (page[s].tree && page[s].poolPage) {
                try {
                    BufferHash::Free(page[s].poolPage, page[s].wide);
                } catch (const Error&) {
                    // A destructor must not throw: what it releases goes as far as it can.
                }
            }
        }
    }
    directory.Clear();
    directoryPages.clear();
}

LinkHash* LinkHash::ForVolume(const DataBaseVolume* v) {
    for (LinkHash* c : Caches()) {
        if (c->volume == v) return c;
    }
    return nullptr;
}

Link* LinkHash::EntryAt(uint32_t index) {
    uint32_t p = index / kPerDirectoryPage, s = index % kPerDirectoryPage;
    if (p >= directoryPages.size() || s >= HandedOut(p)) ThrowError(kErrBounds, int32_t(index));
    return directoryPages[p] + s;
}

uint32_t LinkHash::NewEntry() {
    uint32_t p = 0, s = 0;
    for (; p < directory.Count(); ++p) {
        if (FreeHead(p)) {
            s = FreeHead(p) - 1u;
            directory.Set16(p, 2, uint16_t(directoryPages[p][s].nextFree));
            break;
        }
        if (HandedOut(p) < kPerDirectoryPage) {
            s = HandedOut(p);
            directory.Set16(p, 4, uint16_t(s + 1));
            break;
        }
    }
    if (p == directory.Count()) {
        // The page is taken before the directory grows: taking it may evict
        // pages, whose descriptors are freed, which may shrink the directory.
        uint16_t handle = BufferHash::AllocPage();
        try {
            p = directory.Count();
            directoryPages.reserve(p + 1);
            directory.Entry(p);
        } catch (...) {
            BufferHash::FreePage(handle);
            throw;
        }
        directory.SetHandle(p, handle);
        directory.Set16(p, 4, 1);
        directoryPages.push_back(static_cast<Link*>(BufferHash::PageAddress(handle)));
        s = 0;
    }
    Link* e = directoryPages[p] + s;
    new (e) Link{};
    directory.Set16(p, 6, uint16_t(InUse(p) + 1));
    return p * kPerDirectoryPage + s;
}

void LinkHash::FreeEntry(uint32_t index) {
    Link* e = EntryAt(index);
    uint32_t p = index / kPerDirectoryPage, s = index % kPerDirectoryPage;
    memset(static_cast<void*>(e), 0, sizeof *e);
    e->nextFree = FreeHead(p);
    directory.Set16(p, 2, uint16_t(s + 1));
    directory.Set16(p, 6, uint16_t(InUse(p) - 1));
    if (p + 1 == directory.Count() && InUse(p) == 0) {
        while (directory.Count() > 0 && InUse(directory.Count() - 1) == 0) {
            directory.RemoveEntry(directory.Count() - 1);
            directoryPages.pop_back();
        }
    }
}

uint32_t LinkHash::FindBlock(uint32_t block, uint32_t after) {
    uint32_t d = after ? EntryOf(after)->hashNext : buckets[Bucket(block)];
    while (d) {
        Link* e = EntryOf(d);
        if (e->hashKey == block) return d;
        d = e->hashNext;
    }
    return 0;
}

void LinkHash::Hash(uint32_t d, uint32_t block) {
    Link* e = EntryOf(d);
    uint32_t& head = buckets[Bucket(block)];
    e->hashKey = block;
    e->hashNext = head;
    head = d;
}

void LinkHash::Unhash(uint32_t d) {
    Link* e = EntryOf(d);
    uint32_t* at = &buckets[Bucket(e->hashKey)];
    while (*at != d) {
        if (*at == 0) ThrowError(kErrBounds, int32_t(d));
        at = &EntryOf(*at)->hashNext;
    }
    *at = e->hashNext;
    e->hashNext = 0;
}

void LinkHash::Remove(uint32_t d) {
    assert(!InList(d, EntryOf(d)));
    Unhash(d);
    FreeEntry(d - 1);
}

int LinkHash::ReleaseMemory() {
    if (nothingToRelease) return 0;
    for (uint32_t d = oldest; d;) {
        Link* e = EntryOf(d);
        uint32_t next = e->newer;
        if (e->CanEvict() && e->Evict()) {
            Remove(d);
            return 1;
        }
        d = next;
    }
    nothingToRelease = 1;
    return 0;
}

uint32_t LinkHash::DescriptorsInUse() {
    uint32_t n = 0;
    for (uint32_t p = 0; p < directory.Count(); ++p) n += InUse(p);
    return n;
}

uint32_t LinkHash::PagesInMemory() {
    uint32_t n = 0;
    for (uint32_t p = 0; p < directory.Count(); ++p) {
        Link* page = directoryPages[p];
        for (uint32_t s = 0; s < HandedOut(p); ++s) n += page[s].tree && page[s].poolPage;
    }
    return n;
}

// --- Link ---

uint8_t* Link::Address() const {
    return poolPage ? static_cast<uint8_t*>(BufferHash::PageAddress(poolPage)) : nullptr;
}

void Link::MakeRecent() {
    LinkHash& cache = tree->Cache();
    if (cache.newest == self) return;
    if (cache.InList(self, this)) Unlink();
    older = cache.newest;
    if (cache.newest) cache.EntryOf(cache.newest)->newer = self;
    cache.newest = self;
    if (!cache.oldest) cache.oldest = self;
}

void Link::Unlink() {
    LinkHash& cache = tree->Cache();
    if (!cache.InList(self, this)) return;
    if (newer)
        cache.EntryOf(newer)->older = older;
    else
        cache.newest = older;
    if (older)
        cache.EntryOf(older)->newer = newer;
    else
        cache.oldest = newer;
    newer = older = 0;
}

uint8_t* Link::LoadPage() {
    if (!tree) ThrowError(kErrHashCorrupted, 0);
    MakeRecent();
    if (poolPage) return Address();
    // Taking the pool page may evict other pages, never this one: it is not
    // in memory yet, and its directory page holds it in use.
    uint16_t handle = BufferHash::AllocPage();
    uint8_t* page = static_cast<uint8_t*>(BufferHash::PageAddress(handle));
    uint32_t length = 0;
    try {
        tree->ReadPage(page, block, &length);
    } catch (...) {
        BufferHash::FreePage(handle);
        Unlink();
        throw;
    }
    recordLength = length <= 0xFFFF ? uint16_t(length) : 0;
    poolPage = handle;
    wide = 0;
    if (page[kOffInner] & 1)
        flags |= kInner;
    else
        flags &= ~uint32_t(kInner);
    return page;
}

uint32_t Link::ChildPage(uint32_t i) {
    uint8_t* page = Address();
    if (!page || !Inner() || int32_t(i) > KeyCount(page)) ThrowError(kErrInternal, int32_t(i));
    // The offset comes from the page's bytes: one that would put the child
    // pointer outside the page is damage, not a place to read.
    const uint32_t at = tree->KeyOffset(i, page);
    if (at < 4 || kKeyArea + uint64_t(at) > (wide ? 2u : 1u) * kPageSize)
        tree->Damaged(tree->Compressed() ? kDetailPackedRecord : kDetailPlainRecord);
    return tree->CachedChild(self, Get32(page + kKeyArea + at - 4));
}

int Link::CanEvict() {
    if (!tree || pins || !poolPage || wide || (tree->Volume()->Flags() & kVolumePacking)) return 0;
    if (tree->currentPage == self && tree->users > 0) return 0;
    if (Inner()) {
        int32_t n = KeyCount(Address());
        for (int32_t i = 0; i <= n; ++i) {
            if (ChildPage(uint32_t(i))) return 0;
        }
    }
    return 1;
}

int Link::Evict() {
    if (!poolPage || !tree) return 0;
    BTree* t = tree;
    if (t->currentPage == self) t->currentPage = 0;
    ++t->positionCounter;
    Unlink();
    if (Changed()) {
        LinkHash& cache = t->Cache();
        if (parent && !cache.EntryOf(parent)->InMemory()) return 0;
        std::optional<LinkRef> keepParent;
        if (parent) keepParent.emplace(cache, parent);
        // Pinned by hand: a LinkRef would list the page again.
        struct Pin {
            Link* link;
            explicit Pin(Link* l) : link(l) { ++link->pins; }
            ~Pin() { --link->pins; }
        } keepPage(this);
        FilePositionScope position(*t->Volume());
        t->StorePage(self, BTree::RecordBuffer(), BTree::WorkArea());
    }
    BufferHash::Free(poolPage, wide);
    poolPage = 0;
    wide = 0;
    return 1;
}

void Link::MarkChanged() {
    if (flags & kChanged) return;
    ++tree->dirtyPages;
    tree->flags |= BTree::kSaveRoot;
    flags |= kChanged;
    tree->NoteChangedPage(self);
}

void Link::Widen() {
    LoadPage();
    if (wide) return;
    uint16_t moved = BufferHash::MovePage(poolPage, 1);
    poolPage = moved;
    wide = 1;
    memset(static_cast<uint8_t*>(BufferHash::PageAddress(moved)) + kPageSize, 0, kPageSize);
}

void Link::Narrow() {
    if (!wide) return;
    poolPage = BufferHash::MovePage(poolPage, 0);
    wide = 0;
}

void Link::Drop() {
    if (poolPage) {
        BufferHash::Free(poolPage, wide);
        poolPage = 0;
        wide = 0;
    }
    Unlink();
    block = 0;
    flags |= kDropped;
}

// --- LinkRef ---

LinkRef::LinkRef(LinkHash& c, uint32_t d, Load load) : cache(c), link(c.EntryOf(d)) {
    if (link->pins++ == 0 && link->poolPage) link->MakeRecent();
    if (load == Load::kYes && !link->poolPage) {
        // The parent form reads the page without touching the list; a
        // failure leaves the pin as it was.
        try {
            uint16_t handle = BufferHash::AllocPage();
            uint8_t* page = static_cast<uint8_t*>(BufferHash::PageAddress(handle));
            uint32_t length = 0;
            try {
                link->tree->ReadPage(page, link->block, &length);
            } catch (...) {
                BufferHash::FreePage(handle);
                throw;
            }
            link->recordLength = length <= 0xFFFF ? uint16_t(length) : 0;
            link->poolPage = handle;
            if (page[kOffInner] & 1) link->flags |= Link::kInner;
        } catch (...) {
            --link->pins;
            throw;
        }
    }
}

LinkRef::~LinkRef() {
    assert(link->pins > 0);
    --link->pins;
    cache.nothingToRelease = 0;
    if (link->pins == 0 && link->Dropped()) {
        assert(!cache.InList(link->self, link));
        try {
            cache.Remove(link->self);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
}

// --- BTreeUse ---

BTreeUse::BTreeUse(BTree* t) : tree(t) { ++tree->users; }

BTreeUse::~BTreeUse() {
    if (--tree->users == 0) {
        tree->Cache().nothingToRelease = 0;
        try {
            BufferHash::Reserve(0);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
}

void AddDescrBlock(DocArray& set, uint32_t d, DataBaseVolume* volume) {
    if (!d) return;
    LinkHash* cache = LinkHash::ForVolume(volume);
    if (!cache) ThrowError(kErrInternal, 0, volume->Name());
    set.Insert(cache->EntryOf(d)->block);
}
