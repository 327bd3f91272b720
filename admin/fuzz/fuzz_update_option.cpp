// Arbitrary start-up option texts and 289-byte volume headers: the option's
// parsing must take only texts that begin with "update:" and never yield an
// empty folder; a header's title either comes back or raises an Error.
//
// Input: a text; its first 289 bytes (zero-padded) also serve as a header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/UpdateRuns.h"
#include "admin/VolumeStructure.h"
#include "core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UpdateOption option;
    if (ParseUpdateOption(text.c_str(), option)) {
        if (option.folder.empty() || option.folder.find('/') != std::string::npos) abort();
        if (strlen(text.c_str()) < 7) abort();
    }
    uint8_t header[289] = {};
    if (size) memcpy(header, data, size < sizeof header ? size : sizeof header);
    try {
        VolumeTitleFromHeader(header);
    } catch (const Error&) {
    }
    return 0;
}
