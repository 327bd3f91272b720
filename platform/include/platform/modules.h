// Modules: the program's own libraries (the language library, the product's
// resource libraries) loaded at run time.
//
// A module keeps the file name the system gives it ("taveng32.dll",
// "TAVI32.DLL", "QZM32.dll") but is an ELF shared object that exports the two
// symbols of moduleformat.h: its ordinal table and its resource directory.
// Modules are loaded only from the program's own folder, so that a name
// taken from a settings file or a directory search can never pull in code
// from anywhere else. The program itself is a module too: its handle is
// GetModuleHandleA(nullptr) (also reached by a null handle), and its
// resources are the directory given to platform::SetProgramResources.
#pragma once

#include <cstdint>
#include <string>

#include "platform/moduleformat.h"
#include "platform/types.h"

// An export, to be cast to its real type (void (*)() converts to any function
// pointer type without a warning).
typedef void (*FARPROC)();

// An integer resource id, type or export ordinal in a name argument.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

// Loads a module of the program folder. fileName is a bare file name, or a
// path (system form "Z:\...\x.dll" or a Linux path) whose folder must be the
// program folder; the name is matched case-insensitively. Loading a module
// that is already loaded answers the same handle and counts one more
// reference. Null on failure: 126 no such file or not a module of ours,
// 5 a folder other than the program's, 1812 a damaged resource directory,
// 87 no name.
HMODULE LoadLibraryA(const char* fileName);
// Drops one reference; the last one unloads the module, after which its
// resources and functions are gone. FALSE with 6 for an unknown handle.
BOOL FreeLibrary(HMODULE module);
// The export of an ordinal given as MAKEINTRESOURCEA(n); null with 127 when
// the module has none (exports by name do not exist in our modules).
FARPROC GetProcAddress(HMODULE module, const char* procName);
// Null name: the program. Otherwise a loaded module by file name (any case);
// null with 126 when none is loaded. Adds no reference.
HMODULE GetModuleHandleA(const char* moduleName);

namespace platform {

// Linux path of the folder holding the program, ending in '/'.
std::string ProgramFolder();

// Makes a directory written by the resource compiler the program's own
// resources (null: none). Requires: the directory outlives its use.
void SetProgramResources(const TavrixResourceDirectory* directory);

// The resource directory of a module (null handle: the program); null for
// an unknown handle or a module without resources. Valid while loaded.
const TavrixResourceDirectory* ModuleResources(HMODULE module);

}  // namespace platform
