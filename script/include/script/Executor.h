// The interpreter context of one script run.
//
// An `Executor` runs compiled units of a `ScriptProgram` on one value stack.
// Calls in both directions share that stack: script code calls natives
// (which pop their `Args`, push one result and call ReturnFromCall), and
// natives call back into script code with CallFunction, which runs a nested
// Execute until the frame it pushed returns.
//
// Frames on the stack, bottom first (the value at the frame base marked *):
//
//   call frame  int caller's frame base, object caller's locals, object
//               caller's this-object, *return position (code position for a
//               call from script, undefined for a call from native code),
//               the Args (or undefined), then the callee's working values
//   try frame   int enclosing frame base, code position of the try
//               instruction's operands, *marker, then the try block's values
//
// `new` puts its placeholder object just below the call frame. Markers also
// travel as results of catch and finally blocks: a zero payload for a normal
// end, {absolute target, count with bit 15} for a "break" or "continue" out
// of the block.
//
// Every failure inside a run leaves Run as an `ErrorVM` carrying the
// failing instruction's position; Execute unwinds frame by frame into the
// nearest try frame or out to the native caller.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "script/ErrorVM.h"
#include "script/ScriptErrors.h"
#include "script/ScriptProgram.h"
#include "script/Val.h"
#include "script/ValArray.h"

class Args;
class DataBase;
class FuncObj;
class Executor;
class StreamObj;

// The interpreter's value stack: steps of 30, error 617 beyond 6540 values.
// It owns one reference of each value and releases what is left when it goes.
class ExecuteStack {
public:
    ExecuteStack() : values(30) {}
    void Push(const Val& v) { values.Push(v); }
    // Pushes an undefined value to be set in place. Errors: 617, 652.
    [[gnu::always_inline]] Val& PushNew() { return values.PushNew(); }
    // Pops the top value into out. Errors: 604 on an empty stack.
    [[gnu::always_inline]] void Pop(Val& out) {
        if (values.Count() == 0) ThrowEmpty();
        values.PopInto(out);
    }
    uint32_t Count() const { return values.Count(); }
    // Removes the top value. Requires: Count() > 0.
    [[gnu::always_inline]] void DropTop() { values.DropTop(); }
    // Pushes that cannot fail.
    uint32_t Spare() const { return values.Spare(); }
    // Requires: i < Count().
    Val& At(uint32_t i) { return values[i]; }
    // Requires: Count() > 0.
    Val& Top() { return values[values.Count() - 1]; }

private:
    [[noreturn]] static void ThrowEmpty();

    ValArray values;
};

class Stream;
class Vars;

// The host's error describer: gets a failed run's error, which it may
// change (its text), and the source text of the failing code (or null);
// true when it has dealt with the error.
using HostErrorCallback = bool (*)(ErrorVM& error, Stream* source, uintptr_t hostValue);

// The host's block for a run, read by the classes that need the database.
struct RunContext {
    DataBase* database = nullptr;          // database of the code's document
    HostErrorCallback callback = nullptr;  // or null
    uintptr_t hostValue = 0;               // passed back to the callback
};

// A check point that native code links into a run: "Check" is called on
// every loop pass and progress report, and may throw to stop the run.
class CheckObj {
public:
    // Links at the head of ex's list.
    explicit CheckObj(Executor& ex);
    CheckObj(const CheckObj&) = delete;
    CheckObj& operator=(const CheckObj&) = delete;
    // Unlinks, unless the executor went first.
    virtual ~CheckObj();
    virtual void Check() = 0;
    // The executor is being destroyed (Owner is already null): nothing may
    // run on it any more. Must not throw.
    virtual void RunEnded() {}

    Executor* Owner() const { return executor; }

private:
    friend class Executor;
    Executor* executor;  // null once the executor is gone
    CheckObj* next;
};

// Write locks that classes attach to a run (a script's "Lock"). Deleting
// the set must release every lock it holds, errors ignored, and resume the
// document-change notifications held back for it.
class RunLocks {
public:
    virtual ~RunLocks() = default;
};

// A call's kept unit (see Executor::TakeUnit) and the template of the
// callee's prologue that it was made from.
struct KeptUnit {
    Vars* locals = nullptr;
    const LocalsTemplate* made = nullptr;
};

// Whether a call from native code runs with new empty locals or shares the
// caller's.
enum class NewLocals { kNo, kYes };

class Executor {
public:
    // program must outlive the executor. Empty stack, frame base 0, no
    // output, no locks.
    explicit Executor(ScriptProgram& program, const RunContext& context = RunContext());
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;
    // Releases the output, deletes the locks, detaches the check objects,
    // releases every stack value.
    ~Executor();

    // ---- Values
    void Push(const Val& v) { stack.Push(v); }
    // Errors: 604 on an empty stack.
    [[gnu::always_inline]] void Pop(Val& out) { stack.Pop(out); }
    void PushInt(int32_t v) { stack.PushNew().SetInt(v); }
    void PushDouble(double v) { stack.PushNew().SetDouble(v); }
    void PushBool(int32_t v) { stack.PushNew().SetBool(v); }  // normalised to 0 or 1
    // Pop, resolve and convert. Errors: 604, 7002.
    int32_t PopInt();
    int32_t PopBool();
    // A name reference (tag 1) becomes a member reference of the first
    // scope that knows the name: locals, with-scope, globals, and with
    // library set the library scope; else a new global. Other values stay.
    // Errors: 7000, 617, 652, 667.
    void ResolveName(Val& v, bool library) {
        if (v.Tag() == kTagName && !ResolveLocalReference(v)) ResolveNameOperand(v, library);
    }
    // ResolveName for a name operand of the running unit that the locals
    // knew last time under their current stamp; false, v unchanged, else.
    bool ResolveLocalReference(Val& v) {
        if (!code || uint16_t(v.MemberId()) != unit) return false;
        const CodeName* name = code->DecodedNameAt(v.Code().offset);
        Vars* locals = program.Locals();
        if (!name || name->scopeStamp != locals->Stamp()) return false;
        v.SetMember(locals, name->scopeId);
        return true;
    }
    // ResolveName (with the library), then a member reference becomes the
    // member's current value.
    void Resolve(Val& v) {
        if (v.Tag() == kTagName) {
            if (!ResolveLocal(v)) ResolveNameValue(v);
            return;
        }
        if (v.Tag() == kTagMember) ReadMember(v);
    }
    // The variable of plain locals that a name operand of the running unit
    // named last time, when the locals still hold it: no code runs, nothing
    // is made. Null for anything else.
    const Val* KnownLocal(const Val& v) {
        if (v.Tag() != kTagName || !code || uint16_t(v.MemberId()) != unit) return nullptr;
        return KnownLocalAt(v.Code().offset);
    }
    // KnownLocal for the name operand at offset of the running unit.
    // Requires: code runs.
    [[gnu::always_inline]] const Val* KnownLocalAt(uint32_t offset) {
        const CodeName* name = code->DecodedNameAt(offset);
        Vars* locals = program.Locals();
        if (!name || name->scopeStamp != locals->Stamp() || !IsExactly<Vars>(*locals)) return nullptr;
        uint32_t id = uint32_t(name->scopeId);
        return id < locals->Count() ? &locals->At(id) : nullptr;
    }
    // Resolve for a name KnownLocal knows; false, v unchanged, else.
    bool ResolveLocal(Val& v) {
        const Val* local = KnownLocal(v);
        if (!local) return false;
        v.Assign(*local);
        return true;
    }
    // The integer a local that KnownLocal knows holds; false for anything else.
    bool LocalInt(const Val& v, int32_t& out) {
        const Val* local = KnownLocal(v);
        if (!local || local->Tag() != kTagInt) return false;
        out = local->Int();
        return true;
    }
    // The name operand at pos (length byte first) into out (33 bytes).
    // Errors: 7000 over 32 bytes, 604, 667.
    void ReadName(const CodePos& pos, char* out);
    // The name operand at pos, decoded once per code view. Errors: as ReadName.
    const CodeName& NameOperand(const CodePos& pos) {
        MappedText& text = pos.unit == unit && code ? *code : program.Unit(pos.unit);
        return text.NameAt(pos.offset);
    }

    // ---- Code position
    // Continues at pos. Errors: 667 for a missing unit, 7004 for an empty one.
    void JumpTo(const CodePos& pos);
    // The current offset and unit ({0, 0} before any code ran).
    CodePos GetPosition() const;
    // Goes back to a position GetPosition gave, after native code called
    // into script code; nothing when no code had run then.
    void RestorePosition(const CodePos& pos) {
        if (pos.offset || pos.unit || program.UnitCount()) JumpTo(pos);
    }

    // ---- Calls
    // Runs a script function from native code to its end: a call frame that
    // returns to native code, with new empty locals or the caller's, thisObj
    // as the this-object when not null, arg as the argument value; result
    // takes the returned value. The code position is left at the callee's
    // last instruction: save and restore it with GetPosition and JumpTo.
    // Errors: whatever the function raises, as ErrorVM.
    void CallFunction(const Val& arg, const CodePos& pos, ValObj* thisObj, Val& result, NewLocals newLocals);
    // Starts a call made by script code: frame, new locals, the return
    // position after the calling instruction, args, then the callee (a
    // member reference) is called; with newThis (for `new`) the placeholder
    // goes first and becomes the this-object. Errors: 7002, 7010, 617.
    void CallScriptFunction(ValObj* newThis, Args* args, const Val& function);
    // Pops count arguments (resolved) and the function reference (name
    // resolved with the library) and starts the call. Errors: 7021 when the
    // reference is not a member reference, 604.
    void CallWithArgs(uint32_t count, ValObj* newThis);
    // Ends the innermost call frame (running the finally blocks of try
    // frames on the way) and pushes the result; true when the frame returns
    // to native code. Errors: 7004 for a damaged stack.
    bool ReturnFromCall();
    // Calls a member reference as script code would, with args and no
    // this-object, from native code, and runs the callee to its end whether
    // it is native or script code; result takes the returned value. The
    // stack and the code position are as before afterwards.
    void CallToEnd(const Val& function, Args& args, Val& result);

    // ---- Running
    // Runs unit 0 from offset 0 in a frame that returns to native code; the
    // unit's result is left as the only value the run added to the stack.
    void RunProgram();
    // Executes one instruction; false when the run stops.
    bool Step();
    // Steps until Step answers false; an Error becomes an ErrorVM at the
    // current instruction, anything else but QuitApp an ErrorVM 667.
    void Run();
    // Run with the script's own error handling: an error unwinds frame by
    // frame into the nearest try frame or, as ErrorVM, to the native caller.
    void Execute();
    // How many Execute loops run in the process, nested ones counted.
    static uint32_t ActiveRuns();
    // Called once each time the outermost Execute ends, however it ends:
    // work that must not happen under running code waits for it (the
    // reload of library units). The hook must not throw. Null: none.
    static void SetRunsEndedHook(void (*hook)());

    // ---- The run's surroundings
    ScriptProgram& Program() const { return program; }
    const RunContext& Context() const { return context; }
    // Replaces the run's this-object (new one counted, old one released).
    void SetThis(ValObj* obj);
    // The output stream (counted), or null: where text and printing go.
    void SetOutput(StreamObj* stream);
    StreamObj* Output() const { return output; }
    // The lock set of the run (owned), or null. SetLocks deletes a set it
    // replaces.
    void SetLocks(RunLocks* set);
    RunLocks* Locks() const { return locks; }
    // Deletes the lock set (releasing its locks), if any.
    void DropLocks() { SetLocks(nullptr); }
    // Flushes the output and calls every check object (loop passes and
    // progress reports).
    void RunChecks();
    // Stops the run with error 666 once this many more instructions have
    // run, and at every instruction after that; 0 lifts the limit. For code
    // nobody vouches for (the fuzz target): loop checks do not see calls.
    void SetStepLimit(uint32_t steps) {
        stepsLeft = steps;
        stepLimited = steps != 0;
    }
    // The error a running catch or finally block handles, or null.
    const ErrorVM* CurrentError() const { return currentError; }
    uint16_t CurrentUnit() const { return unit; }
    // An ErrorVM of error at the current instruction.
    ErrorVM MakeErrorVM(const Error& error) const;

    ExecuteStack stack;      // values of every frame
    uint32_t frameBase = 0;  // index of the innermost frame's base value

private:
    friend struct Operations;
    friend class CheckObj;

    // How a try frame ended.
    enum class Unwound {
        kEnd,               // normally: the caller goes on
        kReturned,          // a finally block returned from the function into script code
        kReturnedToNative,  // ... into native code: the run stops
        kJumped,            // a finally block left by "break" or "continue"
    };

    // Step, made inline for the loop of Run.
    inline bool StepInline();
    // Run and Execute; with enterBody the first step, when it binds a
    // called function, is made as EnterBody makes it.
    // unit: the kept unit the call was opened on, if any.
    void RunSteps(bool enterBody, const KeptUnit& unit = KeptUnit());
    void ExecuteSteps(bool enterBody, const KeptUnit& unit = KeptUnit());
    // ResolveName for a name operand.
    void ResolveNameOperand(Val& v, bool library);
    // Replaces a member reference by the member's value.
    void ReadMember(Val& v);
    // Resolve for a name operand: a variable of the locals is read at
    // once, without a member reference in between.
    void ResolveNameValue(Val& v);

    MappedText& Code() {
        if (!code) ThrowError(kErrStack);
        return *code;
    }
    // True with the body's position when member id of obj is a script
    // function that a plain scope's CallMethod would jump to.
    static bool ScriptFunctionIn(ValObj* obj, int32_t id, CodePos& body);
    // CallWithArgs without `new` for the commonest call: a local of the
    // running unit holding a bound script function, arguments that need no
    // resolving, room on the stack for the frame. False, nothing changed,
    // for anything else.
    bool CallKnownFunction(uint32_t count);
    // JumpTo for a jump that running code makes.
    void JumpFromRunningCode(const CodePos& pos);
    // Continues at a called script function's body with its binding step
    // done, on unit when the call was opened on a kept unit.
    // Errors: as JumpTo and that step.
    void EnterBody(const CodePos& body, const KeptUnit& unit = KeptUnit());
    // Continues at a called script function's body, and when its first
    // instruction binds the function, past it as a step would leave it.
    bool BodyBinds(const CodePos& body);
    // Pops every value down to and including the one at the frame base into
    // base. Errors: 7004 when the stack holds no more than the base.
    void PopFrame(Val& base);
    // Pops this-object, locals and the caller's frame base into the program.
    // Errors: 7004.
    void RestoreCaller();
    // RestoreCaller made inline, for a return into script code.
    void RestoreCallerInline();
    // Pushes the caller's part of a call frame and sets the new base; new
    // locals are unitLocals (its reference passes to the program) when not
    // null.
    void OpenCallFrame(NewLocals newLocals, ValObj* thisObj, Vars* unitLocals = nullptr);
    // Removes a frame opened at base that a failure left behind.
    void AbandonFrame(uint32_t base, uint32_t depth);
    // Where a try frame's handlers and end lie.
    struct TryTargets {
        CodePos ops;                 // the try instruction's operands
        bool hasCatch, hasFinally;   // a relative target of 0: no such block
        uint32_t catchAt, finallyAt, endAt;
    };
    // Pops the position and enclosing frame base of a try frame whose marker
    // has been popped, goes back to that base and reads the frame's targets
    // (the position ends after the operands). Errors: 7004.
    TryTargets PopTryFrame();
    // Ends a try frame whose marker has been popped.
    Unwound UnwindFrame();
    // Leaves n try frames, then continues at target in the current unit.
    Unwound UnwindAndJump(uint32_t target, uint32_t n);
    // Runs a catch or finally block as a subroutine with error as the
    // current error.
    void RunHandler(const CodePos& pos, const Val& arg, const ErrorVM* error, Val& result);
    // Handles error raised in the running code; false when it leaves
    // Execute to the native caller (error then holds what goes on), true
    // when the run resumes, and sets stop when the run ended normally.
    bool HandleError(ErrorVM& error, bool& stop);

    // The locals of an ending call that nothing else holds, and the
    // function object and argument list under its own name, kept emptied
    // (counted) for the next calls: a call then makes none of them anew.
    static constexpr uint32_t kSpares = 32;
    Vars* spareLocals[kSpares] = {};
    Args* spareArgs[kSpares] = {};
    FuncObj* spareFuncs[kSpares] = {};
    uint32_t spareLocalsCount = 0, spareArgsCount = 0, spareFuncsCount = 0;
    // Whether the locals that RestoreCaller is about to replace by next can
    // be kept: nothing but the program holds them.
    bool MaySpareLocals(Vars* ending, Vars* next);
    // Empties kept locals into the spares, with the function object of its
    // first element when only that element held it.
    void SpareLocals(Vars* ending);
    // A spare argument list of n undefined arguments, or a new one (counted
    // once, for the caller). Errors: 617, 652.
    Args* NewArgs(uint32_t n);
    // A spare function object made as FuncObj(bound, start) would be, or a
    // new one (counted once, for the caller).
    FuncObj* NewFuncObj(ValObj* bound, const CodePos& start);

    // Kept units: the locals of an ending call made from a prologue's
    // template, kept with their names and, as element 0, the function
    // object (bound to its emptied argument list when that was a plain list
    // nothing else held, else to none); every other element undefined. A
    // later call of a function with that template takes one whole: its
    // prologue then binds only the parameters.
    Vars* spareUnits[kSpares] = {};
    uint32_t spareUnitsCount = 0;
    // Keeps ending (the program's reference, handed to us) as a unit when it is
    // one; false, nothing changed, else.
    bool SpareUnit(Vars* ending);
    // Keeps a taken argument list (counted) when nothing else holds it.
    void SpareBound(ValObj* bound);
    // A kept unit for the function whose binding instruction is at start in
    // the running unit, its function object bound to args (a plain argument
    // list: exactly an Args), its locals counted once for the caller; none
    // (null locals) when none is kept or the stack lacks spareNeeded once
    // freed values are off it. With null args the function object keeps the
    // unit's own emptied list, or none, for the caller to fill or bind.
    KeptUnit TakeUnit(const CodePos& start, ValObj* args, uint32_t spareNeeded, uint32_t freed = 0);

    ScriptProgram& program;
    RunContext context;
    const ErrorVM* currentError = nullptr;  // handled by the running catch or finally block
    CheckObj* checks = nullptr;             // head of the check objects
    MappedText* code = nullptr;             // current unit's view (owned by the program)
    RunLocks* locks = nullptr;              // owned
    StreamObj* output = nullptr;            // counted
    uint16_t unit = 0;                      // current unit number
    uint32_t sourceOffset = 0;              // current instruction: source offset
    uint32_t opcodeWord = 0;                // current instruction: opcode << 16 | token length
    uint32_t stepsLeft = 0;                 // instructions the step limit still allows
    bool stepLimited = false;               // a step limit is set
};
