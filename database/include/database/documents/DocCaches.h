// The two document caches every database keeps beside its volumes.
//
// ShortReadDoc hands out documents read in short form (their short-data
// fields) by number, shared between callers: link texts, lists, forms and
// scripts read many small documents through DataBase::ReadShortDoc. An entry
// is dropped, with the whole cache, once the database's signature (all
// attributes) moved.
//
// HashDocArray keeps the document sets that embedded lists computed, under
// four keys the caller chooses; an entry is current while the signature of
// its key 1 (an attribute number) is, and every change notification empties
// the cache.
//
// Both give memory back to the page pool on request and are emptied by
// DataBase::ClearCaches. One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "core/BufferHash.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseSignature.h"
#include "database/app/Update.h"

class Doc;

// A document shared by reference count; owns the document.
class SharedDoc {
public:
    // Takes doc with count 1.
    explicit SharedDoc(Doc* doc) : doc(doc) {}
    SharedDoc(const SharedDoc&) = delete;
    SharedDoc& operator=(const SharedDoc&) = delete;

    void AddRef() { ++references; }
    // Drops one reference; at 0 deletes the document and this holder.
    void Release();
    Doc* Get() const { return doc; }
    Doc* operator->() const { return doc; }
    int32_t References() const { return references; }

private:
    ~SharedDoc();

    int32_t references = 1;
    Doc* doc;  // owned
};

class ShortReadDoc : public DataBaseCache, public BuffersUser {
public:
    // The caches' factory for the database's registry.
    static DataBaseCache* Make(DataBase& database);

    explicit ShortReadDoc(DataBase& database) : database(database) {}
    ~ShortReadDoc() override;

    // The cached document with one more reference for the caller, read
    // (short, mode 1) when missing; a stale entry empties the cache first.
    // Errors: those of the read; 652.
    SharedDoc* Read(uint32_t number);
    // Releases every entry's reference.
    void Clear() override;
    // With 1000 entries or more: all go, answering 1; else 0.
    int Release() override;

    uint32_t Count() const { return entries.Count(); }

private:
    struct RDoc {
        DataBaseSignature signature;  // all attributes
        SharedDoc* doc;               // one reference held
    };
    class Entries : public Core<RDoc, 10, 1> {
    public:
        // key: a uint32_t document number.
        int Compare(const void* key, const RDoc& element) const override;
    };

    DataBase& database;
    Entries entries;  // sorted by document number
};

class HashDocArray : public DataBaseCache, public BuffersUser, public Update {
public:
    static DataBaseCache* Make(DataBase& database);

    HashDocArray() = default;
    ~HashDocArray() override;

    // The cached set of the keys while its signature is current; a stale
    // entry is deleted. Null when none. Errors: 600 unless busy.
    const DocArray* Find(uint16_t key1, uint16_t key2, uint32_t key3, uint32_t key4, DataBase& database);
    // Caches a copy of set under the keys with a fresh signature.
    // Errors: 600 unless busy; 617, 652, the signature's.
    void Store(uint16_t key1, uint16_t key2, uint32_t key3, uint32_t key4, const DocArray& set, DataBase& database);
    // Deletes every entry.
    void Clear() override;
    // Nothing (0) while busy or with 9 entries or fewer; else the older
    // half goes (1).
    int Release() override;
    // Any change empties the cache.
    int OnUpdate(uint32_t number, uint16_t area, Fields** shared) override;

    // Callers are busy around Find and Store (a list being built).
    void EnterBusy() { ++busy; }
    void LeaveBusy() { --busy; }
    int32_t Busy() const { return busy; }
    uint32_t Count() const { return entries.Count(); }

    // Busy for a scope.
    class BusyScope {
    public:
        explicit BusyScope(HashDocArray& cache) : cache(cache) { cache.EnterBusy(); }
        ~BusyScope() { cache.LeaveBusy(); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        HashDocArray& cache;
    };

private:
    struct Entry {
        DataBaseSignature signature;  // area: key 1
        uint32_t key3;
        uint32_t key4;
        uint16_t key1;
        uint16_t key2;
        DocArray set;
    };
    int32_t IndexOf(uint16_t key1, uint16_t key2, uint32_t key3, uint32_t key4) const;
    void RemoveAt(uint32_t i);

    UnsortCore<Entry*> entries;  // in insertion order, owned
    int32_t busy = 0;
};
