// A stored place in a document: the document's number and the word anchor
// of the place (36 bytes: u32 number, then the anchor's 32). When an anchor
// is taken, the offset of the place and the length of the anchored words
// are kept beside it, in memory only.
#pragma once

#include <cstdint>

#include "core/StringsText.h"
#include "database/fields/WordAnchor.h"

class LanguageSpecificInfo;

struct PositionAnchor {
    static constexpr uint32_t kStoredSize = 36;

    // Errors: the stream's.
    void Write(Stream& stream) const;
    // Reads all 36 bytes. Errors: the stream's end of data.
    void Read(Stream& stream);
    // Anchors document at the cursor: the hashes of the next eight words
    // (the walk may pass the string's end), with the words cut by
    // language's rules. Answers the number of words. Errors: 600 without a
    // language or a registered word walk.
    int Take(uint32_t documentNumber, MapStringsUser& cursor, LanguageSpecificInfo* language);

    uint32_t document = 0;  // target document number
    WordAnchor anchor;      // the place
    uint32_t offset = 0;    // cursor offset when taken (memory only)
    uint16_t length = 0;    // from there to the end of the anchored words, plus one (memory only)
};
