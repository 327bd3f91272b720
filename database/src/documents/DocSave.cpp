// Documents: choosing the volume, beginning and ending a save, storing, and
// the index upkeep of volume maintenance.
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/Update.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/keys/MainKey.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "documents/RecordEntries.h"
#include "documents/SaveJournal.h"

namespace {

using record_entries::FreeQuietly;
using record_entries::PutEntry;

constexpr uint8_t kDocumentRecord = 'C';
constexpr uint16_t kSaveVolumeTrees = 0xFFFF;
constexpr uint16_t kSaveMainKeyAttribute = 0;
// Volumes a document is never saved into, and those a scan for one skips.
constexpr uint32_t kNoSave = kVolumeReadOnly | kVolumeProgramFolder | kVolumeUpdate;
constexpr uint32_t kNoScan = kNoSave | kVolumeUser;

BTree* MainTreeOf(DataBaseVolume* volume) {
    BTree* tree = volume->FindIndex(kSaveVolumeTrees, kSaveMainKeyAttribute);
    if (!tree || !volume->GetMainKey()) ThrowError(kErrInternal, 0, volume->Name());
    return tree;
}

// The volume's main-key entry of the number, under a read lock.
bool StoredEntry(DataBaseVolume* volume, uint32_t number, MainKeyIndex::Entry& entry) {
    MainKeyIndex* key = volume->GetMainKey();
    if (!key) return false;
    MainKeyReadLock lock(*key);
    return key->FindEntry(number, entry);
}

// Writes text as a new document record; answers its block. A failure frees
// the blocks it took once their frame is written.
uint32_t WriteRecord(DataBaseVolume* volume, VirtualText& text, uint16_t crc) {
    uint32_t block = MainKeyIndex::kNoRecord;
    const uint32_t size = text.Size();
    try {
        if (volume->SpansGroups() && volume->BlocksForLength(size) >= volume->BlocksPerGroup()) {
            // Its data steps over the maps of the groups it crosses.
            DataBaseVolumeIO record(volume, size, kDocumentRecord, crc);
            block = record.Record();
            text.Seek(0);
            text.SaveTo(record);
        } else {
            // Frame and data in one write.
            std::vector<uint8_t> image(volume_format::kFrameSize + size_t(size));
            volume_format::Put32(image.data() + volume_format::kFrameLength, size);
            image[volume_format::kFrameType] = kDocumentRecord;
            volume_format::Put16(image.data() + volume_format::kFrameCheck, crc);
            text.Seek(0);
            if (size) text.Read(image.data() + volume_format::kFrameSize, size);
            block = volume->ReserveRecord(size, kDocumentRecord);
            volume->SeekBlock(block);
            volume->Write(image.data(), uint32_t(image.size()));
        }
    } catch (const Error&) {
        if (block != MainKeyIndex::kNoRecord) FreeQuietly(volume, block);
        throw;
    }
    return block;
}

// A lock set of the caller's, or one owned by the operation.
class LockSet {
public:
    explicit LockSet(Locks* given) : set(given) {
        if (!set) {
            own = std::make_unique<Locks>();
            set = own.get();
        }
    }
    Locks* operator->() const { return set; }
    Locks& operator*() const { return *set; }
    Locks* Get() const { return set; }
    bool Own() const { return own != nullptr; }
    // Deletes an own set, releasing the write locks it still holds.
    void Done() { own.reset(); }

private:
    std::unique_ptr<Locks> own;
    Locks* set;
};

}  // namespace

// --- Where a save goes ---

DataBaseVolume* Doc::VolumeForSave() {
    if (volumeNumber != kNoVolumeNumber) {
        DataBaseVolume* volume = database->FindVolumeByNumber(uint32_t(volumeNumber));
        if (volume && !(volume->Flags() & kNoSave)) return volume;
    }
    uint32_t block = 0;
    uint16_t found = kNoVolumeNumber;
    DataBaseVolume* holder = number ? database->VolumeOfDocument(number, block, found) : nullptr;
    if (holder && !(holder->Flags() & kNoSave)) return holder;
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (!(volume->Flags() & kNoScan) && HoldsArea(volume, area)) return volume;
        if (volume == holder) break;  // earlier volumes are hidden by the holder
    }
    return nullptr;
}

DataBaseVolume* Doc::LockedVolumeForSave() {
    constexpr uint32_t kNotTheUsers = kVolumeProgramFolder | kVolumeUpdate | kVolumeUser;
    auto locked = [](const DataBaseVolume* v) {
        return v && (v->Flags() & kVolumeReadOnly) && !(v->Flags() & kNotTheUsers);
    };
    uint32_t block = 0;
    uint16_t found = kNoVolumeNumber;
    DataBaseVolume* holder = number ? database->VolumeOfDocument(number, block, found) : nullptr;
    if (holder) return locked(holder) ? holder : nullptr;
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(i);
        if (locked(volume) && HoldsArea(volume, area)) return volume;
    }
    return nullptr;
}

// --- Beginning and ending ---

void Doc::BeginSave(DocNumberRange* range, DataBaseVolume* volume, LockNumber lock) {
    EndSave();
    storedArea = kNoArea;
    DataBaseVolume* target = volume ? volume : VolumeForSave();
    if (!target) {
        // Where only a volume's read-only lock stands in the way, the user is
        // told which volume and where the lock is opened.
        if (DataBaseVolume* locked = LockedVolumeForSave()) ThrowError(kErrVolumeReadOnly, 0, locked->Name());
        ThrowError(kErrNoVolumeToSave);
    }
    if (target->Flags() & kVolumeNoAccess) ThrowError(kErrVolumeDenied, 0, target->Name());
    if (volume && (target->ReadOnly() || !HoldsArea(target, area))) ThrowError(kErrVolumeDenied, 0, target->Name());
    targetVolume = target;
    bool locked = false;
    try {
        if (number == 0) {
            number = database->NewDocumentNumber(range, target);
            locked = true;
        } else {
            if (lock == LockNumber::kYes) {
                database->LockDocument(number, DataBase::DocumentLock::kTake);
                locked = true;
            }
            CollectStoredVersion(target);
        }
    } catch (const Error& e) {
        targetVolume = nullptr;
        pool.Clear();
        try {
            wordValues.Clear();
        } catch (const Error&) {
            // The word values go with the document; a failure here loses nothing stored.
        }
        if (locked) {
            try {
                database->LockDocument(number, DataBase::DocumentLock::kRelease);
            } catch (const Error&) {
                // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
            }
        }
        if (e.Code() == kErrSharing) ThrowError(kErrDocumentLocked);
        throw;
    }
    numberLocked = locked ? 1 : 0;
    saveBegun = 1;
}

void Doc::CollectStoredVersion(DataBaseVolume* volume) {
    const bool readHere = volumeNumber != kNoVolumeNumber && volumeNumber == database->VolumeNumber(volume);
    MainKeyIndex::Entry entry{};
    const bool stored = StoredEntry(volume, number, entry) && entry.block != MainKeyIndex::kNoRecord;
    // Fields read from this volume, changed here or not, were made from the
    // version read: another process's newer version is not overwritten.
    if (readHere && stored && entry.check != recordCrc) ThrowError(kErrDocumentChanged);
    if (readHere && !IsModified()) {
        // The fields stand for the stored version.
        // The fields are the stored version.
        CollectIndexKeys(volume, 0, &pool);
        IndexWords(volume, 0, database);
        storedArea = area;
        return;
    }
    pool.Clear();
    if (!stored) return;
    Doc old(database);
    DataBaseVolumeIODoc record(volume, entry.block);
    old.ReadFromRecord(record);
    old.CollectIndexKeys(volume, 0, &pool);
    // The stored version's word values are this document's starting point.
    old.IndexWordsInto(volume, 0, database, wordValues);
    storedArea = old.Area();
}

void Doc::EndSave() {
    const int begun = saveBegun, mine = numberLocked;
    saveBegun = 0;
    numberLocked = 0;
    targetVolume = nullptr;
    pool.Clear();
    bool failed = false;
    Error failure(0);
    if (begun) {
        // A number the caller locked is unlocked too; one nobody locked
        // (a save begun without locking) cannot be, which is no failure.
        try {
            database->LockDocument(number, DataBase::DocumentLock::kRelease);
        } catch (const Error& e) {
            if (mine) {
                failure = e;
                failed = true;
            }
        }
    }
    wordValues.Clear();
    if (failed) throw failure;
}

void Doc::FixOwnNumberFields() {
    bool holds = false;
    TavrixField* f = FindField(kLinkFieldType, kOwnNumberField);
    while (f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == kOwnNumberField) {
        TavrixField* next = NextField(f);
        if (f->GetValue() == number && number != 0 && !holds) {
            holds = true;
        } else {
            RemoveField(f);
        }
        f = next;
    }
    if (holds || number == 0) return;
    auto own = std::make_unique<LinkField>(kOwnNumberField, number);
    AddField(own.get());
    own.release();
}

void Doc::SetOwnNumberField(uint32_t newNumber) {
    const int begun = saveBegun;
    EndSave();
    number = newNumber;
    FixOwnNumberFields();
    volumeNumber = kNoVolumeNumber;
    if (begun) BeginSave(nullptr, nullptr, LockNumber::kYes);
}

// --- Storing ---

void Doc::Store(Locks* given) {
    if (!saveBegun || !targetVolume || number == 0) ThrowError(kErrDocumentLocked);
    DataBaseVolume* volume = targetVolume;
    LockSet locks(given);
    FixOwnNumberFields();
    BTree* mainTree = MainTreeOf(volume);
    locks->Add(mainTree);
    if (BTree* words = volume->WordIndex()) locks->Add(words);
    CollectIndexKeys(volume, 1, &pool);
    pool.CollectTrees(*locks);

    VirtualText text;
    Write(text, volume);
    const uint16_t crc = text.Crc16(0);
    IndexWords(volume, 1, database);
    locks->LockAll();
    // The allocation maps stay locked and cached across the steps below;
    // each step still writes its map changes where it would alone.
    AllocationMapHold maps(volume->AllocationMap());

    // Order on disk: the new record; the attribute indexes and the word
    // index; then the main-key entry naming the new record, whose commit (its
    // root entry) is the save's; the old record is freed only after that
    // (with the main key's replaced pages). A failure before the main key's
    // commit leaves the old version named and frees the new record; once the
    // main key is committed the save has happened and reports success.
    // With the save's own locks nothing but its main-key entry names the
    // new record's blocks: their map bits go out with the next map write
    // (the trees' pages'), at the latest just before that entry.
    uint32_t block;
    if (locks.Own()) {
        AllocationMapDefer defer(volume->AllocationMap());
        block = WriteRecord(volume, text, crc);
    } else {
        block = WriteRecord(volume, text, crc);
    }
    try {
        // Until the main key names the record, the journal tells the next
        // open that the indexes may describe it.
        NoteUncommittedSave(volume, number, block, crc);
    } catch (const Error&) {
        FreeQuietly(volume, block);
        throw;
    }
    if (locks.Own()) {
        try {
            pool.Flush(nullptr);
            database->FlushIndexes(nullptr);
            for (uint32_t i = 0; i < locks->Count(); ++i)
                if (locks->TreeAt(i) != mainTree) locks->ReleaseAt(i);
            volume->AllocationMap().WriteDeferred();
        } catch (const Error&) {
            FreeQuietly(volume, block);
            throw;
        }
    }
    MainKeyIndex::Entry old{};
    const bool replaced = volume->GetMainKey()->FindEntry(number, old) && old.block != MainKeyIndex::kNoRecord;
    try {
        PutEntry(mainTree, number, block, crc);
    } catch (const Error&) {
        // Nothing may commit a half-made change: the main key forgets it.
        bool forgotten = true;
        try {
            mainTree->Forget();
        } catch (const Error&) {
            forgotten = false;
        }
        if (forgotten) FreeQuietly(volume, block);
        throw;
    }
    if (replaced && old.block != block) mainTree->ReleaseAfterCommit(old.block);
    if (locks.Own()) {
        try {
            locks->Release(mainTree);
        } catch (const Error&) {
            // Not committed, and the change must not ride on a later commit.
            // The new record stays taken (a pack frees it): whether the failed
            // write reached the file is not known.
            try {
                mainTree->Forget();
            } catch (const Error&) {
                // Cleanup on a path already failing: the first error goes on.
            }
            throw;
        }
        locks.Done();
    } else {
        pool.Flush(nullptr);
    }
    recordCrc = crc;
    volumeNumber = database->VolumeNumber(volume);
    QueueDocUpdate(number, area);
}

// --- Volume upkeep ---

void Doc::ReindexInVolume(Locks* given, DataBaseVolume* volume, uint32_t block, Words words) {
    LockSet locks(given);
    targetVolume = volume;
    BTree* mainTree = MainTreeOf(volume);
    locks->Add(mainTree);
    pool.Clear();
    CollectIndexKeys(volume, 1, &pool);
    if (words == Words::kEnter) IndexWords(volume, 1, database);
    pool.CollectTrees(*locks);
    locks->LockAll();
    PutEntry(mainTree, number, block, recordCrc);
    pool.Flush(nullptr);
    if (locks.Own()) {
        database->FlushIndexes(nullptr);
        locks.Done();
    }
}

void Doc::RemoveFromIndexes(Locks* given, DataBaseVolume* volume) {
    LockSet locks(given);
    TavrixFields::Clear();
    CollectIndexKeys(volume, 1, &pool);
    IndexWords(volume, 1, database);
    pool.CollectTrees(*locks);
    if (BTree* words = volume->WordIndex()) locks->Add(words);
    locks->LockAll();
    pool.Flush(nullptr);
    if (locks.Own()) {
        database->FlushIndexes(nullptr);
        locks.Done();
    }
}
