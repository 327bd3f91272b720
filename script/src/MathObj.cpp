// MathObj, the script global "Math": functions, constants and one random generator shared by every script.
#include "MathObj.h"

#include <cmath>
#include <cstdlib>

#include "core/DateTime.h"
#include "core/Error.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

// The order must match the ids from kIdAbs to kIdSqrt1_2, because FindMember returns the position
// found here as the id: "abs" is 1, "E" is 18.
const char kMathNames[] =
    "abs\0acos\0asin\0atan\0ceil\0cos\0exp\0floor\0log\0max\0min\0pow\0random\0round\0sin\0sqrt\0tan\0"
    "E\0LN10\0LN2\0PI\0SQRT2\0SQRT1_2\0";

// The constants are these short decimals, not the full doubles.
constexpr double kPi = 3.14159265359;
constexpr double kSqrt2 = 1.41421356237;
// Math.log gives this finite double for a negative argument, where std::log would give NaN.
constexpr double kLogOfNegative = -1.7e308;

// constinit forces initialization at compile time, so the record is ready before the dynamic
// initializers of any source file run.
constinit ClassPtr MathClass("Math", nullptr);

// The registration installs the one object with a reference of its own.
ValObj* InstallMath() {
    // Instance() only lends the object, whose own reference belongs to the holder there; the extra
    // AddRef gives the caller one that it may release independently.
    MathObj* math = MathObj::Instance();
    math->AddRef();
    return math;
}

ObjGlobal mathGlobal("Math", InstallMath);

// The one argument of a one-argument function: an integer or a double value,
// nothing else (objects included).
const Val& NumberArg(const NativeArgs& args) {
    // The tag is tested instead of trying a conversion, so the special values for infinities and
    // NaN, which have tags of their own, are refused too.
    const Val& v = args.Get(0);
    if (v.Tag() != kTagInt && v.Tag() != kTagDouble) ThrowError(kErrCannotCast);
    return v;
}

double DoubleArg(const NativeArgs& args) {
    const Val& v = NumberArg(args);
    return v.Tag() == kTagInt ? double(v.Int()) : v.Double();
}

// A result that may leave the doubles: infinities and NaN become the
// script's own values.
void SetComputed(Val& out, double d) {
    // exp(1000) overflows to infinity and becomes kTagPosInf; pow(-8, 0.5) is NaN and becomes
    // kTagNaN.
    if (std::isnan(d)) {
        out.SetSpecial(kTagNaN);
    } else if (std::isinf(d)) {
        out.SetSpecial(d > 0 ? kTagPosInf : kTagNegInf);
    } else {
        out.SetDouble(d);
    }
}

// The result is an integer only when both arguments read as integers; otherwise both are compared
// as doubles. An argument that is no number leaves out untouched and raises no error, unlike in
// the one-argument functions.
void MaxMin(const NativeArgs& args, bool max, Val& out) {
    const Val& a = args.Get(0);
    const Val& b = args.Get(1);
    int32_t i, j;
    if (a.GetInt(i) && b.GetInt(j)) {
        out.SetInt(max ? (i > j ? i : j) : (i < j ? i : j));
        return;
    }
    double x, y;
    if (!a.GetDouble(x) || !b.GetDouble(y)) return;  // undefined
    out.SetDouble(max ? (x > y ? x : y) : (x < y ? x : y));
}

}  // namespace

MathObj* MathObj::Instance() {
    // The local static is built once, on the first call, and its destructor gives back the
    // holder's reference; the object outlives that if someone else still holds one.
    struct Holder {
        MathObj* obj = new MathObj();
        ~Holder() { obj->Release(); }
    };
    static Holder holder;
    return holder.obj;
}

MathObj::MathObj() : ValObj(MathClass.GetClass()), e(std::exp(1.0)) {
    DateTime now;
    now.SetNow();
    // Whole seconds modulo 100 give 0 to 99 steps: 1234567 seconds give 67. The state starts at 0,
    // so the step count alone fixes the sequence that follows.
    double seconds = std::floor(now.UnixMs() / 1000);
    auto steps = int(std::fmod(std::fabs(seconds), 100));
    for (int i = 0; i < steps; ++i) NextRandom();
}

// The distance from x up to the next integer is the new state, hence 0 <= state < 1. From state 0,
// x is 3.14159265359 and the result 0.85840734641; the next x is 12.5840734641 and the result
// 0.4159265359.
double MathObj::NextRandom() {
    double x = 11 * state + kPi;
    state = std::ceil(x) - x;
    return state;
}

int32_t MathObj::FindMember(const char* name, bool create) {
    // Position 0 means that the name is not in the list, which is why the ids start at 1.
    if (int32_t pos = FindMemberName(kMathNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void MathObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdE:
        out.SetDouble(e);
        break;
    case kIdLn10:
        out.SetDouble(2.30258509299);
        break;
    case kIdLn2:
        out.SetDouble(0.69314718056);
        break;
    case kIdPi:
        out.SetDouble(kPi);
        break;
    case kIdSqrt2:
        out.SetDouble(kSqrt2);
        break;
    case kIdSqrt1_2:
        out.SetDouble(1 / kSqrt2);
        break;
    default:
        ValObj::GetMember(id, out);
    }
}

void MathObj::CallMethod(int32_t id, Executor& ex) {
    // Other ids go to the base before the arguments are popped, so it finds the stack as the call
    // left it.
    if (id < kIdAbs || id > kIdTan) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    // This is a minimum: surplus arguments are ignored.
    uint32_t needed = id == kIdMax || id == kIdMin || id == kIdPow ? 2 : id == kIdRandom ? 0 : 1;
    if (args.Count() < needed) ThrowError(kErrArgumentCount);
    Val result;
    switch (id) {
    case kIdAbs: {
        // An integer stays an integer here, while ceil, floor and round turn it into a double.
        const Val& v = NumberArg(args);
        if (v.Tag() == kTagInt) {
            // -2147483648 stays itself, as the 32-bit negation gives it.
            result.SetInt(v.Int() < 0 ? int32_t(0u - uint32_t(v.Int())) : v.Int());
        } else {
            result.SetDouble(std::fabs(v.Double()));
        }
        break;
    }
    case kIdAcos:
    case kIdAsin:
    case kIdAtan: {
        double x = DoubleArg(args);
        // Written as a negation so that NaN, for which both comparisons are false, is refused as
        // well.
        if (!(x >= -1 && x <= 1)) ThrowError(kErrInvalidArgument);
        result.SetDouble(id == kIdAcos ? std::acos(x) : id == kIdAsin ? std::asin(x) : std::atan2(x, 1.0));
        break;
    }
    case kIdCeil:
        result.SetDouble(std::ceil(DoubleArg(args)));
        break;
    case kIdCos:
        result.SetDouble(std::cos(DoubleArg(args)));
        break;
    case kIdExp:
        SetComputed(result, std::exp(DoubleArg(args)));
        break;
    case kIdFloor:
        result.SetDouble(std::floor(DoubleArg(args)));
        break;
    case kIdLog: {
        double x = DoubleArg(args);
        result.SetDouble(x < 0 ? kLogOfNegative : std::log(x));
        break;
    }
    case kIdMax:
    case kIdMin:
        MaxMin(args, id == kIdMax, result);
        break;
    case kIdPow: {
        double x, y;
        // If either argument does not convert, the result stays undefined.
        if (args.Get(0).GetDouble(x) && args.Get(1).GetDouble(y)) SetComputed(result, std::pow(x, y));
        break;
    }
    case kIdRandom:
        result.SetDouble(NextRandom());
        break;
    case kIdRound: {
        double x = DoubleArg(args);
        // Halves go up: 2.5 gives 3 and -2.5 gives -2, since f + 0.5 equals x and ceil is taken;
        // 2.4 has f + 0.5 above x and gives 2.
        double f = std::floor(x);
        result.SetDouble(f + 0.5 > x ? f : std::ceil(x));
        break;
    }
    case kIdSin:
        result.SetDouble(std::sin(DoubleArg(args)));
        break;
    case kIdSqrt: {
        double x = DoubleArg(args);
        // A negative x gives 0, not NaN.
        result.SetDouble(x < 0 ? 0 : std::sqrt(x));
        break;
    }
    case kIdTan:
        result.SetDouble(std::tan(DoubleArg(args)));
        break;
    }
    // Every function ends here, and the result must be on the stack before the call returns.
    ex.Push(result);
    ex.ReturnFromCall();
}
