// The MDI client class, registered with the standard classes.
#pragma once

#include "platform/types.h"

namespace platform::mdi {
void RegisterClientClass();
// Where an MDI child made in client with CW_USEDEFAULT goes: the next
// cascade place and three quarters of the client area, as WM_MDICREATE
// gives it. False when client is no MDI client.
bool DefaultChildRect(HWND client, int* x, int* y, int* cx, int* cy);
}  // namespace platform::mdi
