// The cache of B-tree pages of one volume, shared by all trees of the volume.
//
// A cached page is described by a `Link`: found by the block of its page
// record through a 1024-bucket hash, kept in least-recently-used order while
// its bytes are in memory, pinned (`LinkRef`) while code works on it, and
// remembering its parent's descriptor and its index there, so that a tree
// walks up and down without reading pages again and can patch the parent
// when a page moves to another block. Page bytes live in pages of the shared
// pool; an over-full page takes two adjacent pool pages until it is split.
//
// Descriptors are addressed by a stable 1-based index d and live 70 to a
// pool page in the directory (index d: directory page (d - 1) / 70, slot
// (d - 1) % 70), so that the directory counts against the pool like the pages.
//
// The cache gives memory back only when the pool asks (ReleaseMemory): the
// least recently used page that may go, one per request, written first when
// changed. That runs inside any allocation of a pool page, so code keeps
// descriptor indexes, never page addresses, across anything that allocates,
// and pins what it works on. A page stays while:
//   1. it is pinned;
//   2. it is the current page of a tree that has users (`BTreeUse`);
//   3. it is an inner page with a cached child, so that every cached page's
//      ancestors stay reachable from the root (a changed page is written
//      before it goes, and its parent must be there to be patched);
//   4. it is wide (being split or merged);
//   5. the volume keeps every page (flag kVolumePacking, while it is packed).
//
// Descriptor states (function behind each transition):
//   free --LinkHash::NewEntry--> in use, hashed (in the LRU list while the
//   page is in memory: Link::LoadPage, Link::MakeRecent)
//   in use --Link::Evict--> evicted (page gone, hashed; loaded on demand)
//   in use/evicted --LinkHash::Remove--> free (after an eviction asked by
//   the pool or by a scan that releases its pages)
//   in use --Link::Drop--> dropped (no page, out of the list; freed when its
//   last pin goes)
//
// Errors: 600 for a child index past a page's key count; 602 "Hash table of
// index %u is corrupted" for a descriptor without a tree; 604 for a
// descriptor index outside the directory or missing from its chain; the
// pool's 617 and 652. A pin count below 0 or a dropped descriptor still
// listed would be faults of this code and are asserted. One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/BufferHash.h"
#include "core/PagedArray.h"

class BTree;
class DataBaseVolume;
class DocArray;
class LinkHash;

// Page descriptor: 56 bytes, 70 to a directory page.
struct Link {
    enum Flag : uint32_t {
        kChanged = 1,  // changed since read or written
        kInner = 2,    // an inner page (byte 6 of the page)
        kDropped = 4,  // no longer part of its tree; freed at its last unpin
    };

    BTree* tree;              // owner of the page (not owned); null only while free
    uint32_t nextFree;        // while free: next free slot of the directory page, 1-based
    int32_t pins;             // LinkRef holders
    uint16_t poolPage;        // pool page handle of the bytes; 0 = not in memory
    uint16_t wide;            // 1: the bytes take two adjacent pool pages
    uint32_t newer;           // next more recently used descriptor; 0 none
    uint32_t older;           // next less recently used descriptor; 0 none
    uint32_t self;            // own 1-based index
    uint32_t block;           // block of the page record, or provisional number
    uint32_t flags;           // Flag bits
    uint32_t parent;          // parent page's descriptor; 0 for the root
    uint16_t indexInParent;   // which child of the parent this page is
    // Frame length of the page's record as last read or written here; 0
    // unknown. Another process rewrites a record in place at its length
    // only, and one that moves it commits, which drops this descriptor.
    uint16_t recordLength;
    uint32_t hashKey;         // block under which the descriptor is hashed
    uint32_t hashNext;        // next descriptor in the same bucket; 0 end

    // The page bytes, read when not in memory; the descriptor becomes the
    // newest. Valid until the page leaves memory or is widened or narrowed.
    // Errors: 602 without a tree, the pool's, BTree::ReadPage's.
    uint8_t* LoadPage();
    // The page bytes when in memory, else null; nothing else changes.
    uint8_t* Address() const;
    // Descriptor of cached child i of this page, or 0 (page in memory and inner,
    // i <= key count, else 600).
    uint32_t ChildPage(uint32_t i);
    int CanEvict();
    // Takes the page out of memory, writing it first when changed; 1 when it
    // left. The descriptor stays hashed. Errors: the store's.
    int Evict();
    // Sets the changed flag, counting the page as dirty in its tree.
    void MarkChanged();
    // Moves the bytes into two adjacent pool pages (the second zeroed).
    void Widen();
    // Moves the first 4096 bytes back into one pool page.
    void Narrow();
    // Frees the bytes, leaves the list, block 0, dropped flag.
    void Drop();
    void MakeRecent();
    void Unlink();

    bool InMemory() const { return poolPage != 0; }
    bool Changed() const { return flags & kChanged; }
    bool Inner() const { return flags & kInner; }
    bool Dropped() const { return flags & kDropped; }
};
static_assert(sizeof(Link) == 56, "descriptors pack 70 to a pool page");

// Final: deleted as itself only (its base's destructor is not virtual).
class LinkHash final : public BuffersUser {
public:
    static constexpr uint32_t kPerDirectoryPage = 70;
    static constexpr uint32_t kBucketBits = 10;
    static constexpr uint32_t kBuckets = 1u << kBucketBits;

    // Requires: volume outlives the cache, and the cache outlives every tree
    // of the volume.
    explicit LinkHash(DataBaseVolume* volume);
    ~LinkHash();
    LinkHash(const LinkHash&) = delete;
    LinkHash& operator=(const LinkHash&) = delete;

    // The cache of a volume, or null when it has none. Every cache is listed
    // from construction to destruction, so that a tree made for a volume
    // (BTree::BTree) finds it.
    static LinkHash* ForVolume(const DataBaseVolume* volume);

    // A descriptor hashed under block: the first of its bucket, or with after
    // given the next one in the chain after that descriptor; 0 when none.
    uint32_t FindBlock(uint32_t block, uint32_t after = 0);
    // 0-based index of a zeroed descriptor. Errors: 617, 652.
    uint32_t NewEntry();
    // Puts a 0-based descriptor on its page's free list; trailing directory
    // pages left without descriptors in use are removed.
    void FreeEntry(uint32_t index);
    // Unhashes and frees a 1-based descriptor. Requires: not in the list.
    void Remove(uint32_t d);
    // Location of a descriptor by 0-based and by 1-based index. Valid while
    // the descriptor is in use. Errors: 604.
    Link* EntryAt(uint32_t index);
    Link* EntryOf(uint32_t d) { return EntryAt(d - 1); }
    // The descriptor of 1-based d when the directory holds it, else null.
    Link* EntryIfHeld(uint32_t d) {
        const uint32_t p = (d - 1) / kPerDirectoryPage, s = (d - 1) % kPerDirectoryPage;
        return d && p < directoryPages.size() && s < HandedOut(p) ? directoryPages[p] + s : nullptr;
    }
    void Hash(uint32_t d, uint32_t block);
    void Unhash(uint32_t d);
    // Evicts the least recently used page that may go; 1 when one went.
    int ReleaseMemory();
    int Release() override { return ReleaseMemory(); }

    DataBaseVolume* Volume() const { return volume; }
    uint32_t DirectoryPages() const { return directory.Count(); }
    // Descriptors in use and pages in memory (tests and statistics).
    uint32_t DescriptorsInUse();
    uint32_t PagesInMemory();

private:
    friend struct Link;
    friend class LinkRef;
    friend class BTree;
    friend class BTreeUse;

    // Page records start 32 blocks apart, so the low bits of a block say
    // little; the top bits of a Fibonacci product spread them over all
    // buckets.
    static uint32_t Bucket(uint32_t block) { return (block * 2654435769u) >> (32 - kBucketBits); }
    bool InList(uint32_t d, const Link* e) const { return newest == d || e->newer || e->older; }
    uint16_t FreeHead(uint32_t p) const { return directory.Get16(p, 2); }
    uint16_t HandedOut(uint32_t p) const { return directory.Get16(p, 4); }
    uint16_t InUse(uint32_t p) const { return directory.Get16(p, 6); }

    // Directory entries: {u16 pool page, u16 free-list head (1-based slot,
    // 0 empty), u16 slots handed out (0-70), u16 descriptors in use}.
    PagedArray directory{6};
    std::vector<Link*> directoryPages;  // address of each directory page, as the pool gave it
    uint32_t buckets[kBuckets] = {};  // heads of the hash chains, 1-based
    DataBaseVolume* volume;           // owner of the file (not owned)
    int32_t nothingToRelease = 1;     // the last request of the pool found nothing
    uint32_t newest = 0;              // ends of the LRU list
    uint32_t oldest = 0;
};

// Pins one descriptor for its lifetime. The descriptor stays in use and its
// page in memory (once loaded) while pinned.
class LinkRef {
public:
    enum class Load { kNo, kYes };
    // Pins d; a descriptor pinned from 0 with its page in memory becomes the
    // newest. With Load::kYes a page not in memory is read (the form used for
    // parents; the list is not touched). Errors: 604, those of reading.
    LinkRef(LinkHash& cache, uint32_t d, Load load = Load::kNo);
    // Unpins; a dropped descriptor is freed at its last unpin.
    ~LinkRef();
    LinkRef(const LinkRef&) = delete;
    LinkRef& operator=(const LinkRef&) = delete;

    Link* operator->() const { return link; }
    Link& operator*() const { return *link; }
    uint32_t Index() const { return link->self; }
    // The page bytes (loaded when needed). Valid while pinned, until the page
    // is widened or narrowed.
    uint8_t* Page() const { return link->LoadPage(); }

private:
    LinkHash& cache;
    Link* link;
};

// A use of a tree for the length of an operation: the tree's current page
// stays in memory. When the last use ends the pool may take back at once the
// pages it kept for the position.
class BTreeUse {
public:
    explicit BTreeUse(BTree* tree);
    ~BTreeUse();
    BTreeUse(const BTreeUse&) = delete;
    BTreeUse& operator=(const BTreeUse&) = delete;

private:
    BTree* tree;
};

// Adds the block of cached page d of a volume's tree to a set; d 0 adds
// nothing. Errors: 604, the set's.
void AddDescrBlock(DocArray& set, uint32_t d, DataBaseVolume* volume);
