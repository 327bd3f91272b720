// ScriptLexer, the tokenizer of Windows-1251 script source: numbers, strings with escapes, comments and operators.
#include "script/Lexer.h"

#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/Stream.h"
#include "script/ScriptErrors.h"
#include "script/ValObj.h"

namespace {

// Member-name lists, searched case-sensitively.
const char kKeywords[] =
    "if\0else\0for\0while\0break\0continue\0function\0return\0var\0with\0synchronized\0try\0catch\0finally\0throw\0";
// ReadToken reports the position of the matched name as the token's value, so reordering either
// list changes what the tokens mean.
const char kConstants[] = "null\0true\0false\0this\0new\0";

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Only ASCII letters and the underscore count, so a Cyrillic byte cannot be part of a name;
// outside strings and comments it ends in the invalid-symbol error.
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsOctal(uint8_t c) { return c >= '0' && c <= '7'; }

// The -1 for any other byte is what ends the hex loop in ReadInteger.
int HexValue(uint8_t c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Copies the whole source into memory, after which all scanning works on offsets into src and the
// stream is no longer needed.
ScriptLexer::ScriptLexer(Stream& source) {
    uint32_t n = source.Size();
    src.resize(n);
    source.Seek(0);
    if (n) source.Read(src.data(), n, MustFill::Yes);
}

// Stretches the current token up to pos before throwing, so that the error covers the text read so
// far. Callers therefore move pos to the place of the failure first. It does not return.
void ScriptLexer::Fail(int32_t code) {
    if (pos > token.offset) token.length = pos - token.offset;
    ThrowError(code);
}

// Reads a decimal or "0x" number and leaves at on the first byte that does not belong to it:
// "0x1F;" gives 31 and stops at the semicolon. The value wraps at 32 bits, so 4294967297 gives 1.
uint32_t ScriptLexer::ReadInteger(uint32_t& at) const {
    uint32_t v = 0;
    if (at + 2 <= src.size() && src[at] == '0' && src[at + 1] == 'x') {
        at += 2;
        for (int h; at < src.size() && (h = HexValue(src[at])) >= 0; ++at) v = v * 16 + uint32_t(h);
        return v;
    }
    for (; at < src.size() && IsDigit(src[at]); ++at) v = v * 10 + uint32_t(src[at] - '0');
    return v;
}

// Reads a number with a fraction or an exponent as a small state machine: "1.5e2" passes through
// 1, 1.5 and 150. It works on a copy of the offset and moves at only on success, so the caller can
// read the same place again as an integer or a dot.
bool ScriptLexer::ReadDouble(uint32_t& at, double* out) const {
    enum { kInteger, kFraction, kExponent } state = kInteger;
    uint32_t p = at;
    double value = 0;
    double scale = 1;
    bool digit = false;  // a digit was seen
    bool mark = false;   // a "." or an exponent mark was met
    bool negative = false;
    while (p < src.size()) {
        uint8_t c = src[p];
        if (state == kInteger) {
            if (IsDigit(c)) {
                value = value * 10 + (c - '0');
                digit = true;
            } else if (c == '.') {
                state = kFraction;
                mark = true;
            } else if (c == 'e' || c == 'E') {
                state = kExponent;
                mark = true;
            } else {
                // Ends plain integers such as "12;" and also hex numbers, where the "x" after the
                // zero lands here; ReadInteger takes both.
                return false;
            }
            ++p;
        } else if (state == kFraction) {
            if (IsDigit(c)) {
                // The scale grows tenfold per digit, so .25 adds 2 / 10 and then 5 / 100.
                scale *= 10;
                value += (c - '0') / scale;
                digit = true;
            } else if (c == 'e' || c == 'E') {
                state = kExponent;
            } else {
                break;
            }
            ++p;
        } else {
            if (c == '-' || c == '+') {
                negative = c == '-';
                ++p;
                continue;
            }
            if (IsDigit(c)) {
                uint32_t e = ReadInteger(p);
                // A zero stays zero however large the exponent.
                if (value != 0) {
                    double power = std::pow(10.0, double(e));
                    value = negative ? value / power : value * power;
                }
            }
            break;
        }
    }
    // A lone "." has no digit and "12" has no mark, so neither counts as a double.
    if (!digit || !mark) return false;
    at = p;
    if (out) *out = value;
    return true;
}

// Scans the string whose opening quote is at offset at and returns its length with both quotes.
// Without out it only measures, which is how ReadToken uses it. The lexer's own pos moves only on
// failure. For 'it''s' the length is 7 and the text is it's.
uint32_t ScriptLexer::ScanString(uint32_t at, std::string* out) {
    uint32_t p = at;
    uint8_t quote = src[p++];
    for (;;) {
        if (p >= src.size()) {
            pos = p;
            Fail(kErrQuoteRequired);
        }
        uint8_t c = src[p];
        // A control byte, line breaks and tabs included, may not stand in a string directly; one
        // in double quotes writes it as an escape.
        if (c < 0x20) {
            pos = p;
            Fail(kErrQuoteRequired);
        }
        ++p;
        if (c == quote) {
            // '' inside a single-quoted string stands for one quote.
            if (quote == '\'' && At(p) == '\'' && p < src.size()) {
                ++p;
                if (out) out->push_back('\'');
                continue;
            }
            return p - at;
        }
        // A backslash is an escape in double quotes only; in single quotes it is an ordinary
        // character.
        if (c != '\\' || quote != '"') {
            if (out) out->push_back(char(c));
            continue;
        }
        if (p >= src.size() || src[p] < 0x20) {
            pos = p;
            Fail(kErrQuoteRequired);
        }
        uint8_t e = src[p++];
        switch (e) {
        case 'n':
            e = 10;
            break;
        case 'r':
            e = 13;
            break;
        case 't':
            e = 9;
            break;
        // An escaped quote or backslash also comes through here and stands for itself.
        default:
            // Three octal digits give a byte; a lone digit stands for itself.
            if (IsOctal(e) && IsOctal(At(p)) && IsOctal(At(p + 1)) && p + 1 < src.size()) {
                // For example, \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A. Values above 255
                // keep their low 8 bits.
                e = uint8_t((e - '0') * 64 + (src[p] - '0') * 8 + (src[p + 1] - '0'));
                p += 2;
            }
            break;
        }
        if (out) out->push_back(char(e));
    }
}

// Expects c to be consumed already, with pos just behind it. When c starts no comment, pos is
// unchanged, so ReadOperator can still take a "/" as division.
bool ScriptLexer::SkipComment(uint8_t c) {
    if (c == '#' || (c == '/' && At(pos) == '/' && pos < src.size())) {
        while (pos < src.size() && src[pos] != '\n') ++pos;
        return true;
    }
    if (c == '/' && At(pos) == '*' && pos < src.size()) {
        ++pos;
        for (;;) {
            if (pos + 1 >= src.size()) {
                // An unclosed comment moves pos to the end of the source, so the error covers
                // everything from its opening.
                pos = uint32_t(src.size());
                Fail(kErrOpenComment);
            }
            if (src[pos] == '*' && src[pos + 1] == '/') {
                pos += 2;
                return true;
            }
            ++pos;
        }
    }
    return false;
}

// Takes the longest operator that starts with c, which is already consumed. Brackets, commas and
// semicolons are told apart by their kind alone and leave value at 0.
uint16_t ScriptLexer::ReadOperator(uint8_t c, int32_t& value) {
    uint8_t next = pos < src.size() ? src[pos] : 0;
    // Operators that also exist as compound assignments when "=" follows.
    auto compound = [&](int32_t index) -> uint16_t {
        value = index;
        // Both kinds carry the same operator index: "+" and "+=" give kOperAdd, and only the token
        // kind tells them apart.
        if (At(pos) == '=' && pos < src.size()) {
            ++pos;
            return kTokCompound;
        }
        return kTokOperator;
    };
    // The extra count is the number of bytes after the first one: 1 for "==", 0 for "=".
    auto op = [&](int32_t index, uint32_t extra) -> uint16_t {
        pos += extra;
        value = index;
        return kTokOperator;
    };
    switch (c) {
    case ',':
        return kTokComma;
    case '(':
        return kTokOpenParen;
    case ')':
        return kTokCloseParen;
    case '{':
        if (next == '/') {
            ++pos;
            return kTokTextStart;
        }
        return kTokOpenBrace;
    case '}':
        return kTokCloseBrace;
    case ';':
        return kTokSemicolon;
    case '[':
        return kTokOpenBracket;
    case ']':
        return kTokCloseBracket;
    case '?':
        return op(kOperQuestion, 0);
    case ':':
        return op(kOperColon, 0);
    case '~':
        return op(kOperComplement, 0);
    case '.':
        return op(kOperDot, 0);
    case '=':
        return next == '=' ? op(kOperEqual, 1) : op(kOperAssign, 0);
    case '!':
        return next == '=' ? op(kOperNotEqual, 1) : op(kOperNot, 0);
    case '+':
        return next == '+' ? op(kOperIncrement, 1) : compound(kOperAdd);
    case '-':
        return next == '-' ? op(kOperDecrement, 1) : compound(kOperSubtract);
    case '*':
        return compound(kOperMultiply);
    case '/':
        return compound(kOperDivide);
    case '%':
        // Tested before the remainder, so a "%" directly followed by "}" ends the code.
        if (next == '}') {
            ++pos;
            return kTokCodeEnd;
        }
        return compound(kOperRemainder);
    case '^':
        return compound(kOperBitXor);
    case '|':
        return next == '|' ? op(kOperOr, 1) : compound(kOperBitOr);
    case '&':
        return next == '&' ? op(kOperAnd, 1) : compound(kOperBitAnd);
    case '<':
        if (next == '<') {
            ++pos;
            return compound(kOperShiftLeft);
        }
        return next == '=' ? op(kOperLessEqual, 1) : op(kOperLess, 0);
    case '>':
        if (next == '>') {
            ++pos;
            // Each further ">" is taken before looking for "=", so ">>>=" becomes one compound
            // token with the unsigned shift.
            if (At(pos) == '>' && pos < src.size()) {
                ++pos;
                return compound(kOperShiftRightUnsigned);
            }
            return compound(kOperShiftRight);
        }
        return next == '=' ? op(kOperGreaterEqual, 1) : op(kOperGreater, 0);
    default:
        Fail(kErrInvalidSymbol);
    }
}

// Reads one token from pos, returns its kind and records its offset and length in token. Comments
// come back as kTokNothing, so the caller has to read on.
uint16_t ScriptLexer::ReadToken(int32_t& value, bool skipBlanks) {
    value = 0;
    uint8_t c;
    for (;;) {
        if (pos >= src.size()) {
            token = SourceToken{uint32_t(src.size()), 0};
            return kTokEnd;
        }
        c = src[pos++];
        if (c >= 0x21) break;
        // With skipBlanks off, a blank ends the reading and is left unread; the caller gets
        // kTokEnd although source may follow.
        if (!skipBlanks) {
            --pos;
            token = SourceToken{pos, 0};
            return kTokEnd;
        }
    }
    uint32_t start = pos - 1;
    // A length of 1 for now gives an error raised early in the token something to point at.
    token = SourceToken{start, 1};
    uint16_t kind;
    if (IsDigit(c) || c == '.') {
        pos = start;
        double d;
        // The number itself is not returned, only its kind and place in the source. Trying this
        // first makes ".5" a double, while the dot in "a.b" falls through to the operator.
        if (ReadDouble(pos, &d)) {
            kind = kTokDouble;
        } else if (c == '.') {
            pos = start + 1;
            value = kOperDot;
            kind = kTokOperator;
        } else {
            // Values from 2147483648 up turn negative: 0xFFFFFFFF becomes -1.
            value = int32_t(ReadInteger(pos));
            kind = kTokInteger;
        }
    } else if (IsLetter(c)) {
        while (pos < src.size() && (IsLetter(src[pos]) || IsDigit(src[pos]))) {
            // A name of exactly the maximum length passes; one more name character fails. This
            // also keeps the copy below within its buffer.
            if (pos - start == kMaxIdentifierLength) {
                ++pos;
                Fail(kErrNameTooLong);
            }
            ++pos;
        }
        char name[kMaxIdentifierLength + 1];
        uint32_t n = pos - start;
        memcpy(name, src.data() + start, n);
        name[n] = 0;
        int32_t k;
        if (strcmp(name, "in") == 0) {
            kind = kTokIn;
        } else if ((k = FindMemberName(kKeywords, name)) != 0) {
            value = k;
            kind = kTokKeyword;
        } else if ((k = FindMemberName(kConstants, name)) != 0) {
            value = k;
            kind = kTokConstant;
        } else {
            // An identifier is passed on as the offset of its first character, not as text.
            value = int32_t(start);
            kind = kTokIdentifier;
        }
    } else if (c == '"' || c == '\'') {
        pos = start + ScanString(start, nullptr);
        kind = kTokString;
    } else if (SkipComment(c)) {
        kind = kTokNothing;
    } else {
        // Reached only after SkipComment has declined, since "/" begins comments as well as
        // division.
        kind = ReadOperator(c, value);
    }
    token.length = pos - start;
    return kind;
}
