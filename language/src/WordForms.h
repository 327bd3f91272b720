// Internals of the word-form services: the tables and the steps the six
// exports are made of. Windows-1251 text throughout (this folder is compiled
// with a Windows-1251 execution character set).
#pragma once

#include <cstddef>
#include <cstdint>

#include "language/LanguageLibrary.h"

namespace language {

constexpr size_t kMaxWord = 31;  // longest word the services compare
constexpr int kGroupCount = 39;
constexpr int kMaxEndings = 64;
constexpr int kStopWordCount = 663;

// One group of Russian endings; the flag changes how words match.
struct EndingGroup {
    uint16_t count;
    uint16_t flag;
    const char* endings[kMaxEndings];
};

extern const EndingGroup kEndingGroups[kGroupCount];
extern const char* const kStopWords[kStopWordCount];

// A word holding a Windows-1251 capital А-Я (bytes 192-223) is Russian.
bool IsRussian(const char* word);

// The endings as the matching compares them: written backwards while the
// library is locked, the stored endings otherwise.
const char* WorkingEnding(int group, int index);
// Cuts the longest ending of the group that word ends with; 1 when cut.
int CutLongestEnding(char* word, int group);

// The English stemmer, in place on an upper-case word.
void StemEnglish(char* word);

// True while the filter says the byte sum may belong to a stop word.
bool StopFilterAllows(unsigned sum);

// Prepared tables (Library.cpp): built by the first lock, freed by the last.
bool PrepareTables();
void FreeTables();

}  // namespace language

extern "C" {
int LanguageMatchWords(char* a, char* b);
int LanguageShortWordPrefix(char* word);
int LanguageFormWords(char* word, LanguageWordSink* sink);
int LanguageStopWords(char* word);
int LockVocDll();
int UnLockVocDll();
}
