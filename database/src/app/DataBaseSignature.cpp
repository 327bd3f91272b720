// DataBaseSignature: a CRC-16 over the volumes' file names and their key change counts, to notice that a database
// changed since it was stored.
#include "database/app/DataBaseSignature.h"

#include <cstring>

#include "core/Crc16.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKeyIndex.h"

uint16_t DataBaseSignature::Compute(DataBase& database, int16_t area) {
    uint16_t crc = 0;
    for (uint32_t i = 0; i < database.VolumeCount(); ++i) {
        DataBaseVolume* volume = database.GetVolume(i);
        MainKeyIndex* mainKey = volume->GetMainKey();
        auto* tree = dynamic_cast<BTree*>(mainKey);
        if (!tree) continue;
        if (area != kAllAreas &&
            !(volume->Structure() && volume->Structure()->FindByNumber(uint16_t(area))))
            continue;
        const char* name = volume->Name() ? volume->Name() : "";
        crc = Crc16(name, uint32_t(strlen(name)), crc);
        uint16_t count = 0;
        if (tree->UnchangedInFile()) {
            // The root entry in the file still holds the count known, which
            // is what the lock would read: a list asks this for every line's
            // form, and a lock is two fcntl calls.
            count = tree->ChangeCount();
        } else {
            // The lock re-reads the key's root entry, so another process's
            // change counts.
            MainKeyReadLock lock(*mainKey);
            count = tree->ChangeCount();
        }
        const uint8_t bytes[2] = {uint8_t(count), uint8_t(count >> 8)};
        crc = Crc16(bytes, 2, crc);
    }
    return crc;
}

void DataBaseSignature::Store(DataBase& database) { checksum = Compute(database, area); }

int DataBaseSignature::IsCurrent(DataBase& database) const {
    try {
        return Compute(database, area) == checksum ? 1 : 0;
    } catch (const Error&) {
        return 0;
    }
}
