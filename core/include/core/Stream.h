// The one byte-stream interface of the system. Files, paged texts, string
// texts, compressed block streams and the null stream implement it; every
// reader and writer of a stored format is written against it. Positions and
// lengths are unsigned 32-bit.
#pragma once

#include <cstdint>

// Whether a read must deliver every byte asked for: with Yes a short read is
// an error (each class names its code), with No it answers the count read.
enum class MustFill { No, Yes };

class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to n bytes at the position and advances it; returns the count
    // read.
    virtual uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) = 0;
    // Writes n bytes at the position and advances it.
    virtual uint32_t Write(const void* buffer, uint32_t n) = 0;
    // Read and write that bypass buffering or cursor bookkeeping.
    virtual uint32_t ReadDirect(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) {
        return Read(buffer, n, mustFill);
    }
    virtual uint32_t WriteDirect(const void* buffer, uint32_t n) { return Write(buffer, n); }
    virtual void Seek(uint32_t position) = 0;
    virtual uint32_t Tell() = 0;
    virtual uint32_t Size() = 0;
    virtual void SetBuffered(int /*on*/) {}
};

// Delivers nothing and discards everything.
class _NullStream final : public Stream {
public:
    uint32_t Read(void*, uint32_t, MustFill) override { return 0; }
    uint32_t Write(const void*, uint32_t n) override { return n; }
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return 0; }
    uint32_t Size() override { return 0; }
};
_NullStream& NullStream();
