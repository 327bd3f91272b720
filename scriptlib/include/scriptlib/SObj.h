// Document parts as scripts see them: the owner interface through which the
// insertion members work on a list of parts, and the part object "Object"
// every part class derives from.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/ValObj.h"

class DataBase;
class DocObject;
class DocObjOwner;
class Stream;
class ViewerSelection;
class STextField;
class VMapText;

extern ClassPtr PartObjectClass;  // "Object"

// A list of parts that script members insert into and remove from: a text
// field's parts, or a table cell's run of its table's list.
class SObjOwner {
public:
    virtual ~SObjOwner() = default;
    virtual uint32_t Count() = 0;
    // Null at or past the end.
    virtual DocObject* At(uint32_t index) = 0;
    // Takes the part; index past the end appends.
    virtual void Insert(DocObject* part, uint32_t index) = 0;
    // A copy of a part of any owner inserted at index, or null.
    virtual DocObject* InsertCopy(DocObject& part, uint32_t index) = 0;
    virtual void Remove(uint32_t index) = 0;
    // A new part of the type code, not yet inserted. Errors: 615.
    virtual DocObject* Create(uint16_t code) = 0;
    // A new script object of part (one reference for the caller), or null.
    virtual ValObj* ScriptObject(DocObject& part) = 0;
    // Inserts text formatted as plain text is before index.
    virtual int ImportText(VMapText& text, int32_t index, int flag) = 0;
    // Writes parts first .. first + count - 1 as RTF through the registered
    // screen-document writer (nothing without one); an owner that knows
    // selection's ranges writes those instead. Errors: the writer's.
    virtual void WriteRtf(Stream& target, uint32_t first, uint32_t count, const ViewerSelection* selection,
                          DataBase* database);
};

// The base part object. It keeps its text field (and through it the
// document) alive, but not the part: the part is looked up again in its
// owner list at each access, so a part removed meanwhile reads as gone, even
// when a new part took its address.
// A part inside another part (a table's or a paragraph's) also keeps the
// part object of that owner, and reads as gone once the owner is.
class SObj : public ValObj {
public:
    enum : int32_t { kIdType = 1, kIdIndex, kIdOwner, kIdFirstOwn = 5 };

    SObj(STextField& field, DocObject& part, DocObjOwner& owner, ValObj* classObj = nullptr);
    ~SObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // Every member is read only. Errors: 7010.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;

    // The i-th object embedded in the part, as a new part object, or null.
    virtual ValObj* InlineObject(uint32_t i);

    // The part while its owner still holds it, else null.
    DocObject* Part() const;
    DocObjOwner& Owner() const { return *owner; }
    STextField& TextField() const { return *field; }

private:
    friend ValObj* MakeScriptPartObject(SObj& holder, DocObject& part, DocObjOwner& owner);

    STextField* field;  // counted
    DocObject* part;    // not owned: compared only, never reached unchecked
    // part's serial: a part made later at the same address is another part.
    uint64_t partSerial;
    DocObjOwner* owner;  // reached only while holder's part lives
    // Counted: the part object whose part is owner, or null.
    SObj* holder = nullptr;
};

// A new part object of the class for part's kind, bound to field (one
// reference for the caller); null when none can be made.
ValObj* MakeScriptPartObject(STextField& field, DocObject& part, DocObjOwner& owner);
// The same for a part inside holder's part, which is owner.
ValObj* MakeScriptPartObject(SObj& holder, DocObject& part, DocObjOwner& owner);
