// CharTableResource: one code-page table of the language library, held while outside or clipboard text is
// translated.
#include "search/CharTableResource.h"

#include <cassert>

#include "core/Error.h"
#include "core/Resources.h"

namespace {

constexpr uint16_t kCharTableType = 51;
constexpr uint32_t kTableSize = 256;

}  // namespace

void CharTableResource::Load(uint16_t n, Half half) {
    Free();
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(n, MAKEINTRESOURCEA(kCharTableType), &size);
    // Both halves must be there whichever is used.
    if (size < 2 * kTableSize) ThrowError(kErrNoResource, n);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(data));
    if (!bytes) ThrowError(kErrNoResource, n);
    resource = data;
    table = bytes + (half == Half::Second ? kTableSize : 0);
    current = this;
}

void CharTableResource::Translate(char* text, uint32_t length) const {
    assert(table);
    for (uint32_t i = 0; i < length; ++i) text[i] = char(table[uint8_t(text[i])]);
}

void CharTableResource::Free() {
    if (resource) FreeResource(resource);
    resource = nullptr;
    table = nullptr;
    if (current == this) current = nullptr;
}
