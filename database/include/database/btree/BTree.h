// B-tree indexes of a volume.
//
// Every index of a volume is a `BTree`: the main key, the trees of indexed
// attributes and the word index. A classic B-tree: every key is stored once,
// in a leaf or in an inner page; an inner page with n keys has n + 1
// children, and every key of child i sorts after key i - 1 and before key i
// of that page. The page format is in database/btree/BTreeFormat.h; the key classes
// give the layout of the key area and the order of keys. Pages are held by
// the volume's page cache (database/btree/BTreeCache.h).
//
// Position: a tree has a current page (a descriptor of the cache) and index,
// left where the last search or step ended. A `BTreeCursor` remembers a
// position with the tree's two counters; it is valid while both still equal
// the tree's: the change count (advanced by writers of other processes) and
// the position counter (advanced by every insert, delete and eviction of one
// of the tree's pages).
//
// Writing: inserts and deletes need the tree's write lock. New pages carry
// provisional numbers until Flush (or an eviction) writes them.
//
// Order on disk (what a killed process may leave): a changed page is
// written to new blocks (copy on write), children before parents, and the
// committed tree keeps its own pages; the root entry, written when the write
// lock goes, is the commit. Only then are the blocks of dropped and replaced
// pages freed (the released set). The single exception: a flush with
// exactly one changed page rewrites that page in place, in one write, as
// that one write moves the tree from one whole state to the next.
//
// Errors: 600 "Internal error" for an insert or delete without the write
// lock and for inconsistencies between a page and its cached parent; 603
// "Record not found %lu" for a missing key on delete (argument: attribute);
// 601 "The database\n%s\nis corrupted" with the volume's path and a detail
// (btree_format::CorruptDetail); 602 "Hash table of index %u is corrupted";
// the volume's file errors. One thread.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/DataBaseErrors.h"
#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeFormat.h"

class DataBaseVolume;
class DataBaseYield;

#pragma pack(push, 1)
struct BTreeCursor {
    uint16_t changeCount;      // the tree's change count when stored
    uint16_t positionCounter;  // the tree's position counter when stored
    uint32_t page;             // descriptor of the page
    uint16_t index;            // key index in the page
};
#pragma pack(pop)
static_assert(sizeof(BTreeCursor) == 10, "cursor layout");

// Raised by a tree in an unlocked read for a page it does not hold.
struct BTreePageNotCached {};

class BTree {
public:
    enum Flag : uint32_t {
        kWriteLocked = 2,  // the tree holds its write lock
        kSaveRoot = 4,     // the root entry must be written when the write lock goes
    };
    static constexpr uint16_t kUnknownCount = 0xFFFF;    // change count not read yet
    static constexpr uint32_t kNoEntry = 0xFFFFFFFF;     // tree without a root entry

    // Called with each key of ForRange: the key's bytes inside the pinned page.
    using RangeCallback = void (*)(const uint8_t* keyInPage, void* userData);
    // Called with each key of NextKeys: the caller's key buffer.
    using KeyCallback = void (*)(const void* key, void* userData);

    // Requires: the volume has its page cache (LinkHash) and both outlive the
    // tree. Errors: 600 when the volume has no page cache.
    BTree(DataBaseVolume* volume, uint16_t attribute, uint16_t area);
    // Frees the descriptors of the tree's pages. Changes not flushed are
    // lost. Requires: the key class's destructor has called Clear (walking
    // the pages needs the key layout, which is gone by now).
    virtual ~BTree();
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    // --- Virtual operations, in their fixed order ---

    // Merges the same index of an update volume into this one; the base does nothing.
    virtual void Merge(BTree* other, const DocArray& removed, DocArray& released);
    // Whether other is of this key class; the base answers 0.
    virtual int IsSameKind(BTree* other);
    // Writes the changed pages (children before parents, copy on write; see
    // above). Reports (9014, pages written, total) to the yield while a
    // database-wide total is set. A failure leaves the changed pages as they
    // were. Frees nothing: released blocks wait for Committed.
    virtual void Flush(DataBaseYield* yield);
    // Forgets the released blocks and the dirty count (the cached pages stay).
    virtual void DiscardChanges();
    // Mode 0: exact search; mode 1: the first key not less than key. On
    // success the found key is copied over key (KeySize bytes). Answers 1 or 0.
    virtual int Find(void* key, int mode);
    // The key after the one in the buffer, copied into it. With a valid
    // cursor the step starts at the cursor; else the lower bound of key is
    // searched first, and the key after it is answered. With release, pages
    // left behind leave the pool at once (long scans).
    virtual int Next(void* key, BTreeCursor* cursor, int release);
    // Calls back for every key from the lower bound of start while the key
    // compares (mode 2) not greater than limit.
    virtual void ForRange(const void* start, const void* limit, RangeCallback callback, void* userData);
    // Next up to max times, a leaf's keys under one pin of its page (long
    // walks in key order): each key is copied into key and handed to
    // callback. Answers how many were handed (fewer than max: the end); the
    // cursor is left on the last of them, as Next would leave it. With
    // release, as Next's.
    uint32_t NextKeys(void* key, BTreeCursor* cursor, uint32_t max, KeyCallback callback, void* userData,
                      int release = 0);
    // The key before; with no lower bound of key, the last key.
    virtual int Prev(void* key, BTreeCursor* cursor);
    // The last key; an empty last leaf is passed over.
    virtual int Last(void* key);
    // Insert or replace a key (the key classes). Errors: 600 without the write lock.
    virtual void Insert(const void* key) = 0;
    // Errors: 600 without the write lock, 603 for a missing key.
    virtual void Delete(const void* key) = 0;
    // Brings a cursor up to date: searches key again when the tree changed in
    // another process, else takes the tree's current position.
    virtual void Revalidate(BTreeCursor* cursor, void* key);
    virtual void MakeKey(void* key, const void* value, uint32_t document) = 0;
    // Whether MakeKey's value is a zero-ended text (string and number
    // indexes); else it is 4 bytes (a date or a document number).
    virtual bool KeysText() const { return false; }
    // The document of a key; its value is copied to valueOut when given.
    virtual uint32_t SplitKey(const void* key, void* valueOut) = 0;
    // The document of the key at the current index of the pinned current page.
    virtual uint32_t CurrentDocument(const uint8_t* page) = 0;
    // Size of a key buffer of this class.
    virtual uint32_t KeySize() = 0;
    virtual uint32_t PageSize();
    // -1, 0, 1. Mode 2 compares the values only; any other mode the value,
    // then the document (unsigned).
    virtual int CompareKeys(const void* a, const void* b, int mode) = 0;
    // Re-reads the root entry; 1 when the tree changed (its cached pages are
    // then dropped). Answers 0 while the tree holds a lock or has no entry,
    // and once the count is known while the volume holds its permanent
    // main-key read lock.
    virtual int RefreshFromVolume();
    // Without taking a lock: whether the committed tree is still the one
    // read last, so that what is cached of it holds (true also whenever
    // RefreshFromVolume would read nothing). A commit is its root entry,
    // written last and in one piece, so a count that has not moved in the
    // file means no commit since. False while the count is not known.
    bool UnchangedInFile();
    // A read of the committed tree without its read lock, from the pages
    // this process holds of it: begins only while no lock of this process is
    // on the tree, its count is known and UnchangedInFile holds. Until
    // EndUnlockedRead the tree acts as read-locked (nothing is refreshed)
    // and a page it would have to read from the file raises
    // BTreePageNotCached instead (another process may be rewriting it).
    bool BeginUnlockedRead();
    // Ends it; answers whether the tree is still unchanged in the file, so
    // that what was read meanwhile, records of the volume included, belongs
    // to the tree's state (blocks it names are freed only after a commit).
    bool EndUnlockedRead();
    // Compares the key at index of a page with a key buffer.
    virtual int CompareAt(const uint8_t* page, uint32_t index, const void* key, int mode) = 0;
    // Offset of key index inside the key area; index may equal the key
    // count. Errors: 600 for a larger index.
    virtual uint32_t KeyOffset(uint32_t index, const uint8_t* page) = 0;
    // Copies the key at the current index of page into a key buffer.
    virtual void CopyKey(void* key, const uint8_t* page) = 0;
    // Phase 0 before a page is written, 1 after it was written or read.
    virtual void PageHook(uint8_t* page, int phase);
    // After the root entry was written (the commit): frees the released
    // blocks. Errors here undo nothing and are not raised; a record that
    // cannot be freed stays used and is told in the error log.
    virtual void Committed();
    // Appends the document of every key of a leaf page, in key order (whole
    // walks); the base asks CurrentDocument at each index.
    virtual void LeafDocuments(const uint8_t* page, std::vector<uint32_t>& out);

    // --- Search and navigation ---

    // RefreshFromVolume, then the root's descriptor becomes the current page
    // (index 0); answers it, 0 for an empty tree. Requires: a BTreeUse for
    // as long as the caller works on the pages.
    uint32_t RefreshHeader();
    // The search core of Find, Insert and Delete, from the root: answers 1
    // with the position at an exact match (mode 0, perhaps in an inner page)
    // or at the next greater key (mode 1); 0 with mode 0 leaves the position
    // at the leaf's insertion point. Throws UserInterrupted when the yield
    // reports a key press. Requires: a BTreeUse.
    int Search(const void* key, int mode, DataBaseYield* yield = nullptr);
    // The tree's first key, copied into key, and the position on it; 0 for
    // a tree without keys (the position is then on its first leaf, if any).
    // Unlike a search for the smallest key buffer, it needs no key that
    // sorts before every other (dates and numbers are signed). Requires: a
    // BTreeUse for as long as the caller steps on from it.
    int First(void* key);
    // In-order steps from the current position; 0 (position unchanged) at
    // the end. Requires: a BTreeUse and a current page.
    int StepForward(int release);
    int StepBackward();
    // Adds the documents of every key to result. The set is kept while the
    // tree stays the committed one it was read from (no change of its own
    // pending, none seen from another process since), so that the next
    // call answers from it without walking. Requires: a read lock.
    void CollectDocuments(DocArray& result);

    // --- Page records ---

    // Reads the record at block into buffer (4096 bytes); a provisional
    // number gives an empty page. Errors: 601 with details 5-9, 601/21 for a
    // record of another type, the file's. frameLength, when given, gets the
    // length its frame gives.
    void ReadPage(uint8_t* buffer, uint32_t block, uint32_t* frameLength = nullptr);
    // Writes page as the record at block (a provisional number: a new
    // record) and answers its block. forcedLength: 0, or the data length of
    // the record rewritten in place at block. Requires: recordBuffer holds
    // kRecordBufferSize bytes, work kWorkAreaSize (aligned for uint16_t).
    // prepacked: recordBuffer already holds the packed record of page, a
    // leaf of a packed tree going to a new record (PackLeafRecord); work is
    // then not used. recordLength, when given: on entry the frame length of
    // the record at block when known (0: it is read when needed), on return
    // that of the record written (0 when it does not fit 16 bits). Errors:
    // 601/4, 601/21, allocation's, the file's; 600 for prepacked with
    // another page or block.
    uint32_t WritePage(uint8_t* page, uint32_t block, uint8_t* recordBuffer, uint8_t* work,
                       uint32_t forcedLength, bool prepacked = false, uint16_t* recordLength = nullptr);
    // Packs a leaf page into recordBuffer as WritePage packs it for a new
    // record. It reads and writes nothing else, so that another thread may
    // pack while this one writes. False when the coder fails (WritePage
    // then reports the page as it does).
    static bool PackLeafRecord(const uint8_t* page, uint8_t* recordBuffer, uint8_t* work);
    // Drops the leaf packings kept for the volume's pages, as it closes: a
    // volume opened later at its address would splice from them, and its
    // saves would pack differently from one run to the next.
    static void ForgetPackedLeaves(const DataBaseVolume* volume);
    // The buffers every tree of the process shares for page records.
    static uint8_t* RecordBuffer();
    static uint8_t* WorkArea();

    // --- The page cache ---

    // Without a current page the root's descriptor, else that of child
    // (current index) of the current page, read when needed; 0 for an empty
    // tree. Errors: 600, 601/3, 602, those of reading.
    uint32_t RootDescr();
    // A new empty leaf under the next provisional number (parent 0).
    uint32_t NewPageDescr();
    // Writes page d and moves it to its new block (patching the parent).
    void StorePage(uint32_t d, uint8_t* recordBuffer, uint8_t* work);
    // Drops page d; a block in the file goes to the released set.
    void DropPageDescr(uint32_t d);
    // Drops page d and its cached subtree; no block is released.
    void FreeSubtree(uint32_t d);
    // Drops every cached page; the next RefreshFromVolume reads the root entry.
    void Clear();
    // Descriptor of a cached page of this tree under block whose parent is
    // parentDescr, or 0. Nothing is read.
    uint32_t CachedChild(uint32_t parentDescr, uint32_t block);

    // --- Locks against other processes ---
    //
    // Every tree has a region of 1000 bytes in its volume file, chosen by
    // its ordinal: a reader locks the byte of its user slot for one lookup or
    // walk, a writer all of them for an update. A writer's UnlockWrite
    // writes the root entry with a new change count, which tells the other
    // processes to drop their cached pages of the tree.
    static constexpr uint32_t kLockBase = 0x700003E8;  // region of ordinal 0
    static constexpr uint32_t kLockLength = 1000;      // bytes of one region

    // Nested read lock. The first level locks the read byte (retried for
    // 20 seconds; not taken for a tree other than the main key while the
    // volume holds its permanent main-key read lock), then re-reads the
    // root entry. Inside the write lock only the depth grows. Errors: 732
    // "Sharing violation on read lock\n %s" with "(path area attribute)",
    // those of RefreshFromVolume (the byte is then given back, depth 0).
    void LockRead();
    // Errors: 600 without a read lock, 607 from the unlock.
    void UnlockRead();
    // Takes the whole region once, without retries (Locks retries), then
    // re-reads the root entry. A read byte held is given up first (the
    // range covers it) and the depth kept. Errors: 785 "Volume %s not
    // opened for modification" on a read-only volume, 607 when refused.
    void LockWrite();
    // Nothing without the write lock. Else flushes, writes the root entry
    // when pages changed, unlocks the region and, with a read depth, takes
    // the read byte again. Errors: 607 from the unlock or the read byte
    // (the depth is then 0); a failure of the flush or of the entry, raised
    // after the region is unlocked: the entry is then left as it was and
    // written by the next UnlockWrite.
    void UnlockWrite();
    // File offset k bytes into the tree's lock region.
    uint32_t LockOffset(uint32_t k) const { return kLockBase + (ordinal << 16) + k; }
    // The main key of a volume (area 0xFFFF, attribute 0).
    bool IsMainKeyTree() const { return area == 0xFFFF && attribute == 0; }

    // --- Root entry ---

    // Where the tree's 10-byte entry lies in the key-roots record and its
    // index there (which selects the tree's lock region).
    void SetRootEntry(uint32_t entryOffset, uint32_t ordinal);
    // Reads the tree's entry as the file holds it now (through the volume's
    // mapping of the entries when it has one). Errors: the file's.
    void ReadRootEntry(uint8_t* entry);
    // Advances the change count (0xFFFE wraps to 0) and writes
    // {change count, root, area, attribute} at the entry offset.
    void SaveRoot();

    // Progress of a database-wide flush: pages written so far of total.
    static void SetFlushProgress(uint32_t written, uint32_t total);

    // Under a use and a read lock, walks every key from the first with
    // Next; whatever is raised on the way (a damaged page, a lock refused)
    // adds (attribute << 16) | area to findings. Errors: 617, 652 from
    // findings.
    void Check(UnsortCore<uint32_t>& findings);

    // Under a use and a read lock, appends the blocks of the tree's page
    // records to blocks: the root and the children of every inner page.
    // Leaves are not read: the level whose first child is a leaf is taken
    // as the last. Errors: those of reading a page.
    void CollectPageBlocks(std::vector<uint32_t>& blocks);

    // Checks the cached pages of the tree: every descriptor is hashed under
    // its block, every cached child names its parent and its index there,
    // inner pages with cached children are in memory, no page is pinned,
    // wide or over-full, and only pages in memory are listed. Answers an
    // empty text when all holds, else the first fault found. Tests call it
    // between operations.
    std::string CheckInvariants();

    // --- State ---

    DataBaseVolume* Volume() const { return volume; }
    LinkHash& Cache() const { return *cache; }
    uint16_t Attribute() const { return attribute; }
    uint16_t Area() const { return area; }
    uint32_t Root() const { return root; }
    uint16_t ChangeCount() const { return changeCount; }
    uint16_t PositionCounter() const { return positionCounter; }
    uint32_t CurrentPage() const { return currentPage; }
    int32_t DirtyPages() const { return dirtyPages; }
    uint32_t Flags() const { return flags; }
    int32_t ReadDepth() const { return readDepth; }
    int32_t Users() const { return users; }
    int Compressed() const { return compressed; }
    uint32_t EntryOffset() const { return entryOffset; }
    uint32_t Ordinal() const { return ordinal; }
    const DocArray& ReleasedPages() const { return released; }
    // Drops every change not yet committed (cached pages, released blocks,
    // the pending root entry) and takes the committed root entry again, so
    // that a failed change is never written by a later commit.
    void Forget();
    // Frees the record at block once this tree's next commit is written,
    // with the pages that commit replaces: for a record the tree stops
    // naming (a document's old version under the main key).
    void ReleaseAfterCommit(uint32_t block) {
        released.Insert(block);
        flags |= kSaveRoot;
    }
    // A page's block into the released set, with its frame length when the
    // cache knows it (0: Committed reads the frame).
    void ReleasePage(uint32_t block, uint32_t length) {
        released.Insert(block);
        if (length) releasedLengths.push_back({block, length});
    }
    // Empties the released set without freeing anything.
    void ForgetReleased() {
        released.Clear();
        releasedLengths.clear();
    }

protected:
    // Raises 601 with the volume's path and detail.
    [[noreturn]] void Damaged(int32_t detail) const;
    // Raises 600 unless the tree holds its write lock.
    void RequireWriteLock() const;
    // For the key classes' destructors, while the key layout is there: gives
    // the write lock back (writing the changed pages), then drops the cached
    // pages. Errors are swallowed.
    void CloseQuietly();
    // The bytes of page d (loaded when needed).
    uint8_t* PageOf(uint32_t d) { return cache->EntryOf(d)->LoadPage(); }
    // Child pointer i of an inner page, and its location.
    uint32_t ChildAt(uint8_t* page, uint32_t i) { return btree_format::Get32(ChildSlot(page, i)); }
    uint8_t* ChildSlot(uint8_t* page, uint32_t i) { return page + btree_format::kKeyArea + KeyOffset(i, page) - 4; }
    // Sets parent and index of the cached child at each of the children
    // first..last of page d, found among the children of any of the given
    // former parents (0 entries ignored).
    void AdoptChildren(uint32_t d, uint32_t first, uint32_t last, const uint32_t* formerParents, int count);
    // Writes the changed pages of the subtree of d, children first.
    void WriteDirtyPages(uint32_t d, DataBaseYield* yield);
    // The same for root page d, going by the pages noted as changed rather
    // than by every cached page: in the order the walk above takes.
    void WriteChangedPages(uint32_t d, DataBaseYield* yield);
    // Notes page d as changed (Link::MarkChanged); without memory the next
    // flush walks the cached tree instead.
    void NoteChangedPage(uint32_t d) noexcept;
    // Keeps the noted pages that are still changed pages of this tree.
    void KeepChangedPages(std::vector<uint32_t>& pages);
    // Writes the page records WritePage kept back while gathering, in file
    // order, records that follow one another in one write.
    void WriteGatheredPages();
    void DropGatheredPages();
    // While gathering: the inner pages the flush will copy (the changed ones
    // and every ancestor of a changed page) get one run of blocks, so that
    // they leave in one write however deep the tree; ReturnInnerRun frees
    // what the flush did not use. Errors: those of ReserveRecord.
    void ReserveInnerRun();
    void ReturnInnerRun();
    // Asks the processor for the last packing of leaf d, which its splice
    // reads next: on a large volume it was written long ago.
    void PrefetchPackedLeaf(uint32_t d);
    // The current page, the root without keys, gives way to its only child,
    // which becomes the root, or the tree empties; no position is left.
    // Requires: the caller pins the current page.
    void DropEmptyRoot();
    // Pins the siblings of child k of the current (inner) page of count
    // keys: left when k >= 1, right when k < count. Leaves the current index
    // at k.
    void PinSiblings(uint32_t k, uint32_t count, std::optional<LinkRef>& left, std::optional<LinkRef>& right);

    // The index-key factory of a key class (FieldTypeRegistry::KeyFactory).
    // Errors: 652, those of the class's constructor.
    template <class Key>
    static BTree* NewKeyTree(DataBaseVolume* volume, uint16_t attribute, uint16_t area) {
        BTree* tree = new (std::nothrow) Key(volume, attribute, area);
        if (!tree) ThrowError(kErrNoMemory);
        return tree;
    }
    // Evicts the pages a forward step left behind (release).
    void ReleasePages(const uint32_t* pages, int count);

    int32_t dirtyPages = 0;            // cached pages marked changed, not written
    uint16_t area;                     // area of the indexed attribute; 0xFFFF whole volume
    uint16_t attribute;                // attribute number
    DataBaseVolume* volume;            // holder of the pages (not owned)
    LinkHash* cache;                   // the volume's page cache (not owned)
    uint16_t positionCounter = 0;      // advanced by inserts, deletes and evictions
    DocArray released;                 // blocks no longer used; freed by Committed
    // Frame lengths of released pages as read or written here: freeing them
    // needs no read of their frames.
    std::vector<std::pair<uint32_t, uint32_t>> releasedLengths;
    bool writeInPlace = false;         // Flush: the one changed page may be rewritten in place
    // Descriptors marked changed since they were last noted clean: every
    // changed page of the tree is among them (with stale ones and repeats
    // until the next flush or compaction). A flush visits only these, where
    // a walk of the cached tree grows with the volume.
    std::vector<uint32_t> changedPages;
    size_t changedCompactAt = 256;     // size at which the list drops stale entries
    bool changedPagesLost = false;     // a note failed: the next flush walks the tree
    bool gatherWrites = false;         // Flush: new page records wait for WriteGatheredPages
    uint32_t innerRun = 0;             // ReserveInnerRun: next free slot's first block
    uint32_t innerRunLeft = 0;         // slots left in it
    uint32_t innerRunBlocks = 0;       // blocks of a slot (an unpacked inner page's record)
    bool storingPages = false;         // StorePage: a changed page of the tree goes out
    uint32_t flags = 0;                // Flag bits
    int32_t readDepth = 0;             // nesting of read locks
    int32_t users = 0;                 // live BTreeUse holders
    int32_t compressed = 0;            // nonzero: 'S' records, else 'L'
    uint32_t currentPage = 0;          // descriptor of the current position; 0 none
    int32_t currentIndex = 0;          // key index in the current page
    uint32_t root = 0;                 // block of the root page; 0 empty tree
    uint16_t changeCount = kUnknownCount;  // of the root entry as last read or written
    uint32_t entryOffset = kNoEntry;   // file offset of the tree's root entry
    uint32_t ordinal = 0;              // index of that entry in the key-roots record
    int32_t readByte = 0;              // the read depth holds the read byte (covered by
                                       // the write range while the write lock is held)
    // Advanced whenever the keys may have changed: pages dropped (another
    // process committed, changes forgotten, a tree built anew), changes
    // discarded, a commit of our own.
    uint64_t generation = 0;
    bool unlockedRead = false;         // between BeginUnlockedRead and EndUnlockedRead

private:
    friend struct Link;
    friend class LinkHash;
    friend class BTreeUse;
    friend class IndexBuilder;  // makes a bulk-built tree's top page the root

    // The last key of the tree from the root, copied into key.
    int LastFromRoot(void* key);
    void StoreCursor(BTreeCursor* cursor);
    // Puts the current position on the key after key, from the cursor when
    // it is still valid, else by a search: 0 when none follows. Requires: a
    // BTreeUse.
    int StepPast(void* key, BTreeCursor* cursor, int release);
    void DropAllDescriptors();
    // The first fault of one cached page, or null.
    const char* CheckPage(uint32_t d);
    // Whether the pages are the committed tree: no write lock, no change of
    // ours pending.
    bool AsCommitted() const { return !(flags & (kWriteLocked | kSaveRoot)) && dirtyPages == 0; }

    // Asks the processor for the bytes of the leaf after leaf (a sibling
    // under the same parent) when its page is in memory, so that a listing
    // does not wait for each page in turn. Reads nothing, changes nothing.
    void PrefetchNextLeaf(uint32_t leaf);

    // The last CollectDocuments, taken at listingGeneration.
    DocArray listing;
    uint64_t listingGeneration = 0;
    bool listingKept = false;
};
