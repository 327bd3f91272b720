// A document of a database: a field set with its number and area, bound to
// one database, read from the volume that holds its number and saved back
// under the multi-user locks.
//
// Saving, in the order callers use it:
//   BeginSave  chooses the volume (VolumeForSave unless one is named), locks
//              the number on every volume (a new document gets a new number,
//              already locked) and collects what must leave the indexes: the
//              index keys and words of the stored version;
//   (the caller changes fields)
//   Store      writes the record, points the main key at it, frees the old
//              record and applies the index changes, all under the write
//              locks of the trees concerned; queues a change notification;
//   EndSave    unlocks the number and forgets the pending changes.
// Store writes the new record before the main key names it and frees the
// old one only after, so a save that fails leaves the stored version
// readable.
//
// The own-number field (a link field number 1024) holds the document's own
// number; Store leaves exactly one, a full read checks it.
//
// States: idle -> BeginSave -> saving (number locked, target volume set)
// -> Store... -> EndSave, Clear, SetOwnNumberField or the destructor -> idle.
// A read (which clears first) ends a save too.
//
// One thread; between processes the document lock (one byte per number in
// every volume file) keeps two writers off one document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/DataBaseErrors.h"
#include "database/fields/Fields.h"

class DataBase;
class DataBaseVolume;
class DataBaseVolumeIO;
class DataBaseYield;
class Locks;
struct DocNumberRange;

// Detail code of 601: the own-number field names another document.
constexpr int32_t kDetailOwnNumber = 24;
// Volume flag: documents may not be saved into the volume at all.
constexpr uint32_t kVolumeNoAccess = 0x200;

class Doc : public Fields {
public:
    static constexpr uint16_t kNoVolumeNumber = 0xFFFF;

    // Number 0, no area, no fields, no volume, no save. Without a database
    // the document is a field set only: reading and saving need one.
    explicit Doc(DataBase* database = nullptr);
    // Ends a pending save (errors dropped).
    ~Doc() override;

    // --- Reading ---

    // Full read. Errors: 603 (argument 0) when no volume holds the number;
    // 601/24 when the own-number fields name another number; the record's
    // and the fields'.
    void Read(uint32_t number, DataBaseYield* yield = nullptr);
    using Fields::Read;
    // Passes when the document has no own-number field or one of them holds
    // number. Errors: 601/24 with the volume's name.
    void CheckOwnNumber(uint32_t number);
    // Reads the short-data fields only; read mode becomes mode; no own-number
    // check. Errors: 603, the record's and the fields'.
    void ReadShortData(uint32_t number, int mode);
    // Short reads (mode 1) of numbers[0, count) into docs, new Docs of
    // database, under one read lock of the main keys; records that lie near
    // each other are read in one go. Stops at the first that fails (its doc
    // null) and answers how many were read.
    static uint32_t ReadShortBatch(DataBase* database, const uint32_t* numbers, uint32_t count,
                                   std::unique_ptr<Doc>* docs);
    // A batch of short reads as it may be taken row by row: a row whose
    // record's leading bytes the volume's cache kept holds a copy of them,
    // parsed when the row is taken (so one row's allocations follow the last
    // row's frees); any other row holds its document, read already.
    struct ShortBatch {
        struct Row {
            std::unique_ptr<Doc> doc;
            uint32_t number = 0;
            uint32_t at = 0;  // the bytes in bytes
            uint32_t size = 0;
            uint16_t check = 0;
            uint16_t volumeNumber = 0;
            bool taken = false;
        };
        std::vector<Row> rows;
        std::vector<uint8_t> bytes;
    };
    // As above, into batch (emptied first); rows [0, answer) are there.
    static uint32_t ReadShortBatch(DataBase* database, const uint32_t* numbers, uint32_t count, ShortBatch& batch);
    // Row i of batch, which is then taken; null when it was taken already or
    // its bytes do not parse (a read of the number on its own tells why).
    static std::unique_ptr<Doc> TakeShortRow(DataBase* database, ShortBatch& batch, uint32_t i);
    // What reading rows one over another into a document keeps from row to
    // row: the field objects of plain value types (strings, numbers, dates),
    // so that the rows allocate little, and the attributes the reader looks
    // at, so that the others are stepped over.
    class RowFields final : public TavrixFields {
    public:
        RowFields() = default;
        ~RowFields() override;
        // A kept object of the type, else a new one from maker.
        TavrixField* CreateField(uint16_t typeCode) override;
        // Only fields of these attributes are made; none: every one.
        void Want(std::vector<uint16_t> attributes);
        bool Wants(uint16_t attribute) const;

    private:
        friend class Doc;

        TavrixFields* maker = nullptr;
        // Owned; null where taken. Rows of one table hold their fields in
        // one order, so the next one wanted is mostly at next.
        std::vector<TavrixField*> kept;
        size_t next = 0;
        std::vector<uint64_t> wanted;  // a bit per attribute; empty: every one
    };
    // Row i of batch read into this document in place of what it held (a
    // pending save ends), as TakeShortRow reads it into a new one, but with
    // only the fields reader wants; the old fields go to reader and are read
    // over where a row has their types. False when the row was taken already
    // (the document unchanged), when it holds a document of its own (the row
    // not taken: TakeShortRow hands it over) or when its bytes do not parse
    // (the document then empty).
    bool ReadShortRow(ShortBatch& batch, uint32_t i, RowFields& reader);
    struct ShortLeads;
    // Reads a document record opened by the caller (a walk of a volume); the
    // number comes from the own-number field (0 without one).
    void ReadFromRecord(DataBaseVolumeIO& record);
    // The same, short, with read mode 1.
    void ReadShortFromRecord(DataBaseVolumeIO& record);
    // The same with only the fields that feed the word index and the own
    // number (ReadScope::kWordFields): a document to index, not to save.
    // A record a full read refuses is refused with the same error.
    void ReadWordsFromRecord(DataBaseVolumeIO& record);
    // The same with only the fields that may give keys to an index of the
    // record's volume, and the own number (ReadScope::kIndexFields): a
    // document whose keys are entered anew, not one to save or show. A
    // record a full read refuses is refused with the same error.
    void ReadIndexFieldsFromRecord(DataBaseVolumeIO& record);
    // The same among the short-data fields only (ReadScope::kShortIndexFields),
    // with read mode 1: a record a short read refuses is refused alike.
    void ReadShortIndexFieldsFromRecord(DataBaseVolumeIO& record);

    // The field of an attribute of the document's area, looked up in the
    // merged structure; null when the area or attribute is unknown or the
    // document has no such field.
    virtual TavrixField* FieldOfAttribute(uint16_t attribute);
    // A new field of the attribute's type numbered as the attribute, not
    // added to the set; null when the area or attribute is unknown.
    // Errors: 615.
    virtual TavrixField* CreateFieldOfAttribute(uint16_t attribute);
    // The document's text field of that number (type 4); with create a new
    // one is added when there is none. Errors: 615 while no text field type
    // is registered (the document model registers it).
    virtual TavrixField* GetTextField(uint16_t fieldNumber, int create);
    // The first name (string field 1) whose key form under the database's
    // language table hashes (FieldNameHash) to hash; 0 means the first name.
    TavrixField* FindNameField(uint16_t hash);
    // That name's text; null when there is none.
    const char* GetNameText(uint16_t hash);
    // The check of the name (string field 1) whose key form (upper-case
    // text and its zero) equals keyText and its zero: the CRC-16 of those
    // bytes, 0 replaced by 1; 0 when no name has that key form.
    uint16_t TitleValueCheck(const char* keyText);

    // --- Saving ---

    // Ends a pending save, chooses and checks the volume, locks (kYes) or
    // numbers the document and collects the removals of its stored version.
    // range: where new numbers come from (null: after the volume's base).
    // Errors: 697 when only a read-only volume of the user's list would take
    // it (the volume named); 695 without a volume; 912 for a volume with flag 0x200, or a
    // named volume opened read-only or without the document's area; 610 when
    // another process holds the number; 657 when the stored record changed
    // since the document was read from that volume. A failure leaves no
    // save begun and the number unlocked when this call locked it.
    enum class LockNumber { kNo, kYes };
    void BeginSave(DocNumberRange* range, DataBaseVolume* volume, LockNumber lock);
    // Writes the document as a new record and updates the indexes; with
    // lockSet null an own set is used and everything is flushed before it
    // returns. The save stays begun. Errors: 610 without a begun save;
    // 1761; those of the locks, the volume and the trees (the stored
    // version then stays readable).
    virtual void Store(Locks* lockSet);
    // Unlocks the number and forgets the pending changes. Errors: those of
    // unlocking a number this save locked.
    void EndSave();
    // Re-numbers the document: own-number fields of other numbers go, one
    // with number comes (unless number is 0); no volume. A begun save is
    // begun again (locking the new number).
    void SetOwnNumberField(uint32_t number);
    // The volume a save goes to when none is named; null when none may.
    virtual DataBaseVolume* VolumeForSave();
    // The read-only volume of the user's list that would take the save were
    // it writable (the document's own, else the last holding its area);
    // null when none.
    DataBaseVolume* LockedVolumeForSave();
    // Ends a pending save, deletes the fields, number 0, no area, no volume,
    // read mode 0.
    void Clear() override;

    // Whether a readable document refers to this one through a containment
    // link attribute (its container's deletion would delete it).
    int HasContainedDocuments();

    // --- Volume upkeep ---

    // Enters the document's keys, words (unless kLeave: a pack that keeps
    // the word index it had) and main-key entry {number, block, record CRC}
    // into volume. lockSet null: an own set, flushed and released before
    // returning.
    enum class Words { kEnter, kLeave };
    void ReindexInVolume(Locks* lockSet, DataBaseVolume* volume, uint32_t block, Words words = Words::kEnter);
    // Deletes every field and applies the removals collected by BeginSave
    // under the write locks (which stay in lockSet).
    void RemoveFromIndexes(Locks* lockSet, DataBaseVolume* volume);

    // --- Fields ---

    // Gives string field fieldNumber (type 2) a copy of text, adding the
    // field when there is none; null removes the field. Errors: 617, 652.
    void SetStringField(uint16_t fieldNumber, const char* text);

    // --- State ---

    DataBase* Database() const { return database; }
    int32_t ReadMode() const { return readMode; }
    DataBaseVolume* TargetVolume() const { return targetVolume; }
    uint16_t VolumeNumber() const { return uint16_t(volumeNumber); }
    uint16_t RecordCrc() const { return recordCrc; }
    uint32_t StoredArea() const { return storedArea; }
    int SaveBegun() const { return saveBegun; }

    // Doc objects alive in the process.
    static int32_t LiveCount();

protected:
    // Whether volume's structure has area.
    static bool HoldsArea(const DataBaseVolume* volume, uint16_t area);
    // Own-number fields of other numbers go; one with the number is added
    // when none holds it (and number is not 0).
    void FixOwnNumberFields();

    int32_t readMode = 0;                    // 0 after a full read, else the short read's mode
    DataBase* database;                      // not owned
    DataBaseVolume* targetVolume = nullptr;  // chosen by BeginSave; not owned
    int32_t volumeNumber = kNoVolumeNumber;  // volume read from or last stored into
    uint16_t recordCrc = 0;                  // check value of that record
    uint32_t storedArea = 0xFFFF;            // area of the stored version at BeginSave
    int32_t saveBegun = 0;                   // BeginSave ran, EndSave not yet
    int32_t numberLocked = 0;                // this save locked the number itself

    // For the index read: fields of attributes the volume read from has an
    // index of, and the own number.
    bool KeepsIndexField(uint16_t typeCode, uint16_t fieldNumber) const override;

private:
    const DataBaseVolume* keysVolume = nullptr;  // the volume of an index read while it runs
    // The reads of a record a walk opened, by scope.
    void ReadOpenedRecord(DataBaseVolumeIO& record, ReadScope scope);
    // An index read of either scope, keysVolume set while it runs.
    void ReadKeyFields(DataBaseVolumeIO& record, ReadScope scope);
    void CollectStoredVersion(DataBaseVolume* volume);
    void OpenAndRead(uint32_t number, ReadScope scope, DataBaseYield* yield);
    // What ReadUnlocked did.
    enum class UnlockedRead { kRead, kAbsent, kTakeLock };
    // The document read from volume (database volume index) without the
    // main key's read lock, when the key shows no commit since this process
    // read it and holds the pages the lookup needs; kTakeLock (the document
    // left empty) whenever the locked read must decide.
    UnlockedRead ReadUnlocked(DataBaseVolume* volume, uint32_t index, uint32_t wanted, ReadScope scope);
    // The record at block read whole with one read of the file and parsed
    // in memory; false (the fields cleared) when it is longer than that
    // read, runs across group maps, is no document or its fields run past
    // it: the caller then reads it as a stream, which settles each case.
    bool ReadRecordAtOnce(DataBaseVolume* volume, uint32_t block, ReadScope scope);
    // Whether the volume's short-record cache may be used (it is emptied
    // when the main key changed). Requires: the main key read-locked.
    static bool SyncShortRecords(DataBaseVolume* volume);
    // The short data of the record at block: from the volume's cache (when
    // cached, the answer of SyncShortRecords), from leads, or read from the
    // record.
    void ReadShortRecord(DataBaseVolume* volume, uint32_t block, const ShortLeads* leads, bool cached);
    // Parses short data from a record's leading bytes; false (the fields
    // cleared) when the data run past them. keep: the bytes used go into
    // the volume's cache.
    bool ParseShortLead(DataBaseVolume* volume, uint32_t block, const uint8_t* bytes, uint32_t size, uint16_t check,
                        bool keep);
    // The parse of ParseShortLead; used: how many bytes the short data took.
    // reader: what makes the fields and which, this document and all when null.
    bool ParseShortBytes(const uint8_t* bytes, uint32_t size, uint16_t check, uint32_t& used,
                         RowFields* reader = nullptr);
};

// Deletes a document and, through the containment link attributes of the
// merged structure, every document it contains (those found are deleted
// with it; one that cannot be deleted stays and is named in the error log,
// and each number is deleted once, so containment cycles end). document:
// the document's object (null: a DeletedDoc stands for it). lockSet null:
// an own set, flushed and released at the end. removeEntry 1 drops the
// main-key entry; else the entry stays marked deleted so that copies in
// earlier volumes stay hidden.
// Queues no change notification. Errors: those of BeginSave and of the
// trees.
void DeleteDocument(uint32_t number, DataBase* database, Doc* document, Locks* lockSet, int removeEntry);
