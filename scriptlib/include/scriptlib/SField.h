// The field objects of a "Document": one object per stored field, each
// holding a reference to the document's holder, so the document outlives it.
//
// A field removed from its document ("DeleteField", "Compile", the delta
// members) is never reached again: every access first checks that the field
// is still in the document's field set; reads then give undefined and
// writes raise 7010.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/StreamObj.h"
#include "script/ValObj.h"

class BinField;
class Doc;
class TavrixField;
struct DocHolder;

extern ClassPtr FieldClass;        // "Field"
extern ClassPtr DateFieldClass;    // "DateField"
extern ClassPtr StringFieldClass;  // "StringField"
extern ClassPtr LinkFieldClass;    // "LinkField"
extern ClassPtr MarkFieldClass;    // "MarkField"
extern ClassPtr ArrayFieldClass;   // "ArrayField"
extern ClassPtr BinFieldClass;     // "BinaryField"

class SField : public ValObj {
public:
    static constexpr int32_t kIdAttr = int32_t(0xF000000Au);
    static constexpr int32_t kIdType = int32_t(0xF000000Bu);
    static constexpr int32_t kIdValue = int32_t(0xF000000Cu);
    static constexpr int32_t kIdLink = int32_t(0xF000000Eu);  // also "FileName"
    static constexpr int32_t kIdStream = int32_t(0xF000000Fu);

    // Over field of holder's document (holder counted; null: a field the
    // host keeps alive); classObj: the class record of the kind.
    SField(DocHolder* holder, TavrixField* field, ClassPtr& classRecord = FieldClass);
    ~SField() override;

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // The field while its document still holds it, else null.
    TavrixField* Field() const;
    Doc* Document() const;

protected:
    // The kind's "Value" (and own members): read into out, or write.
    virtual void ReadValue(TavrixField& field, Val& out);
    virtual void WriteValue(TavrixField& field, const Val& value, Executor& ex);
    // Own member names beyond "Attr", "Type", "Value": the id or 0.
    virtual int32_t FindOwnMember(const char* /*name*/) const { return 0; }
    // 658 when the document has a number and is not locked.
    void CheckChange() const;

private:
    DocHolder* holder;  // counted, or null
    TavrixField* field;  // in holder's document while it is there
};

class SDateField : public SField {
public:
    SDateField(DocHolder* holder, TavrixField* field) : SField(holder, field, DateFieldClass) {}

protected:
    void ReadValue(TavrixField& field, Val& out) override;
    void WriteValue(TavrixField& field, const Val& value, Executor& ex) override;
};

class SStringField : public SField {
public:
    SStringField(DocHolder* holder, TavrixField* field) : SField(holder, field, StringFieldClass) {}

protected:
    void ReadValue(TavrixField& field, Val& out) override;
    void WriteValue(TavrixField& field, const Val& value, Executor& ex) override;
};

class SLinkField : public SField {
public:
    SLinkField(DocHolder* holder, TavrixField* field) : SField(holder, field, LinkFieldClass) {}
    // "Link" is "Value".
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;

protected:
    void ReadValue(TavrixField& field, Val& out) override;
    void WriteValue(TavrixField& field, const Val& value, Executor& ex) override;
    int32_t FindOwnMember(const char* name) const override;
};

class SMarkField : public SField {
public:
    SMarkField(DocHolder* holder, TavrixField* field) : SField(holder, field, MarkFieldClass) {}

protected:
    void ReadValue(TavrixField& field, Val& out) override;
    void WriteValue(TavrixField& field, const Val& value, Executor& ex) override;
};

class SArrayField : public SField {
public:
    SArrayField(DocHolder* holder, TavrixField* field) : SField(holder, field, ArrayFieldClass) {}

protected:
    void ReadValue(TavrixField& field, Val& out) override;
    void WriteValue(TavrixField& field, const Val& value, Executor& ex) override;
};

class SBinField : public SField {
public:
    SBinField(DocHolder* holder, BinField* field);

    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;

    BinField* Binary() const;

protected:
    int32_t FindOwnMember(const char* name) const override;

private:
    BinField* binary;  // the field, as its own type
};

// The stream over a binary field's data; keeps its "BinaryField" object.
class FldStream : public MemStream {
public:
    explicit FldStream(SBinField* owner);
    ~FldStream() override;
    void WriteRaw(const void* bytes, uint32_t n) override;
    uint32_t ReadRaw(void* buffer, uint32_t n) override;
    int Reset() override;

private:
    SBinField* owner;  // counted
};

// The field object of a value, or null.
SField* FieldObjectOf(const Val& value);
