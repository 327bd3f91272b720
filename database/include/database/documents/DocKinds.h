// Documents that differ from Doc only in where they are saved, and the
// search document, whose fields are search conditions.
#pragma once

#include <cstdint>

#include "database/documents/Doc.h"

// Saved into the volume that holds its number.
class DeletedDoc : public Doc {
public:
    using Doc::Doc;
    DataBaseVolume* VolumeForSave() override;
};

// Saved into the user's own volume: the last volume flagged 0x04, not
// read-only, whose structure has the document's area. The volume found is
// kept for later saves while it stays in the database.
class UserDoc : public Doc {
public:
    using Doc::Doc;
    DataBaseVolume* VolumeForSave() override;

private:
    uint32_t userVolume = 0xFFFFFFFF;  // number of the volume found; none yet
};

// Saved into the volume of a recorded volume number (copying documents
// between volumes); without one, where Doc would save it.
class CopyVolumeDoc : public Doc {
public:
    using Doc::Doc;
    DataBaseVolume* VolumeForSave() override;

    void SetTargetVolumeNumber(uint16_t number) { targetNumber = number; }

private:
    uint16_t targetNumber = kNoVolumeNumber;
};

// A search document: fields are made from the search list of the registry
// first (the search engine's own text field), then from the main list.
class FindDoc : public Doc {
public:
    using Doc::Doc;
    // Errors: 615 when neither list has the code.
    TavrixField* CreateField(uint16_t typeCode) override;
};
