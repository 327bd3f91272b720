// The script functions of the copy by razdels, "CopyVolumeDocFun" and "FindRazdelsFun", and the ScriptListAccess
// through which they read a script List's documents.
#include "admin/VolumeDocFuns.h"

#include <memory>

#include "admin/VolumeDocs.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "gui/MessageLoop.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/SearchObjectClasses.h"
#include "script/ValObj.h"
#include "script/Vars.h"

namespace {

// Stand-in until the script "List" class registers itself: through the
// search objects' registrations.
class SearchHookLists : public ScriptListAccess {
public:
    // Runs the search described by the object's template and fills out with what it finds. False
    // means the value is no object or yields no template; ListArgument turns that into a script
    // error.
    bool Documents(const Val& value, DataBase& database, DocArray& out) override {
        const DocListHooks& hooks = GetDocListHooks();
        ValObj* object = value.Tag() == kTagObject ? value.Object() : nullptr;
        if (!object || !hooks.buildTemplate) return false;
        std::unique_ptr<Template> card(hooks.buildTemplate(object));
        if (!card) return false;
        card->SearchByTemplate(out, &database, nullptr, nullptr, nullptr);
        return true;
    }
    ValObj* NewList(uint16_t area, DataBase& database, const DocArray& documents) override {
        const DocListHooks& hooks = GetDocListHooks();
        return hooks.fromDocuments ? hooks.fromDocuments(area, database, documents) : nullptr;
    }
};

SearchHookLists gStandIn;
ScriptListAccess* gAccess = nullptr;

// The database of the script run comes first, then the application's; with neither the function
// ends in an error.
DataBase& RunDatabase(Executor& ex) {
    DataBase* database = ex.Context().database;
    if (!database) database = AppDataBase();
    if (!database) ThrowError(kErrNoVolumeToSave);
    return *database;
}

// Argument 0 as a List's documents. Errors: 7002 for anything else.
DocArray ListArgument(NativeArgs& args, DataBase& database) {
    DocArray set;
    if (!CurrentScriptListAccess().Documents(args.Get(0), database, set)) ThrowError(kErrCannotCast);
    return set;
}

// Nothing given: undefined.
Val Argument(NativeArgs& args, uint32_t i) {
    Val v;
    if (i < args.Count()) v.Assign(args.Get(i));
    return v;
}

// What both functions take: the list's documents in the run's database and
// the progress function.
struct ListCall {
    explicit ListCall(Executor& ex)
        : args(ex), database(RunDatabase(ex)), set(ListArgument(args, database)), yield(ex, Argument(args, 1)) {}
    // Members are initialised in the order declared here, and set is built from args and database,
    // so these fields must not be reordered.
    NativeArgs args;
    DataBase& database;
    DocArray set;
    CopyVolumeDocYield yield;
};

// Script arguments: the list, a progress function and an error handler. Without a third argument
// onError stays empty.
void CopyVolumeDocFun(Executor& ex) {
    ListCall call(ex);
    RazdelErrorHandler onError;
    if (call.args.Count() > 2) {
        const Val handler = Argument(call.args, 2);
        // The handler value is captured by copy, the executor by reference, which is enough as
        // long as the callback is used during the copy below.
        onError = [&ex, handler](uint32_t number, const Error& error) {
            Val values[2];
            values[0].SetInt(int32_t(number));
            values[1].SetString(error.Text());
            CallScriptValue(ex, handler, values, 2);
        };
    }
    CopyDocsToRazdelVolumes(call.database, &call.yield, call.set, onError);
    ex.Push(Val());
}

void FindRazdelsFun(Executor& ex) {
    ListCall call(ex);
    DocArray changed;
    FindRazdels(call.database, &call.yield, call.set, changed);
    // Stays undefined when no document changed or no list could be made, so a script must be ready
    // for a result that is not a list.
    Val result;
    if (changed.Count()) {
        if (ValObj* list = CurrentScriptListAccess().NewList(0xFFFF, call.database, changed)) {
            result.SetObject(list);
            // Gives up the reference received from NewList, now that the result has the object.
            list->Release();
        }
    }
    ex.Push(result);
}

}  // namespace

ScriptListAccess* SetScriptListAccess(ScriptListAccess* access) {
    ScriptListAccess* old = gAccess;
    gAccess = access;
    return old;
}

ScriptListAccess& CurrentScriptListAccess() { return gAccess ? *gAccess : gStandIn; }

// False when the value is not a function, in which case nothing runs. The function's own result is
// dropped.
bool CallScriptValue(Executor& ex, const Val& function, const Val* arguments, uint32_t count) {
    CodePos pos;
    if (!function.GetCode(pos)) return false;
    Val list = Args::List(arguments, count);
    // The call happens inside a native function of a script that is still running, so the position
    // is put back for that script to go on where it was.
    const CodePos saved = ex.GetPosition();
    Val result;
    ex.CallFunction(list, pos, nullptr, result, NewLocals::kYes);
    ex.RestorePosition(saved);
    return true;
}

void CopyVolumeDocYield::Progress(uint32_t kind, uint32_t done, uint32_t total) {
    // A total of 0 is not passed on, which spares the script function a division by zero when it
    // works out a percentage.
    if (callback.IsUndefined() || total == 0) return;
    PumpMessage(0, nullptr);
    Val values[3];
    values[0].SetInt(int32_t(kind));
    values[1].SetInt(int32_t(done));
    values[2].SetInt(int32_t(total));
    CallScriptValue(ex, callback, values, 3);
}

// Constructing these globals registers the two functions under their script names.
FuncGlobal copyVolumeDocFunGlobal("CopyVolumeDocFun", CopyVolumeDocFun);
FuncGlobal findRazdelsFunGlobal("FindRazdelsFun", FindRazdelsFun);

// Empty on purpose: a call to it from elsewhere makes the linker take in this object file, and the
// registrations above with it.
void LinkVolumeDocFunctions() {}
