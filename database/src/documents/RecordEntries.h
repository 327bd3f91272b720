// The two small steps a save and a volume merge share: entering a
// document's main-key entry and freeing a record nothing must keep.
#pragma once

#include <cstdint>

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/keys/MainKey.h"
#include "database/volume/DataBaseVolume.h"

namespace record_entries {

inline void PutEntry(BTree* mainTree, uint32_t number, uint32_t block, uint16_t check) {
    uint8_t key[MainKey::kEntrySize];
    MainKey::PackEntry(MainKeyIndex::Entry{number, block, check}, key);
    mainTree->Insert(key);
}

// A failure only leaves the record's blocks used until the volume is packed.
inline void FreeQuietly(DataBaseVolume* volume, uint32_t block) {
    try {
        volume->FreeRecord(block);
    } catch (const Error&) {
        // A record that cannot be freed stays used until the volume is packed.
    }
}

}  // namespace record_entries
