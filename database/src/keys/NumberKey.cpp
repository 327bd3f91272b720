// NumberKey: the index of number attributes, string keys ordered by the number the text starts with.
#include "database/keys/NumberKey.h"

#include <cstring>

#include "core/Error.h"
#include "database/btree/BTreeFormat.h"
#include "database/volume/LanguageBlock.h"

namespace {

// Orders entries by the signed 32-bit number their text starts with, equal numbers by text and
// then by document. MakeNumberKey puts that number, high byte first, before the upper-cased text.
// CompareRaw gets entries of a document followed by text, with no stored number, so it parses both
// texts again through NumberKeyText on each comparison.
constexpr uint32_t kKeyTextLimit = 256;  // key text with its zero
constexpr uint32_t kNumberDigits = 19;  // bytes of a text that make its number
constexpr uint32_t kDocument = 4;       // the document before an entry's text

bool IsBlank(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t NumberKeyText(const uint8_t* text, uint32_t length) {
    // Blanks and a sign use up these bytes too, leaving fewer for digits. Text without digits
    // gives 0.
    const uint32_t n = length < kNumberDigits ? length : kNumberDigits;
    uint32_t i = 0;
    while (i < n && IsBlank(text[i])) i++;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Unsigned arithmetic: an overlong number wraps modulo 2^32.
    uint32_t value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; i++) value = value * 10 + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - value : value);
}

uint32_t MakeNumberKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language) {
    const size_t length = strnlen(text, kKeyTextLimit);
    // The longest text taken is 254 bytes, so out needs up to 259.
    if (length + 1 >= kKeyTextLimit) ThrowError(kErrTooLarge);
    char* mapped = reinterpret_cast<char*>(out + 4);
    memcpy(mapped, text, length + 1);
    (language ? *language : DefaultLanguageInfo()).ToUpper(mapped, uint32_t(length));
    const uint32_t n = uint32_t(NumberKeyText(out + 4, uint32_t(length)));
    out[0] = uint8_t(n >> 24);
    out[1] = uint8_t(n >> 16);
    out[2] = uint8_t(n >> 8);
    out[3] = uint8_t(n);
    return uint32_t(length + 5);
}

NumberKey::NumberKey(DataBaseVolume* v, uint16_t attr, uint16_t ar, uint32_t max) : StringKey(v, attr, ar, max) {}

BTree* NumberKey::Make(DataBaseVolume* v, uint16_t attr, uint16_t ar) { return NewKeyTree<NumberKey>(v, attr, ar); }

int NumberKey::CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) {
    const int32_t na = NumberKeyText(a + kDocument, lengthA), nb = NumberKeyText(b + kDocument, lengthB);
    if (na != nb) return na < nb ? -1 : 1;
    // Equal numbers can have different texts: "07" and "7" both give 7, and the bytes put "07"
    // first.
    const int r = CompareKeyBytes(a + kDocument, lengthA, b + kDocument, lengthB);
    // Mode 2 leaves the document out, so entries with the same text compare equal.
    if (r || mode == 2) return r;
    const uint32_t da = btree_format::Get32(a), db = btree_format::Get32(b);
    return da < db ? -1 : da > db ? 1 : 0;
}
