// Executor, the interpreter context of one script run: the value stack, name and member resolution, jumps, and the
// loop that executes compiled code.
#include "script/Executor.h"

#include <optional>
#include <typeinfo>

#include "Operations.h"
#include "OperationsInline.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "script/CodeFormat.h"
#include "script/ErrorVM.h"
#include "script/FuncObj.h"
#include "script/GlobalVars.h"
#include "script/ScriptErrors.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

void ExecuteStack::ThrowEmpty() { ThrowError(kErrBounds); }

// ---- Check objects

CheckObj::CheckObj(Executor& ex) : executor(&ex), next(ex.checks) { ex.checks = this; }

CheckObj::~CheckObj() {
    if (!executor) return;
    for (CheckObj** link = &executor->checks; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

// ---- Construction

Executor::Executor(ScriptProgram& program_, const RunContext& context_) : program(program_), context(context_) {}

Executor::~Executor() {
    if (output) output->Release();
    output = nullptr;
    RunLocks* set = locks;
    locks = nullptr;
    delete set;
    // A check told of the end may unlink or delete itself: the list is
    // detached first and each next link read before the call.
    CheckObj* c = checks;
    checks = nullptr;
    for (CheckObj* k = c; k; k = k->next) k->executor = nullptr;
    while (c) {
        CheckObj* next = c->next;
        c->RunEnded();
        c = next;
    }
    // The stack releases its values as it goes.
    while (spareLocalsCount) spareLocals[--spareLocalsCount]->Release();
    while (spareArgsCount) spareArgs[--spareArgsCount]->Release();
    while (spareFuncsCount) spareFuncs[--spareFuncsCount]->Release();
    while (spareUnitsCount) spareUnits[--spareUnitsCount]->Release();
}

// ---- Values

int32_t Executor::PopInt() {
    Val v;
    Pop(v);
    Resolve(v);
    int32_t i;
    if (!v.GetInt(i)) ThrowError(kErrCannotCast);
    return i;
}

int32_t Executor::PopBool() {
    Val v;
    Pop(v);
    Resolve(v);
    int32_t b;
    if (!v.GetBool(b)) ThrowError(kErrCannotCast);
    return b;
}

void Executor::ReadName(const CodePos& pos, char* out) {
    MappedText& text = program.Unit(pos.unit);
    uint32_t n = *text.At(pos.offset, 1);
    if (n > kMaxCodeNameLength) ThrowError(kErrNameTooLong);
    const uint8_t* bytes = text.At(pos.offset + 1, n);
    for (uint32_t i = 0; i < n; ++i) out[i] = char(bytes[i]);
    out[n] = 0;
}

void Executor::ResolveNameOperand(Val& v, bool withLibrary) {
    const CodeName& name = NameOperand(v.Code());
    ValObj* scopes[] = {program.Locals(), program.WithScope(), program.Globals(),
                        withLibrary ? program.Library() : nullptr};
    // The locals usually know the name, and did the last time.
    Vars* locals = program.Locals();
    if (int32_t id = name.IdIn(locals, false); id != kIdUnknown) {
        v.SetMember(locals, id);
        return;
    }
    for (uint32_t i = 1; i < 4; ++i) {
        ValObj* scope = scopes[i];
        // Top-level code has one scope as locals, with-scope and globals:
        // a scope that did not know the name will not know it again.
        if (!scope || (i > 0 && scope == scopes[i - 1]) || (i > 1 && scope == scopes[i - 2])) continue;
        int32_t id = scope->FindVarName(name.Key(), name.text, false);
        if (id != kIdUnknown) {
            v.SetMember(scope, id);
            return;
        }
    }
    Vars* globals = program.Globals();
    v.SetMember(globals, globals->FindVarName(name.Key(), name.text, true));
}

void Executor::ResolveNameValue(Val& v) {
    const CodeName& name = NameOperand(v.Code());
    Vars* locals = program.Locals();
    // The program holds the locals while their member is read.
    if (int32_t id = name.IdIn(locals, false); id >= 0) {
        Val value;
        locals->GetMember(id, value);
        v = std::move(value);
        return;
    }
    ResolveNameOperand(v, true);
    if (v.Tag() == kTagMember) ReadMember(v);
}

void Executor::ReadMember(Val& v) {
    Val value;
    v.Object()->GetMember(v.MemberId(), value);
    v = std::move(value);
}

// ---- Code position

void Executor::JumpTo(const CodePos& pos) {
    MappedText& text = program.Unit(pos.unit);
    if (text.Size() == 0) ThrowError(kErrStack);
    code = &text;
    unit = pos.unit;
    text.Seek(pos.offset);
}

CodePos Executor::GetPosition() const {
    if (!code) return CodePos{};
    return CodePos{code->Tell(), unit};
}

void Executor::SetThis(ValObj* obj) { program.SetThis(obj); }

void Executor::SetOutput(StreamObj* stream) {
    if (stream) stream->AddRef();
    StreamObj* old = output;
    output = stream;
    if (old) old->Release();
}

void Executor::SetLocks(RunLocks* set) {
    RunLocks* old = locks;
    locks = set;
    delete old;
}

void Executor::RunChecks() {
    if (output) output->Flush();
    for (CheckObj* c = checks; c;) {
        CheckObj* next = c->next;  // a check may end itself
        c->Check();
        c = next;
    }
}

ErrorVM Executor::MakeErrorVM(const Error& error) const { return ErrorVM(error, sourceOffset, opcodeWord, unit); }

// ---- Frames

[[gnu::always_inline]] inline void Executor::PopFrame(Val& base) {
    if (stack.Count() <= frameBase) ThrowError(kErrStack);
    while (stack.Count() > frameBase + 1) stack.DropTop();
    stack.Pop(base);
}

void Executor::RestoreCaller() { RestoreCallerInline(); }

[[gnu::always_inline]] inline void Executor::RestoreCallerInline() {
    uint32_t n = stack.Count();
    if (n < 3) ThrowError(kErrStack);
    Val& thisVal = stack.At(n - 1);
    Val& localsVal = stack.At(n - 2);
    Val& baseVal = stack.At(n - 3);
    // Check everything before changing anything.
    ValObj* localsObj = localsVal.Object();
    Vars* locals = !localsObj                  ? nullptr
                   : IsExactly<Vars>(*localsObj) ? static_cast<Vars*>(localsObj)
                                                 : localsObj->AsVars();
    if (localsVal.Tag() != kTagObject || !locals) ThrowError(kErrStack);
    if (thisVal.Tag() != kTagObject && !thisVal.IsUndefined()) ThrowError(kErrStack);
    if (baseVal.Tag() != kTagInt || uint32_t(baseVal.Int()) > n - 3) ThrowError(kErrStack);
    Vars* ending = program.Locals();
    const bool keep = MaySpareLocals(ending, locals);
    // Calls mostly keep the this-object: its count is left alone then.
    if (program.This() != thisVal.Object()) program.SetThis(thisVal.Object());
    // The frame's reference of the locals passes to the program, and the
    // program's of the ending ones to us: no counting in between.
    program.ExchangeLocals(static_cast<Vars*>(localsVal.TakeObject()));
    if (!keep) {
        ending->Release();
    } else if (!SpareUnit(ending)) {
        SpareLocals(ending);
    }
    frameBase = uint32_t(baseVal.Int());
    stack.DropTop();
    stack.DropTop();
    stack.DropTop();
}

[[gnu::always_inline]] inline bool Executor::MaySpareLocals(Vars* ending, Vars* next) {
    return ending != next && ending->RefCount() == 1 && spareLocalsCount != kSpares && IsExactly<Vars>(*ending) &&
           ending->ClassObject() == VarSetClass.GetClass();
}

void Executor::SpareLocals(Vars* ending) {
    // Released in the order the locals' destruction would release them:
    // element 0, the function's own name, goes last.
    Val first;
    ending->Recycle(&first);
    spareLocals[spareLocalsCount++] = ending;
    ValObj* obj = first.Object();
    if (first.Tag() != kTagObject || obj->RefCount() != 1 || spareFuncsCount == kSpares ||
        !IsExactly<FuncObj>(*obj) || obj->ClassObject() != FunctionClass.GetClass())
        return;
    auto* fn = static_cast<FuncObj*>(obj);
    fn->AddRef();
    first.Clear();
    spareFuncs[spareFuncsCount++] = fn;
    SpareBound(fn->TakeBound());
}

[[gnu::always_inline]] inline void Executor::SpareBound(ValObj* bound) {
    if (bound->RefCount() == 1 && spareArgsCount < kSpares && IsExactly<Args>(*bound) &&
        bound->ClassObject() == ArgumentsClass.GetClass()) {
        auto* args = static_cast<Args*>(bound);
        args->Recycle();
        spareArgs[spareArgsCount++] = args;
    } else {
        bound->Release();
    }
}

[[gnu::always_inline]] inline bool Executor::SpareUnit(Vars* ending) {
    const uint32_t n = ending->Count();
    if (spareUnitsCount == kSpares || n == 0 || !ending->SharedStamp()) return false;
    const Val& first = ending->At(0);
    ValObj* obj = first.Object();
    if (first.Tag() != kTagObject || obj->RefCount() != 1 || !IsExactly<FuncObj>(*obj) ||
        obj->ClassObject() != FunctionClass.GetClass() || !static_cast<FuncObj*>(obj)->Bound())
        return false;
    // Released in the order SpareLocals releases them: the elements last
    // first, then the argument list's. A plain list nothing else holds
    // stays with the unit, emptied: the next call fills it again.
    for (uint32_t i = n; --i > 0;) ending->At(i).Clear();
    auto* fn = static_cast<FuncObj*>(obj);
    ValObj* bound = fn->Bound();
    if (bound->RefCount() == 1 && IsExactly<Args>(*bound) && bound->ClassObject() == ArgumentsClass.GetClass()) {
        static_cast<Args*>(bound)->RecycleArgs();
    } else {
        fn->TakeBound()->Release();
    }
    spareUnits[spareUnitsCount++] = ending;
    return true;
}

[[gnu::always_inline]] inline KeptUnit Executor::TakeUnit(const CodePos& start, ValObj* args, uint32_t spareNeeded,
                                                          uint32_t freed) {
    if (!spareUnitsCount || stepLimited || !code || start.unit != unit || stack.Spare() + freed < spareNeeded)
        return KeptUnit();
    const LocalsTemplate* made = code->LocalsTemplateAt(start.offset + kInstructionHeaderBytes);
    // The function object is element 0 of the locals a template makes.
    if (!made || made->bindings.empty() || made->bindings[0].id != 0) return KeptUnit();
    for (uint32_t i = spareUnitsCount; i-- > 0;) {
        Vars* locals = spareUnits[i];
        if (locals->SharedStamp() != made->stamp || locals->Count() != made->elementCount) continue;
        spareUnits[i] = spareUnits[--spareUnitsCount];
        auto* fn = static_cast<FuncObj*>(locals->At(0).Object());
        if (!args) {
            // The caller fills the unit's own list, or binds one when it has none.
            fn->SetStart(start);
            return KeptUnit{locals, made};
        }
        if (ValObj* kept = fn->TakeBound()) {
            // An emptied plain list, held by nothing else.
            if (spareArgsCount < kSpares) {
                spareArgs[spareArgsCount++] = static_cast<Args*>(kept);
            } else {
                kept->Release();
            }
        }
        fn->Rebind(args, start);
        return KeptUnit{locals, made};
    }
    return KeptUnit();
}

[[gnu::always_inline]] inline Args* Executor::NewArgs(uint32_t n) {
    if (!spareArgsCount) return new Args(n);
    Args* args = spareArgs[--spareArgsCount];
    try {
        args->Grow(n);
    } catch (...) {
        args->Release();
        throw;
    }
    return args;
}

FuncObj* Executor::NewFuncObj(ValObj* bound, const CodePos& start) {
    if (!spareFuncsCount) return new FuncObj(bound, start);
    FuncObj* fn = spareFuncs[--spareFuncsCount];
    fn->Rebind(bound, start);
    return fn;
}

[[gnu::always_inline]] inline void Executor::OpenCallFrame(NewLocals newLocals, ValObj* thisObj, Vars* unitLocals) {
    if (newLocals == NewLocals::kYes && stack.Spare() >= 3) {
        // No push below can fail: the program's reference of its locals
        // passes to the frame, and the new locals' reference to the program.
        Vars* scope = unitLocals ? unitLocals : spareLocalsCount ? spareLocals[--spareLocalsCount] : new Vars();
        stack.PushNew().SetInt(int32_t(frameBase));
        stack.PushNew().AdoptObject(program.ExchangeLocals(scope));
        stack.PushNew().SetObject(program.This());
        if (thisObj) program.SetThis(thisObj);
        frameBase = stack.Count();
        return;
    }
    // Push the whole caller part before changing the program, so a full
    // stack leaves the scopes as they were.
    PushInt(int32_t(frameBase));
    stack.PushNew().SetObject(program.Locals());
    stack.PushNew().SetObject(program.This());
    if (newLocals == NewLocals::kYes) {
        Vars* scope = unitLocals ? unitLocals : spareLocalsCount ? spareLocals[--spareLocalsCount] : new Vars();
        program.SetLocals(scope);
        scope->Release();
    }
    if (thisObj) program.SetThis(thisObj);
    frameBase = stack.Count();
}

void Executor::AbandonFrame(uint32_t base, uint32_t depth) {
    Val v;
    if (frameBase == base && stack.Count() >= base) {
        while (stack.Count() > base) stack.Pop(v);
        try {
            RestoreCaller();
        } catch (const Error&) {
            // The stack was damaged already; the error on its way says so.
        }
    }
    while (stack.Count() > depth) stack.Pop(v);
}

// ---- Calls

void Executor::CallFunction(const Val& arg, const CodePos& pos, ValObj* thisObj, Val& result, NewLocals newLocals) {
    uint32_t depth = stack.Count();
    uint32_t savedOffset = sourceOffset, savedWord = opcodeWord;
    // The frame's five values, then what binding the function needs.
    const KeptUnit unitCall = newLocals == NewLocals::kYes && arg.Tag() == kTagObject && IsExactly<Args>(*arg.Object())
                                  ? TakeUnit(pos, arg.Object(), 7)
                                  : KeptUnit();
    OpenCallFrame(newLocals, thisObj, unitCall.locals);
    uint32_t base = frameBase;
    try {
        Push(Val::Undefined());  // returns to native code
        Push(arg);
        JumpFromRunningCode(pos);
        ExecuteSteps(true, unitCall);
        Pop(result);
    } catch (...) {
        AbandonFrame(base, depth);
        sourceOffset = savedOffset;
        opcodeWord = savedWord;
        throw;
    }
    // Errors raised by the native caller from here on point at its call.
    sourceOffset = savedOffset;
    opcodeWord = savedWord;
}

void Executor::CallScriptFunction(ValObj* newThis, Args* args, const Val& function) {
    ValObj* obj = function.Object();
    CodePos body;
    const bool script = !newThis && ScriptFunctionIn(obj, function.MemberId(), body);
    // The frame's five values, then what binding the function needs.
    const KeptUnit unitCall = script ? TakeUnit(body, args, 7) : KeptUnit();
    if (newThis) {
        Val placeholder;
        placeholder.SetObject(newThis);
        Push(placeholder);
    }
    OpenCallFrame(NewLocals::kYes, newThis, unitCall.locals);
    try {
        stack.PushNew().SetCode(GetPosition());
    } catch (...) {
        // A frame without its base value cannot be unwound: a full stack
        // takes the caller's part back, and the error leaves from the call.
        RestoreCaller();
        throw;
    }
    stack.PushNew().SetObject(args);
    if (!newThis) {
        if (script) {
            EnterBody(body, unitCall);
            return;
        }
        obj->CallMethod(function.MemberId(), *this);
        return;
    }
    Val value;
    obj->GetMember(function.MemberId(), value);
    if (value.Tag() == kTagObject) {
        value.Object()->CallMethod(kIdConstruct, *this);
    } else if (value.Tag() == kTagCode) {
        JumpTo(value.Code());
    } else {
        ThrowError(kErrCannotCast);
    }
}

[[gnu::always_inline]] inline bool Executor::ScriptFunctionIn(ValObj* obj, int32_t id, CodePos& body) {
    // What a plain scope's CallMethod would do for a script function.
    if (!IsExactly<Vars>(*obj)) return false;
    auto* scope = static_cast<Vars*>(obj);
    if (uint32_t(id) >= scope->Count()) return false;
    const Val& element = scope->At(uint32_t(id));
    // Mostly a function bound by its own call: its start is the body.
    if (element.Tag() == kTagObject && IsExactly<FuncObj>(*element.Object())) {
        body = static_cast<FuncObj*>(element.Object())->Start();
        return true;
    }
    return element.GetCode(body);
}

[[gnu::always_inline]] inline void Executor::JumpFromRunningCode(const CodePos& pos) {
    // The running unit's view stays while it runs.
    if (code && pos.unit == unit) {
        code->Seek(pos.offset);
    } else {
        JumpTo(pos);
    }
}

[[gnu::always_inline]] inline bool Executor::BodyBinds(const CodePos& body) {
    JumpFromRunningCode(body);
    // The body's first instruction binds the function: run it as the next
    // step would, at once.
    MappedText& text = *code;
    uint32_t at = text.Tell();
    if (stepLimited || at > text.Size() || text.Size() - at < kInstructionHeaderBytes ||
        OpcodeOf(byte_order::Get32(text.Data() + at + 4)) != kOpBindFunction)
        return false;
    text.ReadHeader(sourceOffset, opcodeWord);
    return true;
}

[[gnu::always_inline]] inline void Executor::EnterBody(const CodePos& body, const KeptUnit& unitCall) {
    if (!BodyBinds(body)) return;
    if (unitCall.locals && Operations::BindUnit(*this, unitCall)) return;
    Operations::BindFunction(*this);
}

bool Executor::CallKnownFunction(uint32_t count) {
    const uint32_t n = stack.Count();
    // The frame pushes five values where count + 1 are popped: with that
    // room no push below can fail.
    if (n <= count || stepLimited || stack.Spare() + count + 1 < 5) return false;
    const Val* local = KnownLocal(stack.At(n - count - 1));
    if (!local || local->Tag() != kTagObject || !IsExactly<FuncObj>(*local->Object())) return false;
    for (uint32_t i = n - count; i < n; ++i) {
        const uint16_t tag = stack.At(i).Tag();
        if (tag == kTagName || tag == kTagMember) return false;
    }
    const CodePos body = static_cast<const FuncObj*>(local->Object())->Start();
    // The frame's five values, then what binding the function needs, once
    // the arguments and the name are off the stack.
    const KeptUnit unitCall = TakeUnit(body, nullptr, 7, count + 1);
    Args* args;
    if (unitCall.locals) {
        // The unit's emptied list takes the arguments, else a list is bound.
        auto* fn = static_cast<FuncObj*>(unitCall.locals->At(0).Object());
        try {
            if (ValObj* kept = fn->Bound()) {
                args = static_cast<Args*>(kept);
                args->Grow(count);
                args->AddRef();
            } else {
                args = NewArgs(count);
                fn->Rebind(args, body);
            }
        } catch (...) {
            unitCall.locals->Release();
            throw;
        }
    } else {
        args = NewArgs(count);
    }
    // As popping each argument into its place would leave them.
    ArrObj& list = *args;
    for (uint32_t i = count; i-- > 0;) {
        Val& slot = list.At(i);
        stack.Pop(slot);
    }
    stack.DropTop();  // the function's name: nothing counted
    OpenCallFrame(NewLocals::kYes, nullptr, unitCall.locals);
    stack.PushNew().SetCode(CodePos{code->Tell(), unit});  // code runs: KnownLocal saw it
    // A kept unit whose prologue drops the list binds it from here.
    if (unitCall.locals && BodyBinds(body) && Operations::BindUnitArgs(*this, unitCall, args)) return true;
    stack.PushNew().AdoptObject(args);
    EnterBody(body, unitCall);
    return true;
}

void Executor::CallWithArgs(uint32_t count, ValObj* newThis) {
    if (!newThis && CallKnownFunction(count)) return;
    Args* args = NewArgs(count);
    Val holder;
    holder.SetObject(args);
    args->Release();
    // The list has its count of undefined elements: each takes its value
    // off the stack and is resolved where it lies.
    ArrObj& list = *args;
    for (uint32_t i = count; i-- > 0;) {
        Val& slot = list.At(i);
        Pop(slot);
        Resolve(slot);
    }
    Val function;
    Pop(function);
    ResolveName(function, true);
    if (function.Tag() != kTagMember) ThrowError(kErrNotFunction);
    CallScriptFunction(newThis, args, function);
}

bool Executor::ReturnFromCall() {
    Val result;
    Pop(result);
    Resolve(result);
    for (;;) {
        Val base;
        PopFrame(base);
        switch (base.Tag()) {
        case kTagUndefined:
            RestoreCaller();
            Push(result);
            return true;
        case kTagCode: {
            RestoreCallerInline();
            JumpFromRunningCode(base.Code());
            stack.PushNew() = std::move(result);
            return false;
        }
        case kTagMarker:
            // A try frame of the returning function: its finally block runs.
            // A "return" in that block has ended the function already, and a
            // "break" has left the return behind; either way stop here.
            switch (UnwindFrame()) {
            case Unwound::kEnd:
                continue;
            case Unwound::kReturnedToNative:
                return true;
            case Unwound::kReturned:
            case Unwound::kJumped:
                return false;
            }
            continue;
        default:
            ThrowError(kErrStack);
        }
    }
}

void Executor::CallToEnd(const Val& function, Args& args, Val& result) {
    if (function.Tag() != kTagMember) ThrowError(kErrNotFunction);
    bool hadCode = code != nullptr;
    CodePos saved = GetPosition();
    uint32_t savedOffset = sourceOffset, savedWord = opcodeWord;
    uint32_t depth = stack.Count();
    OpenCallFrame(NewLocals::kYes, nullptr);
    uint32_t base = frameBase;
    try {
        Push(Val::Undefined());  // returns to native code
        Val a;
        a.SetObject(&args);
        Push(a);
        function.Object()->CallMethod(function.MemberId(), *this);
        // A native has returned already; a script body is entered with its
        // frame still open and runs to its return here.
        if (frameBase == base) Execute();
        if (hadCode) JumpTo(saved);
        Pop(result);
    } catch (...) {
        AbandonFrame(base, depth);
        if (hadCode) {
            try {
                JumpTo(saved);
            } catch (const Error&) {
                // It was valid before the call; nothing better to do.
            }
        }
        sourceOffset = savedOffset;
        opcodeWord = savedWord;
        throw;
    }
    sourceOffset = savedOffset;
    opcodeWord = savedWord;
}

// ---- Try frames

Executor::TryTargets Executor::PopTryFrame() {
    Val at, enclosing;
    Pop(at);
    Pop(enclosing);
    if (at.Tag() != kTagCode || enclosing.Tag() != kTagInt || uint32_t(enclosing.Int()) > stack.Count())
        ThrowError(kErrStack);
    frameBase = uint32_t(enclosing.Int());
    TryTargets t;
    t.ops = at.Code();
    JumpTo(t.ops);
    MappedText& text = Code();
    // Each target is relative to the end of its own operand.
    int32_t catchRel = int32_t(text.Read32());
    t.catchAt = text.Tell() + uint32_t(catchRel);
    int32_t finallyRel = int32_t(text.Read32());
    t.finallyAt = text.Tell() + uint32_t(finallyRel);
    int32_t endRel = int32_t(text.Read32());
    t.endAt = text.Tell() + uint32_t(endRel);
    t.hasCatch = catchRel != 0;
    t.hasFinally = finallyRel != 0;
    return t;
}

Executor::Unwound Executor::UnwindFrame() {
    if (stack.Count() != frameBase) ThrowError(kErrStack);
    TryTargets t = PopTryFrame();  // the catch target does not matter here
    const CodePos end{t.endAt, t.ops.unit};
    if (!t.hasFinally) {
        JumpTo(end);
        return Unwound::kEnd;
    }
    Val r;
    RunHandler(CodePos{t.finallyAt, t.ops.unit}, Val::Undefined(), currentError, r);
    JumpTo(end);
    if (r.Tag() != kTagMarker) {
        // "return" inside the finally block ends the function here, once.
        Push(r);
        return ReturnFromCall() ? Unwound::kReturnedToNative : Unwound::kReturned;
    }
    if (r.MemberId() & kHandlerJumpBit) {
        // "break" or "continue" out of the finally block keeps its jump.
        Unwound w = UnwindAndJump(r.Code().offset, uint32_t(r.MemberId()) & kTryCountMask);
        return w == Unwound::kEnd ? Unwound::kJumped : w;
    }
    return Unwound::kEnd;
}

Executor::Unwound Executor::UnwindAndJump(uint32_t target, uint32_t n) {
    uint16_t at = unit;
    for (uint32_t i = 0; i < n; ++i) {
        Val base;
        PopFrame(base);
        if (base.Tag() != kTagMarker) ThrowError(kErrStack);
        Unwound w = UnwindFrame();
        if (w != Unwound::kEnd) return w;
    }
    JumpTo(CodePos{target, at});
    return Unwound::kEnd;
}

void Executor::RunHandler(const CodePos& pos, const Val& arg, const ErrorVM* error, Val& result) {
    const ErrorVM* saved = currentError;
    currentError = error;
    try {
        CallFunction(arg, pos, program.This(), result, NewLocals::kNo);
    } catch (...) {
        currentError = saved;
        throw;
    }
    currentError = saved;
}

// ---- Running

void Executor::RunProgram() {
    JumpTo(CodePos{0, 0});
    OpenCallFrame(NewLocals::kNo, nullptr);
    Push(Val::Undefined());  // returns to the host
    Push(Val::Undefined());  // the argument value the unit drops
    Execute();
}

[[gnu::always_inline]] inline bool Executor::StepInline() {
    if (stepLimited) {
        if (stepsLeft == 0) ThrowError(kErrAborted);
        --stepsLeft;
    }
    MappedText& text = Code();
    text.ReadHeader(sourceOffset, opcodeWord);
    uint32_t op = OpcodeOf(opcodeWord);
    switch (op) {
    case kOpHalt: {
        Val result;
        Pop(result);
        if (stack.Count() != 0) ThrowError(kErrStack);
        return false;
    }
    case kOpName:  // the commonest: made here
        return Operations::NameStep(*this, text, true);
    case kOpReturn:
        return !ReturnFromCall();
    case kOpAdd: {
        // Two integers, as the results of calls are: added here, and a
        // "return" right after made at once.
        const uint32_t n = stack.Count();
        if (n < 2 || stack.At(n - 1).Tag() != kTagInt || stack.At(n - 2).Tag() != kTagInt) {
            Operations::Add(*this);
            return true;
        }
        const int32_t sum = script_ops::Wrap(int64_t(stack.At(n - 2).Int()) + stack.At(n - 1).Int());
        stack.DropTop();
        stack.Top().SetInt(sum);
        const uint32_t at = text.Tell();
        if (stepLimited || at > text.Size() || text.Size() - at < kInstructionHeaderBytes ||
            OpcodeOf(byte_order::Get32(text.Data() + at + 4)) != kOpReturn)
            return true;
        text.ReadHeader(sourceOffset, opcodeWord);
        return !ReturnFromCall();
    }
    case kOpCall:  // as Operations::Call, without the table's indirection
        CallWithArgs(text.Read8(), nullptr);
        return true;
    case kOpEndHandler: {
        Val marker;
        marker.SetMarker(0, 0);
        Push(marker);
        return !ReturnFromCall();
    }
    case kOpLeaveHandler: {
        int32_t rel = int32_t(text.Read32());
        uint32_t target = text.Tell() + uint32_t(rel);
        uint16_t count = text.Read16();
        Val marker;
        marker.SetMarker(target, count);
        Push(marker);
        return !ReturnFromCall();
    }
    default:
        if (op >= kOpcodeCount) ThrowError(kErrBadCode);
        Operations::kTable[op](*this);
        return true;
    }
}

bool Executor::Step() { return StepInline(); }

void Executor::Run() { RunSteps(false); }

void Executor::RunSteps(bool enterBody, const KeptUnit& unitCall) {
    try {
        if (enterBody) EnterBody(GetPosition(), unitCall);
        while (StepInline()) {
        }
    } catch (const EndSignal&) {
        // The end of the script: the run ends normally.
    } catch (const ErrorVM&) {
        throw;
    } catch (const QuitApp&) {
        throw;
    } catch (const Error& e) {
        throw MakeErrorVM(e);
    } catch (...) {
        throw MakeErrorVM(Error(kErrBadCode));
    }
}

namespace {

uint32_t activeRuns = 0;              // Execute loops running, nested ones counted
void (*runsEndedHook)() = nullptr;    // called when the outermost one ends

// Counts one running Execute for its scope.
struct ActiveRun {
    ActiveRun() { ++activeRuns; }
    ~ActiveRun() {
        if (--activeRuns == 0 && runsEndedHook) runsEndedHook();
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;
};

}  // namespace

uint32_t Executor::ActiveRuns() { return activeRuns; }

void Executor::SetRunsEndedHook(void (*hook)()) { runsEndedHook = hook; }

void Executor::Execute() { ExecuteSteps(false); }

void Executor::ExecuteSteps(bool enterBody, const KeptUnit& unitCall) {
    ActiveRun active;
    for (;;) {
        std::optional<ErrorVM> error;
        try {
            bool first = enterBody;
            enterBody = false;  // a resumed run goes on from its handler
            RunSteps(first, first ? unitCall : KeptUnit());
            return;
        } catch (const ErrorVM& e) {
            error.emplace(e);
        }
        bool stop = false;
        bool resumed;
        try {
            resumed = HandleError(*error, stop);
        } catch (const ErrorVM&) {
            throw;
        } catch (const Error& e) {
            // The stack itself is damaged: no frame can take the error.
            throw MakeErrorVM(e);
        }
        if (!resumed) throw *error;
        if (stop) return;
    }
}

bool Executor::HandleError(ErrorVM& error, bool& stop) {
    for (;;) {
        Val base;
        PopFrame(base);
        switch (base.Tag()) {
        case kTagUndefined:
            RestoreCaller();
            return false;  // the native caller gets the error
        case kTagCode:
            RestoreCaller();
            continue;
        case kTagMarker:
            break;
        default:
            ThrowError(kErrStack);
        }

        // A try frame: its position and the enclosing frame base lie below.
        const TryTargets t = PopTryFrame();
        const CodePos& ops = t.ops;

        // From here on a failure of a handler is a new error that goes on
        // from the enclosing frame; the frames below are intact.
        try {
            bool caught = t.hasCatch;
            std::optional<Val> returned;        // a handler's "return" value
            std::optional<Val> pendingJump;     // a handler's "break" or "continue" marker
            // What a handler ended with: a value is its "return", a jump
            // marker its "break" or "continue"; a plain end leaves both.
            auto keepOutcome = [&](Val& r) {
                if (r.Tag() != kTagMarker) {
                    returned = std::move(r);
                } else if (r.MemberId() & kHandlerJumpBit) {
                    pendingJump = std::move(r);
                }
            };
            if (caught) {
                try {
                    Val arg;
                    ErrorObj* obj = new ErrorObj(error);
                    arg.SetObject(obj);
                    obj->Release();
                    Val r;
                    RunHandler(CodePos{t.catchAt, ops.unit}, arg, &error, r);
                    keepOutcome(r);
                } catch (const ErrorVM& e) {
                    // The catch block failed: its error goes on, after the
                    // finally block.
                    error = e;
                    caught = false;
                }
            }
            if (t.hasFinally) {
                try {
                    Val r;
                    RunHandler(CodePos{t.finallyAt, ops.unit}, Val::Undefined(), &error, r);
                    keepOutcome(r);
                } catch (const ErrorVM& e) {
                    error = e;
                    caught = false;
                    returned.reset();
                    pendingJump.reset();
                }
            }
            if (returned) {
                // "return" in a handler: the function returns and the error is done.
                Push(*returned);
                stop = ReturnFromCall();
                return true;
            }
            if (!caught) continue;
            if (pendingJump) {
                JumpTo(ops);
                Unwound w = UnwindAndJump(pendingJump->Code().offset, uint32_t(pendingJump->MemberId()) & kTryCountMask);
                stop = w == Unwound::kReturnedToNative;
            } else {
                JumpTo(CodePos{t.endAt, ops.unit});
            }
            return true;
        } catch (const ErrorVM& e) {
            error = e;
        } catch (const Error& e) {
            error = MakeErrorVM(e);
        }
    }
}
