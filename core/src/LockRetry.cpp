#include "core/LockRetry.h"

#include "platform/system.h"

namespace {
constexpr uint32_t kRetryMs = 20000;
constexpr uint32_t kBaseSleepMs = 200;
}  // namespace

LockRetry::LockRetry() : deadline(GetTickCount() + kRetryMs) {}

int LockRetry::Wait() {
    // Compared as a signed difference, so a tick count wrapping at 2^32
    // doesn't end the wait early or make it endless.
    if (int32_t(GetTickCount() - deadline) > 0) return 1;
    Sleep(kBaseSleepMs + (deadline & 0xFF));
    return 0;
}
