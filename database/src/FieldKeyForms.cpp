#include "FieldKeyForms.h"

#include <cstring>

#include "core/Error.h"
#include "database/LanguageBlock.h"

namespace {

constexpr uint32_t kMaxKeyText = 256;   // key text with its zero
constexpr uint32_t kNumberDigits = 19;  // bytes of a text that make its number

// The number of a key text: leading blanks, an optional sign and the
// decimal digits that follow, within the first 19 bytes; no digits is 0.
// Digits are gathered in 32-bit arithmetic, so a longer number wraps, and the
// result is taken as signed.
int32_t LeadingNumber(const char* text, uint32_t length) {
    const uint32_t n = length < kNumberDigits ? length : kNumberDigits;
    uint32_t i = 0;
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) i++;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; i++) value = value * 10 + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - value : value);
}

}  // namespace

uint32_t FieldStringKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language) {
    const size_t length = strnlen(text, kMaxKeyText);
    if (length + 1 > kMaxKeyText) ThrowError(kErrTooLarge);
    memcpy(out, text, length + 1);
    (language ? *language : DefaultLanguageInfo()).ToUpper(reinterpret_cast<char*>(out), uint32_t(length));
    return uint32_t(length + 1);
}

uint32_t FieldNumberKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language) {
    const size_t length = strnlen(text, kMaxKeyText);
    if (length + 1 >= kMaxKeyText) ThrowError(kErrTooLarge);
    char* mapped = reinterpret_cast<char*>(out + 4);
    memcpy(mapped, text, length + 1);
    (language ? *language : DefaultLanguageInfo()).ToUpper(mapped, uint32_t(length));
    const uint32_t n = uint32_t(LeadingNumber(mapped, uint32_t(length)));
    out[0] = uint8_t(n >> 24);
    out[1] = uint8_t(n >> 16);
    out[2] = uint8_t(n >> 8);
    out[3] = uint8_t(n);
    return uint32_t(length + 5);
}
