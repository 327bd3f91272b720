// The table of operations the interpreter runs, one per opcode. Opcodes 0,
// 39, 60 and 62 end or leave a frame and are run by Executor::Step itself;
// their entries are null.
#pragma once

#include <cstdint>

#include "script/CodeFormat.h"

class Args;
class Executor;
struct KeptUnit;
class MappedText;
struct LocalsTemplate;
class Vars;

struct Operations {
    using Op = void (*)(Executor& ex);
    static const Op kTable[kOpcodeCount];

    static void Text(Executor& ex);
    static void Name(Executor& ex);
    // Name on the running unit's view, made inline for the run loop; with
    // mayReturn a "return" right after the name is made too. False when
    // that return ended the run (the frame returned to native code).
    static bool NameStep(Executor& ex, MappedText& text, bool mayReturn);
    static void Integer(Executor& ex);
    static void Add(Executor& ex);
    static void Subtract(Executor& ex);
    static void Multiply(Executor& ex);
    static void Divide(Executor& ex);
    static void Remainder(Executor& ex);
    static void Assign(Executor& ex);
    static void CompoundAssign(Executor& ex);
    static void Discard(Executor& ex);
    static void Less(Executor& ex);
    static void Greater(Executor& ex);
    static void LessEqual(Executor& ex);
    static void GreaterEqual(Executor& ex);
    static void ShiftLeft(Executor& ex);
    static void ShiftRight(Executor& ex);
    static void ShiftRightUnsigned(Executor& ex);
    static void Equal(Executor& ex);
    static void NotEqual(Executor& ex);
    static void Print(Executor& ex);
    static void Or(Executor& ex);
    static void And(Executor& ex);
    static void Xor(Executor& ex);
    static void DuplicateBool(Executor& ex);
    static void JumpIfFalse(Executor& ex);
    static void JumpIfTrue(Executor& ex);
    static void Negate(Executor& ex);
    static void Not(Executor& ex);
    static void Complement(Executor& ex);
    static void IncrementBefore(Executor& ex);
    static void DecrementBefore(Executor& ex);
    static void IncrementAfter(Executor& ex);
    static void DecrementAfter(Executor& ex);
    static void Jump(Executor& ex);
    static void LoopCheck(Executor& ex);
    static void Undefined(Executor& ex);
    static void Boolean(Executor& ex);
    static void DefineFunction(Executor& ex);
    static void BindFunction(Executor& ex);
    static void Call(Executor& ex);
    static void Swap(Executor& ex);
    static void AssignLocal(Executor& ex);
    static void DeclareLocal(Executor& ex);
    static void This(Executor& ex);
    static void Member(Executor& ex);
    static void New(Executor& ex);
    static void Index(Executor& ex);
    static void With(Executor& ex);
    static void EndWith(Executor& ex);
    static void String(Executor& ex);
    static void ForInStep(Executor& ex);
    static void Duplicate(Executor& ex);
    static void Throw(Executor& ex);
    static void Try(Executor& ex);
    static void EndTry(Executor& ex);
    static void UnwindAndJump(Executor& ex);
    static void Double(Executor& ex);
    // BindFunction for a call opened on a kept unit (Executor::TakeUnit):
    // the locals hold the template's names and, as element 0, the function
    // object bound to the argument list on top. False, nothing changed,
    // when stepping could fail where this would not.
    static bool BindUnit(Executor& ex, const KeptUnit& unit);
    // BindUnit for an argument list the frame does not hold, of a prologue
    // that drops it: args' reference passes to the binding when it is made.
    // False, nothing changed, when BindUnit would not bind or the prologue
    // keeps the list.
    static bool BindUnitArgs(Executor& ex, const KeptUnit& unit, Args* args);

private:
    // Runs the binding of the function's name and parameters that follows
    // 41 in every compiled function, as far as it has the standard shape.
    static void RunPrologue(Executor& ex);
    // The prologue from its template on args; functionInPlace: the locals
    // are a kept unit's, else empty with the function object on top.
    // argsOnStack: the list lies under them, where the prologue drops it.
    static void BindFromTemplate(Executor& ex, MappedText& text, const LocalsTemplate& made, Args& args, Vars& locals,
                                 bool functionInPlace, bool argsOnStack = true);
    // RunPrologue without a template: the instructions are read, and a
    // first call on new locals keeps them as one.
    [[gnu::noinline]] static void StepPrologue(Executor& ex, Args& args, Vars& locals, bool fresh);
    static void Step(Executor& ex, int32_t delta, bool after);
    // The group after the name operand at nameAt: its operand at secondAt, its operation at `at`.
    static void NameWithOperand(Executor& ex, MappedText& text, uint32_t nameAt, uint32_t secondAt, uint32_t at,
                                uint32_t word);
    static void Compare(Executor& ex, int kind);
    // When a whole jump-if-false follows at `at`, goes where it would on
    // result, with the current instruction set as stepping to it would.
    static bool TakeConditionJump(Executor& ex, MappedText& text, uint32_t at, bool result);
    // When a whole call instruction follows at `at`, makes it as its step
    // would, with the current instruction set to it.
    static void TakeCall(Executor& ex, MappedText& text, uint32_t at);
};
