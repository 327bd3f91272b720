// BoolObj, the script "Boolean": what new Boolean(b) makes and what a member access on a boolean value works on.
#include "BoolObj.h"

#include <cstdlib>

#include "NativeText.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

// new Boolean(b): b is required and must be a boolean.
void ConstructBoolean(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    args.SetInstance(new BoolObj(args.GetBool(0)));
}

}  // namespace

ClassGlobal BooleanClass("Boolean", MakeClassObj<ConstructBoolean>);

BoolObj::BoolObj(int32_t v) : ValObj(BooleanClass.GetClass()), value(v ? 1 : 0) {}

bool BoolObj::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted != kTagBool) return false;
    out.w.i = value;
    return true;
}

void BoolObj::GetMember(int32_t id, Val& out) {
    if (id == kIdValueOf) {
        out.SetBool(value);
        return;
    }
    ValObj::GetMember(id, out);
}

void BoolObj::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdToString) {
        NativeArgs args(ex);
        ReturnText(ex, value ? "True" : "False");
        return;
    }
    ValObj::CallMethod(id, ex);
}
