// Arbitrary bytes as the data of the scripts' settings record: loaded into
// a fresh record object the way the configuration file hands it over, then
// written back. Errors are expected answers.
#include <cstdint>
#include <cstring>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "script/ConfigVars.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    VirtualText file;
    file.Write(data, uint32_t(size));
    // Bytes of a following record, which the reading must never take in.
    file.Write("\x05\x00\xFF\xFF", 4);
    file.Seek(0);
    try {
        ConfigSaved record;
        SavedHeader header{uint32_t(size + sizeof(SavedHeader)), ConfigSaved::kId, 0};
        record.Load(header, file);
        VirtualText out;
        record.Save(header, out);
    } catch (const Error&) {
    }
    return 0;
}
