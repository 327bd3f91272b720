// The Executor: unit results, recursion, new on a script function, calls to natives, try, catch and finally, and
// rethrown errors that keep their first position.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/FuncObj.h"
#include "script/GlobalVars.h"
#include "script/ScriptErrors.h"
#include "script/StreamObj.h"

using namespace scripttest;

namespace {

Val NativeVal(NativeFunc fn) {
    Val v;
    v.SetNative(fn);
    return v;
}

TEST(Executor, UnitsReturnTheirResult) {
    {
        ScriptRun run;
        Asm a;
        a.Op(kOpDiscard).Int(5).Op(kOpReturn).End();
        EXPECT_EQ(run.Run(a).Int(), 5);
    }
    {
        ScriptRun run;
        Asm a;
        a.Op(kOpDiscard).End();
        EXPECT_TRUE(run.Run(a).IsUndefined());
    }
    {
        ScriptRun run;
        Asm a;
        a.Op(kOpDiscard).Int(1).At(1234, 3).Op(64).End();
        EXPECT_EQ(run.Fails(a), kErrBadCode);
        EXPECT_EQ(run.error->sourceOffset, 1234u);
        EXPECT_EQ(run.error->TokenLength(), 3);
        EXPECT_EQ(run.error->unit, 0u);
    }
    {
        // Code that ends in the middle of an instruction.
        ScriptRun run;
        Asm a;
        a.Op(kOpDiscard).Op(kOpInteger).Put16(1);
        EXPECT_EQ(run.Fails(a), kErrBounds);
    }
}

// function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
// The body reaches itself through the function's own name in its locals.
TEST(Executor, FunctionsRecurseThroughTheirOwnName) {
    ScriptRun run;
    Asm a;
    Asm::Label fib, end, big;
    a.Define("fib", fib).Op(kOpDiscard).Jump(kOpJump, end);
    a.Bind(fib).Prologue("fib", {"n"});
    a.Name("n").Int(2).Op(kOpLess).Jump(kOpJumpIfFalse, big).Name("n").Op(kOpReturn);
    a.Bind(big).Name("fib").Name("n").Int(1).Op(kOpSubtract).Call(1);
    a.Name("fib").Name("n").Int(2).Op(kOpSubtract).Call(1).Op(kOpAdd).Op(kOpReturn);
    a.Op(kOpUndefined).Op(kOpReturn);
    a.Bind(end).Name("fib").Int(15).Call(1).Op(kOpReturn).End();
    EXPECT_EQ(run.Run(a).Int(), 610);
    EXPECT_EQ(run.program.Locals(), run.scope);
}

// function P(v) { this.v = v; } o = new P(7); return o.v;
TEST(Executor, NewOnAScriptFunctionBuildsAnObject) {
    ScriptRun run;
    Asm a;
    Asm::Label p, end;
    a.Define("P", p).Op(kOpDiscard).Jump(kOpJump, end);
    a.Bind(p).Prologue("P", {"v"});
    a.Op(kOpThis).Name("v").Op(kOpMember).Name("v").Op(kOpAssign).Op(kOpDiscard).Op(kOpUndefined).Op(kOpReturn);
    a.Bind(end).Name("o").Name("P").Int(7).New(1).Op(kOpDiscard).Op(kOpAssign).Op(kOpDiscard);
    a.Name("o").Name("v").Op(kOpMember).Op(kOpReturn).End();
    EXPECT_EQ(run.Run(a).Int(), 7);
    auto* ctor = dynamic_cast<EntryFunc*>(run.Get("o").Object()->ClassObject());
    ASSERT_NE(ctor, nullptr);
    EXPECT_STREQ(ctor->Name(), "P");
    EXPECT_EQ(run.program.This(), run.scope);
}

TEST(Executor, CallsReachNativesAndRefuseNonFunctions) {
    GlobalVars* library = new GlobalVars();
    {
        ScriptRun run(library);
        Asm a;
        a.Op(kOpDiscard).Name("parseInt").Str("0x10").Call(1).Op(kOpReturn).End();
        EXPECT_EQ(run.Run(a).Int(), 16);
    }
    {
        // A class's constructor native replaces the placeholder of `new`.
        ScriptRun run(library);
        Asm a;
        a.Op(kOpDiscard).Name("Boolean").Bool(true).New(1).Op(kOpDiscard);
        a.Name("toString").Op(kOpMember).Call(0).Op(kOpReturn).End();
        EXPECT_EQ(TextOf(run.Run(a)), "True");
        Asm none;
        none.Op(kOpDiscard).Name("Boolean").New(0).Op(kOpDiscard).Op(kOpReturn).End();
        EXPECT_EQ(run.Fails(none), kErrArgumentCount);
    }
    library->Release();

    // f()() calls what a call returned: not a function.
    ScriptRun run;
    run.Set("f", NativeVal([](Executor& ex) {
                NativeArgs args(ex);
                ex.PushInt(1);
            }));
    Asm a;
    a.Op(kOpDiscard).Name("f").Call(0).Call(0).Op(kOpReturn).End();
    EXPECT_EQ(run.Fails(a), kErrNotFunction);
}

// ---- try, catch and finally

struct TryCase {
    const char* what;
    std::function<void(Asm&)> code;
    const char* result;
    const char* log;  // the global "log" afterwards
};

// The function definitions the cases share: f returns from a try block
// with a finally block that sets log; r returns from both blocks; g calls r
// with a local of its own.
void SharedFunctions(Asm& a, Asm::Label& f, Asm::Label& r, Asm::Label& g, Asm::Label& end) {
    Asm::Label fin1, end1, fin2, end2;
    a.Define("f", f).Define("r", r).Define("g", g).Op(kOpDiscard).Jump(kOpJump, end);
    // function f() { try { return 1; } finally { log = 'f'; } }
    a.Bind(f).Prologue("f", {}).Try(nullptr, &fin1, end1).Int(1).Op(kOpReturn).Op(kOpEndTry);
    a.Bind(fin1).Name("log").Str("f").Op(kOpAssign).Op(kOpDiscard).Op(kOpEndHandler);
    a.Bind(end1).Op(kOpUndefined).Op(kOpReturn);
    // function r() { try { return 1; } finally { return 2; } }
    a.Bind(r).Prologue("r", {}).Try(nullptr, &fin2, end2).Int(1).Op(kOpReturn).Op(kOpEndTry);
    a.Bind(fin2).Int(2).Op(kOpReturn).Op(kOpEndHandler);
    a.Bind(end2).Op(kOpUndefined).Op(kOpReturn);
    // function g() { var k = 'k'; return k + r(); }
    a.Bind(g).Prologue("g", {}).Name("k").Str("k").Op(kOpAssignLocal).Op(kOpDeclareLocal);
    a.Name("k").Name("r").Call(0).Op(kOpAdd).Op(kOpReturn).Op(kOpUndefined).Op(kOpReturn);
}

// while (true) { body }: the labels of the loop's exit jump and its end.
void Loop(Asm& a, const std::function<void(Asm&, Asm::Label& exit)>& body) {
    Asm::Label top, start, exit, end;
    a.Bind(top).Op(kOpLoopCheck).Bool(true).Jump(kOpJumpIfTrue, start);
    a.Bind(exit).Jump(kOpJump, end);
    a.Bind(start);
    body(a, exit);
    a.Jump(kOpJump, top).Bind(end);
}

// log = log + text;
void Log(Asm& a, const char* text) {
    a.Name("log").Name("log").Str(text).Op(kOpAdd).Op(kOpAssign).Op(kOpDiscard);
}

TEST(Executor, TryCatchAndFinally) {
    TryCase cases[] = {
        {"return in try runs finally",
         [](Asm& a) { a.Name("f").Call(0).Name("log").Op(kOpAdd).Op(kOpReturn); }, "1f", "f"},
        {"return in finally wins, once",
         [](Asm& a) { a.Name("g").Call(0).Op(kOpReturn); }, "k2", ""},
        {"break out of a catch in a loop runs finally and leaves the loop",
         [](Asm& a) {
             Loop(a, [](Asm& a, Asm::Label& exit) {
                 Asm::Label c, fin, end;
                 a.Try(&c, &fin, end).Str("x").Op(kOpThrow).Op(kOpEndTry);
                 a.Bind(c).Name("e").Op(kOpSwap).Op(kOpAssign).Op(kOpDiscard);
                 a.Leave(kOpLeaveHandler, exit, kHandlerJumpBit).Op(kOpEndHandler);
                 a.Bind(fin);
                 Log(a, "f");
                 a.Op(kOpEndHandler).Bind(end);
                 Log(a, "never");
             });
             a.Name("log").Op(kOpReturn);
         },
         "f", "f"},
        {"break out of a try runs finally",
         [](Asm& a) {
             Loop(a, [](Asm& a, Asm::Label& exit) {
                 Asm::Label fin, end;
                 a.Try(nullptr, &fin, end).Leave(kOpUnwindAndJump, exit, 1).Op(kOpEndTry);
                 a.Bind(fin);
                 Log(a, "f");
                 a.Op(kOpEndHandler).Bind(end);
                 Log(a, "never");
             });
             a.Str("out").Op(kOpReturn);
         },
         "out", "f"},
        {"break out of a finally on the normal path keeps its jump",
         [](Asm& a) {
             Loop(a, [](Asm& a, Asm::Label& exit) {
                 Asm::Label fin, end;
                 a.Try(nullptr, &fin, end).Op(kOpEndTry);
                 a.Bind(fin).Leave(kOpLeaveHandler, exit, kHandlerJumpBit).Op(kOpEndHandler).Bind(end);
                 Log(a, "never");
             });
             a.Str("out").Op(kOpReturn);
         },
         "out", ""},
        {"a caught error is an Error object with its code",
         [](Asm& a) {
             Asm::Label c, end;
             a.Try(&c, nullptr, end).Int(1).Int(0).Op(kOpDivide).Op(kOpDiscard).Op(kOpEndTry);
             a.Bind(c).Name("e").Op(kOpSwap).Op(kOpAssign).Op(kOpDiscard).Op(kOpEndHandler).Bind(end);
             a.Name("e").Name("Code").Op(kOpMember).Op(kOpReturn);
         },
         "7013", ""},
    };
    for (const TryCase& c : cases) {
        ScriptRun run;
        run.Set("log", StringVal(""));
        Asm a;
        Asm::Label f, r, g, end;
        SharedFunctions(a, f, r, g, end);
        a.Bind(end);
        c.code(a);
        a.End();
        Val result = run.Run(a);
        EXPECT_EQ(TextOf(result, &run.ex), c.result) << c.what;
        EXPECT_EQ(TextOf(run.Get("log")), c.log) << c.what;
        EXPECT_EQ(run.program.Locals(), run.scope) << c.what;
    }
}

// try { x = 1 / 0; } catch (e) { throw e; }, and the same with a bare
// rethrow: the error keeps the divide's position. A catch block that fails
// still runs the finally block.
TEST(Executor, RethrownErrorsKeepTheirFirstPosition) {
    for (bool bare : {false, true}) {
        ScriptRun run;
        Asm a;
        Asm::Label c, fin, end;
        a.Op(kOpDiscard).Try(&c, &fin, end).Name("x").Int(1).Int(0).At(77, 1).Op(kOpDivide);
        a.Op(kOpAssign).Op(kOpDiscard).Op(kOpEndTry);
        a.Bind(c).Name("e").Op(kOpSwap).Op(kOpAssign).Op(kOpDiscard);
        if (bare) {
            a.Op(kOpUndefined);
        } else {
            a.Name("e");
        }
        a.At(90, 5).Op(kOpThrow).Op(kOpEndHandler);
        a.Bind(fin).Name("log").Str("f").Op(kOpAssign).Op(kOpDiscard).Op(kOpEndHandler);
        a.Bind(end).End();
        EXPECT_EQ(run.Fails(a), kErrDivideByZero);
        EXPECT_EQ(run.error->sourceOffset, 77u);
        EXPECT_EQ(TextOf(run.Get("log")), "f");
    }

    // Any other thrown value is error 668 with its text, at the throw.
    ScriptRun run;
    Asm a;
    a.Op(kOpDiscard).Int(42).At(5, 5).Op(kOpThrow).End();
    EXPECT_EQ(run.Fails(a), kErrThrownValue);
    EXPECT_STREQ(run.error->Text(), "42");
    EXPECT_EQ(run.error->sourceOffset, 5u);
}

// What the native "outer" saw when the error came out of its call.
struct Seen {
    bool stackAsBefore = false;
    bool scopesAsBefore = false;
    int32_t code = 0;
    uint32_t offset = 0;
} seen;

// outer(fn): calls the script function fn from native code.
void Outer(Executor& ex) {
    NativeArgs args(ex);
    CodePos pos;
    if (!args.Get(0).GetCode(pos)) ThrowError(kErrCannotCast);
    uint32_t depth = ex.stack.Count();
    Vars* locals = ex.Program().Locals();
    ValObj* self = ex.Program().This();
    CodePos here = ex.GetPosition();
    Val result, none;
    Args* empty = new Args(0);  // a function body binds its argument list
    none.SetObject(empty);
    empty->Release();
    try {
        ex.CallFunction(none, pos, nullptr, result, NewLocals::kYes);
    } catch (const ErrorVM& e) {
        seen.stackAsBefore = ex.stack.Count() == depth;
        seen.scopesAsBefore = ex.Program().Locals() == locals && ex.Program().This() == self;
        seen.code = e.Code();
        seen.offset = e.sourceOffset;
        ex.JumpTo(here);
        throw;
    }
    ex.JumpTo(here);
    ex.Push(result);
}

void Boom(Executor& ex) {
    NativeArgs args(ex);
    ThrowError(kErrInvalidArgument);
}

// function h() { var q = 1; boom(); }  function g() { var z = 2; h(); }
// A native error leaves through every script frame up to the native caller.
TEST(Executor, NativeErrorsUnwindToTheNativeCaller) {
    auto functions = [](Asm& a, Asm::Label& end) {
        Asm::Label h, g;
        a.Define("h", h).Define("g", g).Op(kOpDiscard).Jump(kOpJump, end);
        a.Bind(h).Prologue("h", {}).Name("q").Int(1).Op(kOpAssignLocal).Op(kOpDeclareLocal);
        a.Name("boom").At(55, 4).Call(0).Op(kOpDiscard).Op(kOpUndefined).Op(kOpReturn);
        a.Bind(g).Prologue("g", {}).Name("z").Int(2).Op(kOpAssignLocal).Op(kOpDeclareLocal);
        a.Name("h").Call(0).Op(kOpDiscard).Op(kOpUndefined).Op(kOpReturn);
    };
    {
        // Straight out of the run: no frame is left.
        ScriptRun run;
        run.Set("boom", NativeVal(Boom));
        Asm a;
        Asm::Label end;
        functions(a, end);
        a.Bind(end).Name("g").Call(0).Op(kOpReturn).End();
        EXPECT_EQ(run.Fails(a), kErrInvalidArgument);
        EXPECT_EQ(run.error->sourceOffset, 55u);
        EXPECT_EQ(run.program.Locals(), run.scope);
    }
    // Through a native that called g: it gets the error with its own part of
    // the stack as it was; the script around it catches the error.
    ScriptRun run;
    run.Set("boom", NativeVal(Boom));
    run.Set("outer", NativeVal(Outer));
    Asm a;
    Asm::Label end, c, tryEnd;
    functions(a, end);
    a.Bind(end).Try(&c, nullptr, tryEnd).Name("outer").Name("g").Call(1).Op(kOpDiscard).Op(kOpEndTry);
    a.Bind(c).Name("e").Op(kOpSwap).Op(kOpAssign).Op(kOpDiscard).Op(kOpEndHandler);
    a.Bind(tryEnd).Name("e").Name("Code").Op(kOpMember).Op(kOpReturn).End();
    seen = Seen();
    EXPECT_EQ(run.Run(a).Int(), kErrInvalidArgument);
    EXPECT_TRUE(seen.stackAsBefore);
    EXPECT_TRUE(seen.scopesAsBefore);
    EXPECT_EQ(seen.code, kErrInvalidArgument);
    EXPECT_EQ(seen.offset, 55u);
}

// ---- Limits, abort and what a run owns

// function f(o) { f(o); } f(c): the stack fills up.
TEST(Executor, StackStopsAtItsLimitAndNothingLeaks) {
    {
        ScriptRun run;
        auto* c = new Counted();
        Val cv;
        cv.SetObject(c);
        c->Release();
        run.Set("c", cv);
        cv.Clear();
        Asm a;
        Asm::Label f, end;
        a.Define("f", f).Op(kOpDiscard).Jump(kOpJump, end);
        a.Bind(f).Prologue("f", {"o"}).Name("f").Name("o").Call(1).Op(kOpDiscard).Op(kOpUndefined).Op(kOpReturn);
        a.Bind(end).Name("f").Name("c").Call(1).Op(kOpReturn).End();
        EXPECT_EQ(run.Fails(a), kErrArray64K);
        EXPECT_EQ(run.program.Locals(), run.scope);
        EXPECT_EQ(Counted::live, 1);  // only the scope's reference is left
    }
    EXPECT_EQ(Counted::live, 0);
}

// Function prologues are bound in one go unless a step limit counts each
// instruction: both ways must fail with the same error at the same
// instruction, and bind the same values.
struct Outcome {
    int32_t code = 0;
    uint32_t sourceOffset = 0, opcodeWord = 0;
    int32_t result = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome RunBothWays(const Asm& a, bool stepping) {
    ScriptRun run;
    if (stepping) run.ex.SetStepLimit(100000000);
    Outcome o;
    o.code = run.Fails(a);
    if (run.error) {
        o.sourceOffset = run.error->sourceOffset;
        o.opcodeWord = run.error->opcodeWord;
    }
    if (o.code == 0) o.result = run.Get("r").Int();
    EXPECT_EQ(run.program.Locals(), run.scope);
    return o;
}

// Runs a both ways, expects the same outcome, code and result; gives the
// fast run's outcome.
Outcome ExpectSameBothWays(const Asm& a, const std::string& what, int32_t code, int32_t result) {
    Outcome fast = RunBothWays(a, false), stepped = RunBothWays(a, true);
    EXPECT_TRUE(fast == stepped) << what << ": error " << fast.code << " at " << fast.sourceOffset << " / "
                                 << stepped.code << " at " << stepped.sourceOffset;
    EXPECT_EQ(fast.code, code) << what;
    EXPECT_EQ(fast.result, result) << what;
    return fast;
}

// The compiled prologue of a function with source offset 100 + k on its
// k-th instruction; tweak may write something else in place of one.
void NumberedPrologue(Asm& a, const std::string& name, const std::vector<std::string>& params,
                      const std::function<bool(Asm&, uint32_t)>& tweak = nullptr) {
    std::vector<std::function<void(Asm&)>> writers = {
        [](Asm& w) { w.Op(kOpBindFunction); }, [&](Asm& w) { w.Name(name.c_str()); },
        [](Asm& w) { w.Op(kOpSwap); },         [](Asm& w) { w.Op(kOpAssignFunctionName); },
        [](Asm& w) { w.Op(kOpDiscard); },
    };
    for (size_t i = 0; i < params.size(); ++i) {
        writers.push_back([](Asm& w) { w.Op(kOpDuplicate); });
        writers.push_back([i](Asm& w) { w.Int(int32_t(i)); });
        writers.push_back([](Asm& w) { w.Op(kOpIndex); });
        writers.push_back([&params, i](Asm& w) { w.Name(params[i].c_str()); });
        writers.push_back([](Asm& w) { w.Op(kOpSwap); });
        writers.push_back([](Asm& w) { w.Op(kOpAssignLocal); });
        writers.push_back([](Asm& w) { w.Op(kOpDiscard); });
    }
    writers.push_back([](Asm& w) { w.Op(kOpDiscard); });
    for (uint32_t k = 0; k < writers.size(); ++k) {
        a.At(100 + k);
        if (!tweak || !tweak(a, k)) writers[k](a);
    }
}

// Instruction k of the prologue of f(a, b, c) written as ops instead.
std::function<bool(Asm&, uint32_t)> Replace(uint32_t k, const std::function<void(Asm&)>& ops) {
    return [k, ops](Asm& a, uint32_t at) {
        if (at != k) return false;
        ops(a);
        return true;
    };
}

TEST(Executor, ProloguesBindAsSteppingWould) {
    const std::string long32(32, 'p');
    struct Case {
        const char* what;
        std::string ownName;  // the name the prologue binds
        std::vector<std::string> params;
        std::function<bool(Asm&, uint32_t)> tweak;
        int args;
        int32_t code, result;
    };
    // r = f(1, 2, ...) where f(a, b, c) returns a * 100 + b * 10 + (c == undefined).
    // Instructions 12-18 bind b, 26 drops the argument list.
    const std::vector<Case> cases = {
        {"plain", "f", {"a", "b", "c"}, nullptr, 2, 0, 121},
        {"more arguments than parameters", "f", {"a", "b", "c"}, nullptr, 4, 0, 120},
        {"a parameter named as the function", "a", {"a", "b", "c"}, nullptr, 2, 0, 121},
        {"a parameter named twice", "f", {"a", "a", "c"}, nullptr, 2, 0, 221},
        {"parameter name too long for a scope", "f", {"a", long32, "c"}, nullptr, 2, kErrNameTooLong, 0},
        {"own name too long for a scope", long32, {"a", "b", "c"}, nullptr, 2, kErrNameTooLong, 0},
        {"another argument's number", "f", {"a", "b", "c"}, Replace(13, [](Asm& a) { a.Int(0); }), 2, 0, 111},
        {"the number of the argument count", "f", {"a", "b", "c"}, Replace(13, [](Asm& a) { a.Int(2001); }), 4, 0, 140},
        {"a group broken in the middle", "f", {"a", "b", "c"},
         Replace(14, [](Asm& a) { a.Op(kOpIndex).Op(kOpDiscard).Op(kOpDuplicate).Int(1).Op(kOpIndex); }), 2, 0, 121},
        {"a global assignment", "f", {"a", "b", "c"}, Replace(17, [](Asm& a) { a.Op(kOpAssign); }), 2, 0, 121},
        {"another last instruction", "f", {"a", "b", "c"},
         Replace(26, [](Asm& a) { a.Op(kOpDuplicate).Op(kOpDiscard).Op(kOpDiscard); }), 2, 0, 121},
    };
    for (const Case& c : cases) {
        Asm a;
        Asm::Label f, end, one, sum;
        a.Define("f", f).Op(kOpDiscard).Jump(kOpJump, end);
        a.Bind(f);
        NumberedPrologue(a, c.ownName, c.params, c.tweak);
        a.Name(c.params[0].c_str()).Int(100).Op(kOpMultiply);
        a.Name(c.params[1].c_str()).Int(10).Op(kOpMultiply).Op(kOpAdd);
        a.Name(c.params[2].c_str()).Op(kOpUndefined).Op(kOpEqual).Jump(kOpJumpIfFalse, one).Int(1).Jump(kOpJump, sum);
        a.Bind(one).Int(0).Bind(sum).Op(kOpAdd).Op(kOpReturn).Op(kOpUndefined).Op(kOpReturn);
        a.Bind(end);
        // Twice: the second call binds from what the first one kept.
        for (int call = 0; call < 2; ++call) {
            a.Name("r").Name("f");
            for (int i = 1; i <= c.args; ++i) a.Int(i);
            a.Call(uint8_t(c.args)).Op(kOpAssign).Op(kOpDiscard);
        }
        a.End();
        const Outcome fast = ExpectSameBothWays(a, c.what, c.code, c.result);
        if (c.code) {
            // Where the name is bound: 56 for the own name, 44 for b.
            EXPECT_EQ(OpcodeOf(fast.opcodeWord), c.ownName == long32 ? kOpAssignFunctionName : kOpAssignLocal);
            EXPECT_EQ(fast.sourceOffset, c.ownName == long32 ? 103u : 117u) << c.what;
        }
    }

    // Endless recursion runs the stack full at different instructions,
    // with pad values before each call; a call whose return position no
    // longer fits fails with 617 like any other push, and unwinds. With
    // ending calls on the way (f(0, 0) returns at once) every deeper call
    // finds the locals of one kept whole.
    for (int pad = 0; pad < 18; ++pad) {
        const bool ending = pad >= 12;
        Asm a;
        Asm::Label f, end, deeper;
        a.Define("f", f).Op(kOpDiscard).Jump(kOpJump, end);
        a.Bind(f);
        NumberedPrologue(a, "f", {"a", "b"});
        if (ending) {
            a.Name("a").Int(0).Op(kOpEqual).Jump(kOpJumpIfFalse, deeper).Int(0).Op(kOpReturn);
            a.Bind(deeper).Name("f").Int(0).Int(0).Call(2).Op(kOpDiscard);
        }
        for (int i = 0; i < (ending ? pad - 12 : pad); ++i) a.Int(i);
        a.At(200).Name("f").Int(1).Int(2).Call(2).Op(kOpReturn);
        a.Bind(end).Name("r").Name("f").Int(1).Int(2).Call(2).Op(kOpAssign).Op(kOpDiscard).End();
        Outcome fast = RunBothWays(a, false), stepped = RunBothWays(a, true);
        EXPECT_EQ(fast.code, kErrArray64K) << pad;
        EXPECT_TRUE(fast == stepped) << pad << ": at " << fast.sourceOffset << " / " << stepped.sourceOffset;
    }
}

// A local holding an integer, then a constant or another local, then an
// operation run as one step unless a step limit counts each instruction:
// the same values either way, from the second call on too (when the locals'
// names are known), and an error after the group at the same instruction.
TEST(Executor, LocalOperationsRunAsSteppingWould) {
    using Body = std::function<void(Asm&)>;
    struct Case {
        const char* what;
        int32_t a;     // first argument; b is 3, the global G is 5
        Body body;     // leaves the value g returns
        int32_t code, result;
    };
    const std::vector<Case> cases = {
        {"local minus constant", 7, [](Asm& w) { w.Name("a").Int(1).Op(kOpSubtract); }, 0, 6},
        {"local plus local", 7, [](Asm& w) { w.Name("a").Name("b").Op(kOpAdd); }, 0, 10},
        {"local times constant", 7, [](Asm& w) { w.Name("a").Int(-4).Op(kOpMultiply); }, 0, -28},
        {"sum wraps", INT32_MAX, [](Asm& w) { w.Name("a").Int(1).Op(kOpAdd); }, 0, INT32_MIN},
        {"comparison as a value", 7, [](Asm& w) { w.Name("a").Name("b").Op(kOpGreaterEqual); }, 0, 1},
        {"comparison with its jump",
         7,
         [](Asm& w) {
             Asm::Label no, done;
             w.Name("a").Int(8).Op(kOpLess).Jump(kOpJumpIfFalse, no).Int(11).Jump(kOpJump, done);
             w.Bind(no).Int(22).Bind(done);
         },
         0, 11},
        {"comparison whose jump is taken",
         9,
         [](Asm& w) {
             Asm::Label no, done;
             w.Name("a").Name("b").Op(kOpLessEqual).Jump(kOpJumpIfFalse, no).Int(11).Jump(kOpJump, done);
             w.Bind(no).Int(22).Bind(done);
         },
         0, 22},
        {"local with a global", 7, [](Asm& w) { w.Name("a").Name("G").Op(kOpSubtract); }, 0, 2},
        {"local holding a double", 0,
         [](Asm& w) { w.Name("d").Dbl(0.5).Op(kOpAssignLocal).Op(kOpDiscard).Name("d").Int(1).Op(kOpLess); }, 0, 1},
        {"constant then an assignment", 7,
         [](Asm& w) { w.Name("a").Name("b").Int(9).Op(kOpAssignLocal).Op(kOpDiscard); }, 0, 7},
        {"a failure after the group", 7,
         [](Asm& w) { w.Name("a").Int(1).Op(kOpLess).Op(kOpDiscard).Name("a").Int(0).At(300).Op(kOpDivide); },
         kErrDivideByZero, 0},
        {"a local returned at once", 7, [](Asm& w) { w.Name("a"); }, 0, 7},
        {"a global returned at once", 7, [](Asm& w) { w.Name("G"); }, 0, 5},
        {"a call taking the group as its argument",
         7,
         [](Asm& w) {
             Asm::Label no, done;
             w.Name("a").Int(1).Op(kOpLess).Jump(kOpJumpIfFalse, no).Int(100).Jump(kOpJump, done);
             w.Bind(no).Name("g").Name("a").Int(1).Op(kOpSubtract).Call(1).Name("a").Op(kOpAdd).Bind(done);
         },
         0, 128},
        {"a call of no function after the group", 7,
         [](Asm& w) { w.Name("G").Name("a").Int(1).Op(kOpSubtract).At(300).Call(1); }, kErrUnknownMethod, 0},
    };
    for (const Case& c : cases) {
        Asm a;
        Asm::Label g, end;
        a.Define("g", g).Op(kOpDiscard).Jump(kOpJump, end);
        a.Bind(g).Prologue("g", {"a", "b"});
        c.body(a);
        a.Op(kOpReturn);
        a.Bind(end).Name("G").Int(5).Op(kOpAssign).Op(kOpDiscard);
        for (int call = 0; call < 3; ++call) a.Name("r").Name("g").Int(c.a).Int(3).Call(2).Op(kOpAssign).Op(kOpDiscard);
        a.End();
        const Outcome fast = ExpectSameBothWays(a, c.what, c.code, c.result);
        if (c.code) {
            EXPECT_EQ(fast.sourceOffset, 300u) << c.what;
        }
    }
}

class StopAfter : public CheckObj {
public:
    StopAfter(Executor& ex, int n) : CheckObj(ex), left(n) {}
    void Check() override {
        ++calls;
        if (--left == 0) ThrowError(kErrAborted);
    }
    int left;
    int calls = 0;
};

TEST(Executor, ChecksAbortALoop) {
    auto run = std::make_unique<ScriptRun>();
    auto* c = new Counted();
    Val cv;
    cv.SetObject(c);
    c->Release();
    run->Set("c", cv);
    cv.Clear();
    StopAfter stop(run->ex, 50);
    Asm a;
    Asm::Label top;
    a.Op(kOpDiscard).Bind(top).Op(kOpLoopCheck).Name("c").Op(kOpDiscard).Jump(kOpJump, top).End();
    EXPECT_EQ(run->Fails(a), kErrAborted);
    EXPECT_EQ(stop.calls, 50);
    run.reset();  // the check outlives the executor and is detached
    EXPECT_EQ(stop.Owner(), nullptr);
    EXPECT_EQ(Counted::live, 0);
}

class TestLocks : public RunLocks {
public:
    TestLocks() { ++held; }
    ~TestLocks() override { --held; }
    static inline int held = 0;
};

TEST(Executor, DeletesTheLockSetItOwns) {
    {
        TestExecutor ex;
        ex.SetLocks(new TestLocks());
        ex.SetLocks(new TestLocks());  // the first set goes
        EXPECT_EQ(TestLocks::held, 1);
        ex.DropLocks();
        EXPECT_EQ(TestLocks::held, 0);
        ex.SetLocks(new TestLocks());
    }
    EXPECT_EQ(TestLocks::held, 0);
}

class MemoryStream : public StreamObj {
public:
    MemoryStream() : StreamObj(nullptr) {}
    void WriteRaw(const void* bytes, uint32_t n) override {
        pieces.emplace_back(static_cast<const char*>(bytes), n);
    }
    void Flush() override { ++flushes; }
    std::vector<std::string> pieces;
    int flushes = 0;
};

TEST(Executor, TextAndPrintingGoToTheOutput) {
    std::string text(600, 'x');
    Asm a;
    a.Op(kOpDiscard).Text(text).Int(42).Op(kOpPrint).Op(kOpLoopCheck).End();
    {
        ScriptRun run;
        auto* out = new MemoryStream();
        run.ex.SetOutput(out);
        run.Run(a);
        std::vector<std::string> expected = {text.substr(0, 256), text.substr(256, 256), text.substr(512), "42"};
        EXPECT_EQ(out->pieces, expected);
        EXPECT_EQ(out->flushes, 1);
        out->Release();
    }
    ScriptRun quiet;  // without an output the text is skipped
    EXPECT_TRUE(quiet.Run(a).IsUndefined());
}

}  // namespace
