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
// One thread.
#pragma once

#include <cstdint>

#include "core/DocArray.h"

class DataBaseVolume;

class PageSet : public DocArray {
public:
    explicit PageSet(uint32_t headerOffset) : headerOffset(headerOffset) {}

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
    void Write(DataBaseVolume* volume, uint32_t oldBlock);

private:
    uint32_t headerOffset;  // header offset of the record's block
};
