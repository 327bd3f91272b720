// What the word index needs of one query word: its text, which is where a
// walk over the index words starts (a prefix), the word forms it stands for,
// and whether an index word matches it.
//
// The search engine fills samples from context and natural-language queries
// and derives its own matching rules (word forms from the language library,
// masks) by overriding Matches. One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

// One word form: at most 31 bytes and the terminating zero.
struct WordFormEntry {
    char text[32];
};
static_assert(sizeof(WordFormEntry) == 32, "forms are 32-byte entries");

// The word forms of a query word, kept sorted in byte order (unsigned), each
// once.
class WordForms : public Core<WordFormEntry, 10> {
public:
    // key: a NUL-terminated form.
    int Compare(const void* key, const WordFormEntry& element) const override;
    // Cuts the form to 31 bytes and inserts it at its place unless present.
    // Errors: 617, 652.
    virtual void Add(const char* form);
};

class WordSample {
public:
    WordSample() = default;
    // text: upper case, Windows-1251; cut to 31 bytes. forms: null or a list
    // that outlives the sample.
    explicit WordSample(const char* text, const WordForms* forms = nullptr);
    virtual ~WordSample() = default;

    const char* Text() const { return text; }
    uint32_t TextLength() const { return length; }
    // The forms to look up one by one; null or empty: walk the words that
    // begin with the text and ask Matches.
    const WordForms* Forms() const { return forms; }

    // Whether an index word that begins with the text stands for this query
    // word. context: what the caller handed to the look-up. The base takes
    // every such word (a prefix query).
    virtual int Matches(const char* word, void* context) const;

protected:
    char text[32] = {};                 // the query word, NUL-terminated
    uint32_t length = 0;                // its length
    const WordForms* forms = nullptr;   // not owned
};
