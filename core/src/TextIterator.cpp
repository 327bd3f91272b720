// TextIterator: the 4096-byte window over a source stream that text readers such as the RTF reader scan,
// refilled before the look-ahead runs out.
#include "core/TextIterator.h"

#include <cstring>

TextIterator::TextIterator(Stream& source, uint32_t lookAhead)
    : source(source), lookAhead(lookAhead), buffer(new uint8_t[kBufferSize]) {}

int TextIterator::NextToken() {
    if (Available() < lookAhead) Refill();
    if (readIndex >= dataEnd) return -1;
    return buffer[readIndex++];
}

void TextIterator::Refill() {
    if (Exhausted() || Available() >= lookAhead) return;
    const uint32_t unread = Available();
    memmove(buffer.get(), buffer.get() + readIndex, unread);
    sourceOffset += int32_t(readIndex);
    pieceStart = pieceStart > readIndex ? pieceStart - readIndex : 0;
    readIndex = 0;
    dataEnd = unread;
    const uint32_t room = kBufferSize - unread;
    const uint32_t got = source.Read(buffer.get() + unread, room, MustFill::No);
    dataEnd += got;
    Progress(uint32_t(sourceOffset) + dataEnd);
    if (got < room) sourceOffset = -1;
}

void TextIterator::Reset() {
    readIndex = dataEnd = pieceStart = pieceLength = 0;
    sourceOffset = -1;
}
