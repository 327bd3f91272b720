#include "script/Val.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/Arrays.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/NumObj.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
#include "script/Vars.h"

Val::Val(const Val& other) : w(other.w), aux(other.aux), tag(other.tag) {
    if (Counted()) w.obj->AddRef();
}

Val::Val(Val&& other) noexcept : w(other.w), aux(other.aux), tag(other.tag) {
    other.tag = kTagUndefined;
    other.Zero();
}

Val& Val::operator=(Val&& other) noexcept {
    if (this == &other) return *this;
    // Detach the source first: releasing our old object may destroy the
    // array the source lives in.
    ValWord nw = other.w;
    int32_t na = other.aux;
    uint16_t nt = other.tag;
    other.tag = kTagUndefined;
    other.Zero();
    Clear();
    w = nw;
    aux = na;
    tag = nt;
    return *this;
}

const Val& Val::Undefined() {
    static const Val undefined;
    return undefined;
}

void Val::Clear() {
    if (Counted()) {
        ValObj* obj = w.obj;
        tag = kTagUndefined;
        Zero();
        obj->Release();
        return;
    }
    tag = kTagUndefined;
    Zero();
}

void Val::Assign(const Val& source) {
    // Take the copy and its reference before the old value goes: the source
    // may be this value or live inside the object being released.
    ValWord nw = source.w;
    int32_t na = source.aux;
    uint16_t nt = source.tag;
    if (nt == kTagObject || nt == kTagMember) nw.obj->AddRef();
    Clear();
    w = nw;
    aux = na;
    tag = nt;
}

void Val::SetString(const char* text) {
    StringObj* s = new StringObj(text);
    Clear();
    w.obj = s;  // the creator's reference becomes the value's
    tag = kTagObject;
}

void Val::SetObject(ValObj* obj) {
    if (!obj) {
        Clear();
        return;
    }
    obj->AddRef();
    Clear();
    w.obj = obj;
    tag = kTagObject;
}

void Val::SetMember(ValObj* obj, int32_t id) {
    obj->AddRef();
    Clear();
    w.obj = obj;
    aux = id;
    tag = kTagMember;
}

void Val::SetInt(int32_t v) {
    Clear();
    w.i = v;
    tag = kTagInt;
}

void Val::SetBool(int32_t v) {
    Clear();
    w.i = v ? 1 : 0;
    tag = kTagBool;
}

void Val::SetDouble(double v) {
    Clear();
    w.d = v;
    tag = kTagDouble;
}

void Val::SetCode(const CodePos& pos) {
    Clear();
    w.offset = pos.offset;
    aux = pos.unit;
    tag = kTagCode;
}

void Val::SetName(const CodePos& pos) {
    Clear();
    w.offset = pos.offset;
    aux = pos.unit;
    tag = kTagName;
}

void Val::SetNative(NativeFunc fn) {
    Clear();
    w.fn = fn;
    tag = kTagNative;
}

void Val::SetMarker(uint32_t offset, uint16_t count) {
    Clear();
    w.offset = offset;
    aux = count;
    tag = kTagMarker;
}

void Val::SetSpecial(ValTag t) {
    Clear();
    tag = t;
}

namespace {

// Judges what a "toString" member gave back.
char* TextOfResult(const Val& result) {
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
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%li", long(value));
    return StrDup(buffer);
}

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
        if (!ex) return nullptr;
        // The object's own "toString", called like a script call with an
        // empty argument list and run to its end, so that a toString written
        // in script code gives its return value too.
        ValObj* obj = w.obj;
        Val function;
        function.SetMember(obj, obj->FindMember("toString", false));
        Args* args = new Args(0);
        Val result;
        try {
            ex->CallToEnd(function, *args, result);
        } catch (...) {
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
        return w.obj->GetAs(wanted, out);
    default:
        return false;
    }
}

bool Val::GetInt(int32_t& out) const {
    ValPayload v;
    if (!GetAs(kTagInt, v)) return false;
    out = v.w.i;
    return true;
}

bool Val::GetDouble(double& out) const {
    ValPayload v;
    if (!GetAs(kTagDouble, v)) return false;
    out = v.w.d;
    return true;
}

bool Val::GetBool(int32_t& out) const {
    ValPayload v;
    if (!GetAs(kTagBool, v)) return false;
    out = v.w.i;
    return true;
}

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
