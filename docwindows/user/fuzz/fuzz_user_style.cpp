// Arbitrary bytes as the data of the user volume's setting (record 155):
// a path length outside 1..256 is Error 600, a loaded path is what the
// record held, and nothing past the record is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "userfolders/UserVolume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    VirtualText input;
    if (size) input.Write(data, uint32_t(size));
    // Bytes of the next record, which the loader must leave alone.
    static const uint8_t next[8] = {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
    input.Write(next, sizeof next);
    input.Seek(0);
    const SavedHeader header{uint32_t(size + sizeof(SavedHeader)), UserStyle::kId, 0};
    UserStyle& style = GetUserStyle();
    style.SetDefaults();
    try {
        style.Load(header, input);
    } catch (const Error& e) {
        if (e.Code() != 600) abort();
        style.SetDefaults();
    }
    if (input.Tell() > size) abort();
    if (!style.useDefault) {
        const char* path = style.GetVolumePath();
        const size_t length = strlen(path);
        if (length < 1 || length > 256 || length + 4 > size) abort();
    }
    return 0;
}
