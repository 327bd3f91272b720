// Steps the run loop makes without a call: they are most of what runs.
#pragma once

#include "Operations.h"
#include "core/ByteOrder.h"
#include "script/CodeFormat.h"
#include "script/Executor.h"
#include "script/ScriptProgram.h"

namespace script_ops {

// 32-bit integer arithmetic wraps.
inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// One instruction read ahead: its header and where the next
// one starts.
struct Ahead {
    uint32_t sourceOffset, opcodeWord, next;
};

// The instruction at `at` when it lies whole inside the code and has opcode
// op; operandBytes after the header (a name's length byte decides its own).
[[gnu::always_inline]] inline bool ReadAhead(const uint8_t* code, uint32_t size, uint32_t at, uint8_t op, Ahead& out,
                                             bool nameOperand = false, uint32_t operandBytes = 0) {
    if (at > size || size - at < kInstructionHeaderBytes) return false;
    uint32_t word = byte_order::Get32(code + at + 4);
    if (OpcodeOf(word) != op) return false;
    uint32_t end = at + kInstructionHeaderBytes;
    if (nameOperand) {
        if (end >= size) return false;
        operandBytes = 1u + code[end];
    }
    if (size - end < operandBytes) return false;
    out = Ahead{byte_order::Get32(code + at), word, end + operandBytes};
    return true;
}

// a against b by comparison kind: 0 "<", 1 ">", 2 "<=", 3 ">=".
inline bool CompareInts(int kind, int32_t a, int32_t b) {
    return kind == 0 ? a < b : kind == 1 ? a > b : kind == 2 ? a <= b : a >= b;
}

}  // namespace script_ops

[[gnu::always_inline]] inline bool Operations::TakeConditionJump(Executor& ex, MappedText& text, uint32_t at,
                                                                 bool result) {
    script_ops::Ahead jump;
    if (!script_ops::ReadAhead(text.Data(), text.Size(), at, kOpJumpIfFalse, jump, false, 4)) return false;
    ex.sourceOffset = jump.sourceOffset;
    ex.opcodeWord = jump.opcodeWord;
    const int32_t rel = int32_t(byte_order::Get32(text.Data() + jump.next - 4));
    text.Seek(result ? jump.next : jump.next + uint32_t(rel));
    return true;
}

[[gnu::always_inline]] inline void Operations::TakeCall(Executor& ex, MappedText& text, uint32_t at) {
    script_ops::Ahead call;
    if (!script_ops::ReadAhead(text.Data(), text.Size(), at, kOpCall, call, false, 1)) return;
    ex.sourceOffset = call.sourceOffset;
    ex.opcodeWord = call.opcodeWord;
    const uint32_t count = text.Data()[call.next - 1];
    text.Seek(call.next);
    ex.CallWithArgs(count, nullptr);
}

// A local holding an integer followed by an integer constant or another
// such local, then such an operation ("n - 1", "x < y"): the three
// instructions run as one step. Nothing can run between them, so the
// operation sees the values it would have read, and the current instruction
// is the operation's, as stepping would leave it; a call that takes the
// result as its last argument ("f(n - 1)") follows at once as its own step
// would. Name has read the code:
// the operand at secondAt, the operation's header at at.
[[gnu::always_inline]] inline void Operations::NameWithOperand(Executor& ex, MappedText& text, uint32_t nameAt, uint32_t secondAt, uint32_t at,
                                                                   uint32_t word) {
    const uint8_t* code = text.Data();
    const uint32_t second = OpcodeOf(byte_order::Get32(code + secondAt + 4));
    const uint32_t op = OpcodeOf(word);
    ExecuteStack& stack = ex.stack;
    const Val* left = ex.KnownLocalAt(nameAt);
    if (!left || left->Tag() != kTagInt) return;
    int32_t b;
    if (second == kOpInteger) {
        b = int32_t(byte_order::Get32(code + secondAt + kInstructionHeaderBytes));
    } else {
        const Val* right = ex.KnownLocalAt(secondAt + kInstructionHeaderBytes);
        if (!right || right->Tag() != kTagInt) return;
        b = right->Int();
    }
    int32_t a = left->Int();
    switch (op) {
    case kOpAdd:
        stack.Top().SetInt(script_ops::Wrap(int64_t(a) + b));
        break;
    case kOpSubtract:
        stack.Top().SetInt(script_ops::Wrap(int64_t(a) - b));
        break;
    case kOpMultiply:
        stack.Top().SetInt(script_ops::Wrap(int64_t(a) * b));
        break;
    case kOpLess:
    case kOpGreater:
    case kOpLessEqual:
    case kOpGreaterEqual: {
        // As Compare would with both integers on the stack, its jump too.
        const bool result = script_ops::CompareInts(int(op - kOpLess), a, b);
        if (TakeConditionJump(ex, text, at + kInstructionHeaderBytes, result)) {
            stack.DropTop();
            return;
        }
        stack.Top().SetBool(result);
        break;
    }
    default:
        return;
    }
    ex.sourceOffset = byte_order::Get32(code + at);
    ex.opcodeWord = word;
    text.Seek(at + kInstructionHeaderBytes);
    TakeCall(ex, text, at + kInstructionHeaderBytes);
}

[[gnu::always_inline]] inline bool Operations::NameStep(Executor& ex, MappedText& text, bool mayReturn) {
    for (;;) {
    // The position is read and written once: every further access to it
    // would wait for the one before.
    const uint32_t at = text.Tell();
    const uint32_t size = text.Size();
    const uint8_t* code = text.Data();
    if (at >= size || size - at - 1 < code[at]) {
        text.Take(text.Read8());  // raises as reading the operand does
        return true;
    }
    const uint32_t next = at + 1 + code[at];
    text.Seek(next);
    ex.stack.PushNew().SetName(CodePos{at, ex.CurrentUnit()});
    if (ex.stepLimited) return true;
    // Most names start no group: the code tells before any local is looked at.
    uint32_t opAt = next;
    if (opAt > size || size - opAt < kInstructionHeaderBytes) return true;
    const uint32_t secondWord = byte_order::Get32(code + opAt + 4);
    const uint32_t second = OpcodeOf(secondWord);
    if (second == kOpReturn && mayReturn) {
        // "return name": the return's step follows at once.
        ex.sourceOffset = byte_order::Get32(code + opAt);
        ex.opcodeWord = secondWord;
        text.Seek(opAt + kInstructionHeaderBytes);
        return !ex.ReturnFromCall();
    }
    if (size - opAt < kInstructionHeaderBytes + 5) return true;
    if (second == kOpInteger) {
        opAt += kInstructionHeaderBytes + 4;
    } else if (second == kOpName) {
        opAt += kInstructionHeaderBytes + 1 + code[opAt + kInstructionHeaderBytes];
    } else {
        return true;
    }
    if (opAt > size || size - opAt < kInstructionHeaderBytes) return true;
    const uint32_t word = byte_order::Get32(code + opAt + 4);
    const uint32_t op = OpcodeOf(word);
    if (op < kOpAdd || (op > kOpMultiply && (op < kOpLess || op > kOpGreaterEqual))) {
        if (second != kOpName) return true;
        // The next name's step follows at once ("f(n - 1)": the function's
        // name, then the argument's group), as stepping would make it.
        ex.sourceOffset = byte_order::Get32(code + next);
        ex.opcodeWord = secondWord;
        text.Seek(next + kInstructionHeaderBytes);
        continue;
    }
    NameWithOperand(ex, text, at, next, opAt, word);
    return true;
    }
}
