// Making icons and cursors for the resource and cursor calls.
#pragma once

#include "gdi/Objects.h"

namespace platform::gdi {

// An icon (or, with cursor, a cursor with its hot spot) from the bytes of
// an .ico / .cur file, checked against size; null when damaged.
HICON IconFromFile(const void* data, size_t size, bool cursor);
// The same, made once per key (the resource) and never destroyed.
HICON SharedIcon(const void* key, const void* data, size_t size, bool cursor);
// IDI_APPLICATION .. IDI_WINLOGO (32512-32517); null for other ids.
HICON SystemIconHandle(WORD id);
// A cursor of a module's RT_GROUP_CURSOR resource (a .cur file), made once
// and shared; null when absent or damaged.
HCURSOR LoadCursorResource(HINSTANCE instance, const char* name);

}  // namespace platform::gdi
