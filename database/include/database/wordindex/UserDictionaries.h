// The word-form services a database uses: the entry points of the bound
// language library (word matching, short prefix, word forms, stop words),
// handed over when the database is made and again when the language
// changes. The user dictionaries that are asked before the library come
// with the search engine.
//
// One thread.
#pragma once

#include "core/LangDll.h"

class UserDictionaries : public LanguageEntryPoints {
public:
    // Stores the four entry points (null where the library lacks one).
    void SetLanguageEntryPoints(LanguageMatchWordsProc match, LanguageShortWordPrefixProc shortPrefix,
                                LanguageFormWordsProc formWords, LanguageStopWordsProc stopWords) override;

    // Nonzero when the library reports word as a stop word; 0 without the
    // entry point. Requires: word is upper case, Windows-1251, writable (the
    // library may cut it to 31 characters).
    int IsStopWord(char* word) const { return stopWords ? stopWords(word) : 0; }

    LanguageMatchWordsProc match = nullptr;
    LanguageShortWordPrefixProc shortPrefix = nullptr;
    LanguageFormWordsProc formWords = nullptr;
    LanguageStopWordsProc stopWords = nullptr;
};
