// Arbitrary bytes as a stored text field: reading it, and writing back what
// was read, either end or raise an Error; nothing else may happen.
#include <cstdint>

#include "core/Error.h"
#include "docmodel/DocTextField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    try {
        VirtualText source;
        if (size) source.Write(data, uint32_t(size));
        source.Seek(0);
        RegisterDocFieldTypes();
        DocTextField field;
        field.Read(source);
        VirtualText out;
        field.Write(out, nullptr);
    } catch (const Error&) {
    }
    return 0;
}
