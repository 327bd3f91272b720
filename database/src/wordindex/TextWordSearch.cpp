#include "database/wordindex/TextWordSearch.h"

#include <cstring>

#include "core/DateTime.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/SplitWords.h"
#include "wordindex/TextWordWalk.h"
#include "wordindex/WordText.h"

using namespace word_text;

namespace {

const LanguageSpecificInfo* gDateLanguage = nullptr;

uint32_t RestOf(VMapText& text) {
    const uint32_t at = text.Tell(), size = text.Size();
    return size > at ? size - at : 0;
}

// The date of a normalised word: "YYYYMMDD" (a date word) or the number
// word of an integer of eight digits.
PackedDate DateOfWord(const char* word, int kind) {
    if (kind == kWordPlain) return 0;
    if (kind == kWordNumber) {
        while (*word == ' ') word++;
    }
    for (int i = 0; i < 8; i++) {
        if (!IsDigit(uint8_t(word[i]))) return 0;
    }
    if (kind == kWordNumber ? strcmp(word + 8, ".000") != 0 : word[8] != 0) return 0;
    const PackedDate date = PackedDateFromText(word);
    int year, month, day;
    SplitPackedDate(date, &year, &month, &day);
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return 0;
    return date;
}

struct DateSearch {
    TextWordWalk* walk;
    PackedDate found;
};

void DateSink(char* word, int32_t, int kind, uint32_t, void* user) {
    DateSearch& search = *static_cast<DateSearch*>(user);
    if (search.found) return;
    search.found = DateOfWord(word, kind);
    if (search.found) search.walk->stop = 1;
}

int FindDateInTextHook(const char* text, PackedDate* date) {
    if (!gDateLanguage) return 0;
    VirtualText copy;
    copy.Write(text, uint32_t(strlen(text)));
    copy.Seek(0);
    return FindDateInText(copy, *gDateLanguage, date);
}

struct HashCollect {
    TextWordWalk* walk;
    uint32_t* hashes;
    int count;
    uint32_t end;
};

void HashSink(char* word, int32_t, int, uint32_t, void* user) {
    HashCollect& c = *static_cast<HashCollect*>(user);
    c.hashes[c.count++] = WordHash(word);
    c.end = c.walk->wordEnd;
    if (c.count == kAnchorWords) c.walk->stop = 1;
}

struct HashMatch {
    TextWordWalk* walk;
    const uint32_t* hashes;
    uint32_t positions[kAnchorWords];  // of the words matched so far
    int matched;                       // they match hashes[0, matched)
};

void MatchSink(char* word, int32_t position, int, uint32_t, void* user) {
    HashMatch& m = *static_cast<HashMatch*>(user);
    const uint32_t h = WordHash(word);
    if (h == m.hashes[m.matched]) {
        m.positions[m.matched++] = uint32_t(position);
    } else {
        // Keep the longest tail of the match that is itself a start of the
        // record and that this word continues; none at all when no tail and
        // not even the first hash fits.
        int kept = -1;
        for (int shift = 1; shift <= m.matched && kept < 0; shift++) {
            const int k = m.matched - shift;
            if (h == m.hashes[k] && memcmp(m.hashes + shift, m.hashes, k * sizeof(uint32_t)) == 0) {
                memmove(m.positions, m.positions + shift, k * sizeof(uint32_t));
                kept = k;
            }
        }
        if (kept < 0) {
            m.matched = 0;
        } else {
            m.positions[kept] = uint32_t(position);
            m.matched = kept + 1;
        }
    }
    if (m.matched == kAnchorWords) m.walk->stop = 1;
}

}  // namespace

int FindDateInText(VMapText& text, const LanguageSpecificInfo& language, PackedDate* date) {
    uint32_t counter = 0;
    DateSearch search{nullptr, 0};
    TextWordWalk walk(&DateSink, &search, &language, 0, &counter, 0);
    search.walk = &walk;
    walk.Run(text, RestOf(text));
    if (!search.found) return 0;
    *date = search.found;
    return 1;
}

void SetDateTextLanguage(const LanguageSpecificInfo* language) {
    gDateLanguage = language;
    SetDateInTextFinder(language ? &FindDateInTextHook : nullptr);
}

int HashWords(VMapText& text, uint32_t hashes[kAnchorWords], const LanguageSpecificInfo& language, uint32_t* end) {
    memset(hashes, 0, kAnchorWords * sizeof(uint32_t));
    uint32_t counter = 0;
    HashCollect collect{nullptr, hashes, 0, text.Tell()};
    TextWordWalk walk(&HashSink, &collect, &language, 0, &counter, 1);
    collect.walk = &walk;
    walk.Run(text, RestOf(text));
    if (end) *end = collect.end;
    return collect.count;
}

int FindHashedWords(VMapText& text, const uint32_t hashes[kAnchorWords], uint32_t limit,
                    const LanguageSpecificInfo& language) {
    const uint32_t start = text.Tell();
    if (limit > text.Size()) limit = text.Size();
    uint32_t counter = 0;
    HashMatch match{nullptr, hashes, {}, 0};
    TextWordWalk walk(&MatchSink, &match, &language, 0, &counter, 1);
    match.walk = &walk;
    walk.Run(text, limit > start ? limit - start : 0);
    bool found = match.matched == kAnchorWords;
    if (!found && match.matched > 0) {
        // A record of fewer words matches only at the end of the range.
        found = true;
        for (int i = match.matched; i < kAnchorWords; i++) found = found && hashes[i] == 0;
    }
    if (!found) return 0;
    text.Seek(match.positions[0]);
    return 1;
}
