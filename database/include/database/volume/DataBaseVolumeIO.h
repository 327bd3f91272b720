// Streams over the records of a volume file.
//
// A stream opens an existing record (checking its type) or allocates a new
// one, then reads or writes the record's data as one byte sequence. A record
// of a version 1554 volume that needs a group's worth of blocks or more runs
// across the maps of the groups it crosses; the stream steps over them, so
// that its users see contiguous data and the maps are never overwritten.
//
// The stream reads and writes at the volume file's current offset: use it
// right after opening, or through ReadAt and WriteAt when other streams on
// the same volume may have moved the file. The stream owns nothing.
#pragma once

#include <cstdint>

#include "core/Stream.h"

class DataBaseVolume;

class DataBaseVolumeIO : public Stream {
public:
    static constexpr uint32_t kRaw = 0xFFFFFFFF;  // record of a stream opened at a raw offset

    enum class Frame {
        kRead,          // keep the stored check value
        kRewriteCheck,  // write the given check value over the stored one
    };

    // Opens the record at block: DataBaseVolume::ReadRecordHeader. Check()
    // answers the stored check value, or with kRewriteCheck the given one,
    // written over it. Errors: 601/21 and the file's.
    DataBaseVolumeIO(DataBaseVolume* volume, uint32_t block, uint8_t type, Frame frame, uint16_t check = 0);
    // Allocates a new record (DataBaseVolume::AllocateRecord); the caller
    // then writes its length bytes.
    DataBaseVolumeIO(DataBaseVolume* volume, uint32_t length, uint8_t type, uint16_t check);
    // Writes a 7-byte frame (length, type, check) over the one at block; the
    // caller then writes the data at once.
    DataBaseVolumeIO(DataBaseVolume* volume, uint32_t block, const uint8_t* header);
    // A raw range at a file offset (header fields, key-roots entries); no
    // record, nothing checked.
    DataBaseVolumeIO(DataBaseVolume* volume, uint32_t offset, uint32_t length);
    // An empty stream for a derived constructor to fill.
    explicit DataBaseVolumeIO(DataBaseVolume* volume);
    DataBaseVolumeIO(const DataBaseVolumeIO&) = delete;
    DataBaseVolumeIO& operator=(const DataBaseVolumeIO&) = delete;

    // Reads at the file's offset, stepping over maps inside a spanning
    // record. Reading past the record's length is passed on to the file.
    // Errors: 650 with mustFill, the file's.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Writes at the file's offset, stepping over maps as Read does.
    // Errors: 600 when a record's data would pass its blocks' capacity.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Puts the volume file at an absolute offset; the stream's position stays.
    void Seek(uint32_t offset) override;
    // The volume file's absolute offset.
    uint32_t Tell() override;
    uint32_t Size() override;
    void SetBuffered(int) override {}

    // Put the file at the stream's position first, then read or write.
    uint32_t ReadAt(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes);
    uint32_t WriteAt(const void* buffer, uint32_t n);

    DataBaseVolume* Volume() const { return volume; }
    uint32_t Record() const { return record; }
    uint32_t Length() const { return length; }
    uint32_t Position() const { return position; }
    uint16_t Check() const { return check; }

protected:
    // Whether the record runs across group maps.
    bool Spans() const;
    // Moves the file over a map that starts at the position.
    void SkipMapAtPosition();

    DataBaseVolume* volume;  // not owned
    uint32_t record;         // first block; kRaw for a raw range
    uint32_t length;         // data length of the record or of the raw range
    uint32_t position;       // file offset of the next byte
    uint16_t check;          // check value of the record's frame
    uint64_t written = 0;    // data bytes written since the data start (capacity check)
    mutable int8_t spans = -1;  // Spans() once known (-1: not yet); the length is set before any read
};

// A stream on a document record ('C').
class DataBaseVolumeIODoc : public DataBaseVolumeIO {
public:
    // Errors: 601/21 when the record is not a document.
    DataBaseVolumeIODoc(DataBaseVolume* volume, uint32_t block);
};

// A stream on the record at which a walk of the volume stands (packing,
// reindexing): made from the walk's block, length and check value, it starts
// at the file's current offset, just after the frame the walk has read, so
// no seek is needed. Like DataBaseVolumeIODoc it keeps the check value for
// the document reader.
class DataBaseVolumeIOReindex : public DataBaseVolumeIO {
public:
    // Requires: the file stands at the first data byte of the record at block.
    DataBaseVolumeIOReindex(DataBaseVolume* volume, uint32_t block, uint32_t length, uint16_t check);

    // Inside a RecordWalkScope the bytes come from those read ahead, and the
    // file is put behind them; else as DataBaseVolumeIO::Read.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;

private:
    // Read's every other case: the first read, reads outside the copy,
    // reads outside a walk.
    uint32_t ReadOther(void* buffer, uint32_t n, MustFill mustFill);

    // A short record is copied whole from the walk's bytes at its first
    // read, and its many small field reads are served from the copy.
    static constexpr uint32_t kHeldSize = 1024;
    uint32_t heldFrom = 0, heldTo = 0;  // file offsets of the copy
    bool held = false;                  // a copy was tried
    uint8_t heldBytes[kHeldSize];
};
