// A stream that maps every byte it writes through a 256-byte code table of
// the language library (resource type 51; the first table of the resource)
// before it reaches the target. A table that cannot be had leaves the bytes
// as they are.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Stream.h"

class CnvStream : public Stream {
public:
    static constexpr uint16_t kResourceType = 51;

    // Over target (not owned; must outlive the stream), with table id.
    CnvStream(Stream& target, uint16_t table);
    CnvStream(const CnvStream&) = delete;
    CnvStream& operator=(const CnvStream&) = delete;

    // Reads from the target unmapped.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Errors: the target's.
    uint32_t Write(const void* buffer, uint32_t n) override;
    void Seek(uint32_t position) override { target.Seek(position); }
    uint32_t Tell() override { return target.Tell(); }
    uint32_t Size() override { return target.Size(); }

    // Whether a table was found.
    bool Mapped() const { return mapped; }

private:
    Stream& target;
    uint8_t table[256];
    bool mapped = false;
};
