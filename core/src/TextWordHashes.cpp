// Word anchors over paged texts: hashing the words after a place and
// finding them again, both through the registered word walk.
#include <cstring>

#include "core/VirtualText.h"

namespace {

constexpr int kAnchorWords = 8;

struct HashCollect {
    WordWalkControl* control;
    uint32_t* hashes;
    int count;
    uint32_t end;
};

void HashSink(char* word, int32_t, int, uint32_t, void* user) {
    HashCollect& c = *static_cast<HashCollect*>(user);
    c.hashes[c.count++] = WordHash(word);
    c.end = c.control->wordEnd;
    if (c.count == kAnchorWords) c.control->stop = 1;
}

struct HashMatch {
    WordWalkControl* control;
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
    if (m.matched == kAnchorWords) m.control->stop = 1;
}

}  // namespace

int VMapText::HashWords(uint32_t hashes[8], uint32_t count, LanguageSpecificInfo* language, uint32_t* end) {
    memset(hashes, 0, kAnchorWords * sizeof(uint32_t));
    const uint32_t at = Tell();
    const uint32_t rest = size > at ? size - at : 0;
    WordWalkControl control;
    uint32_t counter = 0;
    HashCollect collect{&control, hashes, 0, at};
    ForEachWord(count < rest ? count : rest, &HashSink, language, 0, &counter, 1, &collect, &control);
    if (end) *end = collect.end;
    return collect.count;
}

int VMapText::FindHashedWords(const uint32_t hashes[8], uint32_t limit, LanguageSpecificInfo* language) {
    const uint32_t start = Tell();
    if (limit > size) limit = size;
    WordWalkControl control;
    uint32_t counter = 0;
    HashMatch match{&control, hashes, {}, 0};
    ForEachWord(limit > start ? limit - start : 0, &MatchSink, language, 0, &counter, 1, &match, &control);
    bool found = match.matched == kAnchorWords;
    if (!found && match.matched > 0) {
        // A record of fewer words matches only at the end of the range.
        found = true;
        for (int i = match.matched; i < kAnchorWords; i++) found = found && hashes[i] == 0;
    }
    if (!found) return 0;
    Seek(match.positions[0]);
    return 1;
}
