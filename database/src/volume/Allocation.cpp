// Allocating and freeing the blocks of records.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"

using namespace volume_format;

namespace {

// 64 map bits from bit k on (k a multiple of 64), bit i of the answer being
// block k + i; only the bytes below limit are read, and bits from limit on
// read as used.
inline uint64_t MapWord(const uint8_t* map, uint32_t k, uint32_t limit) {
    const uint32_t bits = limit - k;
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (bits >= 64) {
            memcpy(&word, map + (k >> 3), 8);
            return word;
        }
    }
    const uint32_t bytes = bits >= 64 ? 8 : (bits + 7) / 8;
    for (uint32_t i = 0; i < bytes; ++i) word |= uint64_t(map[(k >> 3) + i]) << (8 * i);
    if (bits < 64) word |= ~uint64_t(0) << bits;
    return word;
}

// First run of n clear bits in [from, limit) of a map; limit when none
// (first fit). Goes a 64-bit word at a time: a run carried in from the words
// before, runs inside the word, then the clear top bits carried on. A
// well-used map has many short gaps, which a bit-by-bit scan crawls through.
uint32_t FirstClearRun(const uint8_t* map, uint32_t from, uint32_t limit, uint32_t n) {
    if (n == 0 || from >= limit) return limit;
    uint32_t run = 0;    // clear bits just below k
    uint32_t start = 0;  // first of them
    for (uint32_t k = from & ~63u; k < limit; k += 64) {
        uint64_t used = MapWord(map, k, limit);
        if (k < from) used |= (uint64_t(1) << (from - k)) - 1;
        if (used == 0) {
            if (run == 0) start = k;
            run += 64;
            if (run >= n) return start;
            continue;
        }
        const uint32_t low = uint32_t(std::countr_zero(used));
        if (run + low >= n) return run ? start : k;
        if (n < 64) {
            // Bit i of starts stays set when bits i .. i+n-1 are all clear;
            // bits shifted in from above read as used.
            uint64_t starts = ~used;
            for (uint32_t width = 1; width < n;) {
                const uint32_t step = std::min(width, n - width);
                starts &= starts >> step;
                width += step;
            }
            if (starts) return k + uint32_t(std::countr_zero(starts));
        }
        run = uint32_t(std::countl_zero(used));
        start = k + 64 - run;
    }
    return limit;
}

// First clear bit in [from, limit) of a map; limit when none.
uint32_t FirstClearBit(const uint8_t* map, uint32_t from, uint32_t limit) {
    for (uint32_t k = from & ~63u; k < limit; k += 64) {
        uint64_t used = MapWord(map, k, limit);
        if (k < from) used |= (uint64_t(1) << (from - k)) - 1;
        if (~used) return std::min(limit, k + uint32_t(std::countr_one(used)));
    }
    return limit;
}

// One past the last set bit before block k of a map; 0 when none.
uint32_t LastUsedBefore(const uint8_t* map, uint32_t k) {
    while (k > 0) {
        const uint32_t word = (k - 1) & ~63u;
        uint64_t used = MapWord(map, word, word + 64);
        if (k - word < 64) used &= (uint64_t(1) << (k - word)) - 1;
        if (used) return word + 64 - uint32_t(std::countl_zero(used));
        k = word;
    }
    return 0;
}

}  // namespace

uint32_t DataBaseVolume::ReserveRecord(uint32_t length, uint8_t type) {
    uint32_t n = BlocksForLength(length);
    if (n >= BlocksPerGroup() && !spanning) ThrowError(kErrTooLarge);

    AllocationMapLock lock(allocationMap);
    uint32_t first = n < BlocksPerGroup() ? FindRun(n, type) : FindSpanningRun(n);
    lock.Unlock();
    return first;
}

uint32_t DataBaseVolume::AllocateRecord(uint32_t length, uint8_t type, uint16_t check) {
    const uint32_t first = ReserveRecord(length, type);
    // The map is written before the frame; should the frame fail, the
    // blocks stay taken without a valid record, which the walk's repair
    // mode and packing deal with.
    SeekBlock(first);
    uint8_t frame[kFrameSize];
    Put32(frame + kFrameLength, length);
    frame[kFrameType] = type;
    Put16(frame + kFrameCheck, check);
    Write(frame, kFrameSize);
    return first;
}

uint32_t DataBaseVolume::FindRun(uint32_t n, uint8_t type) {
    const uint32_t perGroup = BlocksPerGroup();
    // The header names the language record and the main key's document sets
    // with 0 for "none", and trees name an empty root or a missing child page
    // with 0, so such a record at block 0 would be lost.
    const uint32_t lowest =
        type == kRecordLanguage || type == kRecordDocSet || type == kRecordPage || type == kRecordPackedPage ? 1 : 0;
    // Groups past the end of the file read as free, so the search ends;
    // a group whose map would lie past 4 GB raises 600 first. No run starts
    // before the first free block, so the search begins there.
    uint32_t below = allocationMap.AllUsedBelow();
    // Nor does a run of n start before the block where the last search for
    // n ended.
    const uint32_t skip = allocationMap.NoRunBelow(n, lowest == 0);
    bool advancing = true;  // every block before this group's search is used
    uint32_t g = below / perGroup;
    if (skip / perGroup > g) {
        g = skip / perGroup;
        advancing = false;
    }
    for (;; ++g) {
        MapBlockRef ref(allocationMap, g);
        const uint32_t firstClear = FirstClearBit(ref.Bits(), advancing ? below - g * perGroup : 0, perGroup);
        if (advancing) {
            below = g * perGroup + firstClear;
            allocationMap.SetAllUsedBelow(below);
            advancing = firstClear == perGroup;
        }
        uint32_t from = std::max(firstClear, g == 0 ? lowest : 0);
        if (skip > g * perGroup) from = std::max(from, std::min(skip - g * perGroup, perGroup));
        uint32_t start = FirstClearRun(ref.Bits(), from, perGroup, n);
        if (start == perGroup) continue;
        for (uint32_t k = start; k < start + n; ++k) ref.Set(k);
        ref.SetChanged();
        if (g * perGroup + start == allocationMap.AllUsedBelow()) allocationMap.SetAllUsedBelow(g * perGroup + start + n);
        // Every run that starts before the end of this one holds a block of it.
        allocationMap.SetNoRunBelow(n, lowest == 0, g * perGroup + start + n);
        return g * perGroup + start;
    }
}

uint32_t DataBaseVolume::FindSpanningRun(uint32_t n) {
    const uint32_t perGroup = BlocksPerGroup();
    for (uint32_t g = 0;; ++g) {
        uint32_t tail = 0;
        {
            MapBlockRef ref(allocationMap, g);
            if (ref.Used(perGroup - 1)) continue;
            while (tail < perGroup && !ref.Used(perGroup - 1 - tail)) ++tail;
        }
        // The rest must be free from bit 0 of the following groups on.
        uint32_t rest = n - tail;
        bool fits = true;
        for (uint32_t h = g + 1; rest > 0 && fits; ++h) {
            MapBlockRef ref(allocationMap, h);
            for (uint32_t k = 0; k < perGroup && rest > 0; ++k, --rest) {
                if (ref.Used(k)) {
                    fits = false;
                    break;
                }
            }
        }
        if (!fits) continue;
        uint32_t first = g * perGroup + (perGroup - tail);
        MarkUsed(first, n);
        return first;
    }
}

void DataBaseVolume::MarkUsed(uint32_t first, uint32_t count) {
    const uint32_t perGroup = BlocksPerGroup();
    uint64_t block = first, end = uint64_t(first) + count;
    while (block < end) {
        uint32_t g = uint32_t(block / perGroup), k = uint32_t(block % perGroup);
        MapBlockRef ref(allocationMap, g);
        uint8_t* map = ref.Bits();
        while (k < perGroup && block < end) {
            if ((k & 7) == 0 && end - block >= 8) {
                if (map[k >> 3] != 0xFF) {
                    map[k >> 3] = 0xFF;
                    ref.SetChanged();
                }
                k += 8;
                block += 8;
                continue;
            }
            if (!ref.Used(k)) {
                ref.Set(k);
                ref.SetChanged();
            }
            ++k;
            ++block;
        }
    }
}

void DataBaseVolume::FreeBlocks(uint32_t first, uint32_t count) {
    const uint32_t perGroup = BlocksPerGroup();
    uint64_t block = first, end = uint64_t(first) + count;
    while (block < end) {
        uint32_t g = uint32_t(block / perGroup), k = uint32_t(block % perGroup);
        const uint32_t from = k;
        MapBlockRef ref(allocationMap, g);
        uint8_t* map = ref.Bits();
        while (k < perGroup && block < end) {
            if ((k & 7) == 0 && end - block >= 8) {
                map[k >> 3] = 0;
                k += 8;
                block += 8;
                continue;
            }
            ref.Reset(k);
            ++k;
            ++block;
        }
        ref.SetChanged();
        // The free run the blocks joined, as far as a run of a hinted length
        // that holds one of them can reach: runs longer than it did not
        // come about, and their searches keep their hints.
        constexpr uint32_t kReach = AllocationMapHash::kRunHints - 1;
        uint32_t start = from, stop = k;
        while (start > 0 && from - start < kReach && !ref.Used(start - 1)) --start;
        while (stop < perGroup && stop - k < kReach && !ref.Used(stop)) ++stop;
        // A longer run may reach further back than that: the hints of long
        // runs go down to where it really starts.
        const bool before = start > 0 && !ref.Used(start - 1);
        const uint32_t runStart = before ? LastUsedBefore(map, start) : start;
        const bool whole = !before && (stop == perGroup || ref.Used(stop));
        allocationMap.FreedRun(g * perGroup + start, stop - start, whole, g * perGroup + runStart);
    }
}

bool DataBaseVolume::RecordFits(uint32_t block, uint32_t length, bool mapped, uint32_t fileSize) {
    const uint64_t n = BlocksForLength(length);
    const uint32_t perGroup = BlocksPerGroup();
    if (n == 0 || uint64_t(block) + n > UINT32_MAX) return false;
    // Outside a spanning volume a record stays inside its group.
    if (!(spanning && n >= perGroup) && block % perGroup + n > perGroup) return false;
    // A whole record reaches into its last block (its padding need not be
    // in the file).
    if (BlockOffset(uint32_t(block + n - 1)) >= fileSize) return false;
    if (!mapped) return true;
    AllocationMapLock lock(allocationMap);
    for (uint64_t b = block; b < block + n;) {
        MapBlockRef ref(allocationMap, uint32_t(b / perGroup));
        for (uint32_t k = uint32_t(b % perGroup); k < perGroup && b < block + n; ++k, ++b)
            if (!ref.Used(k)) return false;
    }
    lock.Unlock();
    return true;
}

void DataBaseVolume::FreeRecord(uint32_t block) {
    AllocationMapLock lock(allocationMap);
    uint8_t frame[kFrameSize];
    uint16_t check = 0;
    uint32_t length = 0;
    ReadFrameAt(block, check, frame, length);
    // The length comes from the file: a record that would run past the file,
    // out of its group or over blocks the map has free is damage, and the
    // blocks behind it are never freed on its word.
    const uint32_t reached = Walking() ? 0 : ReachedPast(block, length);
    if (!(reached ? RecordFits(block, length, true, reached) : RecordFits(block, length, true)))
        Damaged(kDetailRecordLength);
    FreeBlocks(block, BlocksForLength(length));
    lock.Unlock();
}

void DataBaseVolume::FreeRecordOfLength(uint32_t block, uint32_t length) {
    AllocationMapLock lock(allocationMap);
    // The file reached the record when its holder read or wrote it, and no
    // open volume's file shrinks below a live record.
    if (!RecordFits(block, length, true, UINT32_MAX)) Damaged(kDetailRecordLength);
    FreeBlocks(block, BlocksForLength(length));
    lock.Unlock();
}

uint32_t DataBaseVolume::ReachedPast(uint32_t block, uint32_t length) {
    // Read on from the frame up to the record's last block: for a short
    // record (a page) the bytes are in the read buffer the frame came with,
    // and having them shows the file reaches that far without asking its
    // size. 0 when they are not all there or the record is longer.
    const uint64_t n = BlocksForLength(length);
    if (n == 0 || uint64_t(block) + n > UINT32_MAX) return 0;
    const uint64_t start = BlockOffset(block), end = BlockOffset(uint32_t(block + n - 1)) + 1;
    uint8_t bytes[4096];
    if (end > UINT32_MAX || end - start - kFrameSize > sizeof bytes || Tell() != start + kFrameSize) return 0;
    const uint32_t want = uint32_t(end - start - kFrameSize);
    return Read(bytes, want, MustFill::No) == want ? uint32_t(end) : 0;
}

void DataBaseVolume::FreeRecords(const DocArray& blocks) {
    AllocationMapLock lock(allocationMap);
    for (int32_t i = 0; i < blocks.Count(); ++i) FreeRecord(blocks.GetAt(uint32_t(i)));
    lock.Unlock();
}
