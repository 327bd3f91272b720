// Arbitrary bytes as a shared volume list ("tavrix.cfb"): the signature
// chooses the generation, then the list is read. Errors are answers;
// anything else is a crash.
#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/VolumeListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < kVolumeListSignatureSize + 2 || size > (1u << 20)) return 0;
    const int generation = VolumeListGeneration(bytes);
    if (generation < 0) return 0;
    VirtualText text;
    DBvolRecs entries;
    std::unique_ptr<char, FreeDeleter> folder;
    try {
        text.Write(bytes, uint32_t(size));
        text.Seek(kVolumeListSignatureSize + 2);
        ReadVolumeList(text, generation, entries, folder);
        VirtualText out;
        WriteVolumeList(out, 0, entries, folder.get());
    } catch (const Error&) {
    }
    return 0;
}
