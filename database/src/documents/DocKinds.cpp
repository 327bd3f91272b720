// Where the document kinds are saved, and how a search document makes its
// fields.
#include "database/documents/DocKinds.h"

#include "database/app/DataBase.h"
#include "database/fields/FieldRegistry.h"
#include "database/volume/DataBaseVolume.h"

// A deletion is saved in the volume where the lookup finds the document; the block and volume
// number it also fills in are not used here.
DataBaseVolume* DeletedDoc::VolumeForSave() {
    uint32_t block = 0;
    uint16_t found = kNoVolumeNumber;
    return database->VolumeOfDocument(number, block, found);
}

DataBaseVolume* UserDoc::VolumeForSave() {
    if (userVolume != 0xFFFFFFFF) {
        if (DataBaseVolume* volume = database->FindVolumeByNumber(userVolume)) return volume;
        userVolume = 0xFFFFFFFF;  // detached since
    }
    // Goes from the last volume to the first, so with three volumes i is 2, 1, 0 and the highest
    // index that fits wins.
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(i);
        if ((volume->Flags() & kVolumeUser) && !(volume->Flags() & kVolumeReadOnly) && HoldsArea(volume, area)) {
            userVolume = database->VolumeNumberAt(i);
            return volume;
        }
    }
    // userVolume is still 0xFFFFFFFF here, so the next call searches again.
    return nullptr;
}

DataBaseVolume* CopyVolumeDoc::VolumeForSave() {
    if (database->VolumeCount() == 0) return nullptr;
    // A set target is final: if the lookup gives null, so does this, without falling back to Doc's
    // choice.
    if (targetNumber != kNoVolumeNumber) return database->FindVolumeByNumber(targetNumber);
    return Doc::VolumeForSave();
}

TavrixField* FindDoc::CreateField(uint16_t typeCode) {
    // Search types come first; a code without one gets the field an ordinary document would make.
    if (TavrixField* field = FieldTypeRegistry::CreateObject(FieldTypeRegistry::kSearch, typeCode)) return field;
    return Doc::CreateField(typeCode);
}
