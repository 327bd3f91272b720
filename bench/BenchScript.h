// Running a script source over a database in the benchmarks of the script
// classes.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/ScriptProgram.h"
#include "script/Vars.h"

class DataBase;

namespace bench_docs {

// Compiles and runs source with library over database; what it returned as
// an integer, -1 when it failed.
inline int32_t RunScript(const char* source, GlobalVars* library, DataBase* database) {
    VirtualText text, code;
    text.Write(source, uint32_t(strlen(source)));
    text.Seek(0);
    ScriptCompiler compiler(text, code);
    compiler.CompileUnit();
    Vars* scope = new Vars();
    int32_t answer = -1;
    try {
        ScriptProgram program(scope, library);
        RunContext context;
        context.database = database;
        Executor ex(program, context);
        program.AddUnit(code, 0, nullptr, 0);
        ex.RunProgram();
        Val result;
        ex.Pop(result);
        result.GetInt(answer);
    } catch (const Error&) {
        answer = -1;
    }
    scope->Release();
    return answer;
}

}  // namespace bench_docs
