#include "core/PictureData.h"

#include <cstring>
#include <new>

#include "core/Error.h"
#include "core/VirtualText.h"

PictureData::PictureData() = default;

PictureData::PictureData(const PictureData& other)
    : width(other.width), height(other.height), format(other.format), size(other.size), inMemory(other.inMemory) {
    const_cast<PictureData&>(other).SetState(0);
    if (inMemory) {
        if (other.block) {
            block.reset(new (std::nothrow) uint8_t[size ? size : 1]);
            if (!block) ThrowError(kErrNoMemory);
            memcpy(block.get(), other.block.get(), size);
        }
    } else if (other.paged) {
        paged = std::make_unique<VirtualText>();
        other.paged->Seek(0);
        other.paged->CopyTo(*paged, other.paged->Size());
    }
}

PictureData::~PictureData() = default;

void PictureData::Release() {
    if (--refCount <= 0) delete this;
}

void PictureData::FreeBits() {
    block.reset();
    paged.reset();
}

void PictureData::SetSize(uint16_t w, uint16_t h, uint16_t f, uint32_t byteSize) {
    FreeBits();
    width = w;
    height = h;
    format = f;
    size = byteSize;
    inMemory = size <= kMemoryLimit;
}

void PictureData::Read(Stream& stream) {
    FreeBits();
    inMemory = size <= kMemoryLimit;
    try {
        if (inMemory) {
            block.reset(new (std::nothrow) uint8_t[size ? size : 1]);
            if (!block) ThrowError(kErrNoMemory);
            stream.Read(block.get(), size, MustFill::Yes);
            return;
        }
        // Filled in page-sized steps: a damaged size ends at the end of the
        // stream, not in one huge allocation.
        paged = std::make_unique<VirtualText>();
        uint8_t piece[kMemoryLimit];
        for (uint32_t left = size; left;) {
            const uint32_t take = left < kMemoryLimit ? left : kMemoryLimit;
            stream.Read(piece, take, MustFill::Yes);
            paged->Write(piece, take);
            left -= take;
        }
    } catch (...) {
        FreeBits();
        throw;
    }
}

void PictureData::Write(Stream& stream) {
    SetState(0);
    // Exactly the byte size goes out, whatever is held: the size is the
    // only framing of the bytes that follow in the stream.
    uint32_t written = 0;
    if (inMemory && block) {
        stream.Write(block.get(), size);
        written = size;
    } else if (!inMemory && paged) {
        written = paged->Size() < size ? paged->Size() : size;
        paged->Seek(0);
        paged->CopyTo(stream, written);
    }
    static const uint8_t zeros[256] = {};
    for (uint32_t left = size - written; left;) {
        const uint32_t take = left < sizeof zeros ? left : uint32_t(sizeof zeros);
        stream.Write(zeros, take);
        left -= take;
    }
}

void PictureData::SetState(int /*target*/) { state = 0; }

void PictureData::SetBits(const void* bits, uint32_t n) {
    FreeBits();
    size = n;
    inMemory = n <= kMemoryLimit;
    if (inMemory) {
        block.reset(new (std::nothrow) uint8_t[n ? n : 1]);
        if (!block) ThrowError(kErrNoMemory);
        if (n) memcpy(block.get(), bits, n);
    } else {
        paged = std::make_unique<VirtualText>();
        paged->Write(bits, n);
    }
}
