// PositionAnchor: a document number with the WordAnchor of a place in its text, stored in 36 bytes and taken from
// a cursor.
#include "docmodel/PositionAnchor.h"

#include <cstring>

#include "core/ByteOrder.h"

void PositionAnchor::Write(Stream& stream) const {
    uint8_t number[4];
    byte_order::Put32(number, document);
    stream.Write(number, 4);
    anchor.Write(stream);
}

void PositionAnchor::Read(Stream& stream) {
    uint8_t number[4];
    stream.Read(number, 4, MustFill::Yes);
    document = byte_order::Get32(number);
    anchor.Read(stream);
}

int PositionAnchor::Take(uint32_t documentNumber, MapStringsUser& cursor, LanguageSpecificInfo* language) {
    WordAnchorRecord record;
    const int words = cursor.HashWords(record, 0xFFFFFFFF, language);
    document = documentNumber;
    memcpy(anchor.hashes, record.hashes, sizeof anchor.hashes);
    offset = record.offset;
    length = record.length;
    return words;
}
