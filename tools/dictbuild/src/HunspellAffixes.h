// Expands hunspell word lists (an .aff/.dic pair) into groups of word forms
// for the dictionary writer: each .dic entry gives one group, its word first,
// then every form its affix flags make (prefixes, suffixes, and the cross
// products of both). Forms come out upper case in Windows-1251; a form that
// does not convert, or is longer than 31 bytes, is left out and counted.
//
// Understood: SET (UTF-8, KOI8-R, CP1251), PFX and SFX rules with strip,
// add and condition, single-character flags, and the suggestion settings
// that say nothing about forms (TRY, KEY, WORDCHARS, REP and MAP tables,
// names). Any other line stops the reading with its number and text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A line the builder does not understand, or a broken file.
class AffixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExpandStats {
    uint32_t entries = 0;        // .dic entries read
    uint32_t groups = 0;         // groups made
    uint32_t leftOut = 0;        // forms that did not convert or were too long
};

class HunspellAffixes {
public:
    // Reads the .aff text. Errors: AffixError naming the line.
    void LoadAffixes(const std::string& affText);
    // Expands every entry of the .dic text (its first line is the count).
    // Errors: AffixError for an entry naming an unknown flag is not raised;
    // unknown flags add no forms, as in hunspell.
    std::vector<std::vector<std::string>> Expand(const std::string& dicText, ExpandStats& stats) const;

    // The forms of one entry (word and flags in the file's encoding, already
    // decoded), in UTF-32, the word first.
    std::vector<std::u32string> Forms(const std::u32string& word, const std::u32string& flags) const;

private:
    struct Condition {
        std::vector<std::pair<bool, std::u32string>> elements;  // negated, characters; empty: any
    };
    struct Rule {
        std::u32string strip, add;
        Condition condition;
    };
    struct Affix {
        char32_t flag = 0;
        bool prefix = false;
        bool cross = false;
        std::vector<Rule> rules;
    };

    std::u32string Decode(const std::string& bytes, uint32_t line) const;
    static Condition ParseCondition(const std::u32string& text, uint32_t line);
    static bool Matches(const Condition& condition, const std::u32string& word, bool atStart);
    static bool ApplyPrefix(const Rule& rule, const std::u32string& word, std::u32string& out);
    static bool ApplySuffix(const Rule& rule, const std::u32string& word, std::u32string& out);
    const Affix* Find(char32_t flag) const;

    enum class Encoding { Utf8, Koi8r, Cp1251 } encoding = Encoding::Utf8;
    std::vector<Affix> affixes;
};

// Upper case in Windows-1251, or false when a character has no place there.
bool ToUpperCp1251(const std::u32string& word, std::string& out);
