// Module table: dlopen of our shared objects from the program folder, with a
// reference count per module as LoadLibrary/FreeLibrary have.

#include "platform/modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "os/ModuleTable.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace {

// One entry per loaded file, plus one for the program itself, which lives outside the Loaded list.
// The address of the entry serves as its HMODULE.
struct Module {
    std::string path;                                    // Linux path of the file
    void* handle = nullptr;                              // dlopen handle; null for the program
    int references = 0;                                  // LoadLibraryA calls not yet freed
    const TavrixResourceDirectory* resources = nullptr;  // null when none
    const TavrixOrdinalTable* ordinals = nullptr;        // null when none
};

// The table is never destroyed: destructors of other files' globals still
// look modules up at exit, whichever order the statics were made in.
Module& Program() {
    static Module* program = new Module;
    return *program;
}

// Held through unique_ptr so that entries keep their address when the vector grows or shrinks;
// handles are those addresses.
std::vector<std::unique_ptr<Module>>& Loaded() {
    static auto* loaded = new std::vector<std::unique_ptr<Module>>;
    return *loaded;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the string is built from the returned count. A failure gives
    // an empty path.
    if (n <= 0) return {};
    return std::string(buffer, size_t(n));
}

HMODULE HandleOf(Module* module) { return reinterpret_cast<HMODULE>(module); }

// The registered module behind a handle; the program for a null handle.
Module* Lookup(HMODULE handle) {
    // The handle is only compared with known addresses, never dereferenced, so an unknown value
    // simply yields null.
    Module* program = &Program();
    if (!handle || handle == HandleOf(program)) return program;
    for (auto& m : Loaded())
        if (HandleOf(m.get()) == handle) return m.get();
    return nullptr;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves links and ".." so that two spellings of one folder compare equal. Empty when the folder
// doesn't exist.
std::string RealFolder(const std::string& folder) {
    char buffer[PATH_MAX];
    if (!realpath(folder.c_str(), buffer)) return {};
    return buffer;
}

// The name of a regular file in folder that equals name, preferring the exact
// spelling, else ignoring ASCII case; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    // folder must end in a slash, since the name is appended directly. The exact name is tried
    // first, which saves reading the directory in the usual case.
    struct stat st;
    if (stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    // If several files differ only in case, the first that the directory listing returns is taken.
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (stat((folder + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// A directory that the loader can binary-search: our magic, entries present,
// data present, strictly sorted. Anything else is refused at load.
bool DirectoryIsSound(const TavrixResourceDirectory* d) {
    if (d->magic != kTavrixResourceMagic) return false;
    if (d->count == 0) return true;
    if (!d->entries) return false;
    for (uint32_t i = 0; i < d->count; ++i) {
        const TavrixResourceEntry& e = d->entries[i];
        // An entry of size 0 may lack data.
        if (e.size && !e.data) return false;
        // An entry is keyed by a name or by a number, never both.
        if (e.name && e.id) return false;
        // Each entry is compared with the one before it; a result of 0 is refused too, so
        // duplicate keys fail the check.
        if (i && TavrixCompareResourceKey(d->entries[i - 1].type, d->entries[i - 1].id,
                                          d->entries[i - 1].name, e) >= 0)
            return false;
    }
    return true;
}

// Called at the start of LoadLibraryA and GetModuleHandleA, so the resolver is in place before
// either hands out a handle. Later calls do nothing.
void EnsurePathResolver() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    platform::SetModulePathResolver([](HMODULE handle) -> std::string {
        // The program's entry has no path of its own, so its handle is answered from
        // ExecutablePath. A null handle gives an empty path and must be caught before Lookup,
        // which would take it for the program.
        if (handle && handle == HandleOf(&Program())) return ExecutablePath();
        if (!handle) return {};
        Module* m = Lookup(handle);
        return m ? m->path : std::string();
    });
}

}  // namespace

// Finds the file in the program folder, opens it once, checks its exported tables and only then
// enters it in the list. Loading the same file again just raises the count, so each success needs
// its own FreeLibrary.
HMODULE LoadLibraryA(const char* fileName) {
    EnsurePathResolver();
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string folder = platform::ProgramFolder();
    std::string name = fileName;
    // The colon catches drive-relative names such as "C:x", which contain no slash.
    if (name.find_first_of("/\\:") != std::string::npos) {
        // A path: its folder must be the program folder itself.
        std::string host = name[0] == '/' ? name : platform::ToHostPath(fileName);
        size_t slash = host.find_last_of('/');
        if (host.empty() || slash == std::string::npos) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // The slash is kept so that a file directly under the root gives "/" and not an empty
        // folder.
        std::string real = RealFolder(host.substr(0, slash + 1));
        if (real.empty() || real != RealFolder(folder)) {
            // A folder that can't be resolved counts as not found; one that exists but isn't the
            // program folder is refused.
            SetLastError(real.empty() ? ERROR_MOD_NOT_FOUND : ERROR_ACCESS_DENIED);
            return nullptr;
        }
        name = host.substr(slash + 1);
    }
    // The name is empty when a path ended in a slash. The result has the spelling on disk, so
    // requests differing only in case reach the same path below.
    std::string actual = name.empty() ? std::string() : FindInFolder(folder, name);
    if (actual.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string path = folder + actual;
    for (auto& m : Loaded()) {
        if (m->path == path) {
            ++m->references;
            return HandleOf(m.get());
        }
    }

    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call; RTLD_LOCAL
    // keeps the module's symbols from serving others.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    module->path = path;
    module->handle = handle;
    module->references = 1;
    module->resources = static_cast<const TavrixResourceDirectory*>(dlsym(handle, TAVRIX_RESOURCES_SYMBOL));
    module->ordinals = static_cast<const TavrixOrdinalTable*>(dlsym(handle, TAVRIX_ORDINALS_SYMBOL));
    // One of the two tables is enough, but each that is present must pass its check. A null
    // ordinal function list is accepted only with a count of 0.
    DWORD error = 0;
    if (!module->resources && !module->ordinals)
        error = ERROR_MOD_NOT_FOUND;  // a shared object, but not one of ours
    else if (module->ordinals && (module->ordinals->magic != kTavrixOrdinalMagic ||
                                  (module->ordinals->count && !module->ordinals->functions)))
        error = ERROR_MOD_NOT_FOUND;
    else if (module->resources && !DirectoryIsSound(module->resources))
        error = ERROR_RESOURCE_DATA_NOT_FOUND;
    if (error) {
        // The module isn't in the list yet, so closing the handle undoes the load. The error is
        // set afterwards, so code run by dlclose can't overwrite it.
        dlclose(handle);
        SetLastError(error);
        return nullptr;
    }
    Loaded().push_back(std::move(module));
    return HandleOf(Loaded().back().get());
}

// The program isn't counted, so freeing it succeeds without effect. Null matches no entry and
// fails as an invalid handle.
BOOL FreeLibrary(HMODULE module) {
    if (module && module == HandleOf(&Program())) return TRUE;
    auto& loaded = Loaded();
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if (HandleOf(it->get()) != module) continue;
        // At zero the library is closed first, then its entry is deleted; from then on the HMODULE
        // is dead, and so are pointers into the module's tables.
        if (--(*it)->references == 0) {
            dlclose((*it)->handle);
            loaded.erase(it);
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Functions are found by ordinal only: procName must carry a small number in place of a pointer,
// and a real name fails with ERROR_PROC_NOT_FOUND. Ordinals start at 1, so ordinal 1 is
// functions[0]; an empty slot counts as not found.
FARPROC GetProcAddress(HMODULE module, const char* procName) {
    Module* m = Lookup(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uintptr_t ordinal = reinterpret_cast<uintptr_t>(procName);
    const TavrixOrdinalTable* table = m->ordinals;
    if (!IS_INTRESOURCE(procName) || !table || ordinal == 0 || ordinal > table->count ||
        !table->functions[ordinal - 1]) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(table->functions[ordinal - 1]);
}

// Matches the file name alone, ignoring case and any folder given, and leaves the reference count
// as it is. Null gives the program, which is not searched by name.
HMODULE GetModuleHandleA(const char* moduleName) {
    EnsurePathResolver();
    if (!moduleName) return HandleOf(&Program());
    std::string name = moduleName;
    size_t sep = name.find_last_of("/\\");
    if (sep != std::string::npos) name = name.substr(sep + 1);
    for (auto& m : Loaded())
        if (strcasecmp(BaseName(m->path).c_str(), name.c_str()) == 0) return HandleOf(m.get());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

namespace platform {

// Worked out once and kept. It always ends in a slash, as callers append file names directly; if
// the executable's path can't be read, it is "/".
std::string ProgramFolder() {
    static const std::string folder = [] {
        std::string exe = ExecutablePath();
        size_t slash = exe.find_last_of('/');
        return slash == std::string::npos ? std::string("/") : exe.substr(0, slash + 1);
    }();
    return folder;
}

void SetProgramResources(const TavrixResourceDirectory* directory) { Program().resources = directory; }

// Null can mean an unknown handle or a module without resources; ResourcesOfModule tells the two
// apart.
const TavrixResourceDirectory* ModuleResources(HMODULE module) {
    Module* m = Lookup(module);
    return m ? m->resources : nullptr;
}

}  // namespace platform

namespace platform::detail {

// False only for an unknown handle, and directory is then left untouched. True with a null
// directory means that the module has no resources.
bool ResourcesOfModule(HMODULE module, const TavrixResourceDirectory*& directory) {
    Module* m = Lookup(module);
    if (!m) return false;
    directory = m->resources;
    return true;
}

}  // namespace platform::detail
