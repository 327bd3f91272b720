// The document-set cache of a database.
#include <memory>

#include "core/Error.h"
#include "database/documents/DocCaches.h"

// Keeps document sets under a four-part key, each with a signature that tells whether it still
// matches the database. Find and Store throw unless busy is above zero, while Release frees
// nothing as long as it is. New entries go to the end, so the array runs from oldest to newest,
// and a lookup scans it from the front.
DataBaseCache* HashDocArray::Make(DataBase&) { return new HashDocArray; }

HashDocArray::~HashDocArray() { Clear(); }

int32_t HashDocArray::IndexOf(uint16_t key1, uint16_t key2, uint32_t key3, uint32_t key4) const {
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        const Entry* e = entries[i];
        if (e->key1 == key1 && e->key2 == key2 && e->key3 == key3 && e->key4 == key4) return int32_t(i);
    }
    return -1;
}

void HashDocArray::RemoveAt(uint32_t i) {
    Entry* e = entries[i];
    entries.Remove(i, 1);
    delete e;
}

const DocArray* HashDocArray::Find(uint16_t key1, uint16_t key2, uint32_t key3, uint32_t key4, DataBase& database) {
    if (busy <= 0) ThrowError(kErrInternal, 0, "HashDocArray::Find");
    const int32_t i = IndexOf(key1, key2, key3, key4);
    if (i < 0) return nullptr;
    Entry* e = entries[uint32_t(i)];
    if (e->signature.IsCurrent(database)) return &e->set;
    // An outdated set is deleted on the spot, and the caller sees a plain miss.
    RemoveAt(uint32_t(i));
    return nullptr;
}

void HashDocArray::Store(uint16_t key1, uint16_t key2, uint32_t key3, uint32_t key4, const DocArray& set,
                         DataBase& database) {
    if (busy <= 0) ThrowError(kErrInternal, 0, "HashDocArray::Store");
    DataBaseSignature signature{int16_t(key1)};
    signature.Store(database);
    const int32_t i = IndexOf(key1, key2, key3, key4);
    if (i >= 0) {
        Entry* e = entries[uint32_t(i)];
        e->set.Assign(set);
        e->signature = signature;
        return;
    }
    // The unique_ptr owns the entry until the array has room, so a failing Grow leaks nothing.
    auto e = std::unique_ptr<Entry>(new Entry{signature, key3, key4, key1, key2, DocArray(set)});
    entries.Grow(1);
    entries[entries.Count() - 1] = e.release();
}

void HashDocArray::Clear() {
    for (Entry* e : entries) delete e;
    entries.Free();
}

int HashDocArray::Release() {
    if (busy > 0 || entries.Count() <= 9) return 0;
    // The older half goes: of 11 entries the first 5 are deleted and 6 stay.
    const uint32_t half = entries.Count() / 2;
    for (uint32_t i = 0; i < half; ++i) delete entries[i];
    entries.Remove(0, half);
    return 1;
}

int HashDocArray::OnUpdate(uint32_t, uint16_t, Fields**) {
    Clear();
    return 0;
}
