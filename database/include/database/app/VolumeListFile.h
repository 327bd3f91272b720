// The list of the application database's volumes as it is stored: in the
// shared file "tavrix.cfb" of the database folder, written by the database
// setup for every user, and in a record of each user's configuration, which
// keeps the same list with the user's own flags. A change counter in both
// tells whether the shared list changed since the user's copy was written.
//
// Stored form (little-endian):
//   size  field
//   2     change counter
//   ...   entries, each: u16 name length (1-255), the name's bytes (no NUL),
//         u32 volume flags, u16 value (absent in generation 0)
//   2     0, ending the entries
//   ...   generation 2 only: u16 length (1-256), the update folder's path
//
// "tavrix.cfb": a 4-byte signature, then the stored form. The signature
// gives the generation: "CB40" 0, "CB41" 1, "CB42" 2. The file is written
// as "CB42" only; the configuration record is written as generation 2
// (record version 2), and a record's version is its generation.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Arrays.h"
#include "core/FreeDeleter.h"
#include "core/Stream.h"

constexpr char kVolumeListFileName[] = "tavrix.cfb";
constexpr uint32_t kVolumeListSignatureSize = 4;
constexpr uint16_t kVolumeListGeneration = 2;  // the generation written
constexpr uint32_t kMaxListedName = 255;       // bytes of a listed volume's path
constexpr uint32_t kMaxUpdateFolder = 256;     // bytes of the update folder's path

// One listed volume.
struct DBvolRec {
    enum State : uint16_t {
        kAttached = 0,    // its volume is in the application's database
        kNotAttached = 1, // waiting, or failed with its error text
        kIncomplete = 2,  // the file is a copy that was interrupted
    };

    char* name;       // owned path of the volume file
    char* errorText;  // owned message of the last failed attach; null when none
    uint32_t flags;   // volume flags; read back: only 0x01, 0x02 and 0x80 take effect
    uint16_t value;   // kept with the entry and written back; 0 for new entries
    uint16_t state;   // State
};

class DBvolRecs : public UnsortCore<DBvolRec> {
public:
    ~DBvolRecs() override { FreeAll(); }
    // Frees every entry's strings and empties the list.
    void FreeAll();
    // Appends {name, no error text, flags, value 0, kNotAttached} at index
    // (Count() appends). Errors: 600 for a name of 0 or more than 255 bytes
    // or an index past the end; 617, 652.
    void Insert(uint32_t index, const char* name, uint32_t flags);
    // Frees an entry's strings and removes it. Errors: 600 for a bad index.
    void RemoveEntry(uint32_t index);
    // Replaces an entry's error text (null clears it). Errors: 652.
    static void SetErrorText(DBvolRec& entry, const char* text);
};

// The generation a file signature names; -1 for an unknown one.
// Requires: signature holds 4 bytes.
int VolumeListGeneration(const uint8_t* signature);

// Replaces entries by the list read from stream (the counter already read):
// entries in state 1 without error text; in generation 2 the update folder
// too, into updateFolder (owned, replaced). Errors: 600 for a name length of
// 256 or more, or an update folder of 0 or more than 256 bytes (the list
// read so far stays); the stream's.
void ReadVolumeList(Stream& stream, int generation, DBvolRecs& entries,
                    std::unique_ptr<char, FreeDeleter>& updateFolder);
// Writes the stored form (generation 2). Errors: 600 for an update folder
// of 0 or more than 256 bytes; the stream's.
void WriteVolumeList(Stream& stream, uint16_t counter, const DBvolRecs& entries, const char* updateFolder);
