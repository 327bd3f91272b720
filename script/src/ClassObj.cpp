// ClassObj, the script class object carrying a class name and its native constructor, ClassPtr making it on first
// use, and ClassClass, the class of classes.
#include "script/ClassObj.h"

#include "NativeText.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"

ClassPtr::~ClassPtr() {
    if (cached) cached->Release();
}

ValObj* ClassPtr::MakeClass() {
    if (!cached) cached = factory ? factory(name) : new ClassObj(nullptr, name);
    return cached;
}

ClassObj::ClassObj(NativeFunc ctor_, const char* name_)
    : ValObj(ClassClass::Instance()), ctor(ctor_), name(name_) {}

void ClassObj::GetMember(int32_t, Val&) {}

void ClassObj::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdConstruct) {
        // A class only the host hands out has nothing to build with.
        if (!ctor) ThrowError(kErrAbstractClass);
        ctor(ex);
        ex.ReturnFromCall();
        return;
    }
    if (id == kIdToString) {
        NativeArgs args(ex);
        ReturnText(ex, name);
        return;
    }
    ValObj::CallMethod(id, ex);
}

ClassClass* ClassClass::Instance() {
    // Released at exit; class objects that outlive this holder keep their
    // own references.
    struct Holder {
        ClassClass* obj = new ClassClass();
        ~Holder() { obj->Release(); }
    };
    static Holder holder;
    return holder.obj;
}

void ClassClass::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdToString) {
        NativeArgs args(ex);
        ReturnText(ex, "Class");
        return;
    }
    ValObj::CallMethod(id, ex);
}
