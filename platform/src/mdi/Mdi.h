// The MDI client class, registered with the standard classes.
#pragma once

#include "platform/window.h"

namespace platform::mdi {
void RegisterClientClass();
// The place a new child of the MDI client gets where its creator left the
// defaults (CW_USEDEFAULT): the next cascade step, three quarters of the
// client's size. False when client is no MDI client.
bool DefaultChildPlace(HWND client, int* x, int* y, int* width, int* height);
}  // namespace platform::mdi
