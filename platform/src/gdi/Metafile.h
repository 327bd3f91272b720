// Metafile records: the recorder behind a recording context and the player
// of stored records. The byte layout is described in metafiles.h; the
// header and record constants live here so that both sides use the same.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform/metafiles.h"

namespace platform::gdi {

class Dc;

constexpr size_t kMetaHeaderBytes = 18;
constexpr uint16_t kMetaHeaderWords = 9;
constexpr size_t kRecordHeaderBytes = 6;
constexpr uint16_t kMetaEof = 0x0000;

// Parameter words of one record, built in the order they are stored.
class Params {
public:
    Params& Short(int v) {
        words_.push_back(static_cast<uint16_t>(v));
        return *this;
    }
    Params& Long(uint32_t v) {
        words_.push_back(static_cast<uint16_t>(v & 0xFFFF));
        words_.push_back(static_cast<uint16_t>(v >> 16));
        return *this;
    }
    // Bytes, padded with a 0 to a whole word.
    Params& Bytes(const void* data, size_t size);
    const std::vector<uint16_t>& Words() const { return words_; }

private:
    std::vector<uint16_t> words_;
};

class Recorder {
public:
    void Add(uint16_t function, std::initializer_list<int> shorts);
    void Add(uint16_t function, const Params& params);
    // The object's slot in the metafile's object table, recording its
    // creation the first time; -1 for an object that cannot be recorded.
    int Slot(HGDIOBJ object);
    // Header, records and the end record.
    std::vector<uint8_t> Finish();

private:
    std::vector<uint16_t> words_;  // the records so far
    uint32_t largest_ = 3;         // words of the largest record
    std::map<HGDIOBJ, int> slots_;
    int slotCount_ = 0;
};

// Checks that size bytes hold a metafile whose header and records stay
// inside them and end with the end record; answers the metafile's length
// in bytes, or 0.
size_t CheckMetafile(const uint8_t* data, size_t size);
// Plays checked records into dc; the objects the records made and did not
// delete are left in made for the caller to delete once they are no longer
// selected.
void PlayRecords(Dc& dc, const uint8_t* data, size_t size, std::vector<HGDIOBJ>& made);

}  // namespace platform::gdi
