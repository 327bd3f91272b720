// langDLL: binding the language library "tav???32.dll", its word-form exports and its language id
// (BindLanguage, UnbindLanguage).
#include "core/LangDll.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/window.h"

// Finds the library whose language id fits, keeps it loaded and locked behind one global binding,
// and points the error hooks at its strings. BindLanguage drops the old binding first; the langDLL
// constructor then runs EnumLanguageLibraries, and AcceptLanguage writes the chosen handle and id
// into the object. Entry points are looked up by ordinal in that handle, so they are usable only
// while the binding lives.
langDLL* gLangDll = nullptr;

namespace {

constexpr uint16_t kLanguageIdType = 555;
constexpr int32_t kFallbackLanguage = 1001;

template <class T>
T Export(HMODULE module, int ordinal) {
    return reinterpret_cast<T>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

// The id in resource 555/1, 0 when absent.
int32_t LanguageIdOf(HMODULE module) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(kLanguageIdType));
    // The size test keeps Get32 inside the resource, since it reads four bytes.
    if (!found || SizeofResource(module, found) < 4) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    return int32_t(byte_order::Get32(p));
}

const char* BoundString(int32_t id) {
    static char buffer[512];
    return LoadResStringTo(id, buffer, sizeof buffer);
}

const char* BoundOptionalString(int32_t id) {
    static char buffer[512];
    return LoadOptionalResStringTo(id, buffer, sizeof buffer);
}

bool Bound() { return gLangDll != nullptr; }

}  // namespace

// Up to three passes: a wanted id of 1002 looks for 1002, then 1001, then takes the first library
// with a nonzero id.
langDLL::langDLL(int32_t wanted) : languageId(wanted) {
    int found = EnumLanguageLibraries(AcceptLanguage, this);
    if (!found && wanted != kFallbackLanguage) {
        languageId = kFallbackLanguage;
        found = EnumLanguageLibraries(AcceptLanguage, this);
    }
    if (!found) {
        // AcceptLanguage treats 0 as a wildcard and then overwrites it with the id it found.
        languageId = 0;
        found = EnumLanguageLibraries(AcceptLanguage, this);
    }
    if (!found) {
        MessageBoxA(nullptr, "Can't load language-specific DLL", "Tavrix", MB_OK);
        throw ErrCancel();
    }
    auto lock = Export<LockVocDllProc>(module, kLockVocDll);
    if (!lock) {
        // A constructor that throws gets no destructor call, so the library has to be freed here.
        FreeLibrary(module);
        module = nullptr;
        MessageBoxA(nullptr, "Bad language-specific DLL", "Tavrix", MB_OK);
        throw ErrCancel();
    }
    lock();
    // Error texts come from the bound library from now on.
    ErrorHooks& hooks = GetErrorHooks();
    hooks.loadString = BoundString;
    hooks.loadOptionalString = BoundOptionalString;
    // Bound reads the global at each call, so it turns true only after BindLanguage has stored the
    // new object, and false again after UnbindLanguage.
    hooks.stringsBound = Bound;
}

langDLL::~langDLL() {
    if (!module) return;
    if (auto unlock = Export<UnLockVocDllProc>(module, kUnLockVocDll)) unlock();
    FreeLibrary(module);
}

void langDLL::GetMorphologyFunctions(LanguageEntryPoints& dictionaries) const {
    // The lookups succeed for a bound library because IsLanguageLibrary tested the ordinals from
    // kLanguageMatchWords to kLanguageStopWords before it was accepted.
    dictionaries.SetLanguageEntryPoints(Export<LanguageMatchWordsProc>(module, kLanguageMatchWords),
                                        Export<LanguageShortWordPrefixProc>(module, kLanguageShortWordPrefix),
                                        Export<LanguageFormWordsProc>(module, kLanguageFormWords),
                                        Export<LanguageStopWordsProc>(module, kLanguageStopWords));
}

void BindLanguage(int32_t wanted) {
    UnbindLanguage();
    // If the constructor throws, gLangDll stays null and GetLanguageId answers 0.
    gLangDll = new langDLL(wanted);
}

void UnbindLanguage() {
    delete gLangDll;
    gLangDll = nullptr;
}

void ReleaseLanguageAtExit() {
    if (!gLangDll) return;
    // The unlock needs the handle, so it runs before the field is cleared; with a null handle the
    // destructor returns early and skips both unlock and FreeLibrary.
    if (auto unlock = Export<UnLockVocDllProc>(gLangDll->module, kUnLockVocDll)) unlock();
    gLangDll->module = nullptr;  // the module table may already be gone
    UnbindLanguage();
}

int32_t GetLanguageId() { return gLangDll ? gLangDll->languageId : 0; }

HMODULE GetLanguageLibraryHandle() { return gLangDll ? gLangDll->module : nullptr; }

int IsLanguageLibrary(HMODULE module) {
    for (int ordinal = kLanguageMatchWords; ordinal <= kLanguageStopWords; ++ordinal)
        if (!GetProcAddress(module, MAKEINTRESOURCEA(ordinal))) return 0;
    return 1;
}

int EnumLanguageLibraries(LanguageCallback callback, void* user) {
    char mask[MAX_PATH];
    MakeProgramPath("tav???32.dll", mask, sizeof mask);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(mask, &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int accepted = 0;
    do {
        // In a do-while loop, continue goes to the FindNextFileA test, so the search still
        // advances.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        HMODULE module = LoadLibraryA(data.cFileName);
        if (!module) continue;
        int32_t id = IsLanguageLibrary(module) ? LanguageIdOf(module) : 0;
        // An accepted library leaves the loop without FreeLibrary: its load reference now belongs
        // to whoever the callback stored it for. Refused ones are released before the next is
        // tried.
        if (id != 0 && callback(module, id, user)) {
            accepted = 1;
            break;
        }
        FreeLibrary(module);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return accepted;
}

int AcceptLanguage(HMODULE module, int32_t languageId, void* user) {
    langDLL* binding = static_cast<langDLL*>(user);
    if (binding->languageId != 0 && binding->languageId != languageId) return 0;
    binding->module = module;
    binding->languageId = languageId;
    return 1;
}
