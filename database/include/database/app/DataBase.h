// A database: an ordered set of open volumes seen as one.
//
// Document numbers are global across the set. The same number may be
// stored in several volumes; a later volume overrides the earlier ones,
// which is how update volumes and the user's own volume replace or hide
// documents of the main volumes. The database merges the structures of its
// volumes, finds the volume that holds a document, hands out new document
// numbers, locks documents against saving by other processes, and owns the
// caches that sit on it.
//
// Each volume of the set carries a volume number that stays with it while
// the set changes. The database holds one reference to each volume
// (AllOpenVolums); several databases may share a volume.
//
// Locks between processes, in every volume file of the set: one byte at
// 0x80000000 | document number while a process saves or creates that
// document, taken on every volume in set order and never retried; the read
// locks of the main keys, taken from the last volume to the first.
//
// One thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Arrays.h"
#include "core/VolumeList.h"
#include "database/DataBaseErrors.h"
#include "database/volume/OpenModes.h"
#include "database/wordindex/UserDictionaries.h"

class DataBase;
class DataBaseVolume;
class DataBaseYield;
class DefAreas;
class Doc;
class DocArray;
class HashDocArray;
class LanguageSpecificInfo;
class MainKeyIndex;
class SharedDoc;

constexpr uint16_t kNoVolume = 0xFFFF;   // no volume number / position
constexpr uint16_t kAppend = 0xFFFF;     // position: after the last volume
constexpr uint16_t kNextNumber = 0xFFFF; // volume number: the next free one

// A cache that sits on a database (sort keys, forms, search results, short
// reads, document sets, search objects) and is dropped when the database
// changes. The subsystem that owns a kind registers its factory; every
// database then makes one of that kind.
class DataBaseCache {
public:
    enum Kind : int {
        kSortKeys = 0,     // sort-key arrays; releasing drops those no user pins
        kForms,            // form documents
        kConditions,       // results of search conditions
        kShortReads,       // short document reads
        kDocumentSets,     // document sets
        kSearchObjects,    // the table of search objects
        kKindCount
    };
    using Factory = DataBaseCache* (*)(DataBase& database);

    virtual ~DataBaseCache() = default;
    // Drops what the cache holds.
    virtual void Clear() = 0;

    // Registers the factory of a kind (null: databases have no such cache).
    static void Register(Kind kind, Factory factory);
};

// A range of new document numbers: current advances from first as numbers
// are handed out.
struct DocNumberRange {
    explicit DocNumberRange(uint32_t n) : first(n), current(n) {}
    uint32_t first;
    uint32_t current;
};

class DataBase {
public:
    struct VolumeDescr {
        uint32_t number;         // volume number
        DataBaseVolume* volume;  // one reference held
    };

    // Empty set with its caches. Fills the default language block from the
    // language library and hands the library's word-form entry points to
    // the dictionaries. Errors: 682 when the library lacks its tables.
    DataBase();
    DataBase(const DataBase&) = delete;
    DataBase& operator=(const DataBase&) = delete;

    // Fills document with a document no volume stores; 1 when it did. The
    // base answers 0.
    virtual int ReadVirtualDocument(Doc* document, uint32_t id);
    // Clears the caches, releases every volume and the merged structure.
    virtual ~DataBase();
    // The refresh after the volume set changed: releases the sort keys and
    // clears the caches of forms, search results, short reads and document
    // sets.
    virtual void ClearCaches();
    // The status-bar progress of long runs over the database: begun with a
    // text, a sample of the widest right-hand text and a total; stepped with
    // a right-hand text and the amount done, or with a percentage of done
    // over total ("%u %%"); ended. The base goes to the application shell's
    // hooks (nothing shows without them).
    virtual void BeginStatusProgress(const char* text, const char* rightText, uint32_t total);
    virtual void EndStatusProgress();
    virtual void StepStatusProgress(const char* text, uint32_t done);
    // The word-form services and user dictionaries searches use.
    virtual UserDictionaries& Dictionaries() { return dictionaries; }
    // The language block of the last volume; the default one without
    // volumes.
    virtual LanguageSpecificInfo* GetLanguageInfo() const;

    // --- The set ---

    // Opens path (AllOpenVolums::Open) and inserts it (InsertVolume).
    void AddVolume(const char* path, uint16_t position, uint16_t number, OpenAccess access, uint32_t flags);
    // Inserts at position (kAppend: at the end) under number (kNextNumber:
    // the one after the last given), adds a reference, rebuilds the
    // structure. A failure leaves the set as it was. Errors: 953 for a
    // volume of a file already in the set; 600 for a position past the end;
    // 696 when the structures disagree.
    void InsertVolume(DataBaseVolume* volume, uint16_t position, uint16_t number);
    // Removes and releases the volume at position and rebuilds the
    // structure; answers 0, or 1 without effect for a position past the set.
    int RemoveVolume(uint16_t position);
    // Moves a volume so that it ends up at position to. Errors: 600 out of
    // range.
    void MoveVolume(uint16_t from, uint16_t to);

    // Walks the volumes in set order, handing each to visit when given.
    using VolumeVisitor = void (*)(DataBaseVolume& volume, void* userData);
    void VisitVolumes(VolumeVisitor visit = nullptr, void* userData = nullptr);

    uint32_t VolumeCount() const { return volumes.Count(); }
    DataBaseVolume* GetVolume(uint32_t position) const;
    DataBaseVolume* FindVolumeByNumber(uint32_t number) const;
    uint16_t VolumeIndexByNumber(uint32_t number) const;
    uint16_t VolumeNumber(const DataBaseVolume* volume) const;
    uint32_t VolumeNumberAt(uint32_t position) const { return volumes[position].number; }

    // Merges the structures of the volumes without flag 0x08 anew, in set
    // order. Errors: 696; the merged structure then holds the volumes before
    // the failing one.
    void RebuildStructure();
    // The merged structure; never null after construction.
    DefAreas* Structure() const { return structure; }
    // The volumes of the set sorted by address, rebuilt with the structure.
    const VolumeList& Volumes() const { return volumeList; }

    // --- Documents ---

    // From position start (the last volume when start is past the set) down
    // to the first: the first volume whose main key has a record for the
    // number. None, with accept: FindDocumentEntry with accept. Null and
    // kNoVolume when none answers.
    DataBaseVolume* VolumeOfDocument(uint32_t number, uint32_t& block, uint16_t& volumeNumber, int accept = 0,
                                     uint32_t start = 0xFFFF);
    // From the last volume to the first, the first main key with an entry
    // that has a record (any entry with accept).
    DataBaseVolume* FindDocumentEntry(uint32_t number, uint32_t& block, uint16_t& volumeNumber, int accept);
    // Whether that volume holds the number and does not mark it deleted.
    bool IsDocumentInVolume(uint32_t number, uint32_t volumeNumber);
    // Whether the newest volume holding the number still has a record with
    // that check value.
    bool IsDocumentUnchanged(uint32_t number, uint16_t check);
    // Adds the documents present in any volume to result.
    void AllDocuments(DocArray& result);
    // Adds to result the candidates that exist: a document deleted in a
    // later volume does not come back from an earlier one.
    void SelectExistingDocuments(DocArray& result, const DocArray& candidates);
    // Whether some volume has a record for a document of the set.
    bool HasAnyDocumentOf(const DocArray& set);
    // False when some volume has the attribute in its structure but no
    // index tree for it.
    bool IsWordIndexedEverywhere(uint16_t area, uint16_t attribute) const;

    // --- Indexes ---

    // Writes the changed pages of the attribute trees of every volume (in
    // set order, each volume's in the order of its index list); the main
    // keys and word indexes are flushed by their own write locks. The yield
    // sees (9014, pages written, total) with the total of the trees' dirty
    // counts. When a flush fails, every tree is flushed once more and the
    // failure is raised (or one of that second pass instead).
    void FlushIndexes(DataBaseYield* yield);

    // A new document number, locked on every volume (the saver unlocks it).
    // Starts after range->current when that is nonzero, else after the
    // number base of volume; skips numbers any volume holds and numbers
    // another process has locked. Errors: 600 without range and volume,
    // with a range at 0 and no volume, or past 0x7FFFFFFF; 732.
    uint32_t NewDocumentNumber(DocNumberRange* range, DataBaseVolume* volume);
    // Takes or releases the lock of the number on every volume. A refused
    // lock undoes the locks taken before it. kTake, a document's editor,
    // waits out a new-number probe's hold of a few microseconds; kTry, the
    // probe, gives up at once. Errors: 607 "Sharing violation".
    enum class DocumentLock { kRelease, kTake, kTry };
    void LockDocument(uint32_t number, DocumentLock lock);
    int32_t DocumentLocks() const { return documentLocks; }

    // Nested read locks of every main key (DataBaseReadLock). The first
    // level locks from the last volume to the first; a failure releases
    // what was taken. Errors: 732.
    void LockMainKeys();
    void UnlockMainKeys();

    // --- Language and caches ---

    // The cache of that kind; null when no factory is registered.
    DataBaseCache* Cache(DataBaseCache::Kind kind) const { return caches[kind]; }
    // Drops the sort keys no user pins.
    void ReleaseSortKeys();

    // The document read in short form (its short-data fields), shared, with
    // one reference for the caller (SharedDoc::Release). Errors: those of
    // the read (603 when no volume holds the number).
    SharedDoc* ReadShortDoc(uint32_t number);
    // The cache of the document sets of embedded lists.
    HashDocArray* DocumentSets() const;

protected:
    void ClearCache(DataBaseCache::Kind kind);

private:
    void RebuildVolumeList();
    void LockDocumentOnce(uint32_t number, DocumentLock lock);
    uint32_t TakeSurelyFreeNumber(uint32_t after);
    uint32_t FirstUntakenNumber(uint32_t after);

    // Runs of taken numbers that new-number searches went past: every number
    // in (after, first) was in some volume's present set while each main
    // key showed the stamp noted. A set that only gains numbers keeps its
    // stamp, so a later search from inside a run starts at its end instead
    // of crossing every number in use.
    struct TakenRun {
        uint32_t after, first;
    };
    std::vector<std::pair<const MainKeyIndex*, uint64_t>> takenStamps;
    std::vector<TakenRun> takenRuns;

    DefAreas* structure = nullptr;                 // merged structure, one reference
    uint32_t lastVolumeNumber = 0;                 // given to the last volume inserted without one
    UnsortCore<VolumeDescr> volumes;               // in set order
    UserDictionaries dictionaries;                 // word-form services
    DataBaseCache* caches[DataBaseCache::kKindCount] = {};  // owned; null where no factory
    int32_t documentLocks = 0;                     // +1 per lock, -1 per unlock
    VolumeList volumeList;                         // volume pointers sorted by address
    int32_t mainKeyLocks = 0;                      // nesting of LockMainKeys
    UnsortCore<MainKeyIndex*> lockedKeys;          // read-locked by the first level
};

// Holds the read locks of every main key of a database for a scope.
class DataBaseReadLock {
public:
    explicit DataBaseReadLock(DataBase& database) : database(database) { database.LockMainKeys(); }
    ~DataBaseReadLock() { database.UnlockMainKeys(); }
    DataBaseReadLock(const DataBaseReadLock&) = delete;
    DataBaseReadLock& operator=(const DataBaseReadLock&) = delete;

private:
    DataBase& database;
};
