// A volume's structure as administration changes it: structures from the language library, copies,
// MergeServiceAreas, WriteVolumeStructure and the display title VolumeTitleFromHeader.
#include "VolumeStructure.h"

#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/fields/DefAreas.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"
#include "platform/modules.h"

namespace {
constexpr int kUpdateNumberFormat = 6632;  // " (update No %u)"
constexpr char kSignature[] = "DB40";
}  // namespace

std::string VolumeTitleFromHeader(const uint8_t* header) {
    if (memcmp(header, kSignature, 5) != 0) ThrowError(600);
    char title[129];
    DataBaseVolume::TitleFromHeader(header, title);
    // The number is stored low byte first: bytes 2 and 1 give 258.
    const uint16_t update = uint16_t(header[volume_format::kOffUpdateNumber] |
                                     header[volume_format::kOffUpdateNumber + 1] << 8);
    char suffix[300];
    FormatResStringTo(kUpdateNumberFormat, suffix, sizeof suffix, unsigned(update));
    return std::string(title) + suffix;
}

// Each round drops one leading component: "C:\a\b\c.db4" becomes "...\a\b\c.db4", then
// "...\b\c.db4", then "...\c.db4". With no further backslash the loop ends, so the result may
// still not satisfy fits.
std::string ShortenPathLeft(const std::string& path, const std::function<bool(const std::string&)>& fits) {
    std::string text = path;
    while (!fits(text)) {
        size_t from = 0;
        if (text.compare(0, 2, "\\\\") == 0) from = 2;
        else if (text.compare(0, 4, "...\\") == 0) from = 4;
        const size_t slash = text.find('\\', from);
        if (slash == std::string::npos) break;
        text = "..." + text.substr(slash);
    }
    return text;
}

DefAreas* StructureFromResource(uint16_t id) {
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(id, MAKEINTRESOURCEA(volume_structure::kResourceType), &size);
    VirtualText text;
    text.Write(LockResource(data), size);
    // Writing leaves the position at the end; DefAreas reads from the current one, so it has to go
    // back to the start.
    text.Seek(0);
    return new DefAreas(text);
}

DefAreas* CopyOfStructure(const DefAreas& structure) {
    VirtualText text;
    structure.Write(text);
    text.Seek(0);
    return new DefAreas(text);
}

void MergeServiceAreas(DataBaseVolume& volume, bool keepOwn) {
    DefAreasRef service;
    {
        DefAreas* read = StructureFromResource(volume_structure::kServiceAreas);
        service.Assign(read);
        // Assign holds a count of its own, so the one from creation is given back and service
        // alone keeps the structure alive.
        read->Release();
    }
    DefAreasRef merged;
    {
        DefAreas* made = new DefAreas;
        merged.Assign(made);
        made->Release();
    }
    if (const DefAreas* own = volume.Structure())
        for (uint32_t i = 0; i < own->Count(); ++i) {
            const uint16_t number = own->NumberAt(i);
            // An own area skipped here is supplied by the second loop. With own areas 1 and 1002
            // and service areas 1002 and 1003, the result is 1, 1002, 1003; keepOwn decides only
            // whose 1002 it is. A volume without a structure gets the service areas alone.
            if (!keepOwn && service->FindByNumber(number)) continue;
            // The fields are copied, so merged shares none with the old structure that
            // SetStructure replaces.
            merged->AddArea(number, new DefFields(*own->AreaAt(i)));
        }
    for (uint32_t i = 0; i < service->Count(); ++i)
        if (!merged->FindByNumber(service->NumberAt(i)))
            merged->AddArea(service->NumberAt(i), new DefFields(*service->AreaAt(i)));
    volume.SetStructure(merged.Get());
}

void WriteVolumeStructure(DataBaseVolume& volume, const uint8_t* header) {
    DefAreas* structure = volume.Structure();
    if (!structure) ThrowError(600);
    VirtualText text;
    structure->Write(text);
    text.Seek(0);
    // The text and the list of indexed attributes are both taken from the structure before Close,
    // so the write does not depend on what the volume still holds afterwards. CreateIndexes comes
    // last because it needs the new structure in the file.
    const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
    volume.Close();
    volume.WriteStructure(header, 0, text, indexed.data(), uint32_t(indexed.size()));
    volume.CreateIndexes();
}
