#include "script/ValObj.h"

#include <cstring>

#include "core/Error.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

// Names every object answers; FindMember gives position - 16 (-15 .. -13).
const char kBaseNames[] = "valueOf\0constructor\0toString\0";

}  // namespace

ValObj::ValObj(ValObj* classObj_) : classObj(classObj_) {
    if (classObj) classObj->AddRef();
}

ValObj::~ValObj() {
    if (classObj) classObj->Release();
}

void ValObj::SetClassObject(ValObj* obj) {
    if (obj) obj->AddRef();
    ValObj* old = classObj;
    classObj = obj;
    if (old) old->Release();
}

bool ValObj::GetAs(uint16_t, ValPayload&) { return false; }

int32_t ValObj::FindMember(const char* name, bool) {
    int32_t pos = FindMemberName(kBaseNames, name);
    return pos ? pos - 16 : kIdUnknown;
}

void ValObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void ValObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id == kIdValueOf) {
        out.SetObject(this);
    } else if (id == kIdConstructor) {
        out.SetObject(classObj);
    }
}

void ValObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) ThrowError(kErrUnknownMethod);
    NativeArgs args(ex);
    ex.Push(Val::Undefined());
    ex.ReturnFromCall();
}

bool ValObj::Enumerate(uint32_t&, Val&) { return false; }

int32_t FindMemberName(const char* list, const char* name) {
    int32_t pos = 1;
    for (const char* p = list; *p; p += strlen(p) + 1, ++pos) {
        if (*p == *name && strcmp(p, name) == 0) return pos;
    }
    return 0;
}

const char* MemberNameAt(const char* list, int32_t n) {
    const char* p = list;
    while (--n > 0) p += strlen(p) + 1;
    return p;
}
