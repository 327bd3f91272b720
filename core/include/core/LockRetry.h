// Pacing of retries for byte-range locks held by other processes.
//
// Callers loop: try the lock; on 607 call Wait; when Wait answers 1, give up
// and let the 607 through. Retries last 20 seconds in all.
#pragma once

#include <cstdint>

class LockRetry {
public:
    LockRetry();
    // 1 once the 20 seconds have passed; else sleeps 200 to 455 ms (fixed for
    // one object, so that processes retrying one lock wake at different
    // times) and answers 0.
    int Wait();

private:
    uint32_t deadline;  // tick count at which retrying stops
};
