// The word-form services of a language library, as its users bind them: by
// export ordinal (GetProcAddress with MAKEINTRESOURCEA(ordinal)) from a
// module named "tav???32.dll" in the program folder.
//
// Words are NUL-terminated upper-case Windows-1251 strings; every buffer
// belongs to the caller, and the library keeps no pointer to one. The
// services are meant to be used between LockVocDll and UnLockVocDll: before
// the first lock the stop-word test answers 0 and the Russian matching finds
// nothing useful.
#pragma once

// Receives the forms LanguageFormWords produces; the caller's collector of
// word forms implements it and keeps a copy of each word.
class LanguageWordSink {
public:
    virtual void AddWordForm(const char* word) = 0;

protected:
    ~LanguageWordSink() = default;
};

enum LanguageExport : int {
    kLanguageMatchWords = 1,
    kLanguageShortWordPrefix = 2,
    kLanguageFormWords = 3,
    kLanguageStopWords = 4,
    kLockVocDll = 5,
    kUnLockVocDll = 6,
};

// 1 when a and b are forms of one word; the words may be cut to 31
// characters in place.
typedef int (*LanguageMatchWordsProc)(char* a, char* b);
// Cuts word in place to its shortest stem; see the library for the answer.
typedef int (*LanguageShortWordPrefixProc)(char* word);
// Passes the forms of a Russian word to sink and answers 1; 0 for any other
// word (nothing passed).
typedef int (*LanguageFormWordsProc)(char* word, LanguageWordSink* sink);
// 1 for a stop word.
typedef int (*LanguageStopWordsProc)(char* word);
// The new lock count; the first lock prepares the tables, the last unlock
// frees them.
typedef int (*LockVocDllProc)();
typedef int (*UnLockVocDllProc)();
