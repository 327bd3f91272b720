// Blocks in use that nothing reaches. A save or a rebuild allocates a record
// before anything names it; a process that ends in between leaves the blocks
// marked used for good, until Pack. The check names them: every record the
// volume names is measured by its frame, and the map's used bits that none
// covers are counted.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "maintenance/OwnRecords.h"
#include "database/volume/VolumeFormat.h"

using namespace volume_format;

namespace {

// A record the volume names: its first block and the type its frame must have.
using Named = std::pair<uint32_t, uint8_t>;

}  // namespace

void DataBaseVolume::CountUnreached(UnreachedBlocks& unreached,
                                    const std::vector<std::pair<uint32_t, uint32_t>>& documents) {
    // A main key that is no tree cannot tell which documents the file holds.
    BTree* mainTree = FindIndex(kVolumeArea, 0);
    if (!mainTree) return;

    std::vector<Named> named;
    try {
        uint8_t header[kHeaderSize];
        ReadHeader(header);
        ForOwnRecords(header, mainTree, wordIndex, indexes,
                      [&](uint32_t block, uint8_t type, bool) { named.push_back({block, type}); });
    } catch (const Error&) {
        // Damage the index check reports already: what it hides is not known.
        return;
    }
    std::sort(named.begin(), named.end());

    const uint32_t perGroup = BlocksPerGroup();
    const uint32_t groups = GroupCount();
    const uint64_t total = uint64_t(groups) * perGroup;
    std::vector<uint8_t> reached(size_t((total + 7) / 8));
    auto mark = [&](uint32_t block, uint32_t length) {
        const uint64_t end = std::min<uint64_t>(total, uint64_t(block) + BlocksForLength(length));
        for (uint64_t b = block; b < end; ++b) reached[size_t(b >> 3)] |= uint8_t(1u << (b & 7));
    };
    for (const auto& [block, length] : documents) mark(block, length);
    // The pages and the header's records are few beside the documents: their
    // frames are read one by one.
    const uint32_t size = Size();
    for (const Named& r : named) {
        if (r.first >= total || BlockOffset(r.first) + kFrameSize > size) continue;
        uint8_t frame[kFrameSize];
        uint16_t check = 0;
        uint32_t length = 0;
        try {
            ReadFrameAt(r.first, check, frame, length);
        } catch (const Error&) {
            continue;
        }
        // A name whose block holds no frame of its type names nothing.
        if (frame[kFrameType] == r.second) mark(r.first, length);
    }

    AllocationMapLock lock(allocationMap);
    for (uint32_t g = 0; g < groups; ++g) {
        MapBlockRef ref(allocationMap, g);
        const uint8_t* map = ref.Bits();
        const uint8_t* seen = reached.data() + size_t(g) * (perGroup / 8);
        for (uint32_t i = 0; i < MapSize(); ++i) {
            const uint8_t loose = uint8_t(map[i] & ~seen[i]);
            if (!loose) continue;
            for (uint32_t bit = 0; bit < 8; ++bit) {
                if (!(loose >> bit & 1)) continue;
                if (unreached.listed < UnreachedBlocks::kListed)
                    unreached.first[unreached.listed++] = g * perGroup + i * 8 + bit;
                ++unreached.count;
            }
        }
    }
    lock.Unlock();
    unreached.known = true;
}
