// Script function values: EntryFunc, what a function definition stores, and FuncObj, a function bound to its
// object.
#include "script/FuncObj.h"

#include <cstdlib>

#include "core/Arrays.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

// constinit guarantees that no run-time code sets this up, so static initialisers in other files
// can use it in whatever order they run.
constinit ClassPtr FunctionClass("Function", nullptr);

// ---- EntryFunc

EntryFunc::EntryFunc(const char* name_, const CodePos& body_)
    : ValObj(FunctionClass.GetClass()), name(StrDup(name_)), body(body_) {}

EntryFunc::~EntryFunc() { free(name); }

// Converts to a code position and nothing else; for another tag it returns false and leaves out
// untouched.
bool EntryFunc::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted != kTagCode) return false;
    out.w.offset = body.offset;
    out.aux = body.unit;
    return true;
}

void EntryFunc::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdConstruct) {
        // Under the Args and the four-value call frame lies what `new` made.
        uint32_t n = ex.stack.Count();
        // With n = 10 the frame takes slots 6 to 9, Args slot 5 and the new object slot 4, which
        // is n - 6. Fewer than six values would make the index wrap.
        if (n < 6) ThrowError(kErrBounds);
        Val& placeholder = ex.stack.At(n - 6);
        if (placeholder.Tag() != kTagObject) ThrowError(kErrStack);
        // The object made by `new` takes this function as its class before the body runs, so the
        // body already sees it that way.
        placeholder.Object()->SetClassObject(this);
        // There is no ReturnFromCall here, because the call goes on in the script body.
        ex.JumpTo(body);
        return;
    }
    if (id == kIdToString) {
        NativeArgs args(ex);
        Val text;
        text.SetString(name);
        ex.Push(text);
        ex.ReturnFromCall();
        return;
    }
    ValObj::CallMethod(id, ex);
}

// ---- FuncObj

FuncObj::FuncObj(ValObj* bound_, const CodePos& start_)
    : ValObj(FunctionClass.GetClass()), bound(bound_), start(start_) {
    // The reference keeps the bound object alive as long as the function value; bound_ must not be
    // null.
    bound->AddRef();
}

FuncObj::~FuncObj() {
    if (bound) bound->Release();
}

bool FuncObj::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted != kTagCode) return false;
    out.w.offset = start.offset;
    out.aux = start.unit;
    return true;
}

int32_t FuncObj::FindMember(const char* name, bool create) {
    // "arguments" is answered by GetMember with the bound object itself.
    if (FindMemberName("arguments\0", name)) return kIdArguments;
    return ValObj::FindMember(name, create);
}

void FuncObj::GetMember(int32_t id, Val& out) {
    if (id == kIdArguments) {
        out.SetObject(bound);
        return;
    }
    ValObj::GetMember(id, out);
}
