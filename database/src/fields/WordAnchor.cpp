#include "database/fields/WordAnchor.h"

#include "volume/StreamInts.h"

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
    stream.Read(b, kStoredSize, 1);
    for (uint32_t i = 0; i < kWords; i++) {
        const uint8_t* p = b + 4 * i;
        hashes[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}
