// Stored volume lists written byte by byte, independently of the writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RecordBytes.h"

struct ListedVolume {
    std::string name;
    uint32_t flags;
    uint16_t value;
};

// The stored form after the counter, in a generation.
inline std::string ListBody(const std::vector<ListedVolume>& volumes, int generation,
                            const std::string& updateFolder = "operup") {
    std::string bytes;
    for (const ListedVolume& v : volumes) {
        bytes += Le16(uint16_t(v.name.size())) + v.name + Le32(v.flags);
        if (generation >= 1) bytes += Le16(v.value);
    }
    bytes += Le16(0);
    if (generation == 2) bytes += Le16(uint16_t(updateFolder.size())) + updateFolder;
    return bytes;
}

// A "tavrix.cfb" file.
inline std::string SharedList(uint16_t counter, const std::vector<ListedVolume>& volumes, int generation = 2,
                              const std::string& updateFolder = "operup") {
    return "CB4" + std::to_string(generation) + Le16(counter) + ListBody(volumes, generation, updateFolder);
}
