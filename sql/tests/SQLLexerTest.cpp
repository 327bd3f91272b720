// SQLLexer: tokens of texts, every keyword's code, the vocabulary's chain hash, errors, long texts and push-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SQLErrors.h"
#include "sql/SQLLexer.h"

namespace {

// A token as the tests compare it, by code and text; the offset is left out and checked
// separately.
struct Tok {
    int32_t code;
    std::string text;
    bool operator==(const Tok& o) const { return code == o.code && text == o.text; }
};

// GoogleTest finds this function by its name and argument type and uses it to print tokens in
// failure messages. It has to stay in the namespace of Tok.
void PrintTo(const Tok& t, std::ostream* os) { *os << t.code << ":'" << t.text << "'"; }

// Every token up to and including the end.
std::vector<Tok> Tokens(const char* text) {
    SQLLexer lexer(text);
    std::vector<Tok> out;
    // Holds the longest token text, 255 characters, and its closing zero.
    char buffer[256];
    for (;;) {
        int32_t code = lexer.NextToken(buffer);
        out.push_back({code, buffer});
        // The end has code 0 and is added before returning, so each expected list closes with {0,
        // ""}.
        if (code == 0) return out;
    }
}

// Two-character operators come as one token that keeps only the first character as text: "=>" is
// 36 with "=". The usual ">=" is no such pair and gives two tokens, 32 and 38. Keywords count in
// upper case only, so "select" is a plain word, 19.
TEST(SQLLexerTest, TokensOfTexts) {
    struct Case {
        const char* text;
        // Some texts split in unexpected ways. A doubled quote does not escape a quote but ends
        // one text and starts another, an underscore parts a word in two, and a quoted text
        // without its end runs to the end of the input. Inside braces, whatever stands between the
        // quoted text and "}" is skipped.
        std::vector<Tok> tokens;
    } cases[] = {
        {"select", {{19, "select"}, {0, ""}}},
        {"Select", {{19, "Select"}, {0, ""}}},
        {"A>=B", {{19, "A"}, {32, ">"}, {38, "="}, {19, "B"}, {0, ""}}},
        {"A=>B", {{19, "A"}, {36, "="}, {19, "B"}, {0, ""}}},
        {"A=<B<=C<>D*=E=*F", {{19, "A"}, {37, "="}, {19, "B"}, {31, "<"}, {38, "="}, {19, "C"}, {30, "<"},
                              {19, "D"}, {44, "*"}, {19, "E"}, {45, "="}, {19, "F"}, {0, ""}}},
        {"007", {{39, "007"}, {0, ""}}},
        {"1.5", {{39, "1"}, {26, "."}, {39, "5"}, {0, ""}}},
        {"FIELD_NAME", {{19, "FIELD"}, {34, "_"}, {19, "NAME"}, {0, ""}}},
        {"{d '2001-02-03'}", {{40, "2001-02-03"}, {0, ""}}},
        {"{d\t'x' junk }A", {{40, "x"}, {19, "A"}, {0, ""}}},
        {"'ab''cd'", {{16, "ab"}, {16, "cd"}, {0, ""}}},
        {"\"SELECT\"", {{19, "SELECT"}, {0, ""}}},
        {"   \t\r\n ", {{0, ""}}},
        {"'abc", {{16, "abc"}, {0, ""}}},
        {"%&()+,-/:;?|", {{17, "%"}, {18, "&"}, {20, "("}, {21, ")"}, {23, "+"}, {24, ","}, {25, "-"},
                          {27, "/"}, {28, ":"}, {29, ";"}, {33, "?"}, {35, "|"}, {0, ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(SQLLexerTest, EveryKeywordGivesItsCode) {
    const std::pair<const char*, int32_t> keywords[] = {
        {"SELECT", 1}, {"ALL", 2},     {"DISTINCT", 3}, {"FROM", 4},    {"WHERE", 5},  {"ORDER", 6},
        {"BY", 7},     {"OR", 8},      {"AND", 9},      {"IS", 10},     {"NOT", 11},   {"FALSE", 12},
        {"TRUE", 13},  {"BETWEEN", 14}, {"LIKE", 15},   {"UPDATE", 41}, {"DELETE", 42}, {"NULL", 43},
        {"JOIN", 46},  {"CROSS", 47},  {"INNER", 48},   {"OUTER", 49},  {"UNION", 50}, {"LEFT", 51},
        {"RIGHT", 52}, {"FULL", 53},   {"USING", 54},   {"ASC", 55},    {"DESC", 56},  {"NATURAL", 57},
        {"AS", 58},    {"OID", 59},
    };
    // Each word is looked up directly and also read through the lexer, so the table and its use
    // are both checked.
    for (const auto& [word, code] : keywords) {
        EXPECT_EQ(SQLLexer::LookupKeyword(word), code) << word;
        EXPECT_EQ(Tokens(word)[0].code, code) << word;
    }
    // A word that is no keyword gets the code of a plain word, 19, whereas the function vocabulary
    // answers 0 for a name it does not know.
    EXPECT_EQ(SQLLexer::LookupKeyword("Select"), 19);
    EXPECT_EQ(FunctionVocabulary().Lookup("ASCII"), 1);
    EXPECT_EQ(FunctionVocabulary().Lookup("RTF"), 2);
    EXPECT_EQ(FunctionVocabulary().Lookup("rtf"), 0);
}

TEST(SQLLexerTest, ChainHash) {
    // 13 ^ (('A' + 613) & 255) = 13 ^ 166 = 171, chain 11.
    EXPECT_EQ(FixedVocabulary::Chain("A"), 11u);
    // With no character to mix in, the start value 13 is itself the chain.
    EXPECT_EQ(FixedVocabulary::Chain(""), 13u);
}

TEST(SQLLexerTest, Errors) {
    struct Case {
        const char* text;
        int32_t syntax;       // SQLSyntaxError code, or 0
        int32_t offset;       // its offset
        int32_t escape;       // SQLEscapeError code, or 0
        const char* keyword;  // its keyword
    } cases[] = {
        {"A 12AB C", 9, 6, 0, ""},
        {"{t '10:00'}", 0, 0, 2, "t"},
        {"{d 2001-02-03}", 0, 0, 1, "d"},
        {"{d '2001-02-03'", 0, 0, 1, "d"},
        {"{d '2001-02-03}", 0, 0, 1, "d"},
    };
    // A case expects one kind of error and has 0 for the other, so an exception of the wrong kind
    // fails on its code. The offset 6 for "A 12AB C" lies behind the whole of "12AB", not at its
    // start.
    for (const Case& c : cases) {
        try {
            Tokens(c.text);
            ADD_FAILURE() << c.text << " raised nothing";
        } catch (const SQLSyntaxError& e) {
            EXPECT_EQ(e.code, c.syntax) << c.text;
            EXPECT_EQ(e.offset, c.offset) << c.text;
            EXPECT_STREQ(e.sqlstate, "42000");
        } catch (const SQLEscapeError& e) {
            EXPECT_EQ(e.code, c.escape) << c.text;
            EXPECT_STREQ(e.escape, c.keyword) << c.text;
            EXPECT_STREQ(e.sqlstate, "22025");
        }
    }
}

// Quoted texts and escapes over 255 characters are refused at their token's
// offset; a word keeps its first 255 characters.
TEST(SQLLexerTest, LongTexts) {
    // One text just fits and the other is a single character too long, which tests the limit from
    // both sides.
    std::string fits(255, 'a'), over(256, 'a');
    EXPECT_EQ(Tokens(("'" + fits + "'").c_str())[0].text, fits);
    EXPECT_EQ(Tokens(("{d '" + fits + "'}").c_str())[0].text, fits);
    EXPECT_EQ(Tokens((over + over).c_str())[0].text, fits);
    for (const std::string& text : {"A '" + over + "'", "A \"" + over, "A {d '" + over + "'}", "A {" + over + " 'x'}"}) {
        try {
            Tokens(text.c_str());
            ADD_FAILURE() << "nothing raised";
        } catch (const SQLSyntaxError& e) {
            EXPECT_EQ(e.code, 4);
            // The offset is where the previous token ended. Here that is 1, the blank behind A,
            // although the quote or brace stands at 2.
            EXPECT_EQ(e.offset, 1);
        }
    }
}

TEST(SQLLexerTest, PushBackIsLastInFirstOut) {
    SQLLexer lexer("A B C");
    int32_t offset;
    lexer.NextToken();
    lexer.NextToken();
    lexer.PushBack();  // B
    char text[256];
    lexer.NextToken(text);  // B again
    lexer.NextToken();      // C
    lexer.PushBack();       // C
    // A token pushed by hand brings its own offset, which NextToken hands back below. B is pushed
    // after C was put back, so B is read first, then C, then the end.
    SQLLexer::Token b{19, "B", 1};
    lexer.PushToken(b);
    KString s;
    EXPECT_EQ(lexer.NextToken(s, &offset), 19);
    EXPECT_STREQ(s.CStr(), "B");
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(lexer.NextToken(text, &offset), 19);
    EXPECT_STREQ(text, "C");
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(lexer.NextToken(), 0);
}

}  // namespace
