// The interpreter context of one script run, as far as the value layer needs
// it: the value stack with its frame base, and the call operations that
// native methods and the value model use.
//
// The code-running half (ScriptProgram, reading instructions, frames, try
// handling) belongs to the interpreter. Until it is linked in, the four
// operations below that need it go through `InterpreterHooks`, which the
// interpreter fills; an unset hook raises 667.
#pragma once

#include <cstdint>

#include "script/Val.h"
#include "script/ValArray.h"

class Args;

// The interpreter's value stack: steps of 30, error 617 beyond 6540 values.
// It owns one reference of each value and releases what is left when it goes.
class ExecuteStack {
public:
    ExecuteStack() : values(30) {}
    void Push(const Val& v) { values.Push(v); }
    // Pops the top value into out. Errors: 604 on an empty stack.
    void Pop(Val& out);
    uint32_t Count() const { return values.Count(); }
    // Requires: i < Count().
    Val& At(uint32_t i) { return values[i]; }

private:
    ValArray values;
};

class Executor {
public:
    Executor() = default;
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void Push(const Val& v) { stack.Push(v); }
    // Errors: 604 on an empty stack.
    void Pop(Val& out) { stack.Pop(out); }
    void PushInt(int32_t v);
    void PushDouble(double v);
    void PushBool(int32_t v);  // normalised to 0 or 1

    // Ends the innermost call frame and pushes the call's result; true when
    // the frame returns to native code.
    bool ReturnFromCall();
    // Continues the run at pos. Errors: 667, 7004.
    void JumpTo(const CodePos& pos);
    // Replaces the run's this-object (new one counted, old one released).
    void SetThis(ValObj* obj);
    // Calls a member reference (tag 2) the way script code calls it, with
    // args and no this-object for `new`, and runs the callee to its return,
    // whether it is native or script code; result takes the returned value.
    // The stack and the code position are as before the call afterwards.
    void CallToEnd(const Val& function, Args& args, Val& result);

    ExecuteStack stack;      // values of every frame
    uint32_t frameBase = 0;  // index of the innermost frame's base value
};

// Entry points the interpreter supplies; each gets the executor it serves.
struct InterpreterHooks {
    bool (*returnFromCall)(Executor& ex) = nullptr;
    void (*jumpTo)(Executor& ex, const CodePos& pos) = nullptr;
    void (*setThis)(Executor& ex, ValObj* obj) = nullptr;
    void (*callToEnd)(Executor& ex, const Val& function, Args& args, Val& result) = nullptr;
};
InterpreterHooks& GetInterpreterHooks();
