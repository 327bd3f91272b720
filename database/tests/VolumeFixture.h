// Verbs for volume tests: build a volume in a fresh folder, reopen it, walk
// its records, read and damage its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RecordBytes.h"
#include "core/VirtualText.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"
#include "volume/VolumeInternals.h"

// Lets a test see the same volume file from two sides: through DataBaseVolume and
// DataBaseVolumeIO, or as plain bytes on disk. Create, CreateWithStructure and Open return the
// open volume in a unique_ptr, so the test decides when that object goes, and Open builds a new
// object on a name used before. AddRecord answers a block that ReadRecord takes back, and Pattern
// with the same length and seed gives the bytes to compare. Names are resolved against the
// fixture's own folder.
struct WalkedRecord {
    uint32_t block;
    char type;
    uint32_t length;
    bool operator==(const WalkedRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WalkedRecord& r) {
    return out << "{" << r.block << ", '" << r.type << "', " << r.length << "}";
}

// File offset of the key-roots entry of area and attribute, with its index
// there in ordinal; 0 (ordinal untouched) when the volume has none.
inline uint32_t RootEntryOffset(DataBaseVolume& v, uint16_t area, uint16_t attribute, uint32_t& ordinal) {
    // Reads the entries one at a time from the volume and stops at the first match, so ordinal and
    // the answer describe the same entry.
    for (uint32_t i = 0; i < VolumeInternals::KeyRootsCount(v); ++i) {
        const uint32_t at = VolumeInternals::KeyRootsOffset(v) + i * volume_format::kKeyRootSize;
        uint8_t e[volume_format::kKeyRootSize];
        DataBaseVolumeIO io(&v, at, volume_format::kKeyRootSize);
        io.Read(e, sizeof e, MustFill::Yes);
        if (volume_format::Get16(e + volume_format::kKeyRootArea) == area &&
            volume_format::Get16(e + volume_format::kKeyRootAttribute) == attribute) {
            ordinal = i;
            return at;
        }
    }
    return 0;
}

class VolumeTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name = "v.db4") const { return folder.SystemPath(name); }

    // Tables that differ from byte to byte and from seed to seed.
    static LanguageSpecificInfo Tables(uint8_t seed) {
        uint8_t bytes[volume_format::kLanguageBlockSize];
        // The cast wraps at 256. As 7 is odd, a value comes back only after 256 bytes; seed 1
        // starts 1, 8, 15.
        for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i * 7 + seed);
        LanguageSpecificInfo info;
        info.SetLanguageBlock(bytes);
        return info;
    }

    // A new file with a header only.
    std::unique_ptr<DataBaseVolume> Create(const std::string& name = "v.db4", uint8_t seed = 1) {
        auto v = std::make_unique<DataBaseVolume>();
        LanguageSpecificInfo tables = Tables(seed);
        v->CreateFile(Path(name).c_str(), &tables);
        return v;
    }

    // A new volume given its structure record, as volume setup makes one.
    std::unique_ptr<DataBaseVolume> CreateWithStructure(const std::string& name = "v.db4", uint8_t seed = 1) {
        auto v = Create(name, seed);
        WriteStructure(*v, "areas and attributes");
        return v;
    }

    static void WriteStructure(DataBaseVolume& v, const std::string& text) {
        uint8_t header[volume_format::kHeaderSize];
        // The header is read back from the volume because WriteStructure takes it as an argument.
        v.ReadHeaderCheck(header);
        VirtualText structure;
        structure.Write(text.data(), uint32_t(text.size()));
        // Pairs of area and attribute, listed with area 5 before area 3, so not in ascending
        // order.
        const IndexedAttribute indexed[] = {{5, 1}, {3, 9}};
        v.WriteStructure(header, 7, structure, indexed, 2);
    }

    std::unique_ptr<DataBaseVolume> Open(const std::string& name = "v.db4") {
        auto v = std::make_unique<DataBaseVolume>();
        v->OpenFile(Path(name).c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
        return v;
    }

    static std::vector<WalkedRecord> Walk(DataBaseVolume& v, int repair = 0) {
        std::vector<WalkedRecord> out;
        uint16_t check;
        uint8_t header[volume_format::kFrameSize];
        uint32_t block, length;
        // The record is stored before NextRecord runs, since that call reuses header, block and
        // length. The repair value goes to NextRecord and not to FirstRecord.
        for (bool more = v.FirstRecord(check, header, block, length); more;
             more = v.NextRecord(check, header, repair, block, length))
            out.push_back({block, char(header[volume_format::kFrameType]), length});
        return out;
    }

    // Allocates a record and fills it with a pattern; answers its block.
    static uint32_t AddRecord(DataBaseVolume& v, uint32_t length, char type = 'C', uint8_t seed = 0) {
        DataBaseVolumeIO io(&v, length, uint8_t(type), uint16_t(0));
        std::vector<uint8_t> data = Pattern(length, seed);
        io.Write(data.data(), length);
        return io.Record();
    }

    static std::vector<uint8_t> ReadRecord(DataBaseVolume& v, uint32_t block, char type = 'C') {
        DataBaseVolumeIO io(&v, block, uint8_t(type), DataBaseVolumeIO::Frame::kRead);
        // The buffer gets its size from the opened record, so the caller needs to know the block
        // and type but not the length.
        std::vector<uint8_t> data(io.Length());
        io.Read(data.data(), io.Length(), MustFill::Yes);
        return data;
    }

    static std::vector<uint8_t> Pattern(uint32_t n, uint8_t seed) {
        std::vector<uint8_t> data(n);
        // The term i / 251 keeps the pattern from repeating every 256 bytes: with seed 0, byte 0
        // is 0, but byte 256 is 3328 + 1, which wraps to 1.
        for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(i * 13 + i / 251 + seed);
        return data;
    }

    std::string Bytes(const std::string& name = "v.db4") const { return folder.Read(name); }
    void Poke(uint32_t offset, const std::string& bytes, const std::string& name = "v.db4") const {
        // Opening for both reading and writing keeps the existing contents; output mode alone
        // would truncate the file. The bytes are flushed when f goes out of scope.
        std::fstream f(folder.HostPath(name), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }

    TestFolder folder;
};
