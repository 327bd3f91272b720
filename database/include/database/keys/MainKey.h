// The main key of a volume: the index of the volume as a whole (area
// 0xFFFF, attribute 0) that maps every document number of the volume to its
// document record, with the sets of the documents present in the volume and
// of those it marks as deleted.
//
// Entry (the 10-byte key, little-endian):
//   offset  size  field
//   0       4     document number (the order: unsigned)
//   4       4     block of the document's 'C' record; 0xFFFFFFFF: deleted
//                 here (no record in this volume)
//   8       2     check value of the record
//
// Sets: a number is present when the tree has an entry for it, deleted when
// that entry has no record. Both sets are stored as 'D' records (PageSet)
// named at header offsets 43 and 47; they are read at the first refresh that
// finds a change count this process does not know, rebuilt from the tree
// when a record is missing or damaged, and written by Flush (that is when
// the write lock goes) only when they changed, each set on its own. Lookups answer from the
// present set before they search, so numbers a volume does not hold cost no
// page reads.
//
// Every opened volume gets its main key once RegisterMainKey has run.
//
// Errors: those of FixedSizeKey; 603 "Record not found %lu" (argument 0)
// for deleting a number without entry; 601 "The database\n%s\nis
// corrupted" with the volume's path when the sets can be neither read nor
// rebuilt. One thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "database/keys/FixedSizeKey.h"
#include "database/keys/MainKeyIndex.h"
#include "database/keys/PageSet.h"

class MainKey : public FixedSizeKey, public MainKeyIndex {
public:
    static constexpr uint32_t kEntrySize = 10;

    // Requires and errors: those of BTree::BTree.
    explicit MainKey(DataBaseVolume* volume);
    // Releases the write lock (which flushes the sets), then the pages.
    ~MainKey() override;

    // The entry's bytes and back.
    static void PackEntry(const MainKeyIndex::Entry& entry, uint8_t* key);
    static MainKeyIndex::Entry UnpackEntry(const uint8_t* key);

    // --- Operations of the tree ---

    // When the sets changed, the header stops naming their records first
    // (a kill from here to the commit leaves no sets, which readers rebuild
    // from the tree); then the tree's pages.
    void Flush(DataBaseYield* yield) override;
    // After the root entry: the sets in records of their own, then the
    // header names them, then the old records and pages are freed.
    void Committed() override;
    // The sets in memory stay as they are; they are no longer written.
    void DiscardChanges() override;
    // Inserts or replaces the entry of its number: the number becomes
    // present, and deleted exactly when the entry has no record.
    void Insert(const void* entry) override;
    // Before a tree that was empty is written bottom-up from entries (one
    // per number): the sets and the changed numbers follow as the entries'
    // inserts would leave them. Requires: the write lock.
    void NoteBuiltEntries(const std::vector<MainKeyIndex::Entry>& entries);
    // Removes the entry and the number from both sets. Errors: 603.
    void Delete(const void* entry) override;
    // Writes the number into the first 4 bytes; the other 6 stay.
    void MakeKey(void* entry, const void* ignored, uint32_t number) override;
    // The number, also copied to out (4 bytes) when given.
    uint32_t SplitKey(const void* entry, void* out) override;
    // Mode 2: always 0 (no values); else the numbers.
    int CompareKeys(const void* a, const void* b, int mode) override;
    // BTree::RefreshFromVolume; when the change count moved, the sets are
    // read again (or rebuilt from the tree). Errors: 601 when that fails.
    int RefreshFromVolume() override;

    // --- What volumes and databases ask ---

    void SetRootEntry(uint32_t entryOffset, uint32_t ordinal) override;
    void LockRead() override;
    void UnlockRead() override;
    const DocArray& PresentSet() override { return present; }
    uint64_t PresentStamp() const override { return present.ShrinkStamp(); }
    const DocArray& DeletedSet() override { return deleted; }
    bool FindEntry(uint32_t number, MainKeyIndex::Entry& entry) override;
    bool SurelyAbsent(uint32_t number) override;

    // Walks every entry under a read lock: its number must be present, an
    // entry without record deleted, any other must name a document record;
    // afterwards no present number may be neither seen nor deleted. A
    // failure adds the main key's finding (area 0xFFFF, attribute 0:
    // 0xFFFF) once. Errors: 617, 652 from findings.
    // With records, receives {block, length} of each document record the
    // entries name; emptied when the walk fails.
    void Check(UnsortCore<uint32_t>& findings, std::vector<std::pair<uint32_t, uint32_t>>* records = nullptr);
    // Before the tree is rebuilt from the document records: the present set
    // becomes a copy of the deleted set. Requires: the write lock.
    void ResetPresentToDeleted();

    // The sets differ from their records.
    bool SetsChanged() const { return changed != 0; }

private:
    // Adds every number of the tree to the present set and those without
    // record to the deleted set, for the sets asked for (emptied first).
    void RebuildSets(bool rebuildPresent, bool rebuildDeleted);

    // The numbers whose entries changed since the last commit (those before
    // notedAhead told to the word places), and the tree's root and change
    // count before the first of them.
    std::vector<uint32_t> noted;
    size_t notedAhead = 0;
    uint32_t rootBefore = 0;
    uint16_t countBefore = 0;
    bool placesNoted = false;  // the word places' list holds this change
    void Note(uint32_t number);

    static constexpr uint32_t kPresentChanged = 1, kDeletedChanged = 2, kBothSets = 3;
    uint32_t changed = 0;      // the sets that differ from their records
    bool setsMissing = false;  // the header named no sound sets: they were rebuilt
    uint32_t pendingSets = 0;  // the sets the header names no longer, until Committed writes them
    uint32_t oldPresent = 0, oldDeleted = 0;  // their records before that
    // After a commit of this process that wrote the sets: the change count
    // it left and the records the header names. While the count is still
    // that, no other writer has committed, so the header and the records
    // hold what this process wrote.
    bool ownSets = false;
    uint16_t ownSetsCount = 0;
    uint32_t ownPresent = 0, ownDeleted = 0;
    bool OwnSetsStand() const { return ownSets && ChangeCount() == ownSetsCount; }
    PageSet present;       // header offset 43
    PageSet deleted;       // header offset 47
};

// Registers the main key's factory, unless another one is registered.
void RegisterMainKey();
