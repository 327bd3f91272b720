// WordsFromDict: the completion list of a prefix, each word once with the endings of its other forms.
#include "database/wordindex/WordsFromDict.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "database/wordindex/UserDictionaries.h"

namespace {

constexpr size_t kMaxEndings = 28;  // then "..." fills the 31 bytes

}  // namespace

// Binary search for the first entry not below word, so data must stay sorted in strcmp order. When
// every entry is smaller it returns count, which callers must rule out before reading data[at].
uint32_t WordsFromDict::Find(const char* word) const {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (strcmp(data[mid].word, word) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The first pass picks the first space-separated form that begins with prefix, the second measures
// every form against it, including those before it. With prefix "ca", the line "cat cats catlike"
// gives the word "cat" and the endings "-s,-like". Returns 1 only when an entry was inserted.
int WordsFromDict::Match(const char* prefix, const char* line) {
    const size_t prefixLength = strlen(prefix);
    std::string word;
    for (const char* p = line; *p;) {
        const char* end = strchr(p, ' ');
        if (!end) end = p + strlen(p);
        if (size_t(end - p) >= prefixLength && memcmp(p, prefix, prefixLength) == 0) {
            word.assign(p, std::min<size_t>(size_t(end - p), 31));
            break;
        }
        p = *end ? end + 1 : end;
    }
    if (word.empty()) return 0;

    std::string endings;
    bool first = true;
    for (const char* p = line; *p;) {
        const char* end = strchr(p, ' ');
        if (!end) end = p + strlen(p);
        size_t length = size_t(end - p), common = 0;
        while (common < length && common < word.size() && p[common] == word[common]) ++common;
        // A form wholly contained in the start of word, or an empty one between two spaces, adds
        // nothing.
        if (length > common) {
            std::string piece = first ? "" : ",";
            // The dash stands for the shared beginning; a form that shares no first letter is
            // listed whole, without it.
            if (common) piece += '-';
            piece.append(p + common, length - common);
            if (endings.size() + piece.size() > kMaxEndings) {
                endings += "...";
                break;
            }
            endings += piece;
            first = false;
        }
        p = *end ? end + 1 : end;
    }

    uint32_t at = Find(word.c_str());
    if (at < count && word == data[at].word) return 0;
    // Inserting at the place Find gave keeps the order its search relies on.
    InsertAt(at, 1);
    memcpy(data[at].word, word.c_str(), word.size() + 1);
    memcpy(data[at].endings, endings.c_str(), endings.size() + 1);
    return 1;
}

// The first entry that MatchWords accepts settles the outcome; only a word no entry accepts gets
// its own place. Returns 1 when the list changed.
int WordsFromDict::Add(const char* word, UserDictionaries& dictionaries) {
    char text[32] = {};
    strncpy(text, word, 31);
    const size_t length = strlen(text);
    for (uint32_t i = 0; i < count; ++i) {
        WordFromDict& entry = data[i];
        // MatchWords gets copies, so the entry and text stay intact even if it writes to its
        // arguments.
        char a[32], b[32];
        memcpy(a, entry.word, sizeof a);
        memcpy(b, text, sizeof b);
        if (!dictionaries.MatchWords(a, b)) continue;
        size_t common = 0;
        while (common < length && entry.word[common] == text[common]) ++common;
        const std::string rest(text + common);
        std::string endings = entry.endings;
        if (rest.empty() || endings.find(rest) != std::string::npos) return 0;
        std::string grown = endings.empty() ? rest : endings + "," + rest;
        // With 20 bytes of endings and a rest of 15, grown would be 36, so the 20 bytes stay and
        // ",..." makes 24.
        if (grown.size() > 31) {
            if (endings.find(",...") != std::string::npos) return 0;
            // The slot holds 31 bytes: the mark goes in even when the
            // endings must give way to it.
            grown = endings.substr(0, 27) + ",...";
        }
        memcpy(entry.endings, grown.c_str(), grown.size() + 1);
        return 1;
    }
    const uint32_t at = Find(text);
    if (at < count && strcmp(data[at].word, text) == 0) return 0;
    InsertAt(at, 1);
    memcpy(data[at].word, text, length + 1);
    return 1;
}
