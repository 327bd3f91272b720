// Russian word forms by ending groups: matching two words, the shortest stem
// of a word, and the forms of a short word.

#include <algorithm>
#include <cstring>

#include "WordForms.h"

namespace language {

namespace {

// A copy of word cut to the compared length.
struct Word {
    char text[kMaxWord + 1];
    explicit Word(const char* word) {
        strncpy(text, word, kMaxWord);
        text[kMaxWord] = 0;
    }
};

void CutTo31(char* word) {
    if (strlen(word) > kMaxWord) word[kMaxWord] = 0;
}

int MatchByGroup(const char* a, const char* b, int group) {
    Word stemA(a), stemB(b);
    int cutA = CutLongestEnding(stemA.text, group);
    int cutB = CutLongestEnding(stemB.text, group);
    if (kEndingGroups[group].flag == 0) return cutA && cutB && strcmp(stemA.text, stemB.text) == 0;
    return strcmp(stemA.text, stemB.text) == 0 || strcmp(a, stemB.text) == 0 || strcmp(stemA.text, b) == 0;
}

}  // namespace

bool IsRussian(const char* word) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p; ++p)
        if (*p >= 192 && *p <= 223) return true;
    return false;
}

int CutLongestEnding(char* word, int group) {
    const size_t length = strlen(word);
    size_t longest = 0;
    bool found = false;
    for (int i = 0; i < kEndingGroups[group].count; ++i) {
        // The working endings are written backwards: they are compared with
        // the word read from its end.
        // Compared before measuring: most endings differ at once.
        const char* ending = WorkingEnding(group, i);
        size_t k = 0;
        while (ending[k] && k < length && word[length - 1 - k] == ending[k]) ++k;
        if (!ending[k] && (!found || k > longest)) {
            longest = k;
            found = true;
        }
    }
    if (found) word[length - longest] = 0;
    return found;
}

}  // namespace language

using namespace language;

int LanguageMatchWords(char* a, char* b) {
    if (!IsRussian(a) || !IsRussian(b)) {
        Word stemA(a), stemB(b);
        StemEnglish(stemA.text);
        StemEnglish(stemB.text);
        return strcmp(stemA.text, stemB.text) == 0;
    }
    char* hyphenA = strchr(a, '-');
    char* hyphenB = strchr(b, '-');
    if (hyphenA && hyphenB) {
        char partA[kMaxWord + 1] = {}, partB[kMaxWord + 1] = {};
        memcpy(partA, a, std::min<size_t>(size_t(hyphenA - a), kMaxWord));
        memcpy(partB, b, std::min<size_t>(size_t(hyphenB - b), kMaxWord));
        if (!LanguageMatchWords(partA, partB)) return 0;
        a = hyphenA + 1;
        b = hyphenB + 1;
    }
    CutTo31(a);
    CutTo31(b);
    for (int g = 0; g < kGroupCount; ++g)
        if (MatchByGroup(a, b, g)) return 1;
    return 0;
}

int LanguageShortWordPrefix(char* word) {
    if (!IsRussian(word)) StemEnglish(word);
    if (char* hyphen = strchr(word, '-')) {
        size_t part = size_t(hyphen - word);
        if (part > kMaxWord + 1)
            word[kMaxWord] = 0;
        else
            *hyphen = 0;
        return int(part);
    }
    size_t length = strlen(word);
    if (length <= 3) return 0;
    if (length > kMaxWord) {
        word[kMaxWord] = 0;
        return 0;
    }
    size_t shortest = length;
    for (int g = 0; g < kGroupCount; ++g) {
        Word stem(word);
        CutLongestEnding(stem.text, g);
        shortest = std::min(shortest, strlen(stem.text));
    }
    word[shortest] = 0;
    return 1;
}

int LanguageFormWords(char* word, LanguageWordSink* sink) {
    if (!IsRussian(word)) return 0;
    if (!sink) return 1;
    // The collector keeps at most 31 bytes of a form, so a longer word gives
    // the same forms from its first 31 characters.
    Word base(word);
    const size_t length = strlen(base.text);
    bool passed = false;
    for (const EndingGroup& group : kEndingGroups) {
        if (group.flag != 1) continue;
        sink->AddWordForm(base.text);
        for (int i = 0; i < group.count; ++i) {
            char form[2 * kMaxWord + 2];
            memcpy(form, base.text, length);
            strncpy(form + length, group.endings[i], kMaxWord);
            form[sizeof form - 1] = 0;
            sink->AddWordForm(form);
        }
        passed = true;
    }
    if (!passed) sink->AddWordForm(base.text);
    return 1;
}
