// ConditionHash: a database's cache of condition results, document sets by key most recently used first, emptied
// when the database changes.
#include "ConditionHash.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/Error.h"

ConditionHash::~ConditionHash() { Clear(); }

DataBaseCache* ConditionHash::Make(DataBase&) { return new ConditionHash; }

ConditionHash* ConditionHash::Of(DataBase* database) {
    return database ? dynamic_cast<ConditionHash*>(database->Cache(DataBaseCache::kConditions)) : nullptr;
}

// Spelling the bytes out fixes the layout, so Find can compare keys with memcmp. Area 2 and target
// 0x01020304 give 01 66 02 00 04 03 02 01.
void ConditionHash::LinkKey(uint16_t area, uint32_t target, uint8_t key[8]) {
    const uint8_t bytes[8] = {uint8_t(kLinkKeyTag), uint8_t(kLinkKeyTag >> 8), uint8_t(area), uint8_t(area >> 8),
                              uint8_t(target), uint8_t(target >> 8), uint8_t(target >> 16), uint8_t(target >> 24)};
    memcpy(key, bytes, 8);
}

void ConditionHash::MoveToFront(uint32_t i) {
    if (i == 0) return;
    const ConditionHashRecord hit = records[i];
    records[i] = records[0];
    records[0] = hit;
}

DocArray* ConditionHash::Find(const void* key, uint32_t length) {
    for (uint32_t i = 0; i < records.Count(); ++i) {
        const ConditionHashRecord& r = records[i];
        if (r.length != length || memcmp(r.key, key, length) != 0) continue;
        MoveToFront(i);
        // A hit takes back one counted pool request: with calls at 10 it drops to 9, and
        // FreeMemory reaches its next multiple of 64 one request later.
        if (calls > 0) --calls;
        // After the move r refers to whatever now sits in slot i, so the hit must be read from
        // slot 0.
        return records[0].set;
    }
    return nullptr;
}

void ConditionHash::Add(const void* key, uint32_t length, const DocArray& set, DataBase& database, uint16_t area) {
    // While the guard lives FreeMemory answers 0, so a pool request raised in here cannot delete
    // the entry being filled.
    Busy guard(this);
    DocArray* cached = Find(key, length);
    if (!cached) {
        DataBaseSignature signature{int16_t(area)};
        signature.Store(database);
        // Signature, key copy and set are all made before the list grows. A throw up to then
        // leaves the cache as it was, and the unique_ptrs keep ownership until the record takes
        // the pointers.
        std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length ? length : 1]);
        std::unique_ptr<DocArray> fresh(new (std::nothrow) DocArray);
        if (!copy || !fresh) ThrowError(kErrNoMemory);
        memcpy(copy.get(), key, length);
        records.InsertAt(0, 1);
        records[0] = ConditionHashRecord{fresh.release(), copy.release(), length, signature};
        cached = records[0].set;
    }
    cached->Assign(set);
}

void ConditionHash::FreeAt(uint32_t i) {
    delete records[i].set;
    delete[] records[i].key;
    records.Remove(i, 1);
}

void ConditionHash::OnUpdate(DataBase& database) {
    Busy guard(this);
    // Going from the last entry down, a removal shifts only entries already tested.
    for (uint32_t i = records.Count(); i-- > 0;)
        if (!records[i].signature.IsCurrent(database)) FreeAt(i);
}

void ConditionHash::Clear() {
    // The records hold raw owning pointers, so sets and keys must be deleted before the list lets
    // go of them.
    for (ConditionHashRecord& r : records) {
        delete r.set;
        delete[] r.key;
    }
    records.Free();
}

int ConditionHash::FreeMemory() {
    if (busy > 0 || records.Count() == 0) return 0;
    // The count starts at 0, so requests 0, 64, 128 and so on may free an entry; requests made
    // while busy or empty are not counted.
    const uint32_t call = calls++;
    if (call % kFreeEvery != 0 || records.Count() <= kKeepEntries) return 0;
    FreeAt(records.Count() - 1);
    return 1;
}

int ConditionHash::OnUpdate(uint32_t, uint16_t, Fields**) {
    Clear();
    return 0;
}
