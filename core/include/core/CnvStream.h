// A stream that maps every byte through a code table of the language library
// (resource type 51): bytes written go through the table's first half
// (internal text to the outside code page) before they reach the target,
// bytes read come back through its second half (outside to internal). Both
// directions convert in pieces of at most 256 bytes. A table that cannot be
// had leaves the bytes as they are. The stream has no position of its own.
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

    // Answers the sum of the target's reads. Errors: the target's.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Errors: the target's.
    uint32_t Write(const void* buffer, uint32_t n) override;
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return 0; }
    uint32_t Size() override { return 0; }

    // Whether a table was found.
    bool Mapped() const { return mapped; }

private:
    static constexpr uint32_t kPiece = 256;

    Stream& target;
    uint8_t toOutside[256];  // writing
    uint8_t toInside[256];   // reading
    bool mapped = false;
};
