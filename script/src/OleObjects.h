// OLE automation for scripts: "OLEobject" drives an automation server
// through IDispatch, resolving every member name at run time; "OLEarray"
// is a script array shaped like a SAFEARRAY. Failures raise 7075 with the
// failed step and the meaning of the HRESULT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ole.h"
#include "script/ArrObj.h"
#include "script/ValObj.h"

class ClassGlobal;
extern ClassGlobal OleObjectClass;  // "OLEobject"
extern ClassGlobal OleArrayClass;   // "OLEarray"

// The process-wide OLE user count: the first user initialises, the last
// one uninitialises. State 0 initialised, 1 not, 2 wrong major version,
// 3 minor version too old, 4 OleInitialize failed.
int OleAddUser();
// Answers the state it found.
int OleRelease();
int OleState();

// A text both as a BSTR and as ANSI (Windows-1251), each made on demand.
class OleString {
public:
    OleString();
    explicit OleString(const char* ansi);
    ~OleString();
    OleString(const OleString&) = delete;
    OleString& operator=(const OleString&) = delete;
    void SetAnsi(const char* ansi);
    void SetBstr(BSTR text);  // copied
    BSTR Bstr();              // owned by this object
    const char* Ansi();

private:
    std::string ansi;
    bool haveAnsi = false;
    BSTR bstr = nullptr;
};

class OleAutoError {
public:
    // DISPIDs and their names, sorted by DISPID as unsigned; the first name
    // given for a DISPID stays.
    class Names {
    public:
        struct Name {
            DISPID id;
            std::string name;
        };
        void Insert(const char* name, DISPID id);
        // Null when the DISPID is not in the table.
        const char* Find(DISPID id) const;

    private:
        std::vector<Name> names;
    };

    // Kinds: 1 put, 2 get, 3 method, 4 unknown name, 5-9 SAFEARRAY steps,
    // 10 CLSIDFromProgID, 11 CoCreateInstance, 12 QueryInterface.
    // argument: position from the first script argument, 0 when unknown.
    [[noreturn]] void Raise(int kind, HRESULT hr, const char* name, DISPID id, EXCEPINFO* info, UINT argument);

    Names names;
};

// Holds an object under construction; deletes it unless taken.
class OwnedObject {
public:
    explicit OwnedObject(ValObj* object) : object(object) {}
    ~OwnedObject() { delete object; }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    ValObj* Take() {
        ValObj* o = object;
        object = nullptr;
        return o;
    }

private:
    ValObj* object;
};

class AutoCtl : public ValObj, public OleAutoError {
public:
    // Takes over one reference to dispatch.
    explicit AutoCtl(IDispatch* dispatch);
    ~AutoCtl() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    IDispatch* Dispatch() const { return dispatch; }

private:
    // One invocation with its retries; result may be null.
    void Invoke(DISPID id, WORD flags, const std::vector<Val>& args, Val* result);
    HRESULT InvokeOnce(DISPID id, WORD flags, const std::vector<Val>& args, bool named, Val* result,
                       EXCEPINFO& info, UINT& argument);

    IDispatch* dispatch;
    DISPID itemId = -1;
};

class OleArrObj : public ArrObj, public OleAutoError {
public:
    enum : int32_t {
        kIdDim = int32_t(0xFFF1),
        kIdLBound,
        kIdUBound,
        kIdGetItem,
        kIdSetItem,
    };
    OleArrObj(int32_t lowerBound, int32_t dims);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    int32_t LowerBound() const { return lowerBound; }
    int32_t Dims() const { return dims; }

private:
    int32_t lowerBound;
    int32_t dims;
};

// The conversions of a call. Arrays made for arguments are listed in made
// so that the caller destroys them after the call.
void VariantToValue(Val& out, const VARIANT& in);
void ValueToVariant(VARIANT& out, const Val& in, std::vector<SAFEARRAY*>* made);
