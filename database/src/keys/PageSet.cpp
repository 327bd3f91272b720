// Document sets in 'D' records named by the volume header.
#include "database/keys/PageSet.h"

#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/btree/BTreeFormat.h"
#include "database/volume/AllocationMap.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using volume_format::kRecordDocSet;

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
    }
    Write(volume, old);
}

void PageSet::Write(DataBaseVolume* volume, uint32_t oldBlock) {
    VirtualText text;
    WriteToStream(text);
    const uint32_t size = text.Size();

    uint32_t block = oldBlock;
    try {
        if (block) {
            uint16_t check;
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
                text.Seek(0);
                if (spans(needs)) {
                    DataBaseVolumeIO io(volume, block, frame);
                    text.SaveTo(io);
                } else {
                    // Frame and data in one write.
                    std::vector<uint8_t> image(sizeof frame + size_t(size));
                    memcpy(image.data(), frame, sizeof frame);
                    if (size) text.Read(image.data() + sizeof frame, size);
                    volume->SeekBlock(block);
                    volume->Write(image.data(), uint32_t(image.size()));
                }
                lock.Unlock();
            }
        }
    } catch (const Error&) {
        block = 0;
    }

    if (!block) {
        DataBaseVolumeIO io(volume, size, kRecordDocSet, uint16_t(0));
        text.Seek(0);
        text.SaveTo(io);
        block = io.Record();
    }
    volume->WriteHeaderLong(headerOffset, block);
}
