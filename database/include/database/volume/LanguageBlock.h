// The language block of a volume: four 256-byte tables (OEM code page 866 to
// Windows-1251, Windows-1251 to OEM, upper case, letter classes), kept in the
// volume's 'X' record and used by key building and word splitting. A
// process-wide default block, filled from the language library, serves a
// database that has no volume.
#pragma once

#include <cstdint>

#include "database/volume/VolumeFormat.h"

class DataBaseVolume;
class Stream;

class LanguageSpecificInfo {
public:
    LanguageSpecificInfo();
    virtual ~LanguageSpecificInfo() = default;
    LanguageSpecificInfo(const LanguageSpecificInfo&) = default;
    LanguageSpecificInfo& operator=(const LanguageSpecificInfo&) = default;

    // Reads exactly 1024 bytes of stream into the block. Errors: the
    // stream's for a short read (the block is then unchanged).
    void ReadFrom(Stream& stream);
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

    enum TableIndex : int { kOemToAnsi = 0, kAnsiToOem = 1, kUpperCase = 2, kLetterClasses = 3 };

    // Translate every byte of text in place through the upper-case table /
    // the OEM to Windows-1251 table.
    void ToUpper(char* text, uint32_t length) const;
    // Through the Windows-1251 to OEM table.
    void AnsiToOem(char* text, uint32_t length) const;

protected:
    void TranslateChars(int table, char* text, uint32_t length) const;

    uint8_t languageBlock[volume_format::kLanguageBlockSize];  // the four tables in order
};

// Fills info from the resources of type 50: ids 3, 4, 1 and 2 in that order,
// 256 bytes each, make the four tables. Errors: 682 with the id of a table
// that is missing or shorter than 256 bytes (info is then unchanged).
void LoadLanguageTables(LanguageSpecificInfo& info);

// The process-wide default block; every DataBase fills it when made.
LanguageSpecificInfo& DefaultLanguageInfo();
