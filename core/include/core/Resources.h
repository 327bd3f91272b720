// Texts and resources by id.
//
// Strings come from the bound language library, after the run-time
// overrides. Other resources are looked up in a fixed order: the QZM library,
// "TAVI32.DLL", the language library, then the program itself. Strings
// returned by LoadResString and FormatResString live in one shared 512-byte
// buffer that the next such call overwrites: copy before calling again.
// Every function writing into a caller's buffer takes its size and cuts the
// text with a NUL.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/resources.h"
#include "platform/window.h"

// String id into buffer: an override first, else the language library's
// string table (a missing string is empty). Null when no library is bound.
char* LoadResStringTo(int32_t id, char* buffer, size_t size);
// The same into the shared buffer (never null; empty without a library).
char* LoadResString(int32_t id);
// LoadResStringTo for a string that may be absent (a caption or header the
// caller replaces when empty): a miss is not recorded as missing.
char* LoadOptionalResStringTo(int32_t id, char* buffer, size_t size);
// That shared buffer itself (kSharedTextSize bytes), for texts handed out
// the same way.
constexpr size_t kSharedTextSize = 512;
char* SharedTextBuffer();

// The string of id (at most 255 characters) used as a printf format.
char* FormatResStringTo(int32_t id, char* buffer, size_t size, ...);
char* FormatResString(int32_t id, ...);
char* FormatResStringV(int32_t id, char* buffer, size_t size, va_list args);
char* FormatResStringSharedV(int32_t id, va_list args);

// Makes text the string of id (replacing an older override) / drops it.
void SetStringOverride(int32_t id, const char* text);
void RemoveStringOverride(int32_t id);

// The first of QZM, TAVI32, language library and program that holds (id,
// type); its size into *size when asked. Absent everywhere: Error 682 with id.
HGLOBAL FindResourceData(uint16_t id, const char* type, uint32_t* size = nullptr);
// A menu of the language library; null when none is bound or it lacks it.
HMENU LoadLanguageMenu(uint16_t id);

// The form of word for count from the language library's plural tables
// (resource type 70), into out; the word itself when the tables are absent
// or malformed. A null word takes the default table.
char* PluralForm(const char* word, int32_t count, char* out, size_t size);

// Start-up: registers the window classes ("RegisterClasses fail" and
// QuitApp on failure), detects the mouse wheel, loads TAVI32.DLL and the QZM
// library.
void InitResources();
// Registers "TavrixWin" and "TavrixPopup"; 1 on success.
int RegisterAppClasses(HINSTANCE instance);
// Loads "TAVI32.DLL" from the program folder; else the message "Can't load
// TAVI32.DLL" and QuitApp.
void LoadMainResourceLibrary();
HBITMAP LoadMainLibBitmap(uint16_t id);
// Loads the first "QZM*.dll" of the program folder; one without bitmap 100 is
// freed, "Bad QZM.DLL" is shown and QuitApp thrown. None: runs without.
void LoadResDll();
HBITMAP LoadResDllBitmap(uint16_t id);
// QZM string id (at most 255 characters) into buffer; 1 when found.
int LoadResDllString(char* buffer, size_t size, uint16_t id);
HICON LoadAppIcon(const char* name);
// Frees the two resource libraries (at exit).
void FreeResourceLibraries();

// Without a window: the CRC-16 of QZM string 6906 with its terminating zero
// (of "" when absent). With a window: 1 when its answer to message 2662
// equals that value, else 0.
uint32_t InstanceSignature(HWND window);

// Handles of the resource libraries, null when not loaded.
HMODULE MainResourceLibrary();
HMODULE ResDllLibrary();
