// StringKey: the index of string attributes, keys of the text mapped to upper case through the volume's language
// tables.
#include "database/keys/StringKey.h"

#include <cstring>

#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"

namespace {

// Builds and takes apart keys of a 16-bit text length, the document and the upper-cased text with
// its zero. MakeKey has MakeStringKey check and map the text before it lays the parts out.
// SplitKey reads them back, so it returns the mapped text.
constexpr uint32_t kStringKeyTextLimit = 256;  // key text with its zero

}  // namespace

uint32_t MakeStringKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language) {
    const size_t length = strnlen(text, kStringKeyTextLimit);
    // Without a zero in the first 256 bytes strnlen gives 256, which is refused here; 255 bytes
    // still pass.
    if (length + 1 > kStringKeyTextLimit) ThrowError(kErrTooLarge);
    memcpy(out, text, length + 1);
    (language ? *language : DefaultLanguageInfo()).ToUpper(reinterpret_cast<char*>(out), uint32_t(length));
    return uint32_t(length + 1);
}

StringKey::StringKey(DataBaseVolume* v, uint16_t attr, uint16_t ar, uint32_t max) : VarSizeKey(v, attr, ar, max) {}

BTree* StringKey::Make(DataBaseVolume* v, uint16_t attr, uint16_t ar) { return NewKeyTree<StringKey>(v, attr, ar); }

void StringKey::MakeKey(void* key, const void* value, uint32_t document) {
    auto* k = static_cast<uint8_t*>(key);
    uint8_t text[kStringKeyTextLimit];
    const uint32_t length = MakeStringKey(static_cast<const char*>(value), text, volume) - 1;
    // A text that fits the buffer can still exceed this tree's own limit.
    if (length > maxText) ThrowError(kErrInternal, int32_t(length), volume->Name());
    btree_format::Put16(k, uint16_t(length));
    btree_format::Put32(k + kKeyHead, document);
    memcpy(k + kTextOffset, text, length + 1);
}

uint32_t StringKey::SplitKey(const void* key, void* valueOut) {
    const auto* k = static_cast<const uint8_t*>(key);
    if (valueOut) {
        const uint32_t length = btree_format::Get16(k);
        // The stored length leaves out the zero, so valueOut needs length + 1 bytes.
        memcpy(valueOut, k + kTextOffset, length);
        static_cast<uint8_t*>(valueOut)[length] = 0;
    }
    return btree_format::Get32(k + kKeyHead);
}
