// Arbitrary bytes as a packed block: the first two bytes choose the expected
// length, the rest is the block. The destination is exactly that long, so
// the sanitizer sees any write past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/BlockPack.h"
#include "core/ByteOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t dstCap = byte_order::Get16(data) % (kMaxBlockSize + 1);
    data += 2;
    size -= 2;
    if (size > kMaxBlockSize) return 0;
    static std::vector<uint8_t> work(kPackWorkSize);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[dstCap ? dstCap : 1]);
    int32_t r = UnpackBlock(dst.get(), dstCap, data, uint32_t(size), work.data(), kPackWorkSize);
    if (r > int32_t(dstCap) || r < -4) abort();

    // What the packer makes of the same bytes must come back unchanged.
    static std::vector<uint8_t> packed(kMaxBlockSize), back(kMaxBlockSize);
    int type = size ? data[0] % 5 + 1 : 5;
    int32_t p = PackBlock(type, packed.data(), kMaxBlockSize, data, uint32_t(size), work.data(), kPackWorkSize);
    if (p < 0) abort();
    if (uint32_t(p) < size) {
        int32_t u = UnpackBlock(back.data(), uint32_t(size), packed.data(), uint32_t(p), work.data(), kPackWorkSize);
        if (u != int32_t(size) || memcmp(back.data(), data, size) != 0) abort();
    }
    return 0;
}
