// Reading the numbers and byte blocks of RTF marker text.
#pragma once

#include <cstdint>
#include <vector>

namespace marker_text {

// Skips blanks and reads an unsigned decimal (0 when none); a number
// too long for 32 bits keeps its low 32 bits.
uint32_t Number(const char*& at);
// Skips blanks and reads pairs of hexadecimal digits up to the first
// other character; a trailing odd digit is left.
std::vector<uint8_t> Bytes(const char*& at);
// Whether anything other than blanks follows.
bool More(const char* at);

}  // namespace marker_text
