// Reads the OpenCorpora Russian dictionary in its compiled form (the files
// words.dawg, paradigms.array, suffixes.json and gramtab-opencorpora-int.json
// of one folder) and turns it into groups of word forms for the dictionary
// writer, one group per word:
// - a word's forms come from its paradigm: prefix + stem + suffix of each
//   form; the group's head is the paradigm's first form (the lemma);
// - the participles that the source keeps with their verb make groups of
//   their own, one per voice and tense (as adjectives do), so that a verb's
//   group holds its infinitive, personal forms, past tense and gerunds;
//   forms made with a prefix ("по" comparatives, "наи" superlatives) and
//   abbreviations kept with full forms make groups of their own too, so
//   that the forms of a group share a stem (the word's shortest prefix);
// - a form spelt with Ё is also listed spelt with Е in the same group, as
//   texts mostly write it;
// - words that share a spelling stay apart: the form is listed in each group.
// Forms come out upper case in Windows-1251; a form with a character that
// has no place there, or longer than 31 bytes, is left out and counted.
//
// words.dawg: u32 unit count, the units of a directed acyclic word graph
// (base-offset form: label in bits 0-7 and 31, has-leaf bit 8, offset in bits
// 10-31 shifted by 8 more when bit 9 is set), u32 guide count, guide bytes
// (first child label, next sibling label per unit). Each key is a word in
// Windows-1251, byte 1, then paradigm and form index, two bytes each
// ((b0 ^ 1) << 6 | b1 >> 1).
// paradigms.array: u16 count, then per paradigm u16 length and length u16
// numbers: suffix ids, tag ids, prefix ids, one third each.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class OpenCorporaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OpenCorporaStats {
    uint32_t keys = 0;       // word graph keys read
    uint32_t words = 0;      // distinct stem and paradigm pairs
    uint32_t groups = 0;     // groups made
    uint32_t leftOut = 0;    // forms that did not convert or were too long
    uint32_t skipped = 0;    // words of the list of words left out
};

// A word the dictionary leaves out: its lemma (lower case, UTF-8) and part
// of speech as the tags name it.
struct LeftOutWord {
    const char* lemma;
    const char* partOfSpeech;
};

// Rare words whose forms are spelt like forms of common ones: a search for
// the common word would find texts with the other. Checked against legal
// texts: none of these is meant there.
extern const LeftOutWord kLeftOutWords[];
extern const size_t kLeftOutWordCount;

class OpenCorpora {
public:
    // Reads the four files of folder. Errors: OpenCorporaError naming the file.
    void Load(const std::string& folder);
    // The same from the files' bytes.
    void LoadFrom(const std::string& dawg, const std::string& paradigms, const std::string& suffixes,
                  const std::string& tags);

    // Every word of the dictionary as groups of upper-case Windows-1251 forms.
    std::vector<std::vector<std::string>> Groups(OpenCorporaStats& stats) const;

    // Every key of the word graph as (word bytes, paradigm, form index).
    struct Key {
        std::string word;  // lower case, Windows-1251
        uint16_t paradigm = 0;
        uint16_t form = 0;
    };
    void ForEachKey(const std::function<void(const Key&)>& visit) const;

private:
    bool Follow(uint8_t label, uint32_t& index) const;
    bool HasLeaf(uint32_t index) const { return (units[index] >> 8) & 1; }

    std::vector<uint32_t> units;
    std::vector<uint8_t> guide;
    std::vector<std::vector<uint16_t>> paradigms;
    std::vector<std::string> suffixes;  // Windows-1251, lower case
    std::vector<std::string> tags;      // "POS,grammemes ..."
};

// Adds to groups each group of more none of whose forms groups holds (words
// the first source does not know), with the Е spellings of its Ё forms.
// Returns the number of groups added.
uint32_t AddGroupsOfUnknownWords(std::vector<std::vector<std::string>>& groups,
                                 std::vector<std::vector<std::string>> more);

// A JSON array of strings (UTF-8, the escapes JSON allows); false when the
// text is not one.
bool ParseStringArray(const std::string& text, std::vector<std::string>& out);

// UTF-8 to Windows-1251 (lower and upper case kept), false when a character
// has no place there.
bool Utf8ToCp1251(const std::string& text, std::string& out);

// Upper case of Windows-1251 letters (ASCII, Cyrillic, Ё); other bytes kept.
std::string UpperCp1251(const std::string& text);
