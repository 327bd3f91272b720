// Profile strings: WIN.INI-style sections and keys kept in INI files in the
// user's configuration folder ($XDG_CONFIG_HOME/tavrix/, else
// ~/.config/tavrix/). WIN.INI is "win.ini" there; private profiles are files
// named by the caller. Section and key names compare case-insensitively.
#pragma once

#include <string>

#include "platform/types.h"

// Copies the value (or the default) into buffer, truncated with a NUL; with a
// null key, the section's key names each NUL-ended and a final NUL. Answers
// the count of characters copied, without the final NUL.
DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                        DWORD size);
UINT GetProfileIntA(const char* section, const char* key, int defaultValue);
// Null value deletes the key, null key deletes the section.
BOOL WriteProfileStringA(const char* section, const char* key, const char* value);

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

namespace platform {
// The configuration folder (Linux path, ending in '/'); created on first use.
std::string ConfigFolder();
// Points the layer at another configuration folder (tests); empty restores
// the default.
void SetConfigFolder(const std::string& hostFolder);
}  // namespace platform
