// The script global object "Math": functions, constants and a random
// generator shared by every script of the process.
#pragma once

#include <cstdint>

#include "script/ValObj.h"

class MathObj : public ValObj {
public:
    // Member ids: 1-17 methods, 18-23 read-only constants.
    enum : int32_t {
        kIdAbs = 1,
        kIdAcos,
        kIdAsin,
        kIdAtan,
        kIdCeil,
        kIdCos,
        kIdExp,
        kIdFloor,
        kIdLog,
        kIdMax,
        kIdMin,
        kIdPow,
        kIdRandom,
        kIdRound,
        kIdSin,
        kIdSqrt,
        kIdTan,
        kIdE,
        kIdLn10,
        kIdLn2,
        kIdPi,
        kIdSqrt2,
        kIdSqrt1_2,
    };

    // The one object of the process (borrowed), made on first use with the
    // generator advanced by the local clock's seconds since 1970 modulo 100;
    // released at exit.
    static MathObj* Instance();

    int32_t FindMember(const char* name, bool create) override;
    // The constants; else the base.
    void GetMember(int32_t id, Val& out) override;
    // The functions. Errors: 7020 for too few arguments, 7002 for an argument
    // that is no number, 7001 outside -1..1 for acos, asin and atan, 7010.
    void CallMethod(int32_t id, Executor& ex) override;

    // The generator's next value, from 0 (included) to 1 (excluded).
    double NextRandom();
    // Sets the generator's state (tests).
    void SetRandomState(double s) { state = s; }

private:
    MathObj();

    double e;           // exp(1)
    double state = 0;   // of the generator
};
