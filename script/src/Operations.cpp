// Operations: the interpreter's table of operations, one per opcode, with the arithmetic, comparison, assignment
// and member access they share.
#include "Operations.h"
#include "OperationsInline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "NativeText.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "BoolObj.h"
#include "NumObj.h"
#include "script/ErrorVM.h"
#include "script/Executor.h"
#include "script/FuncObj.h"
#include "script/ScriptErrors.h"
#include "script/StreamObj.h"
#include "script/StringObj.h"
#include "script/Vars.h"

namespace {

void PopResolved(Executor& ex, Val& v) {
    ex.Pop(v);
    ex.Resolve(v);
}

// Pops the left and right operands of a binary operation, both resolved.
void PopOperands(Executor& ex, Val& left, Val& right) {
    PopResolved(ex, right);
    PopResolved(ex, left);
}

// Pops an assignment target: a name becomes a member reference of the scope
// that knows it (the library scope included, else a new global).
void PopReference(Executor& ex, Val& target) {
    ex.Pop(target);
    ex.ResolveName(target, true);
    if (target.Tag() != kTagMember) ThrowError(kErrNotAssignable);
}

void PushObject(Executor& ex, ValObj* obj) {
    Val v;
    v.SetObject(obj);
    obj->Release();  // the value holds the creator's reference
    ex.stack.PushNew() = std::move(v);
}

// The text of a value; 7002 when it has none.
OwnedText TextOf(Executor& ex, const Val& v) {
    OwnedText t(v.ToString(&ex));
    if (!t) ThrowError(kErrCannotCast);
    return t;
}

using script_ops::Ahead;
using script_ops::ReadAhead;
using script_ops::Wrap;


// The two operands on top of the stack as integers, when each is one or a
// local holding one. Locals are only looked at, so nothing can run in
// between; on false the slow path resolves both as ever.
bool TopIntegers(Executor& ex, int32_t& a, int32_t& b) {
    ExecuteStack& stack = ex.stack;
    uint32_t n = stack.Count();
    if (n < 2) return false;
    const Val& right = stack.At(n - 1);
    if (right.Tag() == kTagInt) {
        b = right.Int();
    } else if (!ex.LocalInt(right, b)) {
        return false;
    }
    const Val& left = stack.At(n - 2);
    if (left.Tag() == kTagInt) {
        a = left.Int();
    } else if (!ex.LocalInt(left, a)) {
        return false;
    }
    return true;
}

// Replaces the two integer operands on top of the stack by result.
template <class T>
void ReplaceTopIntegers(Executor& ex, T result) {
    ex.stack.DropTop();
    if constexpr (std::is_same_v<T, bool>) {
        ex.stack.Top().SetBool(result);
    } else {
        ex.stack.Top().SetInt(result);
    }
}

// Reads the name operand at the position (length byte first) into out.
void ReadNameOperand(MappedText& text, char* out) {
    uint32_t n = text.Read8();
    if (n > kMaxCodeNameLength) ThrowError(kErrNameTooLong);
    memcpy(out, text.Take(n), n);
    out[n] = 0;
}

// Int pair, else double pair; the function answers for each kind.
template <class IntOp, class DoubleOp>
void Arithmetic(Executor& ex, IntOp intOp, DoubleOp doubleOp) {
    Val left, right;
    PopOperands(ex, left, right);
    int32_t a, b;
    double x, y;
    if (left.GetInt(a) && right.GetInt(b)) {
        ex.PushInt(intOp(a, b));
    } else if (left.GetDouble(x) && right.GetDouble(y)) {
        ex.PushDouble(doubleOp(x, y));
    } else {
        ThrowError(kErrCannotCast);
    }
}

// Both operands popped as integers (count or right first).
template <class F>
void IntegerPair(Executor& ex, F f) {
    int32_t b = ex.PopInt();
    int32_t a = ex.PopInt();
    ex.PushInt(f(a, b));
}

bool ValuesEqual(Executor& ex, const Val& left, const Val& right) {
    if (left.Tag() == kTagObject && right.Tag() == kTagObject && left.Object() == right.Object()) return true;
    int32_t a, b;
    double x, y;
    if (left.GetBool(a) && right.GetBool(b)) return (a != 0) == (b != 0);
    if (left.GetInt(a) && right.GetInt(b)) return a == b;
    if (left.GetDouble(x) && right.GetDouble(y)) return x == y || std::isnan(x) || std::isnan(y);
    if (left.IsUndefined() || right.IsUndefined()) return left.IsUndefined() && right.IsUndefined();
    OwnedText lt = TextOf(ex, left);
    OwnedText rt = TextOf(ex, right);
    return strcmp(lt.get(), rt.get()) == 0;
}

// Assigns value to a target as opcode 9 does.
void AssignTo(Executor& ex, Val& target, const Val& value) {
    ex.ResolveName(target, true);
    if (target.Tag() != kTagMember) ThrowError(kErrNotAssignable);
    target.Object()->SetMember(target.MemberId(), value, ex);
}

void AssignLocalTo(Executor& ex, Val& target, const Val& value) {
    if (target.Tag() == kTagName) {
        const CodeName& name = ex.NameOperand(target.Code());
        Vars* locals = ex.Program().Locals();
        target.SetMember(locals, name.IdIn(locals, true));
    }
    if (target.Tag() != kTagMember) ThrowError(kErrNotAssignable);
    target.Object()->SetMember(target.MemberId(), value, ex);
}

}  // namespace

// ---- Operands and constants

void Operations::Text(Executor& ex) {
    MappedText& text = ex.Code();
    uint32_t n = text.Read16();
    const uint8_t* bytes = text.Take(n);
    StreamObj* out = ex.Output();
    if (!out) return;
    Val hold;  // the stream may be replaced while it writes
    hold.SetObject(out);
    for (uint32_t done = 0; done < n; done += kTextPieceBytes) {
        uint32_t piece = n - done < kTextPieceBytes ? n - done : kTextPieceBytes;
        out->WriteConverted(bytes + done, piece);
    }
}

void Operations::Name(Executor& ex) { NameStep(ex, ex.Code(), false); }


void Operations::Integer(Executor& ex) { ex.PushInt(int32_t(ex.Code().Read32())); }

void Operations::Undefined(Executor& ex) { ex.Push(Val::Undefined()); }

void Operations::Boolean(Executor& ex) { ex.PushBool(ex.Code().Read16()); }

void Operations::Double(Executor& ex) {
    MappedText& text = ex.Code();
    uint64_t bits = text.Read32();
    bits |= uint64_t(text.Read32()) << 32;
    double d;
    memcpy(&d, &bits, sizeof d);
    ex.PushDouble(d);
}

void Operations::String(Executor& ex) {
    MappedText& text = ex.Code();
    uint32_t n = text.Read16();
    const uint8_t* bytes = text.Take(n);
    auto* s = new StringObj(n + 1);
    memcpy(s->Buffer(), bytes, n);
    s->Buffer()[n] = 0;
    PushObject(ex, s);
}

void Operations::This(Executor& ex) {
    Val v;
    v.SetObject(ex.Program().This());
    ex.Push(v);
}

// ---- Arithmetic

void Operations::Add(Executor& ex) {
    int32_t a, b;
    if (TopIntegers(ex, a, b)) return ReplaceTopIntegers(ex, Wrap(int64_t(a) + b));
    Val left, right;
    PopOperands(ex, left, right);
    double x, y;
    if (left.GetInt(a) && right.GetInt(b)) {
        ex.PushInt(Wrap(int64_t(a) + b));
    } else if (left.GetDouble(x) && right.GetDouble(y)) {
        ex.PushDouble(x + y);
    } else {
        OwnedText lt = TextOf(ex, left);
        OwnedText rt = TextOf(ex, right);
        size_t ln = strlen(lt.get()), rn = strlen(rt.get());
        if (ln + rn >= UINT32_MAX) ThrowError(kErrNoMemory);
        auto* s = new StringObj(uint32_t(ln + rn + 1));
        memcpy(s->Buffer(), lt.get(), ln);
        memcpy(s->Buffer() + ln, rt.get(), rn + 1);
        PushObject(ex, s);
    }
}

void Operations::Subtract(Executor& ex) {
    int32_t a, b;
    if (TopIntegers(ex, a, b)) return ReplaceTopIntegers(ex, Wrap(int64_t(a) - b));
    Arithmetic(ex, [](int32_t a, int32_t b) { return Wrap(int64_t(a) - b); }, [](double x, double y) { return x - y; });
}

void Operations::Multiply(Executor& ex) {
    int32_t a, b;
    if (TopIntegers(ex, a, b)) return ReplaceTopIntegers(ex, Wrap(int64_t(a) * b));
    Arithmetic(ex, [](int32_t a, int32_t b) { return Wrap(int64_t(a) * b); }, [](double x, double y) { return x * y; });
}

void Operations::Divide(Executor& ex) {
    Arithmetic(
        ex,
        [](int32_t a, int32_t b) {
            if (b == 0) ThrowError(kErrDivideByZero);
            // The one quotient that does not fit wraps like the rest of
            // 32-bit arithmetic instead of trapping.
            if (b == -1) return Wrap(-int64_t(a));
            return a / b;
        },
        [](double x, double y) {
            if (y == 0.0) ThrowError(kErrDivideByZero);
            return x / y;
        });
}

void Operations::Remainder(Executor& ex) {
    int32_t a, b;
    if (TopIntegers(ex, a, b) && b != 0) return ReplaceTopIntegers(ex, b == -1 ? 0 : a % b);
    Val left, right;
    PopOperands(ex, left, right);
    if (!left.GetInt(a) || !right.GetInt(b)) ThrowError(kErrCannotCast);
    if (b == 0) ThrowError(kErrDivideByZero);
    ex.PushInt(b == -1 ? 0 : a % b);  // INT_MIN % -1 would trap
}

void Operations::Negate(Executor& ex) {
    Val v;
    PopResolved(ex, v);
    int32_t a;
    double x;
    if (v.GetInt(a)) {
        ex.PushInt(Wrap(-int64_t(a)));
    } else if (v.GetDouble(x)) {
        ex.PushDouble(-x);
    } else {
        ThrowError(kErrCannotCast);
    }
}

void Operations::ShiftLeft(Executor& ex) {
    IntegerPair(ex, [](int32_t v, int32_t n) { return int32_t(uint32_t(v) << (n & 31)); });
}

void Operations::ShiftRight(Executor& ex) {
    IntegerPair(ex, [](int32_t v, int32_t n) { return v >> (n & 31); });
}

void Operations::ShiftRightUnsigned(Executor& ex) {
    IntegerPair(ex, [](int32_t v, int32_t n) { return int32_t(uint32_t(v) >> (n & 31)); });
}

void Operations::Or(Executor& ex) {
    IntegerPair(ex, [](int32_t a, int32_t b) { return a | b; });
}

void Operations::And(Executor& ex) {
    IntegerPair(ex, [](int32_t a, int32_t b) { return a & b; });
}

void Operations::Xor(Executor& ex) {
    IntegerPair(ex, [](int32_t a, int32_t b) { return a ^ b; });
}

void Operations::Complement(Executor& ex) { ex.PushInt(~ex.PopInt()); }

void Operations::Not(Executor& ex) { ex.PushBool(!ex.PopBool()); }

// ---- Comparisons

// kind: 0 less, 1 greater, 2 less or equal, 3 greater or equal. A NaN makes
// the pair unordered: true for "<" and "<=", false for ">" and ">=".
void Operations::Compare(Executor& ex, int kind) {
    int32_t a, b;
    if (TopIntegers(ex, a, b)) {
        const bool result = script_ops::CompareInts(kind, a, b);
        // A condition's jump that follows whole is taken here (a limited
        // run counts every instruction on its own).
        MappedText& text = ex.Code();
        if (!ex.stepLimited && TakeConditionJump(ex, text, text.Tell(), result)) {
            ex.stack.DropTop();
            ex.stack.DropTop();
            return;
        }
        return ReplaceTopIntegers(ex, result);
    }
    Val left, right;
    PopOperands(ex, left, right);
    double x, y;
    bool result;
    if (left.GetInt(a) && right.GetInt(b)) {
        x = a;
        y = b;
    } else if (!left.GetDouble(x) || !right.GetDouble(y)) {
        ThrowError(kErrCannotCast);
    }
    if (std::isnan(x) || std::isnan(y)) {
        result = kind == 0 || kind == 2;
    } else {
        switch (kind) {
        case 0:
            result = x < y;
            break;
        case 1:
            result = x > y;
            break;
        case 2:
            result = x <= y;
            break;
        default:
            result = x >= y;
            break;
        }
    }
    ex.PushBool(result);
}

void Operations::Less(Executor& ex) { Compare(ex, 0); }
void Operations::Greater(Executor& ex) { Compare(ex, 1); }
void Operations::LessEqual(Executor& ex) { Compare(ex, 2); }
void Operations::GreaterEqual(Executor& ex) { Compare(ex, 3); }

void Operations::Equal(Executor& ex) {
    Val left, right;
    PopOperands(ex, left, right);
    ex.PushBool(ValuesEqual(ex, left, right));
}

void Operations::NotEqual(Executor& ex) {
    Val left, right;
    PopOperands(ex, left, right);
    ex.PushBool(!ValuesEqual(ex, left, right));
}

// ---- Assignment

void Operations::Assign(Executor& ex) {
    Val value, target;
    PopResolved(ex, value);
    ex.Pop(target);
    if (target.Tag() != kTagName && target.Tag() != kTagMember) ThrowError(kErrNotAssignable);
    AssignTo(ex, target, value);
    ex.Push(value);
}

void Operations::CompoundAssign(Executor& ex) {
    Val right, target;
    PopResolved(ex, right);
    ex.Pop(target);
    if (target.Tag() != kTagName && target.Tag() != kTagMember) ThrowError(kErrNotAssignable);
    Val current(target);
    ex.Resolve(current);
    ex.Push(current);
    ex.Push(right);
    // The binary operation that follows belongs to this step.
    MappedText& text = ex.Code();
    ex.sourceOffset = text.Read32();
    ex.opcodeWord = text.Read32();
    uint32_t op = OpcodeOf(ex.opcodeWord);
    if (op >= kOpcodeCount || op == kOpCompoundAssign || !kTable[op]) ThrowError(kErrBadCode);
    kTable[op](ex);
    Val result;
    ex.Pop(result);
    // Written without the library scope: a library value is read but a new
    // global takes the result.
    ex.ResolveName(target, false);
    target.Object()->SetMember(target.MemberId(), result, ex);
    ex.Push(result);
}

void Operations::AssignLocal(Executor& ex) {
    Val value, target;
    PopResolved(ex, value);
    ex.Pop(target);
    AssignLocalTo(ex, target, value);
    ex.Push(value);
}

void Operations::DeclareLocal(Executor& ex) {
    Val v;
    ex.Pop(v);
    if (v.Tag() != kTagName) return;
    const CodeName& name = ex.NameOperand(v.Code());
    name.IdIn(ex.Program().Locals(), true);
}

void Operations::Step(Executor& ex, int32_t delta, bool after) {
    Val target;
    PopReference(ex, target);
    Val old;
    target.Object()->GetMember(target.MemberId(), old);
    Val updated;
    int32_t i;
    double d;
    if (old.GetInt(i)) {
        updated.SetInt(Wrap(int64_t(i) + delta));
    } else if (old.GetDouble(d)) {
        updated.SetDouble(d + delta);
    } else {
        ThrowError(kErrCannotCast);
    }
    target.Object()->SetMember(target.MemberId(), updated, ex);
    ex.Push(after ? old : updated);
}

void Operations::IncrementBefore(Executor& ex) { Step(ex, 1, false); }
void Operations::DecrementBefore(Executor& ex) { Step(ex, -1, false); }
void Operations::IncrementAfter(Executor& ex) { Step(ex, 1, true); }
void Operations::DecrementAfter(Executor& ex) { Step(ex, -1, true); }

// ---- Stack

void Operations::Discard(Executor& ex) {
    Val v;
    PopResolved(ex, v);
}

void Operations::Swap(Executor& ex) {
    uint32_t n = ex.stack.Count();
    if (n < 2) ThrowError(kErrBounds);
    std::swap(ex.stack.At(n - 1), ex.stack.At(n - 2));
}

void Operations::Duplicate(Executor& ex) {
    if (ex.stack.Count() == 0) ThrowError(kErrBounds);
    ex.Push(ex.stack.Top());
}

void Operations::DuplicateBool(Executor& ex) {
    int32_t b = ex.PopBool();
    ex.PushBool(b);
    ex.PushBool(b);
}

// ---- Control

void Operations::Jump(Executor& ex) {
    MappedText& text = ex.Code();
    int32_t rel = int32_t(text.Read32());
    text.Seek(text.Tell() + uint32_t(rel));
}

void Operations::JumpIfFalse(Executor& ex) {
    MappedText& text = ex.Code();
    int32_t rel = int32_t(text.Read32());
    uint32_t target = text.Tell() + uint32_t(rel);
    if (!ex.PopBool()) text.Seek(target);
}

void Operations::JumpIfTrue(Executor& ex) {
    MappedText& text = ex.Code();
    int32_t rel = int32_t(text.Read32());
    uint32_t target = text.Tell() + uint32_t(rel);
    if (ex.PopBool()) text.Seek(target);
}

void Operations::LoopCheck(Executor& ex) { ex.RunChecks(); }

void Operations::Print(Executor& ex) {
    Val v;
    StreamObj* out = ex.Output();
    if (!out) {
        ex.Pop(v);
        return;
    }
    Val hold;  // printing may run script code that replaces the output
    hold.SetObject(out);
    PopResolved(ex, v);
    if (auto* self = dynamic_cast<SSobj*>(v.Object()); self && v.Tag() == kTagObject) {
        if (self->PrintSelf(*out, ex)) return;
    }
    OwnedText t(v.ToString(&ex));
    if (t) out->Write(t.get(), uint32_t(strlen(t.get())), ex);
}

// ---- Functions and calls

void Operations::DefineFunction(Executor& ex) {
    MappedText& text = ex.Code();
    char name[kMaxCodeNameLength + 1];
    ReadNameOperand(text, name);
    uint32_t body = text.Read32();
    Val v;
    auto* fn = new EntryFunc(name, CodePos{body, ex.CurrentUnit()});
    v.SetObject(fn);
    fn->Release();
    ex.Program().DefineName(name, v, ex);
}

void Operations::BindFunction(Executor& ex) {
    if (ex.stack.Count() == 0 || ex.stack.Top().Tag() != kTagObject) ThrowError(kErrStack);
    // The body starts at this very instruction, so that calling the bound
    // function enters the body again.
    CodePos start{ex.Code().Tell() - kInstructionHeaderBytes, ex.CurrentUnit()};
    PushObject(ex, ex.NewFuncObj(ex.stack.Top().Object(), start));
    // A limited run counts every instruction on its own.
    if (!ex.stepLimited) RunPrologue(ex);
}


// The compiled prologue is 41; 2 f; 43; 56; 11; then per parameter 54; 3 i;
// 49; 2 p; 43; 44; 11; and a last 11. Stepping through it costs most of a
// short call, so the groups are recognised here and done at once: each
// group only when all of it is there, with the current instruction set as
// each of its instructions would set it, so that an error is reported where
// stepping would report it. The values the group pushes and pops in between
// are not made: whatever fails, the frame above the base is dropped.
void Operations::RunPrologue(Executor& ex) {
    ExecuteStack& stack = ex.stack;
    // The argument list under the bound function. Stepping would push at
    // most one value above the function; with no room a push could fail.
    uint32_t n = stack.Count();
    if (n < 2 || stack.Spare() < 1) return;
    const Val& argsVal = stack.At(n - 2);
    if (argsVal.Tag() != kTagObject) return;
    ValObj* argsObj = argsVal.Object();
    Vars* locals = ex.Program().Locals();
    // Only plain argument lists and scopes: no member access of theirs runs code.
    if (!IsExactly<Args>(*argsObj) || !IsExactly<Vars>(*locals)) return;
    auto* args = static_cast<Args*>(argsObj);

    MappedText& text = ex.Code();
    const bool fresh = locals->IsEmpty();
    if (const LocalsTemplate* made = fresh ? text.LocalsTemplateAt(text.Tell()) : nullptr) {
        BindFromTemplate(ex, text, *made, *args, *locals, false);
        return;
    }
    StepPrologue(ex, *args, *locals, fresh);
}

bool Operations::BindUnit(Executor& ex, const KeptUnit& unit) {
    // TakeUnit found the unit for this prologue with a plain argument list
    // and room for what stepping would push (the function object and one
    // more); nothing has run since but the pushes of the call frame.
    ExecuteStack& stack = ex.stack;
    if (ex.stepLimited || stack.Count() == 0 || stack.Spare() < 2 || ex.Program().Locals() != unit.locals ||
        stack.Top().Tag() != kTagObject)
        return false;
    BindFromTemplate(ex, ex.Code(), *unit.made, *static_cast<Args*>(stack.Top().Object()), *unit.locals, true);
    return true;
}

bool Operations::BindUnitArgs(Executor& ex, const KeptUnit& unit, Args* args) {
    // As BindUnit, less the list on top: it would be dropped unread.
    ExecuteStack& stack = ex.stack;
    if (ex.stepLimited || !unit.made->dropsArgs || stack.Spare() < 2 || ex.Program().Locals() != unit.locals)
        return false;
    Val holder;  // released when the binding ends, whichever way
    holder.AdoptObject(args);
    BindFromTemplate(ex, ex.Code(), *unit.made, *args, *unit.locals, true, false);
    return true;
}

[[gnu::always_inline]] inline void Operations::BindFromTemplate(Executor& ex, MappedText& text,
                                                                const LocalsTemplate& made, Args& argList, Vars& scope,
                                                                bool functionInPlace, bool argsOnStack) {
    ExecuteStack& stack = ex.stack;
    Args* args = &argList;
    Vars* locals = &scope;
    // As StepPrologue, step for step; only the instructions that can fail set
    // the current instruction before they run.
    auto enterUpTo = [&](uint32_t end) {
        const LocalsTemplate::Step& s = made.steps[end - 1];
        ex.sourceOffset = s.sourceOffset;
        ex.opcodeWord = s.opcodeWord;
        text.Seek(s.next);
    };
    // The function's own name first (see StepPrologue's keep). The locals
    // hold the template's names from here, each element undefined until
    // bound; a kept unit's hold them and the function object already.
    const LocalsTemplate::Binding* b = made.bindings.data();
    const LocalsTemplate::Binding* const last = b + made.bindings.size() - 1;
    enterUpTo(b->afterStep);
    if (!functionInPlace) {
        locals->Adopt(made.names.data(), uint32_t(made.names.size()), made.elementCount, made.stamp);
        stack.Pop(locals->At(uint32_t(b->id)));
    }
    // The parameters: only reading a reference that an argument list
    // holds can fail, after its assignment.
    ArrObj& list = *args;
    while (b != last) {
        ++b;
        Val& slot = locals->At(uint32_t(b->id));
        if (uint32_t(b->arg) < list.Count()) {
            slot.Assign(list.At(uint32_t(b->arg)));
        } else {
            args->GetMember(b->arg, slot);
        }
        if (slot.Tag() == kTagName || slot.Tag() == kTagMember) {
            enterUpTo(b->afterStep + 1);
            Val value(slot);
            ex.Resolve(value);
        }
    }
    if (made.dropsArgs) {
        enterUpTo(uint32_t(made.steps.size()));
        if (argsOnStack) stack.DropTop();
    } else {
        enterUpTo(last->afterStep + 1);
    }
}

void Operations::StepPrologue(Executor& ex, Args& argList, Vars& localScope, bool fresh) {
    ExecuteStack& stack = ex.stack;
    Args* args = &argList;
    Vars* locals = &localScope;
    MappedText& text = ex.Code();
    const uint8_t* code = text.Data();
    const uint32_t size = text.Size();
    const uint16_t unit = ex.CurrentUnit();
    const uint32_t start = text.Tell();
    // A call on new locals keeps what it did for the next ones.
    std::optional<LocalsTemplate> making;
    if (fresh) making.emplace();
    auto keep = [&] {
        for (uint32_t i = 0; i < locals->NameCount(); ++i) making->names.push_back(locals->NameAt(i));
        making->elementCount = locals->Count();
        making->stamp = Vars::NewSharedStamp();
        text.KeepLocalsTemplate(start, std::move(*making));
    };
    auto enter = [&](const Ahead& a) {
        ex.sourceOffset = a.sourceOffset;
        ex.opcodeWord = a.opcodeWord;
        text.Seek(a.next);
        if (making) making->steps.push_back({a.sourceOffset, a.opcodeWord, a.next});
    };
    // 44 and 56 on a name operand: the local of that name takes value
    // (argument arg; -1 for the function itself).
    auto assignLocal = [&](uint32_t nameAt, int32_t arg, const Val& value) {
        const CodeName& name = ex.NameOperand(CodePos{nameAt, unit});
        Val target;
        target.SetMember(locals, name.IdIn(locals, true));
        locals->SetMember(target.MemberId(), value, ex);
        if (making) making->bindings.push_back({uint32_t(making->steps.size()), arg, target.MemberId()});
    };

    // The function's own name.
    Ahead name, swap, assign, discard;
    uint32_t at = start;
    if (!ReadAhead(code, size, at, kOpName, name, true) || !ReadAhead(code, size, name.next, kOpSwap, swap) ||
        !ReadAhead(code, size, swap.next, kOpAssignFunctionName, assign) ||
        !ReadAhead(code, size, assign.next, kOpDiscard, discard))
        return;
    enter(name);
    enter(swap);
    enter(assign);
    Val fn;
    stack.Pop(fn);
    assignLocal(at + kInstructionHeaderBytes, -1, fn);
    enter(discard);
    fn.Clear();

    // The parameters.
    for (at = discard.next;;) {
        Ahead dup, index, number;
        if (!ReadAhead(code, size, at, kOpDuplicate, dup) ||
            !ReadAhead(code, size, dup.next, kOpInteger, number, false, 4) ||
            !ReadAhead(code, size, number.next, kOpIndex, index) ||
            !ReadAhead(code, size, index.next, kOpName, name, true) ||
            !ReadAhead(code, size, name.next, kOpSwap, swap) ||
            !ReadAhead(code, size, swap.next, kOpAssignLocal, assign) ||
            !ReadAhead(code, size, assign.next, kOpDiscard, discard))
            break;
        enter(dup);
        enter(number);
        enter(index);
        enter(name);
        enter(swap);
        enter(assign);
        Val value;
        int32_t arg = int32_t(byte_order::Get32(code + number.next - 4));
        args->GetMember(arg, value);
        assignLocal(index.next + kInstructionHeaderBytes, arg, value);
        enter(discard);
        ex.Resolve(value);
        at = discard.next;
    }

    // The argument list is dropped.
    if (!ReadAhead(code, size, at, kOpDiscard, discard)) {
        if (making) keep();
        return;
    }
    enter(discard);
    Val dropped;
    stack.Pop(dropped);
    if (making) {
        making->dropsArgs = true;
        keep();
    }
}

void Operations::Call(Executor& ex) { ex.CallWithArgs(ex.Code().Read8(), nullptr); }

void Operations::New(Executor& ex) {
    uint32_t count = ex.Code().Read8();
    auto* placeholder = new VarsObj();
    Val hold;
    hold.SetObject(placeholder);
    placeholder->Release();
    ex.CallWithArgs(count, placeholder);
}

void Operations::Member(Executor& ex) {
    Val name, object;
    ex.Pop(name);
    if (name.Tag() != kTagName) ThrowError(kErrNoMemberName);
    PopResolved(ex, object);
    // Numbers and booleans are boxed for the access.
    Val hold;
    ValObj* boxed = nullptr;
    switch (object.Tag()) {
    case kTagInt:
        boxed = new NumObj(object.Int());
        break;
    case kTagDouble:
        boxed = new NumObj(object.Double());
        break;
    case kTagBool:
        boxed = new BoolObj(object.Int());
        break;
    case kTagObject:
        hold = std::move(object);
        break;
    default:
        ThrowError(kErrUnknownMethod);
    }
    if (boxed) {
        hold.SetObject(boxed);
        boxed->Release();
    }
    const CodeName& text = ex.NameOperand(name.Code());
    ValObj* obj = hold.Object();
    Val ref;
    ref.SetMember(obj, obj->FindVarName(text.Key(), text.text, true, &text.tableHint));
    ex.Push(ref);
}

void Operations::Index(Executor& ex) {
    Val index, object;
    PopResolved(ex, index);
    PopResolved(ex, object);
    if (object.Tag() != kTagObject) ThrowError(kErrCannotCast);
    ValObj* obj = object.Object();
    int32_t id;
    if (!index.GetInt(id)) id = obj->FindMember(TextOf(ex, index).get(), true);
    Val ref;
    ref.SetMember(obj, id);
    ex.Push(ref);
}

// ---- Scopes

void Operations::With(Executor& ex) {
    Val obj;
    PopResolved(ex, obj);
    if (obj.Tag() != kTagObject) ThrowError(kErrCannotCast);
    Val saved;
    saved.SetObject(ex.Program().WithScope());
    ex.Push(saved);
    ex.Program().SetWithScope(obj.Object());
}

void Operations::EndWith(Executor& ex) {
    Val saved;
    ex.Pop(saved);
    if (saved.Tag() != kTagObject) ThrowError(kErrStack);
    ex.Program().SetWithScope(saved.Object());
}

void Operations::ForInStep(Executor& ex) {
    Val object, variable, cursor;
    PopResolved(ex, object);
    if (object.Tag() != kTagObject) ThrowError(kErrCannotCast);
    ex.Pop(variable);
    ex.Pop(cursor);
    int32_t at;
    if (!cursor.GetInt(at)) ThrowError(kErrCannotCast);
    uint32_t next = uint32_t(at);
    Val key;
    bool produced = object.Object()->Enumerate(next, key);
    ex.PushInt(int32_t(next));
    if (next != 0) AssignTo(ex, variable, key);
    ex.PushBool(produced);
}

// ---- Errors

void Operations::Throw(Executor& ex) {
    Val v;
    PopResolved(ex, v);
    if (v.IsUndefined()) {
        if (const ErrorVM* current = ex.CurrentError()) throw ErrorVM(*current);
        ThrowError(kErrThrownValue, 0, "");
    }
    if (auto* error = dynamic_cast<ErrorObj*>(v.Object()); error && v.Tag() == kTagObject) {
        throw ErrorVM(error->Saved());  // keeps where it first happened
    }
    OwnedText t(v.ToString(&ex));
    ThrowError(kErrThrownValue, 0, t ? t.get() : "");
}

void Operations::Try(Executor& ex) {
    MappedText& text = ex.Code();
    CodePos operands{text.Tell(), ex.CurrentUnit()};
    text.Take(12);
    ex.PushInt(int32_t(ex.frameBase));
    Val v;
    v.SetCode(operands);
    ex.Push(v);
    ex.frameBase = ex.stack.Count();
    v.SetMarker(0, 0);
    ex.Push(v);
}

void Operations::EndTry(Executor& ex) {
    Val marker;
    ex.Pop(marker);
    if (marker.Tag() != kTagMarker) ThrowError(kErrStack);
    if (ex.UnwindFrame() == Executor::Unwound::kReturnedToNative) throw EndSignal();
}

void Operations::UnwindAndJump(Executor& ex) {
    MappedText& text = ex.Code();
    int32_t rel = int32_t(text.Read32());
    uint32_t target = text.Tell() + uint32_t(rel);
    uint16_t count = text.Read16();
    if (ex.UnwindAndJump(target, count & kTryCountMask) == Executor::Unwound::kReturnedToNative) throw EndSignal();
}

const Operations::Op Operations::kTable[kOpcodeCount] = {
    nullptr,                // 0 halt: Executor::Step
    Text,                   // 1
    Name,                   // 2
    Integer,                // 3
    Add,                    // 4
    Subtract,               // 5
    Multiply,               // 6
    Divide,                 // 7
    Remainder,              // 8
    Assign,                 // 9
    CompoundAssign,         // 10
    Discard,                // 11
    Less,                   // 12
    Greater,                // 13
    LessEqual,              // 14
    GreaterEqual,           // 15
    ShiftLeft,              // 16
    ShiftRight,             // 17
    ShiftRightUnsigned,     // 18
    Equal,                  // 19
    NotEqual,               // 20
    Print,                  // 21
    Or,                     // 22
    And,                    // 23
    Xor,                    // 24
    DuplicateBool,          // 25
    JumpIfFalse,            // 26
    JumpIfTrue,             // 27
    Negate,                 // 28
    Not,                    // 29
    Complement,             // 30
    IncrementBefore,        // 31
    DecrementBefore,        // 32
    IncrementAfter,         // 33
    DecrementAfter,         // 34
    Jump,                   // 35
    LoopCheck,              // 36
    Undefined,              // 37
    Boolean,                // 38
    nullptr,                // 39 return: Executor::Step
    DefineFunction,         // 40
    BindFunction,           // 41
    Call,                   // 42
    Swap,                   // 43
    AssignLocal,            // 44
    DeclareLocal,           // 45
    This,                   // 46
    Member,                 // 47
    New,                    // 48
    Index,                  // 49
    With,                   // 50
    EndWith,                // 51
    String,                 // 52
    ForInStep,              // 53
    Duplicate,              // 54
    DefineFunction,         // 55 (marked synchronized)
    AssignLocal,            // 56 (the function's own name)
    Throw,                  // 57
    Try,                    // 58
    EndTry,                 // 59
    nullptr,                // 60 end of handler: Executor::Step
    UnwindAndJump,          // 61
    nullptr,                // 62 leave handler: Executor::Step
    Double,                 // 63
};
