// Profile strings: WIN.INI-style sections and keys kept in INI files in the
// user's configuration folder ($XDG_CONFIG_HOME/tavrix/, else
// ~/.config/tavrix/). WIN.INI is "win.ini" there; private profiles are files
// named by the caller: a bare name lives in the configuration folder, any
// other name is a system path (paths.h). Section and key names compare
// case-insensitively (ASCII); values are bytes, never converted.
//
// File layout: "[section]" lines, "key=value" lines (blanks around names and
// values are dropped, and so are quotes around a whole value), anything else
// kept as it is. The first of duplicate sections or keys counts. Every write
// rewrites the whole file through a temporary file and a rename, so readers
// in other processes see the old file or the new one.
#pragma once

#include <string>

#include "platform/types.h"

// Copies the value (or the default) into buffer, truncated with a NUL; with a
// null key, the section's key names each NUL-ended and a final NUL; with a
// null section, the section names so. Answers the count of characters copied,
// without the final NUL (size - 1 for a cut value, size - 2 for a cut list).
DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                        DWORD size);
// Null value deletes the key, null key deletes the section. Names or values
// holding a line break, a key holding "=" and a section holding "]" would
// change the file's structure and are refused (87).
BOOL WriteProfileStringA(const char* section, const char* key, const char* value);

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);
// Decimal, or hexadecimal after "0x", with an optional minus; a value that is
// not a number gives 0, a missing one the default.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

namespace platform {
// The configuration folder (Linux path, ending in '/'); created on first use.
std::string ConfigFolder();
// Points the layer at another configuration folder (tests); empty restores
// the default. The drive map is read again from the new folder.
void SetConfigFolder(const std::string& hostFolder);
}  // namespace platform
