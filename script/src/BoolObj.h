// The script "Boolean": what `new Boolean(b)` makes and what a member access
// on a boolean value (*true.toString()*) works on.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/GlobalVars.h"
#include "script/ValObj.h"

// Class record of "Boolean", usable with `new`.
extern ClassGlobal BooleanClass;

class BoolObj : public ValObj {
public:
    explicit BoolObj(int32_t value);

    // Converts to the boolean.
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    // "valueOf" gives the boolean itself, not the object.
    void GetMember(int32_t id, Val& out) override;
    // "toString" gives "True" or "False".
    void CallMethod(int32_t id, Executor& ex) override;

    int32_t Value() const { return value; }

private:
    int32_t value;  // 0 or 1
};
