// The contents of one picture of a document, shared by reference count
// between the objects that show it.
//
// Here only the stored state (0) is kept: the picture's bits, at most 4096
// bytes in one memory block and larger ones in a paged text. The GUI library
// adds the live states (a metafile for playing, a rendered memory bitmap)
// and brings them back to stored bits before writing.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Stream.h"

class VirtualText;

class PictureData {
public:
    static constexpr uint32_t kMemoryLimit = 4096;  // larger bits go to a paged text

    // Empty contents; reference count 1.
    PictureData();
    // An independent copy of the other's stored bits and size words.
    // Errors: 652.
    PictureData(const PictureData& other);
    PictureData& operator=(const PictureData&) = delete;

    void AddRef() { ++refCount; }
    // Deletes the object when the count reaches 0.
    void Release();
    int RefCount() const { return refCount; }

    // Sets the size words and the byte size that Read will read; drops the
    // bits held so far.
    void SetSize(uint16_t width, uint16_t height, uint16_t format, uint32_t byteSize);
    // Reads exactly the byte size set beforehand. Errors: 652; the stream's
    // end of data (the bits are then empty).
    void Read(Stream& stream);
    // Brings the contents to stored bits and writes them (byte size bytes).
    void Write(Stream& stream);
    // The live states belong to the GUI library; stored bits are state 0.
    void SetState(int target);
    // Replaces the bits with a copy of n bytes (size words kept). Errors: 652.
    void SetBits(const void* bits, uint32_t n);

    uint16_t Width() const { return width; }
    uint16_t Height() const { return height; }
    uint16_t FormatWord() const { return format; }
    void SetFormatWord(uint16_t value) { format = value; }
    uint32_t ByteSize() const { return size; }
    int State() const { return state; }
    // 1 when the bits are held in one memory block.
    int InMemory() const { return inMemory; }

private:
    ~PictureData();
    void FreeBits();

    int refCount = 1;
    int state = 0;                        // 0 stored bits
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t format = 0;                  // the picture's format word
    uint32_t size = 0;                    // byte size of the stored bits
    int inMemory = 1;                     // bits in block (else in paged)
    std::unique_ptr<VirtualText> paged;   // bits above kMemoryLimit
    std::unique_ptr<uint8_t[]> block;     // bits up to kMemoryLimit
};
