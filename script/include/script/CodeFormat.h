// The stored form of compiled script code: one header that the compiler
// (writer) and the interpreter (reader) share.
//
// Compiled code lives in documents' binary fields and is run years after it
// was written, so every byte here is fixed. A unit is a byte string of
// instructions; offsets count from its first byte; numbers are
// little-endian. Each instruction is an 8-byte header and the operands of
// its opcode:
//
//   offset  size  meaning
//   0       4     source offset of the token that made the instruction (0: none)
//   4       4     bits 16-31 opcode (0-63), bits 0-15 that token's length
//
//   opcodes          operands after the header
//   1  text          u16 length n, n bytes
//   2  name          u8 length n (at most 32), n bytes, no terminator
//   3  integer       s32
//   26 27 35 jumps   s32 relative target
//   38 boolean       u16, 0 or 1
//   40 55 define     u8 name length n, n bytes, u32 absolute body offset
//   42 48 call, new  u8 argument count
//   52 string        u16 length n, n bytes (escapes decoded)
//   58 try           three s32 relative targets: catch, finally, end
//                    (a catch or finally target of 0: no such handler)
//   61 62 jumps out  s32 relative target, u16 count (bits 0-14 try frames,
//                    bit 15 made inside a catch or finally handler)
//   63 double        8-byte IEEE double
//
// A relative target is added to the offset just past its own 4 bytes (for
// 61 and 62 just past the s32, before the count).
//
// Layout of a unit as the compiler writes it: one definition (40 or 55) per
// function in source order; 11 (drops the value the unit is entered with);
// the main code, each function body preceded by a jump over it; 37, 39, 0.
#pragma once

#include <cstdint>

enum Opcode : uint8_t {
    kOpHalt = 0,
    kOpText = 1,
    kOpName = 2,
    kOpInteger = 3,
    kOpAdd = 4,
    kOpSubtract = 5,
    kOpMultiply = 6,
    kOpDivide = 7,
    kOpRemainder = 8,
    kOpAssign = 9,
    kOpCompoundAssign = 10,
    kOpDiscard = 11,
    kOpLess = 12,
    kOpGreater = 13,
    kOpLessEqual = 14,
    kOpGreaterEqual = 15,
    kOpShiftLeft = 16,
    kOpShiftRight = 17,
    kOpShiftRightUnsigned = 18,
    kOpEqual = 19,
    kOpNotEqual = 20,
    kOpPrint = 21,
    kOpOr = 22,
    kOpAnd = 23,
    kOpXor = 24,
    kOpDuplicateBool = 25,
    kOpJumpIfFalse = 26,
    kOpJumpIfTrue = 27,
    kOpNegate = 28,
    kOpNot = 29,
    kOpComplement = 30,
    kOpIncrementBefore = 31,
    kOpDecrementBefore = 32,
    kOpIncrementAfter = 33,
    kOpDecrementAfter = 34,
    kOpJump = 35,
    kOpLoopCheck = 36,
    kOpUndefined = 37,
    kOpBoolean = 38,
    kOpReturn = 39,
    kOpDefineFunction = 40,
    kOpBindFunction = 41,
    kOpCall = 42,
    kOpSwap = 43,
    kOpAssignLocal = 44,
    kOpDeclareLocal = 45,
    kOpThis = 46,
    kOpMember = 47,
    kOpNew = 48,
    kOpIndex = 49,
    kOpWith = 50,
    kOpEndWith = 51,
    kOpString = 52,
    kOpForInStep = 53,
    kOpDuplicate = 54,
    kOpDefineSynchronized = 55,
    kOpAssignFunctionName = 56,
    kOpThrow = 57,
    kOpTry = 58,
    kOpEndTry = 59,
    kOpEndHandler = 60,
    kOpUnwindAndJump = 61,
    kOpLeaveHandler = 62,
    kOpDouble = 63,
    kOpcodeCount = 64,
};

constexpr uint32_t kInstructionHeaderBytes = 8;
constexpr uint32_t kMaxCodeNameLength = 32;   // name operands (2, 40, 55)
constexpr uint32_t kTextPieceBytes = 256;     // opcode 1 writes in pieces of this size
constexpr uint16_t kHandlerJumpBit = 0x8000;  // count bit of 61/62: jump made in a handler
constexpr uint16_t kTryCountMask = 0x7FFF;    // count bits of 61/62: try frames to leave

// The second header word.
constexpr uint32_t OpcodeWord(uint8_t opcode, uint16_t tokenLength) { return uint32_t(opcode) << 16 | tokenLength; }
constexpr uint32_t OpcodeOf(uint32_t opcodeWord) { return opcodeWord >> 16; }
