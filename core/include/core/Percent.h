// Progress percentages of long runs.
#pragma once

#include <cstdint>

// done * 100 / total in 32-bit arithmetic: both are halved while total is
// at least 0xFFFFF, so the product never passes 32 bits.
// Requires: total is not 0 (callers skip the call then).
uint32_t Percent(uint32_t done, uint32_t total);
