// LockRetry: paces retries of a byte-range lock held by another process, with random waits for at most 20 seconds.
#include "core/LockRetry.h"

#include "platform/system.h"

namespace {
constexpr uint32_t kRetryMs = 20000;
constexpr uint32_t kFirstWaitMs = 1;

// A small generator per object: processes that collide on one lock draw
// different waits and do not retry in step.
uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
}  // namespace

LockRetry::LockRetry() : deadline(GetTickCount() + kRetryMs), wait(kFirstWaitMs), seed(0) {}

int LockRetry::Wait() {
    if (seed == 0) {
        // Drawn at the first refusal only: most locks are granted at once,
        // and the process id costs a system call.
        static uint32_t made = 0;
        const uintptr_t self = reinterpret_cast<uintptr_t>(this);
        seed = (deadline * 2654435761u) ^ uint32_t(self >> 4) ^ (++made * 0x9E3779B9u) ^
               uint32_t(GetCurrentProcessId());
        if (seed == 0) seed = 1;
    }
    // Compared as a signed difference, so a tick count wrapping at 2^32
    // doesn't end the wait early or make it endless.
    const int32_t left = int32_t(deadline - GetTickCount());
    if (left < 0) return 1;
    // Locks are held for a few milliseconds, so the first retries come
    // quickly; the waits double up to a ceiling, each drawn from its upper
    // half, and the last one ends just past the deadline.
    uint32_t ms = wait / 2 + NextRandom(seed) % (wait - wait / 2 + 1);
    if (ms == 0) ms = 1;
    if (ms > uint32_t(left) + 1) ms = uint32_t(left) + 1;
    Sleep(ms);
    if (wait < kMaxLockWaitMs) wait = wait * 2 < kMaxLockWaitMs ? wait * 2 : kMaxLockWaitMs;
    return 0;
}
