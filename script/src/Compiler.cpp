// The state machine of the compiler: statements, expressions and the code
// they compile to. The lexer is in Lexer.cpp, text blocks in TemplateText.cpp.
#include "script/Compiler.h"

#include <cstring>
#include <string>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/Stream.h"
#include "script/CodeFormat.h"
#include "script/ScriptErrors.h"

namespace {

// Kinds of open construct on the compile stack.
enum ConstructKind : uint16_t {
    kUnit = 1,
    kParen = 6,
    kBlock = 8,
    kBinary = 10,       // value: operator index; code: the jump "?", ":", "||", "&&" patch
    kTextBlock = 12,
    kPrefix = 16,       // value: operator index
    kCompoundOp = 17,   // value: operator index
    kPending = 18,      // a statement waiting for its body; value: kStmt...; code: its jump
    kBodyMarker = 19,   // the next statement is the body of the entry below
    kIfParen = 20,
    kCodeBlock = 21,
    kWhileParen = 24,
    kForInit = 25,
    kForCond = 26,      // code: start of the condition
    kForStep = 27,      // code: operand of the condition's jump-if-true
    kReturn = 28,
    kCallArgs = 29,     // value: argument count
    kNewArgs = 30,      // value: argument count
    kIndex = 31,
    kWithParen = 33,
    kForInParen = 35,
    kThrow = 36,
    kTryBlock = 37,     // code: offset of the try instruction's first operand
    kCatchBlock = 38,
    kFinallyBlock = 39,
};

// Statements waiting for their body (keyword numbers; 1000 the for-in loop).
enum PendingStatement : int32_t {
    kStmtIf = 1,
    kStmtElse = 2,
    kStmtFor = 3,
    kStmtWhile = 4,
    kStmtFunction = 7,
    kStmtVar = 9,
    kStmtWith = 10,
    kStmtForIn = 1000,
};

// Marks a missing opcode in the table below, and also fills the precedence of the unused row 3.
constexpr int32_t kNone = -1;

// One row serves the binary, prefix and postfix use of the same operator; the parser state picks
// the column. A higher precedence binds tighter, so in "a + b * c" the 120 of "+" stays on the
// stack while the 130 of "*" is compiled first.
struct OperatorInfo {
    int32_t precedence;
    int32_t binary;   // opcode, or kNone
    int32_t prefix;   // opcode, or kNone
    int32_t postfix;  // opcode, or kNone
};

// By operator index. "?", ":", "||" and "&&" compile to jumps instead of
// their binary opcode.
constexpr OperatorInfo kOperators[kOperatorCount] = {
    {30, kNone, kNone, kNone},                        // 0 ?
    {30, kNone, kNone, kNone},                        // 1 :
    {20, kOpAssign, kNone, kNone},                    // 2 =
    {kNone, kNone, kNone, kNone},                     // 3
    {120, kOpAdd, kNone, kNone},                      // 4 +
    {120, kOpSubtract, kOpNegate, kNone},             // 5 -
    {130, kOpMultiply, kNone, kNone},                 // 6 *
    {130, kOpDivide, kNone, kNone},                   // 7 /
    {130, kOpRemainder, kNone, kNone},                // 8 %
    {100, kOpLess, kNone, kNone},                     // 9 <
    {100, kOpGreater, kNone, kNone},                  // 10 >
    {100, kOpLessEqual, kNone, kNone},                // 11 <=
    {100, kOpGreaterEqual, kNone, kNone},             // 12 >=
    {110, kOpShiftLeft, kNone, kNone},                // 13 <<
    {110, kOpShiftRight, kNone, kNone},               // 14 >>
    {110, kOpShiftRightUnsigned, kNone, kNone},       // 15 >>>
    {90, kOpEqual, kNone, kNone},                     // 16 ==
    {90, kOpNotEqual, kNone, kNone},                  // 17 !=
    {140, kNone, kOpNot, kNone},                      // 18 !
    {60, kOpOr, kNone, kNone},                        // 19 |
    {80, kOpAnd, kNone, kNone},                       // 20 &
    {70, kOpXor, kNone, kNone},                       // 21 ^
    {40, kNone, kNone, kNone},                        // 22 ||
    {50, kNone, kNone, kNone},                        // 23 &&
    {140, kNone, kOpComplement, kNone},               // 24 ~
    {140, kNone, kOpIncrementBefore, kOpIncrementAfter},  // 25 ++
    {140, kNone, kOpDecrementBefore, kOpDecrementAfter},  // 26 --
    {10, kOpDiscard, kNone, kNone},                   // 27 , (keeps the left value)
    {150, kOpMember, kNone, kNone},                   // 28 .
};

// Prefix operators use this instead of their table row, because "-" shares its row with the binary
// minus. With the row's 120, "-a * b" would negate the product; with 140 the negation is emitted
// before "*" (130) is pushed.
constexpr int32_t kPrefixPrecedence = 140;
constexpr int32_t kCompoundPrecedence = 20;
// Same level as ".", so "a.b(" compiles the member access before the call, while in "-a(" the
// prefix minus (140) stays pending until the call is done.
constexpr int32_t kCallPrecedence = 150;
constexpr uint32_t kMaxArguments = 255;  // the count operand of 42 and 48 is one byte

// The instruction header holds the token length in 16 bits; a longer token is recorded as 65535
// instead of wrapping to a small number.
uint16_t TokenLength16(const SourceToken& t) { return t.length > 0xFFFF ? 0xFFFF : uint16_t(t.length); }

}  // namespace

ScriptCompiler::ScriptCompiler(Stream& source, Stream& output_) : ScriptLexer(source), output(output_) {}

ScriptCompiler::~ScriptCompiler() = default;

// ---- Code output

void ScriptCompiler::Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.resize(b.size() + 2);
    byte_order::Put16(b.data() + b.size() - 2, v);
}

void ScriptCompiler::Put32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    byte_order::Put32(b.data() + b.size() - 4, v);
}

// Points a forward jump at the current end of the code. The distance counts from the end of the
// 4-byte operand: with the operand at 20 and 60 bytes of code, 60 - 20 - 4 = 36 is stored. The
// operand must already have been emitted.
void ScriptCompiler::Patch(uint32_t operandAt) {
    byte_order::Put32(code.data() + operandAt, uint32_t(code.size()) - operandAt - 4);
}

// Appends one instruction: 4 bytes of source offset, 4 bytes of opcode and token length, then the
// operands that the opcode calls for. Returns the offset of the first operand, which callers keep
// for Patch. The kEmit... values are requests to the compiler itself and add no instruction to the
// code.
uint32_t ScriptCompiler::Emit(uint32_t op, const SourceToken& at, int32_t operand, uint16_t count) {
    switch (op) {
    case kEmitPatch:
        Patch(uint32_t(operand));
        return uint32_t(operand);
    case kEmitNoColon:
        // The current token may be far past the "?" by now; moving it back ties the error to the
        // question mark that lacks its colon.
        token = at;
        ThrowError(kErrColonRequired);
    // Definitions collect in a buffer of their own, since they end up in front of the code. The
    // position of the body offset is remembered because that offset is relative to the code alone
    // until CompileUnit adds the size of this buffer.
    case kEmitDefinition: {
        Put32(definitions, at.offset);
        Put32(definitions, OpcodeWord(synchronizedFlag ? kOpDefineSynchronized : kOpDefineFunction, TokenLength16(at)));
        // The flag belongs to one function, so it is cleared as soon as that function's definition
        // has used it.
        synchronizedFlag = false;
        Put8(definitions, uint8_t(at.length));
        definitions.insert(definitions.end(), TokenBytes(at), TokenBytes(at) + at.length);
        definitionBodies.push_back(uint32_t(definitions.size()));
        Put32(definitions, uint32_t(operand));
        return 0;
    }
    default:
        break;
    }
    // Inside a "var" the ordinary operators take on their declaring forms. "var a = 1, b;" gives
    // an AssignLocal for the "=", then a DeclareLocal for the comma and another for the end of the
    // statement.
    if (varMode) {
        if (op == kOpAssign) op = kOpAssignLocal;
        if (op == kOpDiscard) op = kOpDeclareLocal;
    }
    if (op == kOpReturn) {
        // The cursors of the for-in loops the return leaves lie under the value.
        for (uint16_t i = 0; i < forInDepth; ++i) {
            Emit(kOpSwap, at);
            Emit(kOpDiscard, at);
        }
    }
    Put32(code, at.offset);
    Put32(code, OpcodeWord(uint8_t(op), TokenLength16(at)));
    uint32_t operandAt = uint32_t(code.size());
    switch (op) {
    case kOpText:
        Put16(code, uint16_t(at.length));
        code.insert(code.end(), TokenBytes(at), TokenBytes(at) + at.length);
        break;
    case kOpName:
        Put8(code, uint8_t(at.length));
        code.insert(code.end(), TokenBytes(at), TokenBytes(at) + at.length);
        break;
    case kOpInteger:
        Put32(code, uint32_t(operand));
        break;
    case kOpJumpIfFalse:
    case kOpJumpIfTrue:
    case kOpJump:
    case kOpUnwindAndJump:
    case kOpLeaveHandler:
        // A forward target is written as 0 until Patch fills it in. A known target may lie behind;
        // the unsigned subtraction then wraps to a negative distance: target 100 with the operand
        // at 200 gives 100 - 204 = -104, stored as 0xFFFFFF98.
        Put32(code, operand == kForward ? 0 : uint32_t(operand) - (operandAt + 4));
        // The count follows the distance, yet the distance is still measured from the end of its
        // own 4 bytes, so Patch works alike for these longer jumps.
        if (op == kOpUnwindAndJump || op == kOpLeaveHandler) Put16(code, count);
        break;
    case kOpBoolean:
        Put16(code, uint16_t(operand));
        break;
    case kOpCall:
    case kOpNew:
        Put8(code, uint8_t(operand));
        break;
    case kOpString: {
        std::string text;
        // The token covers the source spelling, so the string is scanned again for its real
        // contents. The limit applies to that result, whose length has to fit the 16-bit count in
        // front of it.
        ScanString(at.offset, &text);
        if (text.size() > 0xFFFF) {
            token = at;
            ThrowError(kErrArray64K);
        }
        Put16(code, uint16_t(text.size()));
        code.insert(code.end(), text.begin(), text.end());
        break;
    }
    // Three distances: the catch part, the finally part 4 bytes further and the end of the whole
    // statement 8 bytes further. Each is patched when its place is reached; a part the statement
    // lacks keeps 0.
    case kOpTry:
        Put32(code, 0);
        Put32(code, 0);
        Put32(code, 0);
        break;
    case kOpDouble: {
        uint32_t p = at.offset;
        double d = 0;
        ReadDouble(p, &d);
        uint64_t bits;
        // The bit pattern of the double goes out as two 32-bit halves, the low half first.
        memcpy(&bits, &d, sizeof bits);
        Put32(code, uint32_t(bits));
        Put32(code, uint32_t(bits >> 32));
        break;
    }
    default:
        break;
    }
    return operandAt;
}

// ---- The stacks

ScriptCompiler::cInfo& ScriptCompiler::Top() {
    // An unbalanced source can empty the stack, so this raises a script error instead of indexing
    // below the first entry.
    if (CompileStack.Count() == 0) ThrowError(kErrBounds);
    return CompileStack[CompileStack.Count() - 1];
}

// Leaves the saved for-in depth and loop floor at 0. Constructs that must restore those values
// when they close, such as functions and try blocks, push their cInfo directly.
void ScriptCompiler::Push(uint16_t kind, const SourceToken& at, int32_t value, int32_t codeAt) {
    CompileStack.Push(cInfo{kind, value, at, codeAt, 0, 0});
}

// Loops below loopFloor belong to the code around the current function, so a "break" in a function
// body inside a loop finds null here. The pointer goes stale once LoopStack changes.
ScriptCompiler::loopInfo* ScriptCompiler::InnermostLoop() {
    uint32_t n = LoopStack.Count();
    return n > loopFloor ? &LoopStack[n - 1] : nullptr;
}

// Reads past empty tokens straight from the lexer, without running the state machine. The header
// parsers use it where the syntax is fixed; the token just read stays in the member token.
uint16_t ScriptCompiler::ReadRaw(int32_t& value) {
    uint16_t kind;
    do {
        kind = ReadToken(value, true);
    } while (kind == kTokNothing);
    return kind;
}

void ScriptCompiler::Expect(uint16_t kind, int32_t errorCode) {
    int32_t value;
    if (ReadRaw(value) != kind) ThrowError(errorCode);
}

// ---- Operators

void ScriptCompiler::EmitOperator(const cInfo& e) {
    switch (e.kind) {
    case kBinary:
        switch (e.value) {
        case kOperQuestion:
            Emit(kEmitNoColon, e.token);
            break;
        case kOperColon:
        case kOperOr:
        case kOperAnd:
            Patch(uint32_t(e.code));
            break;
        default:
            Emit(uint32_t(kOperators[e.value].binary), e.token);
            break;
        }
        break;
    case kPrefix:
        Emit(uint32_t(kOperators[e.value].prefix), e.token);
        break;
    case kCompoundOp:
        // Two instructions in a row: "a += b" compiles to a, b, CompoundAssign, Add, so the
        // arithmetic opcode directly follows the marker.
        Emit(kOpCompoundAssign, e.token);
        Emit(uint32_t(kOperators[e.value].binary), e.token);
        break;
    default:
        break;
    }
}

// Compiles the waiting operators that bind at least as tightly as p, and stops at a weaker one or
// at an open construct. Because equal precedence is included, "a - b - c" emits the first
// subtraction before the second is pushed. Reduce(0) finishes the whole expression back to its
// enclosing construct.
void ScriptCompiler::Reduce(int32_t p) {
    for (;;) {
        const cInfo& t = Top();
        int32_t precedence;
        if (t.kind == kBinary) {
            precedence = kOperators[t.value].precedence;
        } else if (t.kind == kPrefix) {
            precedence = kPrefixPrecedence;
        } else if (t.kind == kCompoundOp) {
            precedence = kCompoundPrecedence;
        } else {
            return;
        }
        // The entry is copied before Pop, since t refers into the stack.
        if (precedence < p) return;
        cInfo e = t;
        Pop();
        EmitOperator(e);
    }
}

// Turns the waiting "?" entry into a ":" entry in place. The limit 31 lies just above the 30 of
// "?", as reducing the "?" itself would report a missing colon.
void ScriptCompiler::Colon() {
    Reduce(31);
    // Assignments and nested conditionals inside the middle part end here.
    for (;;) {
        const cInfo& t = Top();
        if (t.kind != kBinary || t.value == kOperQuestion) break;
        cInfo e = t;
        Pop();
        EmitOperator(e);
        Reduce(31);
    }
    if (Top().kind != kBinary || Top().value != kOperQuestion) ThrowError(kErrQuestionRequired);
    // The jump over the third part is emitted before the "?" jump is patched, so a false condition
    // lands behind it, at the start of the third part. The new jump is then patched when the ":"
    // entry is reduced.
    uint32_t exit = Emit(kOpJump, token, kForward);
    cInfo& q = Top();
    Patch(uint32_t(q.code));
    q.value = kOperColon;
    q.code = int32_t(exit);
}

// Ends the expression before ")" and returns the construct that the parenthesis opened. Argument
// lists stay on the stack and are popped by the caller after the call is emitted; the other kinds
// are popped here.
ScriptCompiler::cInfo ScriptCompiler::CloseParen() {
    Reduce(0);
    cInfo e = Top();
    switch (e.kind) {
    case kCallArgs:
    case kNewArgs:
        return e;
    case kParen:
    case kIfParen:
    case kWhileParen:
    case kForStep:
    case kWithParen:
    case kForInParen:
        Pop();
        return e;
    default:
        ThrowError(kErrOpenParenthesis);
    }
}

// ---- Statements

void ScriptCompiler::CloseStatements(uint16_t kind, int32_t value) {
    bool isElse = kind == kTokKeyword && value == kKwElse;
    for (;;) {
        const cInfo& t = Top();
        if (t.kind == kBodyMarker) {
            Pop();
            return;
        }
        if (t.kind != kPending) return;
        cInfo e = t;
        switch (e.value) {
        case kStmtIf:
            // In "if (a) { } else { }" the "if" must still be on top when Keyword handles the
            // "else", which takes over its jump.
            if (isElse) return;
            Patch(uint32_t(e.code));
            break;
        case kStmtElse:
            Patch(uint32_t(e.code));
            break;
        case kStmtWhile:
        case kStmtFor:
            // The jump back comes before the patch, so that leaving the loop lands behind it and
            // not on it.
            Emit(kOpJump, token, LoopStack.Top().continueAt);
            Patch(uint32_t(e.code));
            LoopStack.Pop();
            break;
        case kStmtFunction:
            // A body that runs off its end returns undefined. The jump around the function is
            // patched after these two instructions, so the surrounding code skips them as well.
            Emit(kOpUndefined, token);
            Emit(kOpReturn, token);
            Patch(uint32_t(e.code));
            forInDepth = e.savedForIn;
            loopFloor = e.savedFloor;
            break;
        case kStmtVar:
            varMode = false;
            break;
        case kStmtWith:
            Emit(kOpEndWith, token);
            break;
        case kStmtForIn:
            Emit(kOpJump, token, LoopStack.Top().continueAt);
            Patch(uint32_t(e.code));
            // Placed after the exit target, so the cursor is dropped both when the loop runs out
            // and on "break", which goes through the same exit jump.
            Emit(kOpDiscard, token);  // the cursor
            LoopStack.Pop();
            --forInDepth;
            break;
        default:
            break;
        }
        Pop();
    }
}

// Finishes the expression and the construct it belongs to. Returns true when the same token must
// be seen again as a statement token, which lets CloseStatements run on it; the first two parts of
// a "for" consume their ";" and return false.
bool ScriptCompiler::EndStatement() {
    Reduce(0);
    cInfo t = Top();
    switch (t.kind) {
    case kForInit:
        // Still in var mode here, so "for (var i; ...)" declares i with this instruction;
        // switching the mode off first would merely discard the value.
        Emit(kOpDiscard, token);
        // A "var" ends with the first part; the rest of the loop assigns as usual.
        varMode = false;
        Pop();
        // The entry remembers where the condition starts, because the step has to jump back there.
        CompileStack.Push(cInfo{kForCond, 0, t.token, int32_t(code.size()), 0, 0});
        Emit(kOpLoopCheck, token);
        state = kExpectOperand;
        return false;
    // A "for" is laid out as condition, jump-if-true to the body, exit jump, step, jump to the
    // condition, body, jump to the step. Both jumps are emitted now, with the step right behind
    // them, which makes the current end of the code the target of "continue".
    case kForCond: {
        Pop();
        uint32_t cond = Emit(kOpJumpIfTrue, token, kForward);
        Emit(kOpJump, token, kForward);
        Push(kForStep, t.token, 0, int32_t(cond));
        // The condition's start waits in the break position until ")".
        LoopStack.Push(loopInfo{t.code, int32_t(code.size()), 0, 0});
        state = kExpectOperand;
        return false;
    }
    case kReturn:
        Emit(kOpReturn, token);
        Pop();
        state = kStatementStart;
        return true;
    case kThrow:
        Emit(kOpThrow, token);
        Pop();
        state = kStatementStart;
        return true;
    default:
        Emit(kOpDiscard, token);
        state = kStatementStart;
        return true;
    }
}

// Compiles the name and parameter list in one go and leaves the body to the ordinary statement
// machine. The code lies inline, so a jump leads around it; CloseStatements patches that jump and
// restores the saved loop state.
void ScriptCompiler::FunctionHeader() {
    uint32_t over = Emit(kOpJump, token, kForward);
    CompileStack.Push(cInfo{kPending, kStmtFunction, token, int32_t(over), forInDepth, loopFloor});
    // A function body is a world of its own: no loop or for-in cursor of
    // the code around it is reachable from there.
    forInDepth = 0;
    loopFloor = uint16_t(LoopStack.Count());
    Push(kBodyMarker, token);
    Expect(kTokIdentifier, kErrMissingBracket);
    SourceToken name = token;
    // The body starts right behind the jump, at the instruction that binds the function, so calls
    // pass through the parameter setup that follows.
    Emit(kEmitDefinition, name, int32_t(code.size()));
    Emit(kOpBindFunction, name);
    Emit(kOpName, name);
    Emit(kOpSwap, name);
    Emit(kOpAssignFunctionName, name);
    Emit(kOpDiscard, name);
    Expect(kTokOpenParen, kErrMissingBracket);
    int32_t value;
    uint16_t kind = ReadRaw(value);
    for (int32_t i = 0; kind != kTokCloseParen; ++i) {
        if (kind != kTokIdentifier) ThrowError(kErrMissingBracket);
        // The argument list stays on the stack while each parameter picks its element from a
        // duplicate by position: in "f(a, b)" a takes index 0 and b index 1. The swap puts the
        // name under the value, the order the assignment needs.
        Emit(kOpDuplicate, token);
        Emit(kOpInteger, token, i);
        Emit(kOpIndex, token);
        Emit(kOpName, token);
        Emit(kOpSwap, token);
        Emit(kOpAssignLocal, token);
        Emit(kOpDiscard, token);
        kind = ReadRaw(value);
        if (kind == kTokComma) {
            kind = ReadRaw(value);
            if (kind != kTokIdentifier) ThrowError(kErrMissingBracket);
        } else if (kind != kTokCloseParen) {
            ThrowError(kErrMissingBracket);
        }
    }
    Emit(kOpDiscard, token);  // the arguments
}

// Emits the start of a handler, entered with the thrown value on the stack. "catch (var x)" stores
// it in a local, "catch (x)" assigns it in the ordinary way, and "catch (...)" drops it. The
// opening brace is consumed here too, so the block's statements come next.
void ScriptCompiler::CatchHeader() {
    Expect(kTokOpenParen, kErrOpenParenthesis);
    int32_t value;
    uint16_t kind = ReadRaw(value);
    if (kind == kTokKeyword && value == kKwVar) {
        Expect(kTokIdentifier, kErrCatchSyntax);
        Emit(kOpName, token);
        Emit(kOpSwap, token);
        Emit(kOpAssignLocal, token);
        Emit(kOpDiscard, token);
    } else if (kind == kTokIdentifier) {
        Emit(kOpName, token);
        Emit(kOpSwap, token);
        Emit(kOpAssign, token);
        Emit(kOpDiscard, token);
    } else if (kind == kTokOperator && value == kOperDot) {
        // The lexer delivers "..." as three separate dots, the first of which has been read
        // already.
        for (int i = 0; i < 2; ++i) {
            if (ReadRaw(value) != kTokOperator || value != kOperDot) ThrowError(kErrCatchSyntax);
        }
        Emit(kOpDiscard, token);
    } else {
        ThrowError(kErrCatchSyntax);
    }
    Expect(kTokCloseParen, kErrMissingBracket);
    Expect(kTokOpenBrace, kErrOpenParenthesis);
}

// Looks ahead for "finally {". If it follows, the same stack entry becomes the finally block, with
// the handler count and the saved for-in depth left for that block to settle. Otherwise the tokens
// are put back and the try statement ends here.
void ScriptCompiler::EndCatch() {
    Emit(kOpEndHandler, token);
    Mark back = Save();
    int32_t value;
    bool finallyFollows = false;
    if (ReadRaw(value) == kTokKeyword && value == kKwFinally) finallyFollows = ReadRaw(value) == kTokOpenBrace;
    cInfo& t = Top();
    if (finallyFollows) {
        Patch(uint32_t(t.code) + 4);
        t.kind = kFinallyBlock;
        return;
    }
    Restore(back);
    // The third operand of the try instruction, the end of the statement.
    Patch(uint32_t(t.code) + 8);
    forInDepth = t.savedForIn;
    Pop();
    if (loopInfo* loop = InnermostLoop(); loop && loop->handlers) --loop->handlers;
}

bool ScriptCompiler::Keyword(int32_t keyword) {
    // Runs before the switch, as a keyword starts a statement and may complete earlier ones; an
    // "else" is let through to its "if".
    CloseStatements(kTokKeyword, keyword);
    switch (keyword) {
    case kKwIf:
        pendingKeyword = token;
        state = kAfterIf;
        return false;
    case kKwElse: {
        if (Top().kind != kPending || Top().value != kStmtIf) ThrowError(kErrMisplacedElse);
        // The jump past the else part closes the true branch, so it must come before the patch
        // that sends the false case here. The entry is reused as the pending "else", now holding
        // this new jump.
        uint32_t skip = Emit(kOpJump, token, kForward);
        cInfo& t = Top();
        Patch(uint32_t(t.code));
        t.value = kStmtElse;
        t.code = int32_t(skip);
        Push(kBodyMarker, token);
        return false;
    }
    case kKwFor:
        pendingKeyword = token;
        state = kAfterFor;
        return false;
    case kKwWhile:
        pendingKeyword = token;
        state = kAfterWhile;
        return false;
    case kKwBreak:
    case kKwContinue: {
        loopInfo* loop = InnermostLoop();
        if (!loop) ThrowError(kErrNotInLoop);
        // Both targets are known before the body starts: "continue" goes to the condition or step,
        // and "break" to the exit jump in front of the body. Because that jump is patched at the
        // end of the loop, a "break" needs no patch of its own.
        int32_t target = keyword == kKwBreak ? loop->breakAt : loop->continueAt;
        // Leaving a handler takes precedence over leaving plain try blocks; its count operand
        // carries the number of open try blocks together with the handler bit.
        if (loop->handlers) {
            Emit(kOpLeaveHandler, token, target, uint16_t(loop->tries | kHandlerJumpBit));
        } else if (loop->tries) {
            Emit(kOpUnwindAndJump, token, target, loop->tries);
        } else {
            Emit(kOpJump, token, target);
        }
        return false;
    }
    case kKwFunction:
        FunctionHeader();
        return false;
    case kKwReturn:
        Push(kReturn, token);
        state = kExpectOperand;
        return false;
    case kKwThrow:
        Push(kThrow, token);
        state = kExpectOperand;
        return false;
    case kKwVar:
        // Pushed without a body marker, so the next statement boundary closes this entry and
        // switches var mode off.
        Push(kPending, token, kStmtVar);
        varMode = true;
        state = kExpectOperand;
        return false;
    case kKwWith:
        pendingKeyword = token;
        state = kAfterWith;
        return false;
    case kKwSynchronized: {
        // Checks that "function" follows, then puts it back; the next token goes through Keyword
        // as usual and the definition picks up the flag.
        Mark back = Save();
        int32_t value;
        if (ReadRaw(value) != kTokKeyword || value != kKwFunction) ThrowError(kErrMissingBracket);
        synchronizedFlag = true;
        Restore(back);
        return false;
    }
    case kKwTry:
        pendingKeyword = token;
        state = kAfterTry;
        return false;
    default:  // "catch" and "finally" out of place are ignored
        return false;
    }
}

// Reads ahead as far as a possible "in" to tell the two loop forms apart, then returns to the
// parenthesis and compiles the chosen form from there.
bool ScriptCompiler::AfterFor(uint16_t kind) {
    if (kind != kTokOpenParen) ThrowError(kErrOpenParenthesis);
    Mark back = Save();
    int32_t value;
    uint16_t k = ReadRaw(value);
    bool declared = k == kTokKeyword && value == kKwVar;
    if (declared) k = ReadRaw(value);
    bool forIn = k == kTokIdentifier && ReadRaw(value) == kTokIn;
    Restore(back);
    if (!forIn) {
        if (ReadRaw(value) == kTokKeyword && value == kKwVar) {
            varMode = true;
        } else {
            Restore(back);
        }
        Push(kForInit, pendingKeyword);
        state = kExpectOperand;
        return false;
    }
    Push(kForInParen, pendingKeyword);
    // Emitted before the loop start is recorded, so "continue" and the jump back do not reset the
    // cursor.
    Emit(kOpInteger, token, 0);  // the cursor
    ReadRaw(value);
    if (declared) {
        // "for (var x in o)": x becomes a local before the loop starts.
        ReadRaw(value);
        Emit(kOpName, token);
        Emit(kOpDeclareLocal, token);
    }
    // The loop restarts at the check below, so the variable name and the expression after "in" are
    // evaluated again on each pass.
    LoopStack.Push(loopInfo{0, int32_t(code.size()), 0, 0});
    Emit(kOpLoopCheck, token);
    Emit(kOpName, token);
    ReadRaw(value);  // "in"
    state = kExpectOperand;
    return false;
}

// The try block has ended, so its try count moves over to the handler count of the surrounding
// loop. The stack entry is kept and just changes kind, since it still holds the try operands and
// the saved for-in depth.
bool ScriptCompiler::AfterTryBlock(uint16_t kind, int32_t value) {
    if (kind != kTokKeyword || (value != kKwCatch && value != kKwFinally)) ThrowError(kErrTryWithoutHandler);
    loopInfo* loop = InnermostLoop();
    if (loop && loop->tries) --loop->tries;
    Emit(kOpEndTry, token);
    if (value == kKwFinally) {
        Patch(uint32_t(Top().code) + 4);
        Expect(kTokOpenBrace, kErrOpenParenthesis);
    } else {
        Patch(uint32_t(Top().code));
        CatchHeader();
    }
    Top().kind = value == kKwFinally ? kFinallyBlock : kCatchBlock;
    if (loop) ++loop->handlers;
    state = kStatementStart;
    return false;
}

// ---- The machine

bool ScriptCompiler::Operand(uint16_t kind, int32_t value) {
    switch (kind) {
    case kTokInteger:
        Emit(kOpInteger, token, value);
        break;
    case kTokIdentifier:
        Emit(kOpName, token);
        break;
    case kTokString:
        Emit(kOpString, token);
        break;
    case kTokDouble:
        Emit(kOpDouble, token);
        break;
    case kTokConstant:
        switch (value) {
        case kConstNull:
            Emit(kOpUndefined, token);
            break;
        case kConstTrue:
            Emit(kOpBoolean, token, 1);
            break;
        case kConstFalse:
            Emit(kOpBoolean, token, 0);
            break;
        case kConstThis:
            Emit(kOpThis, token);
            break;
        default: {  // new
            SourceToken at = token;
            Expect(kTokIdentifier, kErrMissingBracket);
            Emit(kOpName, token);
            Expect(kTokOpenParen, kErrMissingBracket);
            // The argument count starts at 1 and grows with each comma; an immediate ")" sets it
            // back to 0. The entry keeps the token of "new", so the instruction refers to it and
            // not to the parenthesis.
            Push(kNewArgs, at, 1);
            return false;
        }
        }
        break;
    case kTokOpenParen:
        Push(kParen, token);
        return false;
    case kTokCloseParen: {
        cInfo& t = Top();
        if ((t.kind == kCallArgs || t.kind == kNewArgs) && t.value == 1) {
            t.value = 0;  // "f()": no argument after all
        } else if (t.kind == kForStep) {
            // An empty step gets a dummy value, because the closing parenthesis emits a discard
            // for it.
            Emit(kOpBoolean, token, 1);
        } else {
            ThrowError(kErrValueRequired);
        }
        state = kExpectOperator;
        return true;
    }
    case kTokSemicolon: {
        const cInfo& t = Top();
        if (t.kind == kForInit || t.kind == kForCond) {
            // Var mode ends before the placeholder is emitted, so the discard that follows an
            // empty first part stays a plain one. As the condition, the placeholder true makes
            // "for (;;)" run until something leaves it.
            varMode = false;
            Emit(kOpBoolean, token, 1);
        } else if (t.kind == kReturn || t.kind == kThrow) {
            // "return;" and "throw;" still need a value for their instruction, so they use
            // undefined.
            Emit(kOpUndefined, token);
        } else {
            ThrowError(kErrValueRequired);
        }
        state = kExpectOperator;
        return true;
    }
    case kTokOperator:
        if (kOperators[value].prefix == kNone) ThrowError(kErrOperationRequired);
        Push(kPrefix, token, value);
        return false;
    default:
        ThrowError(kErrValueRequired);
    }
    state = kExpectOperator;
    return false;
}

// Handles a token that follows a complete value. Calls, indexing and postfix operators yield a
// value again and keep this state; a binary operator asks for another operand. Returns true when
// the token must be handled again.
bool ScriptCompiler::Operator(uint16_t kind, int32_t value) {
    switch (kind) {
    case kTokComma: {
        Reduce(10);
        cInfo& t = Top();
        if (t.kind == kCallArgs || t.kind == kNewArgs) {
            // Checked before counting, so 255 arguments pass and the comma before the 256th fails.
            if (uint32_t(t.value) >= kMaxArguments) ThrowError(kErrArgumentCount);
            ++t.value;
        } else {
            Push(kBinary, token, kOperComma);
        }
        state = kExpectOperand;
        return false;
    }
    case kTokOpenParen:
        Reduce(kCallPrecedence);
        Push(kCallArgs, token, 1);
        state = kExpectOperand;
        return false;
    case kTokCloseParen:
        break;
    case kTokCloseBrace:
    case kTokTextEnd:
    case kTokCodeEnd:
    case kTokKeyword:
        // These end an expression statement as ";" would, then count.
        EndStatement();
        return true;
    case kTokSemicolon:
        return EndStatement();
    case kTokOperator:
        switch (value) {
        case kOperQuestion: {
            Reduce(30);
            uint32_t jump = Emit(kOpJumpIfFalse, token, kForward);
            Push(kBinary, token, kOperQuestion, int32_t(jump));
            break;
        }
        case kOperColon:
            Colon();
            break;
        case kOperOr:
        case kOperAnd: {
            Reduce(kOperators[value].precedence);
            // The jump tests a boolean duplicate, so the left value itself is the result when the
            // right side is skipped. The discard behind the jump runs just on the path that
            // evaluates the right side.
            Emit(kOpDuplicateBool, token);
            uint32_t jump = Emit(value == kOperOr ? kOpJumpIfTrue : kOpJumpIfFalse, token, kForward);
            Push(kBinary, token, value, int32_t(jump));
            Emit(kOpDiscard, token);
            break;
        }
        default:
            if (kOperators[value].binary != kNone) {
                Reduce(kOperators[value].precedence);
                Push(kBinary, token, value);
                break;
            }
            if (kOperators[value].postfix != kNone) {
                Reduce(kPrefixPrecedence);
                Emit(uint32_t(kOperators[value].postfix), token);
                return false;
            }
            ThrowError(kErrOperationRequired);
        }
        state = kExpectOperand;
        return false;
    case kTokCompound:
        Reduce(kCompoundPrecedence);
        Push(kCompoundOp, token, value);
        state = kExpectOperand;
        return false;
    case kTokOpenBracket:
        Reduce(kCallPrecedence);
        Push(kIndex, token);
        state = kExpectOperand;
        return false;
    case kTokCloseBracket:
        Reduce(0);
        if (Top().kind != kIndex) ThrowError(kErrCloseBracket);
        Pop();
        Emit(kOpIndex, token);
        return false;
    case kTokInsertEnd:
        Emit(kOpPrint, token);
        state = kStatementStart;
        return false;
    default:
        ThrowError(kErrOperationRequired);
    }

    // ")": what the parenthesis belonged to decides.
    cInfo e = CloseParen();
    switch (e.kind) {
    case kIfParen: {
        uint32_t jump = Emit(kOpJumpIfFalse, token, kForward);
        Push(kPending, e.token, kStmtIf, int32_t(jump));
        break;
    }
    case kWhileParen: {
        // The exit jump sits between the condition and the body, giving "break" a fixed place to
        // go. The condition jumps over it into the body.
        uint32_t body = Emit(kOpJumpIfTrue, token, kForward);
        LoopStack.Top().breakAt = int32_t(code.size());
        uint32_t exit = Emit(kOpJump, token, kForward);
        Patch(body);
        Push(kPending, e.token, kStmtWhile, int32_t(exit));
        break;
    }
    // Until now breakAt held the start of the condition; after the jump back is emitted it takes
    // its real meaning, the exit jump. With the condition's operand at 100, the exit jump starts
    // at 104, and its own operand follows its header.
    case kForStep: {
        Emit(kOpDiscard, token);
        loopInfo& loop = LoopStack.Top();
        Emit(kOpJump, token, loop.breakAt);  // back to the condition
        // The exit jump follows the condition's jump-if-true.
        uint32_t exitAt = uint32_t(e.code) + 4;
        loop.breakAt = int32_t(exitAt);
        Patch(uint32_t(e.code));
        Push(kPending, e.token, kStmtFor, int32_t(exitAt + kInstructionHeaderBytes));
        break;
    }
    case kCallArgs:
        Emit(kOpCall, e.token, e.value);
        Pop();
        return false;
    case kNewArgs:
        Emit(kOpNew, e.token, e.value);
        Emit(kOpDiscard, e.token);
        Pop();
        return false;
    case kWithParen:
        Emit(kOpWith, token);
        Push(kPending, e.token, kStmtWith);
        break;
    case kForInParen: {
        Emit(kOpForInStep, token);
        uint32_t body = Emit(kOpJumpIfTrue, token, kForward);
        LoopStack.Top().breakAt = int32_t(code.size());
        uint32_t exit = Emit(kOpJump, token, kForward);
        Push(kPending, e.token, kStmtForIn, int32_t(exit));
        // Counted from here on, so that a "return" in the body drops this loop's cursor too.
        ++forInDepth;
        Patch(body);
        break;
    }
    default:  // a parenthesised expression
        return false;
    }
    // Shared by the statement headers above: the next statement, or the block opened by "{",
    // belongs to the pending entry below this marker.
    Push(kBodyMarker, token);
    state = kStatementStart;
    return false;
}

bool ScriptCompiler::Statement(uint16_t kind, int32_t value) {
    switch (kind) {
    case kTokEnd: {
        CloseStatements(kind, value);
        const cInfo& t = Top();
        if (t.kind != kUnit) {
            // The error then refers to the construct left open and not to the end of the source.
            token = t.token;
            ThrowError(kErrMissingBracket);
        }
        Pop();
        Emit(kOpUndefined, token);
        Emit(kOpReturn, token);
        Emit(kOpHalt, token);
        state = kDone;
        return false;
    }
    case kTokIdentifier:
    case kTokOpenParen:
    case kTokOperator:
    case kTokConstant:
    case kTokString:
        // This removes the body marker or closes finished statements before any code of the new
        // expression is emitted; later, the patched jumps would land inside that expression.
        CloseStatements(kind, value);
        state = kExpectOperand;
        return true;
    case kTokOpenBrace:
        if (Top().kind == kBodyMarker) Pop();
        Push(kBlock, token);
        return false;
    case kTokCloseBrace: {
        CloseStatements(kind, value);
        cInfo& t = Top();
        switch (t.kind) {
        case kBlock:
            Pop();
            break;
        case kTryBlock:
            state = kAfterTryBlock;
            break;
        case kCatchBlock:
            EndCatch();
            break;
        case kFinallyBlock: {
            Emit(kOpEndHandler, token);
            Patch(uint32_t(t.code) + 8);
            forInDepth = t.savedForIn;
            Pop();
            loopInfo* loop = InnermostLoop();
            if (loop && loop->handlers) --loop->handlers;
            break;
        }
        default:
            ThrowError(kErrMissingBracket);
        }
        return false;
    }
    case kTokText:
        Emit(kOpText, token);
        return false;
    case kTokTextStart:
    case kTokCodeStart:
        CloseStatements(kind, value);
        // The token kind doubles as the construct kind, so the start tokens must have the values
        // of kTextBlock and kCodeBlock for the check at the closing token to match.
        Push(kind, token);
        return false;
    case kTokTextEnd:
    case kTokCodeEnd:
        CloseStatements(kind, value);
        if (Top().kind != (kind == kTokTextEnd ? kTextBlock : kCodeBlock)) ThrowError(kErrMissingBracket);
        Pop();
        return false;
    case kTokSemicolon:
        CloseStatements(kind, value);
        return false;
    case kTokKeyword:
        return Keyword(value);
    default:
        ThrowError(kErrCommandRequires);
    }
}

// Feeds one token to the handler of the current state and repeats while a handler asks for it
// again. The ";" in "a = b;" first ends the expression in the operator state, then counts as a
// statement token.
void ScriptCompiler::CompileStatement(uint16_t kind, int32_t value) {
    for (;;) {
        bool again = false;
        switch (state) {
        case kExpectOperand:
            again = Operand(kind, value);
            break;
        case kExpectOperator:
            again = Operator(kind, value);
            break;
        case kStatementStart:
            again = Statement(kind, value);
            break;
        case kAfterIf:
        case kAfterWhile:
        case kAfterWith:
            if (kind != kTokOpenParen) ThrowError(kErrOpenParenthesis);
            if (state == kAfterIf) {
                Push(kIfParen, pendingKeyword);
            } else if (state == kAfterWith) {
                Push(kWithParen, pendingKeyword);
            } else {
                Push(kWhileParen, pendingKeyword);
                // Recorded before the condition is compiled, so "continue" tests it again. The
                // break target is filled in at the closing parenthesis.
                LoopStack.Push(loopInfo{0, int32_t(code.size()), 0, 0});
                Emit(kOpLoopCheck, token);
            }
            state = kExpectOperand;
            break;
        case kAfterFor:
            again = AfterFor(kind);
            break;
        case kAfterTry: {
            if (kind != kTokOpenBrace) ThrowError(kErrOpenParenthesis);
            uint32_t at = Emit(kOpTry, token);
            // The entry holds the operand offset of the try instruction and the for-in depth,
            // which comes back when the catch or finally part ends.
            CompileStack.Push(cInfo{kTryBlock, 0, pendingKeyword, int32_t(at), forInDepth, 0});
            // Cursors outside the try frame are not the block's to drop.
            forInDepth = 0;
            // A "break" or "continue" inside the block reads this count to know how many try
            // blocks it leaves.
            if (loopInfo* loop = InnermostLoop()) ++loop->tries;
            state = kStatementStart;
            break;
        }
        case kAfterTryBlock:
            again = AfterTryBlock(kind, value);
            break;
        case kDone:
            return;
        }
        if (!again) return;
    }
}

// Template text follows these two tokens, so they are compiled at once and the lexer then scans on
// in template mode. The caller receives the token that comes after them.
uint16_t ScriptCompiler::NextToken(int32_t& value, bool skipBlanks) {
    uint16_t kind = ReadToken(value, skipBlanks);
    if (kind == kTokTextStart || kind == kTokCodeEnd) {
        CompileStatement(kind, value);
        return ScanTemplate();
    }
    return kind;
}

// Compiles the whole source, then writes the function definitions followed by the code. Returns
// false when the source held nothing but its end.
bool ScriptCompiler::CompileUnit() {
    state = kStatementStart;
    Push(kUnit, SourceToken{});
    Emit(kOpDiscard, SourceToken{});  // the value the unit is entered with
    bool anyToken = false;
    while (state != kDone) {
        int32_t value;
        uint16_t kind = NextToken(value, true);
        if (kind == kTokNothing) continue;
        if (kind != kTokEnd) anyToken = true;
        CompileStatement(kind, value);
    }
    // The definitions go in front of the code: their body offsets move too.
    uint32_t shift = uint32_t(definitions.size());
    // Jumps are relative and need no change, but body offsets count from the start of the output.
    // If a unit begins with its one function f, the body is at 20 (an 8-byte discard and a 12-byte
    // jump) and the definition takes 14 bytes, so 34 is stored.
    for (uint32_t at : definitionBodies) {
        uint8_t* body = definitions.data() + at;
        byte_order::Put32(body, byte_order::Get32(body) + shift);
    }
    if (!definitions.empty()) output.Write(definitions.data(), uint32_t(definitions.size()));
    output.Write(code.data(), uint32_t(code.size()));
    return anyToken;
}
