// DataBaseVolumeIO: a stream over one record of a volume file, opened or newly allocated, reading and writing
// across the map blocks it spans.
#include "database/volume/DataBaseVolumeIO.h"

#include <cstring>

#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"

using namespace volume_format;

DataBaseVolumeIO::DataBaseVolumeIO(DataBaseVolume* v, uint32_t block, uint8_t type, Frame frame, uint16_t c)
    : volume(v), record(block), check(c) {
    length = volume->ReadRecordHeader(block, type, check, frame == Frame::kRewriteCheck);
    position = volume->Tell();
}

DataBaseVolumeIO::DataBaseVolumeIO(DataBaseVolume* v, uint32_t len, uint8_t type, uint16_t c)
    : volume(v), length(len), check(c) {
    record = volume->AllocateRecord(len, type, c);
    position = volume->Tell();
}

DataBaseVolumeIO::DataBaseVolumeIO(DataBaseVolume* v, uint32_t block, const uint8_t* header)
    : volume(v), record(block) {
    volume->SeekBlock(block);
    volume->Write(header, kFrameSize);
    length = Get32(header + kFrameLength);
    check = Get16(header + kFrameCheck);
    // The stream stands where its data goes, as for every other record
    // stream, so that WriteAt and the stepping over maps agree with the file.
    position = volume->Tell();
}

DataBaseVolumeIO::DataBaseVolumeIO(DataBaseVolume* v, uint32_t offset, uint32_t len)
    : volume(v), record(kRaw), length(len), position(offset), check(0) {
    volume->Seek(offset);
}

DataBaseVolumeIO::DataBaseVolumeIO(DataBaseVolume* v) : volume(v), record(kRaw), length(0), position(0), check(0) {}

bool DataBaseVolumeIO::Spans() const {
    // Asked at every read and write, and worked out with a division.
    if (spans < 0) spans = volume->SpansGroups() && volume->BlocksForLength(length) >= volume->BlocksPerGroup();
    return spans;
}

void DataBaseVolumeIO::SkipMapAtPosition() {
    position += volume->MapSize();
    volume->Seek(position);
}

uint32_t DataBaseVolumeIO::Read(void* buffer, uint32_t n, MustFill mustFill) {
    if (n == 0) return 0;
    if (!Spans()) {
        uint32_t got = volume->Read(buffer, n, mustFill);
        position += got;
        return got;
    }
    const uint32_t groupSize = volume->GroupSize();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    for (;;) {
        if ((position - kHeaderSize) % groupSize == 0) SkipMapAtPosition();
        uint32_t room = groupSize - (position - kHeaderSize) % groupSize;
        uint32_t want = n - done < room ? n - done : room;
        uint32_t got = volume->Read(out + done, want, mustFill);
        done += got;
        position += got;
        if (done == n || got < want) return done;
        SkipMapAtPosition();
    }
}

uint32_t DataBaseVolumeIO::Write(const void* buffer, uint32_t n) {
    if (n == 0) return 0;
    // Index pages fill their blocks beyond the length they were allocated
    // with, so the bound is the blocks' capacity; past it lies the next
    // record.
    if (record != kRaw && written + n > volume->CapacityOfBlocks(volume->BlocksForLength(length)))
        ThrowError(kErrInternal, int32_t(record), volume->Name());
    written += n;
    if (!Spans()) {
        volume->Write(buffer, n);
        position += n;
        return n;
    }
    const uint32_t groupSize = volume->GroupSize();
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    for (;;) {
        if ((position - kHeaderSize) % groupSize == 0) SkipMapAtPosition();
        uint32_t room = groupSize - (position - kHeaderSize) % groupSize;
        uint32_t want = n - done < room ? n - done : room;
        volume->Write(in + done, want);
        done += want;
        position += want;
        if (done == n) return done;
        SkipMapAtPosition();
    }
}

void DataBaseVolumeIO::Seek(uint32_t offset) { volume->Seek(offset); }

uint32_t DataBaseVolumeIO::Tell() { return volume->Tell(); }

uint32_t DataBaseVolumeIO::Size() { return volume->Size(); }

uint32_t DataBaseVolumeIO::ReadAt(void* buffer, uint32_t n, MustFill mustFill) {
    volume->Seek(position);
    return Read(buffer, n, mustFill);
}

uint32_t DataBaseVolumeIO::WriteAt(const void* buffer, uint32_t n) {
    volume->Seek(position);
    return Write(buffer, n);
}

DataBaseVolumeIODoc::DataBaseVolumeIODoc(DataBaseVolume* v, uint32_t block)
    : DataBaseVolumeIO(v, block, kRecordDocument, Frame::kRead) {}

DataBaseVolumeIOReindex::DataBaseVolumeIOReindex(DataBaseVolume* v, uint32_t block, uint32_t len, uint16_t c)
    : DataBaseVolumeIO(v) {
    record = block;
    length = len;
    check = c;
    position = volume->Tell();
}

uint32_t DataBaseVolumeIOReindex::Read(void* buffer, uint32_t n, MustFill mustFill) {
    // Most reads are a field's two or four bytes from the copy of a short
    // record: served without a call, the file only told where they ended.
    // Anything else goes to ReadOther, so that this path saves no registers.
    if (!held || position < heldFrom || uint64_t(position) + n > heldTo || !volume->Walking() ||
        volume->Buffered())
        return ReadOther(buffer, n, mustFill);
    const uint8_t* from = heldBytes + (position - heldFrom);
    if (n == 2) {
        memcpy(buffer, from, 2);
    } else if (n == 4) {
        memcpy(buffer, from, 4);
    } else {
        memcpy(buffer, from, n);
    }
    position += n;
    volume->PlaceUnbuffered(position);
    return n;
}

uint32_t DataBaseVolumeIOReindex::ReadOther(void* buffer, uint32_t n, MustFill mustFill) {
    if (!volume->Walking()) return DataBaseVolumeIO::Read(buffer, n, mustFill);
    if (!held) {
        held = true;
        const uint8_t* whole = length && length <= kHeldSize && !Spans() ? volume->WalkBytes(position, length) : nullptr;
        if (whole) {
            memcpy(heldBytes, whole, length);
            heldFrom = position;
            heldTo = position + length;
        }
    }
    if (position >= heldFrom && uint64_t(position) + n <= heldTo) {
        memcpy(buffer, heldBytes + (position - heldFrom), n);
        position += n;
        volume->PlaceUnbuffered(position);
        return n;
    }
    const uint8_t* bytes = n && !Spans() ? volume->WalkBytes(position, n) : nullptr;
    // Unbuffered, so that putting the file at the position reads nothing.
    if (!bytes) {
        volume->PlaceUnbuffered(position);
        return DataBaseVolumeIO::Read(buffer, n, mustFill);
    }
    memcpy(buffer, bytes, n);
    position += n;
    volume->PlaceUnbuffered(position);
    return n;
}
