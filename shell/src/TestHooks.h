// What tests reach inside the shell: a failure planted in the desktop's
// write, the pending key press, and start-up's wait for a running copy.
#pragma once

#include "platform/wintypes.h"

class Stream;
struct HotKeyDef;

// Called with the new desktop file's stream after the image was copied into
// it (before it is flushed and renamed): tests make writes fail here.
void SetDesktopWriteHook(void (*hook)(Stream& file));

// The shortcut of the pending key press (key 0: none).
HotKeyDef& RememberedHotKey();

// How long (ms) start-up waits for a running copy's signature (5000; tests
// shorten it).
UINT& RunningCopyWait();
