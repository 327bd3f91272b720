// Helpers of the script tests: a counted test object, error capture, an
// executor over an empty program, and a small assembler that writes
// compiled units by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/Stream.h"
#include "script/CodeFormat.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptProgram.h"
#include "script/StringObj.h"
#include "script/Vars.h"
#include "testsupport/RaisedBy.h"

namespace scripttest {

// An object that counts the live instances of its kind.
class Counted : public ValObj {
public:
    Counted() : ValObj(nullptr) { ++live; }
    ~Counted() override { --live; }
    static inline int live = 0;
};

// Text of a value, or "<null>" when it has none.
inline std::string TextOf(const Val& v, Executor* ex = nullptr) {
    std::unique_ptr<char, FreeDeleter> text(v.ToString(ex));
    return text ? text.get() : "<null>";
}

inline Val StringVal(const char* text) {
    Val v;
    v.SetString(text);
    return v;
}

inline Val IntVal(int32_t i) {
    Val v;
    v.SetInt(i);
    return v;
}

// A stream over bytes in memory.
class ByteStream : public Stream {
public:
    explicit ByteStream(std::vector<uint8_t> b = {}) : bytes(std::move(b)) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill) override {
        uint32_t left = uint32_t(bytes.size()) - pos;
        if (n > left) {
            if (mustFill == MustFill::Yes) ThrowError(kErrEof);
            n = left;
        }
        memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        bytes.insert(bytes.begin() + pos, static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        pos += n;
        return n;
    }
    void Seek(uint32_t p) override { pos = p; }
    uint32_t Tell() override { return pos; }
    uint32_t Size() override { return uint32_t(bytes.size()); }

    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
};

// The scope and program an executor needs; tests that only use the stack
// take a TestExecutor.
struct ScopeHolder {
    ScopeHolder() = default;
    ScopeHolder(const ScopeHolder&) = delete;
    ScopeHolder& operator=(const ScopeHolder&) = delete;
    ~ScopeHolder() { scope->Release(); }
    Vars* scope = new Vars();
};

struct ProgramHolder : ScopeHolder {
    ScriptProgram program{scope, nullptr};
};

class TestExecutor : private ProgramHolder, public Executor {
public:
    TestExecutor() : Executor(program) {}
    using ProgramHolder::program;
    using ProgramHolder::scope;
};

// Pushes a call frame that returns to native code, with args above it, as
// a native caller of a method would.
inline void OpenNativeFrame(Executor& ex, Args& args) {
    ex.PushInt(int32_t(ex.frameBase));
    Val v;
    v.SetObject(ex.Program().Locals());
    ex.Push(v);
    v.SetObject(ex.Program().This());
    ex.Push(v);
    ex.frameBase = ex.stack.Count();
    ex.Push(Val::Undefined());
    v.SetObject(&args);
    ex.Push(v);
}

// Pushes a new Args of values, as a call pushes its arguments.
inline void PushArgs(Executor& ex, std::initializer_list<Val> values) {
    Args* args = new Args(0);
    for (const Val& v : values) args->Append(v);
    Val a;
    a.SetObject(args);
    args->Release();
    ex.Push(a);
}

// Writes a unit instruction by instruction. Labels stand for offsets not
// known yet; every use is patched when the label is bound.
class Asm {
public:
    struct Label {
        int64_t at = -1;
        std::vector<std::pair<uint32_t, bool>> uses;  // operand offset, relative
    };

    // Source position written into the next header.
    Asm& At(uint32_t source, uint16_t tokenLength = 1) {
        nextSource = source;
        nextLength = tokenLength;
        return *this;
    }
    Asm& Op(uint32_t op) {
        Put32(nextSource);
        Put32(op << 16 | nextLength);
        nextSource = 0;
        nextLength = 0;
        return *this;
    }
    Asm& Name(const char* name) { return Op(kOpName).Put8(uint8_t(strlen(name))).PutText(name); }
    Asm& Int(int32_t v) { return Op(kOpInteger).Put32(uint32_t(v)); }
    Asm& Bool(bool v) { return Op(kOpBoolean).Put16(v); }
    Asm& Str(const char* s) { return Op(kOpString).Put16(uint16_t(strlen(s))).PutText(s); }
    Asm& Text(const std::string& s) {
        Op(kOpText).Put16(uint16_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Asm& Dbl(double d) {
        Op(kOpDouble);
        uint64_t bits;
        memcpy(&bits, &d, 8);
        return Put32(uint32_t(bits)).Put32(uint32_t(bits >> 32));
    }
    Asm& Call(uint8_t n) { return Op(kOpCall).Put8(n); }
    Asm& New(uint8_t n) { return Op(kOpNew).Put8(n); }
    // 26, 27 or 35 to label.
    Asm& Jump(uint32_t op, Label& l) { return Op(op).Use(l, true); }
    // 40: name's body at label.
    Asm& Define(const char* name, Label& body) {
        return Op(kOpDefineFunction).Put8(uint8_t(strlen(name))).PutText(name).Use(body, false);
    }
    // 58 with its three targets; null: no such handler.
    Asm& Try(Label* catchBlock, Label* finallyBlock, Label& end) {
        Op(kOpTry);
        Target(catchBlock);
        Target(finallyBlock);
        return Use(end, true);
    }
    // 61 or 62.
    Asm& Leave(uint32_t op, Label& target, uint16_t count) { return Op(op).Use(target, true).Put16(count); }
    Asm& Bind(Label& l) {
        l.at = bytes.size();
        for (auto [offset, relative] : l.uses) Patch(offset, relative ? uint32_t(l.at - (offset + 4)) : uint32_t(l.at));
        l.uses.clear();
        return *this;
    }
    // The prologue of a function body with parameters, as the compiler
    // writes it.
    Asm& Prologue(const char* name, std::initializer_list<const char*> params) {
        Op(kOpBindFunction).Name(name).Op(kOpSwap).Op(kOpAssignFunctionName).Op(kOpDiscard);
        int32_t i = 0;
        for (const char* p : params) {
            Op(kOpDuplicate).Int(i++).Op(kOpIndex).Name(p).Op(kOpSwap).Op(kOpAssignLocal).Op(kOpDiscard);
        }
        return Op(kOpDiscard);
    }
    // The standard end of a unit.
    Asm& End() { return Op(kOpUndefined).Op(kOpReturn).Op(kOpHalt); }

    Asm& Put8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Asm& Put16(uint16_t v) {
        bytes.resize(bytes.size() + 2);
        byte_order::Put16(bytes.data() + bytes.size() - 2, v);
        return *this;
    }
    Asm& Put32(uint32_t v) {
        bytes.resize(bytes.size() + 4);
        byte_order::Put32(bytes.data() + bytes.size() - 4, v);
        return *this;
    }
    uint32_t Here() const { return uint32_t(bytes.size()); }

    std::vector<uint8_t> bytes;

private:
    Asm& PutText(const char* s) {
        bytes.insert(bytes.end(), s, s + strlen(s));
        return *this;
    }
    Asm& Use(Label& l, bool relative) {
        uint32_t offset = Here();
        Put32(0);
        if (l.at >= 0) {
            Patch(offset, relative ? uint32_t(l.at - (offset + 4)) : uint32_t(l.at));
        } else {
            l.uses.push_back({offset, relative});
        }
        return *this;
    }
    void Target(Label* l) {
        if (l) {
            Use(*l, true);
        } else {
            Put32(0);
        }
    }
    void Patch(uint32_t offset, uint32_t v) { byte_order::Put32(bytes.data() + offset, v); }

    uint32_t nextSource = 0;
    uint16_t nextLength = 0;
};

// A run of an assembled unit over a fresh scope.
class ScriptRun : private ScopeHolder {
public:
    explicit ScriptRun(GlobalVars* library = nullptr) : program(scope, library), ex(program) {}

    // Runs code as unit 0 and answers its result; the stack must be empty
    // afterwards.
    Val Run(const Asm& code) {
        ByteStream stream(code.bytes);
        program.AddUnit(stream, 0, nullptr, 0);
        ex.RunProgram();
        Val result;
        ex.Pop(result);
        EXPECT_EQ(ex.stack.Count(), 0u);
        return result;
    }
    // Runs code that must fail; answers the error's code (0 when it ran).
    int32_t Fails(const Asm& code) {
        error.reset();
        try {
            Run(code);
        } catch (const ErrorVM& e) {
            error.emplace(e);
            EXPECT_EQ(ex.stack.Count(), 0u);  // every frame is gone
            return e.Code();
        }
        return 0;
    }
    // Stores value under name in the run's scope.
    void Set(const char* name, const Val& value) { scope->SetElement(uint32_t(scope->FindMember(name, true)), value); }
    Val Get(const char* name) {
        Val v;
        scope->GetMember(scope->FindMember(name, true), v);
        return v;
    }

    using ScopeHolder::scope;
    ScriptProgram program;
    Executor ex;
    std::optional<ErrorVM> error;  // of the last Fails
};

}  // namespace scripttest
