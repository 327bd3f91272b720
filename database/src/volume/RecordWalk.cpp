// Reading record frames and walking the records of a volume in file order.
#include <bit>
#include <cstring>

#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"

using namespace volume_format;

namespace {
uint64_t LittleEndian64(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return v;
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFF) << (8 * (7 - i));
    return r;
}
}  // namespace

uint32_t DataBaseVolume::ReadRecordHeader(uint32_t block, uint8_t type, uint16_t& check, int rewrite) {
    SeekBlock(block);
    uint8_t frame[kFrameSize];
    if (!rewrite) {
        SetBuffered(1);
        Read(frame, kFrameSize, MustFill::Yes);
        if (frame[kFrameType] != type) Damaged(kDetailRecordType);
        check = Get16(frame + kFrameCheck);
        return Get32(frame + kFrameLength);
    }
    Read(frame, kFrameCheck, MustFill::Yes);
    if (frame[kFrameType] != type) Damaged(kDetailRecordType);
    uint8_t value[2];
    Put16(value, check);
    Write(value, 2);
    return Get32(frame + kFrameLength);
}

uint32_t DataBaseVolume::GroupCount(uint32_t fileSize) {
    return (fileSize > kHeaderSize ? (fileSize - kHeaderSize) / GroupSize() : 0) + 1;
}

bool DataBaseVolume::FindUsed(uint32_t from, uint32_t& found, uint32_t fileSize) {
    const uint32_t perGroup = BlocksPerGroup();
    AllocationMapLock lock(allocationMap);
    const uint64_t limit = uint64_t(GroupCount(fileSize)) * perGroup;
    bool any = false;
    for (uint64_t block = from; block < limit && !any;) {
        uint32_t g = uint32_t(block / perGroup), k = uint32_t(block % perGroup);
        MapBlockRef ref(allocationMap, g);
        const uint8_t* map = ref.Bits();
        // Byte by byte up to an 8-byte boundary, then 64 bits at a time:
        // behind a pack's front the file is one long free stretch.
        while (k < perGroup && (k & 63) != 0) {
            if (ref.Used(k)) {
                found = g * perGroup + k;
                any = true;
                break;
            }
            ++k;
        }
        while (!any && k < perGroup) {
            uint64_t word = 0;
            if (perGroup - k >= 64) {
                memcpy(&word, map + (k >> 3), 8);
                word = LittleEndian64(word);
            } else {
                for (uint32_t i = 0; i < (perGroup - k + 7) / 8; ++i) word |= uint64_t(map[(k >> 3) + i]) << (8 * i);
                word &= (uint64_t(1) << (perGroup - k)) - 1;
            }
            if (word) {
                found = g * perGroup + k + uint32_t(std::countr_zero(word));
                any = true;
                break;
            }
            k += 64;
        }
        block = uint64_t(g + 1) * perGroup;
    }
    lock.Unlock();
    return any;
}

bool DataBaseVolume::ReadFrameAt(uint32_t block, uint16_t& check, uint8_t* header, uint32_t& length) {
    SeekBlock(block);
    SetBuffered(1);
    Read(header, kFrameSize, MustFill::Yes);
    check = Get16(header + kFrameCheck);
    length = Get32(header + kFrameLength);
    return true;
}

bool DataBaseVolume::FirstRecord(uint16_t& check, uint8_t* header, uint32_t& block, uint32_t& length) {
    uint32_t found;
    if (!FindUsed(0, found)) {
        block = kNoRecord;
        length = 0;
        return false;
    }
    block = found;
    walkFileSize = Size();
    return ReadFrameAt(found, check, header, length);
}

bool DataBaseVolume::NextRecord(uint16_t& check, uint8_t* header, int repair, uint32_t& block, uint32_t& length) {
    if (block == kNoRecord) Damaged(kDetailWalkEnded);
    // A length that can't be right (past the file or its group, or, outside
    // repair, over blocks the map has free) is not stepped over: the walk
    // goes on at the next used block and finds the records behind it.
    // The size the walk saw serves every step that it answers: a walk takes
    // a step per record, and each look at the file is a system call. Where
    // a test fails under it, the file's own size decides.
    uint32_t fileSize = walkFileSize;
    bool asked = false;
    auto fresh = [&] {
        if (!asked) fileSize = walkFileSize = Size();
        asked = true;
        return true;
    };
    const bool fits = RecordFits(block, length, !repair, fileSize) ||
                      (fresh() && RecordFits(block, length, !repair, fileSize));
    uint64_t from = uint64_t(block) + (fits ? BlocksForLength(length) : 1);
    uint32_t found;
    if (from > UINT32_MAX ||
        (!FindUsed(uint32_t(from), found, fileSize) && !(fresh() && FindUsed(uint32_t(from), found, fileSize)))) {
        block = kNoRecord;
        length = 0;
        return false;
    }
    block = found;
    ReadFrameAt(found, check, header, length);
    if (repair && (RecordFits(found, length, false, fileSize) || (fresh() && RecordFits(found, length, false, fileSize)))) {
        AllocationMapLock lock(allocationMap);
        MarkUsed(found, BlocksForLength(length));
        lock.Unlock();
        SeekBlock(found);
    }
    return true;
}

uint32_t DataBaseVolume::UsedDataEnd() {
    AllocationMapLock lock(allocationMap);
    const uint32_t perGroup = BlocksPerGroup();
    uint64_t end = kHeaderSize;
    for (uint32_t g = GroupCount(); g-- > 0 && end == kHeaderSize;) {
        MapBlockRef ref(allocationMap, g);
        const uint8_t* map = ref.Bits();
        for (uint32_t i = MapSize(); i-- > 0;) {
            if (!map[i]) continue;
            uint32_t k = i * 8 + 7;
            while (!ref.Used(k)) --k;
            end = BlockOffset(g * perGroup + k) + uint32_t(blockSize);
            break;
        }
    }
    lock.Unlock();
    if (end > UINT32_MAX) ThrowError(kErrInternal, 0, Name());
    return uint32_t(end);
}
