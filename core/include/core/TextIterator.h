// The buffered reader that text readers (the RTF reader among them) are
// built on: a 4096-byte window over a source stream, refilled when fewer
// than a look-ahead of unread bytes remain.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Stream.h"

class TextIterator {
public:
    static constexpr uint32_t kBufferSize = 4096;

    // Requires: source outlives the iterator; lookAhead below kBufferSize.
    TextIterator(Stream& source, uint32_t lookAhead);
    TextIterator(const TextIterator&) = delete;
    TextIterator& operator=(const TextIterator&) = delete;
    virtual ~TextIterator() = default;

    // What a reader built on the iterator implements; the base does nothing.
    // Called with the source offset reached after each refill.
    virtual void Progress(uint32_t /*sourceOffset*/) {}
    // The next token; the base answers the next byte, -1 at the end.
    virtual int NextToken();
    // One reading step; the base answers 0 (nothing left to do).
    virtual int Step() { return 0; }

    // When fewer than the look-ahead unread bytes remain and the source is
    // not exhausted: moves the unread bytes to the front, reads into the
    // free room, reports progress, and marks the source exhausted when the
    // buffer did not fill. Errors: the source's.
    void Refill();
    // Empties the buffer and marks the source exhausted, ending the input.
    void Reset();
    // The unread bytes.
    uint32_t Available() const { return dataEnd - readIndex; }
    bool Exhausted() const { return sourceOffset < 0; }

protected:
    Stream& source;
    int32_t sourceOffset = 0;   // source offset of the buffer start; -1 once the source is exhausted
    uint32_t lookAhead;         // refill when fewer unread bytes remain
    uint32_t readIndex = 0;     // next unread byte
    uint32_t dataEnd = 0;       // end of the valid bytes
    uint32_t pieceStart = 0;    // start of the piece being collected
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t pieceLength = 0;   // bytes of the piece collected
};
