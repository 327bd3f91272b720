// Document sets in 'D' records named by the volume header.
#include "database/keys/PageSet.h"

#include <atomic>
#include <vector>

#include "core/Error.h"
#include "core/Stream.h"
#include "database/btree/BTreeFormat.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using volume_format::kRecordDocSet;

namespace {

// The stream form straight into a byte vector: no pages to copy out of and
// no zeroed room filled again.
class ByteSink final : public Stream {
public:
    explicit ByteSink(std::vector<uint8_t>& bytes) : bytes(bytes) {}
    uint32_t Read(void*, uint32_t, MustFill) override { return 0; }
    uint32_t Write(const void* buffer, uint32_t n) override {
        const uint8_t* in = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), in, in + n);
        return n;
    }
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return uint32_t(bytes.size()); }
    uint32_t Size() override { return uint32_t(bytes.size()); }

private:
    std::vector<uint8_t>& bytes;
};

// The largest room a set's bytes took, taken again by the next whole Write:
// a set of many numbers is a large buffer, and a fresh one each time is
// memory the allocator hands back to the system and takes again. Sets of a
// few numbers leave it alone.
thread_local std::vector<uint8_t> gSpare;

std::vector<uint8_t> TakeRoom(size_t need) {
    std::vector<uint8_t> bytes;
    if (gSpare.capacity() >= need && need > gSpare.capacity() / 2) {
        bytes = std::move(gSpare);
        gSpare = std::vector<uint8_t>();
        bytes.clear();
    } else {
        // Room to grow in for the saves to come.
        bytes.reserve(need + need / 4);
    }
    return bytes;
}

void KeepRoom(std::vector<uint8_t>&& bytes) {
    if (bytes.capacity() > gSpare.capacity()) gSpare = std::move(bytes);
}

}  // namespace

int PageSet::Read(DataBaseVolume* volume) {
    try {
        const uint32_t block = volume->ReadHeaderLong(headerOffset);
        if (!block) return 0;
        uint32_t count;
        uint64_t capacity;
        {
            DataBaseVolumeIO io(volume, block, kRecordDocSet, DataBaseVolumeIO::Frame::kRead);
            uint8_t head[4];
            io.Read(head, sizeof head, MustFill::Yes);
            count = btree_format::Get32(head);
            capacity = volume->CapacityOfBlocks(volume->BlocksForLength(io.Length()));
        }
        // A count its blocks cannot hold is damage; reading on would run
        // into whatever follows the record.
        if (4 + 4 * uint64_t(count) > capacity) return 0;
        DataBaseVolumeIO io(volume, block, kRecordDocSet, DataBaseVolumeIO::Frame::kRead);
        DocArray stored;
        stored.ReadFromStream(io);
        Assign(stored);
        return 1;
    } catch (const Error&) {
        return 0;
    }
}

void PageSet::Write(DataBaseVolume* volume) {
    uint32_t old = 0;
    try {
        old = volume->ReadHeaderLong(headerOffset);
    } catch (const Error&) {
        // An unreadable old value: the set is written without freeing it (the pack frees it).
    }
    Write(volume, old);
}

int PageSet::Insert(uint32_t n) {
    const int added = DocArray::Insert(n);
    if (added) NoteChange(n);
    return added;
}

uint64_t PageSet::NewStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int PageSet::Remove(uint32_t n) {
    const int removed = DocArray::Remove(n);
    if (removed) {
        NoteChange(n);
        shrinkStamp = NewStamp();
    }
    return removed;
}

void PageSet::Clear() {
    DocArray::Clear();
    lowestChanged = 0;
    shrinkStamp = NewStamp();
}

void PageSet::Assign(const DocArray& other) {
    // Noted first: a failure may leave part of the set changed.
    lowestChanged = 0;
    shrinkStamp = NewStamp();
    DocArray::Assign(other);
}

bool PageSet::WriteChanges(DataBaseVolume* volume, uint32_t block) {
    const uint32_t n = Count() > 0 ? uint32_t(Count()) : 0;
    const uint32_t size = 4 + 4 * n, had = writtenSize;
    const uint32_t blocks = volume->BlocksForLength(size);
    // Same blocks, and none that lays its data out across group maps.
    if (had < 4 || blocks != volume->BlocksForLength(had) ||
        (volume->SpansGroups() && blocks >= volume->BlocksPerGroup()))
        return false;
    // The numbers below the lowest changed one stand where the last Write
    // put them; the count and those from there on are written.
    std::vector<uint8_t> tail;
    uint32_t from = size;
    if (lowestChanged != kNoChange) {
        const uint32_t first = uint32_t(lowestChanged);
        from = 4 + 4 * CountBelow(first);
        tail.reserve(size - from);
        ByteSink sink(tail);
        WriteNumbersFrom(sink, first);
    }
    uint8_t head[volume_format::kFrameSize + 4];
    volume_format::Put32(head + volume_format::kFrameLength, size);
    head[volume_format::kFrameType] = kRecordDocSet;
    volume_format::Put16(head + volume_format::kFrameCheck, writtenCheck);
    volume_format::Put32(head + volume_format::kFrameSize, n);
    const uint32_t at = volume->SeekBlock(block);
    if (from == 4 && from < size) {
        FilePiece pieces[2] = {{head, uint32_t(sizeof head)}, {tail.data(), size - 4}};
        volume->WriteGather(at, pieces, 2);
    } else {
        volume->Write(head, uint32_t(sizeof head));
        if (from < size) {
            volume->Seek(at + volume_format::kFrameSize + from);
            volume->Write(tail.data(), size - from);
        }
    }
    return true;
}

void PageSet::Write(DataBaseVolume* volume, uint32_t oldBlock, OldRecord old) {
    const bool own = old == OldRecord::kOwn && oldBlock && oldBlock == writtenBlock;
    writtenBlock = 0;
    if (own) {
        try {
            if (WriteChanges(volume, oldBlock)) {
                volume->WriteHeaderLong(headerOffset, oldBlock);
                writtenBlock = oldBlock;
                writtenSize = 4 + 4 * uint32_t(Count() > 0 ? Count() : 0);
                lowestChanged = kNoChange;
                return;
            }
        } catch (const Error&) {
            // Written the whole way below.
        }
    }

    std::vector<uint8_t> bytes = TakeRoom(4 + 4 * size_t(Count() > 0 ? Count() : 0));
    {
        ByteSink sink(bytes);
        WriteToStream(sink);
    }
    const uint32_t size = uint32_t(bytes.size());

    uint32_t block = oldBlock;
    uint16_t check = 0;
    try {
        if (block) {
            uint32_t had;
            {
                DataBaseVolumeIO io(volume, block, kRecordDocSet, DataBaseVolumeIO::Frame::kRead);
                check = io.Check();
                had = volume->BlocksForLength(io.Length());
            }
            const uint32_t needs = volume->BlocksForLength(size);
            // A record that runs across group maps lays out its data by its
            // length: it may not shrink below that into one that does not.
            const auto spans = [volume](uint32_t blocks) {
                return volume->SpansGroups() && blocks >= volume->BlocksPerGroup();
            };
            if (volume->CapacityOfBlocks(had) < size || spans(had) != spans(needs)) {
                volume->FreeRecord(block);
                block = 0;
                // The header must not name freed blocks should the new
                // record fail below.
                volume->WriteHeaderLong(headerOffset, 0);
            } else {
                // The frame's length is always the set's: readers that go by
                // the frame read the whole set. Blocks the set no longer
                // needs are freed with it, under the same map lock, so that
                // a walk of the records never meets their stale bytes.
                AllocationMapLock lock(volume->AllocationMap(), needs < had ? AllocationMapLock::Take::kYes
                                                                            : AllocationMapLock::Take::kNo);
                if (needs < had) volume->FreeBlocks(block + needs, had - needs);
                uint8_t frame[volume_format::kFrameSize];
                volume_format::Put32(frame + volume_format::kFrameLength, size);
                frame[volume_format::kFrameType] = kRecordDocSet;
                volume_format::Put16(frame + volume_format::kFrameCheck, check);
                if (spans(needs)) {
                    DataBaseVolumeIO io(volume, block, frame);
                    io.Write(bytes.data(), size);
                } else {
                    // Frame and data in one write.
                    FilePiece pieces[2] = {{frame, uint32_t(sizeof frame)}, {bytes.data(), size}};
                    volume->WriteGather(volume->SeekBlock(block), pieces, size ? 2 : 1);
                }
                lock.Unlock();
            }
        }
    } catch (const Error&) {
        block = 0;
    }

    if (!block) {
        check = 0;
        DataBaseVolumeIO io(volume, size, kRecordDocSet, check);
        io.Write(bytes.data(), size);
        block = io.Record();
    }
    volume->WriteHeaderLong(headerOffset, block);
    KeepRoom(std::move(bytes));
    writtenBlock = block;
    writtenCheck = check;
    writtenSize = size;
    lowestChanged = kNoChange;
}
