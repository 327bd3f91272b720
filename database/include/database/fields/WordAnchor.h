// A place in a document text that survives edits: the hashes of the up to 8
// words that follow it. An entry of 0 means no further word (the place is
// near the end of the text); all 8 zero is the empty anchor.
//
// Stored form: the 8 hashes as little-endian u32, 32 bytes. Taking and
// finding anchors in texts belongs to the document model.
#pragma once

#include <cstdint>

#include "core/Stream.h"

struct WordAnchor {
    static constexpr uint32_t kWords = 8;
    static constexpr uint32_t kStoredSize = 32;

    void Clear();
    // Clear; answers 0.
    int Reset();
    // Copies other; null clears.
    void Assign(const WordAnchor* other);
    bool IsEmpty() const;
    // Errors: the stream's.
    void Write(Stream& stream) const;
    // Reads all 32 bytes. Errors: the stream's end of data.
    void Read(Stream& stream);
    // Reads the 32 bytes when the stream still holds them; otherwise takes
    // what is left, clears the anchor and answers false.
    bool ReadWhole(Stream& stream);
    // Takes the 32 stored bytes.
    void FromBytes(const uint8_t* bytes);

    uint32_t hashes[kWords] = {};  // word hashes in text order; 0 = no word
};
static_assert(sizeof(WordAnchor) == WordAnchor::kStoredSize, "an anchor is stored as it is held");
