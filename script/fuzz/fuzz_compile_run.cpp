// Arbitrary bytes as script source: compile them, and run what compiles
// under a step limit. The run sees no library scope, so random code reaches
// no class that touches files, sockets or the shell. Errors are expected
// answers; anything else crashes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/Stream.h"
#include "script/Compiler.h"
#include "script/ErrorVM.h"
#include "script/Executor.h"
#include "script/ScriptProgram.h"
#include "script/Vars.h"

namespace {

constexpr size_t kMaxSource = 64 * 1024;
constexpr uint32_t kStepLimit = 200000;

// A stream over bytes in memory.
class Bytes final : public Stream {
public:
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill) override {
        uint32_t left = uint32_t(bytes.size()) - pos;
        if (n > left) {
            if (mustFill == MustFill::Yes) ThrowError(kErrEof);
            n = left;
        }
        if (n) memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.begin() + pos, b, b + n);
        pos += n;
        return n;
    }
    void Seek(uint32_t p) override { pos = p; }
    uint32_t Tell() override { return pos; }
    uint32_t Size() override { return uint32_t(bytes.size()); }

    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxSource) return 0;
    Bytes source, code;
    source.bytes.assign(data, data + size);
    try {
        ScriptCompiler compiler(source, code);
        if (!compiler.CompileUnit()) return 0;
    } catch (const Error&) {
        return 0;
    }
    Vars* scope = new Vars();
    {
        ScriptProgram program(scope, nullptr);
        Executor ex(program);
        ex.SetStepLimit(kStepLimit);
        code.Seek(0);
        program.AddUnit(code, 0, nullptr, 0);
        try {
            ex.RunProgram();
            Val result;
            ex.Pop(result);
        } catch (const Error&) {
            // ErrorVM included: a script error, or the step limit.
        }
    }
    scope->Release();
    return 0;
}
