// Reading record frames and walking the records of a volume in file order.
#include <bit>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "volume/RecordWalkScope.h"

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

// --- Walks reading ahead ---

RecordWalkScope::RecordWalkScope(DataBaseVolume& v) : volume(v), maps(v.AllocationMap()), outer(v.walk) {
    try {
        bytes.resize(kReadAhead);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    fileSize = volume.Size();
    volume.walk = this;
}

RecordWalkScope::~RecordWalkScope() { volume.walk = outer; }

void RecordWalkScope::Step() {
    maps.Step();
    if (++steps % AllocationMapWalkHold::kStepsPerHold == 0) Forget();
}

uint32_t DataBaseVolume::FileSizeForWalk(bool fresh) {
    if (!walk) return Size();
    if (fresh) walk->fileSize = Size();
    return walk->fileSize;
}

bool DataBaseVolume::RecordFits(uint32_t block, uint32_t length, bool mapped) {
    return WithWalkSize([&](uint32_t size) { return RecordFits(block, length, mapped, size); });
}

const uint8_t* DataBaseVolume::WalkBytes(uint32_t offset, uint32_t n) {
    if (!walk || n > walk->bytes.size()) return nullptr;
    RecordWalkScope& w = *walk;
    if (offset < w.start || uint64_t(offset) + n > uint64_t(w.start) + w.valid) {
        // Read ahead from here; the file's offset moves, and the reader puts
        // it where it wants it.
        w.valid = 0;
        SetBuffered(0);
        Seek(offset);
        w.start = offset;
        w.valid = Read(w.bytes.data(), uint32_t(w.bytes.size()), MustFill::No);
        if (n > w.valid) return nullptr;
    }
    return w.bytes.data() + (offset - w.start);
}

uint32_t DataBaseVolume::WalkRecordHeader(uint32_t block, uint8_t type, uint16_t& check) {
    if (!walk) return ReadRecordHeader(block, type, check);
    uint8_t frame[kFrameSize];
    uint32_t length = 0;
    ReadFrameAt(block, check, frame, length);
    if (frame[kFrameType] != type) Damaged(kDetailRecordType);
    return length;
}

bool DataBaseVolume::ReadFrameAt(uint32_t block, uint16_t& check, uint8_t* header, uint32_t& length) {
    const uint64_t offset = BlockOffset(block);
    const uint8_t* frame = offset <= UINT32_MAX ? WalkBytes(uint32_t(offset), kFrameSize) : nullptr;
    if (frame) {
        memcpy(header, frame, kFrameSize);
        SetBuffered(0);
        Seek(uint32_t(offset) + kFrameSize);
    } else {
        SeekBlock(block);
        SetBuffered(1);
        Read(header, kFrameSize, MustFill::Yes);
    }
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
    return ReadFrameAt(found, check, header, length);
}

bool DataBaseVolume::NextRecord(uint16_t& check, uint8_t* header, int repair, uint32_t& block, uint32_t& length) {
    if (block == kNoRecord) Damaged(kDetailWalkEnded);
    // A length that can't be right (past the file or its group, or, outside
    // repair, over blocks the map has free) is not stepped over: the walk
    // goes on at the next used block and finds the records behind it.
    // One look at the file's size serves the whole step: a walk takes a
    // step per record, and each look is a system call.
    // Inside a walk the size it knows serves until it says no.
    const bool fits = WithWalkSize([&](uint32_t size) { return RecordFits(block, length, !repair, size); });
    uint64_t from = uint64_t(block) + (fits ? BlocksForLength(length) : 1);
    uint32_t found;
    if (from > UINT32_MAX || !WithWalkSize([&](uint32_t size) { return FindUsed(uint32_t(from), found, size); })) {
        block = kNoRecord;
        length = 0;
        return false;
    }
    block = found;
    ReadFrameAt(found, check, header, length);
    if (repair && WithWalkSize([&](uint32_t size) { return RecordFits(found, length, false, size); })) {
        AllocationMapLock lock(allocationMap);
        MarkUsed(found, BlocksForLength(length));
        lock.Unlock();
        // A seek of the buffered file would read; the walk reads ahead itself.
        if (walk) SetBuffered(0);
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
