// Key arrays: the order of the documents of a set of volumes by one
// attribute, read lazily from the attribute's indexes in key order across
// the volumes, and the database's cache of them.
//
// An `SArray` walks the index of (area, field) of each of its volumes at
// once (SortKeyMerge, one SortKeyCursor per volume with that index), taking
// the smallest key (largest walking backwards) one entry per step; an entry
// whose document a later volume of the list holds or deletes is skipped, so
// a later volume overrides the earlier ones. Entries are kept in ascending
// key order (a backward walk inserts at the front; walk position i is then
// entry count - 1 - i); runs of two or more entries of one value are kept as
// tie groups {first walk position, length}. An array may begin at an anchor
// document: the walk is positioned at that document's key and must meet the
// document within 501 steps (600 otherwise).
//
// The tag of an entry is 0, except for attribute 1 (the name): the CRC-16
// of the key text with its zero, 0 replaced by 1 (SortValueCheck).
//
// `SortHash`, one per database (DataBaseCache::kSortKeys), owns the arrays,
// keyed by (direction, area, field), several per key when they cover other
// volumes. Sorts (`SortHashUser`) hold arrays by pointer; when the cache
// drops an array a user still holds it goes to the orphan list until no
// user holds it. The cache gives its oldest unheld array back when the page
// pool runs short, and drops everything when the volumes change.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Arrays.h"
#include "core/BufferHash.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "search/SortStores.h"

class SortHash;

#pragma pack(push, 1)
// Where and how a sort begins: position is the list position of the first
// entry placed (-1: the last position); document the document at whose key
// the walk starts (0 or kStart: the start of the walk); valueCheck the
// check of the value it starts at (attribute 1; 0 any); fromEnd 1 fills
// positions downwards; reverse inverts the direction of the walk.
struct SortAnchor {
    static constexpr uint32_t kStart = 0xFFFFFFFF;
    int32_t position;
    uint32_t document;
    uint16_t valueCheck;
    uint16_t fromEnd;
    uint16_t reverse;

    bool operator==(const SortAnchor& other) const {
        return position == other.position && document == other.document && valueCheck == other.valueCheck &&
               fromEnd == other.fromEnd && reverse == other.reverse;
    }
    // The walk runs backwards.
    int Backward() const { return (fromEnd ^ reverse) & 1; }
};
#pragma pack(pop)
static_assert(sizeof(SortAnchor) == 14, "anchors are 14 bytes");

// The list from its head, and from its tail filling upwards from the end.
inline constexpr SortAnchor kHeadAnchor{0, 0, 0, 0, 0};
inline constexpr SortAnchor kTailAnchor{-1, SortAnchor::kStart, 0, 1, 0};

// Volume numbers, ascending.
using SortVolumes = std::vector<uint32_t>;

// The attribute flag of fields sorted descending by definition.
constexpr uint16_t kSortedDescending = 0x0004;

// The check of a key text and its zero: CRC-16, 0 replaced by 1.
uint16_t SortValueCheck(const uint8_t* text, uint32_t length);

// One volume's index in a merged walk.
struct SortKeyCursor {
    BTree* tree = nullptr;           // the volume's index (not owned)
    uint32_t position = 0;           // of the volume in the database
    std::vector<uint8_t> key;        // current key
    BTreeCursor cursor{};            // where the walk stands in the tree
    bool live = false;               // key holds a key not taken yet
    DocArray later;                  // held or deleted by later volumes of the list
    uint16_t changeCount = 0;        // of the index when the array began
};

class SArray {
public:
    static constexpr uint32_t kAnchorSteps = 501;

    // Reads nothing but the indexes' change counters and the later volumes'
    // document sets. backward: the array's direction (the walk inverts it
    // for fields sorted descending by definition). Errors: 732, 652.
    SArray(uint16_t area, uint16_t field, int backward, const SortVolumes& volumes, DataBase& database,
           uint32_t startDocument, uint16_t startCheck);
    SArray(const SArray&) = delete;
    SArray& operator=(const SArray&) = delete;
    ~SArray();

    // Takes walk entries under the indexes' read locks until the array
    // holds the walk position or is complete. Errors: 600 when the anchor is
    // not met, 732, those of the indexes.
    void Fill(uint32_t walkPosition) {
        // A sort mostly asks for entries the array holds already.
        if (walkPosition >= entries.Count()) FillMore(walkPosition);
    }
    // One step of the walk; false when the array is complete.
    bool Step();

    SortedIdStore::Entry EntryAt(uint32_t walkPosition) {
        return entries.At(walkBackward ? entries.Count() - 1 - walkPosition : walkPosition);
    }
    // Whether the walk position lies in a run of equal values after the
    // run's first entry.
    bool ContinuesRun(uint32_t walkPosition) {
        if (walkPosition >= entries.Count()) return false;
        if (walkPosition > runStart) return true;  // inside the run still open
        if (walkPosition >= quietFrom && walkPosition <= quietTo) return false;
        return InClosedRun(walkPosition);
    }
    TieGroupStore::Group TieGroupAt(uint32_t i) { return ties.At(i); }
    uint32_t Count() const { return entries.Count(); }
    uint32_t TieGroupCount() const { return ties.Count(); }
    bool Complete() const { return complete; }
    // The documents of the entries taken so far, gathered when asked.
    const DocArray& Documents();
    // The documents the whole walk yields, taken from the indexes in one
    // pass each without ordering them; kept for the array's life.
    // Errors: those of the indexes.
    const DocArray& ValuedDocuments();

    // Whether every index is unchanged since the array began.
    bool OpenReaders();
    void CloseReaders() {}

    // How many of the array's volumes lie beyond the asked ones when it
    // covers them all (an empty list asks for every volume), else -1.
    int32_t Cover(const SortVolumes& asked) const;

    uint16_t Area() const { return area; }
    uint16_t Field() const { return field; }
    int Direction() const { return direction; }
    uint32_t StartDocument() const { return startDocument; }
    uint16_t StartCheck() const { return startCheck; }
    const SortVolumes& Volumes() const { return volumes; }

    uint32_t lastUse = 0;  // the cache's use counter when last handed out

private:
    void FillMore(uint32_t walkPosition);
    // ContinuesRun over the closed runs.
    bool InClosedRun(uint32_t walkPosition);
    // Positions the cursors at the start or at the anchor's key; true when
    // they stand at the anchor's key.
    bool StartWalk();
    // The next merged entry, or false at the end; key in current.
    bool NextMerged(uint32_t& document);
    void Advance(SortKeyCursor& c);
    // Takes the entry of a key buffer.
    void Take(uint32_t document, const uint8_t* key);
    // Take for text keys: a value is the same as the one before exactly
    // when its text is.
    void TakeText(uint32_t document, const uint8_t* key);
    // The tag of a key buffer's text: its check value with the zero after.
    static uint16_t TextTag(const uint8_t* key);
    // Appends the entry (puts it first walking backward), closing the run
    // open unless its value is the same.
    void Enter(uint32_t document, uint16_t tag, bool sameValue);
    // One index: up to n keys taken in one pass over its leaves; false
    // when the walk is complete.
    bool StepMany(uint32_t n);
    // The bytes of a key buffer that hold its key.
    uint32_t KeyBytes(const uint8_t* key) const;
    void CloseRun();

    uint16_t area;
    uint16_t field;
    int direction;                    // as asked
    bool walkBackward;                // direction inverted by the definition
    SortVolumes volumes;
    DataBase& database;
    uint32_t startDocument;
    uint16_t startCheck;
    std::vector<SortKeyCursor> cursors;  // in database order
    std::vector<uint8_t> current, previous;
    bool started = false;
    bool complete = false;
    bool nameTags = false;            // tags are name checks
    bool varKeys = false;             // the indexes' keys are VarSizeKey's
    bool textKeys = false;            // and StringKey's: equal values are equal bytes
    uint16_t previousTag = 0;         // of the entry taken last
    uint32_t runStart = 0;            // walk position where the current run began
    uint32_t tieHint = 0;             // the tie group ContinuesRun found last
    uint32_t quietFrom = 1, quietTo = 0;  // walk positions found to continue no run
    SortedIdStore entries;            // ascending key order
    TieGroupStore ties;               // in walk order
    DocArray documents;               // of the first documentsTaken entries taken
    uint32_t documentsTaken = 0;
    DocArray valued;                  // ValuedDocuments, once known
    bool valuedKnown = false;
};

// A holder of a key array of a SortHash: linked into its owner's users for
// its lifetime.
class SortHashUser {
public:
    // owner may be null: nothing is linked.
    explicit SortHashUser(SortHash* owner);
    SortHashUser(const SortHashUser&) = delete;
    SortHashUser& operator=(const SortHashUser&) = delete;
    virtual ~SortHashUser();

    // Forget the array held.
    virtual void DropArray() {}
    // Whether array is the one held.
    virtual int UsesArray(SArray* /*array*/) { return 0; }

    SortHash* Owner() const { return owner; }

private:
    friend class SortHash;
    SortHash* owner;
    SortHashUser* next = nullptr;
};

class SortHash : public DataBaseCache {
public:
    struct Entry {
        uint32_t lastUse;
        SArray* array;  // owned
    };

    explicit SortHash(DataBase& database);
    ~SortHash() override;

    // The factory of the database's sort-key cache.
    static DataBaseCache* Make(DataBase& database);
    // The sort-key cache of database; null when it has none.
    static SortHash* Of(DataBase* database);

    // The array of (area, field) in the anchor's direction over the volumes
    // (empty: all), reused when a cached one covers them and began at the
    // anchor's document, else new. Errors: 617, 652, 732.
    SArray* GetKeys(uint16_t area, uint16_t field, const SortAnchor* anchor, const SortVolumes& volumes);
    // GetKeys, and when the array's indexes changed since it began, the
    // cache is released and a new array made.
    SArray* GetCurrentKeys(uint16_t area, uint16_t field, const SortAnchor* anchor, const SortVolumes& volumes);
    // Whether a complete array covering the volumes is cached.
    bool HasKeys(uint16_t area, uint16_t field, const SortAnchor* anchor, const SortVolumes& volumes);
    // Drops the first array of the key.
    void Discard(uint16_t area, uint16_t field, int direction);
    // Every user drops its array; every array goes.
    void Release();
    // The pool's request: deletes the array unused longest that no user
    // holds; 1 when one went.
    int FreeMemory();
    // Deletes the orphans no user holds.
    void PurgeOrphans();
    void Clear() override { Release(); }

    uint32_t Count() const { return entries.Count(); }
    uint32_t OrphanCount() const { return orphans.Count(); }
    SArray* ArrayAt(uint32_t i) const { return entries[i].array; }
    DataBase& Database() const { return database; }

private:
    friend class SortHashUser;

    class PoolUser final : public BuffersUser {
    public:
        explicit PoolUser(SortHash& hash) : hash(hash) {}
        ~PoolUser() = default;
        int Release() override { return hash.FreeMemory(); }

    private:
        SortHash& hash;
    };

    // First entry not ordering before (direction, area, field).
    uint32_t LowerBound(int direction, uint16_t area, uint16_t field) const;
    bool Held(SArray* array) const;
    // Deletes the array, or keeps it as an orphan while a user holds it.
    void Drop(SArray* array);

    UnsortCore<Entry, 10, 1> entries;  // by (direction, area, field)
    uint32_t uses = 0;                 // GetKeys calls
    SortHashUser* users = nullptr;
    UnsortCore<SArray*, 10, 1> orphans;
    DataBase& database;
    PoolUser pool{*this};
};
