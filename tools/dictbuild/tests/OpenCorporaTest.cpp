// The OpenCorpora reader on a tiny dictionary written here: a word graph
// built as a plain trie, paradigms, suffixes and tags.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OpenCorpora.h"

namespace open_corpora_test {
namespace {

using Groups = std::vector<std::vector<std::string>>;

// Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. A bad literal
// is therefore reported and the test goes on with whatever out holds.
std::string Cp(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Utf8ToCp1251(utf8, out)) << utf8;
    return out;
}

// The reader returns Windows-1251 while the literals here are UTF-8, so expected groups pass
// through this before a comparison. The order of groups and of forms is kept, since the tests
// compare both.
Groups CpGroups(const Groups& utf8) {
    Groups out;
    for (const auto& group : utf8) {
        out.emplace_back();
        for (const std::string& form : group) out.back().push_back(Cp(form));
    }
    return out;
}

// The word graph's file for keys (bytes, no zero byte): every node with
// children gets a fresh run of 256 units, so that its offset leads each
// label to its own unit; a node where a key ends has its leaf at label 0.
std::string WordGraph(const std::vector<std::string>& keys) {
    // The map keeps children in ascending order of unsigned byte, which is the order the sibling
    // chain in the guide is written in.
    struct Node {
        std::map<uint8_t, std::unique_ptr<Node>> children;
        bool end = false;
    };
    Node root;
    for (const std::string& key : keys) {
        Node* node = &root;
        for (char c : key) {
            auto& child = node->children[uint8_t(c)];
            if (!child) child = std::make_unique<Node>();
            node = child.get();
        }
        node->end = true;
    }
    // Unit 0 is the root and exists before any run of 256 is given out. The guide has two bytes
    // per unit, so it starts with two.
    std::vector<uint32_t> units(1, 0);
    std::vector<uint8_t> guide(2, 0);
    // Takes the unit's index, not a reference, because the resize below may move the whole vector.
    // The recursion also adds runs of its own while the caller is still looping over its children.
    auto place = [&](auto& self, const Node& node, uint32_t index) -> void {
        // Reached with no keys at all: the root then stays a single unit without an offset. Any
        // other node without children ends a key and still needs a run for its leaf.
        if (node.children.empty() && !node.end) return;
        // Rounds up to the next multiple of 256: with 1 unit the first run starts at 256, with 512
        // units the next starts at 512.
        const uint32_t base = uint32_t(units.size() + 255) / 256 * 256;
        units.resize(base + 256, 0);
        guide.resize(size_t(base + 256) * 2, 0);
        // A child is found at index ^ offset ^ label. With offset index ^ base this gives base ^
        // label, which equals base + label because the low eight bits of base are zero. The value
        // is or-ed in so that the label already in the unit stays.
        units[index] |= (index ^ base) << 10 | (node.end ? 1u << 8 : 0);
        if (node.end) units[base] = 1u << 31;  // the leaf: label 0, a value
        uint8_t previous = 0;
        for (const auto& [label, child] : node.children) {
            const uint32_t at = base + label;
            // Has to come before the recursive call, which adds the child's offset and leaf bit to
            // this unit; assigned afterwards, the label would wipe them out.
            units[at] = label;
            // The first child is recorded at the parent, each later one at the sibling before it.
            // Zero can mean "no sibling yet" because keys hold no zero byte.
            if (previous) guide[size_t(base + previous) * 2 + 1] = label;
            else guide[size_t(index) * 2] = label;
            previous = label;
            self(self, *child, at);
        }
    };
    place(place, root, 0);
    std::string file;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file += char(v >> (8 * i));
    };
    put32(uint32_t(units.size()));
    for (uint32_t u : units) put32(u);
    // The guide's count is in units, not bytes: twice as many bytes follow.
    put32(uint32_t(units.size()));
    file.append(guide.begin(), guide.end());
    return file;
}

// A key: the word, byte 1, paradigm and form index in the graph's coding.
std::string Key(const std::string& utf8, uint16_t paradigm, uint16_t form) {
    std::string key = Cp(utf8) + '\x01';
    for (uint16_t v : {paradigm, form}) {
        // Number 3 becomes bytes 1 and 7, read back as (1 ^ 1) << 6 | 7 >> 1 = 3. Numbers 64 to
        // 127 would give a zero first byte, which WordGraph cannot take, so paradigms and forms
        // here stay small.
        key += char((v >> 6) ^ 1);
        key += char((v & 63) << 1 | 1);
    }
    return key;
}

std::string Paradigms(const std::vector<std::vector<uint16_t>>& paradigms) {
    std::string file;
    auto put16 = [&](uint16_t v) {
        file += char(v);
        file += char(v >> 8);
    };
    put16(uint16_t(paradigms.size()));
    for (const auto& p : paradigms) {
        // The length counts numbers, not forms: a paradigm of three forms has length 9.
        put16(uint16_t(p.size()));
        for (uint16_t v : p) put16(v);
    }
    return file;
}

// Paradigms name these by position, from 0 for the empty suffix to 12 for the last, so a new
// suffix belongs at the end. The spaces and escapes are there for the parser.
const char kSuffixes[] =
    R"([ "", "а", "ом", "ть", "л", "вший", "вшего", "ёный", "ёного", "енее", "ь", "и", "\u0451\"" ])";
const char kTags[] = R"(["NOUN,inan,masc sing,nomn", "INFN,perf,intr", "VERB,perf,intr masc,sing,past,indc",
    "PRTF,perf,intr,past,actv masc,sing,nomn", "ADJF,Qual masc,sing,nomn", "COMP,Qual", "NOUN,inan,femn sing,nomn"])";

// One key is enough for a whole word: сбыл is form 1 of paradigm 1, so taking off л leaves the
// stem сбы, and the four suffixes give СБЫТЬ to СБЫВШЕГО.
TEST(OpenCorporaTest, WordsBecomeGroupsWithParticiplesApartAndYoSpeltBothWays) {
    // 0: дом дома домом; 1: a verb with its past participle; 2: an adjective
    // whose comparative takes "по" (a group of its own); 3: a noun of the
    // list left out.
    const std::string paradigms = Paradigms({
        {0, 1, 2, 0, 0, 0, 0, 0, 0},
        {3, 4, 5, 6, 1, 2, 3, 3, 0, 0, 0, 0},
        {7, 8, 9, 4, 4, 5, 0, 0, 1},
        {10, 11, 6, 6, 0, 0},
    });
    // The key стать stands under two paradigms. Under 1 its stem is ста and it is the verb; under
    // 3 the stem is стат and it is the noun that the list leaves out. For позеленее both the
    // prefix and енее come off, leaving зел.
    const std::string dawg = WordGraph({Key("дом", 0, 0), Key("дома", 0, 1), Key("сбыл", 1, 1), Key("стать", 1, 0),
                                        Key("стать", 3, 0), Key("позеленее", 2, 2)});
    OpenCorpora source;
    source.LoadFrom(dawg, paradigms, kSuffixes, kTags);
    OpenCorporaStats stats;
    const Groups groups = source.Groups(stats);
    const Groups expected = CpGroups({
        {"ДОМ", "ДОМА", "ДОМОМ"},
        {"СБЫТЬ", "СБЫЛ"},
        {"СБЫВШИЙ", "СБЫВШЕГО"},
        {"СТАТЬ", "СТАЛ"},
        {"СТАВШИЙ", "СТАВШЕГО"},
        {"ЗЕЛЁНЫЙ", "ЗЕЛЕНЫЙ", "ЗЕЛЁНОГО", "ЗЕЛЕНОГО"},
        {"ПОЗЕЛЕНЕЕ"},
    });
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(stats.keys, 6u);
    // The five are дом, сбы, ста, стат and зел with their paradigms, so the word left out by the
    // list is counted here as well as in skipped.
    EXPECT_EQ(stats.words, 5u);  // two keys of дом
    EXPECT_EQ(stats.skipped, 1u);
}

TEST(OpenCorporaTest, BrokenFilesAreNamed) {
    const std::string dawg = WordGraph({Key("дом", 0, 0)});
    const std::string paradigms = Paradigms({{0, 0, 0}});
    // Runs both loading and grouping, so a message from either step is caught. An empty result
    // means that neither threw.
    auto error = [&](const std::string& d, const std::string& p, const std::string& s, const std::string& t) {
        try {
            OpenCorpora source;
            source.LoadFrom(d, p, s, t);
            OpenCorporaStats stats;
            source.Groups(stats);
        } catch (const OpenCorporaError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The unbroken set comes first: each case below spoils one thing in it, so its message can be
    // put down to that change.
    EXPECT_EQ(error(dawg, paradigms, kSuffixes, kTags), "");
    EXPECT_EQ(error(dawg.substr(0, dawg.size() - 1), paradigms, kSuffixes, kTags),
              "words.dawg: the guide does not fit the graph");
    EXPECT_EQ(error(dawg, Paradigms({{0, 0}}), kSuffixes, kTags), "paradigms.array: a paradigm is not in three parts");
    // Suffix 0 and tag 0 exist; the 3 is in the last third, so it is the prefix id that is out of
    // range.
    EXPECT_EQ(error(dawg, Paradigms({{0, 0, 3}}), kSuffixes, kTags), "paradigms.array: a number out of range");
    EXPECT_EQ(error(dawg, paradigms, "[\"a\"", kTags), "suffixes.json: not an array of strings");
    EXPECT_EQ(error(WordGraph({Key("дом", 1, 0)}), paradigms, kSuffixes, kTags), "words.dawg: a paradigm out of range");
    EXPECT_EQ(error(WordGraph({Key("дом", 0, 1)}), paradigms, kSuffixes, kTags), "words.dawg: a form out of range");
    // Paradigm and form both exist, but suffix 1 is а and дом does not end in it, so no stem can
    // be cut.
    EXPECT_EQ(error(WordGraph({Key("дом", 0, 0)}), Paradigms({{1, 0, 0}}), kSuffixes, kTags),
              "words.dawg: a word that does not end as its paradigm says");
}

TEST(OpenCorporaTest, TextsAndUnknownWords) {
    std::vector<std::string> strings;
    ASSERT_TRUE(ParseStringArray(kSuffixes, strings));
    EXPECT_EQ(strings.back(), "ё\"");
    // In turn: no text, an array left open, a comma with nothing after it, a number, a string
    // outside an array, an unknown escape.
    for (const char* bad : {"", "[", "[\"a\",]", "[1]", "\"a\"", "[\"\\x\"]"})
        EXPECT_FALSE(ParseStringArray(bad, strings)) << bad;
    std::string out;
    // The first is a whole character that Windows-1251 lacks, the second a two-byte sequence cut
    // after its first byte.
    EXPECT_FALSE(Utf8ToCp1251("\xE6\x97\xA5", out));
    EXPECT_FALSE(Utf8ToCp1251("\xD0", out));
    EXPECT_EQ(UpperCp1251(Cp("ёж-abc")), Cp("ЁЖ-ABC"));

    // hunspell's entries join only when no form of theirs is known.
    Groups groups = CpGroups({{"ЁЖ", "ЕЖ", "ЕЖА"}});
    // ЕЖ is already known, so its whole entry is dropped and ЕЖИК with it. Nothing of the second
    // entry is known, so it joins, each Ё form followed by its Е spelling.
    const uint32_t added = AddGroupsOfUnknownWords(groups, CpGroups({{"ЕЖ", "ЕЖИК"}, {"ЧЁЛН", "ЧЁЛНА"}}));
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(groups, CpGroups({{"ЁЖ", "ЕЖ", "ЕЖА"}, {"ЧЁЛН", "ЧЕЛН", "ЧЁЛНА", "ЧЕЛНА"}}));
}

}  // namespace
}  // namespace open_corpora_test
