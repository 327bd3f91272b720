// Arbitrary bytes as a deflate stream behind a zlib header.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "output/PdfFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder reads the caller's trailing zero and nothing beyond it.
    std::vector<uint8_t> input(data, data + size);
    input.push_back(0);
    Deflate deflate(input.data(), uint32_t(size));
    try {
        if (deflate.Decode() == 0) {
            std::unique_ptr<uint8_t[]> out;
            const uint32_t n = deflate.TakeOutput(out);
            if (n > Filter::kMaxChunks * Filter::kChunkSize || out[n] != 0) abort();
        }
    } catch (ErrType) {
    } catch (const Error&) {
    }
    return 0;
}
