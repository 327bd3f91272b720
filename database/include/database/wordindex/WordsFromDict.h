// The completion list of a prefix: words with the endings of their other
// forms ("ДОМ" with "-А,-У"), sorted by word, each word once. The
// dictionaries fill it one group of forms at a time; scripts and query fields
// show it.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class UserDictionaries;

// One entry: the word (at most 31 bytes) and its endings (at most 31 bytes).
struct WordFromDict {
    char word[32];
    char endings[32];
};
static_assert(sizeof(WordFromDict) == 64, "entries are 64 bytes");

class WordsFromDict : public UnsortCore<WordFromDict, 10> {
public:
    // Completion stops at this many words.
    static constexpr uint32_t kMaxWords = 10;

    // The position of the entry of word, or where it belongs (byte order).
    uint32_t Find(const char* word) const;
    // line: the blank-separated forms of one word. The first form beginning
    // with prefix becomes the entry's word; the endings list what each form
    // adds past its common start with the word ("-" where they share one),
    // joined by ",", cut with "..." past 28 characters. 1 when an entry was
    // added; 0 when no form begins with prefix or the word is listed.
    // Errors: 617, 652.
    int Match(const char* prefix, const char* line);

    // A word of an index (cut to 31 bytes): the first entry that is a form
    // of the same word (dictionaries.MatchWords) gets what the word adds
    // past their common start into its endings, after a ","; past 31 bytes
    // ",..." ends them instead. Without such an entry the word takes its
    // sorted place. 1 when the table changed, 0 otherwise. Errors: 617, 652.
    int Add(const char* word, UserDictionaries& dictionaries);

    const WordFromDict& Entry(uint32_t i) const { return (*this)[i]; }
};
