// OLE automation as an in-process dispatch registry: VARIANT, BSTR,
// SAFEARRAY, IUnknown and IDispatch with reference counting, and
// CLSIDFromProgID / CoCreateInstance over the classes the program or a test
// registers (no COM, no other process). Strings are counted UTF-16.
#pragma once

#include <cstdint>

#include "platform/locale.h"
#include "platform/types.h"

typedef int32_t HRESULT;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef double DATE;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef int32_t DISPID;
typedef uint32_t LCID;

struct GUID {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
};
typedef GUID CLSID;
typedef GUID IID;
bool operator==(const GUID& a, const GUID& b);
extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
enum : HRESULT {
    S_OK = 0,
    S_FALSE = 1,
    E_UNEXPECTED = HRESULT(0x8000FFFFu),
    E_NOTIMPL = HRESULT(0x80004001u),
    E_NOINTERFACE = HRESULT(0x80004002u),
    E_POINTER = HRESULT(0x80004003u),
    E_FAIL = HRESULT(0x80004005u),
    E_OUTOFMEMORY = HRESULT(0x8007000Eu),
    E_INVALIDARG = HRESULT(0x80070057u),
    DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001u),
    DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u),
    DISP_E_PARAMNOTFOUND = HRESULT(0x80020004u),
    DISP_E_TYPEMISMATCH = HRESULT(0x80020005u),
    DISP_E_UNKNOWNNAME = HRESULT(0x80020006u),
    DISP_E_NONAMEDARGS = HRESULT(0x80020007u),
    DISP_E_BADVARTYPE = HRESULT(0x80020008u),
    DISP_E_EXCEPTION = HRESULT(0x80020009u),
    DISP_E_OVERFLOW = HRESULT(0x8002000Au),
    DISP_E_BADINDEX = HRESULT(0x8002000Bu),
    DISP_E_UNKNOWNLCID = HRESULT(0x8002000Cu),
    DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu),
    DISP_E_PARAMNOTOPTIONAL = HRESULT(0x8002000Fu),
    REGDB_E_WRITEREGDB = HRESULT(0x80040151u),
    REGDB_E_CLASSNOTREG = HRESULT(0x80040154u),
    CO_E_CLASSSTRING = HRESULT(0x800401F3u),
};

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};
enum : WORD { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DWORD CLSCTX_INPROC_SERVER = 1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 4;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;


class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetIDsOfNames(const IID& iid, OLECHAR** names, UINT count, LCID lcid, DISPID* ids) = 0;
    // argErr: the index (in rgvarg) of a wrong argument.
    virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct SAFEARRAYBOUND {
    uint32_t cElements;
    LONG lLbound;
};
struct SAFEARRAY;  // opaque

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        int16_t iVal;
        BYTE bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    HRESULT scode;
};

struct DISPPARAMS {
    VARIANT* rgvarg;  // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

void VariantInit(VARIANT* v);
// Frees what v owns (a BSTR, an interface reference, an array not held by
// reference) and makes it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// A deep copy.
HRESULT VariantCopy(VARIANT* out, const VARIANT* in);

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// Arrays of VT_VARIANT elements, dims bounds from the first (outer) one.
SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, const SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
// dim counts from 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
// indices: one per dimension; the element is copied (VariantCopy).
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* out);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);

HRESULT OleInitialize(void* reserved);
void OleUninitialize();
// 23 in the high word, the minor version in the low word.
DWORD OleBuildVersion();
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out);

namespace platform {
// An in-process class: its factory answers a new object with one
// reference. Registering a ProgID again replaces it.
using OleFactory = IUnknown* (*)();
void RegisterOleClass(const char* progId, const CLSID& clsid, OleFactory factory);
void UnregisterOleClass(const char* progId);
// Tests: false makes OleInitialize fail.
void SetOleAvailable(bool available);
// Arrays alive now (tests look for leaks).
int SafeArrayCount();
}  // namespace platform
