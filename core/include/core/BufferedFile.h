// A file with a read-ahead buffer.
//
// While buffering is on, reads are served from one buffer filled by one
// system read; reads longer than twice the buffer pass most of their bytes
// straight into the caller's memory. Any write ends buffering. The logical
// position (Tell) is the buffer's file offset plus the bytes handed out.
#pragma once

#include <cstdint>

#include "core/File.h"

class BufferedFile : public File {
public:
    // Buffering starts off. 652 when the buffer can't be allocated.
    explicit BufferedFile(uint32_t bufferSize);
    ~BufferedFile() override;

    // mustFill: 650 when the file ends first.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Ends buffering at the logical position, then writes there.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Ends buffering, then writes the pieces from position.
    void WriteGather(uint32_t position, const FilePiece* pieces, int count) override;
    // Reads past the buffer, then restores the buffering state.
    uint32_t ReadDirect(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // A target inside the buffer moves within it; any other refills the
    // buffer from the target.
    void Seek(uint32_t position) override;
    uint32_t Tell() override;
    // On: fills the buffer from the file's offset. Off: puts the file at the
    // logical position.
    void SetBuffered(int on) override;

    int Buffered() const { return active; }

    // As File's; the buffered bytes are then read again before they are
    // served after a seek, as the lock may guard bytes another process wrote.
    void LockRange(uint32_t offset, uint32_t length);

private:
    friend class ReadBufferScope;

    uint8_t* buffer = nullptr;      // owned
    uint32_t bufferSize = 0;
    uint32_t validBytes = 0;        // bytes of the buffer holding file data
    uint32_t bufferPos = 0;         // next byte to hand out
    uint32_t bufferFileOffset = 0;  // file offset of the buffer's first byte
    int active = 0;                 // buffering on
    int bufferCurrent = 0;          // no lock taken since the last fill
};

// Sets a file's buffering flag for a scope and empties its buffer on the way
// in and out, so that whatever is read inside or after the scope comes fresh
// from the file (from the file's current offset).
class ReadBufferScope {
public:
    ReadBufferScope(BufferedFile& file, int on);
    ~ReadBufferScope();
    ReadBufferScope(const ReadBufferScope&) = delete;
    ReadBufferScope& operator=(const ReadBufferScope&) = delete;

private:
    void Empty(int on);

    BufferedFile& file;
    int saved;  // buffering flag before the scope
};
