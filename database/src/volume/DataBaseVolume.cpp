// DataBaseVolume: creating and opening a volume file, its header and user slot, and the geometry of its groups of
// map and data blocks.
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordPlaces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "core/FindFile.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace volume_format;

namespace {
constexpr uint32_t kReadBufferSize = 4096;

// A rewrite of the word-places file beside a volume writes the new file as
// "<volume>.wpl.~<process>-<n>" and renames it over the old one: a process
// killed in between leaves it behind. Removed while every user-slot byte is
// held: no other process has the volume open, so none is writing one.
void RemoveKilledLeftovers(DataBaseVolume& volume) {
    const std::string prefix = std::string(volume.Name()) + ".wpl.~";
    const size_t cut = prefix.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : prefix.substr(0, cut + 1);
    std::vector<std::string> left;
    for (FindFile found((prefix + "*").c_str()); found.Found(); found.Next())
        if (!found.IsDirectory()) left.push_back(folder + found.Name());
    if (left.empty()) return;
    try {
        volume.LockRange(kUserSlotBase, kUserSlots);
    } catch (const Error&) {
        return;
    }
    for (const std::string& path : left) DeleteFileA(path.c_str());
    try {
        volume.UnlockRange(kUserSlotBase, kUserSlots);
    } catch (const Error&) {
        // Releasing is best-effort: the locks go with the file when it closes.
    }
}
}  // namespace

DataBaseVolume::DataBaseVolume() : BufferedFile(kReadBufferSize), allocationMap(*this) {}

DataBaseVolume::~DataBaseVolume() {
    // The trees stay until the cut is decided: they name what it must keep.
    if (IsOpen() && slotLocked) {
        try {
            UnlockRange(kUserSlotBase + uint32_t(userSlot), 1);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
        slotLocked = 0;
        if (!ReadOnly()) CutIfLast();
    }
    SetStructure(nullptr);
    Close();
    UnmapKeyRoots();
}

void DataBaseVolume::CutIfLast() noexcept {
    // Holding every slot byte proves that no other process has the file
    // open, so no one can be allocating past the last used block.
    try {
        LockRange(kUserSlotBase, kUserSlots);
    } catch (const Error&) {
        return;
    }
    try {
        CutFreeTail();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
    try {
        UnlockRange(kUserSlotBase, kUserSlots);
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

void DataBaseVolume::Damaged(int32_t detail) { ThrowError(kErrCorrupted, detail, Name()); }

// --- Files ---

void DataBaseVolume::CreateFile(const char* fileName, const LanguageSpecificInfo* language) {
    if (language) {
        SetLanguageBlock(language->LanguageBlock());
        // Tables never filled (the default ones before any database loaded
        // them) would make every string key of the volume zeros: the
        // language library's are taken instead, or the file is not made.
        const uint8_t* block = LanguageBlock();
        if (std::all_of(block, block + kLanguageBlockSize, [](uint8_t b) { return b == 0; })) {
            LoadLanguageTables(*this);
            if (language == &DefaultLanguageInfo()) DefaultLanguageInfo().SetLanguageBlock(LanguageBlock());
        }
    }
    WriteNewHeader(fileName);
    TakeUserSlot();
}

void DataBaseVolume::WriteNewHeader(const char* fileName) {
    Create(fileName, 1);
    SetSize(0);
    // Word places of an earlier volume of that name belong to other texts.
    RemoveWordPlaces(this);
    uint8_t header[kHeaderSize] = {};
    memcpy(header, kSignature, sizeof kSignature);
    Put16(header + kOffVersion, kVersionCurrent);
    Put32(header + kOffStructure, kNoRecord);
    Put32(header + kOffKeyRoots, kNoRecord);
    Put16(header + kOffBlockSize, kNewBlockSize);
    Put16(header + kOffMapBlocks, kNewMapBlocks);
    version = kVersionCurrent;
    spanning = 1;
    SetGeometry(kNewBlockSize, kNewMapBlocks);

    LockRange(0, kHeaderSize);
    try {
        Seek(0);
        Write(header, kHeaderSize);
    } catch (const Error&) {
        try {
            UnlockRange(0, kHeaderSize);
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    UnlockRange(0, kHeaderSize);
}

void DataBaseVolume::OpenFile(const char* fileName, OpenSharing sharing, OpenAccess access) {
    if (sharing == OpenSharing::kExclusive) {
        OpenExclusive(fileName);
        // Maintenance opens exclusively: the temporary files of a pack or
        // rebuild that was killed go now.
        RemoveDeadTempFiles();
    } else {
        File::Open(fileName, access == OpenAccess::kReadOnly ? 1 : 0);
    }
    if (!ReadOnly()) {
        PutBackUnpacked();
        RemoveKilledLeftovers(*this);
    }
    ReadHeaderInfo();
    TakeUserSlot();
}

void DataBaseVolume::TakeUserSlot() {
    for (uint32_t slot = 0; slot < kUserSlots; ++slot) {
        try {
            LockRange(kUserSlotBase + slot, 1);
        } catch (const Error& e) {
            if (e.Code() != kErrSharing) throw;
            continue;
        }
        userSlot = int32_t(slot);
        slotLocked = 1;
        return;
    }
    ThrowError(kErrTooManyUsers, 0, Name());
}

void DataBaseVolume::ReadHeaderCheck(uint8_t* buffer) {
    Seek(0);
    Read(buffer, kHeaderSize, MustFill::Yes);
    if (memcmp(buffer, kSignature, sizeof kSignature) != 0) Damaged(kDetailHeader);
    uint16_t v = Get16(buffer + kOffVersion);
    if (v < kVersionOldest || v > kVersionCurrent) ThrowError(kErrUnsupportedVersion);
    version = v;
}

void DataBaseVolume::ReadHeaderInfo() {
    uint8_t header[kHeaderSize];
    ReadHeaderCheck(header);
    // The geometry divides and multiplies every offset; a header that claims
    // one no volume can have is damage, not a divisor.
    int32_t bs = int16_t(Get16(header + kOffBlockSize));
    int32_t mb = int16_t(Get16(header + kOffMapBlocks));
    if (bs < kMinBlockSize || mb < kMinMapBlocks) Damaged(kDetailHeader);
    if (uint64_t(mb) * uint64_t(bs) * (8 * uint64_t(bs) + 1) > UINT32_MAX) Damaged(kDetailHeader);
    SetGeometry(bs, mb);
    spanning = version == kVersionCurrent;
    ReadFromVolume(*this, header);
}

void DataBaseVolume::TitleFromHeader(const uint8_t* header, char* out) {
    uint32_t n = 0;
    while (n < kTitleSize && header[kOffTitle + n] >= 32) {
        out[n] = char(header[kOffTitle + n]);
        ++n;
    }
    out[n] = 0;
}

uint32_t DataBaseVolume::ReadHeaderLong(uint32_t offset) {
    uint8_t bytes[4];
    if (CopyMappedHead(offset, bytes, 4)) {
        // As a read would leave it: fresh bytes, the position past them.
        ReadBufferScope fresh(*this, 0);
        Seek(offset + 4);
        return Get32(bytes);
    }
    DataBaseVolumeIO io(this, offset, 4u);
    io.Read(bytes, 4, MustFill::Yes);
    return Get32(bytes);
}

void DataBaseVolume::WriteHeaderLong(uint32_t offset, uint32_t value) {
    DataBaseVolumeIO io(this, offset, 4u);
    uint8_t bytes[4];
    Put32(bytes, value);
    io.Write(bytes, 4);
}

// --- Geometry ---

void DataBaseVolume::SetGeometry(int32_t bs, int32_t mb) {
    blockSize = bs;
    mapBlocks = mb;
    dataBytesPerGroup = uint32_t(mb) * uint32_t(bs) * uint32_t(bs) * 8;
}

uint64_t DataBaseVolume::BlockOffset(uint32_t block) const {
    uint32_t perGroup = BlocksPerGroup();
    if (perGroup == 0) ThrowError(kErrInternal, int32_t(block), Name());
    uint64_t g = block / perGroup, k = block % perGroup;
    uint64_t bs = uint32_t(blockSize), mb = uint32_t(mapBlocks);
    return kHeaderSize + bs * (k + mb * ((8 * bs + 1) * g + 1));
}

uint64_t DataBaseVolume::MapOffset(uint32_t group) const { return kHeaderSize + uint64_t(GroupSize()) * group; }

uint32_t DataBaseVolume::SeekBlock(uint32_t block) {
    uint64_t offset = BlockOffset(block);
    // Block numbers come from headers, key roots and pages: one that no
    // volume can have is damage.
    if (offset > UINT32_MAX) Damaged(kDetailBlockNumber);
    Seek(uint32_t(offset));
    return uint32_t(offset);
}

uint32_t DataBaseVolume::BlocksForLength(uint32_t length) const {
    if (blockSize <= 0) ThrowError(kErrInternal, 0, Name());
    return uint32_t((uint64_t(length) + kFrameSize - 1) / uint32_t(blockSize) + 1);
}

uint64_t DataBaseVolume::CapacityOfBlocks(uint32_t blocks) const {
    return uint64_t(blocks) * uint32_t(blockSize) - kFrameSize;
}
