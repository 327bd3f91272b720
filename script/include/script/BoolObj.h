// The script "Boolean" and the minimal "Number" object: what a member access
// on a boolean or number value (*(5).toString*) works on.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/GlobalVars.h"
#include "script/ValObj.h"

// Class record of "Boolean", usable with `new`.
extern ClassGlobal BooleanClass;
// Class record of "Number"; its class members and the radix text forms
// belong to the number library.
extern ClassPtr NumberClass;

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

class NumObj : public ValObj {
public:
    explicit NumObj(double value);

    // Converts to the double and nothing else.
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    // "toString" gives the value's text.
    void CallMethod(int32_t id, Executor& ex) override;

    double Value() const { return value; }

private:
    double value;
};
