// The word splitters: a table of string cases, hyphenated lines of paged texts, the number and date recogniser,
// and where the walk ends its words.
#include "database/wordindex/SplitWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestLanguage.h"
#include "core/DateTime.h"
#include "database/wordindex/TextWordSearch.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "testsupport/TestFolder.h"
#include "wordindex/NumberDateRecognizer.h"

// Russian test words in Windows-1251:
#define MAYA "\xCC\xC0\xDF"                          // "MAYA" (of May)
#define MAY_NOM "\xCC\xC0\xC9"                       // "MAY" (nominative)
#define MAYA_LOWER "\xEC\xE0\xFF"
#define GODA "\xC3\xCE\xC4\xC0"                      // "GODA" (of the year)
#define G_UPPER "\xC3"
#define G_LOWER "\xE3"
#define MOSKVA "\xCC\xEE\xF1\xEA\xE2\xE0"            // "Moskva"
#define MOSKVA_UPPER "\xCC\xCE\xD1\xCA\xC2\xC0"

namespace {

struct Word {
    std::string text;
    int position;
    int kind;
    bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Word& w) {
    return out << '"' << w.text << "\"@" << w.position << ':' << w.kind;
}

// A number word: the integer right-aligned in 13 places.
std::string Num(const std::string& text) {
    const size_t point = text.find('.');
    return std::string(13 - point, ' ') + text;
}

void Collect(char* word, int32_t position, int kind, uint32_t number, void* user) {
    auto* words = static_cast<std::vector<Word>*>(user);
    EXPECT_EQ(number, words->size());  // numbered in order from the counter
    words->push_back({word, position, kind});
}

enum Mode { kFull = 0, kWordsOnly = 1 };

// The string goes to the splitter in a heap block of exactly its size, so
// that reading past its NUL is caught by the address sanitizer.
std::vector<Word> Split(const std::string& text, Mode mode, int upcase = 0) {
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back(0);
    std::vector<Word> words;
    uint32_t counter = 0;
    SplitWords(exact.data(), &Collect, &TestLanguage(), upcase, &counter, mode, &words);
    EXPECT_EQ(counter, words.size());
    return words;
}

std::vector<Word> SplitText(const std::string& text, Mode mode, int upcase = 0) {
    VirtualText paged;
    paged.Write(text.data(), uint32_t(text.size()));
    paged.Seek(0);
    std::vector<Word> words;
    uint32_t counter = 0;
    SplitTextWords(paged, paged.Size(), &Collect, const_cast<LanguageSpecificInfo*>(&TestLanguage()), upcase,
                   &counter, mode, &words);
    return words;
}

// Russian locale (dd.MM.yyyy) and a clock in 2026 for the date parser.
class SplitWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetConfigFolder(folder.HostPath("").string());
        platform::ReloadUserLocale();
        SYSTEMTIME t{2026, 5, 0, 17, 10, 30, 15, 250};
        platform::SetFixedLocalTime(&t);
    }
    void TearDown() override {
        platform::SetFixedLocalTime(nullptr);
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
    }
    TestFolder folder;
};

struct Case {
    std::string text;
    Mode mode;
    int upcase;
    std::vector<Word> words;
};

TEST_F(SplitWordsTest, StringSplitterCases) {
    const std::string long40(40, 'q');
    const Case cases[] = {
        {"12 " MAYA " 1999 " GODA, kFull, 0, {{"19990512", 0, 2}}},
        {"12 " MAYA " 1999 " G_LOWER ". " MOSKVA, kFull, 1, {{"19990512", 0, 2}, {MOSKVA_UPPER, 15, 0}}},
        {"12 " MAYA " 1999", kFull, 0, {{Num("12.000"), 0, 1}, {MAYA, 3, 0}, {Num("1999.000"), 7, 1}}},
        // The nominative is no month.
        {"12 " MAY_NOM " 1999 " GODA,
         kFull,
         0,
         {{Num("12.000"), 0, 1}, {MAY_NOM, 3, 0}, {Num("1999.000"), 7, 1}, {GODA, 12, 0}}},
        {"5 JAN 99 text", kFull, 0, {{"19990105", 0, 2}, {"text", 9, 0}}},
        {"12.05.99,", kFull, 0, {{"19990512", 0, 2}}},
        {"12.5.99", kFull, 0, {{Num("12.500"), 0, 1}, {Num("99.000"), 5, 1}}},
        {"12.05.199", kFull, 0, {{Num("12.050"), 0, 1}, {Num("199.000"), 6, 1}}},
        {"12-05-1999", kFull, 0, {{"19990512", 0, 2}}},
        // The year is read beyond the token; the token alone is consumed.
        {"12-05- abc", kFull, 0, {{"19000512", 0, 2}, {"abc", 7, 0}}},
        {"12/05", kFull, 0, {{"12/05", 0, 0}}},
        {"2-\xC9", kFull, 0, {{"2-\xC9", 0, 0}}},
        {"007", kFull, 0, {{Num("007.000"), 0, 1}}},
        {"3,14159", kFull, 0, {{Num("3.141"), 0, 1}}},
        {"12.05.1999", kWordsOnly, 0, {{"12", 0, 0}, {"05", 3, 0}, {"1999", 6, 0}}},
        {"abc " + long40, kWordsOnly, 1, {{"ABC", 0, 0}, {std::string(31, 'Q'), 4, 0}}},
        // A text that ends right after the day's separator or inside the
        // month field holds no numeric date.
        {"5.", kFull, 0, {{Num("5.000"), 0, 1}}},
        {"5.1", kFull, 0, {{Num("5.100"), 0, 1}}},
        {"5.12", kFull, 0, {{Num("5.120"), 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Split(c.text, c.mode, c.upcase), c.words);
    }
}

TEST_F(SplitWordsTest, PagedSplitterJoinsHyphenatedLines) {
    const Case cases[] = {
        {"ABC-DEF", kWordsOnly, 0, {{"ABC-DEF", 0, 0}}},
        {"ABC-\n  DEF", kWordsOnly, 0, {{"ABCDEF", 0, 0}}},
        {"ABC-\r\nDEF", kWordsOnly, 0, {{"ABC", 0, 0}, {"DEF", 6, 0}}},
        {"ABC- DEF", kWordsOnly, 0, {{"ABC", 0, 0}, {"DEF", 5, 0}}},
        {"- ABC", kWordsOnly, 0, {{"ABC", 2, 0}}},
        {"-ABC", kWordsOnly, 0, {{"-ABC", 1, 0}}},
        {std::string("AB\0C\1D", 6) + " e", kWordsOnly, 1, {{"ABCD", 0, 0}, {"E", 7, 0}}},
        {std::string(40, 'x') + "-\ny", kWordsOnly, 0, {{std::string(31, 'x'), 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitText(c.text, c.mode, c.upcase), c.words);
    }
}

TEST_F(SplitWordsTest, RecognizerNumbersAndDates) {
    const Case cases[] = {
        {"12 " MAYA " 1999 " GODA, kFull, 1, {{"19990512", 0, 2}}},
        {"12 " MAYA_LOWER " 1999 " G_LOWER ". " MOSKVA, kFull, 0, {{"19990512", 0, 2}, {MOSKVA, 15, 0}}},
        {"12 " MAYA " 1999" G_UPPER " x", kFull, 0, {{"19990512", 0, 2}, {"x", 13, 0}}},
        {"12 05 1999", kFull, 0, {{"19990512", 0, 2}}},
        {"12/05/1999 x", kFull, 0, {{"19990512", 0, 2}, {"x", 11, 0}}},
        {"5 JAN 99 text", kFull, 0, {{"19990105", 0, 2}, {"text", 9, 0}}},
        {"007", kFull, 0, {{Num("7.000"), 0, 1}}},
        {"3,14159", kFull, 0, {{Num("3.141"), 0, 1}}},
        {"12.5", kFull, 0, {{Num("12.500"), 0, 1}}},
        {"40.25 x", kFull, 0, {{Num("40.250"), 0, 1}, {"x", 6, 0}}},
        // February has no 31st: each number is tried as a day in turn.
        {"31 02 1999", kFull, 0, {{Num("31.000"), 0, 1}, {Num("2.000"), 3, 1}, {Num("1999.000"), 6, 1}}},
        {"12 " MAYA, kFull, 0, {{Num("12.000"), 0, 1}, {MAYA, 3, 0}}},
        {"12 apples", kFull, 0, {{Num("12.000"), 0, 1}, {"apples", 3, 0}}},
        {"12.05.1999", kWordsOnly, 0, {{"12", 0, 0}, {"05", 3, 0}, {"1999", 6, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitText(c.text, c.mode, c.upcase), c.words);
    }
}

struct Ended {
    std::string text;
    int32_t position;
    uint32_t end;
    bool operator==(const Ended&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ended& w) {
    return out << '"' << w.text << "\"@" << w.position << '-' << w.end;
}

// The full walk's words with the ends it reports; a nonzero stopAfter stops
// the walk after that many words.
std::vector<Ended> WalkEnds(const std::string& text, size_t stopAfter = 0) {
    struct Walk {
        WordWalkControl control;
        std::vector<Ended> words;
        size_t stopAfter;
    } walk{{}, {}, stopAfter};
    VirtualText paged;
    paged.Write(text.data(), uint32_t(text.size()));
    paged.Seek(0);
    uint32_t counter = 0;
    SplitTextWords(
        paged, paged.Size(),
        [](char* word, int32_t position, int, uint32_t, void* user) {
            auto* w = static_cast<Walk*>(user);
            w->words.push_back({word, position, w->control.wordEnd});
            w->control.stop = w->words.size() == w->stopAfter;
        },
        const_cast<LanguageSpecificInfo*>(&TestLanguage()), 0, &counter, kFull, &walk, &walk.control);
    return walk.words;
}

// Every word carries its own end, also one the recogniser held back until
// the next word had ended, and a number or date joined from several words
// ends with its last part.
TEST_F(SplitWordsTest, RecognizerReportsEachWordsOwnEnd) {
    const struct {
        std::string text;
        std::vector<Ended> words;
    } cases[] = {
        {"N 47, \xE2", {{"N", 0, 1}, {Num("47.000"), 2, 4}, {"\xE2", 6, 7}}},
        {"N 47. \xC2", {{"N", 0, 1}, {Num("47.000"), 2, 4}, {"\xC2", 6, 7}}},
        {"N 5 \xE2", {{"N", 0, 1}, {Num("5.000"), 2, 3}, {"\xE2", 4, 5}}},
        {"12.03.2015 x", {{"20150312", 0, 10}, {"x", 11, 12}}},
        {"12,5 x", {{Num("12.500"), 0, 4}, {"x", 5, 6}}},
        {"12  03  2015, x", {{"20150312", 0, 12}, {"x", 14, 15}}},
        {"12 " MAYA " 1999 " GODA " x", {{"19990512", 0, 11}, {"x", 17, 18}}},
        {"31 02 1999", {{Num("31.000"), 0, 2}, {Num("2.000"), 3, 5}, {Num("1999.000"), 6, 10}}},
        {"12 " MAYA " x", {{Num("12.000"), 0, 2}, {MAYA, 3, 6}, {"x", 7, 8}}},
        {"7, 8", {{Num("7.800"), 0, 4}}},
    };
    for (const auto& c : cases) EXPECT_EQ(WalkEnds(c.text), c.words) << c.text;
    // A stop after a held number lets no word out after it.
    EXPECT_EQ(WalkEnds("N 47, b c", 2), (std::vector<Ended>{{"N", 0, 1}, {Num("47.000"), 2, 4}}));
}

TEST_F(SplitWordsTest, RecognizerSetsLastDateTextLength) {
    LastDateTextLength = 0;
    SplitText("on 12 05 1999 x", kFull);
    EXPECT_EQ(LastDateTextLength, 10u);
    SplitText("12/05/1999", kFull);
    EXPECT_EQ(LastDateTextLength, 10u);
}

TEST_F(SplitWordsTest, HashWordAndMonths) {
    EXPECT_EQ(HashWord("AB"), 1u * 35 + 2);
    EXPECT_EQ(HashWord("ab"), HashWord("AB"));
    EXPECT_EQ(HashWord("\xC0\xC1"), HashWord("\xE0\xE1"));  // Cyrillic, either case
    EXPECT_EQ(HashWord("ABCDEFGH"), HashWord("ABCDEFXY"));   // six letters count
    EXPECT_EQ(HashWord("\xA8"), 0u);                         // "YO" is no hash letter
    EXPECT_EQ(HashWord(""), 0u);

    const uint8_t* upper = TestLanguage().Table(2);
    EXPECT_EQ(MonthIndex("dec", upper), 11);
    EXPECT_EQ(MonthIndex(MAYA_LOWER, upper), 16);
    EXPECT_EQ(MonthIndex(MAY_NOM, upper), -1);
    EXPECT_EQ(MonthIndex("AN", upper), -1);
    EXPECT_EQ(MonthIndex("NFE", upper), -1);  // inside the table, not an entry

    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_EQ(WordAsDate("12.05.1999"), MakePackedDate(1999, 5, 12));
    EXPECT_EQ(WordAsDate("12"), 0u);
    EXPECT_EQ(WordAsDate("31.02.1999"), 0u);
    EXPECT_EQ(WordAsDate("x12.05.1999"), 0u);
}

TEST_F(SplitWordsTest, RegisteredSplitterServesForEachWord) {
    RegisterWordSplitter();
    VirtualText paged;
    paged.Write("one two", 7);
    paged.Seek(4);
    std::vector<Word> words;
    uint32_t counter = 5;  // numbering goes on from the caller's counter
    paged.ForEachWord(3, [](char* word, int32_t position, int kind, uint32_t number, void* user) {
        static_cast<std::vector<Word>*>(user)->push_back({word, position, int(number) * 10 + kind});
    }, const_cast<LanguageSpecificInfo*>(&TestLanguage()), 1, &counter, 1, &words);
    EXPECT_EQ(words, (std::vector<Word>{{"TWO", 4, 50}}));
    EXPECT_EQ(counter, 6u);
    EXPECT_EQ(paged.Tell(), 7u);
}

TEST_F(SplitWordsTest, FindDateInText) {
    struct {
        const char* text;
        PackedDate date;
    } cases[] = {
        {"Order 19991231 of the ministry", MakePackedDate(1999, 12, 31)},
        {"19990231 is no date, 20000229 is", MakePackedDate(2000, 2, 29)},
        {"signed 12 " MAYA " 1999 " G_LOWER ". 20000101", MakePackedDate(1999, 5, 12)},
        {"19990512.5 and 12", 0},
        {"no dates here", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VirtualText paged;
        paged.Write(c.text, uint32_t(strlen(c.text)));
        paged.Seek(0);
        PackedDate found = 0;
        EXPECT_EQ(FindDateInText(paged, TestLanguage(), &found), c.date ? 1 : 0);
        EXPECT_EQ(found, c.date);
    }
}

class WordAnchorTest : public SplitWordsTest {
protected:
    void SetUp() override {
        SplitWordsTest::SetUp();
        RegisterWordSplitter();
    }
    static LanguageSpecificInfo* Language() { return const_cast<LanguageSpecificInfo*>(&TestLanguage()); }
    static int HashWords(VirtualText& text, uint32_t hashes[8], uint32_t* end = nullptr) {
        return text.HashWords(hashes, ~0u, Language(), end);
    }
    static void Load(VirtualText& text, const std::string& bytes) {
        text.Write(bytes.data(), uint32_t(bytes.size()));
        text.Seek(0);
    }
    static int Find(const std::string& bytes, const uint32_t hashes[8], uint32_t* at, uint32_t limit = ~0u) {
        VirtualText text;
        Load(text, bytes);
        int found = text.FindHashedWords(hashes, limit, Language());
        *at = text.Tell();
        return found;
    }
};

TEST_F(WordAnchorTest, PlaceIsFoundAgainAfterAnEditBeforeIt) {
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
    VirtualText text;
    Load(text, words);
    text.Seek(6);
    uint32_t hashes[8], end = 0;
    ASSERT_EQ(HashWords(text, hashes, &end), 8);
    EXPECT_EQ(hashes[0], WordHash("beta"));
    EXPECT_EQ(end, words.find(" kappa"));  // just past "iota"

    uint32_t at = 0;
    EXPECT_EQ(Find("new words first. " + words, hashes, &at), 1);
    EXPECT_EQ(at, 17u + 6u);
    // One of the eight words changed: the place is gone.
    EXPECT_EQ(Find("alpha beta gamma delta EPSILON zeta eta theta iota kappa", hashes, &at), 0);

    // A run that starts inside a partial match ("A A" then "A A B...").
    VirtualText record;
    Load(record, "A A B C D E F G");
    ASSERT_EQ(HashWords(record, hashes), 8);
    EXPECT_EQ(Find("x A A A B C D E F G", hashes, &at), 1);
    EXPECT_EQ(at, 4u);
}

// Places at and after numbers that the full walk holds back: the anchor's
// end is its own eighth word's, and the place is found again after an edit.
TEST_F(WordAnchorTest, PlaceAfterAHeldNumberIsFoundAgain) {
    const std::string words = "act N 47, b item 12,5 of 12.03.2015 and 5 in force";
    // Where each record starts, and the text its eighth word ends before.
    const struct {
        const char* from;
        const char* endsBefore;
    } places[] = {{"N 47", ".03."}, {"47,", ".2015"}, {"b item", " and"}, {"5 of", " force"}, {"2015", ""}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.from);
        VirtualText text;
        Load(text, words);
        const uint32_t place = uint32_t(words.find(p.from));
        text.Seek(place);
        uint32_t hashes[8], end = 0;
        ASSERT_GE(HashWords(text, hashes, &end), 1);
        EXPECT_EQ(end, *p.endsBefore ? words.find(p.endsBefore) : words.size());
        uint32_t at = 0;
        EXPECT_EQ(Find("new words first. " + words, hashes, &at), 1);
        EXPECT_EQ(at, 17u + place);
    }
}

TEST_F(WordAnchorTest, ShortRecordMatchesOnlyAtTheEndOfTheRange) {
    const std::string words = "one two three four";
    VirtualText text;
    Load(text, words);
    text.Seek(8);
    uint32_t hashes[8];
    ASSERT_EQ(HashWords(text, hashes), 2);
    EXPECT_EQ(hashes[2], 0u);

    uint32_t at = 0;
    EXPECT_EQ(Find(words, hashes, &at), 1);
    EXPECT_EQ(at, 8u);
    EXPECT_EQ(Find(words + " five", hashes, &at), 0);
    EXPECT_EQ(Find(words + " five", hashes, &at, uint32_t(words.size())), 1);
}

}  // namespace
