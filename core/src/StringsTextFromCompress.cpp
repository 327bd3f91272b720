// StringsTextFromCompress: a StringsText loaded from a compressed text that unpacks its blocks only when reading
// reaches them.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/CompressText.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "core/StringsText.h"

namespace {

enum : int32_t {
    kDetailLength = 30,  // a block unpacks to another length than its header says
    kDetailCheck = 31,   // the stored bytes fail their check value
};

constexpr uint32_t kTotalLengthSize = 4;  // u32 ahead of the text in the first block

std::unique_ptr<uint8_t[]> Buffer(uint32_t size) {
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[size]);
    if (!p) ThrowError(kErrNoMemory);
    return p;
}

// Makes the text look as long as its unpacked part while a base operation
// runs, so that the base never walks into bytes that have no pages yet.
class UnpackedSizeOnly {
public:
    UnpackedSizeOnly(VMapText& text, uint32_t pending) : text(text), pending(pending) { text.size -= pending; }
    ~UnpackedSizeOnly() { text.size += pending; }

private:
    VMapText& text;
    uint32_t pending;
};

}  // namespace

StringsTextFromCompress::StringsTextFromCompress() = default;
StringsTextFromCompress::~StringsTextFromCompress() = default;

void StringsTextFromCompress::AllocateWork() {
    if (!stored) stored = Buffer(kMaxBlockSize);
    if (!unpacked) unpacked = Buffer(kMaxBlockSize);
    if (!work) work = Buffer(kPackWorkSize);
}

void StringsTextFromCompress::FreeHeld() {
    held.reset();
    heldAt = 0;
    stored.reset();
    unpacked.reset();
    work.reset();
}

uint32_t StringsTextFromCompress::ReadBlock(Stream& stream, uint8_t header[kTextBlockHeaderSize]) {
    stream.Read(header, kTextBlockHeaderSize, MustFill::Yes);
    const uint32_t full = byte_order::Get16(header);
    const uint32_t storedLength = byte_order::Get16(header + 2);
    CheckTextBlockHeader(full, storedLength);
    if (full == 0) return 0;
    stream.Read(stored.get(), storedLength, MustFill::Yes);
    if (::Crc16(stored.get(), storedLength, 0) != byte_order::Get16(header + 4))
        ThrowError(kErrCorrupted, kDetailCheck);
    return full;
}

void StringsTextFromCompress::Load(Stream& stream) {
    Clear();
    AllocateWork();
    uint8_t header[kTextBlockHeaderSize];
    const uint32_t first = ReadBlock(stream, header);
    if (first) {
        const uint32_t storedLength = byte_order::Get16(header + 2);
        const uint8_t* bytes = stored.get();
        if (storedLength < first) {
            if (UnpackBlock(unpacked.get(), first, stored.get(), storedLength, work.get(), kPackWorkSize) !=
                int32_t(first))
                ThrowError(kErrCorrupted, kDetailLength);
            bytes = unpacked.get();
        }
        // The first block must at least hold the total length.
        if (first < kTotalLengthSize) ThrowError(kErrCorrupted, kDetailLength);
        const uint32_t total = byte_order::Get32(bytes);
        VirtualText::Write(bytes + kTotalLengthSize, first - kTotalLengthSize);
        while (size < total) {
            const uint32_t full = ReadBlock(stream, header);
            if (!full) break;
            const uint32_t storedLength = byte_order::Get16(header + 2);
            if (uint64_t(size) + full > UINT32_MAX) ThrowError(kErrTooLarge);
            if (!held) held = std::make_unique<VirtualText>();
            held->Write(header, kTextBlockHeaderSize);
            held->Write(stored.get(), storedLength);
            size += full;
            pending += full;
        }
    }
    VMapText::Seek(0);
    modified = 0;
    if (!pending) FreeHeld();
}

void StringsTextFromCompress::UnpackNext() {
    AllocateWork();
    held->Seek(heldAt);
    uint8_t header[kTextBlockHeaderSize];
    const uint32_t full = ReadBlock(*held, header);
    const uint32_t storedLength = byte_order::Get16(header + 2);
    heldAt += kTextBlockHeaderSize + storedLength;
    const uint8_t* bytes = stored.get();
    if (storedLength < full) {
        if (UnpackBlock(unpacked.get(), full, stored.get(), storedLength, work.get(), kPackWorkSize) !=
            int32_t(full))
            ThrowError(kErrCorrupted, kDetailLength);
        bytes = unpacked.get();
    }
    // Appended at the end of the unpacked part; the position and the size
    // (which counted the block already) stay.
    const uint32_t at = position;
    {
        // The block's bytes move from the pending count to the pages.
        UnpackedSizeOnly guard(*this, pending - full);
        size -= full;
        VMapText::Seek(size);
        VirtualText::Write(bytes, full);
        VMapText::Seek(at);
    }
    pending -= full;
    if (!pending) FreeHeld();
}

void StringsTextFromCompress::MakeAvailable(uint64_t end) {
    while (pending && end > size - pending) UnpackNext();
}

uint32_t StringsTextFromCompress::Read(void* buffer, uint32_t n, MustFill mustFill) {
    MakeAvailable(uint64_t(position) + n);
    return VirtualText::Read(buffer, n, mustFill);
}

uint32_t StringsTextFromCompress::Write(const void* buffer, uint32_t n) {
    UnpackedSizeOnly guard(*this, pending);
    return VirtualText::Write(buffer, n);
}

void StringsTextFromCompress::Seek(uint32_t p) {
    MakeAvailable(p);
    VMapText::Seek(p);
}

void StringsTextFromCompress::SeekAt(uint32_t p, uint32_t length) {
    MakeAvailable(uint64_t(p) + length);
    VMapText::Seek(p);
}

void StringsTextFromCompress::Erase(uint32_t n) {
    MakeAvailable(uint64_t(position) + n);
    UnpackedSizeOnly guard(*this, pending);
    VirtualText::Erase(n);
}

void StringsTextFromCompress::Clear() {
    pending = 0;
    FreeHeld();
    VirtualText::Clear();
}

void StringsTextFromCompress::ForEachWord(uint32_t count, WordSink sink, LanguageSpecificInfo* language, int upcase,
                                          uint32_t* counter, int wordsOnly, void* user, WordWalkControl* control) {
    MakeAvailable(uint64_t(position) + count);
    VirtualText::ForEachWord(count, sink, language, upcase, counter, wordsOnly, user, control);
}
