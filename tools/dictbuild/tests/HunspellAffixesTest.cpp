// The builder on tiny word lists written here: the groups it expands, and
// the file it writes routing every word to a block that holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HunspellAffixes.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "testsupport/TestFolder.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

Groups Expand(const std::string& aff, const std::string& dic, ExpandStats* stats = nullptr) {
    HunspellAffixes affixes;
    affixes.LoadAffixes(aff);
    ExpandStats local;
    return affixes.Expand(dic, stats ? *stats : local);
}

// Latin words keep the expected groups readable; the conversion to upper
// case still applies.
const char kAff[] =
    "SET UTF-8\n"
    "TRY abc\n"
    "# a comment\n"
    "PFX P Y 1\n"
    "PFX P   0   re   .\n"
    "SFX S Y 2\n"
    "SFX S   y   ies   [^aeiou]y\n"
    "SFX S   0   s     [aeiou]y\n"
    "SFX D N 1\n"
    "SFX D   0   ed    [^e]\n";

TEST(HunspellAffixesTest, ExpandsPrefixSuffixWithStripAndConditionAndCrossProducts) {
    const Groups groups = Expand(kAff,
                                 "4\n"
                                 "try/SP\n"    // strip y after a consonant; cross product with re-
                                 "play/SDP\n"  // y after a vowel keeps it; D is not crossed
                                 "word\n"
                                 "toy/Q\n");   // an unknown flag adds nothing
    const Groups expected = {
        {"TRY", "TRIES", "RETRY", "RETRIES"},
        {"PLAY", "PLAYS", "PLAYED", "REPLAY", "REPLAYS"},
        {"WORD"},
        {"TOY"},
    };
    EXPECT_EQ(groups, expected);
}

TEST(HunspellAffixesTest, CyrillicInOtherCodePagesAndWordsLeftOut) {
    // "дом/A" in KOI8-R with a suffix "а": upper case Windows-1251 out.
    const std::string koi = "SET KOI8-R\nSFX A Y 1\nSFX A 0 \xC1 .\n";
    ExpandStats stats;
    Groups groups = Expand(koi, "2\n\xC4\xCF\xCD/A\n" + std::string(40, 'x') + "\n", &stats);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (std::vector<std::string>{"\xC4\xCE\xCC", "\xC4\xCE\xCC\xC0"}));
    EXPECT_EQ(stats.leftOut, 1u);  // the 40-letter word

    // A character with no place in Windows-1251 (Greek alpha) is left out.
    groups = Expand("SET UTF-8\n", "1\n\xCE\xB1\xCE\xB2\n", &stats);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(stats.leftOut, 2u);
}

TEST(HunspellAffixesTest, LinesNotUnderstoodAreNamed) {
    struct Case {
        const char* aff;
        const char* message;
    } cases[] = {
        {"SET UTF-8\nCOMPOUNDMIN 3\n", "line 2: not understood: COMPOUNDMIN 3"},
        {"SET ISO8859-7\n", "line 1: encoding not supported"},
        {"FLAG long\n", "line 1: only single-character flags"},
        {"SFX A Y 1\nSFX A 0 s/B .\n", "line 2: affixes on affixes"},
        {"SFX A Y 2\nSFX A 0 s .\n", "ends inside the rules"},
        {"SFX A X 1\n", "line 1: cross product must be Y or N"},
    };
    for (const Case& c : cases) {
        HunspellAffixes affixes;
        try {
            affixes.LoadAffixes(c.aff);
            ADD_FAILURE() << c.aff;
        } catch (const AffixError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(HunspellAffixesTest, WrittenFileRoutesEveryWordToABlockHoldingIt) {
    std::string dic = "300\n";
    for (int i = 0; i < 300; ++i) dic += "w" + std::string(1, char('a' + i % 26)) + std::to_string(i) + "y/SP\n";
    const Groups groups = Expand(kAff, dic);
    TestFolder folder;
    WriteDictionary(folder.SystemPath("t.spl").c_str(), groups, {5});
    DictionaryFromFile reader;
    reader.Open(folder.SystemPath("t.spl").c_str());
    for (const auto& group : groups) {
        for (const std::string& word : group) {
            // Further blocks are only named from an occurrence, so a word
            // found at all stands in the block SelectEntry chose.
            ASSERT_EQ(reader.Contains(word.c_str()), 1) << word;
            ASSERT_LT(reader.SelectEntry(word.c_str()), reader.EntryCount());
        }
    }
}

}  // namespace
