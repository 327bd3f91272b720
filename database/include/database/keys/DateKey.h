// The index of a date attribute: 8-byte keys {u32 date, u32 document},
// little-endian, the date a PackedDate (signed 16-bit year, month, day).
// Keys sort by calendar date (year, then month, then day), then by
// document (unsigned); mode 2 compares the dates only.
//
// MakePair and SplitPair are the key form of every index of pairs {value,
// document}: the link keys and the packed link lists use them too.
//
// Errors: those of FixedSizeKey. One thread.
#pragma once

#include <cstdint>

#include "database/keys/FixedSizeKey.h"

class DateKey : public FixedSizeKey {
public:
    static constexpr uint32_t kPairSize = 8;

    // Errors: those of BTree::BTree.
    DateKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area);
    // The index-key factory of date attributes (FieldTypeRegistry::KeyFactory).
    static BTree* Make(DataBaseVolume* volume, uint16_t attribute, uint16_t area);

    // key = {the u32 at value, document}.
    static void MakePair(void* key, const void* value, uint32_t document);
    // The document; the value (4 bytes) is copied to valueOut when given.
    static uint32_t SplitPair(const void* key, void* valueOut);
    // -1, 0, 1: the dates, then (except in mode 2) the documents.
    static int CompareDates(const void* a, const void* b, int mode);

    void MakeKey(void* key, const void* value, uint32_t document) override { MakePair(key, value, document); }
    uint32_t SplitKey(const void* key, void* valueOut) override { return SplitPair(key, valueOut); }
    int CompareKeys(const void* a, const void* b, int mode) override { return CompareDates(a, b, mode); }

    // Whether other is a DateKey (or of a class derived from it).
    int IsSameKind(BTree* other) override;
    // Rewrites the tree as the union of its keys whose document is not in
    // removed and all keys of other (the same index of an update volume,
    // whose documents are all in removed), bulk-built into new pages, and
    // writes the root entry. The old pages' blocks go to released for the
    // caller to free; until then the old tree stays intact on disk.
    // Requires: IsSameKind(other). Errors: 652, 731, 785, those of reading
    // and writing pages.
    void Merge(BTree* other, const DocArray& removed, DocArray& released) override;
};
