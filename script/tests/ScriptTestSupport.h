// Helpers of the script tests: a counted test object, error capture, and a
// native stand-in for the interpreter's call protocol.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Error.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/StringObj.h"
#include "script/Vars.h"

namespace scripttest {

// Runs f and answers the code of the Error it raises (0 when none).
template <class F>
int32_t CodeOf(F f) {
    try {
        f();
    } catch (const Error& e) {
        return e.Code();
    }
    return 0;
}

// An object that counts the live instances of its kind.
class Counted : public ValObj {
public:
    Counted() : ValObj(nullptr) { ++live; }
    ~Counted() override { --live; }
    static inline int live = 0;
};

// Text of a value, or "<null>" when it has none.
inline std::string TextOf(const Val& v, Executor* ex = nullptr) {
    char* text = v.ToString(ex);
    std::string s = text ? text : "<null>";
    free(text);
    return s;
}

inline Val StringVal(const char* text) {
    Val v;
    v.SetString(text);
    return v;
}

// Stands in for the interpreter: call frames of native callers only, a
// recorded jump, and a script body whose result the test chooses.
//
// A frame as it is laid out on the stack, bottom first: the caller's frame
// base (integer), locals, this-object, then at the base the return position
// (undefined: back to native code), then the Args.
class StandInInterpreter {
public:
    StandInInterpreter() {
        saved = GetInterpreterHooks();
        current = this;
        InterpreterHooks& h = GetInterpreterHooks();
        h.returnFromCall = [](Executor& ex) { return current->Return(ex); };
        h.jumpTo = [](Executor&, const CodePos& pos) {
            current->jumped = true;
            current->jumpedTo = pos;
        };
        h.setThis = [](Executor&, ValObj* obj) { current->thisSet = obj; };
        h.callToEnd = [](Executor& ex, const Val& fn, Args& args, Val& result) {
            current->CallToEnd(ex, fn, args, result);
        };
    }
    ~StandInInterpreter() {
        GetInterpreterHooks() = saved;
        current = nullptr;
    }

    // Pushes a call frame with args above it.
    void OpenFrame(Executor& ex, Args& args) {
        ex.PushInt(int32_t(ex.frameBase));
        Val scope;
        scope.SetObject(&locals);
        ex.Push(scope);
        ex.Push(scope);  // this-object
        ex.frameBase = ex.stack.Count();
        ex.Push(Val::Undefined());
        Val a;
        a.SetObject(&args);
        ex.Push(a);
    }

    bool Return(Executor& ex) {
        Val result, v;
        ex.Pop(result);
        if (ex.stack.Count() <= ex.frameBase) ThrowError(7004);
        while (ex.stack.Count() > ex.frameBase) ex.Pop(v);
        if (!v.IsUndefined()) ThrowError(7004);
        ex.Pop(v);  // this-object
        ex.Pop(v);  // locals
        ex.Pop(v);
        ex.frameBase = uint32_t(v.Int());
        ex.Push(result);
        return true;
    }

    void CallToEnd(Executor& ex, const Val& fn, Args& args, Val& result) {
        uint32_t depth = ex.stack.Count();
        jumped = false;
        OpenFrame(ex, args);
        fn.Object()->CallMethod(fn.MemberId(), ex);
        if (jumped) {
            // The "script body" runs and returns the chosen value.
            ex.Push(scriptResult);
            Return(ex);
        }
        EXPECT_EQ(ex.stack.Count(), depth + 1);
        ex.Pop(result);
    }

    Vars locals;             // the caller's locals and this-object
    bool jumped = false;     // a jump into script code was asked for
    CodePos jumpedTo;        // where
    ValObj* thisSet = nullptr;
    Val scriptResult;        // what a script body returns

private:
    static inline StandInInterpreter* current = nullptr;
    InterpreterHooks saved;
};

}  // namespace scripttest
