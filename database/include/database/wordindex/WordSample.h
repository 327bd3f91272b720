// One query word: its text, the kind of match it asks for (an exact form,
// every form of the word, a mask), the prefix that a walk over the index
// words starts from, and whether an index word matches it; with it, what a
// search keeps per query word (the documents found, their weights, where the
// word was last seen in a text).
//
// The word index takes samples for its look-ups; the search engine fills
// them from context and natural-language queries. A sample made from a text
// with the constructor is the index's own prefix look-up: it takes every
// index word that begins with the text.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Arrays.h"

class DocArray;
class TermWeights;
class UserDictionaries;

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
    // Whether the form is in the list.
    bool Holds(const char* form) const;
};

// Whether text matches mask ("*" any run, also empty; "?" one character).
bool MatchMask(const char* mask, const char* text);

class WordSample {
public:
    enum Kind : uint32_t {
        kExact = 0,   // the form typed, marked by a final "."
        kForms = 1,   // the word with all its forms
        kMask = 2,    // "*" any run, "?" one character
        kPrefix = 3,  // every word beginning with the text (the index's own look-up)
    };
    static constexpr uint32_t kNotSeen = 0xFFFFFFFF;  // no position: word numbers and offsets reach 0xFFFF and past
    static constexpr uint32_t kNotSelected = 2;        // flags: no hit marks for the word

    WordSample();
    // A prefix look-up. text: upper case, Windows-1251; cut to 31 bytes.
    // forms: null or a list that outlives the sample; when it holds forms,
    // they are looked up one by one instead.
    explicit WordSample(const char* text, const WordForms* forms = nullptr);
    virtual ~WordSample();
    WordSample(const WordSample&) = delete;
    WordSample& operator=(const WordSample&) = delete;

    // Copies the text (cut to 31 bytes) and takes kind and prefix length
    // from its first marker: "." an exact word (the prefix before it), "*"
    // or "?" a mask (the prefix before it); none: a word with its forms,
    // the whole text as prefix. Forms and documents are dropped.
    void SetText(const char* word);
    // SetText; for a word with forms the prefix becomes its short prefix
    // (the stem) and the forms are asked of the dictionaries, kept only when
    // they gave some. Errors: 617, 652.
    void SetWithForms(const char* word, UserDictionaries& dictionaries);

    const char* Text() const { return text; }
    uint32_t TextLength() const { return length; }
    Kind SampleKind() const { return kind; }
    // Index words that can match begin with the text's first PrefixLength
    // bytes.
    uint32_t PrefixLength() const { return prefixLength; }
    // The forms to look up one by one; null or empty: walk the words that
    // begin with the prefix and ask Matches.
    const WordForms* Forms() const { return forms; }

    // Whether an index word stands for this query word; context: the
    // UserDictionaries to ask about forms (null: none). Exact: the word
    // equals the text before its "."; forms: the word begins with the prefix
    // and is one of the forms, or without forms the dictionaries call the
    // two forms of one word; mask: the word matches the mask; prefix: the
    // word begins with the text.
    virtual int Matches(const char* word, void* context) const;

    // --- What a search keeps per word ---

    // The documents found for the word; made empty on first use.
    DocArray& Documents();
    // The word's weights per document in a ranked query; made on first use.
    TermWeights& Weights();
    bool HasWeights() const { return weights != nullptr; }

    uint32_t tierState = 0;              // ranking: 0 active, 1 dropped, 2 set aside
    uint32_t wordPosition = kNotSeen;    // number of the word in the text where last seen
    uint32_t charPosition = kNotSeen;    // byte offset of that occurrence
    uint32_t flags = 0;                  // kNotSelected
    uint32_t documentCount = 0;          // documents found over all volumes

protected:
    char text[32] = {};                 // the query word, NUL-terminated
    uint32_t length = 0;                // its length
    Kind kind = kPrefix;
    uint32_t prefixLength = 0;
    const WordForms* forms = nullptr;   // ownForms or a list of the caller

private:
    std::unique_ptr<WordForms> ownForms;
    std::unique_ptr<DocArray> documents;
    std::unique_ptr<TermWeights> weights;
};
