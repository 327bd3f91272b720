// Digits for the trailing X's of a temporary file name.
#pragma once

#include <cstdint>

// Writes the last count digits of number, zero-padded, at at.
void WriteTempDigits(char* at, int count, uint32_t number);
// Replaces the trailing run of X's of name (a NUL-terminated buffer) by the
// last digits of number; answers the run's length (0 when the name ends in no X).
int FillTempDigits(char* name, uint32_t number);
