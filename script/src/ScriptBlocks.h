// Per-thread reuse of the small blocks the interpreter makes and drops all
// the time. A block of n bytes is one malloc gave at least n rounded up to
// 16 bytes for; it goes back with free when the pool does not keep it.
#pragma once

#include <cstddef>

// A kept block for size bytes, or null.
void* TakeScriptBlock(size_t size);
// Keeps a block of size bytes for reuse; false when the caller must free it.
bool KeepScriptBlock(void* p, size_t size);
