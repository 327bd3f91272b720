// The fuzz input as scripts get it: FuzzBytes() gives it in a new
// "VirtualText", FuzzText() as a text. A target sets fuzz_input::input
// before each run.
#pragma once

#include <cstdint>
#include <string>

#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/StreamObj.h"

namespace fuzz_input {

inline std::string input;

inline void FuzzBytes(Executor& ex) {
    NativeArgs args(ex);
    auto* text = new VirtualTextObj();
    text->Text().Write(input.data(), uint32_t(input.size()));
    text->Text().Seek(0);
    Val v;
    v.SetObject(text);
    text->Release();
    ex.Push(v);
}

inline void FuzzText(Executor& ex) {
    NativeArgs args(ex);
    Val v;
    v.SetString(input.c_str());
    ex.Push(v);
}

// One registration per program: each target is a program of its own.
inline FuncGlobal bytesGlobal("FuzzBytes", FuzzBytes);
inline FuncGlobal textGlobal("FuzzText", FuzzText);

}  // namespace fuzz_input
