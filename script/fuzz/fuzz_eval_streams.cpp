// Arbitrary bytes through the text entry points of the script library:
// "Eval" of the bytes inside a small script (under the step limit), and
// "readLine", "readBytes", "FromBase64" and "unescape" over a "VirtualText"
// holding them. The run's scope holds the library's classes and functions
// but no file may be named: the bytes reach "Eval", and what they compile
// to could open files, so "File" and the file functions are taken out.
// Errors are expected answers; anything else crashes.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/ErrorVM.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptProgram.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

namespace {

constexpr size_t kMaxInput = 16 * 1024;
constexpr uint32_t kStepLimit = 200000;

const char kDriver[] =
    "var v = new VirtualText(); v.write(input); v.reset();"
    "while (v.readLine(7) != undefined) {} v.reset(); v.readBytes(100000);"
    "FromBase64(input); unescape(input); ToBase64(input); escape(input);"
    "Eval(input);";

const char* const kHidden[] = {"File", "Unlink", "rename", "CopyFile", "SetOutput", "Output", "FullPath"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    static bool ready = (InitScriptLibrary(), true);
    (void)ready;
    VirtualText source, code;
    source.Write(kDriver, uint32_t(strlen(kDriver)));
    source.Seek(0);
    {
        ScriptCompiler compiler(source, code);
        compiler.CompileUnit();
    }
    GlobalVars* library = new GlobalVars();
    for (const char* name : kHidden) library->RemoveName(name);
    Vars* scope = new Vars();
    {
        // The input as a String: its bytes up to the first zero.
        std::string text(reinterpret_cast<const char*>(data), size);
        Val input;
        input.SetString(text.c_str());
        scope->SetElement(uint32_t(scope->FindMember("input", true)), input);
        ScriptProgram program(scope, library);
        Executor ex(program);
        ex.SetStepLimit(kStepLimit);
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
    library->Release();
    return 0;
}
