// The integer at the start of a text, as "parseInt" and the integer path of
// "parseFloat" read it.
#pragma once

#include <cstdint>
#include <cstring>

// Unsigned digits at p (no sign): "0x" with more after it reads hex digits,
// otherwise decimal ones; reading stops at the first other byte (none read
// gives 0) and the value wraps at 32 bits. Blanks are not skipped.
inline uint32_t LeadingInteger(const char* p) {
    uint32_t value = 0;
    if (strlen(p) > 2 && p[0] == '0' && p[1] == 'x') {
        for (p += 2;; ++p) {
            uint32_t digit;
            if (*p >= '0' && *p <= '9') {
                digit = uint32_t(*p - '0');
            } else if (*p >= 'a' && *p <= 'f') {
                digit = uint32_t(*p - 'a' + 10);
            } else if (*p >= 'A' && *p <= 'F') {
                digit = uint32_t(*p - 'A' + 10);
            } else {
                break;
            }
            value = value * 16 + digit;
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + uint32_t(*p - '0');
    }
    return value;
}
