// Helpers of the class-library tests: compiles script source and runs it
// against a fresh global scope holding every registered class, with an
// optional database in the run context and an output stream that collects
// what the script prints.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ScriptTestSupport.h"
#include "script/Compiler.h"
#include "script/GlobalVars.h"
#include "script/StreamObj.h"

namespace librarytest {

using namespace scripttest;

// Collects what a run prints.
class TextOutput : public StreamObj {
public:
    TextOutput() : StreamObj(nullptr) {}
    void WriteRaw(const void* bytes, uint32_t n) override { text.append(static_cast<const char*>(bytes), n); }
    std::string text;
};

// The compiled unit of source. Errors: the compiler's.
inline std::vector<uint8_t> Compile(const std::string& source) {
    ByteStream in(std::vector<uint8_t>(source.begin(), source.end()));
    ByteStream out;
    ScriptCompiler compiler(in, out);
    compiler.CompileUnit();
    return out.bytes;
}

class SourceRun {
public:
    explicit SourceRun(DataBase* database = nullptr) : context{database, nullptr, 0} {}
    SourceRun(const SourceRun&) = delete;
    SourceRun& operator=(const SourceRun&) = delete;
    ~SourceRun() {
        output->Release();
        library->Release();
    }

    // Compiles and runs source in a new run over this scope; answers the
    // value the unit returned.
    Val Eval(const std::string& source) {
        std::vector<uint8_t> code = Compile(source);
        ScriptProgram program(scope.scope, library);
        Executor ex(program, context);
        ex.SetOutput(output);
        ByteStream stream(code);
        program.AddUnit(stream, 0, nullptr, 0);
        ex.RunProgram();
        Val result;
        ex.Pop(result);
        EXPECT_EQ(ex.stack.Count(), 0u) << source;
        lastText = TextOf(result, &ex);
        return result;
    }
    // The text of what source returns.
    std::string Text(const std::string& source) {
        Eval(source);
        return lastText;
    }
    // The code of the error source raises (0 when it runs); error keeps it.
    int32_t Fails(const std::string& source) {
        try {
            Eval(source);
        } catch (const Error& e) {
            error = e;
            return e.Code();
        }
        return 0;
    }

    GlobalVars* library = new GlobalVars();
    ScopeHolder scope;
    RunContext context;
    TextOutput* output = new TextOutput();
    Error error{0};
    std::string lastText;
};

}  // namespace librarytest
