#include "script/Executor.h"

#include "core/Error.h"
#include "script/ScriptErrors.h"

void ExecuteStack::Pop(Val& out) {
    if (values.Count() == 0) ThrowError(kErrBounds);
    values.PopInto(out);
}

void Executor::PushInt(int32_t v) {
    Val value;
    value.SetInt(v);
    stack.Push(value);
}

void Executor::PushDouble(double v) {
    Val value;
    value.SetDouble(v);
    stack.Push(value);
}

void Executor::PushBool(int32_t v) {
    Val value;
    value.SetBool(v);
    stack.Push(value);
}

// Without an interpreter there is no code to return to or run.
bool Executor::ReturnFromCall() {
    auto hook = GetInterpreterHooks().returnFromCall;
    if (!hook) ThrowError(kErrBadCode);
    return hook(*this);
}

void Executor::JumpTo(const CodePos& pos) {
    auto hook = GetInterpreterHooks().jumpTo;
    if (!hook) ThrowError(kErrBadCode);
    hook(*this, pos);
}

void Executor::SetThis(ValObj* obj) {
    auto hook = GetInterpreterHooks().setThis;
    if (!hook) ThrowError(kErrBadCode);
    hook(*this, obj);
}

void Executor::CallToEnd(const Val& function, Args& args, Val& result) {
    auto hook = GetInterpreterHooks().callToEnd;
    if (!hook) ThrowError(kErrBadCode);
    hook(*this, function, args, result);
}

InterpreterHooks& GetInterpreterHooks() {
    static InterpreterHooks hooks;
    return hooks;
}
