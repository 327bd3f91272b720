// The "String" class: positions, searching, splitting, regular expressions
// and case mapping with and without a database.
#include <gtest/gtest.h>

#include <string>

#include "LibraryTestSupport.h"
#include "CaseTables.h"
#include "script/ScriptErrors.h"

using namespace librarytest;

namespace {

// Every result is compared as text, so a number is written "-1" and a boolean "True".
struct Case {
    const char* text;  // the value of s
    const char* expr;  // evaluated with s set
    const char* result;
};

// For "abc" and "s.length" this gives s = 'abc'; return s.length; and the text goes in unescaped,
// so a single quote in it would end the literal early.
std::string Program(const Case& c) { return std::string("s = '") + c.text + "'; return " + c.expr + ";"; }

// All rows share one run, but each program assigns s first, so no row relies on the value an
// earlier one left there.
void ExpectCases(SourceRun& run, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(run.Text(Program(c)), c.result) << c.text << " " << c.expr;
}

TEST(String, PositionsAndPlainSearch) {
    SourceRun run;
    // The second argument of substring is an end, not a length: (4, 2) on "abcdef" gives nothing,
    // where a length would give "ef". In translate a character without a counterpart is dropped,
    // so 'lo' to 'L' turns both l into L and removes the o, while a surplus target character such
    // as the X is ignored.
    ExpectCases(run, {
        {"abc", "s.length", "3"},
        {"abc", "s.charAt(3)", ""},
        {"abc", "s.charAt(-1)", ""},
        {"abc", "s.charAt()", "a"},
        {"abc", "s.charAt(2)", "c"},
        {"abcdef", "s.substring(4, 2)", ""},
        {"abcdef", "s.substring(2)", "cdef"},
        {"abcdef", "s.substring(-1)", ""},
        {"abcdef", "s.substring(1, 100)", "bcdef"},
        {"xyzxyz", "s.indexOf('z', 3)", "5"},
        {"xyzxyz", "s.indexOf('')", "6"},
        {"xyzxyz", "s.indexOf('w')", "-1"},
        {"xyzxyz", "s.indexOf('xyz', 1)", "3"},
        {"xyzxyz", "s.indexOf('z', -1)", "-1"},  // a start past the end
        {"xyzxyz", "s.lastIndexOf('yz')", "4"},
        {"xyzxyz", "s.lastIndexOf('yz', 4)", "1"},
        {"xyzxyz", "s.lastIndexOf('')", "6"},
        {"xyzxyz", "s.lastIndexOf('', 3)", "-1"},
        {"xyzxyz", "s.lastIndexOf('xyzxyzx')", "-1"},
        {"hello", "s.translate('lo', 'L')", "heLL"},
        {"hello", "s.translate('h', 'HX')", "Hello"},
        {"", "s.isDigit() + ',' + s.isChar()", "False,False"},
        {"7x", "s.isDigit() + ',' + s.isChar()", "True,False"},
        {"q", "s.isDigit() + ',' + s.isChar()", "False,True"},
        {"", "new String(12) + new String() + new String('x')", "12x"},
    });
}

TEST(String, RegularExpressions) {
    SourceRun run;
    // A leading "$" makes the argument of indexOf, lastIndexOf and split an expression, while
    // match takes one without it. The array from match holds the groups only, not the whole match:
    // no group gives length 0, and a group that took no part gives an empty piece, hence "|c".
    ExpectCases(run, {
        {"xyzxyz", "s.indexOf('$z', 3)", "5"},
        {"xyzxyz", "s.indexOf('$^y', 1)", "1"},  // "^" anchors at the start position
        {"xyzxyz", "s.indexOf('$^z', 1)", "-1"},
        {"xyzxyz", "s.lastIndexOf('$y', 3)", "1"},
        {"xyzxyz", "s.lastIndexOf('$y')", "4"},
        {"xyzxyz", "s.lastIndexOf('$yzx', 2)", "1"},  // the match may run past the end
        {"xyzxyz", "s.lastIndexOf('$q')", "-1"},
        {"2024-05", "s.match('([0-9]+)-([0-9]+)').join('|')", "2024|05"},
        {"abc", "s.match('b').length", "0"},
        {"ac", "s.match('a(b)?(c)').join('|')", "|c"},
        {"a)b", "s.indexOf(')')", "1"},  // a plain pattern is no expression
    });
    // No match gives undefined, which scripts can tell from the empty array of a match without
    // groups.
    EXPECT_TRUE(run.Eval("s = 'abc'; return s.match('x');").IsUndefined());

    // The library's own message travels with 781.
    for (const char* bad : {"s.indexOf('$(')", "s.lastIndexOf('$a{2')", "s.split('$[')", "s.match('(')"}) {
        EXPECT_EQ(run.Fails(std::string("s = 'abc'; return ") + bad + ";"), kErrRegex) << bad;
        // This has to stop the test, because strlen below would read through a null pointer.
        ASSERT_NE(run.error.Text(), nullptr);
        EXPECT_GT(strlen(run.error.Text()), 0u);
        char message[300];
        // The wording belongs to the regular expression library, so the test asks only that the
        // formatted message contains it.
        EXPECT_NE(std::string(Error::GetText(run.error, message, sizeof message)).find(run.error.Text()),
                  std::string::npos);
    }
}

TEST(String, SplitLeavesOutEmptyPieces) {
    SourceRun run;
    // Empty pieces vanish at the start, in the middle and at the end, so "," alone gives none. An
    // empty plain separator does not cut at all and leaves "abc" whole, unlike an expression that
    // matches the empty text.
    ExpectCases(run, {
        {"a,,b,", "s.split(',').join('|') + '#' + s.split(',').length", "a|b#2"},
        {",", "s.split(',').length", "0"},
        {"abc", "s.split('').join('|') + '#' + s.split('').length", "abc#1"},
        {"", "s.split('').length", "0"},
        {"a--b--", "s.split('--').join('|')", "a|b"},
        {"a1b22d", "s.split('$[0-9]+').join('|')", "a|b|d"},
        {"1a1", "s.split('$[0-9]').join('|')", "a"},
        // A separator that matches the empty text moves on one byte.
        {"abc", "s.split('$x*').join('|')", "a|b|c"},
        {"a,b", "s.split('$,*').join('|')", "a|b"},
        {"", "s.split('$x*').length", "0"},
    });
}

TEST(String, MembersAreReadOnlyAndNotCallable) {
    SourceRun run;
    for (const char* source : {"s = 'abc'; s.length = 2;", "s = 'abc'; s.toString();", "s = 'abc'; s.length();",
                               "s = 'abc'; s.charAt = 1;"}) {
        // Writing a member and calling one that is no function raise the same code.
        EXPECT_EQ(run.Fails(source), kErrUnknownMethod) << source;
    }
    // A String argument is not converted to a number, although a missing one counts as 0.
    EXPECT_EQ(run.Fails("s = 'abc'; s.charAt('1');"), kErrCannotCast);
}

// The Russian tables of a language block: Windows-1251 capitals at
// 0xC0-0xDF with the small letters 32 above, and the pair 0xA8/0xB8.
bool RussianTables(DataBase*, CaseTables& tables) {
    // The tables are handed out by address and so must outlive the call. There is no table of
    // small letters: toLowerCase has to work from these two.
    static uint8_t upper[256], letters[256];
    for (int i = 0; i < 256; ++i) {
        upper[i] = uint8_t(i);
        if (i >= 'a' && i <= 'z') upper[i] = uint8_t(i - 32);
        if (i >= 0xE0) upper[i] = uint8_t(i - 32);
        letters[i] = (i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z') || i >= 0xC0 || i == 0xA8 || i == 0xB8;
    }
    // This pair lies 16 apart, not 32, so the loop leaves 0xB8 mapped to itself and it is set by
    // hand.
    upper[0xB8] = 0xA8;
    tables.upper = upper;
    tables.letters = letters;
    return true;
}

TEST(String, CaseMappingFollowsTheDatabase) {
    SetCaseTablesSource(RussianTables);
    static int database;  // stands for an open database
    // Only the address counts, as RussianTables ignores its argument. It points at an int and must
    // not be followed as a DataBase.
    SourceRun withDatabase(reinterpret_cast<DataBase*>(&database));
    SourceRun without;
    struct CaseMap {
        const char* expr;
        const char* withDatabase;
        const char* without;
    } cases[] = {
        {"'\xC0\xC1z\xE0\xA8Q'.toLowerCase()", "\xE0\xE1z\xE0\xB8q", "\xC0\xC1z\xE0\xA8q"},
        {"'\xE0\xB8z\xC0'.toUpperCase()", "\xC0\xA8Z\xC0", "\xE0\xB8Z\xC0"},
        {"'\xE0'.isChar()", "True", "False"},
    };
    // Both runs are alive at once and evaluate the same source, so the mapping must follow each
    // run's own database and not a setting shared by all runs.
    for (const CaseMap& c : cases) {
        std::string source = std::string("return ") + c.expr + ";";
        EXPECT_EQ(withDatabase.Text(source), c.withDatabase) << c.expr;
        EXPECT_EQ(without.Text(source), c.without) << c.expr;
    }
    // The source outlasts a single run, so it is taken back here, or later tests would map with
    // the Russian tables.
    SetCaseTablesSource(nullptr);
    EXPECT_EQ(withDatabase.Text("return '\xE0z'.toUpperCase();"), "\xE0Z");  // no source: ASCII only
}

}  // namespace
