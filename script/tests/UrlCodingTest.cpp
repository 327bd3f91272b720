// Base64 and URL escaping, and the source context added to script errors.
//
// data/url-coding.txt holds 300 byte strings without zero bytes (lengths
// 0-100), each with what coreutils' "base64 -w0" gives and what Python's
// urllib.parse.quote_plus gives when every printable ASCII character but
// the nine escaped ones is safe (byte 0x7F stands as itself: it is copied).
// Columns: the bytes in hex, the Base64 text, the escaped text in hex.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "script/ErrorContext.h"
#include "script/ScriptLibrary.h"

using namespace librarytest;

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A script string literal of bytes (none of them zero).
std::string Literal(const std::string& bytes) {
    std::string out = "'";
    for (char c : bytes) {
        if (c == '\'' || c == '\\' || uint8_t(c) < 0x20) {
            char esc[32];
            snprintf(esc, sizeof esc, "' + char(%d) + '", uint8_t(c));
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "'";
}

class UrlCodingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        InitScriptLibrary();
        run = std::make_unique<SourceRun>();
    }
    std::string Call(const char* function, const std::string& argument) {
        return run->Text(std::string("return ") + function + "(" + Literal(argument) + ");");
    }
    std::unique_ptr<SourceRun> run;
};

TEST_F(UrlCodingTest, KnownCases) {
    struct Case {
        const char* function;
        std::string argument;
        std::string result;
    };
    const Case cases[] = {
        {"ToBase64", "Man", "TWFu"},        {"ToBase64", "Ma", "TWE="},         {"ToBase64", "M", "TQ=="},
        {"ToBase64", "", ""},               {"FromBase64", "TWFu", "Man"},      {"FromBase64", "TWE=", "Ma"},
        {"FromBase64", "TWFu\nTWFu", "Man"}, {"FromBase64", "TWF", ""},         {"FromBase64", "TQ==TWFu", "M"},
        {"escape", "x y&z", "x+y%26z"},     {"escape", "\xE9", "%E9"},          {"escape", "/", "%2F"},
        {"escape", "\x01~", "%01~"},        {"unescape", "x+y%26z", "x y&z"},   {"unescape", "%4", ""},
        {"unescape", "%zz1", ""},           {"unescape", "a%4", "a"},           {"unescape", "%4a%4A", "JJ"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.function, c.argument), c.result) << c.function << " " << c.argument;
    EXPECT_EQ(run->Text("return ToBase64() + escape();"), "");
}

TEST_F(UrlCodingTest, AgreesWithTheReferenceTools) {
    std::ifstream in(std::string(SCRIPT_TEST_DATA) + "/url-coding.txt");
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hex, base64, escapedHex;
        std::getline(fields, hex, '\t');
        std::getline(fields, base64, '\t');
        std::getline(fields, escapedHex, '\t');
        const std::string bytes = FromHex(hex), escaped = FromHex(escapedHex);
        EXPECT_EQ(Call("ToBase64", bytes), base64) << hex;
        EXPECT_EQ(Call("FromBase64", base64), bytes) << hex;
        EXPECT_EQ(Call("escape", bytes), escaped) << hex;
        EXPECT_EQ(Call("unescape", escaped), bytes) << hex;
        ++count;
    }
    EXPECT_EQ(count, 300);
}

TEST_F(UrlCodingTest, UnescapeReadsThroughTheOutputCodePage) {
    run->output->SetCharSet(1);  // koi8-r: C1 is the Cyrillic a, E0 inside
    EXPECT_EQ(Call("unescape", "%C1b"), "\xE0" "b");
    run->output->SetCharSet(0);
    EXPECT_EQ(Call("unescape", "%C1b"), "\xC1" "b");
}

// ---- Error context

struct ContextCase {
    const char* what;
    std::string errorText;  // "" for none
    std::string source;
    uint32_t offset;
    uint16_t tokenLength;
    std::string expected;   // "=" + text, or "#" + the expected length
};

std::string Contexted(const ContextCase& c, bool withSource = true) {
    Error base(kErrUnknownMethod, 7, c.errorText.empty() ? nullptr : c.errorText.c_str());
    ErrorVM error(base, c.offset, (41u << 16) | c.tokenLength, 0);
    VirtualText source;
    source.Write(c.source.data(), uint32_t(c.source.size()));
    EXPECT_FALSE(AddScriptErrorContext(error, withSource ? &source : nullptr, 0));
    EXPECT_EQ(error.Code(), kErrUnknownMethod);
    EXPECT_EQ(error.Argument(), 7);
    return error.Text() ? error.Text() : "<none>";
}

TEST(ErrorContextTest, Cases) {
    const std::string longLine(2000, 'x');
    const std::string longText(900, 'e');
    const ContextCase cases[] = {
        {"one line", "", "var a = 1; foo(b);", 11, 3, "=foo\nvar a = 1; foo(b);"},
        {"with a text", "bad", "var a = 1; foo(b);", 11, 3, "=bad\nfoo\nvar a = 1; foo(b);"},
        {"first line", "", "abc def\nsecond\n", 4, 3, "=def\nabc def\n"},
        {"middle line", "", "first\nsecond line\nthird", 6, 6, "=second\nsecond line\n"},
        {"long line", "", longLine, 1000, 4, "#511"},
        {"long text", longText, "abc", 0, 3, "#511"},
    };
    for (const ContextCase& c : cases) {
        std::string text = Contexted(c);
        if (c.expected[0] == '=') {
            EXPECT_EQ(text, c.expected.substr(1)) << c.what;
        } else {
            EXPECT_EQ(text.size(), std::stoul(c.expected.substr(1))) << c.what;
        }
    }
    // The long text is cut and gets the token but no line.
    std::string cut = Contexted(cases[5]);
    EXPECT_EQ(cut.substr(cut.size() - 7), "ee\nabc\n");
    // The long line ends the text at 511 bytes, starting at the line.
    EXPECT_EQ(Contexted(cases[4]).substr(0, 6), "xxxx\nx");
    // Without a source nothing changes.
    EXPECT_EQ(Contexted(cases[1], false), "bad");
    EXPECT_EQ(Contexted(cases[0], false), "<none>");
}

}  // namespace
