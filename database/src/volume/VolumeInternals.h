// What the engine's tests read of a volume beyond its public interface:
// the place of the key roots, the page cache its trees share and the
// views of its allocation maps.
#pragma once

#include <cstdint>

#include "database/volume/DataBaseVolume.h"

struct VolumeInternals {
    // File offset of the first key-roots entry, and how many entries there are.
    static uint32_t KeyRootsOffset(const DataBaseVolume& v) { return v.keyRootsOffset; }
    static uint32_t KeyRootsCount(const DataBaseVolume& v) { return v.keyRootsCount; }
    // The cache of B-tree pages shared by the trees of the volume.
    static LinkHash& PageCache(DataBaseVolume& v) { return v.pageCache; }
    // Whether the allocation map of a group past 0 is read through a view.
    static bool GroupMapMapped(const DataBaseVolume& v, uint32_t group) {
        return group < v.groupMapViews.size() && v.groupMapViews[group];
    }
};
