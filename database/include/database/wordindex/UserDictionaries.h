// The word-form services a database uses: the user's dictionary files,
// asked first, and the entry points of the bound language library (word
// matching, short prefix, word forms, stop words), asked last. The library's
// entry points are handed over when the database is made and again when the
// language changes.
//
// The dictionary files are read by the search engine's reader, which it
// registers at start-up (SetDictionaryFactory); the database only owns the
// readers.
//
// Words passed in are NUL-terminated, upper case, Windows-1251, at most 31
// characters; buffers belong to the caller. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/LangDll.h"

class DataBaseYield;
class WordForms;
class WordsFromDict;

// One open dictionary file. Answers are 1 (found) or 0.
class DictionaryReader {
public:
    virtual ~DictionaryReader() = default;
    // Opens the file at path (a system path). Errors: 790 with the path when
    // it is no dictionary, 650, the file's.
    virtual void Open(const char* path) = 0;
    virtual int Contains(const char* word) = 0;
    // Adds every form of every group holding word to forms.
    virtual int GetForms(const char* word, WordForms* forms) = 0;
    // Cuts word in place to the common start of every form of every group
    // holding it.
    virtual int ShortWordPrefix(char* word) = 0;
    // 1 when a group holding a also holds b.
    virtual int MatchWords(const char* a, const char* b) = 0;
    // Adds the groups with a word beginning with prefix to list (up to its
    // limit); interrupt (may be null) is asked before each block.
    virtual int CompleteWord(const char* prefix, WordsFromDict* list, DataBaseYield* interrupt) = 0;
};

// Makes a reader; registered by the search engine.
using DictionaryFactory = std::unique_ptr<DictionaryReader> (*)();
// Registers the reader's factory; answers the one it replaced.
DictionaryFactory SetDictionaryFactory(DictionaryFactory factory);

class UserDictionaries : public LanguageEntryPoints {
public:
    // Stores the four entry points (null where the library lacks one).
    void SetLanguageEntryPoints(LanguageMatchWordsProc match, LanguageShortWordPrefixProc shortPrefix,
                                LanguageFormWordsProc formWords, LanguageStopWordsProc stopWords) override;

    // Replaces the dictionaries by those of masks ("a.spl;b.spl"): each name
    // is taken in the program's folder unless it has a drive or a network
    // prefix; a name matching no file is skipped; an empty name ends the
    // list. Errors: an opening error (790, the file's) passes on, the
    // dictionaries loaded before it stay; 600 when a file is found but no
    // reader is registered.
    void Load(const char* masks);
    // Deletes every dictionary.
    void Clear() { dictionaries.clear(); }
    uint32_t Count() const { return uint32_t(dictionaries.size()); }

    // Nonzero when the library reports word as a stop word; 0 without the
    // entry point. Requires: word is writable (the library may cut it to 31
    // characters).
    int IsStopWord(char* word) const { return stopWords ? stopWords(word) : 0; }
    // The first dictionary that holds word cuts it to its stem; else the
    // library's stem when present; else 0.
    int ShortWordPrefix(char* word);
    // 1 when a dictionary holds a and b as forms of one word; else the
    // library's answer when present; else 0.
    int MatchWords(char* a, char* b);
    // 1 when a dictionary delivered the forms of word; else, for words
    // shorter than 3 characters only, the library's answer; else 0.
    int FormWords(char* word, WordForms* forms);
    // The first dictionary that adds a word to list ends the asking; 1 then.
    int CompleteWord(const char* prefix, WordsFromDict* list, DataBaseYield* interrupt);
    // 1 when a dictionary holds word exactly.
    int ContainsWord(const char* word);

    LanguageMatchWordsProc match = nullptr;
    LanguageShortWordPrefixProc shortPrefix = nullptr;
    LanguageFormWordsProc formWords = nullptr;
    LanguageStopWordsProc stopWords = nullptr;

private:
    std::vector<std::unique_ptr<DictionaryReader>> dictionaries;  // in list order
};
