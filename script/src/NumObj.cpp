// NumObj, the script "Number", its class object NumClassObj, and the text form of numbers (FormatNumber,
// NumberToText, parseFloat).
#include "NumObj.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "LeadingInteger.h"
#include "NativeText.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

const char kNumberClassNames[] = "MAX_value\0MIN_value\0NEGATIVE_INFINITY\0POSITIVE_INFINITY\0NaN\0";

// new Number(x): x is required and must be a number.
void ConstructNumber(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    args.SetInstance(new NumObj(args.GetDouble(0)));
}

ValObj* MakeNumberClass(const char* name) { return new NumClassObj(name); }

// Widens a two-digit exponent of "%g" to three digits.
void WidenExponent(char* text, size_t size) {
    char* e = strchr(text, 'e');
    if (!e || (e[1] != '+' && e[1] != '-')) return;
    char* digits = e + 2;
    size_t n = strlen(digits);
    if (n >= 3 || size_t(digits - text) + 4 > size) return;
    memmove(digits + (3 - n), digits, n + 1);
    memset(digits, '0', 3 - n);
}

// "parseFloat"(text): a real number in the lexer's syntax at the start of
// the text gives a double, else the integer that starts it; no argument
// gives NaN.
void ParseFloat(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() == 0) {
        Val nan;
        nan.SetSpecial(kTagNaN);
        ex.Push(nan);
        return;
    }
    OwnedText text(args.GetString(0));
    const char* p = text.get();
    bool negative = *p == '-';
    if (negative) ++p;

    // The lexer's double reader: digits, then a "." or an exponent mark,
    // with at least one digit before the exponent.
    const char* q = p;
    bool digits = false, real = false;
    while (*q >= '0' && *q <= '9') {
        ++q;
        digits = true;
    }
    if (*q == '.') {
        real = true;
        for (++q; *q >= '0' && *q <= '9'; ++q) digits = true;
    }
    if (*q == 'e' || *q == 'E') real = true;

    Val result;
    if (real && digits) {
        // strtod reads the same span: digits, fraction and exponent.
        double value = strtod(p, nullptr);
        result.SetDouble(negative ? -value : value);
    } else {
        uint32_t value = LeadingInteger(p);
        result.SetInt(int32_t(negative ? 0u - value : value));
    }
    ex.Push(result);
}

FuncGlobal parseFloatGlobal("parseFloat", ParseFloat);

}  // namespace

ClassGlobal NumberClass("Number", MakeNumberClass);

char* FormatNumber(double x, int radix, char* buffer, size_t size) {
    if (std::isnan(x)) {
        snprintf(buffer, size, "NaN");
        return buffer;
    }
    if (std::isinf(x)) {
        snprintf(buffer, size, x > 0 ? "Inf" : "-Inf");
        return buffer;
    }
    if (radix == 10) {
        snprintf(buffer, size, "%g", x);
        WidenExponent(buffer, size);
        return buffer;
    }
    double whole = std::fabs(x);
    if (whole < 1) {
        snprintf(buffer, size, "0");
        return buffer;
    }
    whole = std::floor(whole);
    if (whole > 4294967295.0) {
        snprintf(buffer, size, x > 0 ? "Inf" : "-Inf");
        return buffer;
    }
    char digits[40];
    size_t n = 0;
    for (auto v = uint32_t(whole); v; v /= uint32_t(radix)) digits[n++] = "0123456789abcdef"[v % uint32_t(radix)];
    size_t at = 0;
    if (x < 0 && at + 1 < size) buffer[at++] = '-';
    while (n > 0 && at + 1 < size) buffer[at++] = digits[--n];
    buffer[at] = 0;
    return buffer;
}

char* NumberToText(double x) {
    char buffer[64];
    return StrDup(FormatNumber(x, 10, buffer, sizeof buffer));
}

// ---- NumObj

NumObj::NumObj(double v) : ValObj(NumberClass.GetClass()), value(v) {}

bool NumObj::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted != kTagDouble) return false;
    out.w.d = value;
    return true;
}

void NumObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    int32_t radix = args.Count() > 0 ? args.GetInt(0) : 10;
    if (radix < 2 || radix > 16) ThrowError(kErrInvalidArgument);
    char buffer[64];
    ReturnText(ex, FormatNumber(value, radix, buffer, sizeof buffer));
}

// ---- NumClassObj

NumClassObj::NumClassObj(const char* name) : ClassObj(ConstructNumber, name) {}

int32_t NumClassObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kNumberClassNames, name)) return pos;
    return ClassObj::FindMember(name, create);
}

void NumClassObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case 1:
        out.SetDouble(1.7e308);
        break;
    case 2:
        // The smallest positive double.
        out.SetDouble(std::numeric_limits<double>::denorm_min());
        break;
    case 3:
        out.SetSpecial(kTagNegInf);
        break;
    case 4:
        out.SetSpecial(kTagPosInf);
        break;
    case 5:
        out.SetSpecial(kTagNaN);
        break;
    default:
        ClassObj::GetMember(id, out);
    }
}
