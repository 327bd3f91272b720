// BufferedFile: reads served from one read-ahead buffer that any write or seek empties, and ReadBufferScope to
// switch buffering for a stretch.
#include "core/BufferedFile.h"

#include <cstdlib>
#include <cstring>

#include "core/Error.h"

BufferedFile::BufferedFile(uint32_t size) : bufferSize(size) {
    buffer = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!buffer) ThrowError(kErrNoMemory);
}

BufferedFile::~BufferedFile() { free(buffer); }

void BufferedFile::SetBuffered(int on) {
    if (on && !active) {
        bufferFileOffset = File::Tell();
        validBytes = File::Read(buffer, bufferSize, MustFill::No);
        bufferPos = 0;
        active = 1;
        bufferCurrent = 1;
    } else if (!on && active) {
        active = 0;
        File::Seek(bufferFileOffset + bufferPos);
    }
}

uint32_t BufferedFile::Read(void* out, uint32_t n, MustFill mustFill) {
    if (!active) return File::Read(out, n, mustFill);
    uint8_t* dest = static_cast<uint8_t*>(out);
    uint32_t delivered = 0;
    for (;;) {
        uint32_t k = validBytes - bufferPos;
        if (k > n - delivered) k = n - delivered;
        memcpy(dest + delivered, buffer + bufferPos, k);
        bufferPos += k;
        delivered += k;
        // A request ending exactly at the end of the buffer leaves the
        // refill to the next read.
        if (delivered == n) break;

        bufferFileOffset += validBytes;
        validBytes = bufferPos = 0;
        uint32_t wanted = n - delivered;
        if (wanted > 2 * uint64_t(bufferSize)) {
            // Long reads go straight into the caller's memory.
            uint32_t direct = (wanted / bufferSize - 1) * bufferSize;
            uint32_t got = File::Read(dest + delivered, direct, mustFill);
            delivered += got;
            bufferFileOffset += got;
        }
        validBytes = File::Read(buffer, bufferSize, MustFill::No);
        bufferCurrent = 1;
        if (validBytes == 0) {
            if (mustFill == MustFill::Yes) ThrowError(kErrEof, 0, name);
            break;
        }
    }
    return delivered;
}

uint32_t BufferedFile::Write(const void* data, uint32_t n) {
    SetBuffered(0);
    return File::Write(data, n);
}

void BufferedFile::WriteGather(uint32_t position, const FilePiece* pieces, int count) {
    SetBuffered(0);
    File::WriteGather(position, pieces, count);
}

uint32_t BufferedFile::ReadDirect(void* out, uint32_t n, MustFill mustFill) {
    int was = active;
    SetBuffered(0);
    uint32_t r = File::Read(out, n, mustFill);
    if (was) SetBuffered(1);
    return r;
}

void BufferedFile::Seek(uint32_t position) {
    if (!active) {
        File::Seek(position);
        return;
    }
    // A target inside the buffer is served from it, unless a lock taken
    // since the fill says other processes may have changed those bytes.
    if (bufferCurrent && position >= bufferFileOffset && position - bufferFileOffset <= validBytes) {
        bufferPos = position - bufferFileOffset;
        return;
    }
    active = 0;
    File::Seek(position);
    SetBuffered(1);
}

void BufferedFile::LockRange(uint32_t offset, uint32_t length) {
    File::LockRange(offset, length);
    if (!exclusive) bufferCurrent = 0;
}

uint32_t BufferedFile::Tell() { return active ? bufferFileOffset + bufferPos : File::Tell(); }

ReadBufferScope::ReadBufferScope(BufferedFile& f, int on) : file(f), saved(f.active) { Empty(on); }

ReadBufferScope::~ReadBufferScope() {
    try {
        Empty(saved);
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

void ReadBufferScope::Empty(int on) {
    file.validBytes = file.bufferPos = 0;
    file.bufferCurrent = 0;
    file.active = on;
    // An empty buffer refills from the file's offset, which is then the
    // logical position too.
    if (on && file.IsOpen()) file.bufferFileOffset = file.File::Tell();
}
