// Script errors as they travel through a run, and the "Error" object a catch
// block receives.
//
// Inside a run every failure is an `ErrorVM`: the `Error` plus where it
// happened (the failing instruction's source offset and token length, and
// its unit), so that hosts can point at the offending text. It is an
// `Error`, so code that catches `Error` sees script errors too; catch
// `ErrorVM` first where the position matters. `EndSignal` stops a run
// normally from deep inside it.
#pragma once

#include <cstdint>

#include "core/Error.h"
#include "script/ClassObj.h"
#include "script/ValObj.h"

class ErrorVM : public Error {
public:
    ErrorVM(const Error& error, uint32_t sourceOffset, uint32_t opcodeWord, uint32_t unit)
        : Error(error), sourceOffset(sourceOffset), opcodeWord(opcodeWord), unit(unit) {}

    const Error& GetError() const { return *this; }
    uint16_t TokenLength() const { return uint16_t(opcodeWord & 0xFFFF); }

    uint32_t sourceOffset;  // source offset of the failing instruction's token
    uint32_t opcodeWord;    // opcode << 16 | token length
    uint32_t unit;          // unit number of the failing instruction
};

class EndSignal {};

// Class record of "Error"; scripts cannot create one.
extern ClassPtr ErrorClass;

// The "Error" object: a copy of the caught ErrorVM. "Code" (id 1) and
// "errno" (id 2) read the code and argument; "toString" gives the message.
// Throwing it again rethrows the saved error, first position included.
class ErrorObj : public ValObj {
public:
    explicit ErrorObj(const ErrorVM& error);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    const ErrorVM& Saved() const { return error; }

private:
    ErrorVM error;
};
