// Bytes of a record in memory, read as a stream: the short reads and the
// whole reads parse records from one read of the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/Stream.h"

namespace doc_read {

// Bytes in memory as a read-only stream; a read past them is noted (and
// with MustFill::Yes raised as the end of data).
class LeadingBytes final : public Stream {
public:
    LeadingBytes(const uint8_t* bytes, uint32_t size) : bytes(bytes), size(size) {}
    uint32_t Read(void* out, uint32_t n, MustFill mustFill) override {
        if (at <= size && n <= size - at) {
            memcpy(out, bytes + at, n);
            at += n;
            high = std::max(high, at);
            return n;
        }
        const uint32_t k = at < size ? std::min(n, size - at) : 0;
        memcpy(out, bytes + at, k);
        at += k;
        high = std::max(high, at);
        if (k < n) {
            ranOut = true;
            if (mustFill == MustFill::Yes) ThrowError(kErrEof, 0);
        }
        return k;
    }
    uint32_t Write(const void*, uint32_t) override { ThrowError(kErrInternal, 0); }
    void Seek(uint32_t position) override { at = position; }
    uint32_t Tell() override { return at; }
    uint32_t Size() override { return size; }

    bool RanOut() const { return ranOut; }
    uint32_t Used() const { return high; }

    // Read of two bytes and a step over n, without the stream's call: the
    // fields a row steps over cost little.
    uint16_t Take16() {
        if (at <= size && 2 <= size - at) {
            const uint16_t value = byte_order::Get16(bytes + at);
            at += 2;
            high = std::max(high, at);
            return value;
        }
        uint8_t two[2];
        Read(two, 2, MustFill::Yes);
        return byte_order::Get16(two);
    }
    void Step(uint32_t n) {
        if (at <= size && n <= size - at) {
            at += n;
            high = std::max(high, at);
            return;
        }
        at = high = std::max(high, size);
        ranOut = true;
        ThrowError(kErrEof, 0);
    }

private:
    const uint8_t* bytes;
    uint32_t size;
    uint32_t at = 0;
    uint32_t high = 0;
    bool ranOut = false;
};

}  // namespace doc_read
