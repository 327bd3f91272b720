// Resources of a module: found by 16-bit type and id (or by name), read in
// place from the module's directory (moduleformat.h). A null module is the
// program. Resource memory is read-only and stays valid while its module is
// loaded.
//
// Name and type arguments are MAKEINTRESOURCEA(n), a text "#n" (the same
// id), or, for names only, a text compared without regard to ASCII case.
//
// Formats as the resource compiler stores them:
//   RT_STRING      one entry per string id: the Windows-1251 text and its NUL
//   RT_DIALOG      the binary dialog template of dlgtemplate.h
//   RT_MENU        the standard menu template (u16 version 0, u16 offset 0,
//                  items {u16 flags, [u16 id], UTF-16 text})
//   RT_BITMAP      a BMP file without its 14-byte file header
//   RT_GROUP_ICON  a whole .ico file; RT_GROUP_CURSOR a whole .cur file
#pragma once

#include <string>
#include <vector>

#include "platform/modules.h"
#include "platform/types.h"

struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
struct HMENU__;
typedef HMENU__* HMENU;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HICON__;
typedef HICON__* HICON;

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Null when absent: 1813 no resource of that type, 1814 none of that id,
// 6 an unknown module.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
// The resource's data as a handle for LockResource; null for a null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The first byte of the data (never null for a loaded resource, even of
// size 0).
void* LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources need no release; answers FALSE as on Win32.
BOOL FreeResource(HGLOBAL resource);

// Copies string id (at most bufferMax - 1 bytes) and a NUL into buffer;
// answers the bytes copied. A missing string gives an empty text and 0
// (error 1814).
int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int bufferMax);

// A new menu built from the RT_MENU template (menus.h), which the caller
// destroys; null when absent (1813, 1814) or damaged (87).
HMENU LoadMenuA(HINSTANCE instance, const char* name);
// A new bitmap (bitmaps.h) from the DIB, which the caller deletes; null
// when absent or damaged.
HBITMAP LoadBitmapA(HINSTANCE instance, const char* name);
// The icon of the .ico data, made once and shared (DestroyIcon leaves it);
// a null instance with IDI_... gives a system icon (bitmaps.h).
HICON LoadIconA(HINSTANCE instance, const char* name);

namespace platform {
// The record of strings and dialog templates the program asked for and no
// resource library held ("string 4026", "dialog 31"), in the order asked;
// the test programs check it after every test. Taking it empties it.
void NoteMissingResource(const char* kind, unsigned id);
std::vector<std::string> TakeMissingResources();
}  // namespace platform
