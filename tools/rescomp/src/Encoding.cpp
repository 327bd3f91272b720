// The resource compiler's text conversions between UTF-8 scripts, Windows-1251 texts and UTF-16 templates.
#include "Encoding.h"

#include "Cp1251Table.h"

namespace rescomp {

// Converts text through kCp1251HighHalf, which holds the code points of bytes 0x80 to 0xFF, with
// zero for a byte that has no character. Bytes below 0x80 are ASCII and map to themselves.
bool AppendCp1251(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
        return true;
    }
    for (int i = 0; i < 128; ++i) {
        if (kCp1251HighHalf[i] == c) {
            out += char(0x80 + i);
            return true;
        }
    }
    return false;
}

bool Cp1251ToUtf16(const std::string& text, std::u16string& out) {
    out.clear();
    for (unsigned char b : text) {
        char16_t c = b < 0x80 ? char16_t(b) : char16_t(kCp1251HighHalf[b - 0x80]);
        if (b >= 0x80 && !c) return false;
        out += c;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // U+0416 gives 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string Cp1251ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char b : text) {
        char32_t c = b < 0x80 ? b : kCp1251HighHalf[b - 0x80];
        // A zero byte is a real character, so only a zero from the table turns into '?'.
        if (!c && b) c = '?';
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace rescomp
