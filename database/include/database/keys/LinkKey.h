// The index of a link attribute in volumes without packed link lists:
// 8-byte keys {u32 linked document, u32 document}, little-endian, in the key
// form of DateKey::MakePair. Keys sort by the linked document, then by the
// document (both unsigned); mode 2 compares the linked documents only. The
// packed link lists (CompressLinks) order their pairs by ComparePairs too.
//
// Errors: those of FixedSizeKey. One thread.
#pragma once

#include <cstdint>

#include "database/keys/FixedSizeKey.h"

class LinkKey : public FixedSizeKey {
public:
    // Errors: those of BTree::BTree.
    LinkKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area);
    // An index-key factory (FieldTypeRegistry::KeyFactory) of link attributes.
    static BTree* Make(DataBaseVolume* volume, uint16_t attribute, uint16_t area);

    // -1, 0, 1: the values, then (except in mode 2) the documents.
    static int ComparePairs(const void* a, const void* b, int mode);

    void MakeKey(void* key, const void* value, uint32_t document) override;
    uint32_t SplitKey(const void* key, void* valueOut) override;
    int CompareKeys(const void* a, const void* b, int mode) override { return ComparePairs(a, b, mode); }

    // Whether other is a LinkKey (or of a class derived from it).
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
