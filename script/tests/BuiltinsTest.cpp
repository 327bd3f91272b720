// "Array", "Hash", "Boolean", "Number", "Math" and "parseFloat".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LibraryTestSupport.h"
#include "HashObj.h"
#include "MathObj.h"
#include "NumObj.h"
#include "script/ScriptErrors.h"

using namespace librarytest;

namespace {

struct TextCase {
    const char* source;
    const char* text;  // of the returned value
};

struct ErrorCase {
    const char* source;
    int32_t code;
};

// Runs the cases in table order on the caller's one SourceRun. EXPECT_EQ records a mismatch with
// the script's source and lets the loop go on, so one wrong row does not hide the later ones.
void ExpectTexts(SourceRun& run, std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) EXPECT_EQ(run.Text(c.source), c.text) << c.source;
}

// The code must match exactly: a script that stops with some other error than the listed one
// counts as a mismatch too.
void ExpectErrors(SourceRun& run, std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& c : cases) EXPECT_EQ(run.Fails(c.source), c.code) << c.source;
}

// One numeric argument is a length, several are the elements: new Array(3) joins as two separators
// between three unset places, giving "3:--", while new Array(1, 'b') has length 2. A single text
// is no length and fails with kErrCannotCast.
TEST(Array, ConstructsSearchesAndJoins) {
    SourceRun run;
    // Delete returns the removed element and closes the gap; an index just past the end, 2 in an
    // array of two, leaves the length at 2. Storing at index 3 gives length 4 even after 5 was
    // assigned to length. For-in hands out the indexes 0, 1, 2, not the elements 5, 6, 7.
    ExpectTexts(run, {
        {"a = new Array(3); return a.length + ':' + a.join('-');", "3:--"},
        {"return new Array(1, 'b').length;", "2"},
        {"return new Array().length;", "0"},
        {"a = new Array(1, 2, '2'); return a.search(2);", "1"},
        {"a = new Array('2', 2); return a.search(2);", "1"},    // not the text '2'
        {"a = new Array('2', 2); return a.search('2');", "0"},  // equal texts
        {"a = new Array(1, 2); return a.search('3');", ""},
        {"return new Array(1, 'x', null).join();", "1x"},
        {"return new Array(1, 2, 3).join(', ');", "1, 2, 3"},
        {"a = new Array(1, 2, 3); d = a.Delete(0); return d + ':' + a.join(',');", "1:2,3"},
        {"a = new Array(1, 2); d = a.Delete(2); return a.length;", "2"},
        {"a = new Array(1, 2, 3); a.reverse(); return a.join(',');", "3,2,1"},
        {"a = new Array(1); a.length = 5; a[3] = 'x'; return a.length;", "4"},
        {"s = ''; for (i in new Array(5, 6, 7)) s = s + i; return s;", "012"},
    });
    // A search without its argument and a call of the length property both give kErrUnknownMethod,
    // not an argument count error.
    ExpectErrors(run, {
        {"a = new Array('a');", kErrCannotCast},
        {"a = new Array(1, 2); a.search();", kErrUnknownMethod},
        {"a = new Array(1, 2); a.length();", kErrUnknownMethod},
    });
}

// The row 'ab,cd,e,fg' shows the merge order. The pair ab, cd has equal lengths, so the right one
// goes first: cd, ab. The pair e, fg stays, as e is shorter. Merging the two halves takes e, then
// fg because it ties with cd, then cd and ab. A merge that preferred the left element on a tie
// would break this row.
TEST(Array, SortsByValueOrCompareFunction) {
    SourceRun run;
    ExpectTexts(run, {
        {"a = new Array(3, 1, 2); a.sort(); return a.join(',');", "1,2,3"},
        {"a = new Array(5, -1, 5, 0, 9, 2, 2); a.sort(); return a.join(',');", "-1,0,2,2,5,5,9"},
        {"function desc(x, y) { return y - x; }"
         "a = new Array(3, 1, 4, 1, 5); a.sort(desc); return a.join(',');",
         "5,4,3,1,1"},
        {"function byLength(x, y) { return x.length - y.length; }"
         "a = 'ccc,a,bb'.split(','); a.sort(byLength); return a.join(',');",
         "a,bb,ccc"},
        // Merging moves the right element first unless the left one is
        // smaller: equal elements change their order.
        {"function byLength(x, y) { return x.length - y.length; }"
         "a = 'ab,cd,e,fg'.split(','); a.sort(byLength); return a.join(',');",
         "e,fg,cd,ab"},
        // The run goes on where it was after the compare function ran.
        {"function c(x, y) { return x - y; } a = new Array(2, 1); a.sort(c); b = 7; return b + a.join('');", "712"},
        // Each call gets its two arguments, whatever an earlier call did
        // to its own list.
        {"n = ''; function c(x, y) { n = n + c.arguments.length; c.arguments[3] = 1; return x - y; }"
         "a = new Array(4, 3, 2, 1); a.sort(c); return n + ':' + a.join('');",
         "2222:1234"},
    });
    // Nothing is converted to make a sort possible: a text among numbers, a number in place of the
    // compare function and a text as its result all end in kErrCannotCast.
    ExpectErrors(run, {
        {"a = new Array(1, 'x'); a.sort();", kErrCannotCast},
        {"a = new Array(2, 1); a.sort(5);", kErrCannotCast},
        {"function bad(x, y) { return 'no'; } a = new Array(2, 1); a.sort(bad);", kErrCannotCast},
    });
}

// A compare function that fails or throws at its k-th call, wherever that
// falls in a merge, leaves every element in the array: sorted again
// afterwards it gives all ten.
TEST(Array, SortLeftByAFailingCompareFunctionKeepsEveryElement) {
    SourceRun run;
    for (const char* fail : {"return x.nosuch();", "throw 'stop';"}) {
        // The catch block turns n into -k only if call k took place, so the sort of these ten
        // elements has to make at least 21 calls for the last value to be of use.
        for (int k : {1, 2, 5, 9, 13, 17, 21}) {
            // The length goes into s before the second sort, so an element lost by the interrupted
            // sort shows up there. The second sort takes no compare function and therefore cannot
            // fail the same way.
            const std::string source =
                "function c(x, y) { n = n + 1; if (n == " + std::to_string(k) + ") " + fail +
                " return x - y; } n = 0; a = new Array(5, 3, 8, 1, 9, 2, 7, 4, 6, 0); "
                "try { a.sort(c); } catch (e) { n = -n; } s = a.length + ':'; a.sort(); return n + ':' + s + a.join(',');";
            // For k = 5 the expected text is "-5:10:0,1,2,3,4,5,6,7,8,9": the negated call count,
            // the length after the failure, then the sorted elements.
            EXPECT_EQ(run.Text(source.c_str()), "-" + std::to_string(k) + ":10:0,1,2,3,4,5,6,7,8,9") << source;
        }
    }
}

// Index returns the value kept for a key, or stores the next counter value for a new key, starting
// at 1. Add moves the counter up but not down: after Add(4, 10) the next new key gets 11, and a
// following Add(5, 3) does not change that. GetIndex(1) gives the key at position 1, h[1] the
// value there.
TEST(Hash, IndexHandsOutTheCounter) {
    SourceRun run;
    ExpectTexts(run, {
        {"h = new Hash(); return h.Index(7) + ',' + h.Index(9) + ',' + h.Index(7);", "1,2,1"},
        {"h = new Hash(); return h.Index(5, false);", ""},
        {"h = new Hash(); h.Add(4, 10); return h.Index(6) + ',' + h.Index(4);", "11,10"},
        {"h = new Hash(); h.Add(4, 10); h.Add(5, 3); return h.Index(6);", "11"},
        {"h = new Hash(1, 2); h.Index(8); h.Index(3); "
         "return h.Size() + ':' + h.GetIndex(1) + ':' + h[1] + ':' + h.GetIndex(2);",
         "2:3:2:"},
        {"h = new Hash(); h.Index(8); h.Index(3); s = ''; for (i in h) s = s + i; return s;", "01"},
    });
    // The key has to be a number and the second argument a real boolean, for which 0 does not
    // pass. Entries cannot be stored through h[0] = 1.
    ExpectErrors(run, {
        {"h = new Hash(); h.Index('x');", kErrCannotCast},
        {"h = new Hash(); h.Index(1, 0);", kErrCannotCast},
        {"h = new Hash(); h[0] = 1;", kErrUnknownMethod},
    });

    // Entries run over several pages.
    auto* h = new HashObj();
    int32_t v = 0;
    // The keys are multiples of 3, so a key, its position and its value differ: position 700 holds
    // key 2100 with value 701.
    for (int32_t key = 0; key < 1200; ++key) h->Index(key * 3, true, v);
    EXPECT_EQ(h->Count(), 1200u);
    // Passing false only looks the key up, so a hit shows that the loop stored it. Key 3300 was
    // the 1101st to go in, hence the value 1101.
    EXPECT_TRUE(h->Index(3 * 1100, false, v));
    EXPECT_EQ(v, 1101);
    EXPECT_EQ(h->At(700).key, 2100);
    // The object was made with new but is given up through Release, not delete.
    h->Release();
}

// The number 1 is not taken for true: the constructor converts nothing and accepts no missing
// argument.
TEST(Boolean, NeedsOneBooleanArgument) {
    SourceRun run;
    ExpectTexts(run, {{"return new Boolean(false).toString();", "False"}, {"return true.toString();", "True"}});
    ExpectErrors(run, {{"b = new Boolean();", kErrArgumentCount}, {"b = new Boolean(1);", kErrCannotCast}});
}

// Radixes other than 10 drop the fraction toward zero, so -255.9 prints as -11111111 and -0.5 as 0
// without a sign. 4294967295 still has digits in radix 16, while 5e9 becomes Inf. Radix 10 keeps
// six significant digits and writes exponents with at least three: 123456789 gives 1.23457e+008.
TEST(Number, TextsInEveryRadix) {
    struct Case {
        double x;
        int radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"},
        {-255.9, 2, "-11111111"},
        {0.5, 2, "0"},
        {-0.5, 16, "0"},
        {5e9, 16, "Inf"},
        {-5e9, 8, "-Inf"},
        {4294967295.0, 16, "ffffffff"},
        {1.0 / 3, 10, "0.333333"},
        {1e21, 10, "1e+021"},
        {1e-5, 10, "1e-005"},
        {1e100, 10, "1e+100"},
        {123456789, 10, "1.23457e+008"},
        {-2.5, 10, "-2.5"},
        {0, 10, "0"},
        {HUGE_VAL, 10, "Inf"},
        {-HUGE_VAL, 2, "-Inf"},
        {NAN, 16, "NaN"},
    };
    for (const Case& c : cases) {
        // The longest digit text in the table's range is 32 binary digits; with a sign and the
        // terminator that takes 34 bytes.
        char buffer[64];
        EXPECT_STREQ(FormatNumber(c.x, c.radix, buffer, sizeof buffer), c.text) << c.x << " radix " << c.radix;
    }
    // Every double the engine shows goes the same way.
    Val v;
    v.SetDouble(1e21);
    EXPECT_EQ(TextOf(v), "1e+021");

    SourceRun run;
    ExpectTexts(run, {
        {"n = 255; return n.toString(16);", "ff"},
        {"n = 255; return n.toString();", "255"},
        {"return new Number(5).toString(2);", "101"},
        {"return 1.0 / 3;", "0.333333"},
        {"return Number.MAX_value;", "1.7e+308"},
        {"return Number.POSITIVE_INFINITY + '/' + Number.NEGATIVE_INFINITY + '/' + Number.NaN;", "Inf/-Inf/NaN"},
        {"return Number.MIN_value > 0;", "True"},
    });
    // An integer radix out of range, such as 1 or 17, is an invalid argument, but 2.5 fails
    // earlier as a cast because it is no integer.
    ExpectErrors(run, {
        {"n = 5; n.toString(17);", kErrInvalidArgument},
        {"n = 5; n.toString(1);", kErrInvalidArgument},
        {"n = 5; n.toString(2.5);", kErrCannotCast},
        {"n = new Number();", kErrArgumentCount},
        {"n = new Number('5');", kErrCannotCast},
        {"Number.MAX_value = 1;", kErrUnknownMethod},
    });
}

// The expected tag matters as much as the value: abs, max and min keep integers as integers, while
// round, floor and pow give doubles. Halves round upward, so 2.5 gives 3 and -2.5 gives -2. A text
// makes max and pow return undefined, yet makes sin fail.
TEST(Math, FunctionsAndConstants) {
    SourceRun run;
    struct Case {
        const char* call;
        uint16_t tag;
        double value;  // for integers and doubles
    } cases[] = {
        {"Math.abs(-3)", kTagInt, 3},
        {"Math.abs(-2.5)", kTagDouble, 2.5},
        {"Math.max(2, 3.5)", kTagDouble, 3.5},
        {"Math.max(7, 3)", kTagInt, 7},
        {"Math.min(7, 3)", kTagInt, 3},
        {"Math.max(2, 'x')", kTagUndefined, 0},
        {"Math.round(2.5)", kTagDouble, 3},
        {"Math.round(-2.5)", kTagDouble, -2},
        {"Math.round(-2.6)", kTagDouble, -3},
        {"Math.sqrt(-4)", kTagDouble, 0},
        {"Math.sqrt(16)", kTagDouble, 4},
        {"Math.log(-1)", kTagDouble, -1.7e308},
        {"Math.floor(-1.5)", kTagDouble, -2},
        {"Math.ceil(1.2)", kTagDouble, 2},
        {"Math.pow(2, 10)", kTagDouble, 1024},
        {"Math.pow(2, 52)", kTagDouble, 4503599627370496.0},  // an ordinary result
        {"Math.pow(10, 400)", kTagPosInf, 0},
        {"Math.pow(-10, 401)", kTagNegInf, 0},
        {"Math.pow(-1, 0.5)", kTagNaN, 0},
        {"Math.pow('a', 2)", kTagUndefined, 0},
        {"Math.exp(1000)", kTagPosInf, 0},
        {"Math.exp(0)", kTagDouble, 1},
        {"Math.atan(1)", kTagDouble, std::atan(1.0)},
        {"Math.PI", kTagDouble, 3.14159265359},
        {"Math.SQRT1_2", kTagDouble, 1 / 1.41421356237},
        {"Math.E", kTagDouble, std::exp(1.0)},
    };
    for (const Case& c : cases) {
        Val v = run.Eval(std::string("return ") + c.call + ";");
        EXPECT_EQ(v.Tag(), c.tag) << c.call;
        // The tag picks the accessor that may read the value. For the infinities, NaN and
        // undefined the tag is the whole result, and the 0 in their rows is not compared.
        if (c.tag == kTagInt) {
            EXPECT_EQ(v.Int(), int32_t(c.value)) << c.call;
        } else if (c.tag == kTagDouble) {
            // The comparison has no tolerance. That is why the table divides 1 by 1.41421356237
            // for SQRT1_2: a literal with the rounded quotient could differ in the last bits.
            EXPECT_EQ(v.Double(), c.value) << c.call;
        }
    }
    // The script's PI has only eleven decimals, so it differs from the closest double by about
    // 2e-13. A change to the full constant would fail here.
    EXPECT_NE(run.Eval("return Math.PI - 3.141592653589793;").Double(), 0);
    // Arguments outside -1 to 1 are refused for atan as well as for acos. A Number object is not
    // unwrapped for sqrt, and the constants can be neither called nor assigned.
    ExpectErrors(run, {
        {"Math.atan(2);", kErrInvalidArgument},
        {"Math.acos(-1.5);", kErrInvalidArgument},
        {"Math.sin('1');", kErrCannotCast},
        {"Math.sqrt(new Number(4));", kErrCannotCast},
        {"Math.abs();", kErrArgumentCount},
        {"Math.max(1);", kErrArgumentCount},
        {"Math.PI();", kErrUnknownMethod},
        {"Math.PI = 3;", kErrUnknownMethod},
    });

    // The generator stays in [0, 1) and follows its recurrence.
    MathObj* math = MathObj::Instance();
    // Setting the state makes the first number predictable: from 0 it is 4 - 3.14159265359 =
    // 0.85840734641.
    math->SetRandomState(0);
    double first = math->NextRandom();
    EXPECT_DOUBLE_EQ(first, std::ceil(3.14159265359) - 3.14159265359);
    for (int i = 0; i < 1000; ++i) {
        double r = run.Eval("return Math.random();").Double();
        // ASSERT ends the test at the first number out of range, where EXPECT could report a
        // thousand of them.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
    }
}

// A point or an exponent mark makes the result a double, even in "1." and "7e"; otherwise it is an
// integer, with hexadecimal digits and a sign allowed. Reading stops at the first character that
// does not fit, so "12abc" gives 12 and a leading blank gives 0.
TEST(ParseFloat, ReadsARealOrAnInteger) {
    SourceRun run;
    struct Case {
        const char* text;
        uint16_t tag;
        double value;
    } cases[] = {
        {"1.5e2", kTagDouble, 150}, {"0x1F", kTagInt, 31},   {"-2.5", kTagDouble, -2.5}, {"12abc", kTagInt, 12},
        {".5", kTagDouble, 0.5},    {"1.", kTagDouble, 1},   {"2E-1", kTagDouble, 0.2}, {"-0x10", kTagInt, -16},
        {" 5", kTagInt, 0},         {"abc", kTagInt, 0},     {"7e", kTagDouble, 7},
    };
    for (const Case& c : cases) {
        // The text is pasted between single quotes, so a row must not contain one.
        Val v = run.Eval(std::string("return parseFloat('") + c.text + "');");
        EXPECT_EQ(v.Tag(), c.tag) << c.text;
        EXPECT_EQ(c.tag == kTagInt ? double(v.Int()) : v.Double(), c.value) << c.text;
    }
    // Without an argument the result is NaN, not an argument count error.
    EXPECT_EQ(run.Eval("return parseFloat();").Tag(), kTagNaN);
}

}  // namespace
