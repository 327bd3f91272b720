// The binding of one language library: a "tav???32.dll" of the program
// folder that exports the word-form services (ordinals 1-4) and names its
// language in resource type 555 id 1. One binding exists at a time; it calls
// the library's LockVocDll once when made and UnLockVocDll once when deleted.
#pragma once

#include <cstdint>

#include "language/LanguageLibrary.h"
#include "platform/modules.h"

// What receives the library's four word-form entry points (the database's
// user dictionaries).
class LanguageEntryPoints {
public:
    virtual void SetLanguageEntryPoints(LanguageMatchWordsProc match, LanguageShortWordPrefixProc shortPrefix,
                                        LanguageFormWordsProc formWords, LanguageStopWordsProc stopWords) = 0;

protected:
    ~LanguageEntryPoints() = default;
};

class langDLL {
public:
    // Binds the library of language id wanted, else 1001, else any (0 = any
    // from the start). Nothing found: the message "Can't load
    // language-specific DLL" and ErrCancel; no LockVocDll: "Bad
    // language-specific DLL" and ErrCancel (the library is let go).
    explicit langDLL(int32_t wanted);
    // UnLockVocDll, then the library is freed.
    virtual ~langDLL();
    langDLL(const langDLL&) = delete;
    langDLL& operator=(const langDLL&) = delete;

    // Hands the entry points of ordinals 1-4 to dictionaries.
    void GetMorphologyFunctions(LanguageEntryPoints& dictionaries) const;

    HMODULE module = nullptr;  // the loaded library
    int32_t languageId = 0;    // its id; the wanted id while searching
};

// The current binding, null while none.
extern langDLL* gLangDll;

// Replaces the current binding by a new one of language wanted (the old one is
// deleted first). Throws what langDLL::langDLL throws; the binding is then null.
void BindLanguage(int32_t wanted);
// Deletes the current binding.
void UnbindLanguage();
// At process exit: unlocks the library once and forgets the binding; the
// library stays mapped until the process ends.
void ReleaseLanguageAtExit();

// The bound library's id, 0 when none. Its module handle, null when none.
int32_t GetLanguageId();
HMODULE GetLanguageLibraryHandle();

// 1 when module exports ordinals 1, 2, 3 and 4.
int IsLanguageLibrary(HMODULE module);

// Answers 1 to keep the library offered (module, its language id, user).
using LanguageCallback = int (*)(HMODULE module, int32_t languageId, void* user);
// Offers each qualifying "tav???32.dll" of the program folder, in directory
// order, to callback; the first accepted stays loaded (answer 1), every
// other one is freed. 0 when none was accepted.
int EnumLanguageLibraries(LanguageCallback callback, void* user);
// The binding's callback: user is the langDLL being made; accepts when its
// wanted id is 0 or the library's, recording module and id.
int AcceptLanguage(HMODULE module, int32_t languageId, void* user);
