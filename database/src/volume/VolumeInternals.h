// What the engine's tests read of a volume beyond its public interface:
// the place of the key roots and the page cache its trees share.
#pragma once

#include <cstdint>

#include "database/volume/DataBaseVolume.h"

struct VolumeInternals {
    // File offset of the first key-roots entry, and how many entries there are.
    static uint32_t KeyRootsOffset(const DataBaseVolume& v) { return v.keyRootsOffset; }
    static uint32_t KeyRootsCount(const DataBaseVolume& v) { return v.keyRootsCount; }
    // The cache of B-tree pages shared by the trees of the volume.
    static LinkHash& PageCache(DataBaseVolume& v) { return v.pageCache; }
};
