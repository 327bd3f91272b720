// The script "TextField" object: a document's text field as scripts see
// it, bound to the "Document" object it belongs to (or to none, for a field
// the host keeps). Only the host makes these objects. Its parts are reached
// by index and through the insertion members; it searches, marks, imports,
// exports and prints its text.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/StreamObj.h"
#include "script/ValObj.h"
#include "scriptlib/SField.h"
#include "scriptlib/SObj.h"
#include "scriptlib/TextPrint.h"

class DocObjOwner;
class DocTextField;
class DocVal;
struct DocHolder;
class VMapText;

extern ClassPtr TextFieldClass;  // "TextField"

class STextField : public SField, public SSobj, public TextPrint, public SObjOwner {
public:
    // Over field (which must outlive the object) of document (may be null;
    // counted while the object lives).
    STextField(DocTextField& field, DocVal* document);
    ~STextField() override;

    DocTextField& Field() const { return *field; }
    // The field's document objects: paragraphs, tables and the rest.
    DocObjOwner& Objects() const;
    DocVal* Document() const { return document; }
    // False once the field's document dropped it ("DeleteField" and the
    // like): the field is gone then and must not be reached.
    bool FieldAlive() const;

    // Inserts text formatted by the automatic formatter before object index
    // (negative or past the end: after the last); answers what the
    // formatter answers. Errors: 600 while no formatter is registered; the
    // formatter's.
    int ImportText(VMapText& text, int32_t index, int flag) override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // "Preformat" and the free properties. Errors: 7010 for other members.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
    // The part indexes 0 .. count-1.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // Prints the parts through the handlers the object holds: paragraphs
    // with their format handlers, "Object" for any other part. Answers 1.
    int PrintSelf(StreamObj& out, Executor& ex) override;

    // The owner interface over the field's parts.
    uint32_t Count() override;
    DocObject* At(uint32_t index) override;
    void Insert(DocObject* part, uint32_t index) override;
    DocObject* InsertCopy(DocObject& part, uint32_t index) override;
    void Remove(uint32_t index) override;
    DocObject* Create(uint16_t code) override;
    ValObj* ScriptObject(DocObject& part) override;
    // The whole field, or its selected ranges, directly; other runs of
    // parts through a copy.
    void WriteRtf(Stream& target, uint32_t first, uint32_t count, const ViewerSelection* selection,
                  DataBase* database) override;

    // The insertion members ("InsertText" ... "Remove"), shared with table
    // cells: their id, or 0 when name is none of them.
    static int32_t FindInsertMember(const char* name);
    // Runs insertion member id over owner and answers its result.
    static void CallInsertMember(SObjOwner& owner, int32_t id, Executor& ex);
    // Inserts a new part before index of owner (past the end: at the end).
    static void InsertPart(DocObjOwner& owner, DocObject* part, uint32_t index);

protected:
    // "Value": another "TextField"'s whole content, this field's number kept;
    // a value that is no object is ignored. Errors: 7002 for another object.
    void WriteValue(TavrixField& own, const Val& value, Executor& ex) override;

private:

    DocTextField* field;  // not owned; the field base checks it is still there
    DocVal* document;     // counted, or null
    Vars* freeProperties = nullptr;  // counted; made when a script sets one
};

// The automatic formatter of plain text (text, target list, index, flag,
// convert flag), which the conversion library registers.
using AutoFormatHook = int (*)(VMapText& text, DocObjOwner& target, int32_t index, int flag, int convert);
// Answers the hook replaced.
AutoFormatHook SetAutoFormatHook(AutoFormatHook hook);
AutoFormatHook GetAutoFormatHook();
