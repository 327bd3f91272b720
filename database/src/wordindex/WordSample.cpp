#include "database/wordindex/WordSample.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxForm = 31;

}  // namespace

int WordForms::Compare(const void* key, const WordFormEntry& element) const {
    // strcmp orders bytes as unsigned, which is the order of the index.
    const int c = strcmp(static_cast<const char*>(key), element.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void WordForms::Add(const char* form) {
    WordFormEntry entry = {};
    memcpy(entry.text, form, strnlen(form, kMaxForm));
    InsertSorted(entry.text, entry);
}

WordSample::WordSample(const char* word, const WordForms* wordForms) : forms(wordForms) {
    length = uint32_t(strnlen(word, kMaxForm));
    memcpy(text, word, length);
    text[length] = 0;
}

int WordSample::Matches(const char*, void*) const { return 1; }
