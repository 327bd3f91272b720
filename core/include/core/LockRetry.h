// Pacing of retries for byte-range locks held by other processes.
//
// Callers loop: try the lock; on 607 call Wait; when Wait answers 1, give up
// and let the 607 through. Retries last 20 seconds in all.
#pragma once

#include <cstdint>

// Longest single wait between two tries.
constexpr uint32_t kMaxLockWaitMs = 32;

class LockRetry {
public:
    LockRetry();
    // 1 once the 20 seconds have passed; else sleeps and answers 0. The
    // sleeps start at a millisecond and double up to kMaxLockWaitMs, each
    // drawn at random from the upper half of its step, so that processes
    // retrying one lock wake at different times.
    int Wait();

private:
    uint32_t deadline;  // tick count at which retrying stops
    uint32_t wait;      // ceiling of the next sleep, ms
    uint32_t seed;      // state of the wait generator; 0 until the first wait
};
