// Page records: reading and writing one page as an 'L' or 'S' record.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "core/BlockPack.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace btree_format;

namespace {

// One thread: the page reader, the writer and eviction never run at once
// (eviction runs inside pool allocations, and neither reading nor writing a
// record allocates from the pool).
alignas(8) uint8_t gRecordBuffer[kRecordBufferSize];
alignas(8) uint8_t gWorkArea[kWorkAreaSize];

// Page records of the running flush not yet written: their bytes one after
// the other, and where each goes.
struct GatheredRecord {
    uint32_t offset;  // file offset of the frame
    size_t start;     // first byte in gGatheredBytes
    uint32_t length;  // frame, data and padding
};
std::vector<uint8_t> gGatheredBytes;
std::vector<GatheredRecord> gGathered;

// Inner pages packed lately, by the block they went to. Every flush packs
// the pages above the changed leaves again with a few child pointers moved:
// such a page is packed from the last mark of its earlier packing before
// its first changed byte, which gives the same bytes.
struct PackedPage {
    const DataBaseVolume* volume = nullptr;
    uint32_t block = 0;  // 0: slot unused
    uint32_t packedLength = 0;
    PackMarks marks;
    uint8_t image[kStoredSize];
    uint8_t packed[kStoredSize];
};
constexpr size_t kPackedPages = 64;
std::vector<PackedPage> gPackedPages;
size_t gNextPackedPage = 0;

// Leaves packed lately, by the block they went to. A flush mostly adds a
// key or a document to a leaf, which moves what follows and changes its
// offset table: its next packing takes the items of this one wherever they
// still give the page's bytes. Every kWholeEvery-th packing of a leaf is a
// whole one, so that what such packings lose in size never adds up. Bounded;
// any entry may go.
constexpr size_t kPackedLeaves = 4096;
constexpr uint32_t kWholeEvery = 32;
struct PackedLeaf {
    std::vector<uint8_t> packed;
    uint32_t after = 0;  // packings after the last whole one
};
std::map<std::pair<const DataBaseVolume*, uint32_t>, PackedLeaf> gPackedLeaves;

const PackedLeaf* FindPackedLeaf(const DataBaseVolume* volume, uint32_t block) {
    if (!block || (block & kProvisional)) return nullptr;
    auto found = gPackedLeaves.find({volume, block});
    return found == gPackedLeaves.end() || found->second.after + 1 >= kWholeEvery ? nullptr : &found->second;
}

// Keeps the packing of the leaf now at block `to` (none when it is stored
// unpacked), in place of the one at `from`; `whole` when it was packed
// whole.
void KeepPackedLeaf(const DataBaseVolume* volume, uint32_t from, uint32_t to, const uint8_t* packed, uint32_t length,
                    bool whole) {
    try {
        PackedLeaf leaf;
        if (from && !(from & kProvisional)) {
            auto found = gPackedLeaves.find({volume, from});
            if (found != gPackedLeaves.end()) {
                leaf = std::move(found->second);
                gPackedLeaves.erase(found);
            }
        }
        if (!packed) return;
        if (gPackedLeaves.size() >= kPackedLeaves) gPackedLeaves.erase(gPackedLeaves.begin());
        leaf.packed.assign(packed, packed + length);
        leaf.after = whole ? 0 : leaf.after + 1;
        gPackedLeaves[{volume, to}] = std::move(leaf);
    } catch (const std::bad_alloc&) {
        gPackedLeaves.clear();  // the next packings are whole ones
    }
}

// Room for all slots at once, so that a slot never moves; false when
// there is none (pages are then packed whole).
bool PackedPagesReady() {
    if (gPackedPages.capacity() >= kPackedPages) return true;
    try {
        gPackedPages.reserve(kPackedPages);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

PackedPage* FindPackedPage(const DataBaseVolume* volume, uint32_t block) {
    if (!block || (block & kProvisional)) return nullptr;
    for (PackedPage& p : gPackedPages)
        if (p.block == block && p.volume == volume) return &p;
    return nullptr;
}

// Completes the packed record in recordBuffer from the coder's answer r: a
// packing that gained nothing stores the page as it is. False for a coder
// error.
bool FinishPackedRecord(int32_t r, const uint8_t* page, uint8_t* recordBuffer) {
    if (uint16_t(r) >= 0xFFFC) return false;
    uint32_t stored = uint32_t(r);
    if (stored >= kStoredSize) {
        stored = kStoredSize;
        memcpy(recordBuffer + kPackedHead, page, kStoredSize);
    }
    Put16(recordBuffer, uint16_t(kStoredSize));
    Put16(recordBuffer + 2, uint16_t(stored));
    return true;
}

}  // namespace

bool BTree::PackLeafRecord(const uint8_t* page, uint8_t* recordBuffer, uint8_t* work) {
    const int32_t r = PackBlockFrom(kStoredBlockType, recordBuffer + kPackedHead, kStoredSize, page, kStoredSize, work,
                                    kWorkAreaSize, nullptr, nullptr);
    return FinishPackedRecord(r, page, recordBuffer);
}

void BTree::DropGatheredPages() {
    gGathered.clear();
    gGatheredBytes.clear();
}

void BTree::WriteGatheredPages() {
    std::sort(gGathered.begin(), gGathered.end(),
              [](const GatheredRecord& a, const GatheredRecord& b) { return a.offset < b.offset; });
    try {
        FilePiece pieces[File::kMaxPieces];
        for (size_t i = 0; i < gGathered.size();) {
            const uint32_t from = gGathered[i].offset;
            uint64_t end = from;
            int count = 0;
            while (i < gGathered.size() && count < File::kMaxPieces && gGathered[i].offset == end) {
                pieces[count++] = {gGatheredBytes.data() + gGathered[i].start, gGathered[i].length};
                end += gGathered[i].length;
                ++i;
            }
            volume->WriteGather(from, pieces, count);
        }
    } catch (...) {
        DropGatheredPages();
        throw;
    }
    DropGatheredPages();
}

uint8_t* BTree::RecordBuffer() { return gRecordBuffer; }
uint8_t* BTree::WorkArea() { return gWorkArea; }

void BTree::ReadPage(uint8_t* buffer, uint32_t block, uint32_t* frameLength) {
    memset(buffer, 0, kPageSize);
    if (frameLength) *frameLength = 0;
    if (block & kProvisional) return;
    if (unlockedRead) throw BTreePageNotCached();
    const uint8_t type = compressed ? volume_format::kRecordPackedPage : volume_format::kRecordPage;
    DataBaseVolumeIO io(volume, block, type, DataBaseVolumeIO::Frame::kRead);
    if (frameLength) *frameLength = io.Length();
    const uint16_t check = io.Check();
    const int32_t damaged = compressed ? kDetailPackedRecord : kDetailPlainRecord;
    if (compressed) {
        uint8_t head[kPackedHead];
        io.Read(head, kPackedHead, MustFill::Yes);
        const uint32_t unpacked = Get16(head), stored = Get16(head + 2);
        // Both lengths come from the file: check them before a byte lands in
        // the 4096-byte page.
        if (unpacked != kStoredSize || stored > kStoredSize || stored + kPackedHead > io.Length())
            Damaged(kDetailPackedRecord);
        uint8_t* data = stored >= unpacked ? buffer : gRecordBuffer;
        io.Read(data, stored, MustFill::Yes);
        if (Crc16(data, stored, Crc16(head, kPackedHead, 0)) != check) Damaged(kDetailPackedRecord);
        if (stored < unpacked) {
            int32_t r = UnpackBlock(buffer, kStoredSize, data, stored, gWorkArea, kWorkAreaSize);
            if (uint16_t(r) >= 0xFFFC) Damaged(kDetailUnpack);
        }
    } else {
        io.Read(buffer, kStoredSize, MustFill::Yes);
        if (Crc16(buffer, kStoredSize, 0) != check) Damaged(kDetailPlainRecord);
    }
    if (Get16(buffer + kOffAttribute) != attribute) Damaged(kDetailAttribute);
    if (Get16(buffer + kOffArea) != area) Damaged(kDetailArea);
    // The key count is used as a bound of every walk over the page.
    const int32_t n = KeyCount(buffer);
    if (n < 0 || uint32_t(n) > kMaxUsed || KeyOffset(uint32_t(n), buffer) > kMaxUsed) Damaged(damaged);
    PageHook(buffer, 1);
}

uint32_t BTree::WritePage(uint8_t* page, uint32_t block, uint8_t* recordBuffer, uint8_t* work,
                          uint32_t forcedLength, bool prepacked, uint16_t* recordLength) {
    const uint32_t knownLength = recordLength ? *recordLength : 0;
    if (recordLength) *recordLength = 0;
    if (prepacked && (!compressed || !(block & kProvisional) || IsInner(page))) ThrowError(kErrInternal);
    PageHook(page, 0);
    const uint8_t* data;
    uint32_t size;
    uint8_t type;
    static PackMarks marks;
    PackedPage* earlier = nullptr;
    bool packedAfter = false;
    if (compressed) {
        // Marks only for the inner pages kept below.
        marks.count = 0;
        if (!prepacked) {
            // A packing that reaches the page's own size is stored unpacked,
            // so the coder may stop there (and clears no more than that).
            int32_t r;
            const PackedLeaf* leaf = IsInner(page) ? nullptr : FindPackedLeaf(volume, block);
            packedAfter = leaf != nullptr;
            if (leaf) {
                r = PackBlockAfter(recordBuffer + kPackedHead, kStoredSize, page, kStoredSize, work, kWorkAreaSize,
                                   leaf->packed.data(), uint32_t(leaf->packed.size()));
            } else {
                earlier = FindPackedPage(volume, block);
                PackEarlier from{};
                if (earlier) {
                    uint32_t first = 0;
                    while (first < kStoredSize && earlier->image[first] == page[first]) ++first;
                    from = PackEarlier{earlier->packed, earlier->packedLength, &earlier->marks, first};
                }
                r = PackBlockFrom(kStoredBlockType, recordBuffer + kPackedHead, kStoredSize, page, kStoredSize, work,
                                  kWorkAreaSize, IsInner(page) ? &marks : nullptr, earlier ? &from : nullptr);
            }
            if (!FinishPackedRecord(r, page, recordBuffer)) Damaged(kDetailPack);
        }
        const uint32_t stored = Get16(recordBuffer + 2);
        if (Get16(recordBuffer) != kStoredSize || stored > kStoredSize) ThrowError(kErrInternal);
        data = recordBuffer;
        size = stored + kPackedHead;
        type = volume_format::kRecordPackedPage;
    } else {
        data = page;
        size = kStoredSize;
        type = volume_format::kRecordPage;
    }
    const uint32_t capacity = uint32_t(volume->CapacityOfBlocks(volume->BlocksForLength(size)));
    const uint16_t check = Crc16(data, size, 0);
    // A record rewritten in place must hold the page: a shorter length (a
    // volume patch names it) would put the page past the record's frame.
    if (!(block & kProvisional) && forcedLength && forcedLength < size)
        Damaged(compressed ? kDetailPackedRecord : kDetailPlainRecord);

    // Frame, data and padding go out in one write: a killed process leaves
    // the old record or the new one, never a frame whose check value belongs
    // to other bytes.
    auto imageInto = [&](std::vector<uint8_t>& bytes, size_t start, uint32_t frameLength) {
        bytes.resize(start + volume_format::kFrameSize + size_t(frameLength));
        uint8_t* image = bytes.data() + start;
        memset(image, 0, volume_format::kFrameSize + size_t(frameLength));
        volume_format::Put32(image + volume_format::kFrameLength, frameLength);
        image[volume_format::kFrameType] = type;
        volume_format::Put16(image + volume_format::kFrameCheck, check);
        memcpy(image + volume_format::kFrameSize, data, size);
    };
    auto writeRecord = [&](uint32_t at, uint32_t frameLength) {
        static std::vector<uint8_t> image;
        imageInto(image, 0, frameLength);
        volume->SeekBlock(at);
        volume->Write(image.data(), uint32_t(image.size()));
    };
    uint32_t lengthWritten = 0;
    auto writeNew = [&] {
        const uint32_t at = volume->ReserveRecord(capacity, type);
        lengthWritten = capacity;
        if (gatherWrites) {
            const uint32_t offset = volume->SeekBlock(at);
            const size_t start = gGatheredBytes.size();
            imageInto(gGatheredBytes, start, capacity);
            gGathered.push_back({offset, start, uint32_t(volume_format::kFrameSize + capacity)});
        } else {
            writeRecord(at, capacity);
        }
        return at;
    };

    uint32_t result = block;
    if (block & kProvisional) {
        result = writeNew();
    } else if (forcedLength) {
        writeRecord(block, forcedLength);
        lengthWritten = forcedLength;
    } else {
        uint32_t old = 0;
        if (writeInPlace && knownLength) {
            old = knownLength;
        } else if (writeInPlace) {
            uint16_t stored = 0;
            old = volume->ReadRecordHeader(block, type, stored);
            // The old length comes from the file and sets how many bytes are
            // written here; no page record is longer than the capacity of
            // the largest page data.
            if (old > volume->CapacityOfBlocks(volume->BlocksForLength(kStoredSize + kPackedHead)))
                Damaged(compressed ? kDetailPackedRecord : kDetailPlainRecord);
        }
        if (writeInPlace && old >= size) {
            // The one page of this commit: rewriting it whole is as good as
            // the root entry that follows (see Flush).
            writeRecord(block, old);
            lengthWritten = old;
        } else {
            // Copy on write: the committed tree keeps its page until the root
            // entry names the new one; the old block is freed after that
            // (FreeRecord checks its frame then).
            result = writeNew();
            ReleasePage(block, knownLength);
        }
    }
    if (compressed && !IsInner(page) && !prepacked) {
        const uint32_t stored = Get16(recordBuffer + 2);
        KeepPackedLeaf(volume, block, result, stored < kStoredSize ? recordBuffer + kPackedHead : nullptr, stored,
                       !packedAfter);
    }
    if (compressed) {
        const uint32_t stored = Get16(recordBuffer + 2);
        // Inner pages only: a flush changes a few child pointers in each,
        // while a leaf usually gains a key and with it a new key count in
        // its first bytes, before which nothing is left to keep.
        if (stored < kStoredSize && marks.count && IsInner(page) && PackedPagesReady()) {
            if (!earlier) {
                if (gPackedPages.size() < kPackedPages) {
                    gPackedPages.emplace_back();
                    earlier = &gPackedPages.back();
                } else {
                    earlier = &gPackedPages[gNextPackedPage];
                    gNextPackedPage = (gNextPackedPage + 1) % kPackedPages;
                }
            }
            earlier->volume = volume;
            earlier->block = result;
            earlier->packedLength = stored;
            earlier->marks = marks;
            memcpy(earlier->image, page, kStoredSize);
            memcpy(earlier->packed, recordBuffer + kPackedHead, stored);
        } else if (earlier) {
            earlier->block = 0;
        }
    }
    PageHook(page, 1);
    if (recordLength && lengthWritten <= 0xFFFF) *recordLength = uint16_t(lengthWritten);
    return result;
}
