// NativeArgs: pops a native call's arguments and reads them as strings, integers, doubles or booleans.
#include "script/NativeArgs.h"

#include <cstdlib>
#include <utility>

#include "core/Arrays.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/ScriptErrors.h"
#include "script/Vars.h"

NativeArgs::NativeArgs(Executor& ex_) : args(nullptr), ex(ex_), count(0) {
    // The arguments arrive as one Args object on top of the stack. Both checks come before AddRef
    // because the destructor does not run when a constructor throws.
    Val top;
    ex.Pop(top);
    args = dynamic_cast<Args*>(top.Object());
    if (top.Tag() != kTagObject || !args) ThrowError(kErrStack);
    // top gives up its reference at the end of this constructor; this one lasts until the
    // destructor.
    args->AddRef();
    count = args->Count();
}

NativeArgs::~NativeArgs() { args->Release(); }

const Val& NativeArgs::Get(uint32_t i) const { return args->At(i); }

char* NativeArgs::GetString(uint32_t i) const {
    // A missing argument reads as an empty heap text, so the caller frees the result in either
    // case.
    if (i >= count) return StrDup("");
    char* text = args->At(i).ToString(&ex);
    if (!text) ThrowError(kErrCannotCast);
    return text;
}

int32_t NativeArgs::GetInt(uint32_t i) const {
    int32_t v;
    if (!Get(i).GetInt(v)) ThrowError(kErrCannotCast);
    return v;
}

double NativeArgs::GetDouble(uint32_t i) const {
    double v;
    if (!Get(i).GetDouble(v)) ThrowError(kErrCannotCast);
    return v;
}

int32_t NativeArgs::GetBool(uint32_t i) const {
    int32_t v;
    if (!Get(i).GetBool(v)) ThrowError(kErrCannotCast);
    return v;
}

void NativeArgs::SetInstance(ValObj* instance) {
    Val owned;
    // Ownership moves into owned before the stack checks, so an error there still releases the
    // instance.
    if (instance) {
        owned.SetObject(instance);
        instance->Release();  // the value now holds the caller's reference
    }
    uint32_t n = ex.stack.Count();
    if (n < 5) ThrowError(kErrBounds);
    // With the arguments popped, the placeholder of the new expression is fifth from the top.
    Val& place = ex.stack.At(n - 5);
    if (place.Tag() != kTagObject) ThrowError(kErrStack);
    place = std::move(owned);
    ex.Push(Val::Undefined());
}
