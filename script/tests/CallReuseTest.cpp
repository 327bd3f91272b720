// Calls whose locals, argument list or function object the executor takes
// back for later calls: whatever a script still holds stays as it was, and
// a later call starts from nothing.
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"

using namespace librarytest;

namespace {

struct ReuseCase {
    // Printed when the row fails, in place of the long source, so it has to name the behavior on
    // its own.
    const char* what;
    const char* source;
    const char* text;  // of the returned value
};

// The totals can be checked by hand. In the row with f and g, f(6, 0) takes 6 + 50 + 4 + 30 + 2 +
// 10 = 102 through alternating calls, and g(6) takes 60 + 5 + 40 + 3 + 20 + 1 = 129, so a local
// taken from the other function would change a sum. s(45, 0) adds 45 down to 1, which is 1035.
const ReuseCase kCases[] = {
    {"a kept function object keeps its own call's arguments",
     "function f(a, b) { if (a == 1) k = f; return a + b; } f(1, 10); f(2, 20); f(3, 30); "
     "return k.arguments[0] + ':' + k.arguments[1] + ':' + k.arguments.length;",
     "1:10:2"},
    {"a kept argument list outlives its function object",
     "function g(a) { if (a == 5) ar = g.arguments; return a; } g(5); g(6, 9); g(7); return ar[0] + ':' + ar.length;",
     "5:1"},
    {"a later call's locals know none of an earlier call's names",
     "v = 'global'; function a1() { var v = 7; return v; } function b1() { return v; } a1(); return b1() + a1();",
     "global7"},
    {"a missing argument reads undefined after a call that passed it",
     "function h(a, b) { if (b == undefined) return 'none'; return b; } return h(1, 2) + h(1) + h(3, 4);",
     "2none4"},
    {"recursion deeper than the kept objects",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } return fib(15);", "610"},
    {"calls after a failure deep in a recursion start clean",
     "function r(n) { var t = n; if (n == 0) x.nosuch(); return r(n - 1) + t; } "
     "try { r(12); } catch (e) { } function s(n) { var u; if (u == undefined) return n; return 'kept'; } "
     "return s(3) + ':' + r2(4); function r2(n) { if (n == 0) return 0; return n + r2(n - 1); }",
     "3:10"},
    {"locals taken back from a call of many parameters, then used by a first call, then by the many again",
     "function many(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11) { return p1 + p11; } "
     "function one(q) { return q; } many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11); one(5); "
     "return many(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30) + ':' + one(6);",
     "32:6"},
    {"a local holding a text is added as text",
     "function c(x, y) { var z = x; return z + y; } return c('a', 1) + c(2, 3);", "a15"},
    {"locals kept whole start with their parameters only",
     "function p(a, b) { if (b == undefined) return a + ':none'; q = b; return p(a + 1) + ':' + b; } "
     "p(1, 'x'); return p(5, 'y') + ':' + p(7);",
     "6:none:y:7:none"},
    {"functions with locals of their own take back only their own",
     "function f(n, m) { if (n == 0) return 0; return g(n - 1) + n; } "
     "function g(k) { if (k == 0) return 0; return f(k - 1, 0) + k * 10; } return f(6, 0) + ':' + g(6);",
     "102:129"},
    {"a compare function's kept argument list is its last call's",
     "var a = new Array(); a[0] = 3; a[1] = 1; a[2] = 2; "
     "function c(x, y) { k = c.arguments; return x - y; } a.sort(c); a.sort(c); "
     "return k[0] + ':' + k[1] + ':' + a[0] + a[1] + a[2];",
     "1:2:123"},
    {"a compare function returning a local returns to the sort each time",
     "function c(x, y) { var d = y - x; return d; } a = new Array(1, 3, 2, 5, 4); a.sort(c); return a.join('');",
     "54321"},
    {"a return inside a try block runs the finally block first",
     "function f(v) { try { return v; } finally { t = 'f'; } } t = ''; return f(4) + t + f(5);", "4f5"},
    {"calls after recursion that ran the stack to its limit start clean",
     "function d(n) { return d(n + 1) + n; } r = 'none'; try { d(0); } catch (e) { r = 'stopped'; } "
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } return r + ':' + fib(12) + ':' + fib(3);",
     "stopped:144:2"},
    {"recursion deeper than every kept unit, then shallow calls reusing their argument lists",
     "function s(n, m) { if (n == 0) return m; return s(n - 1, m + n); } return s(45, 0) + ':' + s(2, 1) + ':' + s(0, 7);",
     "1035:4:7"},
    {"a function called by a sort and by script code in turn gets each call's own arguments",
     "var a = new Array(); a[0] = 3; a[1] = 1; a[2] = 2; function c(x, y) { return x - y; } "
     "a.sort(c); r = c(5, 2); a.sort(c); return r + ':' + c(9, 1, 4) + ':' + c(7, 7) + ':' + a.join('');",
     "3:8:0:123"},
};

// Rows work by making calls first and then reading what a kept object holds or what a new call
// sees. For p(5, 'y') the inner p(6) has to find b undefined although the outer call just filled
// it, giving 6:none:y. In the row that keeps c.arguments, the second sort meets 1, 2, 3 already in
// order and compares 1 with 2 last, so k holds 1 and 2.
TEST(CallReuse, TableOfCases) {
    // One SourceRun serves the whole table instead of a fresh one for each row. Rows define
    // functions of the same names again, such as f, c and fib, so a new row must define what it
    // calls and set the variables it reads.
    SourceRun run;
    // A failing row is reported by its description and the loop continues with the next one.
    for (const ReuseCase& c : kCases) EXPECT_EQ(run.Text(c.source), c.text) << c.what;
}

}  // namespace
