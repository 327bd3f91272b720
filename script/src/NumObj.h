// The script "Number" and the text form of numbers.
//
// A `NumObj` boxes one double: `new Number(x)` makes one, and a member
// access on a number value (*(255).toString(16)*) works on one. The class
// object answers the constants "MAX_value", "MIN_value",
// "NEGATIVE_INFINITY", "POSITIVE_INFINITY" and "NaN". Wherever the engine
// shows a double as text it uses NumberToText.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/ClassObj.h"
#include "script/ValObj.h"

class ClassGlobal;

// Class record of "Number", usable with `new`.
extern ClassGlobal NumberClass;

// x as text into buffer (size at least 32). Radix 10: "%g" with at least
// three exponent digits (1e21 is "1e+021"). Other radixes: the integral part
// of x in that radix with lower-case digits and a "-" for a negative x; "0"
// when |x| is below 1 and "Inf" or "-Inf" when it is above 4294967295.
// Non-finite doubles read "Inf", "-Inf" and "NaN". Requires: 2 <= radix <= 16.
char* FormatNumber(double x, int radix, char* buffer, size_t size);
// A new heap text (free it) of x in radix 10. Errors: 652.
char* NumberToText(double x);

class NumObj : public ValObj {
public:
    explicit NumObj(double value);

    // Converts to the double and nothing else.
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    // "toString"(radix 2-16, default 10). Errors: 7001 for a radix outside
    // 2-16, 7002 for one that is no integer, 7010 for other members.
    void CallMethod(int32_t id, Executor& ex) override;

    double Value() const { return value; }

private:
    double value;
};

// The class object of "Number": its constructor and the constants (ids 1-5).
class NumClassObj : public ClassObj {
public:
    explicit NumClassObj(const char* name);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
};
