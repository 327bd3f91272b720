// Val, the tagged value of the script engine: conversions between tags and text forms of values.
#include "script/Val.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/Arrays.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "NumObj.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
#include "script/Vars.h"

// One shared value, so that a function returning a reference, such as Args::At past its end, has
// something lasting to refer to.
const Val& Val::Undefined() {
    static const Val undefined;
    return undefined;
}

void Val::SetString(const char* text) {
    // Built before Clear, because text may belong to the string this value still holds; if the
    // allocation throws, the old value is kept.
    StringObj* s = new StringObj(text);
    Clear();
    w.obj = s;  // the creator's reference becomes the value's
    tag = kTagObject;
}

namespace {

// Judges what a "toString" member gave back.
char* TextOfResult(const Val& result) {
    // Undefined, which the default toString of ValObj pushes, and objects other than strings give
    // null; a plain number or boolean raises the cast error.
    switch (result.Tag()) {
    case kTagUndefined:
        return nullptr;
    case kTagObject:
        if (auto* s = dynamic_cast<StringObj*>(result.Object())) return StrDup(s->Text());
        return nullptr;
    default:
        ThrowError(kErrCannotCast);
    }
}

}  // namespace

char* FormatInteger(int32_t value) {
    // The longest text, "-2147483648", takes 12 bytes with its end.
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%li", long(value));
    return StrDup(buffer);
}

// The text is a new copy that the caller must free. Null means that the value has no text form
// here, while undefined gives an empty text.
char* Val::ToString(Executor* ex) const {
    switch (tag) {
    case kTagUndefined:
        return StrDup("");
    case kTagInt:
        return FormatInteger(w.i);
    case kTagBool:
        return StrDup(w.i ? "True" : "False");
    case kTagDouble:
        return NumberToText(w.d);
    case kTagPosInf:
        return StrDup("Inf");
    case kTagNegInf:
        return StrDup("-Inf");
    case kTagNaN:
        return StrDup("NaN");
    case kTagObject: {
        if (auto* s = dynamic_cast<StringObj*>(w.obj)) return StrDup(s->Text());
        // Running a member needs an executor; without one, only string objects have a text.
        if (!ex) return nullptr;
        // The object's own "toString", called like a script call with an
        // empty argument list and run to its end, so that a toString written
        // in script code gives its return value too.
        ValObj* obj = w.obj;
        Val function;
        // Looked up with create false, so that asking for the text adds no name to a scope object.
        function.SetMember(obj, obj->FindMember("toString", false));
        Args* args = new Args(0);
        Val result;
        try {
            ex->CallToEnd(function, *args, result);
        } catch (...) {
            // The creator's reference to args has to be given back on both ways out of the call.
            args->Release();
            throw;
        }
        args->Release();
        return TextOfResult(result);
    }
    default:
        return nullptr;
    }
}

// The only conversion between plain tags is integer to double; a double is never cut to an
// integer. On a mismatch of plain tags out stays untouched.
bool Val::GetAs(uint16_t wanted, ValPayload& out) const {
    switch (tag) {
    case kTagInt:
        if (wanted == kTagInt) {
            out.w.i = w.i;
            return true;
        }
        if (wanted == kTagDouble) {
            out.w.d = double(w.i);
            return true;
        }
        return false;
    case kTagBool:
    case kTagDouble:
    case kTagNative:
    case kTagCode:
        if (wanted != tag) return false;
        out.w = w;
        out.aux = aux;
        return true;
    case kTagObject:
        // The object decides for itself; the default in ValObj refuses every tag.
        return w.obj->GetAs(wanted, out);
    default:
        return false;
    }
}

bool Val::GetIntSlow(int32_t& out) const {
    ValPayload v;
    if (!GetAs(kTagInt, v)) return false;
    out = v.w.i;
    return true;
}

bool Val::GetDoubleSlow(double& out) const {
    ValPayload v;
    if (!GetAs(kTagDouble, v)) return false;
    out = v.w.d;
    return true;
}

bool Val::GetBoolSlow(int32_t& out) const {
    ValPayload v;
    if (!GetAs(kTagBool, v)) return false;
    out = v.w.i;
    return true;
}

// A code position travels in two parts, the offset in the payload word and the unit in aux, which
// is why GetAs copies both.
bool Val::GetCode(CodePos& out) const {
    ValPayload v;
    if (!GetAs(kTagCode, v)) return false;
    out.offset = v.w.offset;
    out.unit = uint16_t(v.aux);
    return true;
}

bool Val::GetNative(NativeFunc& out) const {
    ValPayload v;
    if (!GetAs(kTagNative, v)) return false;
    out = v.w.fn;
    return true;
}
