// X keysyms as the program's keyboard sees them: the virtual key of a key
// and the Windows-1251 character of a keysym.
#pragma once

#include "platform/types.h"

namespace platform::x11 {

// The virtual key of an unshifted keysym; 0 when none fits.
UINT VirtualKeyOf(unsigned long keysym);
// The Windows-1251 character a keysym types (Latin, Cyrillic and the
// keysyms that name a Unicode character); -1 when it types none in that
// code page.
int CharOf(unsigned long keysym);

}  // namespace platform::x11
