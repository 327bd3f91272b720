// SplitWords: cuts a plain text into the words the full-text index stores and queries look up, with the word hash
// and the date forms of words.
#include "database/wordindex/SplitWords.h"

#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "core/Error.h"
#include "database/volume/LanguageBlock.h"
#include "wordindex/WordText.h"

using namespace word_text;

uint32_t LastDateTextLength = 0;

namespace word_text {

// Reads an optional sign after leading white space and stops at the first byte that is no digit,
// so callers may point it into the middle of a token: "05-1999" gives 5, and text without digits
// gives 0. The sum is unsigned because a long digit run then wraps instead of overflowing a signed
// value.
int32_t DecimalValue(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t v = 0;
    for (; IsDigit(*p); p++) v = v * 10 + (*p - '0');
    return int32_t(negative ? 0u - v : v);
}

// Cuts to kMaxSplitWord bytes and adds the NUL, so out needs room for one byte more than the
// smaller of n and that limit.
void CopyWord(char* out, const char* word, size_t n) {
    if (n > kMaxSplitWord) n = kMaxSplitWord;
    memcpy(out, word, n);
    out[n] = 0;
}

}  // namespace word_text

namespace {

// 24 three-letter entries: English, then Russian (Windows-1251).
constexpr char kMonthTable[] =
    "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
    "\xDF\xCD\xC2" "\xD4\xC5\xC2" "\xCC\xC0\xD0" "\xC0\xCF\xD0" "\xCC\xC0\xDF" "\xC8\xDE\xCD"
    "\xC8\xDE\xCB" "\xC0\xC2\xC3" "\xD1\xC5\xCD" "\xCE\xCA\xD2" "\xCD\xCE\xDF" "\xC4\xC5\xCA";
// 24 entries of 3 bytes make 72, and the literal's NUL is the 73rd; a month of the wrong length
// would shift the entries behind it in MonthIndex.
static_assert(sizeof kMonthTable == 73, "24 entries of three bytes");

// Letter numbers of the loose hash: case-blind, 0 for anything but the
// plain Latin and Cyrillic letters.
uint32_t HashLetter(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return b - 'A' + 1u;
    if (b >= 'a' && b <= 'z') return b - 'a' + 1u;
    // In Windows-1251 the capitals lie at C0-DF and the small letters at E0-FF, so the remainder
    // by 32 folds case: 0xC0 and 0xE0 both give 1, 0xDF and 0xFF both give 32.
    if (b >= 0xC0) return (b - 0xC0u) % 32u + 1u;
    return 0;
}

// Skips bytes that are no word characters (stopping at the NUL).
size_t SkipNonWord(const uint8_t* s, size_t i, const uint8_t* letters) {
    while (s[i] && !IsWordChar(letters, s[i])) i++;
    return i;
}

// Past a run of word characters.
size_t SkipWord(const uint8_t* s, size_t i, const uint8_t* letters) {
    while (IsWordChar(letters, s[i])) i++;
    return i;
}

// Year first, so that date words sort by time: 1999, 5, 12 becomes "19990512". The remainder holds
// the year to four places.
void FormatDate(char* out, unsigned year, unsigned month, unsigned day) {
    snprintf(out, 32, "%4u%02u%02u", year % 10000u, month, day);
}

// One pass of SplitWords over a string.
class StringSplitter {
public:
    StringSplitter(const char* text, WordSink sink, const LanguageSpecificInfo& language, int upcase,
                   uint32_t* counter, int wordsOnly, void* user)
        : s(reinterpret_cast<const uint8_t*>(text)),
          sink(sink),
          user(user),
          counter(counter),
          letters(language.Table(kLetterTable)),
          upper(language.Table(kUpperTable)),
          upcase(upcase),
          wordsOnly(wordsOnly) {}

    void Run() {
        size_t i = 0;
        for (;;) {
            i = SkipNonWord(s, i, letters);
            if (!s[i]) return;
            // The token also takes in "-" and "/", so 12-05-1999 reaches Token whole and a
            // hyphenated word stays one word.
            size_t end = i;
            while (IsWordChar(letters, s[end]) || s[end] == '-' || s[end] == '/') end++;
            i = Token(i, end);
        }
    }

private:
    // Reports the token [start, end) and answers where the next one starts.
    size_t Token(size_t start, size_t end) {
        // A token that starts with a digit has three ways to go: with other bytes in it, it goes
        // to TokenDate; all digits and 1-31, it may be the day of a longer date; otherwise it is a
        // number. The date forms come before Number, which would report the day alone.
        if (wordsOnly || !IsDigit(s[start])) return Plain(start, end);
        size_t k = start;
        while (k < end && IsDigit(s[k])) k++;
        if (k < end) return TokenDate(start, end);
        int32_t v = DecimalValue(Text(start));
        if (v >= 1 && v <= 31) {
            size_t next;
            if (NumericDate(start, end, v, &next) || MonthDate(start, end, v, &next)) return next;
        }
        return Number(start, end);
    }

    // dd.mm.yy or dd.mm.yyyy after an all-digit token of 1-31.
    bool NumericDate(size_t start, size_t end, int32_t day, size_t* next) {
        const uint8_t b = s[end];
        // The tests run left to right and stop at a NUL, so nothing behind the end of the text is
        // read. For "12.05.1999" end is 2, the second point is found at 5 and the year starts at
        // 6.
        if (b != '.' && b != '-' && b != '/') return false;
        // The month field is two bytes; a text that ends inside it has none.
        if (!s[end + 1] || !s[end + 2] || s[end + 3] != b) return false;
        int32_t month = DecimalValue(Text(end + 1));
        if (month < 1 || month > 12) return false;
        size_t y = end + 4, n = 0;
        int32_t year = 0;
        while (n < 4 && IsDigit(s[y + n])) year = year * 10 + (s[y + n++] - '0');
        // Three digits are no year, and a word character right after the digits means that they
        // belong to something longer, as in "12.05.19991".
        if ((n != 2 && n != 4) || IsWordChar(letters, s[y + n])) return false;
        if (year < 100) year += 1900;
        EmitDate(start, year, month, day);
        *next = y + n;
        return true;
    }

    // "12 May 99 ..." or the Russian "12 <month> 1999 <year word>".
    bool MonthDate(size_t start, size_t end, int32_t day, size_t* next) {
        // Any run of non-word bytes may separate the parts. The answers of false leave next unset,
        // and Token then reports the day as a number and goes on right behind it, so the words
        // looked at here are still split in their turn.
        size_t m = SkipNonWord(s, end, letters);
        size_t j = SkipWord(s, m, letters);
        if (j - m < 3 || j - m > 8 || !s[j]) return false;
        // Only the first three letters are compared, so "Sep" and "September" would both match;
        // the length test above, 3 to 8 bytes, still turns the nine letters of "September" away.
        int entry = MonthIndex(Text(m), upper);
        if (entry < 0) return false;
        size_t y = SkipNonWord(s, j, letters);
        j = SkipWord(s, y, letters);
        if ((j - y != 2 && j - y != 4) || !s[j]) return false;
        int32_t year = DecimalValue(Text(y));
        if (j - y == 2) year += 1900;
        // After an English date the split resumes at the word behind the year; the Russian form
        // moves j on past the year word too.
        j = SkipNonWord(s, j, letters);
        if (entry >= 12) {
            // A Russian date needs the year word (or its letter) after it.
            size_t w = j;
            j = SkipWord(s, w, letters);
            // At most four bytes and the NUL go into word, which keeps CopyWord inside its eight
            // bytes.
            if (j - w > 4) return false;
            char word[8];
            CopyWord(word, Text(w), j - w);
            ToUpper(word, upper);
            if (strcmp(word, kYearWord) != 0 && !(j - w == 1 && uint8_t(word[0]) == kYearLetter)) return false;
        }
        EmitDate(start, year, entry % 12 + 1, day);
        *next = j;
        return true;
    }

    // A token such as 12-05-1999 or 12/5/99: a date when its parts fit.
    size_t TokenDate(size_t start, size_t end) {
        // The first "-" or "/" fixes the separator and yields day and month; the same byte met
        // again yields the year. In "12-05-1999" the "-" at 2 gives 12 and 5, the one at 5 gives
        // 1999, and the word is "19990512".
        uint8_t separator = 0;
        int32_t day = 0, month = 0, year = 0;
        bool hasYear = false;
        for (size_t k = start; k < end; k++) {
            const uint8_t c = s[k];
            if (IsDigit(c)) continue;
            if (!separator && (c == '-' || c == '/')) {
                separator = c;
                day = DecimalValue(Text(start));
                month = DecimalValue(Text(k + 1));
            } else if (separator && c == separator) {
                if (s[k + 1]) {
                    year = DecimalValue(Text(k + 1));
                    hasYear = true;
                }
            } else {
                break;
            }
        }
        // Whatever fails as a date stays one plain word: "12-05" has no year, and "45/10/99" has
        // no such day.
        if (!separator || day < 1 || day > 31 || month < 1 || month > 12 || !hasYear || year < 0 || year > 2199)
            return Plain(start, end);
        if (year < 100) year += 1900;
        EmitDate(start, year, month, day);
        return end;
    }

    // The token's digits right-aligned in 13 places, then the fraction.
    size_t Number(size_t start, size_t end) {
        char word[32];
        // The leading blanks make words compare as the numbers do, since a blank sorts below the
        // digits: "1234" becomes nine blanks, "1234" and ".000", 17 characters in all.
        memset(word, ' ', 13);
        size_t n = end - start;
        // A run longer than the field keeps its leading digits.
        if (n > 13) n = 13;
        memcpy(word + 13 - n, s + start, n);
        // The five bytes include the NUL, so the word is complete even when no fraction follows.
        memcpy(word + 13, ".000", 5);
        size_t next = end;
        // A point or comma counts as decimal only with a digit right behind it, so the full stop
        // after "in 1999." is left alone. Fraction digits overwrite the zeros from word[14] on;
        // those past the third are skipped but still consumed, so "3,14159" ends in "3.141".
        if ((s[end] == '.' || s[end] == ',') && IsDigit(s[end + 1])) {
            for (next = end + 1; IsDigit(s[next]); next++) {
                if (next - end <= 3) word[13 + next - end] = char(s[next]);
            }
        }
        EmitWord(sink, user, counter, word, int32_t(start), kWordNumber);
        return next;
    }

    // A token longer than kMaxSplitWord is cut, yet the answer is its real end, so the tail does
    // not come out as a second word.
    size_t Plain(size_t start, size_t end) {
        char word[32];
        CopyWord(word, Text(start), end - start);
        if (upcase) ToUpper(word, upper);
        EmitWord(sink, user, counter, word, int32_t(start), kWordPlain);
        return end;
    }

    void EmitDate(size_t position, int32_t year, int32_t month, int32_t day) {
        char word[32];
        FormatDate(word, unsigned(year), unsigned(month), unsigned(day));
        EmitWord(sink, user, counter, word, int32_t(position), kWordDate);
    }

    const char* Text(size_t i) const { return reinterpret_cast<const char*>(s + i); }

    const uint8_t* s;
    WordSink sink;
    void* user;
    uint32_t* counter;
    const uint8_t* letters;
    const uint8_t* upper;
    int upcase;
    int wordsOnly;
};

}  // namespace

// With a null counter the words are numbered by a local one that lasts for this call; a caller
// that splits several texts as one passes its own.
void SplitWords(const char* text, WordSink sink, const LanguageSpecificInfo* language, int upcase,
                uint32_t* counter, int wordsOnly, void* user) {
    if (!language) ThrowError(kErrInternal);
    uint32_t ownCounter = 0;
    StringSplitter(text, sink, *language, upcase, counter ? counter : &ownCounter, wordsOnly, user).Run();
}

// An empty word answers true, as no byte contradicts it.
bool IsAllDigits(const char* word) {
    for (; *word; word++) {
        if (!IsDigit(uint8_t(*word))) return false;
    }
    return true;
}

// Just the first six bytes count, so longer words with the same beginning share a hash. "AB" and
// "ab" both give 2 + 35 * 1 = 37. A byte without a letter number adds 0 but still shifts the sum:
// "A1" gives 35. Six letters of at most 32 stay within 32 bits.
uint32_t HashWord(const char* word) {
    uint32_t h = 0;
    for (int i = 0; i < 6 && word[i]; i++) h = HashLetter(uint8_t(word[i])) + 35u * h;
    return h;
}

// Answers 0-11 for an English month and 12-23 for a Russian one, so entry % 12 + 1 is the month;
// -1 means no month or fewer than three bytes. The table holds capitals, hence the upper-casing of
// the key.
int MonthIndex(const char* word, const uint8_t* upperTable) {
    char key[3];
    for (int i = 0; i < 3; i++) {
        if (!word[i]) return -1;
        key[i] = char(upperTable[uint8_t(word[i])]);
    }
    for (int entry = 0; entry < 24; entry++) {
        if (memcmp(kMonthTable + 3 * entry, key, 3) == 0) return entry;
    }
    return -1;
}

PackedDate PackedDateFromMaskText(const char* text) {
    DateTime value;
    value.ParsePattern(text);
    return value.ToPacked();
}

// 0 stands for "no date". The digit test spares ordinary words the parse and its exception; an
// Error from the parse means the same as no date here.
PackedDate WordAsDate(const char* word) {
    if (!IsDigit(uint8_t(word[0]))) return 0;
    try {
        return PackedDateFromMaskText(word);
    } catch (const Error&) {
        return 0;
    }
}
