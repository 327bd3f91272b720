// Compressed text streams: what passes through is stored on another stream
// as a run of blocks, each with a 6-byte header (little-endian):
//
//   offset size  field
//   0      2     full length: bytes before packing, 1-65000; 0 ends the blocks
//   2      2     stored length: bytes that follow; equal to the full length
//                when the block is stored unpacked
//   4      2     Crc16 of the stored bytes, start 0
//   6      ...   the stored bytes: PackBlock type 5, or the bytes as they are
//
// Every block but the last holds exactly 65000 bytes. The writer never writes
// an end header: the owner of the stream frames the compressed text.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Stream.h"

constexpr uint32_t kTextBlockHeaderSize = 6;

// Refuses a block header whose lengths cannot be a block (full length above
// 65000 or below the stored length) with 601 argument 28, before anything is
// read or unpacked by it. An end header (full length 0) passes.
void CheckTextBlockHeader(uint32_t fullLength, uint32_t storedLength);

// Write-only. Seek, Tell, Size and every read raise 600.
class CompressText final : public Stream {
public:
    // REQUIRES: target outlives this stream.
    explicit CompressText(Stream& target);
    CompressText(const CompressText&) = delete;
    CompressText& operator=(const CompressText&) = delete;
    // Writes the last partial block; a failure there cannot be reported, so
    // owners that must know call Finish first.
    ~CompressText() override;

    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Answers n. Errors: 652 (buffers), 601 argument 27 (packing failed),
    // and the target's own.
    uint32_t Write(const void* buffer, uint32_t n) override;
    uint32_t ReadDirect(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t WriteDirect(const void* buffer, uint32_t n) override { return Write(buffer, n); }
    void Seek(uint32_t position) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    void SetBuffered(int) override {}

    // Writes the gathered bytes as the last block, if there are any.
    void Finish();

private:
    void FlushBlock();

    Stream& target_;
    uint32_t pending_ = 0;                // bytes gathered for the current block
    std::unique_ptr<uint8_t[]> gather_;   // 65000 bytes
    std::unique_ptr<uint8_t[]> packed_;   // 65300 bytes
    std::unique_ptr<uint8_t[]> work_;     // PackBlock's work area
};

// Read-only. Seek, Tell, Size and every write raise 600.
class UnCompressText final : public Stream {
public:
    // REQUIRES: source outlives this stream.
    explicit UnCompressText(Stream& source);
    UnCompressText(const UnCompressText&) = delete;
    UnCompressText& operator=(const UnCompressText&) = delete;
    ~UnCompressText() override = default;

    // Copies up to n bytes; past the last block a read with mustFill raises
    // 604, one without answers what it got. Errors: 652, 601 argument 28
    // (lengths in a header disagree), 29 (check value differs), 30 (block
    // does not unpack to its length), and the source's own.
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    uint32_t ReadDirect(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override {
        return Read(buffer, n, mustFill);
    }
    uint32_t WriteDirect(const void* buffer, uint32_t n) override;
    void Seek(uint32_t position) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    void SetBuffered(int) override {}

    // Reads the next block; answers 1, or 0 at an end header.
    int ReadBlock();

private:
    void Allocate();

    Stream& source_;
    uint32_t position_ = 0;               // bytes of the block handed out
    uint32_t blockLength_ = 0;            // bytes in the block
    std::unique_ptr<uint8_t[]> stored_;   // 65000 bytes
    std::unique_ptr<uint8_t[]> block_;    // 65300 bytes
    std::unique_ptr<uint8_t[]> work_;     // UnpackBlock's work area
};
