// "Eval" and the progress object of script-started database operations.
#include <cstring>

#include "NativeText.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/ScriptYield.h"
#include "script/Vars.h"

namespace {

// "Eval"(text): compiles the text into a new unit of the running program
// and runs it with locals of its own, so "var" stays inside while other
// names reach the run's globals; gives what the text returns.
void Eval(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrCannotCast);
    OwnedText text(args.GetString(0));
    VirtualText source;
    source.Write(text.get(), uint32_t(strlen(text.get())));
    source.Seek(0);
    VirtualText code;
    bool compiled;
    {
        ScriptCompiler compiler(source, code);
        compiled = compiler.CompileUnit();
    }
    Val result;
    if (compiled) {
        const RunContext& context = ex.Context();
        uint16_t unit = ex.Program().AddSourceUnit(code, 0, context.database, 0);
        CodePos saved = ex.GetPosition();
        ex.CallFunction(Val::Undefined(), CodePos{0, unit}, nullptr, result, NewLocals::kYes);
        ex.RestorePosition(saved);
    }
    ex.Push(result);
}

FuncGlobal evalGlobal("Eval", Eval);

}  // namespace

extern FuncGlobal* const kLinkedEval;
FuncGlobal* const kLinkedEval = &evalGlobal;

ScriptYield::ScriptYield(Executor* ex_) : database(ex_ ? ex_->Context().database : nullptr), ex(ex_) {}

void ScriptYield::SetCallback(const Val& value) {
    CodePos pos;
    if (value.IsUndefined()) {
        callback.Clear();
    } else if (value.GetCode(pos)) {
        callback.SetCode(pos);
    } else {
        ThrowError(kErrCannotCast);
    }
}

void ScriptYield::Progress(uint32_t count, uint32_t done, uint32_t total) {
    if (!ex) return;
    ex->RunChecks();
    CodePos pos;
    if (!callback.GetCode(pos)) return;
    Args* args = new Args(0);
    Val list;
    list.SetObject(args);
    args->Release();
    Val v;
    v.SetInt(int32_t(count));
    args->Set(0, v);
    v.SetInt(int32_t(done));
    args->Set(1, v);
    v.SetInt(int32_t(total));
    args->Set(2, v);
    CodePos saved = ex->GetPosition();
    Val result;
    ex->CallFunction(list, pos, nullptr, result, NewLocals::kYes);
    ex->RestorePosition(saved);
}
