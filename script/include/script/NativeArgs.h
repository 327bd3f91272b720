// The reader through which a native method or routine takes its arguments.
//
// Constructing it pops the call's `Args` off the executor's stack; reading
// converts each argument to the wanted kind or raises 7002. A constructor
// native also hands its new instance over in place of the placeholder
// object that `new` left under the call frame.
#pragma once

#include <cstdint>

#include "script/Val.h"

class Args;
class Executor;
class ValObj;

class NativeArgs {
public:
    // Pops the top value, which must be an `Args`. Errors: 604 on an empty
    // stack, 7004 for any other value (which is released).
    explicit NativeArgs(Executor& ex);
    NativeArgs(const NativeArgs&) = delete;
    NativeArgs& operator=(const NativeArgs&) = delete;
    // Releases the Args.
    ~NativeArgs();

    uint32_t Count() const { return count; }
    // Argument i, or the shared undefined value past the end.
    const Val& Get(uint32_t i) const;
    // A new heap text (free it) of argument i; a missing argument gives "".
    // Errors: 7002 when the value has no text form; what toString raises.
    char* GetString(uint32_t i) const;
    // Errors: 7002 when missing or not an integer.
    int32_t GetInt(uint32_t i) const;
    // Integers widen. Errors: 7002 when missing or not a number.
    double GetDouble(uint32_t i) const;
    // The boolean word. Errors: 7002 when missing or not a boolean.
    int32_t GetBool(uint32_t i) const;

    // For a constructor native: instance replaces the placeholder, the value
    // five places below the top (just under the four-value call frame), and
    // undefined is pushed as the call's result. Takes over the caller's
    // reference to instance, also when it fails (the instance is released).
    // A null instance makes the new expression undefined.
    // Errors: 604 with fewer than five values, 7004 when the placeholder is
    // not an object.
    void SetInstance(ValObj* instance);

    Args& Arguments() const { return *args; }
    Executor& Exec() const { return ex; }

private:
    Args* args;      // counted
    Executor& ex;    // the call's executor
    uint32_t count;  // number of arguments
};
