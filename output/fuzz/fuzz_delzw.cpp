// Arbitrary bytes as a PDF LZW stream.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "output/PdfFilters.h"

// Decodes the input as LZW and, when Decode answers 0, aborts unless the output keeps within the
// chunk limit and a zero byte follows its last one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    // The size passed to the decoder leaves this extra zero out.
    input.push_back(0);
    DeLZW lzw(input.data(), uint32_t(size));
    try {
        if (lzw.Decode() == 0) {
            std::unique_ptr<uint8_t[]> out;
            const uint32_t n = lzw.TakeOutput(out);
            if (n > Filter::kMaxChunks * Filter::kChunkSize || out[n] != 0) abort();
        }
    } catch (ErrType) {
    } catch (const UnpackError&) {
    } catch (const Error&) {
    }
    return 0;
}
