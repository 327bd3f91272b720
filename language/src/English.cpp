// The English stemmer: the Porter algorithm written as rule tables. Where it
// differs from the published algorithm it follows the tables: a rule whose
// ending matches but whose test fails lets the later rules of its table try,
// the step 1b cleanup lists the doubled letters, and step 4 measures the stem
// of SION and TION without the S or T it keeps.

#include <cstring>
#include <initializer_list>

#include "WordForms.h"

namespace language {

namespace {

enum class Condition { None, HasVowel, OneAndCvc, OneAndNotCvc };

struct Rule {
    int id;                 // 0 ends a table
    const char* oldEnding;  // may be empty
    const char* newEnding;
    int minMeasure;         // the stem's measure must exceed it; -1 no limit
    Condition condition;
};

constexpr Condition kNone = Condition::None;

constexpr Rule kStep1a[] = {
    {101, "SSES", "SS", -1, kNone}, {102, "IES", "I", -1, kNone},
    {103, "SS", "SS", -1, kNone},   {104, "S", "", -1, kNone},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep1b[] = {
    {105, "EED", "EE", 0, kNone},
    {106, "ED", "", -1, Condition::HasVowel},
    {107, "ING", "", -1, Condition::HasVowel},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep1bCleanup[] = {
    {108, "AT", "ATE", -1, kNone}, {109, "BL", "BLE", -1, kNone}, {110, "IZ", "IZE", -1, kNone},
    {111, "BB", "B", -1, kNone},   {112, "DD", "D", -1, kNone},   {113, "FF", "F", -1, kNone},
    {114, "GG", "G", -1, kNone},   {115, "MM", "M", -1, kNone},   {116, "NN", "N", -1, kNone},
    {117, "PP", "P", -1, kNone},   {118, "RR", "R", -1, kNone},   {119, "TT", "T", -1, kNone},
    {120, "WW", "W", -1, kNone},   {121, "XX", "X", -1, kNone},
    {122, "", "E", -1, Condition::OneAndCvc},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep1c[] = {
    {123, "Y", "I", -1, Condition::HasVowel},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep2[] = {
    {203, "ATIONAL", "ATE", 0, kNone}, {204, "TIONAL", "TION", 0, kNone},
    {205, "ENCI", "ENCE", 0, kNone},   {206, "ANCI", "ANCE", 0, kNone},
    {207, "IZER", "IZE", 0, kNone},    {208, "ABLI", "ABLE", 0, kNone},
    {209, "ALLI", "AL", 0, kNone},     {210, "ENTLI", "ENT", 0, kNone},
    {211, "ELI", "E", 0, kNone},       {213, "OUSLI", "OUS", 0, kNone},
    {214, "IZATION", "IZE", 0, kNone}, {215, "ATION", "ATE", 0, kNone},
    {216, "ATOR", "ATE", 0, kNone},    {217, "ALISM", "AL", 0, kNone},
    {218, "IVENESS", "IVE", 0, kNone}, {219, "FULNESS", "FUL", 0, kNone},
    {220, "OUSNESS", "OUS", 0, kNone}, {221, "ALITI", "AL", 0, kNone},
    {222, "IVITI", "IVE", 0, kNone},   {223, "BILITE", "BLE", 0, kNone},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep3[] = {
    {301, "ICATE", "IC", 0, kNone}, {302, "ATIVE", "", 0, kNone}, {303, "ALIZE", "AL", 0, kNone},
    {304, "ICITI", "IC", 0, kNone}, {305, "ICAL", "IC", 0, kNone}, {308, "FUL", "", 0, kNone},
    {309, "NESS", "", 0, kNone},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep4[] = {
    {401, "AL", "", 1, kNone},    {402, "ANCE", "", 1, kNone}, {403, "ENCE", "", 1, kNone},
    {405, "ER", "", 1, kNone},    {406, "IC", "", 1, kNone},   {407, "ABLE", "", 1, kNone},
    {408, "IBLE", "", 1, kNone},  {409, "ANT", "", 1, kNone},  {410, "EMENT", "", 1, kNone},
    {411, "MENT", "", 1, kNone},  {412, "ENT", "", 1, kNone},  {423, "SION", "S", 1, kNone},
    {424, "TION", "T", 1, kNone}, {415, "OU", "", 1, kNone},   {416, "ISM", "", 1, kNone},
    {417, "ATE", "", 1, kNone},   {418, "ITI", "", 1, kNone},  {419, "OUS", "", 1, kNone},
    {420, "IVE", "", 1, kNone},   {421, "IZE", "", 1, kNone},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep5a[] = {
    {501, "E", "", 1, kNone},
    {502, "E", "", -1, Condition::OneAndNotCvc},
    {0, "", "", -1, kNone},
};
constexpr Rule kStep5b[] = {
    {503, "LL", "L", 1, kNone},
    {0, "", "", -1, kNone},
};

bool IsPlainVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

// Y is a vowel after a consonant, a consonant at the start or after a vowel.
bool IsConsonant(const char* s, size_t i) {
    if (IsPlainVowel(s[i])) return false;
    if (s[i] == 'Y') return i == 0 || !IsConsonant(s, i - 1);
    return true;
}

// The number of vowel-sequence/consonant-sequence pairs after any leading
// consonants.
int Measure(const char* s, size_t n) {
    size_t i = 0;
    while (i < n && IsConsonant(s, i)) ++i;
    int m = 0;
    while (i < n) {
        while (i < n && !IsConsonant(s, i)) ++i;
        if (i >= n) break;
        while (i < n && IsConsonant(s, i)) ++i;
        ++m;
    }
    return m;
}

bool HasVowel(const char* s, size_t n) {
    if (n && IsPlainVowel(s[0])) return true;
    for (size_t i = 1; i < n; ++i)
        if (IsPlainVowel(s[i]) || s[i] == 'Y') return true;
    return false;
}

// *o: consonant, vowel, consonant other than W, X or Y at the stem's end.
bool EndsCvc(const char* s, size_t n) {
    if (n < 3) return false;
    char last = s[n - 1], middle = s[n - 2], first = s[n - 3];
    bool lastOk = !IsPlainVowel(last) && last != 'W' && last != 'X' && last != 'Y';
    bool middleOk = IsPlainVowel(middle) || middle == 'Y';
    return lastOk && middleOk && !IsPlainVowel(first);
}

// Applies the first rule of the table whose ending and tests hold; its id, or
// 0 when none did.
int ApplyTable(char* word, const Rule* table) {
    const size_t length = strlen(word);
    for (const Rule* r = table; r->id; ++r) {
        size_t oldLength = strlen(r->oldEnding);
        if (oldLength > length || strcmp(word + length - oldLength, r->oldEnding) != 0) continue;
        size_t stem = length - oldLength;
        int m = Measure(word, stem);
        if (m <= r->minMeasure) continue;
        bool holds = true;
        switch (r->condition) {
            case Condition::None: break;
            case Condition::HasVowel: holds = HasVowel(word, stem); break;
            case Condition::OneAndCvc: holds = m == 1 && EndsCvc(word, stem); break;
            case Condition::OneAndNotCvc: holds = m == 1 && !EndsCvc(word, stem); break;
        }
        if (!holds) continue;
        // Only the cleanup lengthens a word, right after step 1b shortened
        // it by two or three letters, so the word's own buffer suffices.
        strcpy(word + stem, r->newEnding);
        return r->id;
    }
    return 0;
}

}  // namespace

void StemEnglish(char* word) {
    ApplyTable(word, kStep1a);
    int step1b = ApplyTable(word, kStep1b);
    if (step1b == 106 || step1b == 107) ApplyTable(word, kStep1bCleanup);
    for (const Rule* table : {kStep1c, kStep2, kStep3, kStep4, kStep5a, kStep5b}) ApplyTable(word, table);
}

}  // namespace language
