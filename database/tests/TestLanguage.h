// A language block with the letter classes and upper case of the shipped
// Russian tables (Windows-1251), for the word splitting tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "database/volume/LanguageBlock.h"

// Builds one 1024-byte block on the first call and hands every caller a reference to the same
// object. Bytes 512 to 767 map a byte to its upper case, and bytes 768 to 1023 hold 1 for a
// letter.
inline const LanguageSpecificInfo& TestLanguage() {
    static const LanguageSpecificInfo language = [] {
        uint8_t block[1024] = {};
        uint8_t* upper = block + 512;
        uint8_t* letters = block + 768;
        for (int b = 0; b < 256; b++) upper[b] = uint8_t(b);
        for (int b = 'a'; b <= 'z'; b++) upper[b] = uint8_t(b - 32);
        for (int b = 0xE0; b <= 0xFF; b++) upper[b] = uint8_t(b - 32);
        // This pair lies 16 apart, not 32, so the loops above cannot cover it.
        upper[0xB8] = 0xA8;  // yo

        auto mark = [&](int from, int to) {
            for (int b = from; b <= to; b++) letters[b] = 1;
        };
        // The slash directly precedes '0', so this range marks it with the ten digits.
        mark('/', '9');
        mark('\\', '\\');
        mark('A', 'Z');
        mark('a', 'z');
        mark(0x80, 0x81);
        mark(0x83, 0x83);
        mark(0x8A, 0x8A);
        mark(0x8C, 0x90);
        mark(0x9A, 0x9A);
        mark(0x9C, 0x9F);
        mark(0xA1, 0xA3);
        mark(0xA5, 0xA5);
        mark(0xA8, 0xA8);
        mark(0xAA, 0xAA);
        mark(0xAF, 0xAF);
        mark(0xB2, 0xB4);
        mark(0xB8, 0xB8);
        mark(0xBA, 0xBA);
        mark(0xBC, 0xFF);
        LanguageSpecificInfo info;
        info.SetLanguageBlock(block);
        return info;
    }();
    return language;
}
