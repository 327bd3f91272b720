// HunspellAffixes: expands a hunspell .aff/.dic pair into groups of word forms for the dictionary writer.
#include "HunspellAffixes.h"

#include <algorithm>
#include <sstream>

namespace {

// KOI8-R 0xC0-0xDF in alphabet order of the code page (lower case); the
// same letters upper case follow at 0xE0-0xFF.
const char32_t kKoi8Lower[32] = {
    U'ю', U'а', U'б', U'ц', U'д', U'е', U'ф', U'г', U'х', U'и', U'й', U'к', U'л', U'м', U'н', U'о',
    U'п', U'я', U'р', U'с', U'т', U'у', U'ж', U'в', U'ь', U'ы', U'з', U'ш', U'э', U'щ', U'ч', U'ъ'};

// Stands in for a byte that Decode has no letter for in KOI8-R or CP1251. Reading goes on, and
// ToUpperCp1251 later refuses the character, so the form is counted in leftOut instead of stopping
// the run.
constexpr char32_t kUnknown = 0xFFFD;

// Splits at runs of white space, so a token is never empty and tokens[0][0] can be read once the
// list is known not to be empty.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::istringstream in(line);
    std::string token;
    while (in >> token) tokens.push_back(token);
    return tokens;
}

std::string Where(uint32_t line, const std::string& text) {
    return "line " + std::to_string(line) + ": " + text;
}

// Keeps empty lines, because callers take the position plus one as the line number in messages.
// "a\nb" gives two lines; "a\n" gives "a" and an empty one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A byte-order mark says nothing more than SET does.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::u32string HunspellAffixes::Decode(const std::string& bytes, uint32_t line) const {
    std::u32string out;
    for (size_t i = 0; i < bytes.size();) {
        uint8_t c = uint8_t(bytes[i]);
        if (c < 0x80) {
            out += char32_t(c);
            ++i;
            continue;
        }
        switch (encoding) {
            case Encoding::Koi8r:
                out += c == 0xA3 ? U'ё' : c == 0xB3 ? U'Ё'
                     : c >= 0xE0 ? char32_t(kKoi8Lower[c - 0xE0] - 0x20)
                     : c >= 0xC0 ? kKoi8Lower[c - 0xC0] : kUnknown;
                ++i;
                break;
            case Encoding::Cp1251:
                out += c == 0xA8 ? U'Ё' : c == 0xB8 ? U'ё' : c >= 0xC0 ? char32_t(0x410 + c - 0xC0) : kUnknown;
                ++i;
                break;
            case Encoding::Utf8: {
                int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
                // The last continuation byte is at i + extra and must lie inside the text. A byte
                // of 0x80-0xBF cannot start a character and has extra -1.
                if (extra < 0 || i + extra >= bytes.size())
                    throw AffixError(Where(line, "bad UTF-8 text"));
                // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or
                // 3 further bytes. For D1 91 this gives 0x11, and the loop makes 0x11 << 6 | 0x11
                // = 0x451, the letter ё.
                char32_t value = c & (0x3F >> extra);
                for (int k = 1; k <= extra; ++k) {
                    uint8_t next = uint8_t(bytes[i + k]);
                    if ((next & 0xC0) != 0x80) throw AffixError(Where(line, "bad UTF-8 text"));
                    value = value << 6 | (next & 0x3F);
                }
                out += value;
                i += extra + 1;
                break;
            }
        }
    }
    return out;
}

// Makes one element for each character position the condition tests, so the element count is the
// length Matches compares. "[^ая]ть" gives three elements: not а or я, then т, then ь. A lone "."
// gives none and fits every word.
HunspellAffixes::Condition HunspellAffixes::ParseCondition(const std::u32string& text, uint32_t line) {
    Condition condition;
    if (text == U".") return condition;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'[') {
            size_t close = text.find(U']', i);
            if (close == std::u32string::npos) throw AffixError(Where(line, "condition without ]"));
            bool negated = i + 1 < close && text[i + 1] == U'^';
            // Takes the characters between the brackets without the ^. For "[^аб]" at i = 0, close
            // is 4 and the call is substr(2, 2), "аб".
            condition.elements.emplace_back(negated, text.substr(i + 1 + negated, close - i - 1 - negated));
            i = close;
        } else if (text[i] == U'.') {
            // "Not one of no characters" holds for any character, so a dot inside a longer
            // condition still takes up one position.
            condition.elements.emplace_back(true, U"");
        } else {
            condition.elements.emplace_back(false, std::u32string(1, text[i]));
        }
    }
    return condition;
}

// Compares the elements with the first or last k characters of the word. A word shorter than the
// condition fails, which also keeps word.size() - k from wrapping below zero.
bool HunspellAffixes::Matches(const Condition& condition, const std::u32string& word, bool atStart) {
    const size_t k = condition.elements.size();
    if (word.size() < k) return false;
    const size_t base = atStart ? 0 : word.size() - k;
    for (size_t i = 0; i < k; ++i) {
        const auto& [negated, chars] = condition.elements[i];
        bool in = chars.find(word[base + i]) != std::u32string::npos;
        if (in == negated) return false;
    }
    return true;
}

// The condition is tested on the whole word, before strip is cut off. With strip "а" and add "ы",
// "вода" gives "воды". The result in out counts only when true is returned; a rule that would
// leave nothing returns false.
bool HunspellAffixes::ApplySuffix(const Rule& rule, const std::u32string& word, std::u32string& out) {
    // The length test must come first: with a strip longer than the word the start position would
    // wrap around and compare would throw.
    if (word.size() < rule.strip.size() || word.compare(word.size() - rule.strip.size(), rule.strip.size(), rule.strip))
        return false;
    if (!Matches(rule.condition, word, false)) return false;
    out = word.substr(0, word.size() - rule.strip.size()) + rule.add;
    return !out.empty();
}

// The mirror of ApplySuffix: strip and condition are both tested at the start of the unchanged
// word, and add goes in front of what remains.
bool HunspellAffixes::ApplyPrefix(const Rule& rule, const std::u32string& word, std::u32string& out) {
    if (word.size() < rule.strip.size() || word.compare(0, rule.strip.size(), rule.strip)) return false;
    if (!Matches(rule.condition, word, true)) return false;
    out = rule.add + word.substr(rule.strip.size());
    return !out.empty();
}

// Returns the first affix with this flag, or null. The pointer leads into affixes and does not
// outlive the next LoadAffixes.
const HunspellAffixes::Affix* HunspellAffixes::Find(char32_t flag) const {
    for (const Affix& affix : affixes)
        if (affix.flag == flag) return &affix;
    return nullptr;
}

// Reads line by line with two states: while rulesLeft is 0 a PFX or SFX line must be a header,
// otherwise it must be a rule of the open affix. Earlier contents are dropped first, so one object
// can load several files in turn. After an exception the affixes read so far remain.
void HunspellAffixes::LoadAffixes(const std::string& affText) {
    static const char* const kIgnored[] = {"TRY", "KEY", "WORDCHARS", "NAME", "VERSION", "HOME", "LANG",
                                           "MAXDIFF", "ONLYMAXDIFF", "NOSPLITSUGS", "MAXNGRAMSUGS",
                                           "REP", "MAP", "PHONE", "BREAK"};
    affixes.clear();
    encoding = Encoding::Utf8;
    Affix* open = nullptr;  // the affix whose rules are being read
    uint32_t rulesLeft = 0;
    uint32_t number = 0;
    for (const std::string& raw : Lines(affText)) {
        // Counted before blank lines and comments are skipped, so messages name the real line of
        // the file.
        ++number;
        std::vector<std::string> tokens = Tokens(raw);
        if (tokens.empty() || tokens[0][0] == '#') continue;
        const std::string& name = tokens[0];
        // Fields are decoded as their lines are read, so SET affects the lines after it; until
        // then the text is taken as UTF-8.
        if (name == "SET") {
            std::string set = tokens.size() > 1 ? tokens[1] : "";
            std::transform(set.begin(), set.end(), set.begin(), [](char c) { return char(toupper(c)); });
            if (set == "UTF-8")
                encoding = Encoding::Utf8;
            else if (set == "KOI8-R")
                encoding = Encoding::Koi8r;
            else if (set == "CP1251" || set == "MICROSOFT-CP1251" || set == "WINDOWS-1251")
                encoding = Encoding::Cp1251;
            else
                throw AffixError(Where(number, "encoding not supported: " + raw));
            continue;
        }
        // With FLAG UTF-8 a flag is one decoded character, which the size test on fields[1] below
        // counts correctly even for a letter of two bytes. Other flag forms would need the flag
        // strings split differently in Forms.
        if (name == "FLAG") {
            if (tokens.size() > 1 && tokens[1] == "UTF-8") continue;
            throw AffixError(Where(number, "only single-character flags are supported: " + raw));
        }
        if (std::find(std::begin(kIgnored), std::end(kIgnored), name) != std::end(kIgnored)) continue;
        if (name != "PFX" && name != "SFX") throw AffixError(Where(number, "not understood: " + raw));

        std::vector<std::u32string> fields;
        for (const std::string& token : tokens) fields.push_back(Decode(token, number));
        if (fields.size() < 4 || fields[1].size() != 1)
            throw AffixError(Where(number, "not understood: " + raw));
        const bool prefix = name == "PFX";
        // A header such as "SFX A Y 2" opens affix A and makes the next two PFX or SFX lines its
        // rules. A count of 0 leaves the state unchanged, so the next such line is again a header.
        if (rulesLeft == 0) {
            // A header: flag, cross product Y/N, number of rules.
            if (tokens[2] != "Y" && tokens[2] != "N")
                throw AffixError(Where(number, "cross product must be Y or N: " + raw));
            uint32_t count = 0;
            for (char c : tokens[3]) {
                if (c < '0' || c > '9') throw AffixError(Where(number, "rule count not a number: " + raw));
                count = count * 10 + uint32_t(c - '0');
            }
            affixes.push_back({fields[1][0], prefix, tokens[2] == "Y", {}});
            // Pointing into the vector works because affixes grows only here, and open is set anew
            // right after each push_back.
            open = &affixes.back();
            rulesLeft = count;
            continue;
        }
        if (prefix != open->prefix || fields[1][0] != open->flag)
            throw AffixError(Where(number, "rule of another affix among the rules of " + tokens[1] + ": " + raw));
        Rule rule;
        // A field of "0" means nothing to strip or nothing to add.
        rule.strip = fields[2] == U"0" ? U"" : fields[2];
        rule.add = fields[3] == U"0" ? U"" : fields[3];
        // A slash in the added text would bring flags of its own, which Forms does not follow, so
        // the file is refused instead of giving too few forms.
        if (rule.add.find(U'/') != std::u32string::npos)
            throw AffixError(Where(number, "affixes on affixes are not supported: " + raw));
        // A rule with four fields has no condition and fits any word that ends or begins with its
        // strip.
        rule.condition = ParseCondition(fields.size() > 4 ? fields[4] : U".", number);
        open->rules.push_back(std::move(rule));
        --rulesLeft;
    }
    if (rulesLeft) throw AffixError("the file ends inside the rules of " + std::string(open->prefix ? "PFX" : "SFX"));
}

// Suffixes are handled in a first pass and prefixes in a second, whatever the order of the flags,
// because the prefixes need the complete list of crossable forms. If a word takes two suffix rules
// and one prefix rule, all crossing, the result has 1 + 2 + 1 + 2 = 6 forms. Equal forms are not
// merged.
std::vector<std::u32string> HunspellAffixes::Forms(const std::u32string& word, const std::u32string& flags) const {
    std::vector<std::u32string> forms{word};
    std::vector<std::u32string> crossable;  // suffixed forms a cross product may prefix
    std::u32string form;
    for (char32_t flag : flags) {
        const Affix* affix = Find(flag);
        if (!affix || affix->prefix) continue;
        for (const Rule& rule : affix->rules) {
            if (!ApplySuffix(rule, word, form)) continue;
            forms.push_back(form);
            if (affix->cross) crossable.push_back(form);
        }
    }
    for (char32_t flag : flags) {
        const Affix* affix = Find(flag);
        if (!affix || !affix->prefix) continue;
        for (const Rule& rule : affix->rules) {
            if (ApplyPrefix(rule, word, form)) forms.push_back(form);
            // A cross product needs Y on both sides: crossable holds forms of crossing suffixes,
            // and this test asks the same of the prefix.
            if (!affix->cross) continue;
            for (const std::u32string& suffixed : crossable)
                if (ApplyPrefix(rule, suffixed, form)) forms.push_back(form);
        }
    }
    return forms;
}

std::vector<std::vector<std::string>> HunspellAffixes::Expand(const std::string& dicText, ExpandStats& stats) const {
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> lines = Lines(dicText);
    // Starts at 2 because the first line holds the count, which is not used; number - 1 is the
    // index of the line.
    for (uint32_t number = 2; number <= lines.size(); ++number) {
        const std::string& line = lines[number - 1];
        // What follows the first blank or tab is dropped, and a line that starts with one gives no
        // entry.
        size_t end = line.find_first_of(" \t");
        std::string entry = line.substr(0, end);
        if (entry.empty()) continue;
        ++stats.entries;
        // The flags follow the first "/" that no backslash escapes.
        std::string word = entry, flags;
        // Searching bytes is enough, since in all three encodings the bytes of other letters are
        // 0x80 or more. "км\/ч/A" steps over the escaped slash and splits at the second: word
        // "км\/ч", flags "A". The backslashes are removed afterwards.
        for (size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] == '\\' && i + 1 < entry.size()) {
                ++i;
                continue;
            }
            if (entry[i] == '/') {
                word = entry.substr(0, i);
                flags = entry.substr(i + 1);
                break;
            }
        }
        word.erase(std::remove(word.begin(), word.end(), '\\'), word.end());
        std::vector<std::string> group;
        for (const std::u32string& form : Forms(Decode(word, number), Decode(flags, number))) {
            std::string converted;
            // One character becomes one byte, so the limit is 31 letters. When the word itself is
            // left out its other forms still make a group, whose first member is then a derived
            // form.
            if (ToUpperCp1251(form, converted) && converted.size() <= 31)
                group.push_back(converted);
            else
                ++stats.leftOut;
        }
        if (group.empty()) continue;
        ++stats.groups;
        groups.push_back(std::move(group));
    }
    return groups;
}

// Folds both cases to the capital: а (0x430) and А (0x410) both become 0xC0, ё and Ё become 0xA8.
// Blanks, control characters and the empty word are refused. On false, out may hold the part
// converted so far.
bool ToUpperCp1251(const std::u32string& word, std::string& out) {
    out.clear();
    if (word.empty()) return false;
    for (char32_t c : word) {
        if (c >= U'a' && c <= U'z')
            out += char(c - 0x20);
        else if (c > 0x20 && c < 0x7F)
            out += char(c);
        else if (c >= 0x410 && c <= 0x42F)
            out += char(0xC0 + (c - 0x410));
        else if (c >= 0x430 && c <= 0x44F)
            out += char(0xC0 + (c - 0x430));
        else if (c == 0x401 || c == 0x451)
            out += char(0xA8);
        else
            return false;
    }
    return true;
}
