// The paged-text word walk, with the two extras that searches over a text
// need: stopping after a word, and the end of the word reported last.
#pragma once

#include <cstdint>

#include "core/VirtualText.h"

class LanguageSpecificInfo;

class TextWordWalk {
public:
    // Requires: language is not null; counter outlives the walk.
    TextWordWalk(WordSink sink, void* user, const LanguageSpecificInfo* language, int upcase, uint32_t* counter,
                 int wordsOnly)
        : sink(sink), user(user), language(language), upcase(upcase), counter(counter), wordsOnly(wordsOnly) {}

    // Walks count bytes from the text's position (fewer when the text ends),
    // or until a sink sets stop. A stopped walk reports nothing further.
    void Run(VMapText& text, uint32_t count);

    int stop = 0;          // set by a sink to end the walk after its word
    uint32_t wordEnd = 0;  // text position just past the last byte of the word being reported

private:
    WordSink sink;
    void* user;
    const LanguageSpecificInfo* language;
    int upcase;
    uint32_t* counter;
    int wordsOnly;
};
