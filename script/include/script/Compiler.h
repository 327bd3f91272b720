// The script compiler: source text in, one compiled unit out.
//
// A one-pass operator-precedence compiler driven by a state machine. The
// lexer hands it one token at a time; `CompileStack` remembers the open
// constructs (blocks, parentheses, pending operators, statements waiting for
// their body), `LoopStack` the targets of "break" and "continue". Forward
// jumps are written with a zero target and patched when the target is
// reached. Function definitions collect in a side buffer that goes in front
// of the unit at the end. The unit's byte format is in script/CodeFormat.h.
//
// Code shapes (labels stand for offsets):
//   if (e) s              e; 26 L; s; L:
//   if (e) s1 else s2     e; 26 L1; s1; 35 L2; L1: s2; L2:
//   while (e) s           T: 36; e; 27 B; X: 35 E; B: s; 35 T; E:
//   for (i; e; n) s       i; 11; C: 36; e; 27 B; X: 35 E; N: n; 11; 35 C; B: s; 35 N; E:
//   for (x in o) s        3 0; T: 36; 2 x; o; 53; 27 B; X: 35 E; B: s; 35 T; E: 11
//   try {t} catch (x) {h} finally {f}
//                         58 C F E; t; 59; C: 2 x; 43; 9; 11; h; 60; F: f; 60; E:
// "break" jumps to X, "continue" to T (N for "for"); out of try blocks
// they leave through 61, out of catch and finally blocks through 62.
//
// Every error is an `Error` thrown at once; the current token then marks the
// offending text and the partial code is worthless. Codes: the lexer's 7000,
// 7008, 7009, 7017, 7025; 604, 617, 7005, 7006, 7008, 7011, 7014, 7015,
// 7016, 7018, 7019, 7024, 7027, 7028.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Arrays.h"
#include "script/Lexer.h"

class Stream;

class ScriptCompiler : public ScriptLexer {
public:
    // States of the machine.
    enum State : uint16_t {
        kExpectOperand = 0,
        kExpectOperator = 1,
        kStatementStart = 2,
        kAfterIf = 3,
        kAfterWhile = 4,
        kAfterFor = 5,
        kAfterWith = 6,
        kAfterTry = 7,
        kAfterTryBlock = 8,
        kDone = 100,
    };

    // Compiles the source into output (written at its position when the
    // whole unit is done; nothing is written on failure). Both must outlive
    // the compiler. Errors: as ScriptLexer's constructor.
    ScriptCompiler(Stream& source, Stream& output);
    ScriptCompiler(const ScriptCompiler&) = delete;
    ScriptCompiler& operator=(const ScriptCompiler&) = delete;
    ~ScriptCompiler() override;

    // Compiles the whole source and writes the unit; true when the source
    // held at least one token (an empty source gives false and the caller
    // stores no code). Errors: see the file comment.
    bool CompileUnit();
    // Advances the state machine by one token (the current token).
    void CompileStatement(uint16_t kind, int32_t value);
    // The next token for the compiler: "{/" and "%}" are handed to the
    // state machine and the text scanner runs after them; its result (13 or
    // 21) is the token answered.
    uint16_t NextToken(int32_t& value, bool skipBlanks);
    // Scans literal text after "{/" or "%}", emitting text runs and
    // compiling inserted expressions; answers kTokCodeStart or kTokTextEnd.
    uint16_t ScanTemplate();

    // Pseudo-opcodes of Emit.
    static constexpr uint32_t kEmitPatch = 1000;       // operand: offset of a jump operand to land here
    static constexpr uint32_t kEmitNoColon = 1001;     // "?" without ":": 7016
    static constexpr uint32_t kEmitDefinition = 1002;  // token: the function name; operand: body offset
    // Writes one instruction at the end of the code; answers the offset of
    // its first operand. Jumps (26, 27, 35, 61, 62) take an absolute target,
    // or kForward for one patched later; 61 and 62 take their count too.
    uint32_t Emit(uint32_t op, const SourceToken& at, int32_t operand = 0, uint16_t count = 0);
    static constexpr int32_t kForward = -1;

private:
    // An open construct.
    struct cInfo {
        uint16_t kind;        // what is open (see Compiler.cpp)
        int32_t value;        // operator index, keyword number or argument count
        SourceToken token;    // where it started: a construct left open at the end points here
        int32_t code;         // operand offset of the jump it must patch, or a code position
        uint16_t savedForIn;  // for-in depth outside a function, try block or handler
        uint16_t savedFloor;  // loop floor outside a function
    };
    // A loop: where "break" and "continue" go, and how many try blocks
    // and handlers lie between them and the loop.
    struct loopInfo {
        int32_t breakAt;
        int32_t continueAt;
        uint16_t tries;
        uint16_t handlers;
    };

    // One state of the machine each; true asks to handle the token again in
    // the (changed) state.
    bool Operand(uint16_t kind, int32_t value);
    bool Operator(uint16_t kind, int32_t value);
    bool Statement(uint16_t kind, int32_t value);
    bool Keyword(int32_t keyword);
    bool AfterFor(uint16_t kind);
    bool AfterTryBlock(uint16_t kind, int32_t value);

    // Emits and pops every pending operator of precedence >= p.
    void Reduce(int32_t p);
    void EmitOperator(const cInfo& e);
    // Finishes the statements waiting for their body; a pending "if" stays
    // when the token is "else".
    void CloseStatements(uint16_t kind, int32_t value);
    // Reduces down to the nearest open parenthesis; answers it (popped
    // unless it is an argument list). Errors: 7014.
    cInfo CloseParen();
    // The ";" that ends an expression; true when the token must then be
    // handled in the new state.
    bool EndStatement();
    void Colon();
    void FunctionHeader();
    void CatchHeader();
    void EndCatch();
    // Emits the literal text source[from, to) as text runs.
    void EmitText(uint32_t from, uint32_t to);
    void InsertExpression(uint32_t percent);

    // Reads the next token, skipping comments, without the text scanner.
    uint16_t ReadRaw(int32_t& value);
    void Expect(uint16_t kind, int32_t code);
    void Patch(uint32_t operandAt);
    void Put8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
    void Put16(std::vector<uint8_t>& b, uint16_t v);
    void Put32(std::vector<uint8_t>& b, uint32_t v);
    cInfo& Top();
    void Push(uint16_t kind, const SourceToken& at, int32_t value = 0, int32_t code = 0);
    void Pop() { CompileStack.Pop(); }
    // The innermost loop of the current function, or null.
    loopInfo* InnermostLoop();

    Stack<cInfo> CompileStack;
    std::vector<uint8_t> code;  // the unit's main code
    State state = kStatementStart;
    bool varMode = false;       // "=" assigns and "," declares locals
    uint16_t forInDepth = 0;    // for-in loops whose cursors a "return" must drop
    Stack<loopInfo> LoopStack;
    uint16_t loopFloor = 0;     // loops below this belong to an enclosing function
    std::vector<uint8_t> definitions;        // function definitions of the unit
    std::vector<uint32_t> definitionBodies;  // offsets of their body operands
    bool synchronizedFlag = false;           // the next definition is marked synchronized
    SourceToken pendingKeyword;              // "if", "while", "for", "with" or "try" awaiting its bracket
    Stream& output;
};
