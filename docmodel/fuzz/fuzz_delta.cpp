// Arbitrary bytes as a delta field's stored form (read, then written back)
// and as a text difference applied to a small base: each ends or raises an
// Error; nothing else may happen.
#include <cstdint>

#include "TextDiff.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "docmodel/DeltaField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    try {
        VirtualText source;
        if (size) source.Write(data, uint32_t(size));
        source.Seek(0);
        DeltaField field;
        field.Read(source);
        VirtualText out;
        field.Write(out, nullptr);
    } catch (const Error&) {
    }
    try {
        VirtualText difference, base, out;
        if (size) difference.Write(data, uint32_t(size));
        static const char kBase[] = "a small base text of the difference";
        base.Write(kBase, sizeof kBase - 1);
        TextDiff::Apply(difference, base, out);
    } catch (const Error&) {
    }
    return 0;
}
