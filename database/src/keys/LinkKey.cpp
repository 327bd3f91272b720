// Keys of link indexes: {linked document, document}.
#include "database/keys/LinkKey.h"

#include "database/keys/DateKey.h"

using namespace btree_format;

// Keeps a link index ordered by linked document, then by linking document, so the documents that
// link to one owner lie side by side. DateKey does the packing; the order is defined here.
LinkKey::LinkKey(DataBaseVolume* v, uint16_t attr, uint16_t ar) : FixedSizeKey(v, attr, ar, DateKey::kPairSize) {}

BTree* LinkKey::Make(DataBaseVolume* v, uint16_t attr, uint16_t ar) { return NewKeyTree<LinkKey>(v, attr, ar); }

void LinkKey::MakeKey(void* key, const void* value, uint32_t document) { DateKey::MakePair(key, value, document); }

uint32_t LinkKey::SplitKey(const void* key, void* valueOut) { return DateKey::SplitPair(key, valueOut); }

// Both numbers compare unsigned: {5, 9} against {5, 12} gives 0 in mode 2, otherwise -1.
int LinkKey::ComparePairs(const void* a, const void* b, int mode) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    const uint32_t vx = Get32(x), vy = Get32(y);
    if (vx != vy) return vx < vy ? -1 : 1;
    if (mode == 2) return 0;
    const uint32_t dx = Get32(x + 4), dy = Get32(y + 4);
    return dx < dy ? -1 : dx > dy ? 1 : 0;
}
