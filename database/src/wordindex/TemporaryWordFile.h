// The temporary file of a bulk build of the word index: sorted runs of word
// postings, written whenever the in-memory index fills and merged into the
// tree at the end.
//
// A run is a sequence of entries in ascending word order (unsigned bytes, a
// prefix first), ended by an entry whose word length is 0. Runs follow one
// another; each starts where the file ended when it was begun. Little-endian:
//
//   size    field
//   2       word length n (0 ends the run)
//   n       the word, no terminator
//   4       posting count k (0 in the end entry)
//   8 * k   k x {u32 document, u32 value}, ascending by document
//
// Writing and reading do not interleave: runs are written entry by entry
// while documents are collected; the merge then reads every run from its
// start, each through a buffer of its own.
//
// Errors: the file errors (671 create, 674 read, 675 write, 651 disk full);
// 600 for a run entry that cannot be one (a word longer than 35 bytes, a run
// ending inside an entry). The file is created new in the temporary folder
// and deleted when the object goes. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/File.h"
#include "database/wordindex/WordTempIndex.h"

class TemporaryWordFile : public File {
public:
    static constexpr uint32_t kMaxRunWord = 35;

    // One run being read.
    struct TempFileBlock {
        uint32_t start = 0;                  // file position of its first entry
        uint32_t position = 0;               // of its next unread byte
        int active = 0;                      // its word takes part in the current merge step
        char word[kMaxRunWord + 1] = {};     // current entry's word, NUL-terminated
        uint32_t wordLength = 0;
        std::vector<WordPosting> postings;   // current entry's postings
        uint32_t next = 0;                   // index of the next posting to take
        std::vector<uint8_t> buffer;         // read-ahead
        uint32_t bufferStart = 0;            // file position of buffer[0]
        uint32_t bufferFill = 0;             // bytes of buffer holding data
    };

    // Creates the file ("DB4" names in the temporary folder). Errors: 671.
    TemporaryWordFile();
    ~TemporaryWordFile() override;

    // --- Writing ---

    // Starts a run at the end of the file.
    void BeginRun();
    // Appends an entry to the run begun last. Requires: words in ascending
    // order, count > 0, documents ascending; word at most 35 bytes.
    void WriteEntry(const char* word, uint32_t length, const WordPosting* postings, uint32_t count);
    // Writes the end entry and everything still buffered.
    void EndRun();
    // Forgets the run begun last (after a failed write); the next run takes
    // its place in the file.
    void AbandonRun();

    // --- Reading ---

    // Puts every run back at its start and reads its first entry; runs that
    // hold none are dropped from the reading set (they stay in the file).
    void ReadRunBlocks();
    // Runs still being read, and one of them.
    uint32_t ReadingCount() const { return uint32_t(reading.size()); }
    TempFileBlock& Reading(uint32_t i) { return reading[i]; }
    // Past the current posting of run i: when its entry is used up the next
    // one is read and the run's active flag cleared; at its end entry the
    // run leaves the reading set (indexes after i move down by one). Answers
    // whether run i is still being read.
    bool NextRunBlock(uint32_t i);

    uint32_t RunCount() const { return uint32_t(runs.size()); }
    // Entries written and not yet read back (progress of the merge).
    uint32_t EntryCount() const { return entries; }
    // Entries written in all.
    uint32_t TotalEntries() const { return written; }

private:
    void FlushWrites();
    void Put(const void* bytes, uint32_t n);
    // Reads an entry of run r; false at its end entry.
    bool ReadEntry(TempFileBlock& r);
    void ReadBytes(TempFileBlock& r, void* out, uint32_t n);

    std::vector<uint32_t> runs;           // start of every run
    std::vector<TempFileBlock> reading;   // runs being read
    std::vector<uint8_t> pending;         // written bytes not yet in the file
    uint32_t end = 0;                     // file length including pending
    uint32_t entries = 0;                 // entries written, not read back
    uint32_t written = 0;                 // entries written in all
    uint32_t entriesBefore = 0;           // written when the last run began
};
