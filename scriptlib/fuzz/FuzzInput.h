// What the script fuzz targets share: the input as scripts get it
// (FuzzBytes() in a new "VirtualText", FuzzText() as a text; a target sets
// fuzz_input::input before each run), the script compiled once and a run of
// it over a database.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptProgram.h"
#include "script/StreamObj.h"

class DataBase;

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

// source compiled into code; a script that does not compile stops the
// target.
inline void CompileScript(const char* source, VirtualText& code) {
    VirtualText text;
    text.Write(source, uint32_t(strlen(source)));
    text.Seek(0);
    ScriptCompiler compiler(text, code);
    if (!compiler.CompileUnit()) std::abort();
}

// Runs code over database in a new scope; answers what it returned.
// Errors: the run's.
inline Val RunScript(VirtualText& code, DataBase* database) {
    auto* scope = new Vars();
    auto* library = new GlobalVars();
    Val result;
    try {
        ScriptProgram program(scope, library);
        Executor ex(program, RunContext{database, nullptr, 0});
        code.Seek(0);
        program.AddUnit(code, 0, nullptr, 0);
        ex.RunProgram();
        ex.Pop(result);
    } catch (...) {
        library->Release();
        scope->Release();
        throw;
    }
    library->Release();
    scope->Release();
    return result;
}

}  // namespace fuzz_input
