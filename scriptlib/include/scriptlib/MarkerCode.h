// Marker codes: a 32-bit number (a word hash, a mark) as 7 base-32
// characters, most significant first ("0"-"9", "A"-"V").
#pragma once

#include <cstdint>

constexpr uint32_t kMarkerCodeLength = 7;

// Writes the 7 characters and a terminating zero into text (8 bytes).
void CodeToText(uint32_t code, char* text);
// Reads the first 7 characters as digits ("0"-"9" 0-9, letters of either
// case 10-35, anything else and every place past the end 0), kept to 32 bits.
// The exact inverse of CodeToText for the codes it makes.
uint32_t TextToCode(const char* text);
