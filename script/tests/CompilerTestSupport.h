// Helpers of the compiler tests: compile source text, read a compiled unit
// back as a listing, and run source with its output caught in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "core/ByteOrder.h"
#include "script/CodeFormat.h"
#include "script/Compiler.h"
#include "script/GlobalVars.h"
#include "script/StreamObj.h"

namespace compilertest {

using namespace scripttest;

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The unit compiled from source; a compile error fails the test.
inline std::vector<uint8_t> Compile(const std::string& source) {
    ByteStream in(Bytes(source)), out;
    ScriptCompiler compiler(in, out);
    try {
        compiler.CompileUnit();
    } catch (const Error& e) {
        ADD_FAILURE() << "compiling \"" << source << "\" failed with " << e.Code() << " at "
                      << compiler.CurrentToken().offset;
    }
    return out.bytes;
}

struct CompileFailure {
    int32_t code = 0;   // 0: it compiled
    SourceToken token;  // the current token at the failure
};

inline CompileFailure CompileError(const std::string& source) {
    ByteStream in(Bytes(source)), out;
    ScriptCompiler compiler(in, out);
    CompileFailure f;
    try {
        compiler.CompileUnit();
    } catch (const Error& e) {
        f.code = e.Code();
        f.token = compiler.CurrentToken();
        EXPECT_TRUE(out.bytes.empty()) << "a failed compile wrote code";
    }
    return f;
}

// A listing of a unit: one item per instruction, "op" or "op:operands",
// separated by blanks. Jumps show their relative target.
inline std::string Disassemble(const std::vector<uint8_t>& unit) {
    std::string s;
    uint32_t p = 0;
    // The next n bytes; a listing never reads past the unit.
    auto take = [&](uint32_t n) {
        if (n > unit.size() - p) throw std::out_of_range("instruction past the end of the unit");
        const uint8_t* at = unit.data() + p;
        p += n;
        return at;
    };
    auto u8 = [&]() { return *take(1); };
    auto u16 = [&]() { return uint32_t(byte_order::Get16(take(2))); };
    auto u32 = [&]() { return byte_order::Get32(take(4)); };
    auto bytes = [&](uint32_t n) {
        const uint8_t* at = take(n);
        return std::string(at, at + n);
    };
    while (p < unit.size()) {
        if (!s.empty()) s += ' ';
        u32();
        uint32_t op = OpcodeOf(u32());
        s += std::to_string(op);
        switch (op) {
        case kOpText:
        case kOpString:
            s += ":'" + bytes(u16()) + "'";
            break;
        case kOpName:
            s += ":" + bytes(u8());
            break;
        case kOpInteger:
            s += ":" + std::to_string(int32_t(u32()));
            break;
        case kOpJumpIfFalse:
        case kOpJumpIfTrue:
        case kOpJump:
            s += ":" + std::to_string(int32_t(u32()));
            break;
        case kOpUnwindAndJump:
        case kOpLeaveHandler: {
            int32_t rel = int32_t(u32());
            s += ":" + std::to_string(rel) + "/" + std::to_string(u16());
            break;
        }
        case kOpBoolean:
            s += ":" + std::to_string(u16());
            break;
        case kOpCall:
        case kOpNew:
            s += ":" + std::to_string(u8());
            break;
        case kOpDefineFunction:
        case kOpDefineSynchronized: {
            std::string name = bytes(u8());
            s += ":" + name + "@" + std::to_string(u32());
            break;
        }
        case kOpTry: {
            int32_t c = int32_t(u32()), f = int32_t(u32()), e = int32_t(u32());
            s += ":" + std::to_string(c) + "," + std::to_string(f) + "," + std::to_string(e);
            break;
        }
        case kOpDouble: {
            uint64_t bits = u32();
            bits |= uint64_t(u32()) << 32;
            double d;
            memcpy(&d, &bits, 8);
            char buf[32];
            snprintf(buf, sizeof buf, "%g", d);
            s += std::string(":") + buf;
            break;
        }
        default:
            break;
        }
    }
    return s;
}

// An output stream that keeps what it gets.
class MemoryOut : public StreamObj {
public:
    MemoryOut() : StreamObj(nullptr) {}
    void WriteRaw(const void* bytes, uint32_t n) override { text.append(static_cast<const char*>(bytes), n); }
    std::string text;
};

// Compiles source and runs it over a fresh scope with the process's
// registered globals; the output is caught in `out`.
class SourceRun {
public:
    SourceRun() : library(new GlobalVars()), run(library) {
        output = new MemoryOut();
        run.ex.SetOutput(output);
    }
    ~SourceRun() {
        output->Release();
        library->Release();
    }
    SourceRun(const SourceRun&) = delete;
    SourceRun& operator=(const SourceRun&) = delete;

    // Runs source; answers the unit's result. Errors: ErrorVM of the run.
    Val Run(const std::string& source) {
        ByteStream code(Compile(source));
        run.program.AddUnit(code, 0, nullptr, 0);
        run.ex.RunProgram();
        Val result;
        run.ex.Pop(result);
        EXPECT_EQ(run.ex.stack.Count(), 0u);
        return result;
    }
    // Runs source that must fail at run time; answers the code (0 when it ran).
    int32_t Fails(const std::string& source) {
        try {
            Run(source);
        } catch (const ErrorVM& e) {
            EXPECT_EQ(run.ex.stack.Count(), 0u);
            return e.Code();
        }
        return 0;
    }
    std::string Output() const { return output->text; }

    GlobalVars* library;
    ScriptRun run;
    MemoryOut* output;
};

}  // namespace compilertest
