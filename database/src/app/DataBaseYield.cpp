// DataBaseYield's do-nothing defaults, and WndYield, which pumps messages at most every 500 ms of a long
// database operation and sees a waiting key without taking it.
#include "database/app/DataBaseYield.h"

#include "database/app/DataBaseHooks.h"
#include "platform/messages.h"
#include "platform/system.h"

namespace {
constexpr uint32_t kYieldInterval = 500;  // ms between two yields
}  // namespace

void DataBaseYield::Progress(uint32_t, uint32_t, uint32_t) {}

int DataBaseYield::KeyPressed() { return 0; }

WndYield::WndYield() : due(GetTickCount()) {}

void WndYield::Progress(uint32_t count, uint32_t done, uint32_t total) {
    const uint32_t now = GetTickCount();
    // Signed difference: the tick count wraps after 49.7 days.
    if (int32_t(now - due) < 0) return;
    due = now + kYieldInterval;
    Yield(count, done, total);
}

int WndYield::KeyPressed() {
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) ? 1 : 0;
}

void WndYield::Yield(uint32_t, uint32_t, uint32_t) { PumpMessages(); }
