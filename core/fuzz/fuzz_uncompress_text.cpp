// Arbitrary bytes as a compressed text stream: reading either ends, or
// raises an Error; nothing else may happen.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/CompressText.h"
#include "core/Error.h"

namespace {

// Feeds the input to the decompressor through an in-memory stream that borrows the bytes, then
// drains the output in 4096-byte pieces until a short read or an Error.
class BytesStream : public Stream {
public:
    BytesStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill) override {
        size_t take = std::min<size_t>(n, size_ - pos_);
        if (take < n && mustFill == MustFill::Yes) ThrowError(kErrEof);
        memcpy(buffer, data_ + pos_, take);
        pos_ += take;
        return uint32_t(take);
    }
    uint32_t Write(const void*, uint32_t n) override { return n; }
    // Clamping keeps pos_ at or below size_, so the subtraction in Read cannot wrap to a huge
    // count.
    void Seek(uint32_t p) override { pos_ = std::min<size_t>(p, size_); }
    uint32_t Tell() override { return uint32_t(pos_); }
    uint32_t Size() override { return uint32_t(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesStream source(data, size);
    UnCompressText text(source);
    char buffer[4096];
    try {
        // A short count ends the loop: 5000 unpacked bytes read as 4096, then 904. The unpacked
        // bytes themselves are not checked.
        while (text.Read(buffer, sizeof buffer, MustFill::No) == sizeof buffer) {
        }
    } catch (const Error&) {
    }
    return 0;
}
