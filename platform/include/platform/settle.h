// Letting the windows settle before the screen is read by another client
// (a capture): every pending message and paint handled, and the display
// holding all that was drawn.
#pragma once

#include "platform/types.h"

namespace platform {

// Dispatches messages until none is queued and no window waits for its
// paint, for at most timeout milliseconds; false when time ran out first.
bool SettlePaints(DWORD timeout);

// Returns once the display has processed everything drawn so far.
void SyncDisplay();

}  // namespace platform
