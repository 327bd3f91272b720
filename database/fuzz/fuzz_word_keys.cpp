// Arbitrary bytes as a stored word-index key: decode it, and when it decodes,
// encode the list again; the new key must decode to the same first entries.
// Errors of the first decoding are answers; anything else is a crash.
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "database/wordindex/WordKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 300) return 0;
    WordPostingList list;
    try {
        list.DecodeStoredKey(bytes, uint32_t(size));
    } catch (const Error&) {
        return 0;
    }
    uint8_t key[word_keys::kKeyBufferSize];
    const uint32_t next = list.EncodeKey(0, key);
    WordPostingList again;
    again.DecodeKey(key);
    if (again.count != (next ? next : list.count)) abort();
    for (uint32_t i = 0; i < again.count; i++) {
        if (again.documents[i] != list.documents[i]) abort();
    }
    return 0;
}
