// ScriptLexer: tokens, identifier length, errors that mark their place and significant blanks, and template text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CompilerTestSupport.h"
#include "script/Lexer.h"
#include "script/ScriptErrors.h"

using namespace scripttest;
using namespace compilertest;

namespace {

// Every token of source, described as "kind:value" and separated by blanks;
// comments do not show.
std::string Tokens(const std::string& source) {
    ByteStream in(Bytes(source));
    ScriptLexer lexer(in);
    std::string s;
    for (;;) {
        int32_t v;
        // v carries the number of an integer, operator or keyword, or the offset of an identifier.
        // Doubles and strings are read again from the source at the token's offset.
        uint16_t kind = lexer.ReadToken(v, true);
        if (kind == kTokEnd) return s;
        // This kind marks skipped input, not the end, so reading must go on.
        if (kind == kTokNothing) continue;
        if (!s.empty()) s += ' ';
        const SourceToken& t = lexer.CurrentToken();
        std::string text(reinterpret_cast<const char*>(lexer.TokenBytes(t)), t.length);
        switch (kind) {
        case kTokInteger:
            s += "int:" + std::to_string(v);
            break;
        case kTokDouble: {
            uint32_t at = t.offset;
            double d = 0;
            EXPECT_TRUE(lexer.ReadDouble(at, &d));
            char buf[32];
            // The %g format drops trailing zeros, so "1." shows as dbl:1.
            snprintf(buf, sizeof buf, "dbl:%g", d);
            s += buf;
            break;
        }
        case kTokIdentifier:
            EXPECT_EQ(uint32_t(v), t.offset);
            s += "id:" + text;
            break;
        case kTokString: {
            std::string decoded;
            // Scanning again from the token's start must cover exactly the token, although the
            // decoded text can be shorter: 'it''s' takes 7 bytes and gives 4.
            EXPECT_EQ(lexer.ScanString(t.offset, &decoded), t.length);
            s += "str:" + decoded;
            break;
        }
        case kTokOperator:
            s += "op:" + std::to_string(v);
            break;
        // A compound assignment has the number of its plain operator: + is op:4 and += is cmp:4.
        case kTokCompound:
            s += "cmp:" + std::to_string(v);
            break;
        case kTokKeyword:
            s += "kw:" + std::to_string(v);
            break;
        case kTokConstant:
            s += "const:" + std::to_string(v);
            break;
        // Brackets and punctuation, and the word "in", are told apart by their kind alone, so no
        // value is shown.
        default:
            s += "k" + std::to_string(kind);
            break;
        }
    }
}

TEST(Lexer, Tokens) {
    // The longest operator wins, so ">>>=" is one token. A dot before a digit starts a number,
    // elsewhere it is operator 28. "12e" is a double even without exponent digits. Single quotes
    // know only the doubled quote, so \t stays two bytes there. In double quotes an octal escape
    // needs three digits: \101 is 65, "A", while \12x just loses its backslash. Keywords depend on
    // case, so "If" is an identifier.
    struct {
        const char* source;
        const char* tokens;
    } cases[] = {
        {"0x1F 0xff 0x 42", "int:31 int:255 int:0 int:42"},
        {"0xg", "int:0 id:g"},
        {"4294967297", "int:1"},  // wraps
        {"1. .5 1e3 2.5E-3 1e+2 12e", "dbl:1 dbl:0.5 dbl:1000 dbl:0.0025 dbl:100 dbl:12"},
        {"12abc", "int:12 id:abc"},
        {"a.b .x", "id:a op:28 id:b op:28 id:x"},
        {"'it''s' \"a\\tb\" \"\\101\" \"\\1x\" \"\\12x\"", "str:it's str:a\tb str:A str:1x str:12x"},
        {"\"\\\"\\\\\\q\" 'a\\t' '\xE9'", "str:\"\\q str:a\\t str:\xE9"},
        {"\"\\n\\r\"", "str:\n\r"},
        {"1 # one\n2 // two\n3 /* three\n */ 4", "int:1 int:2 int:3 int:4"},
        {"if in iff If null new throw", "kw:1 k35 id:iff id:If const:1 const:5 kw:15"},
        {"_x9 a_b", "id:_x9 id:a_b"},
        {">>>= >>= <<= >>> >> << >= <= > <", "cmp:15 cmp:14 cmp:13 op:15 op:14 op:13 op:12 op:11 op:10 op:9"},
        {"== = != ! && & &= || | |= ^ ^=", "op:16 op:2 op:17 op:18 op:23 op:20 cmp:20 op:22 op:19 cmp:19 op:21 cmp:21"},
        {"++ + += -- - -= * *= / /= % %= ? : ~", "op:25 op:4 cmp:4 op:26 op:5 cmp:5 op:6 cmp:6 op:7 cmp:7 op:8 cmp:8 op:0 op:1 op:24"},
        {"( ) { } [ ] , ; {/ %}", "k6 k7 k8 k9 k31 k32 k5 k14 k12 k22"},
    };
    for (const auto& c : cases) EXPECT_EQ(Tokens(c.source), c.tokens) << c.source;
}

// An identifier may have 32 bytes.
TEST(Lexer, IdentifierLength) {
    // This is the limit itself; the 33 letters in the error table below raise kErrNameTooLong.
    std::string name(32, 'n');
    EXPECT_EQ(Tokens(name), "id:" + name);
}

TEST(Lexer, ErrorsMarkTheirPlace) {
    // The marked range starts at the opening of the faulty token and ends where reading stopped:
    // in the first row the string opens at 2, and 3 bytes are covered before the line break. An
    // unclosed comment or string runs to the end of the source.
    struct {
        const char* source;
        int32_t code;
        uint32_t offset, length;
    } cases[] = {
        {"x \"ab\ncd\"", kErrQuoteRequired, 2, 3},
        {"'abc", kErrQuoteRequired, 0, 4},
        {"\"a\\\x01\"", kErrQuoteRequired, 0, 3},
        {"x /* never", kErrOpenComment, 2, 8},
        {"a $", kErrInvalidSymbol, 2, 1},
        {"\\", kErrInvalidSymbol, 0, 1},
        {"\xC0", kErrInvalidSymbol, 0, 1},
        {"abcdefghijklmnopqrstuvwxyzABCDEFG", kErrNameTooLong, 0, 33},
    };
    for (const auto& c : cases) {
        ByteStream in(Bytes(c.source));
        ScriptLexer lexer(in);
        int32_t code = CodeOf([&] {
            int32_t v;
            // Reads on past valid tokens, such as the "a" of "a $", until the error leaves the
            // loop.
            while (lexer.ReadToken(v, true) != kTokEnd) {
            }
        });
        EXPECT_EQ(code, c.code) << c.source;
        // The lexer must set its current token before it raises, since the place is read from it
        // after the error.
        EXPECT_EQ(lexer.CurrentToken().offset, c.offset) << c.source;
        EXPECT_EQ(lexer.CurrentToken().length, c.length) << c.source;
    }
}

// With blanks significant a blank ends the token stream and stays unread.
TEST(Lexer, SignificantBlanks) {
    ByteStream in(Bytes("a b"));
    ScriptLexer lexer(in);
    int32_t v;
    EXPECT_EQ(lexer.ReadToken(v, false), kTokIdentifier);
    // The blank at offset 1 ends the stream for this call only. The position stays at 1, and the
    // next call, with true, skips the blank and finds "b" at 2.
    EXPECT_EQ(lexer.ReadToken(v, false), kTokEnd);
    EXPECT_EQ(lexer.Position(), 1u);
    EXPECT_EQ(lexer.ReadToken(v, true), kTokIdentifier);
    EXPECT_EQ(lexer.CurrentToken().offset, 2u);
}

// ---- Text blocks, read back from the compiled code

TEST(TemplateText, RunsAndInserts) {
    // In these rows "%" opens an insert only after a blank, so "(%a)" and "100% a%b" stay text.
    // The insert runs to the next blank outside parentheses, which is why "%f(x, y)" stays whole,
    // and the blanks around it are dropped. Each insert ends in 21, while text shows as "1:" with
    // its bytes. A last statement before "%}" needs no semicolon.
    struct {
        const char* source;
        const char* code;  // without the unit's first discard and its end
    } cases[] = {
        {"{/Total: %sum units/}", "1:'Total:' 2:sum 21 1:'units'"},
        {"{/ %a %b /}", "2:a 21 2:b 21"},
        {"{/(%a)/}", "1:'(%a)'"},
        {"{/ %f(x, y) done/}", "2:f 2:x 2:y 42:2 21 1:'done'"},
        {"{/100% a%b/}", "1:'100% a%b'"},
        // The byte after a candidate is never looked at.
        {"{/x/{%y/}", "1:'x/{%y'"},
        {"{/a{% x = 1; %}b/}", "1:'a' 2:x 3:1 9 11 1:'b'"},
        {"{/a{% x = 1 %}b/}", "1:'a' 2:x 3:1 9 11 1:'b'"},
        {"{/\n/}{/'\\n'/}", "1:'\n' 1:''\\n''"},
    };
    for (const auto& c : cases) {
        std::string listing = Disassemble(Compile(c.source));
        // The cut goes by length, 3 bytes in front and 8 behind, so it holds only while each unit
        // starts and ends with these codes.
        std::string body = listing.substr(3, listing.size() - 3 - 8);  // "11 " ... " 37 39 0"
        EXPECT_EQ(body, c.code) << c.source;
    }
}

TEST(TemplateText, Errors) {
    // An unclosed block is marked at its "{/", and "{//}" counts as unclosed too. For a bad insert
    // the mark is where the value was expected: "sum," fills bytes 4 to 7, so the error is at 8.
    struct {
        const char* source;
        int32_t code;
        uint32_t offset;
    } cases[] = {
        {"x = 1; {/ never closed", kErrMissingBracket, 7},
        {"{//}", kErrMissingBracket, 0},
        {"{/ %sum, units/}", kErrValueRequired, 8},  // the insert is "sum,"
        {"{/ % x/}", kErrValueRequired, 4},           // an empty insert
    };
    for (const auto& c : cases) {
        CompileFailure f = CompileError(c.source);
        EXPECT_EQ(f.code, c.code) << c.source;
        EXPECT_EQ(f.token.offset, c.offset) << c.source;
    }
}

}  // namespace
