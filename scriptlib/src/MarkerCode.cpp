// CodeToText and TextToCode: a 32-bit marker code as 7 base-32 characters, most significant first.
#include "scriptlib/MarkerCode.h"

// Converts marker codes to text and back, five bits to a character, with the digits 0-9 and A-V on
// writing. Digits are taken from the low end, so the text is filled backwards: 33 becomes 0000011.
// The buffer needs kMarkerCodeLength + 1 characters.
void CodeToText(uint32_t code, char* text) {
    for (int i = int(kMarkerCodeLength) - 1; i >= 0; --i) {
        const uint32_t digit = code & 31;
        text[i] = char(digit < 10 ? '0' + digit : 'A' + digit - 10);
        code >>= 5;
    }
    text[kMarkerCodeLength] = 0;
}

uint32_t TextToCode(const char* text) {
    uint32_t code = 0;
    bool ended = false;
    for (uint32_t i = 0; i < kMarkerCodeLength; ++i) {
        // After the terminator no more text is read, and the absent characters count as zero
        // digits at the low end: "1" gives 1 shifted left by 30 bits.
        const char c = ended ? 0 : text[i];
        if (!c) ended = true;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'Z')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'z')
            digit = uint32_t(c - 'a' + 10);
        code = code * 32 + digit;
    }
    return code;
}
