// OpenCorpora: reads the OpenCorpora Russian dictionary in its compiled form and groups the Windows-1251 word forms
// by lexeme.
#include "OpenCorpora.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>

// Groups drops a word when its first form, in lower case, and the part of speech in that form's
// tag both match a row here.
const LeftOutWord kLeftOutWords[] = {
    {"стать", "NOUN"},  // "статью", "статей" are forms of статья
};
const size_t kLeftOutWordCount = sizeof kLeftOutWords / sizeof kLeftOutWords[0];

namespace {

// The prefixes the compiled paradigms name by number.
const char* const kPrefixes[] = {"", "\xEF\xEE", "\xED\xE0\xE8"};  // "", "по", "наи"

// Binary mode keeps the bytes as they are, which the offsets into the graph and the paradigms rely
// on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OpenCorporaError(path + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts the number together from bytes, low byte first, so neither the byte order nor the alignment
// rules of the machine matter. Reading past the end throws.
uint32_t Get32(const std::string& bytes, size_t at) {
    if (at + 4 > bytes.size()) throw OpenCorporaError("words.dawg: ends early");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The upper 22 bits are the distance to the children. Bit 9 shifted right by 6 is 8, so when it is
// set the distance is multiplied by 256: upper bits of 3 then mean 768.
uint32_t Offset(uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }
// Keeps bit 31 along with the low byte, so a unit with that bit set can never equal the byte label
// Follow looks for.
uint32_t Label(uint32_t unit) { return unit & ((1u << 31) | 0xFF); }

// Keeps the case, unlike UpperCp1251, because suffixes and lemmas are compared in lower case
// first. Appends nothing when it returns false.
bool Encode1251(char32_t c, std::string& out) {
    if (c < 0x80)
        out += char(c);
    else if (c >= 0x410 && c <= 0x44F)
        out += char(0xC0 + (c - 0x410));
    else if (c == 0x401)
        out += char(0xA8);
    else if (c == 0x451)
        out += char(0xB8);
    else
        return false;
    return true;
}

// Upper case; false when the form holds a character a word cannot.
bool FormOf(const std::string& lower, std::string& out) {
    // The length is checked in Windows-1251, where one byte is one letter. Refusing the blank also
    // matters to Groups, which uses it to separate forms in its signatures.
    out = UpperCp1251(lower);
    if (out.empty() || out.size() > 31) return false;
    for (unsigned char c : out)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// The class that keeps a form in one group with another: for a participle
// its voice and tense; an abbreviation apart from full forms; a form made
// with a prefix ("по" comparatives, "наи" superlatives) apart from the
// others, whose common stem it would cut to nothing.
std::string ClassOf(const std::string& tag, uint16_t prefix) {
    // The number of the prefix comes first, so forms with different prefixes never share a class.
    // A past active participle without prefix gets "0 PRT actv past".
    std::string cls(1, char('0' + prefix));
    const std::string pos = tag.substr(0, tag.find_first_of(", "));
    if (pos == "PRTF" || pos == "PRTS") {
        // Full and short participles get the same mark, so they stay together when voice and tense
        // agree. The fixed order of the list below makes the class independent of the order inside
        // the tag.
        cls += " PRT";
        for (const char* g : {"actv", "pssv", "pres", "past", "futr"})
            if (tag.find(g) != std::string::npos) cls += std::string(" ") + g;
    }
    if (tag.find("Abbr") != std::string::npos) cls += " Abbr";
    return cls;
}

// Appends form and, when it has Ё, its spelling with Е.
void AddWithPlainSpelling(std::vector<std::string>& group, const std::string& form) {
    // Expects upper case, since just the capital Ё (0xA8) is replaced. All of them change at once,
    // so a form with two Ё still gets one plain spelling.
    group.push_back(form);
    std::string plain = form;
    std::replace(plain.begin(), plain.end(), '\xA8', '\xC5');
    if (plain != form) group.push_back(plain);
}

std::string PartOfSpeech(const std::string& tag) { return tag.substr(0, tag.find_first_of(", ")); }

}  // namespace

// Reads a JSON array that holds nothing but strings; any other value, a comma before the closing
// bracket or a missing end returns false. Text after the closing bracket is not looked at. On
// failure out keeps the strings read before it.
bool ParseStringArray(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    size_t i = 0;
    auto space = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
    };
    space();
    if (i >= text.size() || text[i++] != '[') return false;
    space();
    if (i < text.size() && text[i] == ']') return true;
    for (;;) {
        space();
        if (i >= text.size() || text[i++] != '"') return false;
        std::string value;
        for (;;) {
            if (i >= text.size()) return false;
            char c = text[i++];
            if (c == '"') break;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (i >= text.size()) return false;
            c = text[i++];
            switch (c) {
                case '"': case '\\': case '/': value += c; break;
                case 'b': value += '\b'; break;
                case 'f': value += '\f'; break;
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                case 'u': {
                    if (i + 4 > text.size()) return false;
                    uint32_t code = 0;
                    for (int k = 0; k < 4; ++k) {
                        char h = text[i++];
                        code <<= 4;
                        if (h >= '0' && h <= '9') code |= uint32_t(h - '0');
                        else if (h >= 'a' && h <= 'f') code |= uint32_t(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') code |= uint32_t(h - 'A' + 10);
                        else return false;
                    }
                    if (code < 0x80) {
                        value += char(code);
                    } else if (code < 0x800) {
                        value += char(0xC0 | code >> 6);
                        value += char(0x80 | (code & 0x3F));
                    } else {
                        value += char(0xE0 | code >> 12);
                        value += char(0x80 | (code >> 6 & 0x3F));
                        value += char(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return false;
            }
        }
        out.push_back(std::move(value));
        space();
        if (i >= text.size()) return false;
        if (text[i] == ']') return true;
        if (text[i++] != ',') return false;
    }
}

// Fails on broken UTF-8 and on any character Encode1251 does not know; out then holds what was
// converted before it.
bool Utf8ToCp1251(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        const int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size()) return false;
        // Drops the length bits of the lead byte. For D0 BF, 0xD0 & 0x1F is 0x10, and 0x10 << 6 |
        // 0x3F is 0x43F, п, which Encode1251 writes as 0xEF.
        char32_t value = extra ? c & (0x3F >> extra) : c;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        if (!Encode1251(value, out)) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// The small letters а to я (0xE0-0xFF) lie 0x20 above the capitals, as in ASCII, but ё (0xB8) does
// not and needs its own case. Other bytes stay as they are.
std::string UpperCp1251(const std::string& text) {
    std::string out(text);
    for (char& ch : out) {
        const uint8_t c = uint8_t(ch);
        if (c >= 'a' && c <= 'z') ch = char(c - 0x20);
        else if (c >= 0xE0) ch = char(c - 0x20);
        else if (c == 0xB8) ch = char(0xA8);
    }
    return out;
}

// All four files are read before LoadFrom starts, so a file that cannot be opened leaves the
// tables loaded earlier unchanged.
void OpenCorpora::Load(const std::string& folder) {
    LoadFrom(ReadFile(folder + "/words.dawg"), ReadFile(folder + "/paradigms.array"),
             ReadFile(folder + "/suffixes.json"), ReadFile(folder + "/gramtab-opencorpora-int.json"));
}

// Fills the tables and checks every number that later serves as an index, which lets Groups use
// them without further tests. The tables are replaced one after another, so after an exception the
// object holds a mixture and must be loaded again before use.
void OpenCorpora::LoadFrom(const std::string& dawg, const std::string& paradigmBytes, const std::string& suffixText,
                           const std::string& tagText) {
    const uint32_t unitCount = Get32(dawg, 0);
    // Dividing the size instead of multiplying the count keeps a huge count from overflowing. At
    // least one unit is required because the walk starts at unit 0.
    if (unitCount == 0 || (dawg.size() - 4) / 4 < unitCount) throw OpenCorporaError("words.dawg: ends early");
    units.resize(unitCount);
    for (uint32_t i = 0; i < unitCount; ++i) units[i] = Get32(dawg, 4 + size_t(i) * 4);
    const size_t guideAt = 4 + size_t(unitCount) * 4;
    const uint32_t guideCount = Get32(dawg, guideAt);
    // The guide has two bytes for each unit, first child and next sibling, so any valid unit index
    // is also valid for both of its guide bytes.
    if (guideCount != unitCount || dawg.size() < guideAt + 4 + size_t(guideCount) * 2)
        throw OpenCorporaError("words.dawg: the guide does not fit the graph");
    guide.assign(dawg.begin() + long(guideAt + 4), dawg.begin() + long(guideAt + 4 + size_t(guideCount) * 2));

    // Counts in 16-bit numbers, not bytes: number 3 is made of bytes 6 and 7, low byte first.
    auto u16 = [&](size_t at) {
        if (at * 2 + 2 > paradigmBytes.size()) throw OpenCorporaError("paradigms.array: ends early");
        return uint16_t(uint8_t(paradigmBytes[at * 2]) | uint8_t(paradigmBytes[at * 2 + 1]) << 8);
    };
    paradigms.clear();
    const uint16_t count = u16(0);
    size_t at = 1;
    for (uint16_t p = 0; p < count; ++p) {
        const uint16_t length = u16(at++);
        // A paradigm is three lists of equal length, one after another: suffix numbers, tag
        // numbers, prefix numbers. With length 6 there are n = 2 forms, and form 1 uses the
        // numbers at 1, 3 and 5.
        if (length % 3) throw OpenCorporaError("paradigms.array: a paradigm is not in three parts");
        std::vector<uint16_t> numbers(length);
        for (uint16_t k = 0; k < length; ++k) numbers[k] = u16(at++);
        paradigms.push_back(std::move(numbers));
    }

    std::vector<std::string> texts;
    if (!ParseStringArray(suffixText, texts)) throw OpenCorporaError("suffixes.json: not an array of strings");
    suffixes.clear();
    for (const std::string& text : texts) {
        std::string converted;
        // A suffix that has no place in the code page makes no form.
        if (!Utf8ToCp1251(text, converted)) converted = std::string(1, '\x01');
        // Every suffix of the source gets an entry, convertible or not, because the paradigms name
        // suffixes by position; dropping one would shift all that follow.
        suffixes.push_back(converted);
    }
    if (!ParseStringArray(tagText, tags))
        throw OpenCorporaError("gramtab-opencorpora-int.json: not an array of strings");

    for (const auto& paradigm : paradigms) {
        const size_t n = paradigm.size() / 3;
        for (size_t i = 0; i < n; ++i)
            if (paradigm[i] >= suffixes.size() || paradigm[n + i] >= tags.size() || paradigm[2 * n + i] >= 3)
                throw OpenCorporaError("paradigms.array: a number out of range");
    }
}

// Takes the edge with this label: the child's index is the parent's index XOR its offset XOR the
// label. From unit 5 with offset 256, label 1 leads to 260. The unit found must carry the label,
// otherwise there is no such edge and index stays unchanged.
bool OpenCorpora::Follow(uint8_t label, uint32_t& index) const {
    const uint32_t next = index ^ Offset(units[index]) ^ label;
    if (next >= units.size() || Label(units[next]) != label) return false;
    index = next;
    return true;
}

// Calls visit once for each key in the graph, giving the same Key object each time, so a visitor
// must copy what it wants to keep. A graph that contradicts its guide throws.
void OpenCorpora::ForEachKey(const std::function<void(const Key&)>& visit) const {
    // A depth-first walk along the guide: each unit names its first child
    // and its next sibling by their labels.
    std::string key;
    // The units on the path from the root. It holds one more entry than key has bytes, as the root
    // has no label; each push and pop below keeps the two in step.
    std::vector<uint32_t> stack{0};
    bool started = false;
    Key out;
    for (;;) {
        uint32_t index = stack.back();
        if (started) {
            // Continues from the key visited last. A child is tried before a sibling, so a key
            // that begins a longer key is visited first. Zero means there is no child.
            const uint8_t child = guide[size_t(index) * 2];
            if (child) {
                if (!Follow(child, index)) throw OpenCorporaError("words.dawg: a broken guide");
                key += char(child);
                stack.push_back(index);
            } else {
                for (;;) {
                    // The sibling's label is stored with the unit being left, but the edge to it
                    // starts at the parent. So the label is read first, then the unit is popped,
                    // then Follow starts from the parent. Without a sibling the loop climbs one
                    // more level, and popping the root ends the walk.
                    const uint8_t sibling = guide[size_t(index) * 2 + 1];
                    if (!key.empty()) key.pop_back();
                    stack.pop_back();
                    if (stack.empty()) return;
                    index = stack.back();
                    if (sibling) {
                        if (!Follow(sibling, index)) throw OpenCorporaError("words.dawg: a broken guide");
                        key += char(sibling);
                        stack.push_back(index);
                        break;
                    }
                }
            }
        }
        // Goes down along first children until HasLeaf holds for a unit. Running out of children
        // before that means the guide is broken.
        while (!HasLeaf(index)) {
            const uint8_t child = guide[size_t(index) * 2];
            if (!child || !Follow(child, index)) throw OpenCorporaError("words.dawg: a broken guide");
            key += char(child);
            stack.push_back(index);
        }
        started = true;
        // A key is the word, a byte 0x01 and exactly four bytes: two for the paradigm number, two
        // for the form number.
        const size_t separator = key.find('\x01');
        if (separator == std::string::npos || key.size() != separator + 5)
            throw OpenCorporaError("words.dawg: a key without paradigm and form");
        const auto* p = reinterpret_cast<const uint8_t*>(key.data() + separator + 1);
        out.word.assign(key, 0, separator);
        // The first byte with its lowest bit flipped counts 64 each, and the second adds its value
        // without the lowest bit. The bytes 0x03 and 0x0B give 2 * 64 + 5 = 133.
        out.paradigm = uint16_t(((p[0] ^ 1) << 6) + (p[1] >> 1));
        out.form = uint16_t(((p[2] ^ 1) << 6) + (p[3] >> 1));
        visit(out);
    }
}

// Reduces the keys to distinct pairs of paradigm and stem, then builds every form of each pair
// again from its paradigm. The set is ordered, so the same tables give the groups in the same
// order. LoadFrom must have succeeded before.
std::vector<std::vector<std::string>> OpenCorpora::Groups(OpenCorporaStats& stats) const {
    // Each word of the source is a paradigm applied to a stem.
    std::set<std::pair<uint16_t, std::string>> words;
    ForEachKey([&](const Key& key) {
        ++stats.keys;
        if (key.paradigm >= paradigms.size()) throw OpenCorporaError("words.dawg: a paradigm out of range");
        const auto& paradigm = paradigms[key.paradigm];
        const size_t n = paradigm.size() / 3;
        // This also means that a paradigm with no forms never reaches words, so form 0 exists for
        // each word in the second half.
        if (key.form >= n) throw OpenCorporaError("words.dawg: a form out of range");
        const std::string& suffix = suffixes[paradigm[key.form]];
        const size_t prefix = strlen(kPrefixes[paradigm[2 * n + key.form]]);
        // The length is tested first, as both the position given to compare and the stem length
        // below would otherwise wrap. The comparison is by bytes, so the keys must be in
        // Windows-1251 like the converted suffixes. With prefix "по" and suffix "ее", "посильнее"
        // leaves 9 - 2 - 2 = 5 letters, "сильн".
        if (prefix + suffix.size() > key.word.size() ||
            key.word.compare(key.word.size() - suffix.size(), suffix.size(), suffix) != 0)
            throw OpenCorporaError("words.dawg: a word that does not end as its paradigm says");
        // Most keys are further forms of a word already met.
        std::pair<uint16_t, std::string> word(key.paradigm,
                                              key.word.substr(prefix, key.word.size() - prefix - suffix.size()));
        if (words.find(word) == words.end()) words.insert(std::move(word));
    });
    stats.words = uint32_t(words.size());

    std::set<std::pair<std::string, std::string>> leftOut;
    for (size_t i = 0; i < kLeftOutWordCount; ++i) {
        std::string lemma;
        // Converted because the forms it is compared with are in Windows-1251; a lemma left in
        // UTF-8 would match nothing.
        Utf8ToCp1251(kLeftOutWords[i].lemma, lemma);
        leftOut.emplace(lemma, kLeftOutWords[i].partOfSpeech);
    }

    std::vector<std::vector<std::string>> groups;
    std::unordered_set<std::string> seen;  // groups already made, by their sorted forms
    for (const auto& word : words) {
        const auto& paradigm = paradigms[word.first];
        const std::string& stem = word.second;
        const size_t n = paradigm.size() / 3;
        auto lower = [&](size_t i) {
            return std::string(kPrefixes[paradigm[2 * n + i]]) + stem + suffixes[paradigm[i]];
        };
        // Form 0 stands for the word, and paradigm[n] is the number of its tag. Checking the part
        // of speech as well lets a verb with the same spelling as a listed noun stay.
        if (leftOut.count({lower(0), PartOfSpeech(tags[paradigm[n]])})) {
            ++stats.skipped;
            continue;
        }
        // One word can give several groups, one for each class that ClassOf tells apart.
        std::map<std::string, std::vector<std::string>> classes;  // class, forms in paradigm order
        for (size_t i = 0; i < n; ++i) {
            std::string form;
            // Tests the mark that LoadFrom puts in place of a suffix it could not convert, before
            // a form is built from it.
            if (suffixes[paradigm[i]] == "\x01" || !FormOf(lower(i), form)) {
                ++stats.leftOut;
                continue;
            }
            AddWithPlainSpelling(classes[ClassOf(tags[paradigm[n + i]], paradigm[2 * n + i])], form);
        }
        for (auto& [cls, forms] : classes) {
            // Forms of different cases are often spelled alike, so repeats are dropped here. The
            // first of each is kept in its place, which preserves the order of the paradigm.
            std::vector<std::string> unique;
            for (const std::string& f : forms)
                if (std::find(unique.begin(), unique.end(), f) == unique.end()) unique.push_back(f);
            // The signature comes from a sorted copy, so two words with the same forms in a
            // different order count as one group, while the group itself keeps its order. No form
            // contains a blank, so the joined text cannot be read in two ways.
            std::vector<std::string> sorted = unique;
            std::sort(sorted.begin(), sorted.end());
            std::string signature;
            for (const std::string& f : sorted) signature += f + ' ';
            if (!seen.insert(signature).second) continue;
            groups.push_back(std::move(unique));
        }
    }
    stats.groups = uint32_t(groups.size());
    return groups;
}

// Adds the groups of which no form is known yet; a single known form is enough to drop the whole
// group. Both lists must be in the same spelling, upper case Windows-1251, for the comparison to
// work. Returns the number added.
uint32_t AddGroupsOfUnknownWords(std::vector<std::vector<std::string>>& groups,
                                 std::vector<std::vector<std::string>> more) {
    std::unordered_set<std::string> known;
    // Filled from the groups present at the start and not extended later, so two groups of more
    // that share a form can both be added.
    for (const auto& group : groups) known.insert(group.begin(), group.end());
    uint32_t added = 0;
    for (auto& group : more) {
        if (std::any_of(group.begin(), group.end(), [&](const std::string& f) { return known.count(f) > 0; }))
            continue;
        std::vector<std::string> forms;
        for (const std::string& f : group) AddWithPlainSpelling(forms, f);
        groups.push_back(std::move(forms));
        ++added;
    }
    return added;
}
