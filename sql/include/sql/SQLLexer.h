// The SQL lexer: cuts a statement into tokens, recognises keywords through a
// fixed vocabulary and reads the date escape clause {d 'yyyy-mm-dd'}.
//
// Keywords are recognised only in capitals; a name in double quotation marks
// is always an identifier. There is no escape for a quotation mark inside a
// quoted text: the first closing mark ends it. Greater-or-equal is written
// "=>" and less-or-equal "=<" (">=" is two tokens). A word keeps its first
// 255 characters; a quoted text or escape over 255 characters is refused
// (cutting it would change what the statement finds).
#pragma once

#include <cstdint>

#include "core/Arrays.h"

// Token codes the scanner produces (keywords carry their own codes).
enum SQLToken : int32_t {
    kTokEnd = 0,
    kTokSelect = 1, kTokAll = 2, kTokDistinct = 3, kTokFrom = 4, kTokWhere = 5, kTokOrder = 6,
    kTokBy = 7, kTokOr = 8, kTokAnd = 9, kTokIs = 10, kTokNot = 11, kTokFalse = 12, kTokTrue = 13,
    kTokBetween = 14, kTokLike = 15,
    kTokLiteral = 16,  // text in single quotes
    kTokPercent = 17, kTokAmpersand = 18,
    kTokIdentifier = 19,  // a word that is no keyword, or a name in double quotes
    kTokOpen = 20, kTokClose = 21, kTokStar = 22, kTokPlus = 23, kTokComma = 24, kTokMinus = 25,
    kTokPoint = 26, kTokSlash = 27, kTokColon = 28, kTokSemicolon = 29, kTokNotEqual = 30,
    kTokLess = 31, kTokGreater = 32, kTokQuestion = 33, kTokUnderscore = 34, kTokBar = 35,
    kTokGreaterEqual = 36,  // "=>"
    kTokLessEqual = 37,     // "=<"
    kTokEqual = 38,
    kTokNumber = 39,
    kTokDate = 40,  // date escape clause; text is the quoted date
    kTokUpdate = 41, kTokDelete = 42, kTokNull = 43,
    kTokStarEqual = 44, kTokEqualStar = 45,
    kTokJoin = 46, kTokCross = 47, kTokInner = 48, kTokOuter = 49, kTokUnion = 50, kTokLeft = 51,
    kTokRight = 52, kTokFull = 53, kTokUsing = 54, kTokAsc = 55, kTokDesc = 56, kTokNatural = 57,
    kTokAs = 58, kTokOid = 59,
};

constexpr uint32_t kMaxTokenText = 255;  // characters of a token text without its NUL

// A read-only table of {word, code} in 32 hash chains; exact, case-sensitive
// lookup.
class FixedVocabulary {
public:
    struct Word {
        const char* word;
        int32_t code;
    };

    // Requires: words outlives the vocabulary. Entries go to the head of their
    // chain in table order.
    FixedVocabulary(const Word* words, uint32_t count);
    FixedVocabulary(const FixedVocabulary&) = delete;
    FixedVocabulary& operator=(const FixedVocabulary&) = delete;

    // The word's code, 0 when absent.
    int32_t Lookup(const char* word) const;

    // Chain of a word: 13, each byte XOR ((byte + 613) mod 256), AND 31.
    static uint32_t Chain(const char* word);

private:
    struct Entry {
        const Word* word;
        const Entry* next;
    };
    static constexpr uint32_t kChains = 32;
    const Entry* chains[kChains] = {};
    Entry entries[64];  // both vocabularies fit
};

// The 32 keywords, and the functions "ASCII" 1 and "RTF" 2.
const FixedVocabulary& KeywordVocabulary();
const FixedVocabulary& FunctionVocabulary();

class SQLLexer {
public:
    struct Token {
        int32_t code;
        char text[kMaxTokenText + 1];  // NUL-terminated
        int32_t offset;                // where its scan began
    };

    // Without text: a lexer that only replays tokens pushed onto it.
    SQLLexer() = default;
    explicit SQLLexer(const char* statement) : text(statement) {}
    SQLLexer(const SQLLexer&) = delete;
    SQLLexer& operator=(const SQLLexer&) = delete;

    // Scans the next token of the text into buffer (256 bytes) and answers
    // its code. Errors: SQLSyntaxError 9 (a digit word that is no number),
    // 4 (a quoted text or escape over 255 characters); SQLEscapeError 1, 2.
    int32_t ScanToken(char* buffer);
    // The next token: the last pushed one when any, else a scanned one. Its
    // text and offset are copied out when asked. Errors: those of ScanToken.
    int32_t NextToken(char* buffer = nullptr, int32_t* offset = nullptr);
    int32_t NextToken(KString& buffer, int32_t* offset = nullptr);
    // The current token comes back from the next NextToken (last in, first
    // out). Errors: 652.
    void PushBack();
    // Pushes a token of elsewhere, as a replay lexer is filled.
    void PushToken(const Token& token);

    const Token& Current() const { return current; }
    // The keyword code of word, or 19 when it is no keyword.
    static int32_t LookupKeyword(const char* word);

private:
    int32_t ScanQuoted(char close, char* buffer, int32_t start);
    int32_t ScanEscape(char* buffer, int32_t start);

    KString text;             // the statement
    uint32_t position = 0;    // read offset into text
    Token current{};          // the last token read
    UnsortCore<Token, 10, 1> pushed;  // pushback stack, top last
};
