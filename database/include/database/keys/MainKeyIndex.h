// What a volume and its database ask of the volume's main key: the index of
// the whole volume that maps every document number to its document record,
// with the sets of the documents present in the volume and of those it marks
// as deleted.
//
// The main key registers its factory at start-up; a volume opened while
// none is registered has no main key, holds no document and locks nothing
// for it.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Error.h"

class DataBaseVolume;
class DocArray;

class MainKeyIndex {
public:
    // One entry of the index.
    struct Entry {
        uint32_t number;  // document number
        uint32_t block;   // first block of its 'C' record; kNoRecord: deleted here
        uint16_t check;   // check value of the record
    };
    static constexpr uint32_t kNoRecord = 0xFFFFFFFF;

    virtual ~MainKeyIndex() = default;

    // The volume found the tree's entry in its key roots: the file offset of
    // the 10-byte entry and its index among the entries.
    virtual void SetRootEntry(uint32_t entryOffset, uint32_t ordinal) = 0;

    // Nested read lock of the tree against writers of other processes; the
    // sets and entries read under it are current. Errors: 732 once the
    // retries give up, the file's.
    virtual void LockRead() = 0;
    // Errors: 600 without a read lock.
    virtual void UnlockRead() = 0;

    // The documents present in the volume (deleted ones included) and those
    // it marks as deleted. Valid until the next change of the index.
    virtual const DocArray& PresentSet() = 0;
    virtual const DocArray& DeletedSet() = 0;
    // Changes whenever the present set in memory may have lost a number or
    // was replaced; while it stays, every number the set held is in it
    // still. No two main keys of the process share one.
    virtual uint64_t PresentStamp() const = 0;

    // Searches the tree for the entry of exactly that number, without
    // testing the present set and without taking a read lock of its own.
    // Answers whether there is one.
    virtual bool FindEntry(uint32_t number, Entry& entry) = 0;

    // Under a read lock: a number outside the present set is absent without
    // a search; else its entry, which counts only with a record. The entry
    // found is in entry either way.
    bool Lookup(uint32_t number, Entry& entry);

    // Without a read lock: true when the index is as it was last read under
    // one and its present set lacks the number, so that a lookup under the
    // lock would find nothing either; false tells nothing (take the lock).
    // Errors: the file's.
    virtual bool SurelyAbsent(uint32_t number) = 0;
};

// Makes the main key of an opened volume (which keeps and deletes it).
using MainKeyFactory = MainKeyIndex* (*)(DataBaseVolume& volume);
// Registers the factory (null: volumes get no main key).
void SetMainKeyFactory(MainKeyFactory factory);
MainKeyFactory GetMainKeyFactory();

// Holds a read lock of a main key for a scope.
class MainKeyReadLock {
public:
    explicit MainKeyReadLock(MainKeyIndex& key) : key(key) { key.LockRead(); }
    ~MainKeyReadLock() {
        try {
            key.UnlockRead();
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
    MainKeyReadLock(const MainKeyReadLock&) = delete;
    MainKeyReadLock& operator=(const MainKeyReadLock&) = delete;

private:
    MainKeyIndex& key;
};
