// Byte helpers shared by the word splitters and the recogniser.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/VirtualText.h"
#include "database/volume/LanguageBlock.h"

namespace word_text {

constexpr int kUpperTable = 2;   // index of the upper-case table in the language block
constexpr int kLetterTable = 3;  // index of the letter-class table

// The Russian year word in the genitive and its abbreviation (Windows-1251).
constexpr const char* kYearWord = "\xC3\xCE\xC4\xC0";
constexpr uint8_t kYearLetter = 0xC3;

inline bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// NUL never belongs to a word, whatever a table says.
inline bool IsWordChar(const uint8_t* letters, uint8_t b) { return b != 0 && letters[b] != 0; }

// The decimal value at text as the C library's atol reads it: leading white
// space, an optional sign, digits up to the first other byte; no digits give
// 0. 32-bit arithmetic, wrapping.
int32_t DecimalValue(const char* text);

// Copies at most 31 bytes of word (n bytes when given) and a NUL into out[32].
void CopyWord(char* out, const char* word, size_t n);

// Maps the NUL-terminated word through the upper-case table in place.
inline void ToUpper(char* word, const uint8_t* upper) {
    for (; *word; word++) *word = char(upper[uint8_t(*word)]);
}

// Hands one word to a sink, numbering it by the counter.
inline void EmitWord(WordSink sink, void* user, uint32_t* counter, char* word, int32_t position, int kind) {
    uint32_t number = (*counter)++;
    sink(word, position, kind, number, user);
}

}  // namespace word_text
