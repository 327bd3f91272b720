// A volume's structure as administration changes it: the structures kept in
// the language library (the service areas every volume carries, the
// structure of a volume made from scratch), copies, the merge of the
// service areas, writing header and structure into the file, and the
// volume's display title.
//
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class DataBaseVolume;
class DefAreas;

namespace volume_structure {
constexpr uint16_t kFormArea = 1002;    // forms
constexpr uint16_t kMenuArea = 1003;    // links (menu items)
constexpr uint16_t kScriptArea = 1010;  // scripts
constexpr uint16_t kResourceType = 100;
constexpr uint16_t kUserDefined = 1;    // the structure of a volume made from scratch
constexpr uint16_t kServiceAreas = 2;   // forms, links and scripts
}  // namespace volume_structure

// The title a volume shows: the header's title (offset 161, cut at the
// first byte below 32) followed by string 6632 with the update number.
// Errors: 600 when the header does not start with "DB40" and a zero byte.
std::string VolumeTitleFromHeader(const uint8_t* header);

// path shortened from the left until fits accepts it: "..." and the rest
// from a backslash on, past a leading pair of backslashes or "...\".
std::string ShortenPathLeft(const std::string& path, const std::function<bool(const std::string&)>& fits);

// A new structure (count 1) read from the language library's resource of
// type 100 and that id. Errors: 682 when it is missing, the reader's.
DefAreas* StructureFromResource(uint16_t id);
// A new structure (count 1) equal to structure, written and read back.
DefAreas* CopyOfStructure(const DefAreas& structure);

// Puts the service areas into volume's structure (a new structure replaces
// the old one): an area the volume has already stays with keepOwn, else
// the service definition replaces it. Errors: as StructureFromResource.
void MergeServiceAreas(DataBaseVolume& volume, bool keepOwn);

// Writes header (289 bytes, the reserved block it names left as it is), the
// structure the volume holds and the key roots of its indexed attributes,
// then makes the index trees again. No index is built or dropped.
// Errors: the file's and the volume's.
void WriteVolumeStructure(DataBaseVolume& volume, const uint8_t* header);
