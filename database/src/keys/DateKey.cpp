// Keys of date indexes and the pair form shared by the indexes of pairs.
#include "database/keys/DateKey.h"

#include <cstring>

#include "core/PackedDate.h"

using namespace btree_format;

// Packs a 4-byte date and its document number into one 8-byte key, and orders such keys by date,
// then document; link keys reuse the packing with their own order.
DateKey::DateKey(DataBaseVolume* v, uint16_t attr, uint16_t ar) : FixedSizeKey(v, attr, ar, kPairSize) {}

BTree* DateKey::Make(DataBaseVolume* v, uint16_t attr, uint16_t ar) { return NewKeyTree<DateKey>(v, attr, ar); }

void DateKey::MakePair(void* key, const void* value, uint32_t document) {
    uint8_t* k = static_cast<uint8_t*>(key);
    memcpy(k, value, 4);
    Put32(k + 4, document);
}

// valueOut may be null when just the document is wanted, as FixedSizeKey::CurrentDocument does
// through SplitKey.
uint32_t DateKey::SplitPair(const void* key, void* valueOut) {
    const uint8_t* k = static_cast<const uint8_t*>(key);
    if (valueOut) memcpy(valueOut, k, 4);
    return Get32(k + 4);
}

int DateKey::CompareDates(const void* a, const void* b, int mode) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    const int r = ComparePackedDates(Get32(x), Get32(y));
    // Mode 2 ignores the document, so that all entries of one date compare equal.
    if (r || mode == 2) return r;
    const uint32_t dx = Get32(x + 4), dy = Get32(y + 4);
    return dx < dy ? -1 : dx > dy ? 1 : 0;
}
