// Small steps the library's classes share: handing a new object to a value
// or to the stack, optional arguments, and the objects arguments must be.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "script/ArrObj.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/ValObj.h"

using OwnedString = std::unique_ptr<char, FreeDeleter>;

// out takes over the caller's reference to obj.
inline void TakeObject(Val& out, ValObj* obj) {
    out.SetObject(obj);
    obj->Release();
}

// Pushes obj, taking over the caller's reference, and returns from the call.
inline void ReturnObject(Executor& ex, ValObj* obj) {
    Val v;
    TakeObject(v, obj);
    ex.Push(v);
    ex.ReturnFromCall();
}

// A new "Array", which held keeps.
inline ArrObj& NewArray(Val& held) {
    auto* array = new ArrObj();
    TakeObject(held, array);
    return *array;
}

inline void AppendString(ArrObj& array, const char* text) {
    Val v;
    v.SetString(text);
    array.Append(v);
}

inline void ReturnValue(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

inline void ReturnBool(Executor& ex, bool value) {
    Val v;
    v.SetBool(value);
    ReturnValue(ex, v);
}

inline void ReturnInt(Executor& ex, int32_t value) {
    Val v;
    v.SetInt(value);
    ReturnValue(ex, v);
}

// Argument i as a boolean; missing or undefined gives fallback.
// Errors: 7002 for a value that is no boolean.
inline bool OptionalBool(const NativeArgs& args, uint32_t i, bool fallback) {
    if (i >= args.Count() || args.Get(i).IsUndefined()) return fallback;
    return args.GetBool(i) != 0;
}

// The object of class T a value holds. Errors: 7002 for anything else.
template <class T>
T& ObjectOf(const Val& value) {
    T* obj = value.Tag() == kTagObject ? dynamic_cast<T*>(value.Object()) : nullptr;
    if (!obj) ThrowError(kErrCannotCast);
    return *obj;
}

// Argument i as a text that must be there. Errors: 7002 when it has none.
inline OwnedString TextArg(const NativeArgs& args, uint32_t i) {
    if (i >= args.Count()) ThrowError(kErrCannotCast);
    OwnedString text(args.GetString(i));
    if (!text) ThrowError(kErrCannotCast);
    return text;
}
