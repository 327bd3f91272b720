// The text search over the pages of a paged text.
#include <cstring>
#include <vector>

#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/volume/LanguageBlock.h"
#include "viewer/FindText.h"

namespace {

// Searches a paged text for a byte pattern from its current position, forward or backward, over at
// most count bytes. Pattern and text pass through the same 256-entry map, so case can be folded
// and control bytes compare as blanks. PageWalk hides the page borders from three searches:
// backward from each candidate's last character, forward with a failure table, and forward from
// word starts. A hit moves the text's position to its first character and answers 1.
bool IsMarkup(uint8_t b) { return b == 0 || b == 1 || b == 4 || b == 5; }

// A place in the page chain that steps byte by byte, skipping empty pages.
class PageWalk {
public:
    PageWalk(VMapText& text, uint32_t position) : text(text), pos(position) {
        if (position == text.position) {
            page = text.page;
            off = text.offset;
        } else {
            // Seeking moves the text's own position, so whoever needs the old one must read it
            // before making a walk.
            text.Seek(position);
            page = text.page;
            off = text.offset;
        }
        Normalize();
    }
    bool AtEnd() const { return pos >= text.size; }
    uint32_t Position() const { return pos; }
    uint8_t Get() { return text.PageData(page)[off]; }
    void Next() {
        pos++;
        off++;
        Normalize();
    }
    // Requires Position() > 0.
    void Prev() {
        pos--;
        // Steps back over empty pages too. With fills 10, 0 and 5, going back from the start of
        // the third page ends at offset 9 of the first.
        while (off == 0) {
            page--;
            off = text.Fill(page);
        }
        off--;
    }

private:
    void Normalize() {
        // Keeps the offset on a real byte: a walk at a page's end moves on to the next page that
        // holds something. Get therefore needs AtEnd to be false.
        while (pos < text.size && page < text.PageCount() && off >= text.Fill(page)) {
            page++;
            off = 0;
        }
    }
    VMapText& text;
    uint32_t pos;
    uint32_t page = 0, off = 0;
};

struct Tables {
    uint8_t map[256];
    const uint8_t* letters = nullptr;
    bool Word(uint8_t b) const {
        // The language's letter table decides when there is one; the fixed ranges below serve
        // without it.
        if (letters) return letters[b] != 0;
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0xC0 ||
               b == 0xA8 || b == 0xB8;
    }
};

uint8_t BuiltInUpper(uint8_t b) {
    if (b >= 'a' && b <= 'z') return uint8_t(b - 32);
    if (b >= 0xE0) return uint8_t(b - 32);
    if (b == 0xB8) return 0xA8;
    return b;
}

Tables MakeTables(int flags, const LanguageSpecificInfo* language) {
    Tables t;
    const uint8_t* upper = language ? language->Table(LanguageSpecificInfo::kUpperCase) : nullptr;
    if (language) t.letters = language->Table(LanguageSpecificInfo::kLetterClasses);
    for (int b = 0; b < 256; b++) {
        // Comes before the case folding and applies to the pattern as well, so a blank in the
        // pattern also matches a tab or a line end in the text.
        if (b < 32) t.map[b] = ' ';
        else if (flags & kFindIgnoreCase) t.map[b] = upper ? upper[b] : BuiltInUpper(uint8_t(b));
        else t.map[b] = uint8_t(b);
    }
    return t;
}

// Whether the first byte after place that is not markup is a word
// character.
bool WordFollows(VMapText& text, uint32_t place, const Tables& t) {
    if (place >= text.size) return false;
    PageWalk w(text, place);
    while (!w.AtEnd() && IsMarkup(w.Get())) w.Next();
    return !w.AtEnd() && t.Word(w.Get());
}

}  // namespace

const LanguageSpecificInfo* FindLanguage() {
    if (const LanguageSpecificInfo* language = CurrentLanguageInfo()) return language;
    const LanguageSpecificInfo& fallback = DefaultLanguageInfo();
    // The default language counts only if its upper-case table is filled in, tested by one letter.
    // Otherwise the answer is null and MakeTables falls back on BuiltInUpper.
    if (fallback.Table(LanguageSpecificInfo::kUpperCase)[uint8_t('a')] == 'A') return &fallback;
    return nullptr;
}

int FindTextInStream(VMapText& text, const char* pattern, uint32_t count, int flags,
                     const LanguageSpecificInfo* language, int* length) {
    *length = 0;
    const size_t m = pattern ? std::strlen(pattern) : 0;
    if (m == 0 || m > size_t(kFindPatternLimit)) return 0;
    const Tables t = MakeTables(flags, language);
    std::vector<uint8_t> p(m);
    for (size_t i = 0; i < m; i++) p[i] = t.map[uint8_t(pattern[i])];
    // Read before the first walk, because walks may seek the text elsewhere.
    const uint32_t start = text.position;
    const bool whole = flags & kFindWholeWord;

    if (flags & kFindBackward) {
        // The lowest place a hit may begin: from 100 with count 30 it is 70, and with count 200 it
        // is 0.
        const uint32_t low = count >= start ? 0 : start - count;
        if (start == 0 || start <= low) return 0;
        PageWalk last(text, start);
        // The byte just before the start is the first that can end a hit.
        last.Prev();
        for (;;) {
            const uint32_t end = last.Position();
            if (!IsMarkup(last.Get()) && t.map[last.Get()] == p[m - 1]) {
                // Compared from the candidate's last character to its first.
                PageWalk c = last;
                size_t k = m - 1;
                bool matched = true;
                uint32_t first = end;
                for (;;) {
                    if (k == 0) {
                        first = c.Position();
                        break;
                    }
                    // Characters are still missing but the range is used up, so this candidate
                    // fails.
                    if (c.Position() <= low) {
                        matched = false;
                        break;
                    }
                    c.Prev();
                    while (IsMarkup(c.Get()) && c.Position() > low) c.Prev();
                    // The skip above stops at the low limit even on markup, so the byte is tested
                    // once more.
                    if (IsMarkup(c.Get()) || t.map[c.Get()] != p[k - 1]) {
                        matched = false;
                        break;
                    }
                    k--;
                }
                if (matched && (flags & kFindWordStart) && first > 0) {
                    PageWalk before(text, first);
                    before.Prev();
                    if (t.Word(before.Get())) matched = false;
                }
                if (matched && whole && WordFollows(text, end + 1, t)) matched = false;
                if (matched) {
                    text.Seek(first);
                    *length = int(m);
                    return 1;
                }
            }
            if (end <= low) return 0;
            last.Prev();
        }
    }

    PageWalk w(text, start);
    uint32_t left = count;
    if (!(flags & kFindWordStart)) {
        // Knuth-Morris-Pratt; the state carries over the page ends.
        std::vector<int> fail(m + 1);
        // An entry tells how much of the pattern still matches after a mismatch: "abab" gives -1,
        // 0, 0, 1, 2. The -1 means nothing is left, and j++ in the scan turns it into 0 for the
        // next byte.
        fail[0] = -1;
        for (size_t i = 1; i <= m; i++) {
            int k = fail[i - 1];
            while (k >= 0 && p[size_t(k)] != p[i - 1]) k = fail[size_t(k)];
            fail[i] = k + 1;
        }
        int j = 0;
        for (; left && !w.AtEnd(); left--, w.Next()) {
            const uint8_t b = w.Get();
            // Markup leaves the match state as it is, so a word with markup inside can still
            // match, but it does use up count.
            if (IsMarkup(b)) continue;
            const uint8_t c = t.map[b];
            while (j >= 0 && p[size_t(j)] != c) j = fail[size_t(j)];
            j++;
            if (size_t(j) < m) continue;
            const uint32_t end = w.Position() + 1;
            if (whole && WordFollows(text, end, t)) {
                // Passed over: the search goes on after the following
                // character.
                j = 0;
                continue;
            }
            text.Seek(end - uint32_t(m));
            *length = int(m);
            return 1;
        }
        return 0;
    }

    bool prevWord = false;  // the first byte of the scan counts as a word start
    for (; left && !w.AtEnd(); left--, w.Next()) {
        const uint8_t b = w.Get();
        const bool word = t.Word(b);
        // A word starts where a word character follows another kind of byte. The pattern must also
        // fit into what is left of count.
        if (word && !prevWord && left >= m) {
            // Compared on a copy, so after a mismatch the scan goes on from the next byte.
            PageWalk c = w;
            size_t k = 0;
            while (k < m && !c.AtEnd() && t.map[c.Get()] == p[k]) {
                k++;
                c.Next();
            }
            if (k == m && !(whole && WordFollows(text, c.Position(), t))) {
                text.Seek(w.Position());
                *length = int(m);
                return 1;
            }
        }
        prevWord = word;
    }
    return 0;
}
