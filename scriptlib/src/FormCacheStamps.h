// The form cache's stamps, for the tests that age and wrap them.
#pragma once

#include <cstdint>

// The stamp of the cache's entry of key (0 when none), setting the largest
// stamp of the used entries, and the first key the process gave (0 before
// any).
uint32_t HashFormStamp(uint32_t key);
void SetLargestHashFormStamp(uint32_t stamp);
uint32_t HashFormFirstKey();
