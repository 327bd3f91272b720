// Document sets in 'D' records named by the volume header.
#include "database/keys/PageSet.h"

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/btree/BTreeFormat.h"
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
            DataBaseVolumeIO io(volume, block, kRecordDocSet, DataBaseVolumeIO::Frame::kRead);
            if (volume->CapacityOfBlocks(volume->BlocksForLength(io.Length())) < size) {
                volume->FreeRecord(block);
                block = 0;
                // The header must not name freed blocks should the new
                // record fail below.
                volume->WriteHeaderLong(headerOffset, 0);
            } else {
                text.Seek(0);
                text.SaveTo(io);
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
