// WordAnchor: a place in a document text kept as the hashes of the words after it, read and written in its
// 32-byte stored form.
#include "database/fields/WordAnchor.h"

#include "core/ByteOrder.h"
#include "core/StreamInts.h"

void WordAnchor::Clear() {
    for (uint32_t& h : hashes) h = 0;
}

int WordAnchor::Reset() {
    Clear();
    return 0;
}

void WordAnchor::Assign(const WordAnchor* other) {
    if (other)
        *this = *other;
    else
        Clear();
}

bool WordAnchor::IsEmpty() const {
    for (uint32_t h : hashes)
        if (h) return false;
    return true;
}

void WordAnchor::Write(Stream& stream) const {
    for (uint32_t h : hashes) WriteU32(stream, h);
}

void WordAnchor::Read(Stream& stream) {
    uint8_t b[kStoredSize];
    stream.Read(b, kStoredSize, MustFill::Yes);
    FromBytes(b);
}

bool WordAnchor::ReadWhole(Stream& stream) {
    uint8_t b[kStoredSize];
    if (stream.Read(b, kStoredSize, MustFill::No) < kStoredSize) {
        Clear();
        return false;
    }
    FromBytes(b);
    return true;
}

void WordAnchor::FromBytes(const uint8_t* b) {
    for (uint32_t i = 0; i < kWords; i++) {
        hashes[i] = byte_order::Get32(b + 4 * i);
    }
}
