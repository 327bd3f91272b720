// Operations: a table of cases per opcode, index and text index, compound assignment to globals, for-in and with.
#include <gtest/gtest.h>

#include <cmath>

#include "ScriptTestSupport.h"
#include "script/GlobalVars.h"
#include "script/ScriptErrors.h"

using namespace scripttest;

namespace {

// One operation case: code that leaves one value, which the unit returns.
struct OpCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture; they append to the
    // assembler they are given.
    void (*code)(Asm& a);
    uint16_t tag;      // of the result
    const char* text;  // of the result
    // 0 means that the case must give a value. Another number sends it down the failure branch of
    // the test, where tag and text are not read.
    int32_t error;     // or the error it raises
};

// Operands are pushed left to right, then the operator. Integer results wrap at 32 bits: 65536 *
// 65536 is 2 to the 32nd, which leaves 0. A shift count works modulo 32, so 1 << 33 is 1 << 1,
// while -8 >>> 28 keeps the top four bits, 15. In the x++ case x holds 4: the increment gives 4,
// the second read gives 5, and the sum is 9.
const OpCase kCases[] = {
    {"1 + 2", [](Asm& a) { a.Int(1).Int(2).Op(kOpAdd); }, kTagInt, "3", 0},
    {"1 + 2.5", [](Asm& a) { a.Int(1).Dbl(2.5).Op(kOpAdd); }, kTagDouble, "3.5", 0},
    {"1 + 'a'", [](Asm& a) { a.Int(1).Str("a").Op(kOpAdd); }, kTagObject, "1a", 0},
    {"'a' + undefined", [](Asm& a) { a.Str("a").Op(kOpUndefined).Op(kOpAdd); }, kTagObject, "a", 0},
    {"2147483647 + 1", [](Asm& a) { a.Int(2147483647).Int(1).Op(kOpAdd); }, kTagInt, "-2147483648", 0},
    {"1 - 'a'", [](Asm& a) { a.Int(1).Str("a").Op(kOpSubtract); }, 0, "", kErrCannotCast},
    {"65536 * 65536", [](Asm& a) { a.Int(65536).Int(65536).Op(kOpMultiply); }, kTagInt, "0", 0},
    {"7 / 2", [](Asm& a) { a.Int(7).Int(2).Op(kOpDivide); }, kTagInt, "3", 0},
    {"7 / 2.0", [](Asm& a) { a.Int(7).Dbl(2).Op(kOpDivide); }, kTagDouble, "3.5", 0},
    {"-7 % 2", [](Asm& a) { a.Int(-7).Int(2).Op(kOpRemainder); }, kTagInt, "-1", 0},
    {"1 / 0", [](Asm& a) { a.Int(1).Int(0).Op(kOpDivide); }, 0, "", kErrDivideByZero},
    {"1.0 / 0.0", [](Asm& a) { a.Dbl(1).Dbl(0).Op(kOpDivide); }, 0, "", kErrDivideByZero},
    {"1 % 0", [](Asm& a) { a.Int(1).Int(0).Op(kOpRemainder); }, 0, "", kErrDivideByZero},
    {"7.5 % 2", [](Asm& a) { a.Dbl(7.5).Int(2).Op(kOpRemainder); }, 0, "", kErrCannotCast},
    {"-2147483648 / -1", [](Asm& a) { a.Int(INT32_MIN).Int(-1).Op(kOpDivide); }, kTagInt, "-2147483648", 0},
    {"-2147483648 % -1", [](Asm& a) { a.Int(INT32_MIN).Int(-1).Op(kOpRemainder); }, kTagInt, "0", 0},
    {"-(-2147483648)", [](Asm& a) { a.Int(INT32_MIN).Op(kOpNegate); }, kTagInt, "-2147483648", 0},
    {"-2.5", [](Asm& a) { a.Dbl(2.5).Op(kOpNegate); }, kTagDouble, "-2.5", 0},
    {"'a' < 'b'", [](Asm& a) { a.Str("a").Str("b").Op(kOpLess); }, 0, "", kErrCannotCast},
    {"1 < 2.5", [](Asm& a) { a.Int(1).Dbl(2.5).Op(kOpLess); }, kTagBool, "True", 0},
    {"3 >= 3", [](Asm& a) { a.Int(3).Int(3).Op(kOpGreaterEqual); }, kTagBool, "True", 0},
    {"NaN <= 1", [](Asm& a) { a.Dbl(NAN).Int(1).Op(kOpLessEqual); }, kTagBool, "True", 0},
    {"NaN > 1", [](Asm& a) { a.Dbl(NAN).Int(1).Op(kOpGreater); }, kTagBool, "False", 0},
    {"true == 1", [](Asm& a) { a.Bool(true).Int(1).Op(kOpEqual); }, kTagBool, "False", 0},
    {"1 == 1.0", [](Asm& a) { a.Int(1).Dbl(1).Op(kOpEqual); }, kTagBool, "True", 0},
    {"NaN == NaN", [](Asm& a) { a.Dbl(NAN).Dbl(NAN).Op(kOpEqual); }, kTagBool, "True", 0},
    {"undefined == undefined", [](Asm& a) { a.Op(kOpUndefined).Op(kOpUndefined).Op(kOpEqual); }, kTagBool, "True", 0},
    {"undefined == ''", [](Asm& a) { a.Op(kOpUndefined).Str("").Op(kOpEqual); }, kTagBool, "False", 0},
    {"'x' == 'x'", [](Asm& a) { a.Str("x").Str("x").Op(kOpEqual); }, kTagBool, "True", 0},
    {"'1' == 1", [](Asm& a) { a.Str("1").Int(1).Op(kOpEqual); }, kTagBool, "True", 0},
    {"'a' != 'A'", [](Asm& a) { a.Str("a").Str("A").Op(kOpNotEqual); }, kTagBool, "True", 0},
    {"-8 >> 1", [](Asm& a) { a.Int(-8).Int(1).Op(kOpShiftRight); }, kTagInt, "-4", 0},
    {"-8 >>> 28", [](Asm& a) { a.Int(-8).Int(28).Op(kOpShiftRightUnsigned); }, kTagInt, "15", 0},
    {"1 << 33", [](Asm& a) { a.Int(1).Int(33).Op(kOpShiftLeft); }, kTagInt, "2", 0},
    {"6 ^ 3 | 8", [](Asm& a) { a.Int(6).Int(3).Op(kOpXor).Int(8).Op(kOpOr); }, kTagInt, "13", 0},
    {"6 & 1.0", [](Asm& a) { a.Int(6).Dbl(1).Op(kOpAnd); }, 0, "", kErrCannotCast},
    {"~0", [](Asm& a) { a.Int(0).Op(kOpComplement); }, kTagInt, "-1", 0},
    {"!true", [](Asm& a) { a.Bool(true).Op(kOpNot); }, kTagBool, "False", 0},
    {"!1", [](Asm& a) { a.Int(1).Op(kOpNot); }, 0, "", kErrCannotCast},
    {"if (1)",
     [](Asm& a) {
         // The label is bound straight after the jump, so both outcomes go on at the same place
         // and the case depends on the type of the condition alone: an integer is refused instead
         // of being tested against zero.
         Asm::Label l;
         a.Int(1).Jump(kOpJumpIfFalse, l).Bind(l).Op(kOpUndefined);
     },
     0, "", kErrCannotCast},
    {"false || 5",
     [](Asm& a) {
         // The left value is duplicated because the jump uses up one copy. With false the jump
         // falls through, the other copy is discarded and 5 takes its place, so one value is left
         // at the label.
         Asm::Label end;
         a.Bool(false).Op(kOpDuplicateBool).Jump(kOpJumpIfTrue, end).Op(kOpDiscard).Int(5).Bind(end);
     },
     kTagInt, "5", 0},
    {"true || 5",
     [](Asm& a) {
         // With true the jump skips the discard and the 5, and the remaining copy is the result: a
         // boolean, not a number.
         Asm::Label end;
         a.Bool(true).Op(kOpDuplicateBool).Jump(kOpJumpIfTrue, end).Op(kOpDiscard).Int(5).Bind(end);
     },
     kTagBool, "True", 0},
    {"(5).toString()", [](Asm& a) { a.Int(5).Name("toString").Op(kOpMember).Call(0); }, kTagObject, "5", 0},
    {"true.toString()", [](Asm& a) { a.Bool(true).Name("toString").Op(kOpMember).Call(0); }, kTagObject, "True", 0},
    {"undefined.x", [](Asm& a) { a.Op(kOpUndefined).Name("x").Op(kOpMember); }, 0, "", kErrUnknownMethod},
    {"1 = 2", [](Asm& a) { a.Int(1).Int(2).Op(kOpAssign); }, 0, "", kErrNotAssignable},
    {"'s'()", [](Asm& a) { a.Str("s").Call(0); }, 0, "", kErrNotFunction},
    {"x++ gives the old value", [](Asm& a) { a.Name("x").Int(4).Op(kOpAssign).Op(kOpDiscard).Name("x").Op(kOpIncrementAfter).Name("x").Op(kOpAdd); }, kTagInt, "9", 0},
    {"--x", [](Asm& a) { a.Name("x").Dbl(0.5).Op(kOpAssign).Op(kOpDiscard).Name("x").Op(kOpDecrementBefore); }, kTagDouble, "-0.5", 0},
    {"'s'++", [](Asm& a) { a.Name("x").Str("s").Op(kOpAssign).Op(kOpDiscard).Name("x").Op(kOpIncrementBefore); }, 0, "", kErrCannotCast},
};

TEST(Operations, TableOfCases) {
    for (const OpCase& c : kCases) {
        // A new run for each case keeps the x that some cases assign from reaching the next ones.
        ScriptRun run;
        Asm a;
        // The discard comes before the unit has pushed anything of its own, so it drops what was
        // on the stack at entry. The other units in this file open the same way.
        a.Op(kOpDiscard);
        c.code(a);
        a.Op(kOpReturn).End();
        if (c.error) {
            EXPECT_EQ(run.Fails(a), c.error) << c.what;
            continue;
        }
        Val result = run.Run(a);
        // The tag is needed beside the text: true.toString() and 3 >= 3 both read as True, but one
        // is an object and the other a boolean.
        EXPECT_EQ(result.Tag(), c.tag) << c.what;
        EXPECT_EQ(TextOf(result, &run.ex), c.text) << c.what;
    }
}

// a[1] is element 1 of a scope, a['1'] the variable named "1".
TEST(Operations, IndexAndTextIndexReachDifferentMembers) {
    ScriptRun run;
    Vars* a = new Vars();
    Val av;
    av.SetObject(a);
    // av holds a reference of its own, so the one from new can go. The raw pointer is still used
    // for the checks at the end and stays valid because av lives that long.
    a->Release();
    run.Set("a", av);
    Asm code;
    code.Op(kOpDiscard);
    code.Name("a").Int(1).Op(kOpIndex).Str("e").Op(kOpAssign).Op(kOpDiscard);
    code.Name("a").Str("1").Op(kOpIndex).Str("v").Op(kOpAssign).Op(kOpDiscard);
    code.Name("a").Int(1).Op(kOpIndex).Name("a").Str("1").Op(kOpIndex).Op(kOpAdd).Op(kOpReturn).End();
    EXPECT_EQ(TextOf(run.Run(code)), "ev");
    int32_t named = a->FindMember("1", false);
    // Slot 1 was taken by the integer index, so the named variable must have got another one. Had
    // both reached the same slot, the script would have returned vv.
    EXPECT_NE(named, 1);
    EXPECT_EQ(TextOf(a->At(1)), "e");
    EXPECT_EQ(TextOf(a->At(uint32_t(named))), "v");
}

// x += 1 where x lives only in the library scope reads the library value and
// writes a new global; the library keeps its own.
TEST(Operations, CompoundAssignmentWritesTheRunsGlobals) {
    GlobalVars* library = new GlobalVars();
    library->SetElement(uint32_t(library->FindMember("x", true)), IntVal(5));
    {
        ScriptRun run(library);
        Asm code;
        // The compound marker stands between the operands and the operator. Together they leave
        // one value, 5 + 1 = 6, for the discard.
        code.Op(kOpDiscard).Name("x").Int(1).Op(kOpCompoundAssign).Op(kOpAdd).Op(kOpDiscard);
        code.Name("x").Op(kOpReturn).End();
        EXPECT_EQ(run.Run(code).Int(), 6);
        EXPECT_EQ(run.Get("x").Int(), 6);
    }
    Val v;
    library->GetMember(library->FindMember("x", false), v);
    EXPECT_EQ(v.Int(), 5);
    library->Release();
}

// for (k in o) s = s + k; with (o) r = b;
TEST(Operations, ForInAndWithSeeTheObject) {
    ScriptRun run;
    Vars* o = new Vars();
    Val ov;
    ov.SetObject(o);
    o->Release();
    // b goes in before a, yet the keys are expected as ab, so the order of the loop is not that of
    // insertion.
    o->SetElement(uint32_t(o->FindMember("b", true)), StringVal("B"));
    o->SetElement(uint32_t(o->FindMember("a", true)), StringVal("A"));
    Val fn;
    fn.SetNative([](Executor&) {});
    o->SetElement(uint32_t(o->FindMember("f", true)), fn);  // functions are left out
    run.Set("o", ov);

    Asm code;
    Asm::Label top, body, exit, end;
    code.Op(kOpDiscard).Name("s").Str("").Op(kOpAssign).Op(kOpDiscard);
    // The 0 is the loop's position. It is pushed once, before top is bound, so the jump back does
    // not reset it, and it stays on the stack under the body until the discard after the loop.
    code.Int(0).Bind(top).Op(kOpLoopCheck).Name("k").Name("o").Op(kOpForInStep).Jump(kOpJumpIfTrue, body);
    code.Bind(exit).Jump(kOpJump, end);
    code.Bind(body).Name("s").Name("s").Name("k").Op(kOpAdd).Op(kOpAssign).Op(kOpDiscard).Jump(kOpJump, top);
    code.Bind(end).Op(kOpDiscard);
    // b is found in o and gives B. r is assigned inside the with but read after it, so it must not
    // end up as a member of o.
    code.Name("o").Op(kOpWith).Name("r").Name("b").Op(kOpAssign).Op(kOpDiscard).Op(kOpEndWith);
    code.Name("s").Name("r").Op(kOpAdd).Op(kOpReturn).End();
    EXPECT_EQ(TextOf(run.Run(code)), "abB");
    EXPECT_EQ(run.program.WithScope(), run.scope);
}

}  // namespace
