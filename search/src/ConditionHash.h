// The result cache of a database: document sets of conditions by key, most
// recently used first. Only the link condition fills it, with one set of
// citing documents per target: key {u16 0x6601, u16 area, u32 target},
// little-endian.
//
// Entries go when any document changes (every change notification clears
// the cache), when their database signature is no longer current (OnUpdate,
// before every search), when the database drops its caches, and one at a
// time when the page pool runs short: every 64th request, the least
// recently used entry of a cache holding more than 49. Nothing is released
// while the busy count is above 0.
//
// One per database (the condition cache, DataBaseCache::kConditions).
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "core/BufferHash.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseSignature.h"
#include "database/app/Update.h"

class ConditionHash : public DataBaseCache, public BuffersUser, public Update {
public:
    static constexpr uint16_t kLinkKeyTag = 0x6601;
    static constexpr uint32_t kFreeEvery = 64;  // pool requests per entry freed
    static constexpr uint32_t kKeepEntries = 49;  // entries never freed for the pool

    struct ConditionHashRecord {
        DocArray* set;                // owned
        uint8_t* key;                 // owned copy
        uint32_t length;              // bytes of key
        DataBaseSignature signature;  // of the key's area when the set was made
    };

    ConditionHash() = default;
    ~ConditionHash() override;

    // The factory of the database's condition cache.
    static DataBaseCache* Make(DataBase& database);
    // The condition cache of database; null when it has none.
    static ConditionHash* Of(DataBase* database);
    // The key of the citers of target in area.
    static void LinkKey(uint16_t area, uint32_t target, uint8_t key[8]);

    // The set cached under the key, moved to the front; null when none.
    // Valid until the next change of the cache.
    DocArray* Find(const void* key, uint32_t length);
    // Caches a copy of set under the key at the front, with the area's
    // current signature for a new entry. Errors: 652, the signature's.
    void Add(const void* key, uint32_t length, const DocArray& set, DataBase& database, uint16_t area);
    // Drops the entries whose signature is no longer current.
    void OnUpdate(DataBase& database);
    // Frees every entry.
    void Clear() override;
    // The pool's request: 1 when an entry was freed.
    int FreeMemory();
    int Release() override { return FreeMemory(); }
    // Every change notification clears the cache.
    int OnUpdate(uint32_t number, uint16_t area, Fields** shared) override;

    uint32_t Count() const { return records.Count(); }

    // Raises the busy count for a scope.
    class Busy {
    public:
        explicit Busy(ConditionHash* hash) : hash(hash) {
            if (hash) ++hash->busy;
        }
        ~Busy() {
            if (hash) --hash->busy;
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        ConditionHash* hash;
    };

private:
    void FreeAt(uint32_t i);
    void MoveToFront(uint32_t i);

    UnsortCore<ConditionHashRecord, 10> records;  // most recently used first
    uint32_t calls = 0;                           // pool requests counted
    int32_t busy = 0;                             // above 0: nothing is released
};
