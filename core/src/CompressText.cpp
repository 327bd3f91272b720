// Compressed text streams: CompressText packs what is written into headed blocks on its target, and
// UnCompressText reads them back, checking each block header.
#include "core/CompressText.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/Crc16.h"
#include "core/Error.h"

namespace {

// Room the packer may be given past its limit by other writers of the format.
constexpr uint32_t kPackedBufferSize = kMaxBlockSize + 300;

// Passed as the detail of kErrCorrupted to tell which step failed: the first value when packing,
// the other three when reading a block back.
enum : int32_t {
    kDetailPackFailed = 27,
    kDetailHeader = 28,
    kDetailCheck = 29,
    kDetailUnpack = 30,
};

// The nothrow form turns a failed allocation into the program's own kErrNoMemory instead of
// std::bad_alloc.
std::unique_ptr<uint8_t[]> Buffer(uint32_t size) {
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[size]);
    if (!p) ThrowError(kErrNoMemory);
    return p;
}

// Being noreturn lets the overrides below that return a value end in this call without a return
// statement.
[[noreturn]] void Unsupported() { ThrowError(kErrInternal); }

}  // namespace

// A block is never stored longer than its text: 1000 full with 600 or 1000 stored passes, with
// 1001 it throws. A full length of 0 passes whatever the stored length.
void CheckTextBlockHeader(uint32_t fullLength, uint32_t storedLength) {
    if (fullLength > kMaxBlockSize || (fullLength && fullLength < storedLength))
        ThrowError(kErrCorrupted, kDetailHeader);
}

// ---- CompressText ----

CompressText::CompressText(Stream& target) : target_(target) {}

// Finish may still write the last partial block here, so the target has to outlive this object.
CompressText::~CompressText() {
    try {
        Finish();
    } catch (...) {
        // Nothing can be reported from here; Finish reports it to owners
        // that call it.
    }
}

uint32_t CompressText::Write(const void* buffer, uint32_t n) {
    if (!gather_) gather_ = Buffer(kMaxBlockSize);
    if (!packed_) packed_ = Buffer(kPackedBufferSize);
    if (!work_) work_ = Buffer(kPackWorkSize);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    uint32_t left = n;
    while (left > 0) {
        // After a flush that threw, pending_ is still at the maximum; take is then 0 and the same
        // block is tried again below.
        uint32_t take = std::min(left, kMaxBlockSize - pending_);
        memcpy(gather_.get() + pending_, p, take);
        pending_ += take;
        p += take;
        left -= take;
        if (pending_ == kMaxBlockSize) FlushBlock();
    }
    return n;
}

// Sends out a block shorter than the maximum. With nothing pending it writes nothing, so a
// repeated call adds no empty block.
void CompressText::Finish() {
    if (pending_ > 0) FlushBlock();
}

void CompressText::FlushBlock() {
    int32_t packed = PackBlock(kStoredBlockType, packed_.get(), kMaxBlockSize, gather_.get(), pending_, work_.get(),
                               kPackWorkSize);
    if (packed < 0) ThrowError(kErrCorrupted, kDetailPackFailed);
    const uint8_t* stored = gather_.get();
    uint32_t storedLength = pending_;
    // Strictly shorter only: the reader takes equal lengths to mean raw bytes, so a packed form
    // that saves nothing must not be used.
    if (uint32_t(packed) < pending_) {
        stored = packed_.get();
        storedLength = uint32_t(packed);
    }
    uint8_t header[kTextBlockHeaderSize];
    byte_order::Put16(header, uint16_t(pending_));
    byte_order::Put16(header + 2, uint16_t(storedLength));
    // The check covers the bytes as stored, packed or raw, so the reader can test them before
    // unpacking.
    byte_order::Put16(header + 4, Crc16(stored, storedLength, 0));
    // The block counts as written only once the target took it.
    target_.Write(header, sizeof header);
    target_.Write(stored, storedLength);
    pending_ = 0;
}

uint32_t CompressText::Read(void*, uint32_t, MustFill) { Unsupported(); }
uint32_t CompressText::ReadDirect(void*, uint32_t, MustFill) { Unsupported(); }
void CompressText::Seek(uint32_t) { Unsupported(); }
uint32_t CompressText::Tell() { Unsupported(); }
uint32_t CompressText::Size() { Unsupported(); }

// ---- UnCompressText ----

UnCompressText::UnCompressText(Stream& source) : source_(source) {}

void UnCompressText::Allocate() {
    if (!stored_) stored_ = Buffer(kMaxBlockSize);
    if (!block_) block_ = Buffer(kPackedBufferSize);
    if (!work_) work_ = Buffer(kPackWorkSize);
}

// Requests may span blocks: with 10 bytes left in the current block, a request for 30 copies 10,
// loads the next block and takes up to 20 from it.
uint32_t UnCompressText::Read(void* buffer, uint32_t n, MustFill mustFill) {
    Allocate();
    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    while (copied < n) {
        if (position_ == blockLength_ && !ReadBlock()) {
            if (mustFill == MustFill::Yes) ThrowError(kErrBounds);
            break;
        }
        uint32_t take = std::min(n - copied, blockLength_ - position_);
        memcpy(to + copied, block_.get() + position_, take);
        position_ += take;
        copied += take;
    }
    return copied;
}

// Answers 1 with a block ready, or 0 at a header whose full length is 0; the other two fields of
// that header are ignored.
int UnCompressText::ReadBlock() {
    Allocate();
    position_ = blockLength_ = 0;  // a failed read leaves no block behind
    uint8_t header[kTextBlockHeaderSize];
    source_.Read(header, sizeof header, MustFill::Yes);
    const uint32_t full = byte_order::Get16(header);
    const uint32_t storedLength = byte_order::Get16(header + 2);
    const uint32_t check = byte_order::Get16(header + 4);
    if (full == 0) return 0;
    // Checked before anything is read or unpacked, so a damaged header can
    // never make a block longer than the buffers.
    CheckTextBlockHeader(full, storedLength);
    source_.Read(stored_.get(), storedLength, MustFill::Yes);
    if (Crc16(stored_.get(), storedLength, 0) != check) ThrowError(kErrCorrupted, kDetailCheck);
    // The header check has ruled out a longer stored length, so this means equal lengths and raw
    // bytes. Anything shorter must unpack to exactly the full length.
    if (storedLength >= full) {
        memcpy(block_.get(), stored_.get(), full);
    } else if (UnpackBlock(block_.get(), full, stored_.get(), storedLength, work_.get(), kPackWorkSize) !=
               int32_t(full)) {
        ThrowError(kErrCorrupted, kDetailUnpack);
    }
    position_ = 0;
    blockLength_ = full;
    return 1;
}

uint32_t UnCompressText::Write(const void*, uint32_t) { Unsupported(); }
uint32_t UnCompressText::WriteDirect(const void*, uint32_t) { Unsupported(); }
void UnCompressText::Seek(uint32_t) { Unsupported(); }
uint32_t UnCompressText::Tell() { Unsupported(); }
uint32_t UnCompressText::Size() { Unsupported(); }
