// A clock that moves only when someone sleeps, for as long as it lives, with
// the sleeps counted: retry loops that wait seconds run at once in tests.
#pragma once

#include "platform/system.h"

class FakeClock {
public:
    FakeClock() {
        platform::SetClock([this] { return now; },
                           [this](DWORD ms) {
                               now += ms;
                               ++sleeps;
                           });
    }
    ~FakeClock() { platform::SetClock(nullptr, nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    DWORD now = 1000;  // tick count answered
    int sleeps = 0;    // sleeps asked for
};
