// Arbitrary bytes as a PDF file: the reader must end (with 0, 1 or an error
// of the file layer or the LZW decoder) without touching memory it does not own.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/File.h"
#include "output/PdfFilters.h"
#include "output/PdfText.h"

namespace {

void Sink(char* word, int32_t, int, uint32_t, void*) {
    const size_t n = strlen(word);
    if (n == 0 || n > 999) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    File file;
    file.CreateTemp(nullptr, OnClose::Delete);
    if (size) file.Write(data, uint32_t(size));
    try {
        const int result = ReadPdfText(file.Name(), &Sink, nullptr);
        if (result != 0 && result != 1) abort();
    } catch (const Error&) {
    } catch (const UnpackError&) {
    }
    return 0;
}
