// Digits for the trailing X's of a temporary file name.
#pragma once

#include <cstdint>

// Replaces the trailing run of X's of name (a NUL-terminated buffer) by the
// last digits of number, zero-padded to the run's length; answers the run's
// length (0 when the name ends in no X).
int FillTempDigits(char* name, uint32_t number);
