// The record walk that reads a volume ahead in long stretches: the engine's
// own (rebuilds, checks, packs), kept out of the volume's public header.
#pragma once

#include <cstdint>
#include <vector>

#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"

// A walk over a volume's records in file order (a rebuild, a check): the
// map hold of AllocationMapWalkHold, and the file read ahead in long
// stretches held in memory, which serve the walk's frames and the
// DataBaseVolumeIOReindex streams on its records, so that a walk reads each
// stretch of the file once instead of a few records at a time. The file's
// size is known for the walk too. Whatever was read ahead is forgotten
// whenever the maps are let go, as others may write records meanwhile.
// Writes to the file inside the scope must not overlap bytes read ahead.
// Errors: those of AllocationMapHash::Lock, 652.
class RecordWalkScope {
public:
    static constexpr uint32_t kReadAhead = 256 * 1024;

    explicit RecordWalkScope(DataBaseVolume& volume);
    ~RecordWalkScope();
    RecordWalkScope(const RecordWalkScope&) = delete;
    RecordWalkScope& operator=(const RecordWalkScope&) = delete;

    // Counts one record (AllocationMapWalkHold::Step).
    void Step();
    // Forgets the bytes read ahead.
    void Forget() { valid = 0; }

private:
    friend class DataBaseVolume;

    DataBaseVolume& volume;
    AllocationMapWalkHold maps;
    RecordWalkScope* outer;
    std::vector<uint8_t> bytes;
    uint32_t start = 0;     // file offset of bytes[0]
    uint32_t valid = 0;     // bytes read ahead
    uint32_t fileSize = 0;  // the size the walk knows
    uint32_t steps = 0;
};
