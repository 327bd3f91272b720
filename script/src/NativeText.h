// Texts in and out of native code: the heap texts that `Val::ToString` and
// `NativeArgs::GetString` hand over, and a method's text result.
#pragma once

#include <memory>

#include "core/FreeDeleter.h"
#include "script/Executor.h"
#include "script/Val.h"

// Holds a heap text (malloc) and frees it when it goes, also when an error
// leaves early.
using OwnedText = std::unique_ptr<char, FreeDeleter>;

// Pushes a new String of text as the call's result and returns from the call.
// Requires: the call's arguments are taken (a NativeArgs was made).
inline void ReturnText(Executor& ex, const char* text) {
    Val result;
    result.SetString(text);
    ex.Push(result);
    ex.ReturnFromCall();
}
