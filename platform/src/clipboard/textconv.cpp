// Windows-1251 <-> UTF-8 for text crossing to other clients of the display.
#include <array>
#include <string>

#include "clipboard/Bridge.h"
#include "platform/fonts.h"

namespace platform::clip {

namespace {

// Appends one character in one to four bytes, by its size. U+0410 takes two: 0xC0 | 0x10 gives D0,
// and 0x80 | 0x10 gives 90.
void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The 256 characters by their Windows-1251 byte, built on first use. Zero marks a byte without a
// character, which the converters turn into '?'.
const std::array<char16_t, 256>& Unicode() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int c = 0; c < 256; ++c) t[c] = platform::gdi::UnicodeOf1251(static_cast<unsigned char>(c));
        return t;
    }();
    return table;
}

// The way back, by searching the upper half of the table; ASCII is the same in both and skips the
// search.
char ByteOf(char32_t u) {
    if (u < 0x80) return static_cast<char>(u);
    const auto& table = Unicode();
    for (int b = 0x80; b < 256; ++b)
        if (table[b] && table[b] == u) return static_cast<char>(b);
    return '?';
}

}  // namespace

std::string Utf8From1251(const std::string& text) {
    std::string out;
    // Two bytes per character is enough for Cyrillic letters; the few that take three just make
    // the string grow.
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        char16_t u = Unicode()[c];
        PutUtf8(out, u ? u : U'?');
    }
    return out;
}

std::string Latin1From1251(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        char16_t u = Unicode()[c];
        // Latin-1 is the first 256 Unicode characters, so a character below 0x100 is its own byte.
        out += u && u < 0x100 ? static_cast<char>(u) : '?';
    }
    return out;
}

std::string Cp1251FromUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that can't start
        // a sequence.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || (more > 0 && i + static_cast<size_t>(more) >= text.size())) {
            out += '?';  // a stray continuation byte or a sequence cut short
            ++i;
            continue;
        }
        // Keeps the lead byte's payload: five, four or three bits for one, two or three bytes to
        // follow. D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410, which is byte C0 in
        // Windows-1251.
        char32_t u = more == 0 ? c : c & (0x3F >> more);
        bool bad = false;
        for (int k = 1; k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            u = (u << 6) | (d & 0x3F);
        }
        if (bad) {
            // Only the lead byte is given up, so the byte that broke the sequence is read afresh:
            // D0 41 becomes "?A".
            out += '?';
            ++i;
            continue;
        }
        out += ByteOf(u);
        i += static_cast<size_t>(more) + 1;
    }
    return out;
}

}  // namespace platform::clip
