// The records a volume keeps for itself: structure 'A' and key roots 'K'
// (the language record is LanguageSpecificInfo's).
#include <map>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace volume_format;

namespace {
constexpr uint16_t kVolumeTreeAttributes = 4;  // area 0xFFFF keeps attributes 0 to 3
}  // namespace

void DataBaseVolume::WriteStructure(const uint8_t* header, uint16_t changeCounter, VMapText& structure,
                                    const IndexedAttribute* indexed, uint32_t count) {
    {
        DataBaseVolumeIO io(this, 0u, kHeaderSize);
        io.Write(header, kHeaderSize);
    }
    WriteToVolume(*this);
    RebuildKeyRoots(true, changeCounter, indexed, count, kDetailWriteStructureOld, kDetailWriteStructureNew);
    RewriteStructure(structure);
}

void DataBaseVolume::OpenIndexes(const IndexedAttribute* indexed, uint32_t count) {
    RebuildKeyRoots(false, 0, indexed, count, kDetailOpenIndexesOld, kDetailOpenIndexesNew);
}

void DataBaseVolume::RebuildKeyRoots(bool volumeTrees, uint16_t counter, const IndexedAttribute* indexed,
                                     uint32_t count, int32_t detailOld, int32_t detailNew) {
    // Sorted by (area, attribute) as unsigned numbers; the first of equal
    // entries is kept.
    std::map<uint32_t, KeyRootEntry> entries;
    auto add = [&](const KeyRootEntry& e) { entries.emplace(uint32_t(e.area) << 16 | e.attribute, e); };

    uint32_t old = ReadHeaderLong(kOffKeyRoots);
    // Rebuilding for the trees alone requires the old record.
    bool hasOld = !volumeTrees || old != kNoRecord;
    if (hasOld) {
        DataBaseVolumeIO io(this, old, kRecordKeyRoots, DataBaseVolumeIO::Frame::kRead);
        if (io.Check() != 0) Damaged(detailOld);
        for (uint32_t i = 0, n = io.Length() / kKeyRootSize; i < n; ++i) {
            uint8_t e[kKeyRootSize];
            io.Read(e, kKeyRootSize, MustFill::Yes);
            add({Get16(e + kKeyRootCounter), Get32(e + kKeyRootBlock), Get16(e + kKeyRootArea),
                 Get16(e + kKeyRootAttribute)});
        }
    }
    for (uint32_t i = 0; i < count; ++i) add({counter, 0, indexed[i].area, indexed[i].attribute});
    if (volumeTrees) {
        for (uint16_t a = 0; a < kVolumeTreeAttributes; ++a) add({counter, 0, kVolumeArea, a});
    }

    std::vector<uint8_t> bytes(entries.size() * kKeyRootSize);
    uint8_t* p = bytes.data();
    for (const auto& [key, e] : entries) {
        Put16(p + kKeyRootCounter, e.counter);
        Put32(p + kKeyRootBlock, e.root);
        Put16(p + kKeyRootArea, e.area);
        Put16(p + kKeyRootAttribute, e.attribute);
        p += kKeyRootSize;
    }

    if (hasOld) FreeRecord(old);
    uint32_t block;
    {
        DataBaseVolumeIO io(this, uint32_t(bytes.size()), kRecordKeyRoots, uint16_t(0));
        io.Write(bytes.data(), uint32_t(bytes.size()));
        block = io.Record();
    }
    WriteHeaderLong(kOffKeyRoots, block);
    LoadKeyRoots(detailNew);
}

void DataBaseVolume::LoadKeyRoots(int32_t detail) {
    uint32_t block = ReadHeaderLong(kOffKeyRoots);
    DataBaseVolumeIO io(this, block, kRecordKeyRoots, DataBaseVolumeIO::Frame::kRead);
    if (io.Check() != 0) Damaged(detail);
    // Every volume has the entries of its own trees: a record too short for
    // one entry is damage (trees without entries would wait for locks that
    // no entry selects).
    if (io.Length() < kKeyRootSize) Damaged(kDetailKeyRootsShort);
    keyRootsOffset = io.Position();
    keyRootsCount = io.Length() / kKeyRootSize;
    MapKeyRoots();
}

void DataBaseVolume::RewriteStructure(VMapText& structure) {
    uint32_t old = ReadHeaderLong(kOffStructure);
    if (old != kNoRecord) FreeRecord(old);
    uint32_t block;
    {
        DataBaseVolumeIO io(this, structure.Size(), kRecordStructure, structure.Crc16(0));
        structure.Seek(0);
        structure.CopyTo(io, structure.Size());
        block = io.Record();
    }
    WriteHeaderLong(kOffStructure, block);
}
