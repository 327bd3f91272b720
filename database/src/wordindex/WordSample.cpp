// WordSample, one query word with its kind of match (exact form, all forms, mask), and WordForms, the forms the
// dictionaries give for it.
#include "database/wordindex/WordSample.h"

#include <cstring>

#include "core/DocArray.h"
#include "database/fields/TermWeights.h"
#include "database/wordindex/UserDictionaries.h"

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

bool WordForms::Holds(const char* form) const { return IndexOf(form) >= 0; }

bool MatchMask(const char* mask, const char* text) {
    const char* star = nullptr;  // last "*" seen, and where its run ends in text
    const char* resume = nullptr;
    while (*text) {
        if (*mask == '*') {
            star = mask++;
            resume = text;
        } else if (*mask && (*mask == '?' || *mask == *text)) {
            ++mask;
            ++text;
        } else if (star) {
            mask = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == 0;
}

WordSample::WordSample(const char* word, const WordForms* wordForms) : forms(wordForms) {
    length = uint32_t(strnlen(word, kMaxForm));
    memcpy(text, word, length);
    text[length] = 0;
    prefixLength = length;
}

WordSample::WordSample() = default;
WordSample::~WordSample() = default;

void WordSample::SetText(const char* word) {
    length = uint32_t(strnlen(word, kMaxForm));
    memset(text, 0, sizeof text);
    memcpy(text, word, length);
    kind = kForms;
    prefixLength = length;
    const size_t marker = strcspn(text, ".*?");
    if (marker < length) {
        kind = text[marker] == '.' ? kExact : kMask;
        prefixLength = uint32_t(marker);
    }
    forms = nullptr;
    ownForms.reset();
    documents.reset();
}

void WordSample::SetWithForms(const char* word, UserDictionaries& dictionaries) {
    SetText(word);
    if (kind != kForms) return;
    char stem[kMaxForm + 1];
    memcpy(stem, text, sizeof stem);
    dictionaries.ShortWordPrefix(stem);
    // A stem is a start of the word; anything else leaves the whole word.
    const uint32_t stemLength = uint32_t(strnlen(stem, kMaxForm));
    if (stemLength <= length && memcmp(stem, text, stemLength) == 0) prefixLength = stemLength;
    auto found = std::make_unique<WordForms>();
    char copy[kMaxForm + 1];
    memcpy(copy, text, sizeof copy);
    if (dictionaries.FormWords(copy, found.get()) && found->Count()) {
        ownForms = std::move(found);
        forms = ownForms.get();
        // The walk over the forms starts where the first of them does.
        uint32_t common = prefixLength;
        for (const WordFormEntry& form : *forms) {
            uint32_t n = 0;
            while (n < common && form.text[n] == text[n]) ++n;
            common = n;
        }
        prefixLength = common;
    }
}

int WordSample::Matches(const char* word, void* context) const {
    switch (kind) {
        case kExact:
            return strncmp(word, text, prefixLength) == 0 && word[prefixLength] == 0;
        case kForms: {
            if (strncmp(word, text, prefixLength) != 0) return 0;
            if (forms && forms->Count()) return forms->Holds(word) ? 1 : 0;
            if (strcmp(word, text) == 0) return 1;
            auto* dictionaries = static_cast<UserDictionaries*>(context);
            if (!dictionaries) return 0;
            char a[kMaxForm + 1] = {}, b[kMaxForm + 1] = {};
            memcpy(a, text, length);
            memcpy(b, word, strnlen(word, kMaxForm));
            return dictionaries->MatchWords(a, b) ? 1 : 0;
        }
        case kMask:
            return MatchMask(text, word) ? 1 : 0;
        case kPrefix:
        default:
            return 1;
    }
}

DocArray& WordSample::Documents() {
    if (!documents) documents = std::make_unique<DocArray>();
    return *documents;
}

TermWeights& WordSample::Weights() {
    if (!weights) weights = std::make_unique<TermWeights>();
    return *weights;
}
