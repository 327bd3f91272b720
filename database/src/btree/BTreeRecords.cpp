// Page records: reading and writing one page as an 'L' or 'S' record.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "btree/BlockTable.h"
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
// Bytes that growing leaves as they are: every record image sets each of
// its bytes, so clearing them first is work thrown away.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using ImageBytes = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;
ImageBytes gGatheredBytes;
std::vector<GatheredRecord> gGathered;

// Leaves packed lately, by the block they went to: the page as packed, its
// packing and the packing's trail. A flush mostly adds a key or a document
// to a leaf, which moves what follows and changes its offset table: its
// next packing copies this one's items wherever they still give the page's
// bytes (PackBlockSplice). Every kWholeEvery-th packing of a leaf is a
// whole one, so that what such packings lose in size never adds up.
// Bounded; any entry may go.
constexpr uint32_t kPackedLeaves = 4096;
constexpr uint32_t kWholeEvery = 64;
struct PackedLeaf {
    std::vector<uint8_t> image;
    std::vector<uint8_t> packed;
    std::vector<uint16_t> trail;  // its marks' inputs, then bits, then lowest
    uint32_t after = 0;           // packings after the last whole one

    void KeepTrail(const PackTrail& t) {
        trail.assign(t.input, t.input + t.count);
        trail.insert(trail.end(), t.bits, t.bits + t.count);
        trail.insert(trail.end(), t.lowest, t.lowest + t.count);
    }
    void TrailInto(PackTrail& t) const {
        const size_t n = trail.size() / 3;
        t.count = uint32_t(n);
        std::copy_n(trail.data(), n, t.input);
        std::copy_n(trail.data() + n, n, t.bits);
        std::copy_n(trail.data() + 2 * n, n, t.lowest);
    }
};
// Kept by (volume, block); any entry may go when the table is full.
using PackedLeaves = BlockTable<PackedLeaf, kPackedLeaves>;
PackedLeaves gPackedLeaves;

const PackedLeaf* FindPackedLeaf(const DataBaseVolume* volume, uint32_t block) {
    if (!block || (block & kProvisional)) return nullptr;
    const PackedLeaf* found = gPackedLeaves.Find(volume, block);
    return !found || found->after + 1 >= kWholeEvery ? nullptr : found;
}

// Takes out the packing kept for the leaf at block (an empty one when
// there is none), so that its room is used again.
PackedLeaf TakePackedLeaf(const DataBaseVolume* volume, uint32_t block) {
    if (!block || (block & kProvisional)) return PackedLeaf();
    return gPackedLeaves.Take(volume, block);
}

// Keeps a packing for the leaf now at block.
void KeepPackedLeaf(const DataBaseVolume* volume, uint32_t block, PackedLeaf&& leaf) {
    try {
        gPackedLeaves.Keep(volume, block, std::move(leaf));
    } catch (const std::bad_alloc&) {
        gPackedLeaves.Clear();  // the next packings are whole ones
    }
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

void BTree::PrefetchPackedLeaf(uint32_t d) {
    const Link* e = cache->EntryIfHeld(d);
    if (!e || e->tree != this || e->Inner()) return;
    const PackedLeaf* leaf = FindPackedLeaf(volume, e->block);
    if (!leaf) return;
    for (size_t i = 0; i < leaf->image.size(); i += 64) __builtin_prefetch(leaf->image.data() + i);
    for (size_t i = 0; i < leaf->packed.size(); i += 64) __builtin_prefetch(leaf->packed.data() + i);
    __builtin_prefetch(leaf->trail.data());
}

void BTree::ForgetPackedLeaves(const DataBaseVolume* volume) {
    gPackedLeaves.Forget(volume);
}

bool BTree::PackLeafRecord(const uint8_t* page, uint8_t* recordBuffer, uint8_t* work) {
    const int32_t r =
        PackBlock(kStoredBlockType, recordBuffer + kPackedHead, kStoredSize, page, kStoredSize, work, kWorkAreaSize);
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
    bool packedAfter = false;
    PackTrail trail;
    // The packing of a leaf to keep, taken before anything is written:
    // writing may allocate from the page pool, whose evictions write other
    // pages through the same record buffer.
    PackedLeaf kept;
    bool keep = false;
    if (compressed) {
        if (!prepacked) {
            int32_t r;
            const PackedLeaf* leaf = nullptr;
            if (IsInner(page) && storingPages) {
                // A changed inner page goes out as it is: every flush moves
                // some of its child pointers, packing it again each time
                // costs more than its few bytes of room are worth (inner
                // pages are about one page in a hundred), and every reader
                // takes the unpacked form. Bulk builds still pack them.
                r = int32_t(kStoredSize);
            } else if (!IsInner(page)) {
                leaf = FindPackedLeaf(volume, block);
                packedAfter = leaf != nullptr;
                PackSplicing from{};
                PackTrail earlierTrail;
                if (leaf) {
                    leaf->TrailInto(earlierTrail);
                    from = PackSplicing{leaf->image.data(), leaf->packed.data(), uint32_t(leaf->packed.size()),
                                        &earlierTrail};
                }
                r = PackBlockSplice(recordBuffer + kPackedHead, kStoredSize, page, kStoredSize, work, kWorkAreaSize,
                                    leaf ? &from : nullptr, &trail);
            } else {
                // A packing that reaches the page's own size is stored
                // unpacked, so the coder may stop there.
                r = PackBlock(kStoredBlockType, recordBuffer + kPackedHead, kStoredSize, page, kStoredSize, work,
                              kWorkAreaSize);
            }
            if (!FinishPackedRecord(r, page, recordBuffer)) Damaged(kDetailPack);
            if (!IsInner(page)) {
                kept = TakePackedLeaf(volume, block);
                const uint32_t stored = Get16(recordBuffer + 2);
                if (stored < kStoredSize && trail.count) {
                    try {
                        kept.image.assign(page, page + kStoredSize);
                        kept.packed.assign(recordBuffer + kPackedHead, recordBuffer + kPackedHead + stored);
                        kept.KeepTrail(trail);
                        kept.after = packedAfter ? kept.after + 1 : 0;
                        keep = true;
                    } catch (const std::bad_alloc&) {
                        // Without memory the packed record is not kept: it is read again when needed.
                    }
                }
            }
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
    auto imageInto = [&](ImageBytes& bytes, size_t start, uint32_t frameLength) {
        bytes.resize(start + volume_format::kFrameSize + size_t(frameLength));
        uint8_t* image = bytes.data() + start;
        // Only the frame and the bytes past the data are cleared: the data
        // covers the rest.
        memset(image, 0, volume_format::kFrameSize);
        memset(image + volume_format::kFrameSize + size, 0, size_t(frameLength) - size);
        volume_format::Put32(image + volume_format::kFrameLength, frameLength);
        image[volume_format::kFrameType] = type;
        volume_format::Put16(image + volume_format::kFrameCheck, check);
        memcpy(image + volume_format::kFrameSize, data, size);
    };
    auto writeRecord = [&](uint32_t at, uint32_t frameLength) {
        static ImageBytes image;
        imageInto(image, 0, frameLength);
        volume->SeekBlock(at);
        volume->Write(image.data(), uint32_t(image.size()));
    };
    uint32_t lengthWritten = 0;
    auto writeNew = [&] {
        // An inner page of a gathered flush takes the next slot of the run
        // reserved for them, so that they follow one another in the file.
        const bool slot = gatherWrites && innerRunLeft && IsInner(page) &&
                          volume->BlocksForLength(capacity) == innerRunBlocks;
        const uint32_t at = slot ? innerRun : volume->ReserveRecord(capacity, type);
        if (slot) {
            innerRun += innerRunBlocks;
            --innerRunLeft;
        }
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
    if (keep) KeepPackedLeaf(volume, result, std::move(kept));
    PageHook(page, 1);
    if (recordLength && lengthWritten <= 0xFFFF) *recordLength = uint16_t(lengthWritten);
    return result;
}
