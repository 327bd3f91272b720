#include "database/CompressLinks.h"

#include <cstring>

#include "core/Error.h"
#include "database/WordKeys.h"

using namespace link_keys;

namespace {

constexpr uint32_t kTextOffset = 6;   // the text follows L and the owner
constexpr uint32_t kCountOffset = 10;

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the varint at p, which must end before end; answers its size.
uint32_t ReadVarintInside(const uint8_t* p, const uint8_t* end, uint32_t* number) {
    const uint32_t left = uint32_t(end - p);
    if (left == 0) ThrowError(kErrInternal);
    if (left >= 5) return uint32_t(ReadVarint(p, number));
    // Near the end: read from a zero-padded copy, where a varint that runs
    // on past the text stops at the first pad byte.
    uint8_t tail[5] = {};
    memcpy(tail, p, left);
    const uint32_t used = uint32_t(ReadVarint(tail, number));
    if (used > left) ThrowError(kErrInternal);
    return used;
}

}  // namespace

// --- LinkRun ---

uint32_t LinkRun::LowerBound(uint32_t document) const {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (documents[mid] < document)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool LinkRun::Contains(uint32_t document) const {
    const uint32_t i = LowerBound(document);
    return i < count && documents[i] == document;
}

int LinkRun::Add(uint32_t document) {
    const uint32_t i = LowerBound(document);
    if (i < count && documents[i] == document) return 0;
    // A run comes from one key, which never holds this many: a full run is
    // a damaged key, and one more would not fit.
    if (count >= kMaxRun) ThrowError(kErrInternal, count);
    memmove(documents + i + 1, documents + i, (count - i) * sizeof documents[0]);
    documents[i] = document;
    count++;
    return 1;
}

int LinkRun::Remove(uint32_t document) {
    const uint32_t i = LowerBound(document);
    if (i >= count || documents[i] != document) return 0;
    memmove(documents + i, documents + i + 1, (count - i - 1) * sizeof documents[0]);
    count--;
    return 1;
}

// --- CompressLinks ---

uint32_t CompressLinks::EncodeKey(const LinkRun& run, uint8_t* key, uint32_t start) {
    if (start >= run.count || run.count > kMaxRun) ThrowError(kErrInternal, start);
    uint8_t* text = key + kTextOffset;
    PutU32(key + 2, run.owner);
    PutU32(text, run.documents[start]);

    uint32_t length = kHeadText, k = 1;
    uint32_t cutIndex = 0, cutCount = 0, cutLength = 0;  // cutIndex 0: not passed 125 yet
    for (uint32_t i = start + 1; i < run.count; i++) {
        const uint32_t previous = run.documents[i - 1];
        if (run.documents[i] <= previous) ThrowError(kErrInternal, i);
        // Never past the buffer: the text is at most 250 bytes before this
        // varint of at most 5.
        length += uint32_t(WriteVarint(text + length, run.documents[i] - previous));
        k++;
        if (!cutIndex && length > kCutText) {
            cutIndex = i + 1;
            cutCount = k;
            cutLength = length;
        }
        if (length > kMaxText) {
            // The bytes written past the cut point are left out by L.
            key[kCountOffset] = uint8_t(cutCount);
            PutU16(key, cutLength);
            return cutIndex;
        }
    }
    key[kCountOffset] = uint8_t(k);
    PutU16(key, length);
    return 0;
}

void CompressLinks::DecodeKey(LinkRun& run, const uint8_t* key) {
    const uint32_t length = uint32_t(key[0] | key[1] << 8);
    // The count byte must lie inside the text, and the text inside a key
    // buffer.
    if (length < kHeadText || length > kMaxKeyText) ThrowError(kErrInternal, length);
    const uint8_t* text = key + kTextOffset;
    const uint8_t* end = text + length;
    run.owner = GetU32(key + 2);
    run.count = 0;
    const uint32_t n = key[kCountOffset];
    if (n == 0) return;
    if (n > kMaxRun) ThrowError(kErrInternal, n);

    run.documents[0] = GetU32(text);
    const uint8_t* p = text + kHeadText;
    for (uint32_t i = 1; i < n; i++) {
        uint32_t gap;
        p += ReadVarintInside(p, end, &gap);
        // A gap of 0 or one that wraps would break the order that the
        // searches and insertions rely on.
        if (gap == 0 || run.documents[i - 1] > 0xFFFFFFFFu - gap) ThrowError(kErrInternal, i);
        run.documents[i] = run.documents[i - 1] + gap;
    }
    run.count = n;
}
