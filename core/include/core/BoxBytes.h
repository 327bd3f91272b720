// The box-drawing bytes: 0x80-0x8F draw lines in the line-draw font, which
// pseudographic paragraphs use; elsewhere they are Windows-1251 letters.
#pragma once

#include <cstdint>

inline bool IsBoxByte(uint8_t b) { return b >= 0x80 && b <= 0x8F; }
