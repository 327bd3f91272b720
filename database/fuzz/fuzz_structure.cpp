// Arbitrary bytes as the content of a structure record: read it, and when it
// reads, write it and read that back. Errors are answers; anything else is a
// crash.
#include <cstdint>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/fields/DefAreas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    VirtualText text;
    try {
        text.Write(bytes, uint32_t(size));
        text.Seek(0);
        DefAreas* structure = new DefAreas(text, "FUZZ.DB4");
        VirtualText again;
        structure->Write(again);
        structure->Release();
        again.Seek(0);
        (new DefAreas(again, "FUZZ.DB4"))->Release();
    } catch (const Error&) {
    }
    return 0;
}
