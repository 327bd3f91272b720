// The language block of a volume: four 256-byte tables (OEM code page 866 to
// Windows-1251, Windows-1251 to OEM, upper case, letter classes), kept in the
// volume's 'X' record and used by key building and word splitting.
#pragma once

#include <cstdint>

#include "database/VolumeFormat.h"

class DataBaseVolume;

class LanguageSpecificInfo {
public:
    LanguageSpecificInfo();
    virtual ~LanguageSpecificInfo() = default;
    LanguageSpecificInfo(const LanguageSpecificInfo&) = default;
    LanguageSpecificInfo& operator=(const LanguageSpecificInfo&) = default;

    // Reads the first 1024 bytes of the 'X' record whose block the header
    // (289 bytes) holds at offset 29; nothing when that block is 0, so the
    // block keeps its content. Errors: 601 detail 21 (another type), the
    // file's.
    void ReadFromVolume(DataBaseVolume& volume, const uint8_t* header);
    // Stores this block as the volume's 'X' record: rewritten in place when
    // the old record has the same length, else the old one is freed and a
    // new one allocated and named at offset 29. Offset 29 is read and written
    // under a lock of bytes [29, 33). Errors: 607 (the range is held), those
    // of allocation and the file.
    void WriteToVolume(DataBaseVolume& volume);

    // Copies the tables of another block (for instance the language
    // library's) into this one.
    void SetLanguageBlock(const uint8_t* bytes);
    const uint8_t* LanguageBlock() const { return languageBlock; }
    // One of the four tables, 0 to 3 in the order above.
    const uint8_t* Table(int index) const { return languageBlock + index * volume_format::kLanguageTableSize; }

protected:
    uint8_t languageBlock[volume_format::kLanguageBlockSize];  // the four tables in order
};
