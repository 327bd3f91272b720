// SObj, the base of document parts as scripts see them, and MakeScriptPartObject, which picks the part object for
// a document object's kind.
#include "scriptlib/SObj.h"

#include "docmodel/DocObject.h"
#include "script/ScriptErrors.h"
#include "STableObj.h"
#include "scriptlib/STextField.h"
#include "SPartObjects.h"
#include "STextObj.h"

ClassPtr PartObjectClass("Object", nullptr);

namespace {
const char kObjectNames[] = "Type\0Index\0Owner\0";
}  // namespace

SObj::SObj(STextField& field, DocObject& part, DocObjOwner& owner, ValObj* classObj)
    : ValObj(classObj ? classObj : PartObjectClass.GetClass()), field(&field), part(&part), partSerial(part.Serial()), owner(&owner) {
    field.AddRef();
}

SObj::~SObj() {
    if (holder) holder->Release();
    field->Release();
}

DocObject* SObj::Part() const {
    if (!field->FieldAlive()) return nullptr;
    // An owner that is a part itself may be deleted with it.
    if (holder && !holder->Part()) return nullptr;
    // Held by the owner, part is a live object and its serial can be read.
    return owner->IndexOf(part) >= 0 && part->Serial() == partSerial ? part : nullptr;
}

int32_t SObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kObjectNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void SObj::GetMember(int32_t id, Val& out) {
    DocObject* p = Part();
    switch (id) {
    case kIdType:
        if (p) out.SetInt(p->TypeCode());
        else out.Clear();
        return;
    case kIdIndex:
        out.SetInt(p ? owner->IndexOf(p) : -1);
        return;
    case kIdOwner:
        out.SetObject(field);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void SObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

ValObj* SObj::InlineObject(uint32_t) { return nullptr; }

namespace {

SObj* NewPartObject(STextField& field, DocObject& part, DocObjOwner& owner) {
    switch (part.TypeCode()) {
    case kDocObjTable:
        return new STableObj(field, part, owner);
    case kDocObjText:
        return new STextObj(field, part, owner);
    case kDocObjHeader:
        return new SHeadObj(field, part, owner);
    case kDocObjPict:
        return new SPictObj(field, part, owner);
    case kDocObjList:
        return new SListObj(field, part, owner);
    default:
        // Other kinds have no class of their own.
        return new SObj(field, part, owner);
    }
}

}  // namespace

ValObj* MakeScriptPartObject(STextField& field, DocObject& part, DocObjOwner& owner) {
    return NewPartObject(field, part, owner);
}

ValObj* MakeScriptPartObject(SObj& holder, DocObject& part, DocObjOwner& owner) {
    SObj* object = NewPartObject(holder.TextField(), part, owner);
    object->holder = &holder;
    holder.AddRef();
    return object;
}
