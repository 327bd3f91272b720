// The script "Document" object and its "UserDoc" kind.
//
// A "Document" holds its document through a counted holder that the field
// objects made from it share, so the document lives while any of them does.
// A document the object read or made itself belongs to the holder and goes
// with its last reference; a document the host lent (the host constructor)
// is never deleted by a script object, and when the lending object goes the
// holder forgets it, so field objects kept longer reach no document.
//
// Being a scope, the object keeps any further property a script gives it.
// Replacing the document (Load, EnsureComplete, a lock that re-reads) gives
// the object a new holder; field objects made before keep the old one.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "docmodel/FormScript.h"
#include "script/ClassObj.h"
#include "script/Vars.h"

class DataBase;
class DataBaseVolume;
class Doc;
class GlobalReg;
class TavrixField;

// "Can't modify unlocked document"
constexpr int32_t kErrUnlockedDocument = 658;
// New numbers of the user's own documents start here.
constexpr uint32_t kUserDocumentNumbers = 2000000000u;

extern ClassGlobal DocumentClass;  // "Document"
extern ClassGlobal UserDocClass;   // "UserDoc"

// The counted holder of one document, shared by a "Document" object and its
// field objects.
struct DocHolder {
    int32_t references = 1;
    Doc* document = nullptr;  // null: none, or a lent document forgotten
    bool owned = false;       // the holder deletes the document
    int32_t documentObjects = 0;  // "Document" objects using it

    void AddRef() { ++references; }
    void Release();
};

// Forms show the document of a "Document" through its form-value face.
class DocVal : public Vars, public FormDocValue {
public:
    static constexpr uint32_t kMemberBase = 0xFFFF0000u;

    // Holds no document; owns what it reads or makes.
    DocVal();
    // The host constructor: over document, which the caller keeps (null:
    // none) alive while the object is used.
    explicit DocVal(Doc* document);
    // Shares other's holder; owns as other does.
    DocVal(const DocVal& other);
    DocVal& operator=(const DocVal&) = delete;
    ~DocVal() override;

    bool GetAs(uint16_t wanted, ValPayload& out) override;
    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // Locks the document for a change in volume (null: its own choice).
    // Errors: 785 for a read-only volume; after 657 the stored version
    // replaces the script's copy, locked; 601 when that meets 657 again;
    // the save's.
    virtual void LockForWrite(DataBaseVolume* volume);
    // Reads a document read short, and not locked, again in full.
    // Errors: the read's (the object keeps its document).
    virtual void EnsureComplete();
    // Replaces the document by a new one of database; a number other than 0
    // is read, short with shortOnly. Errors: the read's (the object then
    // holds the new, empty document).
    virtual void Load(uint32_t number, DataBase* database, bool shortOnly);
    // Replaces the document by document, read already; the object owns it.
    void Adopt(std::unique_ptr<Doc> document);

    // The form document value: counted as the script object is.
    void AddRef() override { ValObj::AddRef(); }
    void Release() override { ValObj::Release(); }
    Doc* Document() override { return holder->document; }
    DocHolder* Holder() const { return holder; }
    bool Owns() const { return owns; }
    // 0 without a document.
    uint32_t Number() const;
    // The document's field of that attribute; null without a document.
    TavrixField* FieldOfAttribute(uint16_t attribute) const;
    // The script object of field (of this document): null when skipEmpty
    // and the field's type leaves it out.
    ValObj* MakeFieldObject(TavrixField* field, bool skipEmpty);
    // Raises 658 when the document has a number and is not locked.
    void CheckModifiable() const;
    // The document, which must be there. Errors: 7010.
    Doc& Need() const;

protected:
    // A new empty document of this object's kind.
    virtual std::unique_ptr<Doc> NewDocument(DataBase* database) const;
    // Puts a new holder of document in place of the present one.
    void Replace(Doc* document, bool owned);

private:
    DocHolder* holder;  // counted, never null
    bool owns;
};

// "UserDoc": documents of the user's own numbering range.
class UserDocVal : public DocVal {
public:
    UserDocVal();
    // BeginSave with the user range, without the read-only check and the
    // re-read.
    void LockForWrite(DataBaseVolume* volume) override;

protected:
    std::unique_ptr<Doc> NewDocument(DataBase* database) const override;
};

// The class object of "Document": "ReadFromStream" and "ReadFromRTF".
class DocClassObj : public ClassObj {
public:
    DocClassObj(NativeFunc ctor, const char* name) : ClassObj(ctor, name) {}
    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;
};

// Destroys one element of an array of DocVal made in place.
void DestroyDocVal(DocVal* element);

// The "Document" object of a value, or null.
DocVal* DocValOf(const Val& value);

// The registrations of the document classes, for the library's start-up call.
void RegisterDocumentClasses();
