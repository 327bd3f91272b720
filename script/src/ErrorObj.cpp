// ErrorObj, the "Error" object a catch block receives, with the failure's code and text as members.
#include "script/ErrorVM.h"

#include "NativeText.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"

// Exposes a caught error to script code: FindMember turns a member name into an id, GetMember
// answers that id from the stored error, and whatever is not handled here goes to ValObj.
constinit ClassPtr ErrorClass("Error", nullptr);

namespace {

// The order sets the ids that GetMember switches on: "Code" is 1 and "errno" is 2, so reordering
// the names would swap the values scripts read.
const char kErrorNames[] = "Code\0errno\0";

}  // namespace

ErrorObj::ErrorObj(const ErrorVM& error_) : ValObj(ErrorClass.GetClass()), error(error_) {}

int32_t ErrorObj::FindMember(const char* name, bool create) {
    // Zero means the name is not in the list, which is why the ids start at 1; create matters only
    // to the base lookup.
    if (int32_t pos = FindMemberName(kErrorNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void ErrorObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case 1:
        out.SetInt(error.Code());
        break;
    case 2:
        out.SetInt(error.Argument());
        break;
    default:
        ValObj::GetMember(id, out);
    }
}

void ErrorObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    char text[1024];
    ReturnText(ex, Error::GetText(error, text, sizeof text));
}
