// RtfControlWords: exact, case-sensitive lookup, names outside the list refused with 600, and reader actions
// parallel to the words.
#include <gtest/gtest.h>

#include "testsupport/RaisedBy.h"
#include "RtfControlWords.h"

namespace {

// The misses sit close to listed words: "B" differs from "b" (19) only in case, and "pardx" adds
// one letter to "pard", so neither case folding nor a prefix match would pass.
TEST(RtfControlWordsTest, FindIsExactAndCaseSensitive) {
    const struct {
        const char* word;
        int number;
    } cases[] = {
        {"B", -1}, {"", -1}, {"1b", -1}, {"fs", 18}, {"lang", 54}, {"fldinst", 58}, {"rtf", 0},
        {"bkmkend", 100}, {"b", 19}, {"pa", -1}, {"pardx", -1}, {"{", -1}, {"Par", -1},
    };
    // The quotes in the message keep the empty word visible when its row fails.
    for (const auto& c : cases) EXPECT_EQ(RtfControlWords::Find(c.word), c.number) << '"' << c.word << '"';
    // Null counts as a miss, not an error.
    EXPECT_EQ(RtfControlWords::Find(nullptr), -1);
    // Every word finds its own number, chains or not.
    for (int n = 0; n < RtfControlWords::kCount; ++n) EXPECT_EQ(RtfControlWords::Find(RtfControlWords::Name(n)), n);
}

TEST(RtfControlWordsTest, NameOutsideTheListRaises600) {
    // "bkmkend" has number 100, so 101 and -1 are the nearest numbers outside the list on either
    // side.
    EXPECT_EQ(CodeOf([] { RtfControlWords::Name(101); }), 600);
    EXPECT_EQ(CodeOf([] { RtfControlWords::Name(-1); }), 600);
    EXPECT_STREQ(RtfControlWords::Name(63), "cellx");
}

TEST(RtfControlWordsTest, ReaderActionsRunParallelToTheWords) {
    // Find's result is used as the index unchecked. An unlisted word would give -1 and read before
    // the array, so look up only listed words here.
    const RtfReaderAction* actions = RtfReaderActions();
    EXPECT_EQ(actions[RtfControlWords::Find("rquote")].kind, RtfActionKind::kLiteral);
    EXPECT_EQ(actions[RtfControlWords::Find("rquote")].literal, '\'');
    EXPECT_EQ(actions[RtfControlWords::Find("lquote")].literal, '`');
    EXPECT_EQ(actions[RtfControlWords::Find("rdblquote")].literal, '"');
    EXPECT_EQ(actions[RtfControlWords::Find("fldinst")].kind, RtfActionKind::kIgnored);
    EXPECT_EQ(actions[RtfControlWords::Find("lang")].kind, RtfActionKind::kIgnored);
    EXPECT_EQ(actions[RtfControlWords::Find("pngblip")].kind, RtfActionKind::kSkipGroup);
    EXPECT_EQ(actions[RtfControlWords::Find("pard")].kind, RtfActionKind::kHandler);
}

}  // namespace
