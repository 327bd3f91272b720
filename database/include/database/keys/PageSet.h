// A set of document numbers kept in a 'D' record of a volume, whose block
// stands in the volume header at a fixed offset (0 when there is none). The
// main key keeps its sets of present and deleted documents this way.
//
// Record data: the DocArray stream form (u32 count, then count u32 numbers
// ascending). The frame's length is the data's: a record that is reused
// takes the new length and frees the blocks it no longer needs. Readers stop
// after count numbers (records of other writers may be longer than their
// data). The frame's check value is neither computed nor verified.
//
// The set notes the lowest number it changed since its last Write: numbers
// below it stand where that Write put them, so a record known to hold that
// Write gets only the count and the numbers from there on. Changes go
// through the members below; DocArray's other changes are not offered, as
// they would pass unnoted.
//
// The set also carries a stamp, new from a process-wide count whenever the
// set is made or may lose a number (a removal, emptying, replacing): while
// the stamp stays, every number it held is still in it.
//
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DocArray.h"

class DataBaseVolume;

class PageSet : public DocArray {
public:
    explicit PageSet(uint32_t headerOffset) : headerOffset(headerOffset) {}

    // DocArray's changes, noted. Errors: those of DocArray.
    int Insert(uint32_t n);
    int AddNumber(uint32_t n) { return Insert(n); }
    int Remove(uint32_t n);
    void Clear();
    void Assign(const DocArray& other);
    PageSet(const PageSet&) = delete;
    PageSet& operator=(const PageSet&) = delete;
    void InsertMany(const uint32_t*, uint32_t) = delete;
    int32_t Union(const DocArray&) = delete;
    void TakeUnion(DocArray&) = delete;
    int32_t Intersect(const DocArray&) = delete;
    int32_t Subtract(const DocArray&) = delete;
    int32_t Recount() = delete;
    void AndPages(const DocArray&) = delete;
    bool OrPages(const DocArray&) = delete;
    void SubtractPages(const DocArray&) = delete;
    void ReadFromStream(Stream&) = delete;
    int32_t FindPage(uint32_t, int) = delete;
    void OrBits(uint32_t, const uint64_t*, size_t) = delete;

    // Replaces the set with the stored one and answers 1. Answers 0 and
    // leaves the set as it was when the header names no record, and when
    // anything fails (a damaged record, the file's errors).
    int Read(DataBaseVolume* volume);
    // Stores the set: over the old record (frame length and all) when its
    // blocks hold the data, else in a new record whose block goes into the
    // header. A damaged old record counts as none. Errors: those of
    // allocating and writing the new record and of writing the header.
    void Write(DataBaseVolume* volume);
    // Write with the old record given (the header may name none meanwhile).
    // Own: the record at oldBlock is known to hold what this set's last
    // Write left there (no other writer has committed since); then only the
    // count and the numbers from the lowest changed one on are written, as
    // a set that gained a number changes its count and a few bytes near its
    // end.
    enum class OldRecord { kUnknown, kOwn };
    void Write(DataBaseVolume* volume, uint32_t oldBlock, OldRecord old = OldRecord::kUnknown);
    // The record the last Write made or rewrote; 0 when unknown.
    uint32_t WrittenBlock() const { return writtenBlock; }
    // Changes whenever the set may have lost a number; no two sets of the
    // process share one.
    uint64_t ShrinkStamp() const { return shrinkStamp; }

private:
    // Writes the count and the numbers from the lowest changed one over the
    // record at block, when its blocks hold the new data as they held the
    // old. False when that cannot be done (nothing was written then).
    bool WriteChanges(DataBaseVolume* volume, uint32_t block);
    void NoteChange(uint32_t n) {
        if (n < lowestChanged) lowestChanged = n;
    }

    uint32_t headerOffset;          // header offset of the record's block
    uint32_t writtenBlock = 0;      // record of the last Write; 0 unknown
    uint16_t writtenCheck = 0;      // its frame's check value
    uint32_t writtenSize = 0;       // its data's length
    // The lowest number changed since the last Write; kNoChange: none.
    static constexpr uint64_t kNoChange = uint64_t(1) << 32;
    uint64_t lowestChanged = 0;
    uint64_t shrinkStamp = NewStamp();
    static uint64_t NewStamp();
};
