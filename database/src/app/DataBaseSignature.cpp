#include "database/app/DataBaseSignature.h"

#include <cstring>
#include <vector>

#include "core/BufferedFile.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

namespace {

constexpr uint16_t kVolumeTrees = 0xFFFF;  // area of the trees of a whole volume
constexpr uint16_t kMainKeyAttribute = 0;

}  // namespace

uint16_t DataBaseSignature::Compute(DataBase& database, int16_t field) {
    using namespace volume_format;
    uint16_t crc = 0;
    std::vector<uint8_t> entries;
    for (uint32_t i = 0; i < database.VolumeCount(); ++i) {
        DataBaseVolume* volume = database.GetVolume(i);
        const char* name = volume->Name() ? volume->Name() : "";
        crc = Crc16(name, uint32_t(strlen(name)) + 1, crc);
        const uint32_t count = volume->KeyRootsCount();
        if (count == 0 || volume->KeyRootsOffset() == 0) continue;
        entries.resize(size_t(count) * kKeyRootSize);
        {
            // The entries must come from the file: other processes write them.
            ReadBufferScope fresh(*volume, 0);
            DataBaseVolumeIO io(volume, volume->KeyRootsOffset(), uint32_t(entries.size()));
            io.Read(entries.data(), uint32_t(entries.size()), MustFill::Yes);
        }
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* entry = entries.data() + size_t(k) * kKeyRootSize;
            const uint16_t area = Get16(entry + kKeyRootArea), attribute = Get16(entry + kKeyRootAttribute);
            const bool concerned = field == kAllFields || attribute == uint16_t(field) ||
                                   (area == kVolumeTrees && attribute == kMainKeyAttribute);
            if (concerned) crc = Crc16(entry, kKeyRootSize, crc);
        }
    }
    return crc;
}

void DataBaseSignature::Store(DataBase& database) { checksum = Compute(database, field); }

int DataBaseSignature::IsCurrent(DataBase& database) const {
    try {
        return Compute(database, field) == checksum ? 1 : 0;
    } catch (const Error&) {
        return 0;
    }
}
