#include "script/ArrObj.h"

#include <utility>

#include "script/Executor.h"

constinit ClassPtr ArrayClass("Array", nullptr);

ArrObj::ArrObj() : ValObj(ArrayClass.GetClass()) {}

ArrObj::ArrObj(ValObj* classObj) : ValObj(classObj) {}

void ArrObj::GetMember(int32_t id, Val& out) {
    if (uint32_t(id) < elements.Count()) {
        out.Assign(elements[uint32_t(id)]);
        return;
    }
    ValObj::GetMember(id, out);
}

void ArrObj::SetMember(int32_t id, const Val& value, Executor&) { SetElement(uint32_t(id), value); }

void ArrObj::SetElement(uint32_t index, const Val& value) {
    if (index >= kMemberBase) return;
    if (index >= elements.Count()) {
        // Copy first: value may be an element that growing moves.
        Val copy(value);
        elements.Grow(index + 1 - elements.Count());
        elements[index] = std::move(copy);
        return;
    }
    elements[index].Assign(value);
}

void ArrObj::CallMethod(int32_t id, Executor& ex) {
    if (uint32_t(id) < elements.Count()) {
        const Val& element = elements[uint32_t(id)];
        CodePos pos;
        NativeFunc fn;
        if (element.GetCode(pos)) {
            // The call frame is already on the stack; the run goes on in the body.
            ex.JumpTo(pos);
            return;
        }
        if (element.GetNative(fn)) {
            fn(ex);
            ex.ReturnFromCall();
            return;
        }
    }
    ValObj::CallMethod(id, ex);
}
