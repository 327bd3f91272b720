// The tokenizer of script source.
//
// Source is 8-bit text (Windows-1251). `ScriptLexer` holds a private copy of
// it and hands out one token at a time with its kind and a 32-bit value;
// the current token ({offset, length} in the source) is what every compiled
// instruction records and what a compile error points at. The lexer itself
// knows nothing of text blocks: it answers "{/" and "%}" as tokens and the
// compiler runs the text scanner after them.
//
// Numbers: decimal and "0x" hexadecimal integers (wrapping modulo 2^32), and
// doubles with a "." or an exponent ("1.", ".5", "1e3", "2.5E-3").
// Strings: '...' with '' for a quote, and "..." with the escapes \n \r \t,
// three octal digits, and a backslash before any other byte for that byte.
// Comments: "#" and "//" to the line end, "/* ... */".
//
// Errors (the current token then reaches the failing byte): 7000 an
// identifier over 32 bytes, 7009 a byte that starts no token, 7017 a "/*"
// comment without its end, 7025 a string without its closing quote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Stream;

// Token kinds; the numbers are the compiler's contract.
enum TokenKind : uint16_t {
    kTokNothing = 0,       // a comment was skipped: ask again
    kTokEnd = 1,           // end of the source, or a blank when blanks count
    kTokInteger = 2,       // value: the integer
    kTokIdentifier = 3,    // value: its source offset
    kTokComma = 5,
    kTokOpenParen = 6,
    kTokCloseParen = 7,
    kTokOpenBrace = 8,
    kTokCloseBrace = 9,
    kTokOperator = 10,     // value: operator index
    kTokText = 11,         // a run of literal text (text scanner)
    kTokTextStart = 12,    // "{/"
    kTokTextEnd = 13,      // "/}"
    kTokSemicolon = 14,
    kTokInsertEnd = 15,    // end of an inserted expression (text scanner)
    kTokCompound = 17,     // operator directly followed by "="; value: operator index
    kTokKeyword = 18,      // value: keyword number
    kTokCodeStart = 21,    // "{%"
    kTokCodeEnd = 22,      // "%}"
    kTokConstant = 23,     // value: constant number
    kTokOpenBracket = 31,
    kTokCloseBracket = 32,
    kTokString = 34,
    kTokIn = 35,
    kTokDouble = 40,
};

// Operator indexes.
enum OperatorIndex : int32_t {
    kOperQuestion = 0,
    kOperColon = 1,
    kOperAssign = 2,
    kOperAdd = 4,
    kOperSubtract = 5,
    kOperMultiply = 6,
    kOperDivide = 7,
    kOperRemainder = 8,
    kOperLess = 9,
    kOperGreater = 10,
    kOperLessEqual = 11,
    kOperGreaterEqual = 12,
    kOperShiftLeft = 13,
    kOperShiftRight = 14,
    kOperShiftRightUnsigned = 15,
    kOperEqual = 16,
    kOperNotEqual = 17,
    kOperNot = 18,
    kOperBitOr = 19,
    kOperBitAnd = 20,
    kOperBitXor = 21,
    kOperOr = 22,
    kOperAnd = 23,
    kOperComplement = 24,
    kOperIncrement = 25,
    kOperDecrement = 26,
    kOperComma = 27,  // never made by the lexer: "," is its own token
    kOperDot = 28,
    kOperatorCount = 29,
};

// Keyword numbers: positions in the keyword list, from 1.
enum KeywordNumber : int32_t {
    kKwIf = 1,
    kKwElse,
    kKwFor,
    kKwWhile,
    kKwBreak,
    kKwContinue,
    kKwFunction,
    kKwReturn,
    kKwVar,
    kKwWith,
    kKwSynchronized,
    kKwTry,
    kKwCatch,
    kKwFinally,
    kKwThrow,
};

// Constant words: positions in the constant list, from 1.
enum ConstantNumber : int32_t {
    kConstNull = 1,
    kConstTrue,
    kConstFalse,
    kConstThis,
    kConstNew,
};

// A stretch of source: the current token, or the token an instruction or
// an open construct remembers.
struct SourceToken {
    uint32_t offset = 0;
    uint32_t length = 0;
};

constexpr uint32_t kMaxIdentifierLength = 32;

class ScriptLexer {
public:
    // Copies the source from its start to its end. Errors: what the stream
    // raises, 652.
    explicit ScriptLexer(Stream& source);
    ScriptLexer(const ScriptLexer&) = delete;
    ScriptLexer& operator=(const ScriptLexer&) = delete;
    virtual ~ScriptLexer() = default;

    // The next token: its kind, with its value in value, and the current
    // token set to it. With skipBlanks false a blank (any byte below "!")
    // is not skipped but answered as kTokEnd, the position left on it.
    // Errors: 7000, 7009, 7017, 7025.
    uint16_t ReadToken(int32_t& value, bool skipBlanks);

    // Measures the string literal whose opening quote is at `at`: the
    // number of source bytes, quotes included; the decoded bytes are
    // appended to out when given. Errors: 7025.
    uint32_t ScanString(uint32_t at, std::string* out);
    // Reads a double at `at`: true with at moved past it and the value in
    // out (when given); false with at unchanged when the text is no double.
    bool ReadDouble(uint32_t& at, double* out) const;
    // Reads a decimal, or "0x" hexadecimal, integer at `at`, moving at past
    // its digits; wraps modulo 2^32.
    uint32_t ReadInteger(uint32_t& at) const;

    const SourceToken& CurrentToken() const { return token; }
    uint32_t Position() const { return pos; }
    uint32_t SourceSize() const { return uint32_t(src.size()); }
    // The source bytes of a token. Requires: it lies inside the source.
    const uint8_t* TokenBytes(const SourceToken& t) const { return src.data() + t.offset; }

protected:
    // Where the lexer stands: restored after a look-ahead.
    struct Mark {
        uint32_t pos;
        SourceToken token;
    };
    Mark Save() const { return Mark{pos, token}; }
    void Restore(const Mark& m) {
        pos = m.pos;
        token = m.token;
    }
    // Raises code with the current token stretched to the position.
    [[noreturn]] void Fail(int32_t code);
    uint8_t At(uint32_t i) const { return i < src.size() ? src[i] : 0; }

    std::vector<uint8_t> src;  // the whole source
    uint32_t pos = 0;          // next byte to read
    SourceToken token;         // the current token

private:
    // Operators and punctuation starting with c (already read).
    uint16_t ReadOperator(uint8_t c, int32_t& value);
    // A comment whose opening is read; false when c starts none.
    bool SkipComment(uint8_t c);
};
