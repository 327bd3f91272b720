// The registry keys the program reads (the "g:" profile of the command line),
// kept in the profile store: the private profile "registry.ini" of the
// configuration folder, one section per key ("HKLM\SOFTWARE\Tavrix\office"),
// one string value a line. Only reading is offered.
#pragma once

#include "platform/types.h"

typedef struct RegKey__* HKEY;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
// Sections "HKCR\...". A URL scheme without a section also opens when the
// desktop names a default handler for it (xdg-mime, x-scheme-handler/NAME);
// its "Shell\Open\Command" then reads as that handler.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))

constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
// Opens root\subKey when its section exists; ERROR_FILE_NOT_FOUND when it
// does not. root may also be a key opened before.
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, DWORD access, HKEY* result);
// A string value: its bytes and the NUL into data (at most *size bytes;
// ERROR_MORE_DATA and the size needed when they do not fit), REG_SZ into
// *type; ERROR_FILE_NOT_FOUND for a value that is absent.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// The default value ("@" in the store) of key\subKey (key itself for a null
// or empty subKey); *size as for RegQueryValueExA.
LONG RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* size);
LONG RegCloseKey(HKEY key);
// Accepted and ignored: no system error boxes are shown on this platform.
UINT SetErrorMode(UINT mode);
constexpr UINT SEM_FAILCRITICALERRORS = 1;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
