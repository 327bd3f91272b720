// LanguageSpecificInfo: a volume's language block of code page, upper case and letter class tables, read from
// and written to the volume, with defaults from the language library.
#include "database/volume/LanguageBlock.h"

#include <cstring>

#include "core/Crc16.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace volume_format;

// Holds a volume's character tables as one flat block in memory and moves it between resources,
// streams and the volume file. The block starts as zeros, and until it is filled a translation
// turns every byte into 0. Loading from the language library, a stream or a volume gathers the
// bytes in a local buffer first and hands them to SetLanguageBlock whole, so a read that throws
// leaves the former tables standing. Writing goes the other way, into a record whose block number
// the volume header keeps.
LanguageSpecificInfo::LanguageSpecificInfo() { memset(languageBlock, 0, sizeof languageBlock); }

void LanguageSpecificInfo::SetLanguageBlock(const uint8_t* bytes) { memcpy(languageBlock, bytes, kLanguageBlockSize); }

void LanguageSpecificInfo::TranslateChars(int table, char* text, uint32_t length) const {
    const uint8_t* map = Table(table);
    // The cast keeps the index within 0 to 255: where char is signed, byte 0xE4 would otherwise
    // index the table at -28. Zero bytes are translated too, as only the length ends the loop.
    for (uint32_t i = 0; i < length; ++i) text[i] = char(map[uint8_t(text[i])]);
}

void LanguageSpecificInfo::ToUpper(char* text, uint32_t length) const { TranslateChars(kUpperCase, text, length); }

void LanguageSpecificInfo::AnsiToOem(char* text, uint32_t length) const { TranslateChars(kAnsiToOem, text, length); }

void LoadLanguageTables(LanguageSpecificInfo& info) {
    constexpr uint16_t kTableType = 50;
    // Resource ids in the order of the tables in the block.
    constexpr uint16_t kTableIds[4] = {3, 4, 1, 2};
    uint8_t block[kLanguageBlockSize];
    for (int i = 0; i < 4; ++i) {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(kTableIds[i], MAKEINTRESOURCEA(kTableType), &size);
        // A short table would leave part of the block undefined.
        if (size < kLanguageTableSize) ThrowError(kErrNoResource, kTableIds[i]);
        // The loop index sets the place and the id the source: at i = 2, resource 1 lands at
        // offset 2 * kLanguageTableSize.
        memcpy(block + i * kLanguageTableSize, LockResource(data), kLanguageTableSize);
    }
    info.SetLanguageBlock(block);
}

LanguageSpecificInfo& DefaultLanguageInfo() {
    static LanguageSpecificInfo info;
    return info;
}

void LanguageSpecificInfo::ReadFrom(Stream& stream) {
    uint8_t bytes[kLanguageBlockSize];
    stream.Read(bytes, kLanguageBlockSize, MustFill::Yes);
    SetLanguageBlock(bytes);
}

void LanguageSpecificInfo::ReadFromVolume(DataBaseVolume& volume, const uint8_t* header) {
    uint32_t block = Get32(header + kOffLanguage);
    // Block 0 means the volume has no language record; the tables already in memory stay in force.
    if (block == 0) return;
    DataBaseVolumeIO io(&volume, block, kRecordLanguage, DataBaseVolumeIO::Frame::kRead);
    uint8_t bytes[kLanguageBlockSize];
    io.Read(bytes, kLanguageBlockSize, MustFill::Yes);
    SetLanguageBlock(bytes);
}

void LanguageSpecificInfo::WriteToVolume(DataBaseVolume& volume) {
    uint8_t data[kLanguageRecordSize] = {};
    memcpy(data, languageBlock, kLanguageBlockSize);
    Put16(data + kLanguageMark1, kLanguageMark);
    Put16(data + kLanguageMark2, kLanguageMark);
    memcpy(data + kLanguageCopy, languageBlock, kLanguageCopySize);
    Put16(data + kLanguageMark3, kLanguageMark);
    // Taken after the last mark is set, since it covers the whole record, zero padding included.
    const uint16_t check = Crc16(data, kLanguageRecordSize, 0);

    // Held from reading the header field until it is rewritten, so that two processes can't both
    // find no record and each allocate one.
    volume.LockRange(kLanguageLockOffset, kLanguageLockLength);
    try {
        uint32_t old = volume.ReadHeaderLong(kOffLanguage);
        bool present = false;
        uint32_t oldLength = 0;
        if (old != 0) {
            try {
                DataBaseVolumeIO probe(&volume, old, kRecordLanguage, DataBaseVolumeIO::Frame::kRead);
                oldLength = probe.Length();
                present = true;
            } catch (const Error& e) {
                if (e.Code() != kErrCorrupted) throw;  // a damaged record counts as none
            }
        }
        // A record of the right length is rewritten in place: its block number stays, so the
        // header needs no change. Opening it with kRewriteCheck puts the new check into its frame
        // before the data follows.
        if (present && oldLength == kLanguageRecordSize) {
            DataBaseVolumeIO io(&volume, old, kRecordLanguage, DataBaseVolumeIO::Frame::kRewriteCheck, check);
            io.Write(data, kLanguageRecordSize);
        } else {
            if (present) volume.FreeRecord(old);
            uint32_t block;
            {
                DataBaseVolumeIO io(&volume, kLanguageRecordSize, kRecordLanguage, check);
                io.Write(data, kLanguageRecordSize);
                block = io.Record();
            }
            volume.WriteHeaderLong(kOffLanguage, block);
        }
    } catch (const Error&) {
        try {
            volume.UnlockRange(kLanguageLockOffset, kLanguageLockLength);
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    volume.UnlockRange(kLanguageLockOffset, kLanguageLockLength);
}
