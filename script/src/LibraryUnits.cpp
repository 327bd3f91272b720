// Start-up code run into the process-wide scope, and its reload when the
// documents it came from change.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "docmodel/BinField.h"
#include "script/DocumentRunner.h"
#include "script/Executor.h"
#include "script/FuncObj.h"
#include "script/GlobalVars.h"
#include "script/ScriptProgram.h"

namespace {

// Set on the unit number of the functions that were there before a run.
constexpr uint16_t kMarkBit = 0x1000;

// The code position a value stands for when it is a function (a code
// value, a definition or a call's function object), with a way to move it.
bool FunctionPos(const Val& v, CodePos& pos) {
    if (v.Tag() == kTagCode) {
        pos = v.Code();
        return true;
    }
    if (v.Tag() != kTagObject) return false;
    if (auto* entry = dynamic_cast<EntryFunc*>(v.Object())) {
        pos = entry->Body();
        return true;
    }
    if (auto* fn = dynamic_cast<FuncObj*>(v.Object())) {
        pos = fn->Start();
        return true;
    }
    return false;
}

void MoveFunction(Val& v, uint16_t unit) {
    CodePos pos;
    if (!FunctionPos(v, pos)) return;
    pos.unit = unit;
    if (v.Tag() == kTagCode) {
        v.SetCode(pos);
    } else if (auto* entry = dynamic_cast<EntryFunc*>(v.Object())) {
        entry->SetBody(pos);
    } else if (auto* fn = dynamic_cast<FuncObj*>(v.Object())) {
        fn->SetStart(pos);
    }
}

// The scope whose reload waits for the outermost run to end (counted).
GlobalVars* pendingReload = nullptr;

void RunPendingReload() {
    GlobalVars* scope = pendingReload;
    if (!scope) return;
    pendingReload = nullptr;
    try {
        scope->ReloadChangedUnits();
    } catch (...) {
        // Reloading never fails; nothing may leave a destructor's hook.
    }
    scope->Release();
}

}  // namespace

char* GlobalVars::Execute(Stream& code, uint32_t docNumber, uint16_t check, uint16_t field, DataBase* database,
                          ValObj* thisObj, HostErrorCallback callback, uintptr_t hostValue) {
    // Keep the scope alive and mark what was there.
    Val self;
    self.SetObject(this);
    const uint32_t before = Count();
    for (uint32_t i = 0; i < before; ++i) {
        CodePos pos;
        if (FunctionPos(At(i), pos) && !(pos.unit & kLibraryUnitBit))
            MoveFunction(At(i), uint16_t(pos.unit | kMarkBit));
    }
    // Clears the marks; with failed, also takes out every name the run made.
    auto settle = [&](bool failed) {
        for (uint32_t i = NameCount(); i-- > 0;) {
            auto index = uint32_t(NameAt(i).index);
            if (index >= Count()) continue;
            CodePos pos;
            bool function = FunctionPos(At(index), pos);
            bool marked = function && (pos.unit & kMarkBit) && !(pos.unit & kLibraryUnitBit);
            bool old = marked || (function && (pos.unit & kLibraryUnitBit)) || (!function && index < before);
            if (failed && !old) {
                VarName name = NameAt(i).name;
                RemoveName(name.text);
            }
        }
        for (uint32_t i = 0; i < Count(); ++i) {
            CodePos pos;
            if (FunctionPos(At(i), pos) && (pos.unit & kMarkBit) && !(pos.unit & kLibraryUnitBit))
                MoveFunction(At(i), uint16_t(pos.unit & ~kMarkBit));
        }
    };

    Vars* with = nullptr;
    std::unique_ptr<ScriptProgram> program;
    Val result;
    char* text = nullptr;
    try {
        program = std::make_unique<ScriptProgram>(this, this);
        with = new Vars();
        program->SetWithScope(with);
        with->Release();
        program->SetThis(thisObj);
        code.Seek(0);
        program->AddUnit(code, docNumber, database, field);
        Executor ex(*program, RunContext{database, callback, hostValue});
        try {
            ex.RunProgram();
            ex.Pop(result);
        } catch (ErrorVM& error) {
            if (callback) {
                UnitSource source(database, docNumber, field);
                callback(error, source.Text(), hostValue);
            }
            throw;
        }
        // Every function of this run moves to a library unit: one entry
        // per run unit, holding its own copy of that unit's code.
        std::vector<int32_t> entries(program->UnitCount(), -1);
        for (uint32_t i = 0; i < Count(); ++i) {
            CodePos pos;
            if (!FunctionPos(At(i), pos) || (pos.unit & (kMarkBit | kLibraryUnitBit))) continue;
            if (pos.unit >= entries.size()) continue;
            if (entries[pos.unit] < 0) {
                MappedText& unitCode = program->Unit(pos.unit);
                auto copy = std::make_unique<VirtualText>();
                const uint8_t* bytes = unitCode.At(0, unitCode.Size());
                copy->Write(bytes, unitCode.Size());
                entries[pos.unit] = AddUnit(copy.get(), docNumber, check, database, field, thisObj);
                copy.release();
            }
            MoveFunction(At(i), uint16_t(uint32_t(entries[pos.unit]) | kLibraryUnitBit));
        }
        text = result.ToString(&ex);
    } catch (...) {
        settle(true);
        throw;
    }
    settle(false);
    return text;
}

void GlobalVars::ReloadChangedUnits() {
    if (Executor::ActiveRuns()) {
        // Code under a running interpreter must not change: a unit whose
        // function is on the stack would lose it. The outermost run's end
        // does it.
        if (!pendingReload) {
            AddRef();
            pendingReload = this;
            Executor::SetRunsEndedHook(RunPendingReload);
        }
        return;
    }
    Val self;
    self.SetObject(this);
    for (uint32_t i = 0; i < units.Count(); ++i) {
        try {
            LibraryUnit entry = units[i];
            if (!entry.code || !entry.database) continue;
            if (entry.database->IsDocumentUnchanged(entry.docNumber, entry.check)) continue;
            Doc document(entry.database);
            BinField* code = nullptr;
            try {
                document.Read(entry.docNumber);
                code = FindCodeField(document, entry.field);
            } catch (const Error&) {
                code = nullptr;
            }
            // The entry's this-object outlives its unload.
            Val thisHeld;
            thisHeld.SetObject(entry.thisObj);
            UnloadUnit(uint16_t(i));
            if (!code) continue;
            std::unique_ptr<char, void (*)(void*)> text(
                Execute(code->Bytes(), entry.docNumber, document.RecordCrc(), entry.field, entry.database,
                        entry.thisObj, nullptr, 0),
                free);
        } catch (const Error&) {
            // One unit's failure leaves the others to reload.
        }
    }
}
